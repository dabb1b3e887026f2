// MNG files written for the music tests and loaded with the real reader.
#pragma once

#include "support/byteFiles.h"
#include "support/mngWriter.h"
#include "support/tempDir.h"

#include "fileformats/creaturesException.h"
#include "music/MNGFile.h"

#include <memory>
#include <string>
#include <vector>

namespace mngtest {

/// Writes the script (and samples) as an MNG file in `dir` and reads it.
inline std::unique_ptr<MNGFile> loadScript(const testsupport::TempDir& dir, const std::string& script,
                                           const std::vector<std::string>& samples = {}) {
    auto path = testsupport::writeBytes(dir.path / "test.mng", testsupport::mngFileBytes(script, samples));
    return std::make_unique<MNGFile>(path.string());
}

/// What reading a file threw.
struct mngFailure {
    std::string message;
    int line;
};

/// The MNGFileException that reading the script throws; "no error" with line -1 when it loads.
inline mngFailure mngFailureOf(const testsupport::TempDir& dir, const std::string& script,
                               const std::vector<std::string>& samples = {}) {
    try {
        loadScript(dir, script, samples);
    } catch (const MNGFileException& e) {
        return {e.what(), e.line};
    }
    return {"no error", -1};
}

/// A sample of `bytes` bytes, all of them `fill`.
inline std::string sampleOf(size_t bytes, char fill = 'x') {
    return std::string(bytes, fill);
}

} // namespace mngtest
