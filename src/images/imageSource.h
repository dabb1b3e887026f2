// Checked access to the bytes of one image file, shared by the image readers.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

/// The whole of an image file as bytes. Over a spanstream (a memory-mapped file, a file read
/// into memory) it reads the bytes in place; any other stream is read into memory first.
/// Every access is checked against the file's size and failures throw `creaturesException`
/// as "<kind>: <message> in <name> (offset 0x..)".
class imageSource {
public:
    imageSource(std::istream& in, std::string kind, std::string name);

    const uint8_t* bytes() const { return base; }
    uint64_t size() const { return length; }
    const std::string& name() const { return filename; }

    /// Whether `count` bytes at `offset` lie inside the file.
    bool holds(uint64_t offset, uint64_t count) const { return offset <= length && count <= length - offset; }
    /// Throws unless `count` bytes at `offset` lie inside the file; `what` names them in the message.
    void require(uint64_t offset, uint64_t count, std::string_view what) const {
        if (!holds(offset, count))
            failOutside(offset, count, what);
    }

    uint8_t u8(uint64_t offset, std::string_view what) const {
        require(offset, 1, what);
        return base[offset];
    }
    uint16_t u16le(uint64_t offset, std::string_view what) const {
        require(offset, 2, what);
        return static_cast<uint16_t>(base[offset] | (base[offset + 1] << 8));
    }
    uint32_t u32le(uint64_t offset, std::string_view what) const {
        require(offset, 4, what);
        return uint32_t(base[offset]) | (uint32_t(base[offset + 1]) << 8) |
               (uint32_t(base[offset + 2]) << 16) | (uint32_t(base[offset + 3]) << 24);
    }
    /// Counts bytes of decoded frames against `creaturesImage::maxDecodedBytes`.
    void budget(uint64_t bytes, std::string_view what);

    [[noreturn]] void fail(std::string_view message, uint64_t offset) const;

private:
    [[noreturn]] void failOutside(uint64_t offset, uint64_t count, std::string_view what) const;

    std::string kind;
    std::string filename;
    std::vector<uint8_t> owned;
    const uint8_t* base = nullptr;
    uint64_t length = 0;
    uint64_t decoded = 0;
};
