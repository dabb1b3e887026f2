// The bramvel program with the SDL backend on the dummy video driver, spoken to through its
// CAOS network port by real clients.
#include "networkClient.h"
#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

/// The engine running in the background, its output going to a file; killed when the test ends.
struct RunningEngine {
    pid_t pid = -1;
    fs::path output;
    bool exited = false;

    RunningEngine(const std::vector<std::string>& arguments, const fs::path& directory)
        : output(directory / "out") {
        std::vector<std::string> args = arguments;
        std::string program = BRAMVEL_PROGRAM;
        std::vector<char*> argv{program.data()};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string outPath = output.string(), dir = directory.string();
        pid = fork();
        if (pid == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || chdir(dir.c_str()) != 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
                _exit(127);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~RunningEngine() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    RunningEngine(const RunningEngine&) = delete;
    RunningEngine& operator=(const RunningEngine&) = delete;

    std::string text() const { return readBytes(output); }
    bool running() {
        int status = 0;
        if (!exited && waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        return !exited;
    }
    /// The port the engine announced, or -1 when it did not within `limit`.
    int port(std::chrono::milliseconds limit = 30s) {
        static const std::regex announcement("Listening for connections on port (\\d+)\\.\n");
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end && running()) {
            std::smatch match;
            std::string out = text();
            if (std::regex_search(out, match, announcement) &&
                out.find("* Done startup.") != std::string::npos)
                return std::stoi(match[1]);
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
};

struct SDLProgramTest : testing::Test {
    TempDir home{"home"};
    TempDir work{"work"};

    void SetUp() override {
        setenv("HOME", home.path.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        setenv("LANG", "C", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    RunningEngine start() {
        return RunningEngine({"-k", "sdl", "-o", "null", "-d", BRAMVEL_SAMPLE_WORLD}, work.path);
    }

    /// Sends a request and gives the reply.
    static std::string request(int port, const std::string& text, const char* from = nullptr) {
        TestClient client(port, from);
        client.send(text);
        return client.readAll(10s);
    }
};

} // namespace

TEST_F(SDLProgramTest, ServesCaosOnItsPortAndKeepsRunningAfterErrorsAndStrangers) {
    RunningEngine engine = start();
    int port = engine.port();
    ASSERT_GE(port, 20001) << engine.text();
    ASSERT_LE(port, 20050);

    EXPECT_EQ(request(port, "outs \"hi\"\nrscr\n"), "hi");

    std::string error = request(port, "outs \"a\" doif\nrscr\n");
    EXPECT_EQ(error.rfind("### EXCEPTION: ", 0), 0u) << error;
    EXPECT_TRUE(engine.running());

    EXPECT_EQ(request(port, "outs \"hi\"\nrscr\n", "127.0.0.2"), "");
    EXPECT_NE(engine.text().find("Someone tried connecting via non-localhost address! IP: 127.0.0.2\n"),
              std::string::npos)
        << engine.text();

    EXPECT_EQ(request(port, "outv 7\nrscr\n"), "7") << "still serving";
    EXPECT_TRUE(engine.running());
}

TEST_F(SDLProgramTest, SilentClientIsDroppedAfterTheTimeLimitAndTheEngineGoesOn) {
    RunningEngine engine = start();
    int port = engine.port();
    ASSERT_NE(port, -1) << engine.text();

    auto start = std::chrono::steady_clock::now();
    TestClient silent(port);
    std::string got = silent.readAll(20s);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, "") << "closed unanswered";
    EXPECT_GE(took, 2500ms);
    EXPECT_LT(took, 10s);
    EXPECT_NE(engine.text().find("Warning: no complete CAOS request within"), std::string::npos)
        << engine.text();

    EXPECT_EQ(request(port, "outs \"after\"\nrscr\n"), "after");
    EXPECT_TRUE(engine.running());
}

TEST_F(SDLProgramTest, SecondEngineTakesTheNextPort) {
    RunningEngine first = start();
    int firstPort = first.port();
    ASSERT_NE(firstPort, -1) << first.text();
    TempDir otherWork("work2");
    RunningEngine second({"-k", "sdl", "-o", "null", "-d", BRAMVEL_SAMPLE_WORLD}, otherWork.path);
    EXPECT_EQ(second.port(), firstPort + 1) << second.text();
}
