// windowedifstream over POSIX pread.
#include "fileformats/windowedifstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Also the threshold in `xsgetn`: a request with at least this many bytes still missing bypasses
// the window.
constexpr size_t windowSize = 64 * 1024;
}

windowedifstream::windowedifstream(const std::string& filename) : std::istream(nullptr) {
    // `buf` is a member, so it is constructed after the istream base, which therefore starts with
    // a null buffer and badbit set; attaching `buf` here clears that state.
    rdbuf(&buf);
    if (!buf.open(filename))
        setstate(std::ios_base::failbit);
}

windowedifstream::~windowedifstream() = default;

windowedifstream::windowbuf::~windowbuf() {
    if (fd >= 0)
        ::close(fd);
}

bool windowedifstream::windowbuf::open(const std::string& filename) {
    fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        // Marks the descriptor as gone so that the destructor does not close it a second time.
        fd = -1;
        return false;
    }
    // The size is taken once, so bytes appended to the file later are not read.
    size = static_cast<uint64_t>(info.st_size);
    window.resize(windowSize);
    // An empty get area at offset 0 makes the first read refill the window.
    setg(window.data(), window.data(), window.data());
    return true;
}

// May return fewer bytes than asked for, so callers go by the returned count. `pread` leaves the
// descriptor's own offset alone; the position lives only in `windowStart` and the get pointers.
size_t windowedifstream::windowbuf::readAt(char* dest, size_t count, uint64_t offset) const {
    if (fd < 0 || offset >= size)
        return 0;
    for (;;) {
        ssize_t got = ::pread(fd, dest, count, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

windowedifstream::windowbuf::int_type windowedifstream::windowbuf::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // Must be computed before `setg` moves the pointers it is derived from. With `windowStart` 0
    // and 65536 bytes consumed, the refill starts at 65536.
    uint64_t pos = position();
    size_t got = readAt(window.data(), window.size(), pos);
    windowStart = pos;
    setg(window.data(), window.data(), window.data() + got);
    return got ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize windowedifstream::windowbuf::xsgetn(char* dest, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            std::streamsize part = std::min(buffered, n - done);
            std::memcpy(dest + done, gptr(), static_cast<size_t>(part));
            // `part` is at most the window's size, so it fits the int that `gbump` takes.
            gbump(static_cast<int>(part));
            done += part;
            continue;
        }
        size_t wanted = static_cast<size_t>(n - done);
        if (wanted >= window.size()) {
            // Large reads go straight to the destination; the window then starts after them.
            uint64_t pos = position();
            size_t got = readAt(dest + done, wanted, pos);
            windowStart = pos + got;
            setg(window.data(), window.data(), window.data());
            done += static_cast<std::streamsize>(got);
            if (got == 0)
                break;
            continue;
        }
        // The refill consumes nothing; the next pass copies from the window.
        if (underflow() == traits_type::eof())
            break;
    }
    return done;
}

windowedifstream::windowbuf::pos_type windowedifstream::windowbuf::seekoff(off_type offset,
                                                                           std::ios_base::seekdir dir,
                                                                           std::ios_base::openmode which) {
    if (!(which & std::ios_base::in) || fd < 0)
        return pos_type(off_type(-1));
    off_type base;
    switch (dir) {
    case std::ios_base::beg: base = 0; break;
    case std::ios_base::cur: base = static_cast<off_type>(position()); break;
    case std::ios_base::end: base = static_cast<off_type>(size); break;
    default: return pos_type(off_type(-1));
    }
    // Refuses targets before the file's start; targets past the end are accepted, and reading
    // there gives end of file.
    if ((offset < 0 && -offset > base))
        return pos_type(off_type(-1));
    uint64_t target = static_cast<uint64_t>(base + offset);
    uint64_t windowLength = static_cast<uint64_t>(egptr() - eback());
    // The end is included: a window of 500 bytes at 1000 accepts 1000 to 1500, and at 1500 the get
    // area is used up, so the next read refills from there.
    if (target >= windowStart && target <= windowStart + windowLength) {
        setg(eback(), eback() + (target - windowStart), egptr());
    } else {
        // Nothing is read here; the empty window only records the target for the next read.
        windowStart = target;
        setg(window.data(), window.data(), window.data());
    }
    return pos_type(static_cast<off_type>(target));
}

windowedifstream::windowbuf::pos_type windowedifstream::windowbuf::seekpos(pos_type pos,
                                                                           std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}
