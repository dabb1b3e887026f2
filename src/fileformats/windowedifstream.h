// An input file stream that reads through a window of the file, for readers that seek a lot.
#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

/// Reads a file through a window of up to 64 KiB refilled with positioned reads, so that seeks and
/// position queries cost no system call and reading the headers of a small file costs one read.
/// A file that cannot be opened sets failbit; a read past the end gives end of file.
class windowedifstream : public std::istream {
public:
    explicit windowedifstream(const std::string& filename);
    ~windowedifstream() override;
    windowedifstream(const windowedifstream&) = delete;
    windowedifstream& operator=(const windowedifstream&) = delete;

private:
    class windowbuf : public std::streambuf {
    public:
        ~windowbuf() override;
        bool open(const std::string& filename);

    protected:
        int_type underflow() override;
        std::streamsize xsgetn(char* dest, std::streamsize n) override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

    private:
        uint64_t position() const { return windowStart + static_cast<uint64_t>(gptr() - eback()); }
        /// Reads at most `count` bytes at `offset`; 0 at the end of the file or on an error.
        size_t readAt(char* dest, size_t count, uint64_t offset) const;

        int fd = -1;
        uint64_t size = 0;
        /// File offset of the window's first byte; the get area is the window.
        uint64_t windowStart = 0;
        std::vector<char> window;
    };

    windowbuf buf;
};
