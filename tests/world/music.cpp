// The music manager: requests, silence, the room music under the camera, the waiting track,
// the background-music stream, rendering and its errors, and rendering on a second thread.
#include "world/viewFixture.h"

#include "music/MusicManager.h"
#include "support/byteFiles.h"
#include "support/errors.h"
#include "support/mngWriter.h"
#include "world/Random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace worldtest;

namespace {

/// A recording audio backend that also has a background-music source.
class MusicAudio : public RecordingAudio {
public:
    std::shared_ptr<PlayingSource> bgm = std::make_shared<PlayingSource>("bgm");
    std::shared_ptr<AudioSource> getBGMSource() override { return bgm; }
};

std::string pcmValues(size_t values, int16_t value) {
    std::string out;
    for (size_t i = 0; i < values; i++) {
        out += static_cast<char>(static_cast<uint16_t>(value) & 0xFF);
        out += static_cast<char>(static_cast<uint16_t>(value) >> 8);
    }
    return out;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// Three tracks of a loop layer each, fading for a second (eleven buffers of 8192 values).
const std::string threeTracks = "Track(One) { LoopLayer(L) { Wave(w) } }\n"
                                "Track(Two) { LoopLayer(L) { Wave(w) } }\n"
                                "Track(Three) { LoopLayer(L) { Wave(w) } }\n";

class MusicTest : public ViewTest {
protected:
    std::shared_ptr<MusicAudio> music = std::make_shared<MusicAudio>();

    void SetUp() override {
        ViewTest::SetUp();
        engine.audio = music;
        writeMng("Music.mng", threeTracks);
    }

    void TearDown() override {
        musicManager.reset();
        ViewTest::TearDown();
    }

    void writeMng(const std::string& name, const std::string& script) {
        testsupport::writeBytes(data.path / "Sounds" / name,
                                testsupport::mngFileBytes(script, {pcmValues(22050, 1000)}));
    }

    /// What the background-music source's stream renders into one buffer of `values` values.
    std::vector<int16_t> renderBuffer(size_t values = 8192) {
        std::vector<int16_t> out(values, 1);
        std::lock_guard<std::mutex> guard(musicManager.lock);
        EXPECT_EQ(music->bgm->getStream()->produce(out.data(), values * 2), values * 2);
        return out;
    }

    /// Requests the track and renders until its fade-in is over.
    void playLoud(const std::string& name) {
        musicManager.playTrack(name, 0);
        for (int i = 0; i < 11; i++)
            renderBuffer();
        ASSERT_EQ(musicManager.currentTrack->fadeInCounter, 0u);
    }

    static std::string currentName() {
        return musicManager.currentTrack ? musicManager.currentTrack->declaration.name : "none";
    }
    static std::string nextName() {
        return musicManager.nextTrack ? musicManager.nextTrack->declaration.name : "none";
    }
};

} // namespace

TEST_F(MusicTest, SilenceWithoutTrackSetsTheFlagAndLatencyAndDropsTheWaitingTrack) {
    musicManager.playTrack("One", 0);
    musicManager.playTrack("Two", 0);
    ASSERT_EQ(nextName(), "Two");
    musicManager.currentTrack = nullptr;
    musicManager.playTrack("Silence", 3);
    EXPECT_TRUE(musicManager.silent);
    EXPECT_EQ(musicManager.latencyTicks, 60u); // 3 s of 50 ms ticks
    EXPECT_EQ(nextName(), "none");
    EXPECT_EQ(currentName(), "none");
}

TEST_F(MusicTest, TheCurrentTrackRequestedAfterSilenceFadesBackIn) {
    playLoud("One");
    musicManager.playTrack("Silence", 0);
    renderBuffer(); // part of the way into the fade-out
    MusicTrack& track = *musicManager.currentTrack;
    EXPECT_EQ(track.fadeInCounter, 0u);
    EXPECT_GT(track.fadeOutCounter, 1u);
    musicManager.playTrack("music.mng\\ONE", 0);
    EXPECT_FALSE(musicManager.silent);
    EXPECT_EQ(track.fadeOutCounter, 0u);
    // it fades in from the loudness the fade-out had reached
    EXPECT_EQ(track.fadeInCounter, 8192u);
    renderBuffer();
    const uint32_t later = track.fadeInCounter;
    for (int i = 0; i < 3; i++)
        musicManager.playTrack("Music.mng\\One", 0);
    EXPECT_EQ(track.fadeInCounter, later);
    EXPECT_EQ(musicManager.currentTrack.get(), &track);
    EXPECT_EQ(nextName(), "none");
}

TEST_F(MusicTest, LatencyHoldsTheRoomMusicOff) {
    const int32_t id = addMetaRoom(0, 0, 4000, 3000);
    world.map.getMetaRoom(id)->music = "Two";
    engine.camera->setMetaRoom(id);
    playLoud("One");
    musicManager.playTrack("One", 3); // already current: the latency stays
    EXPECT_EQ(musicManager.latencyTicks, 0u);
    musicManager.playTrack("Silence", 3);
    musicManager.playTrack("One", 3); // fades back in; the latency is the one of "Silence"
    EXPECT_EQ(musicManager.latencyTicks, 60u);
    for (int i = 0; i < 11; i++)
        renderBuffer();
    for (int i = 1; i < 60; i++)
        musicManager.tick();
    EXPECT_EQ(currentName(), "One");
    EXPECT_EQ(nextName(), "none");
    musicManager.tick();
    EXPECT_EQ(nextName(), "Two");
    EXPECT_EQ(currentName(), "One");
    // the room check repeats the request every tick; it changes nothing
    MusicTrack* waiting = musicManager.nextTrack.get();
    for (int i = 0; i < 5; i++)
        musicManager.tick();
    EXPECT_EQ(musicManager.nextTrack.get(), waiting);
}

TEST_F(MusicTest, RoomMusicComesBeforeTheMetaroomMusic) {
    const int32_t id = addMetaRoom(0, 0, 4000, 3000);
    MetaRoom* metaRoom = world.map.getMetaRoom(id);
    metaRoom->music = "Two";
    engine.camera->setMetaRoom(id);
    engine.camera->moveTo(1000, 1000);
    auto room = std::make_shared<Room>(1000, 2000, 1000, 1000, 2000, 2000);
    room->music = "Music.mng\\Three";
    metaRoom->addRoom(room);
    musicManager.tick();
    EXPECT_EQ(currentName(), "Three");
    for (int i = 0; i < 11; i++)
        renderBuffer();
    engine.camera->moveTo(3000, 2000);
    musicManager.tick();
    EXPECT_EQ(nextName(), "Two");
}

TEST_F(MusicTest, NewTrackReplacesTheWaitingOneWhileTheCurrentFades) {
    playLoud("One");
    MusicTrack* one = musicManager.currentTrack.get();
    musicManager.playTrack("Two", 0);
    EXPECT_EQ(nextName(), "Two");
    renderBuffer();
    const uint32_t fading = one->fadeOutCounter;
    musicManager.playTrack("Three", 0);
    EXPECT_EQ(nextName(), "Three");
    EXPECT_EQ(musicManager.currentTrack.get(), one);
    EXPECT_EQ(one->fadeOutCounter, fading);
    // once the current track has faded out, the next tick promotes the waiting one
    musicManager.tick();
    EXPECT_EQ(currentName(), "One");
    while (!one->isFadedOut())
        renderBuffer();
    musicManager.tick();
    EXPECT_EQ(currentName(), "Three");
    EXPECT_EQ(nextName(), "none");
    EXPECT_GT(musicManager.currentTrack->fadeInCounter, 0u);
}

TEST_F(MusicTest, WithTheNullBackendNothingRenders) {
    engine.audio = std::make_shared<NullAudioBackend>();
    musicManager.playTrack("One", 0);
    for (int i = 0; i < 100; i++)
        musicManager.tick();
    EXPECT_EQ(currentName(), "One");
    EXPECT_EQ(musicManager.stream, nullptr);
    // nothing counts the fade-in down, so the track is never heard
    MusicTrack* one = musicManager.currentTrack.get();
    EXPECT_EQ(one->fadeInCounter, 44100u);
    EXPECT_EQ(one->position, 0u);
    // a fade-out from that silence has nothing left to run: the next track takes over at once
    musicManager.playTrack("Two", 0);
    EXPECT_EQ(nextName(), "Two");
    EXPECT_TRUE(one->isFadedOut());
    musicManager.tick();
    EXPECT_EQ(currentName(), "Two");
    EXPECT_EQ(nextName(), "none");
}

TEST_F(MusicTest, TheStreamIsAttachedOnceAndRendersTheCurrentTrack) {
    musicManager.playTrack("One", 0);
    ASSERT_TRUE(musicManager.stream);
    EXPECT_EQ(music->bgm->getStream(), musicManager.stream);
    EXPECT_TRUE(music->bgm->isPlaying);
    const MusicStream& stream = *musicManager.stream;
    EXPECT_TRUE(stream.isStereo());
    EXPECT_EQ(stream.bitsPerSample(), 16);
    EXPECT_EQ(stream.sampleRate(), 22050);
    EXPECT_EQ(stream.latency(), 1000);
    EXPECT_TRUE(stream.isActive());
    std::vector<int16_t> first = renderBuffer();
    EXPECT_EQ(first[0], 0); // the fade-in starts from silence
    std::vector<int16_t> loud;
    for (int i = 0; i < 11; i++)
        loud = renderBuffer();
    EXPECT_EQ(loud[0], 300);
    EXPECT_EQ(loud[1], 300);

    // a stream put on the source later stays there
    auto other = std::make_shared<MusicStream>();
    music->bgm->setStream(std::shared_ptr<AudioStreamBase>(other));
    musicManager.playTrack("Two", 0);
    EXPECT_EQ(music->bgm->getStream(), other);
}

TEST_F(MusicTest, RequestsThatFindNothingPrintAndChangeNothing) {
    struct Case {
        std::string request;
        std::string printed;
    };
    writeMng("other.mng", threeTracks);
    const std::vector<Case> cases = {
        {"Missing.MNG\\One", "Couldn't find MNG file 'missing.mng'!\n"},
        {"Music.mng\\Four", "Couldn't find MNG track 'four' ('Music.mng\\Four')!\n"},
        {"Nope", "Couldn't find MNG track 'nope' ('Nope')!\n"},
        // the file is one inside "Sounds/", never a path
        {"../Sounds/Music.mng\\One", "Couldn't find MNG file '../sounds/music.mng'!\n"},
        {"x/../other.mng\\One", "Couldn't find MNG file 'x/../other.mng'!\n"},
        {"Sounds/other.mng\\One", "Couldn't find MNG file 'sounds/other.mng'!\n"},
        {(data.path / "Sounds/other.mng").string() + "\\One",
         "Couldn't find MNG file '" + lowerCase((data.path / "Sounds/other.mng").string()) + "'!\n"},
    };
    musicManager.latencyTicks = 7;
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        musicManager.playTrack(c.request, 5);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.request;
        EXPECT_EQ(currentName(), "none") << c.request;
        EXPECT_EQ(musicManager.latencyTicks, 7u) << c.request;
    }
    EXPECT_EQ(musicManager.fileCache.count("music.mng"), 1u);
}

TEST_F(MusicTest, BrokenFileIsReportedOnceAndNotReadAgain) {
    testsupport::writeBytes(data.path / "Sounds/broken.mng", "not an MNG file");
    EXPECT_NE(errorOf([] { musicManager.playTrack("broken.mng\\One", 0); }), "no error");
    // mended on disk, it stays failed for this run: no error, no track, no reading
    writeMng("broken.mng", threeTracks);
    testing::internal::CaptureStdout();
    EXPECT_EQ(errorOf([] { musicManager.playTrack("Broken.mng\\One", 0); }), "no error");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(currentName(), "none");
    EXPECT_EQ(musicManager.fileCache.count("broken.mng"), 0u);

    // a broken track is built afresh and fails on each request
    writeMng("bad.mng", "Track(T) { LoopLayer(L) { Volume(1) } }");
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(errorOf([] { musicManager.playTrack("bad.mng\\T", 0); }),
                  "unexpected node in LoopLayer: Volume(1.000000)");
}

TEST_F(MusicTest, RenderingErrorSilencesTheTrackAndIsPrintedOnce) {
    writeMng("pan.mng", "Track(T) { FadeIn(0) AleotoricLayer(A) { Voice { Update { Pan = 1 } } } }");
    musicManager.playTrack("pan.mng\\T", 0);
    std::vector<int16_t> out = renderBuffer();
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 8192);
    out = renderBuffer();
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 8192);
    testing::internal::CaptureStderr();
    musicManager.tick();
    musicManager.tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "music: a track stopped: panic: attempt to set Pan inside Voice update\n");
    // another track takes over at once
    musicManager.playTrack("One", 0);
    musicManager.tick();
    EXPECT_EQ(currentName(), "One");
}

TEST_F(MusicTest, RandomOnTheMixingSideLeavesTheScriptGeneratorAlone) {
    writeMng("random.mng", "Track(T) { AleotoricLayer(A) { Voice { Wave(w) Interval(Random(0, 0.01)) } } }");
    seedRandom(77);
    const int first = randomNumber(), second = randomNumber();
    seedRandom(77);
    musicManager.playTrack("random.mng\\T", 0);
    for (int i = 0; i < 20; i++)
        renderBuffer();
    EXPECT_EQ(randomNumber(), first);
    EXPECT_EQ(randomNumber(), second);
}

TEST_F(MusicTest, RenderingOnAnotherThreadWhileTracksChange) {
    writeMng("random.mng", "Track(T) { FadeIn(0.01) FadeOut(0.01) AleotoricLayer(A) { Voice { Wave(w)"
                           " Interval(Random(0, 0.1)) } } }");
    musicManager.playTrack("One", 0);
    std::atomic<bool> done{false};
    std::atomic<long> loud{0};
    std::thread audioThread([&] {
        std::vector<int16_t> out(8192);
        while (!done) {
            std::shared_ptr<AudioStreamBase> stream = music->bgm->getStream();
            std::lock_guard<std::mutex> guard(musicManager.lock);
            stream->produce(out.data(), out.size() * 2);
            loud += std::count_if(out.begin(), out.end(), [](int16_t v) { return v != 0; });
        }
    });
    const char* requests[] = {"random.mng\\T", "Two", "Silence", "Three", "random.mng\\T", "One"};
    for (int i = 0; i < 300; i++) {
        musicManager.playTrack(requests[i % 6], 0);
        musicManager.tick();
    }
    // On a loaded machine the audio thread may not have run yet: the last request plays a
    // track with sound, so keep ticking until it is heard (or give up after ten seconds).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loud.load() == 0 && std::chrono::steady_clock::now() < giveUp) {
        musicManager.tick();
        std::this_thread::yield();
    }
    done = true;
    audioThread.join();
    EXPECT_GT(loud.load(), 0);
}
