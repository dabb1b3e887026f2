// Builds MNG music files byte by byte for tests, broken ones included.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

/// The text scrambled as MNG files store their script; scrambling twice gives the text back.
std::string mngScramble(const std::string& text);

/// Bytes skipped at the start of every sample block written by mngFileBytes.
constexpr size_t mngSkippedBlockBytes = 6;

/// A whole MNG file: the header and sample table, the scrambled script right after the table,
/// then one block per sample (a skipped part of mngSkippedBlockBytes, the data length, the data).
std::string mngFileBytes(const std::string& script, const std::vector<std::string>& samples);

/// Where the table entry of sample `i` (its position) lies in a file.
constexpr size_t mngSamplePositionOffset(size_t i) {
    return 12 + 8 * i;
}

} // namespace testsupport
