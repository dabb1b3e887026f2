// The null render and audio backends: what a headless engine sees.
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/World.h"

#include <gtest/gtest.h>

using namespace testsupport;

// Pins down what code may rely on when the null backends stand in for real ones: calls succeed,
// but no time passes, no input arrives and nothing sounds. The render tests use a backend on its
// own. The clip tests go through a fixture that redirects the global world's data directories and
// restores them afterwards, and the last test follows a stream's ownership through a source.
TEST(NullBackend, HasNoClockNoEventsAndNoKeys) {
    NullBackend backend;
    backend.init();
    EXPECT_EQ(backend.ticks(), 0u);
    backend.delay(5);
    EXPECT_EQ(backend.ticks(), 0u);
    BackendEvent e;
    // Values set beforehand show that a poll without an event leaves the record untouched.
    e.type = eventMouseMove;
    e.x = 7;
    EXPECT_FALSE(backend.pollEvent(e));
    EXPECT_EQ(e.type, eventMouseMove);
    EXPECT_EQ(e.x, 7);
    for (int key = 0; key < 256; key++)
        EXPECT_FALSE(backend.keyDown(key)) << key;
    EXPECT_FALSE(backend.selfRender());
    EXPECT_EQ(backend.networkInit(), -1);
}

TEST(NullBackend, MainTargetIs800By600AndThereAreNoOthers) {
    NullBackend backend;
    // The requested size has no effect on the target, which stays 800 by 600.
    backend.resize(320, 200);
    RenderTarget* target = backend.getMainRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getWidth(), 800u);
    EXPECT_EQ(target->getHeight(), 600u);
    EXPECT_EQ(backend.newRenderTarget(100, 100), nullptr);
}

namespace {
/// Points the world's data directories at a fresh directory for one test.
struct NullAudioFixture : testing::Test {
    TempDir data{"null-audio"};
    // Copied while the fixture is constructed, before SetUp replaces the global list.
    std::vector<std::filesystem::path> savedDirectories = world.dataDirectories;
    NullAudioBackend audio;

    void SetUp() override { world.dataDirectories = {data.path}; }
    void TearDown() override { world.dataDirectories = savedDirectories; }
};

/// A stream that records its destruction.
struct WatchedStream : AudioStreamBase {
    // Points at a flag of the test, which must outlive the stream because the destructor writes to
    // it.
    bool* destroyed;
    explicit WatchedStream(bool* flag) : destroyed(flag) {}
    ~WatchedStream() override { *destroyed = true; }
    bool isStereo() const override { return true; }
    int bitsPerSample() const override { return 16; }
    int sampleRate() const override { return 22050; }
    int latency() const override { return 1000; }
    size_t produce(int16_t*, size_t bytes) override { return bytes; }
    bool isActive() const override { return true; }
};
} // namespace

TEST_F(NullAudioFixture, LoadsASilentSourceOnlyForClipsThatExist) {
    EXPECT_EQ(audio.loadClip("chirp"), nullptr);
    // Four bytes are no complete sound file, but the clip only has to exist: its contents are not
    // checked.
    writeFile(data.path / "Sounds/chirp.wav", {'R', 'I', 'F', 'F'});
    auto source = audio.loadClip("chirp");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getVolume(), 1.0f);
    EXPECT_EQ(source->getState(), AudioSource::stopped);
    source->play();
    // Playing does not change the state, so code that waits for a clip to end is not held up.
    EXPECT_EQ(source->getState(), AudioSource::stopped);
    // The file exists, yet a clip name that includes the directory does not find it.
    EXPECT_EQ(audio.loadClip("Sounds/chirp"), nullptr);
}

TEST_F(NullAudioFixture, HasNoStreamSourcesAndKeepsTheMuteFlag) {
    EXPECT_EQ(audio.newSource(), nullptr);
    EXPECT_EQ(audio.getBGMSource(), nullptr);
    EXPECT_FALSE(audio.isMuted());
    audio.setMute(true);
    EXPECT_TRUE(audio.isMuted());
    // Initialising again clears the mute flag.
    audio.init();
    EXPECT_FALSE(audio.isMuted());
}

TEST(NullAudioSource, KeepsItsStateAndOwnsAHandedOverStream) {
    NullAudioSource source;
    EXPECT_FALSE(source.isLooping());
    EXPECT_FALSE(source.isMuted());
    EXPECT_FALSE(source.isFixedPosition());
    source.setLooping(true);
    source.setVolume(0.25f);
    source.setMute(true);
    source.setFixedPosition(true);
    source.setPos(1.5f, -2.0f, 3000.0f);
    EXPECT_TRUE(source.isLooping());
    EXPECT_EQ(source.getVolume(), 0.25f);
    EXPECT_TRUE(source.isMuted());
    source.setMute(false);
    // Muting is kept apart from the volume, so 0.25 survives muting and unmuting.
    EXPECT_EQ(source.getVolume(), 0.25f);
    EXPECT_TRUE(source.isFixedPosition());
    float x = 0, y = 0, plane = 0;
    source.getPos(x, y, plane);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -2.0f);
    EXPECT_EQ(plane, 3000.0f);

    bool destroyed = false;
    auto* stream = new WatchedStream(&destroyed);
    // The source takes over the raw pointer, so the test must not delete it.
    source.setStream(stream);
    EXPECT_EQ(source.getStream().get(), stream);
    // The pointer returned by getStream above was temporary, so the source is the last owner and
    // replacing the stream destroys it at once.
    source.setStream(std::shared_ptr<AudioStreamBase>());
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(source.getStream(), nullptr);
}
