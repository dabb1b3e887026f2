// Temporary directories for tests.
#include "tempDirectory.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

// Gives a test a uniquely named directory to write files in and removes it at the end, with a
// helper that reads a file back whole; when a name is already there, the constructor tries the
// next counter value.
TempDirectory::TempDirectory() {
    static std::atomic<int> counter{0};
    for (;;) {
        root = fs::temp_directory_path() /
               ("bramvel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        if (fs::create_directory(root))
            return;
    }
}

TempDirectory::~TempDirectory() {
    std::error_code ec;
    // Gives the owner full access again, because the directory's entries cannot be removed if a
    // test has taken its write permission away.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

fs::path TempDirectory::write(const std::string& relative, const std::string& bytes) const {
    fs::path target = root / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("couldn't write " + target.string());
    return target;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
