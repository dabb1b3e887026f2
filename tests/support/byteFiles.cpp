// Whole files as byte strings.
#include "support/byteFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

// Moves whole files between disk and strings in binary mode, so line endings and zero bytes
// survive unchanged. Writing replaces an existing file and throws on failure, whereas reading
// reports no error.
fs::path writeBytes(const fs::path& path, const std::string& bytes) {
    // A bare file name has no parent directory to create.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("couldn't write " + path.string());
    return path;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
