// Agent sounds and speech: distance to the main camera, controlled sounds in the tick,
// uncontrolled sounds, missing clips, voices and queued syllables.
#include "world/viewFixture.h"

#include "creatures/VoiceData.h"
#include "fileformats/creaturesException.h"
#include "support/tempDir.h"

#include <fstream>
#include <sstream>

using namespace worldtest;

namespace {
class SoundTest : public ViewTest {
protected:
    int32_t room = 0;

    void SetUp() override {
        // The base class has to set up first, because the metaroom and the camera calls below need
        // its world and engine.
        ViewTest::SetUp();
        room = addMetaRoom(0, 0, 4000, 3000);
        engine.camera->setMetaRoom(room);
        // With a view of 800 by 600 this shows (1000, 1000) to (1800, 1600), with its centre at
        // (1400, 1300). The distances in the tests are worked out from these numbers.
        engine.camera->moveTo(1000, 1000);
    }

    std::shared_ptr<PlayingSource> lastLoaded() const { return audio->loaded.back(); }
};

// The bytes are taken out by shifting, lowest first, so the result does not depend on the
// machine's byte order. For example, 3 becomes 03 00 00 00.
std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

/// A ".vce" file whose syllable k is named "s" + two digits and waits `delays[k]`, and whose
/// letter masks allow every syllable.
std::string vceFile(const std::vector<uint32_t>& delays) {
    // The layout is 32 records of a four-byte name and a four-byte delay, then 81 masks of four
    // bytes: 256 + 324 = 580 bytes. Syllables beyond the end of the given list get a delay of 1,
    // so an empty list still makes a complete file.
    std::string out;
    for (size_t k = 0; k < 32; k++) {
        // Five bytes are room enough for "s", two digits and the closing zero. Only the first
        // three characters are copied, and the underscore fills the name up to four.
        char name[5];
        std::snprintf(name, sizeof name, "s%02zu", k);
        out += std::string(name, 3) + '_' + le32(k < delays.size() ? delays[k] : 1);
    }
    for (int i = 0; i < 81; i++)
        out += le32(0xFFFFFFFF);
    return out;
}

std::shared_ptr<VoiceData> voiceFrom(const std::string& bytes) {
    // The stream lives only until this function returns, so the constructor has to read everything
    // it needs from it.
    std::istringstream in(bytes);
    return std::make_shared<VoiceData>(in);
}
} // namespace

TEST_F(SoundTest, NearTheMainCameraMeansWithin500PixelsOfTheView) {
    // The view is (1000, 1000) to (1800, 1600).
    MetaRoom* m = engine.camera->getMetaRoom();
    struct Case {
        float x, y;
        bool near;
    };
    // The agent is 50 by 50 and has to lie entirely inside the view widened by 500 on each side,
    // which is 500 to 2300 across and 500 to 2100 down. Its left edge may therefore run from 500
    // to 2250 and its top edge from 500 to 2050, both ends included.
    const Case cases[] = {
        {350, 1200, false},  // right edge 600 left of the view
        {550, 1200, true},   // right edge 400 left of the view
        {500, 1200, true},   // left edge 500 left of the view
        {499, 1200, false},  //
        {2250, 1200, true},  // right edge 500 right of the view's right edge
        {2251, 1200, false}, //
        {1200, 500, true},   // top edge 500 above the view
        {1200, 499, false},  //
        {1200, 2050, true},  // bottom edge 500 below the view's bottom edge
        {1200, 2051, false}, //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(Agent::nearMainCamera(m, c.x, c.y, 50, 50), c.near);
    }
    // The position would be near enough, so it is the metaroom alone that decides here. A null
    // metaroom counts as not near and is not an error.
    const int32_t other = addMetaRoom(5000, 0, 1000, 1000);
    EXPECT_FALSE(Agent::nearMainCamera(world.map.getMetaRoom(other), 1200, 1200, 50, 50));
    EXPECT_FALSE(Agent::nearMainCamera(nullptr, 1200, 1200, 50, 50));
}

TEST_F(SoundTest, AControlledSoundIsMutedFarFromTheViewAndFollowsTheAgentNearIt) {
    auto agent = spawn(2, 1, 1);
    agent->x = 1300;
    agent->y = 1100;
    agent->zorder = 700;
    // The first flag asks for a controlled sound, which the agent holds in its sound member, and
    // the second for looping. The sound is placed straight away, before any tick.
    std::shared_ptr<AudioSource> source = agent->playAudio("hum", true, true);
    ASSERT_TRUE(source);
    EXPECT_EQ(agent->sound, source);
    EXPECT_TRUE(world.uncontrolledSounds.empty());
    EXPECT_TRUE(source->isLooping());
    EXPECT_EQ(source->getState(), AudioSource::playing);
    EXPECT_FALSE(source->isMuted());
    float x, y, plane;
    source->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, 1300);
    EXPECT_FLOAT_EQ(y, 1100);
    EXPECT_FLOAT_EQ(plane, 700);

    // Far to the left of the view: muted, and left where it was.
    agent->x = 300;
    ticks(1);
    EXPECT_TRUE(source->isMuted());
    source->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, 1300);

    // Back within reach: audible again, at the agent.
    agent->x = 700;
    ticks(1);
    EXPECT_FALSE(source->isMuted());
    source->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, 700);

    // A sound that has ended is let go; the next one is stopped when the agent dies.
    source->stop();
    ticks(1);
    EXPECT_EQ(agent->sound, nullptr);
    std::shared_ptr<AudioSource> next = agent->playAudio("hum", true, false);
    EXPECT_FALSE(next->isLooping());
    agent->kill();
    EXPECT_EQ(next->getState(), AudioSource::stopped);
}

TEST_F(SoundTest, AnAgentsSoundIsPlacedAtTheCentreOfItsFirstPart) {
    // The view is (1000, 1000) to (1800, 1600); the agent is 50 by 40.
    auto agent = simple(400, 1100, 300);
    std::shared_ptr<AudioSource> source = agent->playAudio("hum", true, false);
    // Muting is already decided when the sound starts: at x = 400 the agent is outside the limit
    // of 500, and no tick has run yet.
    EXPECT_TRUE(source->isMuted()); // right edge 550 left of the view
    agent->x = 500;
    ticks(1);
    EXPECT_FALSE(source->isMuted()); // right edge 450 left of the view
    float x, y, plane;
    source->getPos(x, y, plane);
    // The centre is half the part's size away from the agent's corner: 500 + 50 / 2 = 525 and 1100
    // + 40 / 2 = 1120.
    EXPECT_FLOAT_EQ(x, 525);
    EXPECT_FLOAT_EQ(y, 1120);
    EXPECT_FLOAT_EQ(plane, 300);
}

TEST_F(SoundTest, OutsideEveryMetaroomASoundIsPlacedWithoutMuting) {
    auto agent = spawn(2, 1, 1);
    agent->x = -20000;
    agent->y = 5;
    std::shared_ptr<AudioSource> source = agent->playAudio("hum", true, false);
    // The flag is set by hand as a marker. Inside a metaroom a tick would set or clear it by
    // distance; here it must be left alone while the sound still has the agent's position.
    source->setMute(true);
    ticks(1);
    EXPECT_TRUE(source->isMuted());
    float x, y, plane;
    source->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, -20000);
    EXPECT_FLOAT_EQ(y, 5);
}

TEST_F(SoundTest, InAWrappingMetaroomTheSoundIsHeardAtTheWrappedCopy) {
    engine.camera->setMetaRoom(addMetaRoom(10000, 0, 8352, 1200, true));
    auto agent = spawn(2, 1, 1);
    // The agent stands at 18300, near the right end of the metaroom. One width of 8352 to the left
    // gives 9948, just outside the left edge at 10000, and that copy is the one close to the view.
    agent->x = 10000 + 8300;
    agent->y = 100;
    std::shared_ptr<AudioSource> source = agent->playAudio("hum", true, false);
    EXPECT_FALSE(source->isMuted());
    float x, y, plane;
    source->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, 10000 + 8300 - 8352);
}

TEST_F(SoundTest, UncontrolledSoundsFollowTheCameraOrAreMutedOutsideItsMetaroom) {
    const int32_t other = addMetaRoom(5000, 0, 1000, 1000);
    // The last flag makes the sound follow the camera. Both sounds are given no agent, so they
    // start at the centre of the view, (1400, 1300).
    std::shared_ptr<AudioSource> following = world.playAudio("wind", AgentRef(), false, false, true);
    std::shared_ptr<AudioSource> fixed = world.playAudio("drip", AgentRef(), false, false, false);
    auto agent = spawn(2, 1, 1);
    agent->x = 1200;
    agent->y = 1200;
    std::shared_ptr<AudioSource> agents = agent->playAudio("bang", false, false);
    ASSERT_EQ(world.uncontrolledSounds.size(), 3u);
    // An uncontrolled sound belongs to the world's list and not to the agent, so the agent's own
    // sound stays empty.
    EXPECT_EQ(agent->sound, nullptr);
    EXPECT_FALSE(world.uncontrolledSounds.back().followCamera);

    float x, y, plane;
    following->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, 1400);
    EXPECT_FLOAT_EQ(y, 1300);

    // The view now starts at (2000, 500), so its centre is (2400, 800). The listener and the
    // following sound move there, while the fixed one stays at 1400.
    engine.camera->moveTo(2000, 500);
    ticks(1);
    EXPECT_FLOAT_EQ(audio->listenerX, 2400);
    EXPECT_FLOAT_EQ(audio->listenerY, 800);
    following->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, 2400);
    EXPECT_FLOAT_EQ(y, 800);
    fixed->getPos(x, y, plane);
    EXPECT_FLOAT_EQ(x, 1400);
    EXPECT_FALSE(fixed->isMuted());

    // Only the c2e games mute sounds of other metaroom.
    engine.camera->setMetaRoom(other);
    ticks(1);
    EXPECT_TRUE(fixed->isMuted());
    EXPECT_TRUE(agents->isMuted());
    EXPECT_FALSE(following->isMuted());
    engine.camera->setMetaRoom(room);
    ticks(1);
    EXPECT_FALSE(fixed->isMuted());
    useGame("c2");
    engine.camera->setMetaRoom(other);
    ticks(1);
    EXPECT_FALSE(fixed->isMuted());

    // Sounds that ended leave the list.
    fixed->stop();
    // Ended sounds are removed in the tick and the rest keep their order, so the following sound
    // is still at the front and the agent's is the second one left.
    ticks(1);
    ASSERT_EQ(world.uncontrolledSounds.size(), 2u);
    EXPECT_EQ(world.uncontrolledSounds.front().source, following);
}

TEST_F(SoundTest, EmptyNamesAndMissingClips) {
    // An empty name returns null before the backend is asked for anything, which the empty list of
    // loaded clips confirms. It is not an error even in a c2e game.
    EXPECT_EQ(world.playAudio("", AgentRef(), false, false, false), nullptr);
    EXPECT_TRUE(audio->loaded.empty());

    audio->missing.insert("gone");
    // The exception is caught by hand because its text matters too. FAIL covers the case where
    // nothing is thrown.
    try {
        world.playAudio("gone", AgentRef(), false, false, false);
        FAIL() << "a missing clip is an error in c2e";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "failed to load audio clip gone");
    }
    useGame("c2");
    EXPECT_EQ(world.playAudio("gone", AgentRef(), false, false, false), nullptr);
    // The list is still empty after both attempts, so neither the throwing nor the quiet failure
    // leaves an entry without a source.
    EXPECT_TRUE(world.uncontrolledSounds.empty());
}

TEST_F(SoundTest, SpeechQueuesSyllablesWithTheirDelaysDoubledInc2e) {
    // "hi hi" speaks syllables 10, 17, 1, 10, 17 with a voice that allows every syllable.
    std::vector<uint32_t> delays(32, 1);
    delays[10] = 3;
    delays[17] = 4;
    delays[1] = 5;
    struct Case {
        const char* game;
        std::vector<uint32_t> waits;
    };
    // Each wait is the sum of the delays before it: 0, 3, 3 + 4 = 7, 7 + 5 = 12 and 12 + 3 = 15.
    // The delay of the last syllable adds to nothing. In c3 each delay counts twice, which gives
    // 0, 6, 14, 24 and 30.
    const Case cases[] = {
        {"c2", {0, 3, 7, 12, 15}},
        {"c3", {0, 6, 14, 24, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        useGame(c.game);
        TestAgent agent(2, 1, 1);
        agent.voice = voiceFrom(vceFile(delays));
        agent.speak("hi hi");
        std::vector<std::string> names;
        std::vector<uint32_t> waits;
        for (const auto& [name, wait] : agent.queued_sounds) {
            names.push_back(name);
            waits.push_back(wait);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"s10_", "s17_", "s01_", "s10_", "s17_"}));
        EXPECT_EQ(waits, c.waits);
    }
}

TEST_F(SoundTest, QueuedSyllablesPlayWhenTheirWaitIsOver) {
    useGame("c2");
    auto agent = spawn(2, 1, 1);
    agent->x = 1200;
    agent->y = 1200;
    agent->queued_sounds = {{"a", 0}, {"b", 0}, {"c", 2}};
    std::shared_ptr<AudioSource> hum = agent->playAudio("hum", true, true);
    // Starting the hum has loaded a clip as well. Clearing the record lets the counts below cover
    // only the syllables.
    audio->loaded.clear();

    // A tick plays the entries whose wait is 0 and lowers the others by one. So "c" goes from 2 to
    // 1 now, to 0 in the second tick, and plays in the third.
    ticks(1);
    ASSERT_EQ(audio->loaded.size(), 2u);
    EXPECT_EQ(audio->loaded[0]->name, "a");
    EXPECT_EQ(audio->loaded[1]->name, "b");
    // A syllable lets go of the controlled sound.
    EXPECT_EQ(agent->sound, nullptr);
    ASSERT_EQ(agent->queued_sounds.size(), 1u);
    EXPECT_EQ(agent->queued_sounds[0].second, 1u);

    ticks(1);
    EXPECT_EQ(audio->loaded.size(), 2u);
    ticks(1);
    ASSERT_EQ(audio->loaded.size(), 3u);
    EXPECT_EQ(audio->loaded[2]->name, "c");
    EXPECT_TRUE(agent->queued_sounds.empty());
}

TEST_F(SoundTest, SpeakingNeedsAVoice) {
    TestAgent agent(2, 1, 1);
    try {
        agent.speak("hello");
        FAIL() << "speaking without a voice";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "can't speak without voice");
    }
}

TEST_F(SoundTest, OldGamesLoadVoiceFiles) {
    useGame("c2");
    testsupport::TempDir dir("voices");
    world.dataDirectories = {dir.path};
    {
        // The inner block closes the file before setVoice() reads it; otherwise the bytes could
        // still be waiting in the stream's buffer.
        std::ofstream out(dir.path / "female.vce", std::ios::binary);
        out << vceFile({});
    }
    TestAgent agent(2, 1, 1);
    agent.setVoice("female");
    ASSERT_TRUE(agent.voice);
    EXPECT_EQ(agent.voice->syllables[5].name, "s05_");

    std::shared_ptr<VoiceData> kept = agent.voice;
    try {
        agent.setVoice("ghost");
        FAIL() << "a missing voice file";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "can't find ghost.vce");
    }
    // The failed call must leave the agent with the voice it had, so the old one may be replaced
    // only after the new one has been loaded.
    EXPECT_EQ(agent.voice, kept);
}

TEST_F(SoundTest, NewC2eAgentsGetTheDefaultVoice) {
    // The tag holds 65 strings: the name of the tag with the letter masks, then 32 pairs of
    // syllable name and delay. The second tag supplies the 81 masks as hexadecimal text, each
    // allowing every syllable.
    std::vector<std::string> voice{"Default Lookup"};
    for (int k = 0; k < 32; k++) {
        // Not "v" + std::to_string(k): GCC 12 at -O3 reports a false -Wrestrict overlap for it
        // (GCC bug 105329).
        voice.push_back(std::string("v") + std::to_string(k));
        voice.push_back("2");
    }
    catalogue.setTag("DefaultVoice", false, 1, voice);
    catalogue.setTag("Default Lookup", false, 1, std::vector<std::string>(81, "ffffffff"));
    auto agent = spawn(2, 1, 1);
    ASSERT_TRUE(agent->voice);
    EXPECT_EQ(agent->voice->syllables.size(), 32u);
    EXPECT_EQ(agent->voice->syllables[3].name, "v3");

    // The catalogue still holds both tags, so it is the game alone that decides whether a new
    // agent gets the voice.
    useGame("c2");
    auto old = spawn(2, 1, 1);
    EXPECT_FALSE(old->voice);
}

TEST_F(SoundTest, TheNullAudioBackendFindsClipsInTheDataDirectories) {
    engine.audio = std::make_shared<NullAudioBackend>();
    std::filesystem::create_directories(data.path / "Sounds");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the lookup. Four bytes are enough here, as the backend has only to find the clip and not to
    // decode it.
    std::ofstream(data.path / "Sounds" / "beep.wav") << "RIFF";
    auto agent = simple(1200, 1200);
    std::shared_ptr<AudioSource> beep = agent->playAudio("beep", true, true);
    ASSERT_TRUE(beep);
    EXPECT_EQ(agent->sound, beep);
    EXPECT_TRUE(beep->isLooping());
    // The missing clip is treated as with the test backend: an exception in a c2e game, and null
    // after the change to c2.
    EXPECT_THROW(agent->playAudio("honk", true, false), creaturesException);
    useGame("c2");
    EXPECT_EQ(agent->playAudio("honk", true, false), nullptr);
}
