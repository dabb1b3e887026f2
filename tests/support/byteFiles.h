// Whole files as byte strings, for tests that build their files in memory.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

/// Writes the bytes to `path`, creating its directories; gives the path.
std::filesystem::path writeBytes(const std::filesystem::path& path, const std::string& bytes);
/// The whole file; empty when it cannot be read.
std::string readBytes(const std::filesystem::path& path);

} // namespace testsupport
