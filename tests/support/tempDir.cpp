// Temporary directories for tests.
#include "support/tempDir.h"

#include <stdexcept>
#include <unistd.h>

namespace testsupport {

// Makes a fresh directory named from the tag, the process id and a counter, moving to the next
// number while the name exists; the destructor removes it, ignoring errors.
TempDir::TempDir(const std::string& tag) {
    static int counter = 0;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path = base / ("bramvel-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(path))
            return;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace testsupport
