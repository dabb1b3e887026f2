// Runs a built program from a test and collects its exit code and output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
    /// The exit code, or -1 when the program did not exit normally (a signal, an abort).
    int exitCode;
    std::string out;
    std::string err;
};

/// Runs `program` with `arguments` in `workingDirectory` and waits for it to end.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory);

} // namespace testsupport
