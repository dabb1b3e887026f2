// Runs programs from tests with fork and exec, their output going to temporary files.
#include "support/runProgram.h"

#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// Starts child processes for tests and watches them through temporary files and polling. One way
// blocks until the program ends and collects its result; another leaves it running so that a test
// can look at its output or wait with a limit; a third runs a function in a forked copy of the
// test process. Children inherit the environment, so the home directory and locale must be set
// before they are started.
void useHomeAndCLocale(const std::filesystem::path& home) {
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    setenv("LANG", "C", 1);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        unsetenv(name);
}

ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory) {
    TempDir outputs("run");
    std::string outPath = (outputs.path / "stdout").string();
    std::string errPath = (outputs.path / "stderr").string();
    std::string programPath = program.string();
    std::string directory = workingDirectory.string();

    // Everything the child needs is made before fork, which leaves it only async-signal-safe calls.
    std::vector<char*> argv;
    // These pointers refer to the strings' own buffers, so `programPath` and `args` must stay
    // alive and unchanged until execv.
    argv.push_back(programPath.data());
    std::vector<std::string> args = arguments;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // The output files are opened before chdir, so their paths resolve against the caller's
        // directory; a relative program path resolves against the working directory instead.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(directory.c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execv(programPath.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, and the caller sees exit code 127.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    ProgramResult result;
    // A program killed by a signal has no exit code and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readBytes(outPath);
    result.err = readBytes(errPath);
    return result;
}

// Returns while the program is still running. Standard output and error share one open file, and
// so one write position, which keeps their text in the order written.
RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& workingDirectory)
    : output(workingDirectory / "out") {
    std::vector<std::string> args = arguments;
    std::string programPath = program.string();
    std::vector<char*> argv{programPath.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = output.string(), dir = workingDirectory.string();
    pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || chdir(dir.c_str()) != 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(127);
        execv(programPath.c_str(), argv.data());
        _exit(127);
    }
}

RunningProgram::~RunningProgram() {
    // kill with a pid of -1 would signal every process it may, hence the test for a positive pid.
    // A child already reaped is left alone because its pid may belong to another process by now.
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string RunningProgram::text() const {
    return readBytes(output);
}

bool RunningProgram::running() {
    // WNOHANG gives 0 while the child runs. A child can be reaped only once, so `exited` remembers
    // it for later calls and for the destructor.
    int status = 0;
    if (!exited && waitpid(pid, &status, WNOHANG) == pid)
        exited = true;
    return !exited;
}

// Checks at least once, even with a limit of zero. The result is the raw wait status, to be read
// with WIFEXITED and WEXITSTATUS, not the exit code itself.
std::optional<int> RunningProgram::waitFor(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // Reads the whole file again each time, so text written before the call, or split over
        // several writes, is found too.
        if (readBytes(output).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// True means only that the work ended in time: an exception or a crash counts as well. The work
// runs in a copy of the process, so its changes to memory never reach the caller.
bool endsWithin(const std::function<void()>& work, std::chrono::milliseconds limit) {
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // Whatever the work does, the copy ends here without running the test process's exit code.
        try {
            work();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    kill(child, SIGKILL);
    // Reaps the killed copy so that it does not stay behind as a zombie.
    waitpid(child, nullptr, 0);
    return false;
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b". Empty text gives no lines.
std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace testsupport
