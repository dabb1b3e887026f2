// The bramvel program with the SDL backend on the dummy video driver, spoken to through its
// CAOS network port by real clients.
#include "network/networkClient.h"
#include "support/byteFiles.h"
#include "support/runProgram.h"
#include "support/tempDir.h"
#include "support/wavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // The pattern takes in the closing full stop and newline, so a port number that has only
        // partly reached the output file cannot match as a shorter one.
        static const std::regex announcement("Listening for connections on port (\\d+)\\.\n");
        auto end = std::chrono::steady_clock::now() + limit;
        // The loop also ends when the engine exits, so a crash at startup gives -1 at once instead
        // of after the whole limit.
        while (std::chrono::steady_clock::now() < end && running()) {
            std::smatch match;
            std::string out = text();
            // Both lines must be in the same snapshot of the output. The port line alone is not
            // enough, because the tests send requests as soon as they have the port and need a
            // started world.
            if (std::regex_search(out, match, announcement) &&
                out.find("* Done startup.") != std::string::npos)
                return std::stoi(match[1]);
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
};

// Gives each test its own home and working directory and sets the environment before any engine
// starts, since a child process takes its environment at launch. Tests get an engine from `start`,
// wait in `port` until it is ready, then talk to it through `request`.
struct SDLProgramTest : testing::Test {
    TempDir home{"home"};
    TempDir work{"work"};

    void SetUp() override {
        useHomeAndCLocale(home.path);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    RunningEngine start() {
        return RunningEngine({"-k", "sdl", "-o", "null", "-d", BRAMVEL_SAMPLE_WORLD}, work.path);
    }

    /// Sends a request and gives the reply.
    static std::string request(int port, const std::string& text, const char* from = nullptr) {
        // Each request has its own connection, so a call does not depend on what an earlier one
        // left behind. Callers end the text with an `rscr` line; `from` is the address the client
        // connects from.
        TestClient client(port, from);
        client.send(text);
        return client.readAll(10s);
    }
};

} // namespace

TEST_F(SDLProgramTest, ServesCaosOnItsPortAndKeepsRunningAfterErrorsAndStrangers) {
    RunningEngine engine = start();
    int port = engine.port();
    // A startup failure gives -1, which fails this lower bound and prints the engine's output.
    ASSERT_GE(port, 20001) << engine.text();
    ASSERT_LE(port, 20050);

    EXPECT_EQ(request(port, "outs \"hi\"\nrscr\n"), "hi");

    std::string error = request(port, "outs \"a\" doif\nrscr\n");
    // `rfind` with position 0 is a prefix test: the reply must begin with the error, so the "a"
    // printed before the faulty `doif` may not come ahead of it.
    EXPECT_EQ(error.rfind("### EXCEPTION: ", 0), 0u) << error;
    EXPECT_TRUE(engine.running());

    EXPECT_EQ(request(port, "outs \"hi\"\nrscr\n", "127.0.0.2"), "");
    EXPECT_NE(engine.text().find("Someone tried connecting via non-localhost address! IP: 127.0.0.2\n"),
              std::string::npos)
        << engine.text();

    EXPECT_EQ(request(port, "outv 7\nrscr\n"), "7") << "still serving";
    EXPECT_TRUE(engine.running());
}

TEST_F(SDLProgramTest, TheDefaultQtWindowOffscreenRunsTheSampleWorldAsSdlDoes) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (bool qt : {false, true}) {
        SCOPED_TRACE(qt ? "default backend" : "-k sdl");
        TempDir runDirectory("run");
        std::vector<std::string> arguments = {"-o", "null", "-d", BRAMVEL_SAMPLE_WORLD};
        // Inserted at the front, this gives the same command line as `start`; the other round
        // leaves `-k` out and so gets the default backend.
        if (!qt)
            arguments.insert(arguments.begin(), {"-k", "sdl"});
        RunningEngine engine(arguments, runDirectory.path);
        int port = engine.port();
        ASSERT_NE(port, -1) << engine.text();
        // The house ball rolls 3 pixels a tick.
        const std::string where = "enum 2 21 1000 outv posl next\nrscr\n";
        std::string first = request(port, where);
        std::this_thread::sleep_for(300ms);
        std::string second = request(port, where);
        // An error text would also differ from a position, so both replies must be plain numbers
        // before the inequality proves any movement.
        ASSERT_TRUE(std::regex_match(first, std::regex("[0-9.]+"))) << first << engine.text();
        ASSERT_TRUE(std::regex_match(second, std::regex("[0-9.]+"))) << second;
        EXPECT_NE(first, second) << "the ball moved";
        EXPECT_TRUE(engine.running()) << engine.text();
        kill(engine.pid, SIGTERM);
        std::optional<int> status = engine.waitFor(30s);
        ASSERT_TRUE(status.has_value());
        // WEXITSTATUS means something only after a normal exit, so a death by the signal itself
        // has to be ruled out first.
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0) << engine.text();
    }
}

TEST_F(SDLProgramTest, SilentClientIsDroppedAfterTheTimeLimitAndTheEngineGoesOn) {
    RunningEngine engine = start();
    int port = engine.port();
    ASSERT_NE(port, -1) << engine.text();

    // This local hides the fixture's `start` method from here on, which works because the engine
    // is already running. The time is taken before connecting, so `took` covers the whole life of
    // the connection.
    auto start = std::chrono::steady_clock::now();
    TestClient silent(port);
    // The client's own limit of 20 s lies above the 10 s bound below, so a client that merely gave
    // up waiting fails the test instead of looking like a dropped one.
    std::string got = silent.readAll(20s);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, "") << "closed unanswered";
    // The engine's limit is 3000 ms; the lower bound leaves 500 ms of slack for timing
    // differences.
    EXPECT_GE(took, 2500ms);
    EXPECT_LT(took, 10s);
    EXPECT_NE(
        engine.text().find("Warning: no more of the CAOS request within 3000 ms, connection closed after 0 "
                           "bytes.\n"),
        std::string::npos)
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
    // The agent has the classifier of the script above, 1 1 23456, and `tick 1` fires its timer
    // event, number 9, on every tick. The script goes in first so that it is there for the first
    // event.
    EXPECT_EQ(request(port, "new: simp 1 1 23456 \"crate\" 1 0 0 tick 1\nrscr\n"), "");

    // The clients send nothing and stay connected until the test ends. If the engine waited 3000
    // ms for each in turn, ten of them would take 30 s, well past the 10 s that `request` waits
    // for its reply.
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 10; i++)
        idle.push_back(std::make_unique<TestClient>(port));
    std::string first = request(port, "outv game \"port ticks\"\nrscr\n");
    std::this_thread::sleep_for(500ms);
    std::string second = request(port, "outv game \"port ticks\"\nrscr\n");

    // Checked before `std::stoi`, which throws on a reply that does not start with a number.
    ASSERT_TRUE(std::regex_match(first, std::regex("[0-9]+"))) << first;
    ASSERT_TRUE(std::regex_match(second, std::regex("[0-9]+"))) << second;
    EXPECT_GT(std::stoi(second), std::stoi(first)) << "the world went on ticking";
    EXPECT_TRUE(engine.running());
}

TEST_F(SDLProgramTest, SecondEngineTakesTheNextPort) {
    RunningEngine first = start();
    int firstPort = first.port();
    ASSERT_NE(firstPort, -1) << first.text();
    // The second engine needs its own directory, or its `port` could read the announcement of the
    // first. The first keeps running and so keeps its port taken.
    TempDir otherWork("work2");
    RunningEngine second({"-k", "sdl", "-o", "null", "-d", BRAMVEL_SAMPLE_WORLD}, otherWork.path);
    // The next free one: other programs on the machine may hold the port right after the first.
    EXPECT_GT(second.port(), firstPort) << second.text();
    EXPECT_LE(second.port(), 20050) << second.text();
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
        // The streamed text is evaluated only when the assertion fails, which is the case in which
        // WTERMSIG has a signal to report.
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << engine.text();
        EXPECT_EQ(engine.text().find("Fatal"), std::string::npos) << engine.text();
        // The braces matter: `TestClient(port);` as a statement would declare a new variable named
        // `port` instead of connecting to it.
        EXPECT_THROW(TestClient{port}, std::runtime_error) << "the port still takes connections";
    }
}

namespace {
/// The engine with SDL_mixer sound on SDL's disk driver, which writes the mixed output
/// (16-bit stereo at 22050 Hz) into a file in real time; the sample world has one more data
/// directory with the clip "tone", a 0.2 s square wave.
struct DiskAudioTest : SDLProgramTest {
    TempDir sounds{"sounds"};
    fs::path recording;

    void SetUp() override {
        // The base class sets SDL_AUDIODRIVER to "dummy", so it has to run before the "disk"
        // setting below, not after it.
        SDLProgramTest::SetUp();
        // 22050 / 5 = 4410 samples, which last 0.2 s at 22050 Hz.
        std::vector<uint8_t> wav = wavFile(22050, 1, squareWave(22050 / 5, 8000));
        writeBytes(sounds.path / "Sounds" / "tone.wav", std::string(wav.begin(), wav.end()));
        recording = work.path / "output.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole test process, so these settings would otherwise
        // reach the engines of later tests.
        unsetenv("SDL_DISKAUDIOFILE");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    RunningEngine startWithSound() {
        return RunningEngine(
            {"-k", "sdl", "-o", "sdlmixer", "-d", BRAMVEL_SAMPLE_WORLD, "-d", sounds.path.string()},
            work.path);
    }

    /// The stereo frames written from now on for `duration`, the left channel only.
    std::vector<int16_t> recordLeft(std::chrono::milliseconds duration) {
        // A frame is 4 bytes, two channels of 2 bytes each. Clearing the low two bits moves the
        // start back to a frame boundary, 4099 to 4096 for example; otherwise the channels or the
        // halves of a sample would be mixed up. The recording must already exist, as `file_size`
        // throws if it does not.
        const auto start = static_cast<size_t>(fs::file_size(recording)) & ~size_t(3);
        std::this_thread::sleep_for(duration);
        std::string bytes = readBytes(recording);
        std::vector<int16_t> left;
        // The bound leaves out a last frame that is only partly written. Each sample is stored low
        // byte first, so 0x34 0x12 gives 0x1234; the casts to uint8_t keep a low byte of 0x80 or
        // more from being sign-extended over the high one.
        for (size_t i = start; i + 4 <= bytes.size(); i += 4)
            left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                static_cast<uint8_t>(bytes[i + 1]) << 8));
        return left;
    }
};

// True for an empty recording too, so callers check the number of samples first.
bool allZero(const std::vector<int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}
} // namespace

TEST_F(SDLProgramTest, AnAudioOutputThatCannotStartLeavesTheEngineRunningWithoutSound) {
    setenv("SDL_AUDIODRIVER", "nosuch", 1);
    RunningEngine engine({"-k", "sdl", "-o", "sdlmixer", "-d", BRAMVEL_SAMPLE_WORLD}, work.path);
    int port = engine.port();
    ASSERT_NE(port, -1) << engine.text();
    // One snapshot serves both searches and the failure messages.
    const std::string text = engine.text();
    EXPECT_NE(text.find("* Couldn't initialize backend sdlmixer: SDL error during sound initialization: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("* Continuing without sound.\n"), std::string::npos) << text;
    // The null backend took over: it has no background-music source for the test tone.
    EXPECT_EQ(request(port, "dbg: sine 440 1 2 8000\nrscr\n"), "### EXCEPTION: Audio is unavailable");
    EXPECT_TRUE(engine.running());
}

TEST_F(DiskAudioTest, ClipsSoundOnlyForAgentsInViewAndTheToneKeepsItsPitch) {
    RunningEngine engine = startWithSound();
    int port = engine.port();
    ASSERT_NE(port, -1) << engine.text();
    ASSERT_TRUE(fs::exists(recording));

    // An agent outside every metaroom is off screen: SNDE plays nothing.
    EXPECT_EQ(
        request(port, "new: simp 1 1 23457 \"crate\" 1 0 5000 mvto -90000 -90000 snde \"tone\"\nrscr\n"), "");
    std::vector<int16_t> quiet = recordLeft(1000ms);
    ASSERT_GT(quiet.size(), 4096u);
    EXPECT_TRUE(allZero(quiet));

    EXPECT_EQ(request(port,
                      "new: simp 1 1 23457 \"crate\" 1 0 5000 mvto cmrx cmry outv visi 0 snde \"tone\"\n"
                      "rscr\n"),
              "1");
    // One second covers the 0.2 s clip several times over, and a single non-zero sample is enough.
    std::vector<int16_t> loud = recordLeft(1000ms);
    ASSERT_GT(loud.size(), 4096u);
    EXPECT_FALSE(allZero(loud));

    // The 44100 Hz stereo tone through the background-music source.
    EXPECT_EQ(request(port, "dbg: sine 440 1 2 8000\nrscr\n"), "");
    std::this_thread::sleep_for(500ms);
    std::vector<int16_t> tone = recordLeft(1500ms);
    ASSERT_GT(tone.size(), 22050u);
    // A periodic tone crosses from negative to non-negative once per cycle, so counting these
    // crossings counts cycles.
    size_t rising = 0;
    for (size_t i = 1; i < tone.size(); i++)
        if (tone[i - 1] < 0 && tone[i] >= 0)
            rising++;
    // Cycles divided by seconds: 660 crossings in 33075 frames, or 1.5 s, give 440 Hz. The 2 %
    // allowed is 431.2 to 448.8 Hz, so playing the 44100 Hz tone at the output's 22050 Hz without
    // conversion, an octave off, would fail.
    const double frequency = static_cast<double>(rising) * 22050.0 / static_cast<double>(tone.size());
    EXPECT_NEAR(frequency, 440.0, 440.0 * 0.02);

    // A tick interval of 0 and a music latency after it leave the engine ticking.
    EXPECT_EQ(request(port, "buzz 0\nrscr\n"), "");
    EXPECT_EQ(request(port, "strk 3 \"Silence\"\nrscr\n"), "");
    std::string first = request(port, "outv etik\nrscr\n");
    std::this_thread::sleep_for(300ms);
    std::string second = request(port, "outv etik\nrscr\n");
    ASSERT_TRUE(std::regex_match(first, std::regex("[0-9]+"))) << first;
    ASSERT_TRUE(std::regex_match(second, std::regex("[0-9]+"))) << second;
    EXPECT_GT(std::stoi(second), std::stoi(first));
    EXPECT_TRUE(engine.running());
}

TEST_F(DiskAudioTest, TheSampleWorldPlaysItsMusicAfterAQuietStart) {
    RunningEngine engine = startWithSound();
    ASSERT_NE(engine.port(), -1) << engine.text();
    // the generated track comes in after some six seconds
    std::vector<int16_t> music = recordLeft(9000ms);
    // Nine seconds are about 198450 frames. Asking for more than 176400, or 8 s, makes sure the
    // recording reaches past the start of the track.
    ASSERT_GT(music.size(), 22050u * 8);
    EXPECT_FALSE(allZero(music));
    EXPECT_TRUE(engine.running());
}

TEST_F(DiskAudioTest, ABrokenMusicFileIsReportedOnceAndTheEngineKeepsTicking) {
    // the last data directory is searched first, so this file stands in for the sample's
    writeBytes(sounds.path / "Sounds" / "Music.mng", "not an MNG file");
    RunningEngine engine = startWithSound();
    int port = engine.port();
    ASSERT_NE(port, -1) << engine.text();
    std::string first = request(port, "outv etik\nrscr\n");
    std::this_thread::sleep_for(500ms);
    std::string second = request(port, "outv etik\nrscr\n");
    ASSERT_TRUE(std::regex_match(first, std::regex("[0-9]+"))) << first;
    ASSERT_TRUE(std::regex_match(second, std::regex("[0-9]+"))) << second;
    EXPECT_GT(std::stoi(second), std::stoi(first));
    // Taken after the 500 ms pause, so a failure repeated on each tick would have had time to show
    // up several times.
    const std::string text = engine.text();
    const size_t at = text.find("world tick: music failed due to exception MNG file ");
    ASSERT_NE(at, std::string::npos) << text;
    // The search resumes just behind the first report and uses a shorter text, so a second report
    // counts whatever its cause.
    EXPECT_EQ(text.find("world tick: music failed", at + 1), std::string::npos) << text;
    EXPECT_TRUE(engine.running());
}
