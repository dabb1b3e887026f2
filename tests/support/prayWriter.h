// Builds PRAY files byte by byte for tests and benchmarks, broken ones included.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// The data compressed with zlib, as compressed PRAY blocks store it.
std::string zlibCompress(const std::string& data);

/// Tag data; lists rather than maps, so that duplicates and any order can be written.
struct PrayTags {
    std::vector<std::pair<std::string, uint32_t>> integers;
    std::vector<std::pair<std::string, std::string>> strings;
};
std::string prayTagData(const PrayTags& tags);

/// One block, header and data; a compressed block stores the data zlib-compressed.
std::string prayBlockBytes(const std::string& type, const std::string& name, const std::string& data,
                           bool compressed = false);
/// One block with every header field given and `stored` written as its data, for broken files.
std::string prayBlockRawBytes(const std::string& type, const std::string& name, uint32_t compressedSize,
                              uint32_t size, uint32_t flags, const std::string& stored);
/// "PRAY" followed by the blocks.
std::string prayFileBytes(const std::vector<std::string>& blocks);

} // namespace testsupport
