// Little-endian byte helpers for the test file writers.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string le16(uint16_t value) {
    return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

inline std::string le32(uint32_t value) {
    return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
            static_cast<char>((value >> 16) & 0xff), static_cast<char>(value >> 24)};
}

/// Overwrites four bytes at `offset` with a little-endian value, for breaking a well-formed file.
inline void patch32(std::string& bytes, size_t offset, uint32_t value) {
    bytes.replace(offset, 4, le32(value));
}

inline void patch16(std::string& bytes, size_t offset, uint16_t value) {
    bytes.replace(offset, 2, le16(value));
}

} // namespace testsupport
