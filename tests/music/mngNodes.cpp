// The MNG node classes: their dumps and the binding of variable references.
#include "music/mngTestFiles.h"

#include "support/errors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;
using namespace mngtest;

namespace {

// Returns the base type MNGExpression, so the result fits wherever a node takes an expression.
std::unique_ptr<MNGExpression> constant(float value) {
    return std::make_unique<MNGConstantNode>(value);
}

// Makes a reference by name, which post-processing looks up among a layer's declarations. The
// return type stays MNGVariableNode because the left side of an assignment needs a variable and
// not just an expression.
std::unique_ptr<MNGVariableNode> named(const std::string& name) {
    return std::make_unique<MNGVariableNode>(name);
}

// Makes a reference to one of the built-in quantities, such as Volume or Pan. It is identified by
// its kind and binds to a surrounding node instead of a declaration.
std::unique_ptr<MNGVariableNode> fixed(MNGVariableKind kind) {
    return std::make_unique<MNGVariableNode>(kind);
}

// Builds a list of one or two children. A braced initialiser would have to copy its elements,
// which unique_ptr forbids, so they are moved in one by one.
MNGNodeList listOf(std::unique_ptr<MNGNode> a, std::unique_ptr<MNGNode> b = nullptr) {
    MNGNodeList list;
    list.push_back(std::move(a));
    // A null second argument means "no second child" and is left out, so the list holds no null
    // entry that dump would then have to handle.
    if (b)
        list.push_back(std::move(b));
    return list;
}

struct dumpCase {
    // A factory instead of a finished node: the node is built when its case runs, and the table
    // itself owns none.
    std::function<std::unique_ptr<MNGNode>()> make;
    std::string text;
};

} // namespace

TEST(MngNodes, EveryClassDumpsAsScriptText) {
    // The first rows pin the fallback texts that general classes give when they have no script
    // form of their own. MNGNamedNode and MNGLayer include the name in theirs. A kind outside the
    // known ones, made by the cast of 7, also yields a fixed text instead of an error. Numbers
    // have six decimals, and 1234567 is small enough for a float to hold exactly.
    const dumpCase cases[] = {
        {[] { return std::make_unique<MNGNode>(); }, "[unknown node]"},
        {[] { return std::make_unique<MNGExpression>(); }, "[unknown node]"},
        {[] { return std::make_unique<MNGBinaryExpression>(constant(1), constant(2)); }, "[unknown node]"},
        {[] { return std::make_unique<MNGExpressionContainer>(constant(1)); }, "[unknown node]"},
        {[] { return std::make_unique<MNGNamedNode>("N"); }, "[unknown named node: N]"},
        {[] { return std::make_unique<MNGLayer>("L", MNGNodeList{}); }, "[unknown named node: L]"},
        {[] { return std::make_unique<MNGEffectNode>("Echo"); }, "Effect(Echo)"},
        {[] { return std::make_unique<MNGVariableDecNode>("v", constant(2)); }, "Variable(v, 2.000000)"},
        {[] { return std::make_unique<MNGConstantNode>(-1); }, "-1.000000"},
        {[] { return std::make_unique<MNGConstantNode>(0.1f); }, "0.100000"},
        {[] { return std::make_unique<MNGConstantNode>(1234567.0f); }, "1234567.000000"},
        {[] { return named("Threat"); }, "Threat"},
        {[] { return fixed(MNGVariableKind::interval); }, "Interval"},
        {[] { return fixed(MNGVariableKind::volume); }, "Volume"},
        {[] { return fixed(MNGVariableKind::pan); }, "Pan"},
        {[] { return fixed(static_cast<MNGVariableKind>(7)); }, "MNGVariableNodeIsConfused"},
        {[] { return std::make_unique<MNGAssignmentNode>(fixed(MNGVariableKind::volume), constant(0.5f)); },
         "Volume = 0.500000"},
        {[] {
             // An operator node stands on the right side here, so the assignment has to dump its
             // expression recursively and add no line break of its own.
             return std::make_unique<MNGAssignmentNode>(
                 named("Threat"), std::make_unique<MNGAddNode>(constant(1), constant(2)));
         },
         "Threat = Add(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGConditionNode>(named("Mood"), 0, 1); },
         "Condition(Mood, 0.000000, 1.000000)"},
        {[] { return std::make_unique<MNGAddNode>(constant(1), constant(2)); }, "Add(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGSubtractNode>(constant(1), constant(2)); },
         "Subtract(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGMultiplyNode>(constant(1), constant(2)); },
         "Multiply(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGDivideNode>(constant(1), constant(2)); },
         "Divide(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGSineWaveNode>(constant(1), constant(2)); },
         "SineWave(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGCosineWaveNode>(constant(1), constant(2)); },
         "CosineWave(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGRandomNode>(constant(1), constant(2)); },
         "Random(1.000000, 2.000000)"},
        {[] { return std::make_unique<MNGPanNode>(constant(3)); }, "Pan(3.000000)"},
        {[] { return std::make_unique<MNGLayerVolumeNode>(constant(3)); }, "Volume(3.000000)"},
        {[] { return std::make_unique<MNGEffectVolumeNode>(constant(3)); }, "Volume(3.000000)"},
        {[] { return std::make_unique<MNGDelayNode>(constant(3)); }, "Delay(3.000000)"},
        {[] { return std::make_unique<MNGTempoDelayNode>(constant(3)); }, "TempoDelay(3.000000)"},
        {[] { return std::make_unique<MNGFadeInNode>(constant(3)); }, "FadeIn(3.000000)"},
        {[] { return std::make_unique<MNGFadeOutNode>(constant(3)); }, "FadeOut(3.000000)"},
        {[] { return std::make_unique<MNGBeatLengthNode>(constant(3)); }, "BeatLength(3.000000)"},
        {[] { return std::make_unique<MNGBeatSynchNode>(constant(3)); }, "BeatSynch(3.000000)"},
        {[] { return std::make_unique<MNGUpdateRateNode>(constant(3)); }, "UpdateRate(3.000000)"},
        {[] { return std::make_unique<MNGIntervalNode>(constant(3)); }, "Interval(3.000000)"},
        // a list holder: its header, then one line per child, then a line with the closing brace
        {[] {
             // The children come out in list order. A plain node's text has no line break, so the
             // one after it comes from the holder.
             return std::make_unique<MNGStageNode>(listOf(std::make_unique<MNGPanNode>(constant(1)),
                                                          std::make_unique<MNGDelayNode>(constant(2))));
         },
         "Stage { \nPan(1.000000)\nDelay(2.000000)\n}\n"},
        {[] { return std::make_unique<MNGStageNode>(MNGNodeList{}); }, "Stage { \n}\n"},
        {[] {
             return std::make_unique<MNGUpdateNode>(
                 listOf(std::make_unique<MNGAssignmentNode>(named("x"), constant(1))));
         },
         "Update { \nx = 1.000000\n}\n"},
        {[] { return std::make_unique<MNGVoiceNode>(listOf(std::make_unique<MNGEffectNode>("E"))); },
         "Voice { \nEffect(E)\n}\n"},
        {[] {
             return std::make_unique<MNGAleotoricLayerNode>("A",
                                                            listOf(std::make_unique<MNGEffectNode>("E")));
         },
         "AleotoricLayer(A) { \nEffect(E)\n}\n"},
        {[] {
             return std::make_unique<MNGLoopLayerNode>(
                 "L", listOf(std::make_unique<MNGIntervalNode>(constant(1))));
         },
         "LoopLayer(L) { \nInterval(1.000000)\n}\n"},
        {[] {
             // A nested holder already ends its text with a line break, and the outer holder adds
             // another after each child. That is why a blank line follows the inner brace: "Stage
             // { \n}\n" plus "\n", then the outer "}\n".
             return std::make_unique<MNGEffectDecNode>("E",
                                                       listOf(std::make_unique<MNGStageNode>(MNGNodeList{})));
         },
         "Effect(E) { \nStage { \n}\n\n}\n"},
        {[] {
             return std::make_unique<MNGTrackDecNode>("T",
                                                      listOf(std::make_unique<MNGFadeInNode>(constant(1))));
         },
         "Track(T) { \nFadeIn(1.000000)\n}\n"},
    };
    // The temporary node lives until the end of the full expression, so it still exists while its
    // dump is compared.
    for (const dumpCase& c : cases)
        EXPECT_EQ(c.make()->dump(), c.text);
}

TEST(MngNodes, AWaveDumpsItsNameAndTakesItsSampleFromTheFile) {
    TempDir dir;
    // Loading the script already gives sample 0 to the name "first", which leaves one of the two
    // samples free.
    auto file = loadScript(dir, "Track(T) { LoopLayer(L) { Wave(first) } }", {sampleOf(2), sampleOf(2)});
    MNGWaveNode second("second", *file);
    // A name that has been seen before gets its earlier index back and uses up no further sample.
    // If it took a new one, this line would already run out, since "second" has claimed the last.
    MNGWaveNode again("first", *file);
    EXPECT_EQ(second.dump(), "Wave(second)");
    EXPECT_EQ(second.sampleIndex, 1);
    EXPECT_EQ(again.sampleIndex, 0);
    // Both samples now belong to a name, so a third name has nothing to take and the constructor
    // throws.
    EXPECT_EQ(errorOf<MNGFileException>([&] { MNGWaveNode third("third", *file); }), "ran out of samples");
}

TEST(MngNodes, AnEffectWithOneStageDumpsAsSevenLines) {
    TempDir dir;
    auto file = loadScript(dir, "Effect(E) { Stage { Pan(0.5) } }");
    // The file puts the map key and a space before an entry and a line break after it. The stage's
    // own line break plus the one its parent adds make the blank line, and the last "\n" comes
    // from the file.
    EXPECT_EQ(file->dump(), "E Effect(E) { \n"
                            "Stage { \n"
                            "Pan(0.500000)\n"
                            "}\n"
                            "\n"
                            "}\n"
                            "\n");
}

TEST(MngNodes, FixedVariablesWithNothingToReferToFailPostProcessing) {
    TempDir dir;
    // A stage offers no interval, and neither does a track. A track offers no pan either, and the
    // layer beside the setting is no help, since it does not enclose it. The row with Add shows
    // that the search for variables also descends into operands. In the last row both statements
    // are wrong, and the interval message shows that the effect is checked first.
    const std::pair<std::string, std::string> cases[] = {
        {"Effect(E) { Stage { Pan(Interval) } }", "wah, interval in variable node confused me"},
        {"Track(T) { FadeIn(Interval) }", "wah, interval in variable node confused me"},
        {"Track(T) { FadeIn(Pan) LoopLayer(L) { Wave(w) } }", "wah, pan in variable node confused me"},
        {"Track(T) { Volume(Add(1, Pan)) }", "wah, pan in variable node confused me"},
        // a track's checks come after every effect's, whatever the order in the script
        {"Track(T) { FadeIn(Pan) }\nEffect(E) { Stage { Delay(Interval) } }",
         "wah, interval in variable node confused me"},
    };
    // The exception leaves loadScript itself, so post-processing is part of loading and a script
    // with such a reference yields no file. The one sample is there for the row that contains a
    // wave.
    for (const auto& [script, message] : cases)
        EXPECT_EQ(errorOf([&] { loadScript(dir, script, {sampleOf(2)}); }), message) << script;
}

TEST(MngNodes, AFixedVariableBindsToTheInnermostNodeThatCanTakeIt) {
    TempDir dir;
    auto file = loadScript(
        dir,
        "Effect(E) { Stage { Pan(Volume) Delay(Pan) } }\n"
        "Track(T) { FadeIn(Volume) LoopLayer(L) { Interval(Interval) Volume(Pan) Update { Volume = 1 } }"
        " AleotoricLayer(A) { Voice { Interval(Interval) } } }",
        {});
    // Fetches the variable that is the direct argument of a setting, such as the inner Volume in
    // Pan(Volume). The casts are to references, so a node of another class throws std::bad_cast
    // and fails the test instead of leaving a null pointer to follow.
    auto variableOf = [](const MNGNode& container) -> const MNGVariableNode& {
        return dynamic_cast<const MNGVariableNode&>(
            *dynamic_cast<const MNGExpressionContainer&>(container).expression);
    };
    // The key keeps the script's capital here, whereas the track T is stored under the lower-case
    // "t". Lookups in the two maps therefore differ.
    const auto& stage = *file->effects.at("E")->children.at(0);
    const auto& stageNode = dynamic_cast<const MNGStageNode&>(stage);
    EXPECT_EQ(variableOf(*stageNode.children[0]).target, &stage);
    EXPECT_EQ(variableOf(*stageNode.children[1]).target, &stage);

    const auto& track = *file->tracks.at("t");
    // Volume in a track setting refers to the track
    EXPECT_EQ(variableOf(*track.children[0]).target, &track);
    // Children keep the order of the script: FadeIn is 0, the loop layer 1 and the aleotoric layer
    // 2.
    const auto& loop = dynamic_cast<const MNGLoopLayerNode&>(*track.children[1]);
    EXPECT_EQ(variableOf(*loop.children[0]).target, &loop);
    EXPECT_EQ(variableOf(*loop.children[1]).target, &loop);
    const auto& update = dynamic_cast<const MNGUpdateNode&>(*loop.children[2]);
    // An update block is no target itself, so an assignment inside it reaches through to the layer
    // around it.
    EXPECT_EQ(dynamic_cast<const MNGAssignmentNode&>(*update.children[0]).variable->target, &loop);
    const auto& aleotoric = dynamic_cast<const MNGAleotoricLayerNode&>(*track.children[2]);
    const auto& voice = *aleotoric.children[0];
    // The voice is nested in a layer that can take an interval too, yet the reference has to stop
    // at the voice, the nearer of the two.
    EXPECT_EQ(variableOf(*dynamic_cast<const MNGVoiceNode&>(voice).children[0]).target, &voice);
}

TEST(MngNodes, NamedVariablesBindToTheLayersDeclarationsMetSoFar) {
    TempDir dir;
    auto file =
        loadScript(dir, "Variable(Global, 1)\n"
                        "Track(T) { LoopLayer(L) { Interval(Late) Variable(Early, 1) Variable(Late, 2)"
                        " Update { Early = Late } Interval(Global) } }");
    // The children are Interval(Late) at 0, the declarations of Early and Late at 1 and 2, the
    // update block at 3 and Interval(Global) at 4. The indices below depend on this order.
    const auto& loop = dynamic_cast<const MNGLoopLayerNode&>(*file->tracks.at("t")->children[0]);
    auto variableIn = [&](size_t child) -> const MNGVariableNode& {
        return dynamic_cast<const MNGVariableNode&>(
            *dynamic_cast<const MNGExpressionContainer&>(*loop.children[child]).expression);
    };
    const auto* early = dynamic_cast<const MNGVariableDecNode*>(loop.children[1].get());
    const auto* late = dynamic_cast<const MNGVariableDecNode*>(loop.children[2].get());
    // used before its declaration: bound to none, and the name is in the layer's map from then on
    EXPECT_EQ(variableIn(0).declaration, nullptr);
    const auto& assignment = dynamic_cast<const MNGAssignmentNode&>(
        *dynamic_cast<const MNGUpdateNode&>(*loop.children[3]).children[0]);
    // Both sides of the assignment are bound: the variable on the left and the one in the
    // expression on the right. The two declarations stand before the update block, so both are
    // already known when it is reached.
    EXPECT_EQ(assignment.variable->declaration, early);
    EXPECT_EQ(dynamic_cast<const MNGVariableNode&>(*assignment.expression).declaration, late);
    // file-level variables are not a layer's
    EXPECT_EQ(variableIn(4).declaration, nullptr);
    // The three names are Early, Late and Global. Merely looking up an unknown name adds it with a
    // null declaration, which is how Global gets in.
    EXPECT_EQ(loop.variables.size(), 3u);
    EXPECT_EQ(loop.variables.at("Global"), nullptr);
    // The failed lookup by child 0 first stored null under Late, and the later declaration
    // replaced it. The reference in child 0 is not revisited, so it stays unbound although the map
    // now has the answer.
    EXPECT_EQ(loop.variables.at("Late"), late);
}

TEST(MngNodes, ANamedVariableOutsideAnyLayerStaysUnbound) {
    TempDir dir;
    // The declaration of z lies between the two track settings that use it. FadeIn comes before
    // the layer and BeatLength after it, so the test covers a name not met yet as well as one
    // whose layer has ended.
    auto file = loadScript(dir, "Effect(E) { Stage { Pan(x) Volume(Add(y, 1)) } }\n"
                                "Track(T) { FadeIn(z) LoopLayer(L) { Variable(z, 1) } BeatLength(z) }");
    const auto& stage = dynamic_cast<const MNGStageNode&>(*file->effects.at("E")->children.at(0));
    const auto& pan = dynamic_cast<const MNGPanNode&>(*stage.children[0]);
    EXPECT_EQ(dynamic_cast<const MNGVariableNode&>(*pan.expression).declaration, nullptr);
    const auto& track = *file->tracks.at("t");
    // Index 1 is the loop layer, so only the two settings around it are looked at.
    for (size_t setting : {size_t(0), size_t(2)}) {
        const auto& container = dynamic_cast<const MNGExpressionContainer&>(*track.children[setting]);
        const auto& variable = dynamic_cast<const MNGVariableNode&>(*container.expression);
        EXPECT_EQ(variable.declaration, nullptr) << setting;
        // A reference by name has no target either, since that field serves the fixed kinds. An
        // unbound name is no error, and the script loads all the same.
        EXPECT_EQ(variable.target, nullptr) << setting;
    }
}

TEST(MngNodes, AVariableOfNoKnownKindFailsPostProcessing) {
    // The node is post-processed directly, without a file, because a script has no way to write
    // such a kind. Where dump answers an unknown kind with a text, postProcess has to throw.
    MNGVariableNode confused(static_cast<MNGVariableKind>(4));
    MNGPostProcessContext context;
    EXPECT_EQ(errorOf([&] { confused.postProcess(context); }), "wah, unknown variabletype in variable node");
}
