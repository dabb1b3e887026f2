// The bramvel program with the SDL backend on the dummy video driver, spoken to through its
// CAOS network port by real clients.
#include "network/networkClient.h"
#include "support/byteFiles.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
struct RunningEngine : RunningProgram {
    RunningEngine(const std::vector<std::string>& arguments, const fs::path& directory)
        : RunningProgram(BRAMVEL_PROGRAM, arguments, directory) {}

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

TEST_F(SDLProgramTest, IdleConnectionsNeitherStopTheWorldNorHoldUpRequests) {
    RunningEngine engine = start();
    int port = engine.port();
    ASSERT_NE(port, -1) << engine.text();

    // A timer agent counts the ticks in a game variable.
    EXPECT_EQ(request(port, "scrp 1 1 23456 9 addv game \"port ticks\" 1 endm\nrscr\n"), "");
    EXPECT_EQ(request(port, "new: simp 1 1 23456 \"crate\" 1 0 0 tick 1\nrscr\n"), "");

    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 10; i++)
        idle.push_back(std::make_unique<TestClient>(port));
    std::string first = request(port, "outv game \"port ticks\"\nrscr\n");
    std::this_thread::sleep_for(500ms);
    std::string second = request(port, "outv game \"port ticks\"\nrscr\n");

    ASSERT_TRUE(std::regex_match(first, std::regex("[0-9]+"))) << first;
    ASSERT_TRUE(std::regex_match(second, std::regex("[0-9]+"))) << second;
    EXPECT_GT(std::stoi(second), std::stoi(first)) << "the world went on ticking";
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

TEST_F(SDLProgramTest, InterruptOrTerminateClosesThePortAndExitsWith0) {
    for (int sent : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sent));
        // A directory per run, so that the output read is this run's.
        TempDir runDirectory("run");
        RunningEngine engine({"-k", "sdl", "-o", "null", "-d", BRAMVEL_SAMPLE_WORLD}, runDirectory.path);
        int port = engine.port();
        ASSERT_NE(port, -1) << engine.text();
        EXPECT_EQ(request(port, "outv 3\nrscr\n"), "3");

        kill(engine.pid, sent);
        std::optional<int> status = engine.waitFor(30s);
        ASSERT_TRUE(status.has_value()) << engine.text();
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << engine.text();
        EXPECT_EQ(engine.text().find("Fatal"), std::string::npos) << engine.text();
        EXPECT_THROW(TestClient{port}, std::runtime_error) << "the port still takes connections";
    }
}
