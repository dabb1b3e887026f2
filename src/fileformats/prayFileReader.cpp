// Reader of PRAY files.
//
// File (little-endian):
//   0   4   magic "PRAY"
//   4   ... blocks up to the end of the file
// Block:
//   0   4   type, e.g. "AGNT" or "FILE" (up to the first zero byte)
//   4   128 name, zero-padded (a 128-byte name has no zero)
//   132 4   compressed size: data bytes stored after the header
//   136 4   size: data bytes once inflated (equal to the compressed size when not compressed)
//   140 4   flags: bit 0 = data is zlib-compressed
//   144 ... data
// Tag data (a block's data read as tags):
//   4 integer tag count n, n x (PRAY string name, 4-byte value),
//   4 string tag count m, m x (PRAY string name, PRAY string value), then nothing more.
//   PRAY string: 4-byte length, then that many bytes.
#include "fileformats/prayFileReader.h"

#include "fileformats/creaturesException.h"
#include "fileformats/encoding.h"
#include "fileformats/streams.h"

#include <fmt/format.h>
#include <stdexcept>
#include <zlib.h>

namespace {
constexpr uint64_t headerSize = 144;
constexpr uint64_t nameSize = 128;
// Deflate cannot expand data more than 1032 times; a block claiming more cannot inflate to its size.
constexpr uint64_t maxDeflateRatio = 1032;
// Far above any block the games make, small enough to allocate.
constexpr uint64_t maxBlockSize = 256 * 1024 * 1024;

uint32_t readU32(std::istream& in) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return 0;
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
} // namespace

std::string readPrayString(std::istream& in) {
    uint32_t length = readU32(in);
    std::string text;
    // In chunks, so that a corrupt length costs no more memory than the stream holds.
    constexpr uint32_t chunk = 65536;
    while (in && text.size() < length) {
        size_t part = std::min<size_t>(chunk, length - text.size());
        size_t start = text.size();
        text.resize(start + part);
        in.read(text.data() + start, static_cast<std::streamsize>(part));
    }
    if (!in)
        text.clear();
    return text;
}

prayFileReader::prayFileReader(std::istream& in, std::string name) : reader(in, std::move(name)) {
    if (reader.size() < 4 || reader.string(4) != "PRAY")
        fail("bad magic of PRAY file", 0);
    while (reader.tell() < reader.size()) {
        uint64_t header = reader.tell();
        if (reader.remaining() < headerSize)
            fail("Stream failure while reading PRAY file", header);
        blockOffsets.push_back(header);
        reader.seek(header + 132);
        uint64_t next = header + headerSize + reader.u32le();
        // A block whose data runs past the end is indexed; reading its data reports it.
        reader.seek(std::min(next, reader.size()));
    }
}

void prayFileReader::fail(std::string_view message, uint64_t offset) const {
    throw creaturesException(fmt::format("{} ({}, offset 0x{:x})", message, reader.name(), offset));
}

void prayFileReader::failBlock(std::string_view message, size_t index, const std::string& blockName) const {
    throw creaturesException(fmt::format("{} ({}, block \"{}\" at offset 0x{:x})", message, reader.name(),
                                         blockName, blockOffsets[index]));
}

std::string prayFileReader::toUtf8(const std::string& text, std::string_view what, size_t index) const {
    try {
        return ensureUtf8(text);
    } catch (std::domain_error& e) {
        fail(fmt::format("can't read {}: {}", what, e.what()), blockOffsets[index]);
    }
}

std::string prayFileReader::getBlockType(size_t index) {
    reader.seek(blockOffsets[index]);
    std::string type = reader.string(4);
    return type.substr(0, type.find('\0'));
}

std::string prayFileReader::getBlockName(size_t index) {
    reader.seek(blockOffsets[index] + 4);
    std::string name = reader.string(nameSize);
    return toUtf8(name.substr(0, name.find('\0')), "block name", index);
}

prayFileReader::blockSizes prayFileReader::readSizes(size_t index) {
    reader.seek(blockOffsets[index] + 132);
    blockSizes sizes;
    sizes.compressedSize = reader.u32le();
    sizes.size = reader.u32le();
    sizes.flags = reader.u32le();
    return sizes;
}

bool prayFileReader::getBlockIsCompressed(size_t index) {
    return readSizes(index).flags & 1;
}

std::vector<unsigned char> prayFileReader::getBlockRawData(size_t index) {
    std::string blockName = getBlockName(index);
    blockSizes sizes = readSizes(index);
    bool compressed = sizes.flags & 1;
    uint64_t dataStart = blockOffsets[index] + headerSize;
    uint64_t available = reader.size() - dataStart; // the index holds only complete headers

    if (!compressed && sizes.compressedSize != sizes.size)
        failBlock("Size doesn't match compressed size for uncompressed block.", index, blockName);
    if (sizes.compressedSize > available)
        failBlock(compressed ? "Failed to read all of compressed block."
                             : "Failed to read all of uncompressed block.",
                  index, blockName);
    if (!compressed)
        return reader.bytes(sizes.size);

    if (sizes.size > maxBlockSize)
        failBlock(
            fmt::format("Block claims to inflate to {} bytes, more than this reader accepts", sizes.size),
            index, blockName);
    if (sizes.size > uint64_t(sizes.compressedSize) * maxDeflateRatio + 1024)
        failBlock("Decompressed data is not the correct size.", index, blockName);

    std::vector<unsigned char> packed = reader.bytes(sizes.compressedSize);
    std::vector<unsigned char> result(sizes.size);
    unsigned char spare; // zlib wants somewhere to write even when nothing is expected
    uLongf length = sizes.size;
    int status = uncompress(result.empty() ? &spare : result.data(), &length, packed.data(), packed.size());
    if (status != Z_OK) {
        const char* error = status == Z_BUF_ERROR    ? "Out of buffer space"
                            : status == Z_MEM_ERROR  ? "Out of memory"
                            : status == Z_DATA_ERROR ? "Corrupt data"
                                                     : "Unknown error";
        fail(fmt::format("{} while decompressing PRAY block \"{}\"", error, blockName), blockOffsets[index]);
    }
    if (length != sizes.size)
        failBlock("Decompressed data is not the correct size.", index, blockName);
    return result;
}

prayFileReader::tagMaps prayFileReader::getBlockTags(size_t index) {
    std::string blockName = getBlockName(index);
    std::vector<unsigned char> data = getBlockRawData(index);
    spanstream in(data);
    tagMaps tags;

    auto streamFailure = [&] {
        fail(fmt::format("Stream failure reading tags from PRAY block \"{}\"", blockName),
             blockOffsets[index]);
    };
    auto add = [&](auto& map, const std::string& name, const auto& value) {
        auto [it, added] = map.emplace(name, value);
        if (!added && it->second != value)
            failBlock(fmt::format("Duplicate tag \"{}\"", name), index, blockName);
    };

    uint32_t count = readU32(in);
    for (uint32_t i = 0; in && i < count; i++) {
        std::string name = readPrayString(in);
        uint32_t value = readU32(in);
        if (!in)
            break;
        add(tags.first, toUtf8(name, "tag name", index), value);
    }
    if (!in)
        streamFailure();
    count = readU32(in);
    for (uint32_t i = 0; in && i < count; i++) {
        std::string name = readPrayString(in);
        std::string value = readPrayString(in);
        if (!in)
            break;
        add(tags.second, toUtf8(name, "tag name", index), toUtf8(value, "tag value", index));
    }
    if (!in)
        streamFailure();
    if (in.peek() != std::char_traits<char>::eof())
        fail(fmt::format("Didn't read whole block while reading tags from PRAY block \"{}\"", blockName),
             blockOffsets[index]);
    return tags;
}
