// Read-only input streams over memory and over memory-mapped files, a reusable buffer for
// whole files, and whole-stream reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

/// An input stream over a byte span owned by the caller; the bytes must outlive the stream.
/// Reads past the end fail without reading anything; seeks anywhere succeed.
class spanstream : public std::istream {
public:
    class spanstreambuf : public std::streambuf {
    public:
        spanstreambuf(const unsigned char* base, uint64_t length) : base(base), length(length) {}
        void reset(const unsigned char* newBase, uint64_t newLength) {
            base = newBase;
            length = newLength;
            position = 0;
        }

    protected:
        int_type underflow() override;
        int_type uflow() override;
        std::streamsize xsgetn(char* dest, std::streamsize n) override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

    private:
        friend class spanstream;
        const unsigned char* base;
        uint64_t length;
        uint64_t position = 0;
    };

    spanstream(const void* base, uint64_t length);
    explicit spanstream(const std::vector<unsigned char>& bytes);
    spanstream(const spanstream&) = delete;
    spanstream& operator=(const spanstream&) = delete;

    /// The whole span, independent of the read position.
    const unsigned char* spanData() const { return buf.base; }
    uint64_t spanSize() const { return buf.length; }

protected:
    spanstream() : spanstream(nullptr, 0) {}
    void setSpan(const void* base, uint64_t length);

private:
    spanstreambuf buf;
};

/// A whole file mapped read-only. `mappedBase()` is null when the file could not be
/// opened or mapped (an empty file cannot be mapped); an unopenable file also sets failbit.
class mmapifstream : public spanstream {
public:
    mmapifstream() = default;
    explicit mmapifstream(const std::string& filename);
    ~mmapifstream() override;

    const void* mappedBase() const { return mapped; }
    uint64_t fileSize() const { return size; }

private:
    void* mapped = nullptr;
    uint64_t size = 0;
};

/// Reads whole files into one buffer that it keeps and grows, so that reading many files
/// touches new memory only for a file larger than every one before it; mapping each file
/// instead costs a page fault for every page of every file. The buffer is made of huge pages.
class fileReadBuffer {
public:
    fileReadBuffer() = default;
    ~fileReadBuffer();
    fileReadBuffer(const fileReadBuffer&) = delete;
    fileReadBuffer& operator=(const fileReadBuffer&) = delete;

    /// Reads the whole file in place of the last one. False, with no bytes, when the file
    /// cannot be opened or read or is empty.
    bool read(const std::string& filename);
    /// The bytes of the file last read; valid until the next `read`.
    const unsigned char* data() const { return buffer; }
    uint64_t size() const { return length; }

private:
    unsigned char* buffer = nullptr;
    uint64_t capacity = 0;
    uint64_t length = 0;
};

/// Every byte from the stream's position to its end, unchanged.
std::string readWholeStream(std::istream& in);
/// The whole file's bytes; an unopenable file gives the empty string.
std::string readWholeFile(const std::filesystem::path& path);
