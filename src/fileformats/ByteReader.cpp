// Checked little-endian reads from a stream.
#include "fileformats/ByteReader.h"

#include "fileformats/creaturesException.h"

#include <fmt/format.h>

// Reads bounds-checked binary fields and blocks from a seekable stream. Construction seeks to the
// end to learn the size, then returns to where the stream stood, so offsets count from the
// stream's beginning even when reading starts later. The integer, block and string readers all go
// through read(), which has require() compare the request with what remains before it touches the
// stream. Their failures end in fail(), which adds the name and current offset.
ByteReader::ByteReader(std::istream& stream, std::string name) : in(stream), filename(std::move(name)) {
    auto start = in.tellg();
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    if (start < 0 || end < 0) {
        in.clear();
        throw creaturesException(fmt::format("can't determine the size of {}", filename));
    }
    total = static_cast<uint64_t>(end);
    in.seekg(start);
}

uint64_t ByteReader::tell() {
    if (!in)
        in.clear(); // a failed read leaves the position where it was
    auto pos = in.tellg();
    return pos < 0 ? total : static_cast<uint64_t>(pos);
}

uint64_t ByteReader::remaining() {
    uint64_t pos = tell();
    return pos >= total ? 0 : total - pos;
}

void ByteReader::seek(uint64_t offset) {
    if (offset > total)
        fail(fmt::format("seek to 0x{:x} past the end", offset));
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
}

void ByteReader::require(uint64_t count, std::string_view what) {
    // Comparing with the remainder, instead of adding count to the position, cannot overflow for a
    // huge count.
    if (count > remaining())
        fail(fmt::format("{} ({} bytes) runs past the end of the file", what, count));
}

void ByteReader::read(void* dest, uint64_t count) {
    if (count == 0)
        return;
    require(count, "read");
    in.read(static_cast<char*>(dest), static_cast<std::streamsize>(count));
    if (!in)
        fail("read failed");
}

uint8_t ByteReader::u8() {
    uint8_t b;
    read(&b, 1);
    return b;
}

uint16_t ByteReader::u16le() {
    uint8_t b[2];
    read(b, 2);
    // The low byte comes first: bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t ByteReader::u32le() {
    uint8_t b[4];
    read(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

std::vector<uint8_t> ByteReader::bytes(uint64_t count) {
    // Checked before the allocation, so a corrupt length throws instead of requesting that much
    // memory.
    require(count, "block");
    std::vector<uint8_t> out(count);
    read(out.data(), count);
    return out;
}

std::string ByteReader::string(uint64_t count) {
    require(count, "string");
    std::string out(count, '\0');
    read(out.data(), count);
    return out;
}

void ByteReader::fail(std::string_view message) {
    uint64_t offset = tell();
    throw creaturesException(fmt::format("{} in {} (offset 0x{:x})", message, filename, offset));
}
