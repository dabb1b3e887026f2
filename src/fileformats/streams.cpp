// spanstream, mmapifstream (POSIX mmap), fileReadBuffer (POSIX pread) and whole-stream reads.
#include "fileformats/streams.h"

#include "fileformats/pageMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using spanbuf = spanstream::spanstreambuf;

spanbuf::int_type spanbuf::underflow() {
    if (position < length)
        return traits_type::to_int_type(static_cast<char>(base[position]));
    return traits_type::eof();
}

spanbuf::int_type spanbuf::uflow() {
    int_type c = underflow();
    if (c != traits_type::eof())
        position++;
    return c;
}

// All or nothing: a read of more bytes than remain reads none of them.
std::streamsize spanbuf::xsgetn(char* dest, std::streamsize n) {
    if (n <= 0)
        return 0;
    uint64_t count = static_cast<uint64_t>(n);
    if (position > length || count > length - position)
        return 0;
    std::memcpy(dest, base + position, count);
    position += count;
    return n;
}

// No bounds check: a position outside the span is kept, and reads from it give end of file.
spanbuf::pos_type spanbuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                   std::ios_base::openmode which) {
    if (!(which & std::ios_base::in))
        return pos_type(off_type(-1));
    switch (dir) {
    case std::ios_base::beg: position = static_cast<uint64_t>(offset); break;
    case std::ios_base::cur: position += static_cast<uint64_t>(offset); break;
    case std::ios_base::end: position = length + static_cast<uint64_t>(offset); break;
    default: return pos_type(off_type(-1));
    }
    return pos_type(static_cast<off_type>(position));
}

spanbuf::pos_type spanbuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

spanstream::spanstream(const void* base, uint64_t length)
    : std::istream(nullptr), buf(static_cast<const unsigned char*>(base), length) {
    rdbuf(&buf);
}

spanstream::spanstream(const std::vector<unsigned char>& bytes) : spanstream(bytes.data(), bytes.size()) {}

void spanstream::setSpan(const void* base, uint64_t length) {
    buf.reset(static_cast<const unsigned char*>(base), length);
    clear();
}

mmapifstream::mmapifstream(const std::string& filename) {
    int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        setstate(std::ios_base::failbit);
        return;
    }
    size = static_cast<uint64_t>(info.st_size);
    if (size > 0) {
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view != MAP_FAILED) {
            mapped = view;
            setSpan(mapped, size);
        }
    }
    // the mapping stays valid after the descriptor is closed
    ::close(fd);
}

mmapifstream::~mmapifstream() {
    if (mapped)
        ::munmap(mapped, size);
}

fileReadBuffer::~fileReadBuffer() {
    if (buffer)
        unmapHugePages(buffer, capacity);
}

bool fileReadBuffer::read(const std::string& filename) {
    length = 0;
    int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > capacity) {
        // Doubled at least, so a run of ever larger files maps new memory only a few times;
        // pages past the largest file are never touched and so never take memory.
        uint64_t grown = std::max(size, 2 * capacity);
        grown = (grown + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
        unsigned char* bigger = nullptr;
        try {
            bigger = static_cast<unsigned char*>(mapHugePages(grown));
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (buffer)
            unmapHugePages(buffer, capacity);
        buffer = bigger;
        capacity = grown;
    }
    unpoisonBytes(buffer, capacity);
    // A file that shrinks while it is read gives the bytes it still had.
    uint64_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            got = 0;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<uint64_t>(n);
    }
    ::close(fd);
    length = got;
    // Nothing may read past the file into what an earlier, longer file left behind.
    poisonBytes(buffer + length, capacity - length);
    return length > 0;
}

// A stream that can seek says how much is left, and that much is read in one piece: a
// large text then takes one allocation instead of a doubling string filled byte by byte.
// Whatever a stream holds beyond what it said is still read, byte by byte.
std::string readWholeStream(std::istream& in) {
    std::string out;
    std::streambuf* buf = in.rdbuf();
    if (!buf)
        return out;
    const std::streambuf::pos_type failed(std::streambuf::off_type(-1));
    std::streambuf::pos_type here = buf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here != failed) {
        std::streambuf::pos_type end = buf->pubseekoff(0, std::ios_base::end, std::ios_base::in);
        buf->pubseekpos(here, std::ios_base::in);
        if (end != failed && end > here) {
            out.resize(static_cast<size_t>(end - here));
            std::streamsize got = buf->sgetn(out.data(), static_cast<std::streamsize>(out.size()));
            out.resize(static_cast<size_t>(std::max<std::streamsize>(got, 0)));
        }
    }
    out.append(std::istreambuf_iterator<char>(buf), std::istreambuf_iterator<char>());
    return out;
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return readWholeStream(in);
}
