// MNG music files for tests.
#include "support/mngWriter.h"

#include "support/bytes.h"

namespace testsupport {

std::string mngScramble(const std::string& text) {
    std::string out = text;
    unsigned key = 0x05;
    for (char& c : out) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
        key = (key + 0xC1) % 256;
    }
    return out;
}

std::string mngFileBytes(const std::string& script, const std::vector<std::string>& samples) {
    const size_t scriptOffset = 12 + 8 * samples.size() + (samples.empty() ? 4 : 0);
    const size_t scriptEnd = scriptOffset + script.size();
    std::string blocks;
    std::vector<size_t> positions;
    for (const std::string& data : samples) {
        positions.push_back(scriptEnd + blocks.size());
        // n, then n skipped bytes and 4 more skipped bytes, then the data length and the data
        blocks += le32(mngSkippedBlockBytes) + std::string(mngSkippedBlockBytes, '\x7f') + le32(0xdeadbeef);
        blocks += le32(static_cast<uint32_t>(data.size())) + data;
    }
    std::string out =
        le32(static_cast<uint32_t>(samples.size())) + le32(static_cast<uint32_t>(scriptOffset)) + le32(0);
    if (samples.empty()) {
        out += le32(static_cast<uint32_t>(scriptEnd)); // the script's end is still read from offset 12
    } else {
        for (size_t position : positions)
            out += le32(static_cast<uint32_t>(position)) + le32(0);
    }
    return out + mngScramble(script) + blocks;
}

} // namespace testsupport
