// The sound commands run as CAOS on the null backend's 800 by 600 view: clips played from
// agents on and off screen, controlled sounds, missing clips per generation, room and
// metaroom music, STRK, MUTE, voices, and the test tone with its sine stream.
#include "commands/mediaFixture.h"

#include "commands/SineStream.h"
#include "music/MusicManager.h"

#include <cmath>
#include <numbers>

using namespace worldtest;

namespace {
// Passed to failedAgent and failedCheck along with the agent or condition the error should carry.
// One constant serves every call because all the failures checked this way are expected to come
// from one source file.
const char* const soundsFile = "caosVM_sounds.cpp";

/// A source that counts its fades and stops.
class FadingSource : public PlayingSource {
public:
    FadingSource() : PlayingSource("fading") {}
    int fades = 0;
    // Only counts: the playing state is left alone, so a test can tell a fade from a stop.
    void fadeOut() override { fades++; }
};

/// An audio backend whose sources carry streams: one background-music source, and a new
/// source for every request.
class StreamingAudio : public RecordingAudio {
public:
    // Made once and handed out on each request, so what DBG: SINE started and what DBG: SBGM stops
    // is the same object.
    std::shared_ptr<FadingSource> bgm = std::make_shared<FadingSource>();
    // Shares ownership of each source, newest last, so a source can still be examined after an
    // agent has let go of it.
    std::vector<std::shared_ptr<FadingSource>> made;
    std::shared_ptr<AudioSource> newSource() override {
        made.push_back(std::make_shared<FadingSource>());
        return made.back();
    }
    std::shared_ptr<AudioSource> getBGMSource() override { return bgm; }
};

// Sets up two metarooms with a gap between them, x 2000 to 3000, and points the camera at the
// larger one. That metaroom is bigger than the view, so an agent at x 1500 shares it with the
// camera yet is off screen, and one at x 3100 is in the other metaroom altogether.
class SoundCommands : public MediaCommandTest {
protected:
    int32_t big = 0, other = 0;

    void SetUp() override {
        MediaCommandTest::SetUp();
        big = addMetaRoom(0, 0, 2000, 1500);
        other = addMetaRoom(3000, 0, 1000, 1000);
        engine.camera->setMetaRoom(big);
    }
    // Needs at least one loaded clip, since back() on an empty vector is undefined. Tests assert
    // the size first wherever a failed load could leave it empty.
    std::shared_ptr<PlayingSource> lastLoaded() const { return audio->loaded.back(); }

    void TearDown() override {
        // The music manager outlives the fixture, so silence and latency left by STRK would carry
        // over into the next test.
        musicManager.silent = false;
        musicManager.latencyTicks = 0;
        MediaCommandTest::TearDown();
    }
};
} // namespace

TEST_F(SoundCommands, sndeAndSndcPlayOnlyWhileTargIsOnScreen) {
    auto seen = simple(100, 100);
    auto offView = simple(1500, 100);
    auto elsewhere = simple(3100, 100);
    EXPECT_EQ(run("snde \"bell\"", seen.get()), "");
    ASSERT_EQ(audio->loaded.size(), 1u);
    EXPECT_EQ(lastLoaded()->name, "bell");
    EXPECT_TRUE(lastLoaded()->isPlaying);
    EXPECT_FALSE(lastLoaded()->isLooping());
    EXPECT_EQ(seen->sound, nullptr) << "SNDE is not the agent's controlled sound";

    EXPECT_EQ(run("sndc \"hum\"", seen.get()), "");
    ASSERT_EQ(audio->loaded.size(), 2u);
    EXPECT_EQ(seen->sound, lastLoaded());

    // The list needs one element type, hence the casts to Agent*.
    for (Agent* agent : {static_cast<Agent*>(offView.get()), static_cast<Agent*>(elsewhere.get())}) {
        // A sound is planted first, so that the check also catches a command that releases it
        // before looking at the screen position.
        auto kept = std::make_shared<PlayingSource>("kept");
        agent->sound = kept;
        EXPECT_EQ(run("snde \"bell\" sndc \"hum\"", agent), "");
        EXPECT_EQ(agent->sound, kept) << "off screen the controlled sound stays";
    }
    // Still the two clips of the visible agent: the four commands run off screen asked the backend
    // for nothing.
    EXPECT_EQ(audio->loaded.size(), 2u);
}

TEST_F(SoundCommands, sndlLoopsWhereverTargIs) {
    // The camera shows the other metaroom, where SNDE and SNDC would do nothing.
    auto elsewhere = simple(3100, 100);
    EXPECT_EQ(run("sndl \"drone\"", elsewhere.get()), "");
    ASSERT_EQ(audio->loaded.size(), 1u);
    EXPECT_EQ(elsewhere->sound, lastLoaded());
    EXPECT_TRUE(lastLoaded()->isLooping());
    EXPECT_TRUE(lastLoaded()->isPlaying);
}

TEST_F(SoundCommands, everySoundCommandReleasesTheControlledSoundFirst) {
    auto agent = simple(100, 100);
    // SNDE on an agent with a loop ends the loop and plays the clip uncontrolled.
    run("sndl \"drone\"", agent.get());
    // A weak pointer, so that the test itself does not keep the loop alive. Once the backend's
    // list is cleared as well, the agent is the remaining owner, and expiry proves that SNDE let
    // go of it.
    std::weak_ptr<PlayingSource> loop = lastLoaded();
    audio->loaded.clear();
    EXPECT_EQ(run("snde \"bell\"", agent.get()), "");
    EXPECT_TRUE(loop.expired());
    EXPECT_EQ(agent->sound, nullptr);
    // An empty name releases the sound and plays nothing.
    for (const char* text : {"sndl \"\"", "snde \"\"", "sndc \"\""}) {
        // Planted anew for each command, because the one before has just left the pointer null and
        // the check below would then pass for nothing.
        agent->sound = std::make_shared<PlayingSource>("old");
        audio->loaded.clear();
        EXPECT_EQ(run(text, agent.get()), "") << text;
        EXPECT_EQ(agent->sound, nullptr) << text;
        EXPECT_TRUE(audio->loaded.empty()) << text;
    }
}

TEST_F(SoundCommands, stpcReleasesAndFadeFades) {
    auto agent = simple(100, 100);
    auto fading = std::make_shared<FadingSource>();
    agent->sound = fading;
    // Two fades in one script: the second still reaches the source, because FADE leaves it on the
    // agent. STPC is what releases it.
    EXPECT_EQ(run("fade fade", agent.get()), "");
    EXPECT_EQ(fading->fades, 2);
    EXPECT_EQ(agent->sound, fading);
    EXPECT_EQ(run("stpc", agent.get()), "");
    EXPECT_EQ(agent->sound, nullptr);
    // With no controlled sound left, both commands do nothing and raise no error.
    EXPECT_EQ(run("fade stpc", agent.get()), "");
    // Without a TARG each command must fail on the agent, the voice commands included.
    for (const char* text : {"snde \"a\"", "sndc \"a\"", "sndl \"a\"", "stpc", "fade", "vois \"a\"",
                             "voic 1 2 3", "sezz \"hi\""})
        EXPECT_TRUE(failedAgent(run(text), "targ", soundsFile)) << text;
}

TEST_F(SoundCommands, aMissingClipFailsOnlyInTheC2eGames) {
    auto agent = simple(100, 100);
    audio->missing = {"gone"};
    // The planted sound shows the order of steps: it is gone although the load failed, so a
    // failing SNDE still silences the agent.
    agent->sound = std::make_shared<PlayingSource>("old");
    EXPECT_EQ(run("snde \"gone\"", agent.get()), "### EXCEPTION: failed to load audio clip gone");
    EXPECT_EQ(agent->sound, nullptr) << "released before the clip was looked for";
    // The Creatures 1 and 2 dialects take the clip name as a bare word, and a missing clip passes
    // silently there.
    for (const char* game : {"c1", "c2"}) {
        useGame(game);
        EXPECT_EQ(run("snde gone sndc gone sndl gone", agent.get()), "") << game;
    }
    useGame("c1");
    EXPECT_EQ(run("sndv bell", agent.get()), "");
    EXPECT_EQ(lastLoaded()->name, "bell");
    EXPECT_EQ(agent->sound, nullptr);
    EXPECT_EQ(run("plds bell", agent.get()), "");
    EXPECT_EQ(lastLoaded()->name, "bell") << "PLDS loads nothing";
    // PLDS checks TARG even though it has no clip to play on it.
    EXPECT_TRUE(failedAgent(run("plds bell"), "targ", soundsFile));
}

TEST_F(SoundCommands, theRealNullBackendFindsClipsOnlyInsideTheSoundsDirectory) {
    // Takes the place of the recording backend, so names are now looked up in the data directory
    // on disk.
    engine.audio = std::make_shared<NullAudioBackend>();
    // Three arbitrary bytes are enough, as this backend does not reject a file that is no real
    // WAV.
    testsupport::writeFile(data.path / "Sounds" / "bell.wav", std::vector<uint8_t>{1, 2, 3});
    testsupport::writeFile(data.path / "outside.wav", std::vector<uint8_t>{1, 2, 3});
    auto agent = simple(100, 100);
    EXPECT_EQ(run("sndc \"bell\"", agent.get()), "");
    ASSERT_NE(agent->sound, nullptr);
    EXPECT_FLOAT_EQ(agent->sound->getVolume(), 1.0f);
    // The file exists, so both the relative and the absolute way to it must be refused because of
    // where it lies. The third name, "nowhere", has no file at all and gives the same error.
    const std::string outside = (data.path / "outside").string();
    for (const std::string& name : {std::string("../outside"), outside, std::string("nowhere")})
        EXPECT_EQ(run("sndc \"" + name + "\"", agent.get()),
                  "### EXCEPTION: failed to load audio clip " + name);
}

TEST_F(SoundCommands, musicOfMetaroomsAndRooms) {
    MetaRoom* m = world.map.getMetaRoom(big);
    // Spans x 100 to 300 and y 100 to 400, so (200, 200) and (150, 300) are inside and (50, 50) is
    // in the metaroom but in no room.
    auto room = std::make_shared<Room>(100, 300, 100, 100, 400, 400);
    m->addRoom(room);
    // The far corner (2000, 1500) counts as inside, so the edges are inclusive. The four
    // backslashes are halved by C++ and again by CAOS, which leaves one in the stored name.
    EXPECT_EQ(run("mmsc 2000 1500 \"Tracks\\\\Wood\" outs mmsc 0 0 outs \"|\" outs mmsc 1999 1"),
              "Tracks\\Wood|Tracks\\Wood");
    EXPECT_EQ(m->music, "Tracks\\Wood");
    EXPECT_EQ(run("mmsc 10 10 \"\" outs mmsc 10 10 outs \"|\""), "|");
    EXPECT_EQ(run("rmsc 200 200 \"Cave\" outs rmsc 150 300"), "Cave");
    EXPECT_EQ(room->music, "Cave");
    // x 2500 lies in the gap between the metarooms and -1 just before the first. Reading fails
    // there as well as writing.
    for (const char* text : {"mmsc 2500 10 \"x\"", "outs mmsc 2500 10", "rmsc 50 50 \"x\"", "outs rmsc 50 50",
                             "mmsc -1 0 \"x\""})
        EXPECT_TRUE(failedCheck(run(text), "r", soundsFile)) << text;
    EXPECT_EQ(room->music, "Cave");
}

TEST_F(SoundCommands, strkSilenceHoldsTheRoomMusicOffForTheLatency) {
    EXPECT_EQ(run("strk 3 \"Silence\""), "");
    EXPECT_TRUE(musicManager.silent);
    // The seconds become milliseconds and are divided by the tick interval: 3 * 1000 / 50 = 60.
    EXPECT_EQ(musicManager.latencyTicks, 60u);
    // A tick interval of 0 or less divides as 1.
    EXPECT_EQ(run("buzz 0 strk 3 \"Silence\""), "");
    EXPECT_EQ(musicManager.latencyTicks, 3000u);
    // Below 0 the interval is a large unsigned number.
    EXPECT_EQ(run("buzz -20 strk 3 \"Silence\""), "");
    // -20 is held as 4294967276, and 3000 divided by that is 0 in whole numbers.
    EXPECT_EQ(musicManager.latencyTicks, 0u);
    EXPECT_EQ(run("buzz 100 strk 2 \"Silence\""), "");
    // 2 * 1000 / 100 = 20.
    EXPECT_EQ(musicManager.latencyTicks, 20u);
}

TEST_F(SoundCommands, muteTogglesAndReportsTheSoundBit) {
    // The order matters, since each case starts from the state the one before left. The first
    // operand selects the bits to report and the second the bits to toggle.
    const commandCase cases[] = {
        {"outv mute 1 1", "1"},                         // toggles on, reports on
        {"outv mute 1 0", "1"},                         // reports without change
        {"outv mute 0 1", "0"},                         // toggles off, does not report
        {"outv mute 1 0", "0"}, {"outv mute 2 2", "0"}, // the music bit is not kept
        {"outv mute 3 3", "1"},
    };
    for (const commandCase& c : cases)
        EXPECT_EQ(run(c.text), c.expected) << c.text;
    // The last case, 3 3, toggled the sound bit back on.
    EXPECT_TRUE(audio->isMuted());
    // With no audio backend there is nothing to mute, so even a request to toggle and report gives
    // 0.
    engine.audio.reset();
    EXPECT_EQ(run("outv mute 1 1"), "0");
}

TEST_F(SoundCommands, volmAndMidiOnlyTakeTheirOperands) {
    EXPECT_EQ(run("volm 1 100 midi \"tune\" outv volm 1 outv volm 7"), "00");
    // The operands are still checked for type although their values go unused. Comparing rfind
    // from position 0 with 0 tests for a prefix.
    EXPECT_EQ(run("volm 1 \"x\"").rfind("### EXCEPTION: Wrong caosVar type", 0), 0u);
}

TEST_F(SoundCommands, speakingNeedsAVoice) {
    auto agent = simple(100, 100);
    agent->voice.reset();
    EXPECT_EQ(run("sezz \"hello\"", agent.get()), "### EXCEPTION: can't speak without voice");
}

TEST_F(SoundCommands, dbgSineNeedsAudio) {
    auto agent = simple(100, 100);
    auto old = std::make_shared<PlayingSource>("old");
    old->play();
    agent->sound = old;
    EXPECT_EQ(run("dbg: sine 440 1 0 8000", agent.get()), "### EXCEPTION: Audio is unavailable");
    EXPECT_FALSE(old->isPlaying) << "the old sound was stopped first";
    EXPECT_EQ(agent->sound, nullptr);
    // Track 2 runs without a TARG and gets as far as the audio error, while track 1 below already
    // fails on the agent.
    EXPECT_EQ(run("dbg: sine 440 1 2 8000"), "### EXCEPTION: Audio is unavailable");
    EXPECT_TRUE(failedAgent(run("dbg: sine 440 1 1 8000"), "targ", soundsFile));
    engine.audio = std::make_shared<NullAudioBackend>();
    // The exception ends the script, so "ok" is not printed here. Alone, SBGM gets by without a
    // music source.
    EXPECT_EQ(run("dbg: sine 440 1 2 8000 dbg: sbgm outs \"ok\""), "### EXCEPTION: Audio is unavailable");
    EXPECT_EQ(run("dbg: sbgm outs \"ok\""), "ok");
}

TEST_F(SoundCommands, dbgSinePlaysAStreamOnTargOrTheMusicSource) {
    auto streaming = std::make_shared<StreamingAudio>();
    engine.audio = streaming;
    auto agent = simple(100, 100);
    struct Case {
        const char* text;
        // Whether the source should keep a fixed position: true for track 0, false for 1 and for a
        // number such as 7 with no case of its own.
        bool fixed;
    };
    for (const Case& c : {Case{"dbg: sine 440 1 0 8000", true}, Case{"dbg: sine 440 1 1 8000", false},
                          Case{"dbg: sine 440 1 7 8000", false}}) {
        EXPECT_EQ(run(c.text, agent.get()), "") << c.text;
        ASSERT_FALSE(streaming->made.empty());
        std::shared_ptr<FadingSource> source = streaming->made.back();
        EXPECT_EQ(agent->sound, source) << c.text;
        EXPECT_TRUE(source->isPlaying) << c.text;
        EXPECT_EQ(source->isFixedPosition(), c.fixed) << c.text;
        auto sine = std::dynamic_pointer_cast<SineStream>(source->getStream());
        ASSERT_NE(sine, nullptr) << c.text;
        EXPECT_TRUE(sine->stereo);
        EXPECT_EQ(sine->amplitude, 8000);
        // The period is in samples per cycle at 44100 Hz, here about 100.23.
        EXPECT_DOUBLE_EQ(sine->period, 44100.0 / 440.0);
    }
    // Track 2 goes through the background-music source and leaves TARG alone.
    std::shared_ptr<AudioSource> before = agent->sound;
    EXPECT_EQ(run("dbg: sine 1000 0 2 100"), "");
    auto sine = std::dynamic_pointer_cast<SineStream>(streaming->bgm->getStream());
    ASSERT_NE(sine, nullptr);
    EXPECT_FALSE(sine->stereo);
    EXPECT_TRUE(streaming->bgm->isPlaying);
    EXPECT_FALSE(streaming->bgm->isFixedPosition());
    EXPECT_EQ(agent->sound, before);
    EXPECT_EQ(run("dbg: sbgm"), "");
    EXPECT_FALSE(streaming->bgm->isPlaying);
}

TEST(SineStream, fillsFramesOfEqualSamples) {
    SineStream stereo(440, true, 8000), mono(440, false, 8000);
    // 12345 is above the amplitude of 8000, so a sample that still holds it was not written.
    std::vector<int16_t> buffer(4096, 12345);
    // The count is in bytes: 4096 bytes are 2048 samples, or 1024 stereo frames, which fill half
    // of this buffer.
    EXPECT_EQ(stereo.produce(buffer.data(), 4096), 4096u);
    for (size_t i = 0; i < 1024; i++)
        ASSERT_EQ(buffer[2 * i], buffer[2 * i + 1]) << i;
    EXPECT_EQ(buffer[2048], 12345) << "1024 frames, no more";
    // The phase advance per frame in radians, about 0.0627. The first sample is therefore 501 and
    // the second 1000, not 0 and 501.
    const double step = 2 * std::numbers::pi * 440.0 / 44100.0;
    EXPECT_EQ(buffer[0], static_cast<int16_t>(std::sin(step) * 8000))
        << "the phase moves before the first sample";
    // Index 2 is the left sample of the second frame. In mono the same value stands at index 1.
    EXPECT_EQ(buffer[2], static_cast<int16_t>(std::sin(2 * step) * 8000));

    std::fill(buffer.begin(), buffer.end(), 12345);
    EXPECT_EQ(mono.produce(buffer.data(), 4096), 4096u);
    EXPECT_NE(buffer[2047], 12345);
    EXPECT_EQ(buffer[2048], 12345) << "2048 samples, no more";
    EXPECT_EQ(buffer[1], static_cast<int16_t>(std::sin(2 * step) * 8000));
}

TEST(SineStream, edgeFrequenciesAndAmplitudes) {
    struct Case {
        int32_t frequency, amplitude;
    };
    // A period of one sample keeps the phase at 1; frequency 0 never moves it.
    for (Case c : {Case{44100, 30000}, Case{0, 30000}}) {
        SineStream s(c.frequency, false, c.amplitude);
        // Filled with 1, so that the zeros expected below must have been written. 512 samples are
        // the 1024 bytes asked for.
        std::vector<int16_t> buffer(512, 1);
        s.produce(buffer.data(), 1024);
        for (int16_t v : buffer)
            ASSERT_EQ(v, 0) << c.frequency;
    }
    // 40000 passes 32767 and wraps in 16 bits.
    SineStream loud(4, false, 40000);
    // At 4 Hz one cycle takes 11025 samples, so the buffer holds exactly one.
    std::vector<int16_t> buffer(44100 / 4);
    loud.produce(buffer.data(), buffer.size() * 2);
    // 11025 / 4 - 1 = 2755. The phase moves before each sample, so this one stands at 2756 of
    // 11025 steps, next to the peak of the sine.
    const size_t quarter = buffer.size() / 4 - 1;
    // The value goes through 32 bits first, because converting a double straight to a 16-bit type
    // that cannot hold it is undefined. 39999 then wraps to 39999 - 65536 = -25537.
    EXPECT_EQ(buffer[quarter], static_cast<int16_t>(static_cast<int32_t>(
                                   std::sin((quarter + 1) * 2 * std::numbers::pi / 11025.0) * 40000)));
    EXPECT_LT(buffer[quarter], 0);
    // Nothing is written for less than a frame, and the count is still given back.
    SineStream st(440, true, 100);
    int16_t two[2] = {7, 7};
    // A stereo frame takes 4 bytes. 3 would hold one sample, but half a frame is not written.
    EXPECT_EQ(st.produce(two, 3), 3u);
    EXPECT_EQ(two[0], 7);
}
