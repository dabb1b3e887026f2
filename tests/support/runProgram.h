// Runs a built program from a test and collects its exit code and output.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ProgramResult {
    /// The exit code, or -1 when the program did not exit normally (a signal, an abort).
    int exitCode;
    std::string out;
    std::string err;
};

/// Gives the programs a test runs a user of their own: `home` as the home directory (the user
/// data directory is made in it, not in the documents directory) and the C locale, so that
/// their language is "en".
void useHomeAndCLocale(const std::filesystem::path& home);

/// Runs `program` with `arguments` in `workingDirectory` and waits for it to end.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory);

/// A program started in the background with its output and error streams going to the file
/// "out" of its working directory, for runs that do not end by themselves. Killed when the
/// object goes, unless it has ended.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingDirectory);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid = -1;
    std::filesystem::path output;

    /// Everything the program has written so far.
    std::string text() const;
    /// False once the program has ended.
    bool running();
    /// Waits up to `limit` for the program to end; its wait status, or nothing while it runs on.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    /// Waits up to `limit` until the output holds `text`.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);

private:
    bool exited = false;
};

/// Runs `work` in a forked copy of the test process and waits up to `limit` for that copy to
/// end by itself; false when it was still running then (it is killed). For code that, when
/// faulty, never returns: the test checks that it ends before running it in its own process.
bool endsWithin(const std::function<void()>& work, std::chrono::milliseconds limit);

/// The lines of a program's output, without their line ends.
std::vector<std::string> outputLines(const std::string& text);

} // namespace testsupport
