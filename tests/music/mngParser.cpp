// The MNG grammar: what it accepts, the nodes its actions build, and its error messages.
#include "music/mngTestFiles.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace mngtest;

namespace {

// A script that must fail, with the exact message and the line, counted from 1, of the token at
// which parsing stopped.
struct badScript {
    std::string script;
    std::string message;
    int line;
};

} // namespace

TEST(MngParser, RejectsBadScriptsWithTheExpectedTokensAndLine) {
    const badScript cases[] = {
        {"",
         "syntax error, unexpected $end, expecting MNG_Variable or MNG_Effect or MNG_Track or MNG_comment",
         1},
        {"\n\n",
         "syntax error, unexpected $end, expecting MNG_Variable or MNG_Effect or MNG_Track or MNG_comment",
         3},
        {"Effect(E) { }", "syntax error, unexpected '}', expecting MNG_Stage or MNG_comment", 1},
        // more than four tokens could follow the brace
        {"Track(T) { }", "syntax error, unexpected '}'", 1},
        {"Track T", "syntax error, unexpected MNG_name, expecting '('", 1},
        {"Track(Volume)", "syntax error, unexpected MNG_Volume, expecting MNG_name", 1},
        {"// first\nEffect(E) {\n}", "syntax error, unexpected '}', expecting MNG_Stage or MNG_comment", 3},
        // no comments inside a voice
        {"Track(T) { AleotoricLayer(A) {\nVoice { // note\nWave(w) } } }",
         "syntax error, unexpected MNG_comment", 2},
        // the bounds of a condition are numbers, not expressions
        {"Track(T) { AleotoricLayer(A) { Voice { Condition(Mood, Random(0, 1), 1) } } }",
         "syntax error, unexpected MNG_Random, expecting MNG_number", 1},
        // a loop layer has no voices, an aleotoric layer no waves
        {"Track(T) { LoopLayer(L) { Voice { Wave(w) } } }", "syntax error, unexpected MNG_Voice", 1},
        {"Track(T) { AleotoricLayer(A) { Wave(w) } }", "syntax error, unexpected MNG_Wave", 1},
        {"Effect(E) { Stage { FadeIn(1) } }", "syntax error, unexpected MNG_FadeIn", 1},
        {"Variable(x, 1", "syntax error, unexpected $end, expecting ')'", 1},
        {"Variable(x 1)", "syntax error, unexpected MNG_number, expecting ','", 1},
        {"Variable(x, )", "syntax error, unexpected ')'", 1},
        // five tokens could follow a declaration: the end and the four that start a statement
        {"Effect(E) { Stage { Pan(0.5) } }\n}", "syntax error, unexpected '}'", 2},
        {"Effect(E) { Stage { Pan(0.5) }\nVolume(1) }",
         "syntax error, unexpected MNG_Volume, expecting MNG_Stage or MNG_comment or '}'", 2},
        {"Track(T) { AleotoricLayer(A) { Update { x } } }", "syntax error, unexpected '}', expecting '='", 1},
        // a character outside the language at the start of a token, on the line it stands on
        {"Effect(E) {\nStage { Pan(1.5.2) } }", "syntax error, unexpected character '.'", 2},
        {"Variable(x, - 1)", "syntax error, unexpected character '-'", 1},
        {"// one\n// two\n;", "syntax error, unexpected character ';'", 3},
        {"Variable(my_var, 1)", "syntax error, unexpected character '_'", 1},
        {"Variable(x, 1)\n\xff", "syntax error, unexpected character 0xff", 2},
    };
    TempDir dir;
    for (const badScript& c : cases) {
        // Message and line are checked separately, so one run shows whether the grammar or the
        // line count has changed.
        mngFailure failure = mngFailureOf(dir, c.script);
        EXPECT_EQ(failure.message, c.message) << c.script;
        EXPECT_EQ(failure.line, c.line) << c.script;
    }
}

// The parser has to keep the start of each open Add on its stack until the closing bracket
// arrives, so the stack grows with the nesting. 5000 open levels go past the limit, while 1000 do
// not.
TEST(MngParser, StopsAParserStackThatWouldOutgrowItsLimit) {
    TempDir dir;
    std::string deep = "Variable(x, ";
    // The brackets are left open on purpose. A parser without a limit would get to the end of the
    // text and report an unexpected $end, which the message check tells apart from the intended
    // stop.
    for (int i = 0; i < 5000; i++)
        deep += "Add(1, ";
    mngFailure failure = mngFailureOf(dir, deep);
    EXPECT_EQ(failure.message, "memory exhausted");
    EXPECT_EQ(failure.line, 1);

    // nesting that fits is parsed in full
    std::string fits = "Effect(E) { Stage { Pan(";
    for (int i = 0; i < 1000; i++)
        fits += "Add(1, ";
    // The 2 is the innermost operand. The 1000 brackets close the Adds, the next one closes Pan,
    // and the two braces close the stage and the effect.
    fits += "2" + std::string(1000, ')') + ") } }";
    auto file = loadScript(dir, fits);
    std::string expected = "E Effect(E) { \nStage { \nPan(";
    for (int i = 0; i < 1000; i++)
        expected += "Add(1.000000, ";
    // After Pan's bracket and line break come the stage's "}\n" with the blank line its parent
    // adds, then the effect's "}\n" with the line break the file adds.
    expected += "2.000000" + std::string(1000, ')') + ")\n}\n\n}\n\n";
    EXPECT_EQ(file->dump(), expected);
}

TEST(MngParser, AcceptsEveryConstructAndDumpsItBack) {
    TempDir dir;
    // A comment runs to the end of its line, so where more script follows on the same source row a
    // "\n" is embedded in the string. Without it, Delay and the closing braces would be swallowed.
    // Comments are placed after statements of several lists, because each list has to accept them
    // by itself.
    const std::string script =
        "// music\n"
        "Variable(Global, 3)\n"
        "Effect(Echo) {\n"
        "  // stages\n"
        "  Stage { Pan(-0.5) Volume(1) // c\n Delay(0.25) TempoDelay(2) }\n"
        "  Stage { Pan(Random(0, 1)) }\n"
        "}\n"
        "Track(Theme) {\n"
        "  FadeIn(1) FadeOut(2) BeatLength(0.5) Volume(0.75) // c\n"
        "  AleotoricLayer(Bells) {\n"
        "    Effect(Echo) // c\n"
        "    Volume(Interval) Variable(Mood, 0) Update { Mood = Add(Mood, 1) // c\n Pan = 1 }\n"
        "    Voice { Wave(Bell) Interval(SineWave(1, 2)) Effect(Echo) Condition(Mood, 0.5, 1)"
        " Update { Volume = Subtract(1, Multiply(2, Divide(3, CosineWave(4, 5)))) } }\n"
        "    BeatSynch(1) UpdateRate(2) Interval(3)\n"
        "  }\n"
        "  LoopLayer(Drums) { Volume(1) Variable(x, 1) Update { x = 2 } BeatSynch(1) Wave(Drum)"
        " Interval(x) UpdateRate(4) // c\n }\n"
        "}\n";
    // Bell and Drum are two different names, so two samples are needed.
    auto file = loadScript(dir, script, {sampleOf(2), sampleOf(4)});
    // Effects come before tracks. The word in front is the map key, lower-case for the track,
    // while the node keeps its spelling: "theme Track(Theme)". Comments are gone and numbers are
    // written out with six decimals, so the dump matches the script in structure and not letter by
    // letter.
    EXPECT_EQ(file->dump(), "Echo Effect(Echo) { \n"
                            "Stage { \n"
                            "Pan(-0.500000)\n"
                            "Volume(1.000000)\n"
                            "Delay(0.250000)\n"
                            "TempoDelay(2.000000)\n"
                            "}\n\n"
                            "Stage { \n"
                            "Pan(Random(0.000000, 1.000000))\n"
                            "}\n\n"
                            "}\n\n"
                            "theme Track(Theme) { \n"
                            "FadeIn(1.000000)\n"
                            "FadeOut(2.000000)\n"
                            "BeatLength(0.500000)\n"
                            "Volume(0.750000)\n"
                            "AleotoricLayer(Bells) { \n"
                            "Effect(Echo)\n"
                            "Volume(Interval)\n"
                            "Variable(Mood, 0.000000)\n"
                            "Update { \n"
                            "Mood = Add(Mood, 1.000000)\n"
                            "Pan = 1.000000\n"
                            "}\n\n"
                            "Voice { \n"
                            "Wave(Bell)\n"
                            "Interval(SineWave(1.000000, 2.000000))\n"
                            "Effect(Echo)\n"
                            "Condition(Mood, 0.500000, 1.000000)\n"
                            "Update { \n"
                            "Volume = Subtract(1.000000, Multiply(2.000000, Divide(3.000000, "
                            "CosineWave(4.000000, 5.000000))))\n"
                            "}\n\n"
                            "}\n\n"
                            "BeatSynch(1.000000)\n"
                            "UpdateRate(2.000000)\n"
                            "Interval(3.000000)\n"
                            "}\n\n"
                            "LoopLayer(Drums) { \n"
                            "Volume(1.000000)\n"
                            "Variable(x, 1.000000)\n"
                            "Update { \n"
                            "x = 2.000000\n"
                            "}\n\n"
                            "BeatSynch(1.000000)\n"
                            "Wave(Drum)\n"
                            "Interval(x)\n"
                            "UpdateRate(4.000000)\n"
                            "}\n\n"
                            "}\n\n");
    // File-level variables do not appear in the file's dump, so Global has to be checked through
    // the map.
    ASSERT_EQ(file->variables.size(), 1u);
    EXPECT_EQ(file->variables.at("Global")->dump(), "Variable(Global, 3.000000)");
}

TEST(MngParser, BuildsTheNodeClassesTheContextAsks) {
    TempDir dir;
    // The wave w is named in the loop layer and again in the voice, and the single sample serves
    // both because the name is the same.
    auto file = loadScript(dir,
                           "Effect(E) { Stage { Volume(1) } }\n"
                           "Track(T) { Volume(1) LoopLayer(L) { Volume(Volume) Wave(w) Update { Pan = 1 } } "
                           "AleotoricLayer(A) { Voice { Wave(w) } } }",
                           {sampleOf(2)});
    const auto& stage = dynamic_cast<MNGStageNode&>(*file->effects.at("E")->children.at(0));
    // The class has to be tested by cast, since effect and layer volume nodes dump the same
    // "Volume(...)" text. In a stage the word builds the effect variant, while in a track or a
    // layer it builds the layer variant.
    EXPECT_NE(dynamic_cast<MNGEffectVolumeNode*>(stage.children.at(0).get()), nullptr);

    const auto& track = *file->tracks.at("t");
    // An ASSERT and not an EXPECT, because the unchecked indexing below would read past the end of
    // a shorter list.
    ASSERT_EQ(track.children.size(), 3u);
    EXPECT_NE(dynamic_cast<MNGLayerVolumeNode*>(track.children[0].get()), nullptr);
    const auto& loop = dynamic_cast<MNGLoopLayerNode&>(*track.children[1]);
    const auto& layerVolume = dynamic_cast<MNGLayerVolumeNode&>(*loop.children.at(0));
    // In Volume(Volume) the outer word is a setting and the inner one an expression, so the same
    // keyword yields a fixed variable here.
    const auto& volume = dynamic_cast<MNGVariableNode&>(*layerVolume.expression);
    EXPECT_EQ(volume.kind, MNGVariableKind::volume);
    // A fixed variable is told by its kind alone, and its name stays empty.
    EXPECT_EQ(volume.name, "");
    const auto& update = dynamic_cast<MNGUpdateNode&>(*loop.children.at(2));
    const auto& assignment = dynamic_cast<MNGAssignmentNode&>(*update.children.at(0));
    // On the left of an assignment Pan is a variable too, not the MNGPanNode that Pan(...) builds
    // in a stage.
    EXPECT_EQ(assignment.variable->kind, MNGVariableKind::pan);
    // Exact comparison is fine here, because a float represents 1 without rounding.
    EXPECT_EQ(dynamic_cast<MNGConstantNode&>(*assignment.expression).value, 1.0f);
    EXPECT_NE(dynamic_cast<MNGAleotoricLayerNode*>(track.children[2].get()), nullptr);
}

TEST(MngParser, CommentsMakeNoNodes) {
    TempDir dir;
    // A comment counts as a statement, so this script is valid, whereas an empty one is rejected.
    auto commentOnly = loadScript(dir, "// nothing but a comment");
    EXPECT_TRUE(commentOnly->effects.empty());
    EXPECT_TRUE(commentOnly->tracks.empty());
    EXPECT_TRUE(commentOnly->variables.empty());

    // a list whose first element is a comment starts empty
    auto file = loadScript(dir, "Effect(E) { // a\n Stage { // b\n Pan(1) // c\n } // d\n }\n"
                                "Track(T) { // e\n LoopLayer(L) { // f\n Update { // g\n x = 1 } } }");
    const auto& effect = *file->effects.at("E");
    ASSERT_EQ(effect.children.size(), 1u);
    EXPECT_EQ(dynamic_cast<MNGStageNode&>(*effect.children[0]).children.size(), 1u);
    const auto& track = *file->tracks.at("t");
    ASSERT_EQ(track.children.size(), 1u);
    const auto& layer = dynamic_cast<MNGLoopLayerNode&>(*track.children[0]);
    ASSERT_EQ(layer.children.size(), 1u);
    EXPECT_EQ(dynamic_cast<MNGUpdateNode&>(*layer.children[0]).children.size(), 1u);
}

TEST(MngParser, AWaveWithoutAFreeSampleStopsTheParse) {
    TempDir dir;
    struct Case {
        std::string script;
        std::vector<std::string> samples;
    };
    // Samples are handed out per name and not per use. In the second case both Wave(a) share the
    // only sample, and Wave(b) is the one that fails. In the third, a and b take the two samples
    // and c finds none.
    const Case cases[] = {
        {"Track(T) { LoopLayer(L) { Wave(a) } }", {}},
        {"Track(T) { LoopLayer(L) { Wave(a) Wave(a) Wave(b) } }", {sampleOf(2)}},
        // the error leaves declarations that were complete and nodes half built
        {"Effect(E) { Stage { Pan(1) } }\nTrack(T) { AleotoricLayer(A) { Voice { Wave(a) Wave(b) Wave(c) } } "
         "}",
         {sampleOf(2), sampleOf(2)}},
    };
    for (const Case& c : cases) {
        mngFailure failure = mngFailureOf(dir, c.script, c.samples);
        EXPECT_EQ(failure.message, "ran out of samples") << c.script;
        // Script lines count from 1, so 0 means that this failure carries no position, unlike a
        // syntax error.
        EXPECT_EQ(failure.line, 0) << c.script;
    }
    // a file without samples loads as long as it names no wave
    auto file = loadScript(dir, "Effect(E) { Stage { Pan(1) } }");
    EXPECT_TRUE(file->samples.empty());
    // The effect is looked up as well, so that a file which loaded but came out empty would not
    // pass.
    EXPECT_EQ(file->effects.count("E"), 1u);
}
