// PRAY file writer for tests and benchmarks.
#include "support/prayWriter.h"

#include "support/bytes.h"

#include <stdexcept>
#include <zlib.h>

namespace testsupport {

// Assembles PRAY files from the inside out: tag lists become block data, data gets a fixed-size
// header, and finished blocks are joined behind the file's magic. Compression reserves zlib's
// worst-case size first and then shrinks the result to the length zlib reports. Blocks are passed
// around as plain strings, so a test can mix well-formed ones with ones whose header fields it
// chose itself.
std::string zlibCompress(const std::string& data) {
    uLongf length = compressBound(data.size());
    std::string out(length, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.resize(length);
    return out;
}

namespace {
std::string prayString(const std::string& text) {
    return le32(static_cast<uint32_t>(text.size())) + text;
}
} // namespace

// Each list is preceded by its count, so empty tags still give 8 bytes. One integer tag with a
// 3-letter name takes 4 + 4 + 3 + 4 bytes, then 4 for the zero string count.
std::string prayTagData(const PrayTags& tags) {
    std::string out = le32(static_cast<uint32_t>(tags.integers.size()));
    for (const auto& [name, value] : tags.integers)
        out += prayString(name) + le32(value);
    out += le32(static_cast<uint32_t>(tags.strings.size()));
    for (const auto& [name, value] : tags.strings)
        out += prayString(name) + prayString(value);
    return out;
}

// The header is always 4 + 128 + 12 = 144 bytes, because type and name are cut or zero-padded. The
// sizes are not checked against `stored`.
std::string prayBlockRawBytes(const std::string& type, const std::string& name, uint32_t compressedSize,
                              uint32_t size, uint32_t flags, const std::string& stored) {
    std::string out = type.substr(0, 4);
    out.resize(4, '\0');
    std::string nameField = name.substr(0, 128);
    nameField.resize(128, '\0');
    return out + nameField + le32(compressedSize) + le32(size) + le32(flags) + stored;
}

std::string prayBlockBytes(const std::string& type, const std::string& name, const std::string& data,
                           bool compressed) {
    // Without compression both size fields hold the same number and the flag is 0.
    std::string stored = compressed ? zlibCompress(data) : data;
    return prayBlockRawBytes(type, name, static_cast<uint32_t>(stored.size()),
                             static_cast<uint32_t>(data.size()), compressed ? 1 : 0, stored);
}

std::string prayFileBytes(const std::vector<std::string>& blocks) {
    std::string out = "PRAY";
    for (const std::string& block : blocks)
        out += block;
    return out;
}

} // namespace testsupport
