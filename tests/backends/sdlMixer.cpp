// The SDL_mixer backend: the music hook's mixing and conversion, and clips on the mixing
// channels under SDL's dummy audio driver.
#include "backends/sdl/SDLMixerBackend.h"

#include "commands/SineStream.h"
#include "fileformats/creaturesException.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "support/wavWriter.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace testsupport;

namespace {

/// Writes the same samples on every call; its rate and channel count are chosen.
class FixedStream : public AudioStreamBase {
public:
    // The defaults match the mixer's output, 22050 Hz stereo, so a stream built from samples alone
    // passes through without conversion.
    FixedStream(std::vector<int16_t> samples, int rate = 22050, bool stereo = true)
        : samples(std::move(samples)), rate(rate), stereo(stereo) {}
    std::vector<int16_t> samples;
    int rate;
    bool stereo;
    /// Bytes asked for, per call.
    std::vector<size_t> asked;

    bool isStereo() const override { return stereo; }
    int bitsPerSample() const override { return 16; }
    int sampleRate() const override { return rate; }
    int latency() const override { return 1000; }
    // Restarts at the first sample on each call and pads with silence past the last one. It
    // reports the whole request as filled, so the caller never sees a short read.
    size_t produce(int16_t* buffer, size_t bytes) override {
        asked.push_back(bytes);
        for (size_t i = 0; i < bytes / 2; i++)
            buffer[i] = i < samples.size() ? samples[i] : 0;
        return bytes;
    }
    bool isActive() const override { return true; }
};

/// Counts on from 0 in each channel: mono 0, 1, 2...; stereo (0, -0), (1, -1)...
class CountingStream : public FixedStream {
public:
    // The base class gets no samples because the override of produce makes them up; only the
    // format and the request log are reused.
    CountingStream(int rate, bool stereo) : FixedStream({}, rate, stereo) {}
    int16_t next = 0;
    // The counter advances once per frame, not per sample, and carries over between calls. A
    // sample's value is therefore the index of its frame in the stream, which lets a test read off
    // which frame was picked. A trailing half frame is left unwritten.
    size_t produce(int16_t* buffer, size_t bytes) override {
        asked.push_back(bytes);
        size_t width = stereo ? 2 : 1;
        for (size_t i = 0; i + width <= bytes / 2; i += width) {
            buffer[i] = next;
            if (stereo)
                buffer[i + 1] = static_cast<int16_t>(-next);
            next++;
        }
        return bytes;
    }
};

// Calls the music callback directly, with no audio device opened. The vector is both input and
// result: what it holds beforehand is the sound the stream is mixed into. The callback counts
// bytes, hence twice the number of 16-bit samples.
void hook(SDLMixerBackend& backend, std::vector<int16_t>& output) {
    SDLMixerBackend::musicHook(&backend, reinterpret_cast<uint8_t*>(output.data()),
                               static_cast<int>(output.size() * 2));
}

} // namespace

TEST(SDLMixerHook, mixesTheStreamWithSaturation) {
    SDLMixerBackend backend;
    struct Case {
        int16_t output, music, mixed;
    };
    // The pairs sit on both sides of the limits: 16384 + 16383 = 32767 just fits, while 16384 +
    // 16384 = 32768 has to be clamped to 32767. A sum that wrapped around would come out negative
    // there.
    const Case cases[] = {
        {30000, 5000, 32767},  {-30000, -5000, -32768}, {32767, 1, 32767},        {-32768, -1, -32768},
        {100, -50, 50},        {32767, -1, 32766},      {-32768, 32767, -1},      {0, 0, 0},
        {16384, 16383, 32767}, {16384, 16384, 32767},   {-16384, -16384, -32768},
    };
    std::vector<int16_t> output, music;
    for (const Case& c : cases) {
        output.push_back(c.output);
        music.push_back(c.music);
    }
    auto stream = std::make_shared<FixedStream>(music);
    backend.getBGMSource()->setStream(stream);
    hook(backend, output);
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(output[i], cases[i].mixed) << cases[i].output << " + " << cases[i].music;
    ASSERT_EQ(stream->asked.size(), 1u);
    // With equal rate and channel count the request is exactly the output buffer: 11 samples, 22
    // bytes.
    EXPECT_EQ(stream->asked[0], output.size() * 2);
}

TEST(SDLMixerHook, leavesTheOutputAloneWithoutAStream) {
    SDLMixerBackend backend;
    std::vector<int16_t> output = {1, -2, 32767, -32768};
    const std::vector<int16_t> before = output;
    hook(backend, output);
    EXPECT_EQ(output, before);
    // A stream taken away again leaves it alone as well.
    backend.getBGMSource()->setStream(std::make_shared<FixedStream>(std::vector<int16_t>{5, 5, 5, 5}));
    backend.getBGMSource()->setStream(std::shared_ptr<AudioStreamBase>());
    hook(backend, output);
    EXPECT_EQ(output, before);
    // Other sources' streams are never mixed.
    backend.newSource()->setStream(std::make_shared<FixedStream>(std::vector<int16_t>{5, 5, 5, 5}));
    hook(backend, output);
    EXPECT_EQ(output, before);
}

// Output frame j takes stream frame j * rate / 22050, rounded down, with no interpolation. At
// 33075 Hz the positions 0, 1.5, 3 and 4.5 give frames 0, 1, 3 and 4; at 11025 Hz each frame is
// used twice.
TEST(SDLMixerHook, convertsStreamsOfAnotherRateOrChannelCount) {
    struct Case {
        int rate;
        bool stereo;
        /// The stream's frame for output frames 0, 1, 2, 3.
        std::vector<int16_t> frames;
    };
    const Case cases[] = {
        {22050, false, {0, 1, 2, 3}}, {44100, false, {0, 2, 4, 6}}, {44100, true, {0, 2, 4, 6}},
        {11025, true, {0, 0, 1, 1}},  {33075, false, {0, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << (c.stereo ? " stereo" : " mono"));
        SDLMixerBackend backend;
        auto stream = std::make_shared<CountingStream>(c.rate, c.stereo);
        backend.getBGMSource()->setStream(stream);
        std::vector<int16_t> output(2 * 4096, 0);
        hook(backend, output);
        for (size_t j = 0; j < c.frames.size(); j++) {
            EXPECT_EQ(output[2 * j], c.frames[j]) << j;
            // A mono sample goes to both output channels. In stereo the right channel is the
            // negated left one, so swapped or duplicated channels would show.
            EXPECT_EQ(output[2 * j + 1], c.stereo ? -c.frames[j] : c.frames[j]) << j;
        }
        // The stream is asked for just the frames the buffer reads: the last output frame
        // takes the last of them.
        ASSERT_EQ(stream->asked.size(), 1u);
        const size_t width = c.stereo ? 2 : 1;
        const size_t streamFrames = stream->asked[0] / 2 / width;
        // The last output frame, 4095, decides how much is needed: at 44100 Hz it reads frame
        // 8190, so 8191 frames are requested. At 33075 Hz the division gives 6142, so 6143 frames.
        EXPECT_EQ(streamFrames, 4095u * static_cast<size_t>(c.rate) / 22050 + 1);
        EXPECT_EQ(output[2 * 4095], static_cast<int16_t>(streamFrames - 1));
    }
}

TEST(SDLMixerHook, aToneOf44100HzMonoKeepsItsFrequency) {
    SDLMixerBackend backend;
    backend.getBGMSource()->setStream(std::make_shared<SineStream>(440, false, 8000));
    // A second stream with the same arguments supplies the expected samples, since the hook
    // consumes those of the first.
    SineStream reference(440, false, 8000);
    std::vector<int16_t> expected(8192);
    reference.produce(expected.data(), expected.size() * 2);
    std::vector<int16_t> output(8192, 0);
    hook(backend, output);
    for (size_t j = 0; j < 4096; j++) {
        // At twice the output rate every second source sample is taken, so 4096 output frames span
        // the 8192 reference samples.
        ASSERT_EQ(output[2 * j], expected[2 * j]) << j;
        ASSERT_EQ(output[2 * j + 1], expected[2 * j]) << j;
    }
}

namespace {
/// A backend opened on SDL's dummy driver, with a data directory for clips.
class SDLMixerClips : public testing::Test {
protected:
    TempDir data{"mixer"};
    // Initialised while the fixture is constructed, before SetUp replaces the global list, so
    // TearDown can put the old one back.
    std::vector<std::filesystem::path> savedDirectories = world.dataDirectories;
    SDLMixerBackend backend;

    void SetUp() override {
        // Has to come before init, because SDL looks up the driver name when audio is started.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        world.dataDirectories = {data.path};
        backend.init();
    }
    void TearDown() override {
        backend.shutdown();
        world.dataDirectories = savedDirectories;
    }

    /// "Sounds/<name>.wav": a square wave of `seconds` at the output rate.
    void writeClip(const std::string& name, double seconds) {
        // The sample count is cut to a whole number: 0.05 seconds gives 1102 samples.
        writeFile(data.path / "Sounds" / (name + ".wav"),
                  wavFile(22050, 1, squareWave(static_cast<size_t>(seconds * 22050), 8000)));
    }

    // Polls every 10 ms, for about 5 seconds at most, so a clip that never ends fails the test
    // instead of hanging it. The state is read once more at the end, and false means the wait ran
    // out.
    static bool waitUntilStopped(AudioSource& source) {
        for (int i = 0; i < 500 && source.getState() != AudioSource::stopped; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return source.getState() == AudioSource::stopped;
    }
};
} // namespace

TEST_F(SDLMixerClips, startsUnmutedWithItsBackgroundMusicSource) {
    EXPECT_FALSE(backend.isMuted());
    backend.setMute(true);
    EXPECT_TRUE(backend.isMuted());
    std::shared_ptr<AudioSource> bgm = backend.getBGMSource();
    ASSERT_NE(bgm, nullptr);
    EXPECT_EQ(backend.getBGMSource(), bgm);
    // Without a clip a source only keeps its state.
    bgm->play();
    EXPECT_EQ(bgm->getState(), AudioSource::stopped);
    bgm->setVolume(0.25f);
    EXPECT_FLOAT_EQ(bgm->getVolume(), 0.25f);
    std::shared_ptr<AudioSource> fresh = backend.newSource();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, bgm);
    // Stopping and fading must also be accepted by a source that has neither clip nor channel.
    fresh->stop();
    fresh->fadeOut();
    EXPECT_EQ(fresh->getState(), AudioSource::stopped);
}

TEST_F(SDLMixerClips, loadsOnlyClipsInsideTheSoundsDirectory) {
    writeClip("bell", 0.1);
    // A well-formed wave file, so its refusal below comes from where it lies and not from its
    // contents.
    writeFile(data.path / "outside.wav", wavFile(22050, 1, squareWave(100, 1000)));
    writeFile(data.path / "Sounds" / "broken.wav", std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2});
    std::shared_ptr<AudioSource> bell = backend.loadClip("bell");
    ASSERT_NE(bell, nullptr);
    EXPECT_FLOAT_EQ(bell->getVolume(), 1.0f);
    EXPECT_EQ(bell->getState(), AudioSource::stopped);
    // A path climbing out, an absolute path, a missing file and a malformed one all yield a null
    // pointer rather than an exception.
    for (const std::string& name : {std::string("../outside"), (data.path / "outside").string(),
                                    std::string("nowhere"), std::string("broken")})
        EXPECT_EQ(backend.loadClip(name), nullptr) << name;
}

TEST_F(SDLMixerClips, volumeAndMuteReachTheChunk) {
    writeClip("bell", 0.1);
    auto bell = std::dynamic_pointer_cast<SDLMixerSource>(backend.loadClip("bell"));
    ASSERT_NE(bell, nullptr);
    bell->play();
    ASSERT_NE(bell->getChannel(), -1);
    Mix_Chunk* chunk = Mix_GetChunk(bell->getChannel());
    ASSERT_NE(chunk, nullptr);
    bell->setVolume(0.5f);
    // A volume of -1 asks SDL_mixer for the current value without changing it. Its scale ends at
    // 128, so 0.5 becomes 64.
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 64);
    bell->setMute(true);
    EXPECT_TRUE(bell->isMuted());
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 0);
    bell->setMute(false);
    // Unmuting brings back 64, so the source keeps its volume apart from the muted chunk's 0.
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 64);
    bell->setVolume(0.999f);
    // 0.999 * 128 is 127.87, which is cut to 127 rather than rounded up to 128.
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 127);
}

TEST_F(SDLMixerClips, aLoopPlaysUntilStoppedAndTheFiftyFirstClipFindsNoChannel) {
    writeClip("short", 0.05);
    writeClip("long", 30);
    auto loop = backend.loadClip("short");
    loop->setLooping(true);
    loop->play();
    // Six times the clip's 50 ms, so without looping it would have ended by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(loop->getState(), AudioSource::playing) << "a looping clip repeats";
    std::vector<std::shared_ptr<AudioSource>> clips;
    // Together with the loop this asks for one channel more than there are. The 30 second clips
    // outlast the test, so no channel frees itself meanwhile.
    for (int i = 0; i < SDLMixerBackend::mixingChannels; i++) {
        clips.push_back(backend.loadClip("long"));
        clips.back()->play();
    }
    EXPECT_EQ(clips[48]->getState(), AudioSource::playing);
    EXPECT_EQ(clips[49]->getState(), AudioSource::stopped) << "the loop holds the fiftieth channel";
    EXPECT_EQ(std::dynamic_pointer_cast<SDLMixerSource>(clips[49])->getChannel(), -1);
    loop->stop();
    EXPECT_EQ(loop->getState(), AudioSource::stopped);
    // A source that found no channel is still usable: once the loop gives up its channel, playing
    // again succeeds.
    clips[49]->play();
    EXPECT_EQ(clips[49]->getState(), AudioSource::playing);
}

TEST_F(SDLMixerClips, aSourceWhoseClipEndedLeavesItsOldChannelAlone) {
    writeClip("short", 0.05);
    writeClip("long", 30);
    auto first = std::dynamic_pointer_cast<SDLMixerSource>(backend.loadClip("short"));
    first->play();
    // Kept in a local because the source itself reports -1 later on.
    const int channel = first->getChannel();
    ASSERT_NE(channel, -1);
    ASSERT_TRUE(waitUntilStopped(*first));
    auto second = std::dynamic_pointer_cast<SDLMixerSource>(backend.loadClip("long"));
    second->play();
    // The test depends on this reuse; on a different channel, the calls on the first source below
    // could not show that they spare the second one.
    ASSERT_EQ(second->getChannel(), channel) << "the freed channel is the first free one";
    EXPECT_EQ(first->getState(), AudioSource::stopped);
    first->fadeOut();
    first->stop();
    EXPECT_EQ(first->getChannel(), -1);
    EXPECT_EQ(second->getState(), AudioSource::playing);
    EXPECT_EQ(Mix_FadingChannel(channel), MIX_NO_FADING);
    // Releasing the source halts its clip.
    second.reset();
    EXPECT_EQ(Mix_Playing(channel), 0);
}

TEST_F(SDLMixerClips, fadeOutActsOnlyOnThePlayingClip) {
    writeClip("long", 30);
    auto never = backend.loadClip("long");
    auto playing = std::dynamic_pointer_cast<SDLMixerSource>(backend.loadClip("long"));
    playing->play();
    // This source has no channel, and SDL_mixer takes channel -1 to mean all channels. Passing it
    // on unchecked would fade or halt the other source's clip.
    never->fadeOut();
    never->stop();
    EXPECT_EQ(Mix_FadingChannel(playing->getChannel()), MIX_NO_FADING);
    playing->fadeOut();
    EXPECT_EQ(Mix_FadingChannel(playing->getChannel()), MIX_FADING_OUT);
}

TEST(SDLMixerBackendInit, failsWithSDLsMessageWhenNoDriverStarts) {
    setenv("SDL_AUDIODRIVER", "nosuch", 1);
    SDLMixerBackend backend;
    try {
        backend.init();
        ADD_FAILURE() << "init succeeded";
    } catch (const creaturesException& e) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves SDL's own text after it open.
        EXPECT_EQ(std::string(e.what()).rfind("SDL error during sound initialization: ", 0), 0u) << e.what();
    }
    // Shutdown has to cope with a backend whose init threw.
    backend.shutdown();
    // The variable belongs to the whole process, so the bad driver name must not stay behind for
    // later tests.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}
