// Engine start-up run inside the test: the audio backend's fallback, the silent option, the
// cv autostop switch and the backend tables, on the generated sample world.
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "support/tempDir.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

/// An audio backend that counts its start-ups and can refuse to start.
class RecordingAudio : public NullAudioBackend {
public:
    // Read when `init` runs, so a test sets it before calling `startUp`.
    bool fails = false;
    int inits = 0;
    void init() override {
        // Counted before the throw, so a refused start-up counts as an attempt as well.
        inits++;
        if (fails)
            throw creaturesException("no sound card here");
    }
};

/// Starts the engine on the sample world with its map, in this process. Puts back the engine
/// and world state that start-up changes, the working directory and HOME.
struct StartUpFixture : testing::Test {
    TempDir home{"startup-home"};
    fs::path workingDirectory = fs::current_path();
    // Read while the fixture is constructed, before `SetUp` replaces HOME. `getenv` gives null for
    // an unset variable, from which no string may be built, hence the empty text.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Shared with the engine's table, so a test can still read `inits` after start-up has emptied
    // that table.
    std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();

    void SetUp() override {
        setenv("HOME", home.path.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        engine.gametype = "c3";
        engine.gamename.clear();
        engine.norun = false;
        engine.soundenabled = true;
        engine.bootstrapfiles.clear();
        // The tables are emptied first, so that only the backends registered below can be chosen.
        engine.possiblebackends.clear();
        engine.possibleaudiobackends.clear();
        engine.addBackend("null", std::make_shared<NullBackend>());
        engine.addAudioBackend("null", std::make_shared<NullAudioBackend>());
        engine.addAudioBackend("recording", audio);
        world.dataDirectories = {BRAMVEL_SAMPLE_WORLD};
        world.autoStop = false;
    }
    void TearDown() override {
        // Shut down while the backends are still installed, and release them only then. The null
        // backends are registered again because a successful start-up leaves both tables empty,
        // and later tests in this process may need them.
        engine.shutDown();
        engine.backend.reset();
        engine.audio.reset();
        engine.possiblebackends.clear();
        engine.possibleaudiobackends.clear();
        engine.addBackend("null", std::make_shared<NullBackend>());
        engine.addAudioBackend("null", std::make_shared<NullAudioBackend>());
        engine.gametype.clear();
        engine.gamename.clear();
        engine.bootstrapfiles.clear();
        engine.version = 0;
        world.dataDirectories.clear();
        world.autoStop = false;
        // Done before the fixture's members, among them the temporary home, are destroyed.
        fs::current_path(workingDirectory);
        setenv("HOME", oldHome.c_str(), 1);
    }

    /// Runs start-up and returns what it wrote to standard output and the error stream.
    std::pair<std::string, std::string> startUp(bool& result) {
        // Only one capture per stream may be open at a time, so both are closed before returning.
        // This lets a test call the helper repeatedly.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        result = engine.startUp();
        std::string out = testing::internal::GetCapturedStdout();
        return {out, testing::internal::GetCapturedStderr()};
    }
};

} // namespace

TEST_F(StartUpFixture, FailingAudioBackendLeavesTheEngineRunningWithoutSound) {
    audio->fails = true;
    bool result = false;
    auto [out, err] = startUp(result);
    EXPECT_TRUE(result);
    EXPECT_NE(out.find("* Initialising audio backend recording...\n"), std::string::npos) << out;
    EXPECT_EQ(err,
              "* Couldn't initialize backend recording: no sound card here\n* Continuing without sound.\n");
    EXPECT_EQ(audio->inits, 1);
    ASSERT_NE(engine.audio, nullptr);
    // `RecordingAudio` is itself a `NullAudioBackend`, so the cast below would succeed for the
    // failed backend too. This comparison proves that another object took its place.
    EXPECT_NE(engine.audio, audio);
    EXPECT_NE(dynamic_cast<NullAudioBackend*>(engine.audio.get()), nullptr);
    // Once a backend is installed the registrations are gone.
    EXPECT_TRUE(engine.possiblebackends.empty());
    EXPECT_TRUE(engine.possibleaudiobackends.empty());
}

TEST_F(StartUpFixture, WorkingAudioBackendIsInstalled) {
    bool result = false;
    auto [out, err] = startUp(result);
    EXPECT_TRUE(result);
    EXPECT_EQ(err, "");
    EXPECT_EQ(engine.audio, audio);
    EXPECT_EQ(audio->inits, 1);
    EXPECT_EQ(world.map.getMetaRoomCount(), 1u);
    // Compares the last 16 characters, so nothing may be printed after the final line.
    EXPECT_EQ(out.substr(out.size() - std::string("* Done startup.\n").size()), "* Done startup.\n");
}

TEST_F(StartUpFixture, SilentEngineStartsNoAudioBackend) {
    engine.soundenabled = false;
    bool result = false;
    auto [out, err] = startUp(result);
    EXPECT_TRUE(result);
    EXPECT_EQ(out.find("* Initialising audio backend"), std::string::npos) << out;
    EXPECT_EQ(audio->inits, 0);
    // Turning sound off also changes the preferred backend to "null", although "recording" is
    // still registered when start-up begins.
    EXPECT_EQ(engine.preferredaudiobackend, "null");
    EXPECT_NE(engine.audio, audio);
}

TEST_F(StartUpFixture, AutostopIsOnForCvUnlessAskedForAndOffElsewhere) {
    struct Case {
        const char* gametype;
        bool option;
        bool autoStop;
    };
    // The option reverses the game's default: cv starts with autostop on and the option turns it
    // off, c3 starts with it off and the option turns it on.
    const Case cases[] = {
        {"cv", false, true},
        {"cv", true, false},
        {"c3", false, false},
        {"c3", true, true},
    };
    for (const Case& c : cases) {
        // Every start-up needs a fresh engine. The framework has already run `SetUp` once, so each
        // case tears down first; the framework's own `TearDown` then closes the last case.
        TearDown();
        SetUp();
        // Set after `SetUp`, which puts the game back to c3 and autostop to false.
        engine.gametype = c.gametype;
        world.autoStop = c.option;
        bool result = false;
        startUp(result);
        EXPECT_TRUE(result) << c.gametype;
        EXPECT_EQ(world.autoStop, c.autoStop)
            << c.gametype << (c.option ? " with" : " without") << " the option";
    }
}
