// Checked little-endian reads from a stream, shared by every binary file reader.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

/// Reads little-endian fields from a seekable input stream. Every read is checked
/// against the bytes that are there; a short read throws `creaturesException`
/// naming the file and the offset, so readers never work on data that is not present.
class ByteReader {
public:
    /// `name` is the file's display name, used only in messages.
    ByteReader(std::istream& in, std::string name);

    uint8_t u8();
    uint16_t u16le();
    uint32_t u32le();
    int32_t s32le() { return static_cast<int32_t>(u32le()); }
    void read(void* dest, uint64_t count);
    std::vector<uint8_t> bytes(uint64_t count);
    std::string string(uint64_t count);

    uint64_t tell();
    uint64_t size() const { return total; }
    uint64_t remaining();
    /// Moves to an absolute offset, which must lie within the data (the end itself included).
    void seek(uint64_t offset);
    void skip(uint64_t count) { seek(tell() + count); }
    /// Throws unless `count` more bytes are there; use before allocating for a count read from the file.
    void require(uint64_t count, std::string_view what);

    const std::string& name() const { return filename; }
    /// Throws "<message> in <name> (offset 0x..)" at the current offset.
    [[noreturn]] void fail(std::string_view message);

private:
    std::istream& in;
    std::string filename;
    uint64_t total;
};
