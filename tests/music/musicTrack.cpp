// Playing tracks: layers scheduling waves, voices and their conditions, effect stages, fades,
// the mixer, expression evaluation and every error building or rendering can raise.
#include "music/mngTestFiles.h"

#include "music/MusicTrack.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;
using namespace mngtest;

namespace {

/// `values` 16-bit little-endian copies of `value`.
std::string pcmOf(size_t values, int16_t value) {
    std::string out;
    for (size_t i = 0; i < values; i++) {
        // Going through uint16_t keeps the bit pattern of negative values, and the low byte goes
        // first: -2 is 0xFFFE and is stored as FE FF.
        out += static_cast<char>(static_cast<uint16_t>(value) & 0xFF);
        out += static_cast<char>(static_cast<uint16_t>(value) >> 8);
    }
    return out;
}

/// A file and its track "t", built.
struct BuiltTrack {
    std::unique_ptr<MNGFile> file;
    std::unique_ptr<MusicTrack> track;
};

// Runs both steps of building, the constructor and init(). The script must define a track "t",
// since at() throws std::out_of_range for a missing key.
BuiltTrack buildTrack(const TempDir& dir, const std::string& script,
                      const std::vector<std::string>& samples = {}) {
    BuiltTrack built;
    built.file = loadScript(dir, script, samples);
    built.track = std::make_unique<MusicTrack>(*built.file, *built.file->tracks.at("t"));
    built.track->init();
    return built;
}

/// The starts of the instances the layers schedule over `buffers` buffers of `values` values.
std::vector<uint32_t> scheduledStarts(MusicTrack& track, int buffers, size_t values) {
    std::vector<uint32_t> starts;
    std::vector<int16_t> out(values);
    for (int i = 0; i < buffers; i++) {
        // mix() drops the instances that have ended, so the list can shrink between rounds. The
        // count is therefore taken just before updateLayers(), and what lies beyond it afterwards
        // is new.
        const size_t before = track.scheduled.size();
        track.updateLayers(static_cast<uint32_t>(values / 2));
        for (size_t k = before; k < track.scheduled.size(); k++)
            starts.push_back(track.scheduled[k].start);
        track.mix(out.data(), values);
    }
    return starts;
}

} // namespace

// The wave is one second long, so repetitions start 22050 frames apart. Thirty buffers cover 30 *
// 4096 = 122880 frames, which takes in the start at 110250 and stops short of the next at 132300.
TEST(MusicTrack, LoopLayerRepeatsItsWaveWithoutGaps) {
    TempDir dir;
    auto built = buildTrack(dir, "Track(t) { LoopLayer(L) { Wave(w) } }", {pcmOf(22050, 100)});
    MusicTrack& track = *built.track;
    // This call schedules the instance at frame 0. It is already in the list when
    // scheduledStarts() begins, so the expected starts open with 22050.
    track.updateLayers(4096);
    ASSERT_EQ(track.scheduled.size(), 1u);
    EXPECT_EQ(track.scheduled[0].length, 44100u);
    EXPECT_EQ(track.scheduled[0].volume, 1.0f);
    EXPECT_EQ(scheduledStarts(track, 30, 8192), (std::vector<uint32_t>{22050, 44100, 66150, 88200, 110250}));
}

// The pause is the sum of both intervals, 0.75 seconds or 16537.5 frames, cut to whole frames at
// each firing. The third start is thus 2 * 16537 = 33074, where cutting once at the end would give
// 33075. The next, 49611, lies past the 12 * 4096 = 49152 frames played.
TEST(MusicTrack, AleotoricLayerFiresAfterTheVoiceAndLayerIntervals) {
    TempDir dir;
    auto built =
        buildTrack(dir, "Track(t) { AleotoricLayer(A) { Interval(0.5) Voice { Wave(w) Interval(0.25) } } }",
                   {pcmOf(100, 7)});
    EXPECT_EQ(scheduledStarts(*built.track, 12, 8192), (std::vector<uint32_t>{0, 16537, 33074}));
}

TEST(MusicTrack, VoicesPlayOnlyWhileTheirConditionsHold) {
    struct Case {
        std::string condition;
        bool plays;
    };
    const std::vector<Case> cases = {
        {"Condition(Mood, 0.5, 1)", true},    // Mood starts at 1, and the bounds are inclusive
        {"Condition(Mood, 0, 0.4)", false},   //
        {"Condition(Threat, 0, 0.4)", false}, // Threat starts at 0.5
        {"Condition(Threat, 0.5, 0.5)", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The voice's update sets ran, a variable of the layer. A condition that fails must leave
        // three traces: nothing scheduled, ran still 0, and next unmoved.
        auto built = buildTrack(dir,
                                "Track(t) { AleotoricLayer(A) { Variable(ran, 0) Voice { Wave(w) " +
                                    c.condition + " Interval(1) Update { ran = 1 } } } }",
                                {pcmOf(10, 7)});
        MusicTrack& track = *built.track;
        track.updateLayers(4096);
        auto& layer = static_cast<MusicAleotoricLayer&>(*track.layers[0]);
        EXPECT_EQ(track.scheduled.size(), c.plays ? 1u : 0u) << c.condition;
        EXPECT_EQ(layer.getVariable("ran"), c.plays ? 1.0f : 0.0f) << c.condition;
        EXPECT_EQ(layer.next, c.plays ? 22050u : 0u) << c.condition;
    }
}

TEST(MusicTrack, StagesDelayPanAndScaleWhatTheyAreGiven) {
    TempDir dir;
    auto file =
        loadScript(dir, "Effect(Echo) { Stage { Delay(0.1) Volume(0.5) } Stage { Delay(0.1) Pan(-1) } }\n"
                        "Effect(Beat) { Stage { TempoDelay(2) Pan(-1) } }\n"
                        "Track(t) { BeatLength(0.5) }");
    MusicEffect echo(*file->effects.at("Echo"));
    std::vector<MusicWaveInstance> waves = {{100, 10, 4, nullptr, 0.8f, 0.0f},
                                            {200, 10, 0, nullptr, 1.0f, 0.5f}};
    // Each stage yields its own copy of both waves, in stage order, and the undelayed inputs are
    // not among the results. Delays add up from stage to stage: 0.1 seconds is 2205 frames, so the
    // wave at 100 comes out at 2305 and then at 4510. Volume does not carry over: the second stage
    // names none and returns 0.8, not 0.4.
    std::vector<MusicWaveInstance> out = echo.apply(waves, 0.0f);
    ASSERT_EQ(out.size(), 4u);
    const uint32_t starts[] = {2305, 2405, 4510, 4610};
    const float volumes[] = {0.4f, 0.5f, 0.8f, 1.0f};
    // A pan of 0 on either side leaves the other as it is, so -1 on a centred wave gives -1. When
    // both are set the result here is their mean: (-1 + 0.5) / 2 = -0.25.
    const float pans[] = {0.0f, 0.5f, -1.0f, -0.25f};
    for (size_t i = 0; i < out.size(); i++) {
        EXPECT_EQ(out[i].start, starts[i]) << i;
        EXPECT_FLOAT_EQ(out[i].volume, volumes[i]) << i;
        EXPECT_FLOAT_EQ(out[i].pan, pans[i]) << i;
        EXPECT_EQ(out[i].position, 0u) << i;
    }

    MusicEffect beat(*file->effects.at("Beat"));
    std::vector<MusicWaveInstance> one = {{0, 10, 0, nullptr, 1.0f, 0.0f}};
    // TempoDelay counts beats, and the second argument is the length of a beat in seconds: 2 * 0.5
    // is one second, or 22050 frames.
    EXPECT_EQ(beat.apply(one, 0.5f).at(0).start, 22050u);
}

TEST(MusicTrack, MixerPansScalesAndClamps) {
    struct Case {
        std::string track;
        int16_t sample;
        int16_t left, right;
    };
    // The second case works out as 1000 * 0.5 * 0.3 = 150, doubled to 300 on the left by the pan.
    // The third reaches 30000 * 20 * 0.3 = 180000 before it is held at the 16-bit limit.
    const std::vector<Case> cases = {
        // 0.3 is the gain without a fade; a stage with Pan -1 doubles the left and silences the right
        {"Track(t) { LoopLayer(L) { Wave(w) } }", 1000, 300, 300},
        {"Track(t) { Volume(0.5) AleotoricLayer(A) { Effect(Left) Voice { Wave(w) Interval(9) } } }", 1000,
         300, 0},
        // many loud waves at once saturate instead of wrapping round
        {"Track(t) { Volume(20) LoopLayer(L) { Wave(w) } }", 30000, 32767, 32767},
        {"Track(t) { Volume(20) LoopLayer(L) { Wave(w) } }", -30000, -32768, -32768},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto built =
            buildTrack(dir, "Effect(Left) { Stage { Pan(-1) } }\n" + c.track, {pcmOf(4000, c.sample)});
        // The buffer starts out filled with 1, so the zero expected after the wave's end shows
        // that mix() overwrites the whole buffer.
        std::vector<int16_t> out(8192, 1);
        built.track->updateLayers(4096);
        built.track->mix(out.data(), out.size());
        EXPECT_EQ(out[0], c.left) << c.track;
        EXPECT_EQ(out[1], c.right) << c.track;
        // The 4000 mono values become 4000 stereo frames, or 8000 output values, so index 7999 is
        // the last right value of the wave.
        EXPECT_EQ(out[7999], c.right) << c.track;
        EXPECT_EQ(out[8000], 0) << c.track; // the wave has ended
        EXPECT_EQ(built.track->position, 4096u);
        EXPECT_TRUE(built.track->scheduled.empty()) << c.track;
    }
}

TEST(MusicTrack, FadeInRaisesTheGainBufferByBuffer) {
    TempDir dir;
    auto built =
        buildTrack(dir, "Track(t) { FadeIn(2) LoopLayer(L) { Wave(w) } }", {pcmOf(22050 * 8, 10000)});
    MusicTrack& track = *built.track;
    track.startFadeIn();
    // Fade counters run down in output values, not frames: 2 seconds * 22050 * 2 channels = 88200.
    EXPECT_EQ(track.fadeInCounter, 88200u);
    std::vector<int16_t> out(8192);
    for (int i = 1; i <= 12; i++) {
        track.updateLayers(4096);
        track.mix(out.data(), out.size());
        // The gain at the head of a buffer comes from the counter before that buffer is
        // subtracted. Buffer 2 starts with 80008 of 88200 left, so its gain is 0.3 * 0.0929 and
        // 10000 becomes 278. Ten buffers use up 81920, which leaves 6280 for the eleventh.
        float gain = 0.3f;
        if (i == 1)
            gain = 0.0f;
        else if (i == 11)
            gain = static_cast<float>(0.3 * (1.0 - static_cast<double>(6280.0f / 88200.0f)));
        else if (i < 11)
            gain = static_cast<float>(0.3 *
                                      (1.0 - static_cast<double>((88200.0f - 8192.0f * (i - 1)) / 88200.0f)));
        EXPECT_EQ(out[0], static_cast<int16_t>(10000.0f * gain)) << i;
        // The eleventh buffer is longer than the 6280 values left, so the unsigned counter has to
        // stop at 0 and not wrap round.
        EXPECT_EQ(track.fadeInCounter, i < 11 ? 88200u - 8192u * i : 0u) << i;
    }
}

TEST(MusicTrack, FadesHandOverAtTheLoudnessReached) {
    TempDir dir;
    auto built = buildTrack(dir, "Track(t) { FadeIn(2) FadeOut(2) }");
    MusicTrack& track = *built.track;
    track.fadeInCounter = 44100;
    // Both fades last 88200 values. With half of the fade-in left the track is at half loudness,
    // so the fade-out has to begin with half of its own length left to avoid a jump.
    track.startFadeOut();
    EXPECT_EQ(track.fadeInCounter, 0u);
    EXPECT_EQ(track.fadeOutCounter, 44100u);
    track.fadeOutCounter = 22050; // a quarter left: three quarters of the fade-in are done
    // With 22050 of 88200 values left the loudness is a quarter. A fade-in at that loudness still
    // has three quarters to run, hence 66150.
    track.startFadeIn();
    EXPECT_EQ(track.fadeOutCounter, 0u);
    EXPECT_EQ(track.fadeInCounter, 66150u);
    EXPECT_FALSE(track.isFadedOut());
}

TEST(MusicTrack, FadeOutOfNoLengthIsSilence) {
    TempDir dir;
    for (bool fadingIn : {false, true}) {
        // No counter can run down over a length of 0, so the track has to count as faded out at
        // once, even when a fade-in has just been started.
        auto built =
            buildTrack(dir, "Track(t) { FadeOut(0) LoopLayer(L) { Wave(w) } }", {pcmOf(22050, 10000)});
        MusicTrack& track = *built.track;
        if (fadingIn)
            track.startFadeIn();
        track.startFadeOut();
        EXPECT_TRUE(track.isFadedOut()) << fadingIn;
        std::vector<int16_t> out(8192, 1);
        for (int i = 0; i < 3; i++) {
            track.updateLayers(4096);
            track.mix(out.data(), out.size());
            EXPECT_EQ(std::count(out.begin(), out.end(), 0), 8192) << fadingIn;
            EXPECT_TRUE(track.isFadedOut());
        }
        // fading back in starts from that silence
        track.startFadeIn();
        // The script sets no FadeIn, so the default of one second applies, 22050 * 2 values, and
        // from silence all of it is still to run.
        EXPECT_EQ(track.fadeInCounter, 44100u);
    }
}

TEST(MusicTrack, SampleOfOddByteLengthLosesItsHalfValue) {
    TempDir dir;
    auto built = buildTrack(dir, "Track(t) { LoopLayer(L) { Wave(w) } }", {pcmOf(3, -2) + "\x05"});
    auto& loop = static_cast<MusicLoopLayer&>(*built.track->layers[0]);
    ASSERT_TRUE(loop.wave);
    EXPECT_EQ(loop.wave->length, 6u);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(loop.wave->data[i], -2.0f);
}

TEST(MusicTrack, SettingsAndUpdateBlocksReachTheLayers) {
    TempDir dir;
    auto built =
        buildTrack(dir,
                   "Track(t) { FadeIn(2) FadeOut(3) BeatLength(0.25) Volume(0.5)\n"
                   "AleotoricLayer(A) { Volume(0.75) UpdateRate(2) BeatSynch(4) Interval(1) Variable(x, 3)"
                   " Update { x = Add(x, 1) Pan = Divide(x, 8) Interval = Multiply(Interval, 2) } }\n"
                   "LoopLayer(L) { Variable(n, 0) UpdateRate(1) Wave(w) Update { n = Add(n, 1) } } }",
                   {pcmOf(2, 1)});
    MusicTrack& track = *built.track;
    EXPECT_EQ(track.fadeInLength, 2.0f);
    EXPECT_EQ(track.fadeOutLength, 3.0f);
    EXPECT_EQ(track.beatLength, 0.25f);
    EXPECT_EQ(track.volume, 0.5f);
    auto& layer = *track.layers[0];
    EXPECT_EQ(layer.volume, 0.75f);
    EXPECT_EQ(layer.updateRate, 2.0f);
    EXPECT_EQ(layer.beatSynch, 4.0f);
    // the update block ran once when the layer was built
    EXPECT_EQ(layer.getVariable("x"), 4.0f);
    EXPECT_EQ(layer.pan, 0.5f);
    EXPECT_EQ(layer.interval, 2.0f);
    EXPECT_EQ(layer.getVariable("Mood"), 1.0f);
    EXPECT_EQ(layer.getVariable("Threat"), 0.5f);
    // the loop layer's update runs at every repetition from the second on at rate 1
    auto& loop = *track.layers[1];
    EXPECT_EQ(loop.getVariable("n"), 1.0f);
    // Four values are two frames, the full length of the wave, so each round plays one repetition.
    // The first leaves n at the 1 from building, and the next two raise it to 2 and 3.
    std::vector<int16_t> out(4);
    std::vector<float> counts;
    for (int i = 0; i < 3; i++) {
        track.updateLayers(2);
        track.mix(out.data(), out.size());
        counts.push_back(loop.getVariable("n"));
    }
    EXPECT_EQ(counts, (std::vector<float>{1, 2, 3}));
}

TEST(MusicTrack, BuildingErrors) {
    struct Case {
        std::string script;
        std::string message;
    };
    // Effect names are matched with their case, so e does not satisfy E. A layer and a voice each
    // take a single effect, and a second is refused even when it names the same one.
    const std::vector<Case> cases = {
        {"Track(t) { LoopLayer(L) { Volume(1) } }", "unexpected node in LoopLayer: Volume(1.000000)"},
        {"Track(t) { LoopLayer(L) { Interval(1) } }", "unexpected node in LoopLayer: Interval(1.000000)"},
        {"Track(t) { AleotoricLayer(A) { Effect(E) } }", "couldn't find effect 'E'"},
        {"Effect(E) { Stage { Pan(1) } }\nTrack(t) { AleotoricLayer(A) { Effect(E) Effect(E) } }",
         "got effect 'E' but we already have one!"},
        {"Effect(E) { Stage { Pan(1) } }\nTrack(t) { AleotoricLayer(A) { Voice { Effect(E) Effect(E) } } }",
         "got effect 'E' but we already have one!"},
        {"Effect(e) { Stage { Pan(1) } }\nTrack(t) { AleotoricLayer(A) { Voice { Effect(E) } } }",
         "couldn't find effect 'E'"},
        {"Track(t) { FadeIn(Volume) }", "couldn't evaluate expression Volume"},
        {"Track(t) { AleotoricLayer(A) { Variable(x, y) } }", "couldn't evaluate expression y"},
    };
    TempDir dir;
    for (const Case& c : cases)
        EXPECT_EQ(errorOf<MNGFileException>([&] { buildTrack(dir, c.script); }), c.message) << c.script;
}

TEST(MusicTrack, RenderingErrors) {
    struct Case {
        std::string script;
        std::string message;
    };
    // Voice and stage expressions are evaluated when the layers are updated, so these scripts must
    // get through buildTrack() without an error. The voices have no Wave; a firing voice is enough
    // to have the layer's effect applied.
    const std::vector<Case> cases = {
        {"Track(t) { AleotoricLayer(A) { Voice { Update { Pan = 1 } } } }",
         "panic: attempt to set Pan inside Voice update"},
        {"Track(t) { AleotoricLayer(A) { Voice { Condition(Interval, 0, 1) } } }",
         "Interval not evaluatable in Voice yet"},
        {"Track(t) { AleotoricLayer(A) { Voice { Interval(Volume) } } }",
         "Volume not evaluatable in Voice yet"},
        {"Track(t) { AleotoricLayer(A) { Voice { Interval(Pan) } } }", "expression Pan invalid in Voice"},
        {"Effect(E) { Stage { Delay(x) } }\nTrack(t) { AleotoricLayer(A) { Effect(E) Voice { Interval(1) } } "
         "}",
         "expression x invalid in Stage"},
        {"Effect(E) { Stage { Delay(Volume) } }\nTrack(t) { AleotoricLayer(A) { Effect(E) Voice { "
         "Interval(1) } } }",
         "Volume not evaluatable in Stage yet"},
        {"Effect(E) { Stage { Pan(Pan) } }\nTrack(t) { AleotoricLayer(A) { Effect(E) Voice { Interval(1) } } "
         "}",
         "Pan not evaluatable in Stage yet"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto built = buildTrack(dir, c.script);
        EXPECT_EQ(errorOf<MNGFileException>([&] { built.track->updateLayers(4096); }), c.message) << c.script;
    }
}

TEST(MusicTrack, ExpressionsEvaluate) {
    TempDir dir;
    auto built = buildTrack(dir, "Track(t) { AleotoricLayer(A) { Variable(v, 3) Update {"
                                 " a = Add(1, 2) s = Subtract(1, 2) m = Multiply(3, 4) d = Divide(1, 4)"
                                 " sw = SineWave(1, 4) cw = CosineWave(1, 2) i = Interval p = Pan vo = Volume"
                                 " n = Add(v, unset) } } }");
    auto& layer = *built.track->layers[0];
    EXPECT_EQ(layer.getVariable("a"), 3.0f);
    EXPECT_EQ(layer.getVariable("s"), -1.0f);
    EXPECT_EQ(layer.getVariable("m"), 12.0f);
    EXPECT_EQ(layer.getVariable("d"), 0.25f);
    // The waves take a position and a period: sin(2 * pi * 1 / 4) is 1 and cos(2 * pi * 1 / 2) is
    // -1.
    EXPECT_FLOAT_EQ(layer.getVariable("sw"), 1.0f);
    EXPECT_FLOAT_EQ(layer.getVariable("cw"), -1.0f);
    EXPECT_EQ(layer.getVariable("i"), 0.0f);
    EXPECT_EQ(layer.getVariable("vo"), 1.0f);
    // A name that has not been set reads as 0, so n is 3 + 0, and the read adds the name to the
    // layer's variables.
    EXPECT_EQ(layer.getVariable("n"), 3.0f);
    EXPECT_EQ(layer.variables.count("unset"), 1u);

    // Random spans its bounds and draws anew every time
    auto random = loadScript(dir, "Track(t) { AleotoricLayer(A) { Update { r = Random(2, 4) } } }");
    MusicTrack track(*random, *random->tracks.at("t"));
    track.init();
    float low = 10, high = -10;
    for (int i = 0; i < 2000; i++) {
        track.layers[0]->runUpdateBlock();
        const float r = track.layers[0]->getVariable("r");
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_GE(low, 2.0f);
    // The margin of 0.05 is a fortieth of the range. With 2000 even draws the chance that none
    // lands in it is 0.975 to the power 2000, about 1e-22.
    EXPECT_LT(low, 2.05f);
    EXPECT_LE(high, 4.0f);
    EXPECT_GT(high, 3.95f);
}

TEST(MusicTrack, FixedVariablesOutsideTheirContexts) {
    TempDir dir;
    auto file = loadScript(dir, "Effect(E) { Stage { Pan(1) } }");
    MusicStage stage(dynamic_cast<MNGStageNode&>(*file->effects.at("E")->children[0]));
    struct Case {
        MNGVariableKind kind;
        std::string inStage, withoutContext;
    };
    const std::vector<Case> cases = {
        {MNGVariableKind::interval, "expression Interval invalid in Stage",
         "couldn't evaluate expression Interval"},
        {MNGVariableKind::volume, "Volume not evaluatable in Stage yet",
         "couldn't evaluate expression Volume"},
        {MNGVariableKind::pan, "Pan not evaluatable in Stage yet", "couldn't evaluate expression Pan"},
    };
    for (const Case& c : cases) {
        // The node is passed straight to the evaluator, so no track, layer or voice is needed.
        // With a stage as context the refusal names the stage; with every context null it names
        // just the expression.
        MNGVariableNode variable(c.kind);
        EXPECT_EQ(
            errorOf<MNGFileException>([&] { evaluateMNGExpression(&variable, &stage, nullptr, nullptr); }),
            c.inStage);
        EXPECT_EQ(
            errorOf<MNGFileException>([&] { evaluateMNGExpression(&variable, nullptr, nullptr, nullptr); }),
            c.withoutContext);
    }
}
