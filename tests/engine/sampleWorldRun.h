// Runs the built program headless on the whole sample world and one more script of a test.
#pragma once

#include "support/byteFiles.h"
#include "support/runProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace sampleworld {

/// The command line running the sample world's bootstrap folders, then `script`.
inline std::vector<std::string> arguments(const std::string& script) {
    const std::string sample = BRAMVEL_SAMPLE_WORLD;
    return {"-k", "null",
            "-o", "null",
            "-g", "c3",
            "-d", sample,
            "-b", sample + "/Bootstrap/001 World",
            "-b", sample + "/Bootstrap/002 Agents",
            "-b", sample + "/Bootstrap/003 Creatures",
            "-b", script};
}

/// Runs the sample world with `script`, which must end the run with QUIT, in the background
/// with a time limit (a failing script would never reach its QUIT); checks that it exited with
/// 0 after starting up, and gives what it printed after "* Done startup.". Its output and
/// error streams share one file, so an error shows among the lines.
inline std::string runUntilQuit(const std::filesystem::path& workingDirectory, const std::string& script,
                                std::chrono::seconds limit) {
    testsupport::RunningProgram program(BRAMVEL_PROGRAM, arguments(script), workingDirectory);
    std::optional<int> status = program.waitFor(limit);
    const std::string out = testsupport::readBytes(program.output);
    EXPECT_TRUE(status.has_value()) << out;
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out;
    const size_t done = out.find("* Done startup.\n");
    EXPECT_NE(done, std::string::npos) << out;
    return done == std::string::npos ? "" : out.substr(done + 16);
}

} // namespace sampleworld
