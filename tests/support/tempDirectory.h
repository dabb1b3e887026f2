// A temporary directory for tests, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }
    /// Writes the bytes to `relative` below the directory, creating directories on the way; gives the path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path root;
};

/// The whole file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

} // namespace testsupport
