// The compound-part commands run as CAOS: choosing and walking parts, adding parts of every
// kind, moving and removing them, text formats, pages and focus, graph parts, and the old
// games' parts and click hotspots, with every check error and the file it names.
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "support/recordingTarget.h"
#include "world/CameraPart.h"
#include "world/TextPart.h"
#include "world/partsFixture.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace partstest;

namespace {

/// What a script wrote (or its error) and the machine's current part when it ended.
struct compoundRun {
    // After an error this holds only the message, since text written before the failure is
    // dropped.
    std::string output;
    int32_t part;
};

/// Sprites: "spr" 20 frames of 10 x 8 (written by the fixture's agents), "panel" one frame
/// of 100 x 40, "font" 224 glyphs of 4 x 6, "cursor" the caret, "tiny" a 10-frame font.
/// A text part on "panel" has 84 x 24 inside its margins of 8: four words "aaaa" to a line,
/// four lines to a page.
class CompoundCommands : public PartsTest {
protected:
    // Tests that switch game with useGame call writeTextSprites again afterwards, so this first
    // set serves the tests that stay in the fixture's own game.
    void SetUp() override {
        PartsTest::SetUp();
        writeTextSprites();
    }

    void writeTextSprites() {
        writeSprite("spr", 20);
        writeSprite("panel", 1, 100, 40);
        writeSprite("font", 224, 4, 6);
        writeSprite("cursor", 3, 1, 6);
        // Ten frames make this a sprite that loads but fails the check for 224 glyphs in text
        // parts.
        writeSprite("tiny", 10, 4, 6);
    }

    /// Runs `text` in the game's dialect with TARG `targ` (none when null) and the current part
    /// `part`. An error reads as its condition and the file that raised it, "cond @file.cpp".
    static compoundRun runOn(Agent* targ, const std::string& text, int32_t part = 0) {
        // The catch below turns both compile and run errors into output, so the machine is handed
        // back after a failed script as well as after a good one.
        caosVM* vm = world.takeVM(nullptr);
        vm->setTarg(AgentRef(targ));
        // Set before the script starts, so a caller can see whether a failed command left the
        // current part alone: the value is read back after the run even when an error ended it.
        vm->part = part;
        std::ostringstream out;
        compoundRun result;
        try {
            // The dialect follows engine.gametype at the time of the call, which is why a test
            // must call useGame before it runs a script meant for another game.
            caosCompiler compiler(engine.gametype, "test.cos");
            std::istringstream in(text);
            compiler.parse(in);
            compiler.installScripts();
            vm->setOutputStream(&out);
            vm->runEntirely(compiler.installer);
            result.output = out.str();
        } catch (std::exception& e) {
            std::string message = e.what();
            // The marker is 13 characters long with its spaces, so from + 13 is where the file
            // name starts, and the cut at the colon drops what follows the name. For example "a
            // thrown from caosVM_compound.cpp:50" becomes "a @caosVM_compound.cpp". Messages
            // without the marker, such as the type errors, pass through unchanged and so carry no
            // file in the expected texts.
            const size_t from = message.find(" thrown from ");
            if (from != std::string::npos) {
                std::string place = message.substr(from + 13);
                message = message.substr(0, from) + " @" + place.substr(0, place.find(':'));
            }
            result.output = message;
        }
        // The stream is a local of this function, so the machine must let go of it before it is
        // returned, or it would keep a pointer to a destroyed object.
        vm->setOutputStream(nullptr);
        // Read before the machine is returned, because from then on it no longer belongs to this
        // run.
        result.part = vm->part;
        world.returnVM(vm);
        return result;
    }

    static std::string on(Agent* targ, const std::string& text, int32_t part = 0) {
        return runOn(targ, text, part).output;
    }

    /// The ids of the agent's parts in list order.
    static std::vector<unsigned int> ids(const CompoundAgent& agent) {
        std::vector<unsigned int> found;
        for (const auto& p : agent.parts)
            found.push_back(p->id);
        return found;
    }

    /// A C1/C2 compound agent as the old games' NEW: COMP makes it: no parts, "spr" from
    /// `first`, at `plane`.
    static std::shared_ptr<CompoundAgent> oldCompound(uint32_t first, int32_t plane) {
        // NEW: PART counts its sprite offset from `first`, so with first 12 an offset of 2 shows
        // sprite 14.
        auto agent = make<CompoundAgent>(std::string("spr"), first, 20u);
        // NEW: PART takes an absolute plane and stores it relative to this one, so the plane has
        // to be set before any part is added.
        agent->setZOrder(plane);
        return agent;
    }
};

// Expected errors put the text of the failed condition in front of this suffix. Many of those
// conditions are bare names such as a, c, p and t, so rewording a check in the commands means
// updating the tables here too.
const std::string compoundFile = " @caosVM_compound.cpp";

} // namespace

TEST_F(CompoundCommands, PartTakesAnyIdOrMinusOneWithoutLookingAtTarg) {
    for (const char* game : {"c1", "c2", "c3", "cv", "sm"}) {
        SCOPED_TRACE(game);
        useGame(game);
        writeTextSprites();
        auto agent = simple(10);
        struct Case {
            Agent* targ;
            const char* script;
            const char* output;
            int32_t part;
        };
        // Each script starts with current part 4. A refused id leaves that 4 in place, and in the
        // last case PART 2 has already taken effect when -7 is refused, so 2 remains. Part 77 is
        // accepted on an agent of one part because the command does not look the part up.
        for (const Case& c : {
                 Case{agent.get(), "part -1", "", -1},
                 Case{nullptr, "part 5", "", 5},
                 Case{agent.get(), "part 77", "", 77},
                 Case{nullptr, "part -2", "(part_id >= 0) || (part_id == -1) @caosVM_compound.cpp", 4},
                 Case{agent.get(), "part 2 part -7", "(part_id >= 0) || (part_id == -1) @caosVM_compound.cpp",
                      2},
             }) {
            compoundRun r = runOn(c.targ, c.script, 4);
            EXPECT_EQ(r.output, c.output) << c.script;
            EXPECT_EQ(r.part, c.part) << c.script;
        }
    }
}

TEST_F(CompoundCommands, PartExpressionTestsForThePart) {
    auto single = simple(10);
    auto agent = compound(10);
    // Id 3 leaves a gap at 1 and 2, so the expression can be asked about a missing id below the
    // highest one as well as about 42 above it.
    addDull(*agent, 3, 0, 0, 5);
    EXPECT_EQ(on(single.get(), "outv part 0 outv part 7 outv part 100000"), "111")
        << "an agent of one part has it under every id";
    EXPECT_EQ(on(agent.get(), "outv part 0 outv part 3 outv part 42 outv part 1"), "1100");
    // The expression refuses -1, although the command of the same name accepts it.
    EXPECT_EQ(on(nullptr, "outv part -1"), "part_id >= 0" + compoundFile) << "tested before TARG";
    EXPECT_EQ(on(nullptr, "outv part 0"), "Invalid agent handle: targ" + compoundFile);
    // The local shared pointer keeps the object in memory after the kill, so the raw pointer
    // passed below is still valid. What fails is the agent handle, with the same error as for no
    // TARG.
    single->kill();
    EXPECT_EQ(on(single.get(), "outv part 0"), "Invalid agent handle: targ" + compoundFile);
}

TEST_F(CompoundCommands, PnxtWalksThePartIdsUpwardsWhateverTheListOrder) {
    auto agent = compound(10);
    addDull(*agent, 7, 0, 0, 1);
    addDull(*agent, 3, 0, 0, 9);
    // The list is in plane order, 7 at plane 1 before 3 at plane 9, so a walk that merely followed
    // the list would give 0, 7, 3 and fail below.
    ASSERT_EQ(ids(*agent), (std::vector<unsigned int>{0, 7, 3}));
    // On a compound agent PNXT gives the lowest id above its operand, whether or not the operand
    // is a part: 5 gives 7 and -9 gives 0. Past the highest id it gives -1.
    EXPECT_EQ(on(agent.get(), "outv pnxt -1 outs \" \" outv pnxt 0 outs \" \" outv pnxt 5 outs \" \" "
                              "outv pnxt 7 outs \" \" outv pnxt -9 outs \" \" outv pnxt 3"),
              "0 3 7 -1 0 7");

    auto single = simple(10);
    // An agent of one part answers 0 for -1 alone, so -5 gives -1 here where a compound agent
    // would give its lowest id.
    EXPECT_EQ(on(single.get(), "outv pnxt -1 outs \" \" outv pnxt 0 outs \" \" outv pnxt -5"), "0 -1 -1");
    EXPECT_EQ(on(nullptr, "outv pnxt -1"), "Invalid agent handle: targ" + compoundFile);

    // A script's usual walk over every part.
    EXPECT_EQ(on(agent.get(), "setv va00 pnxt -1 reps 5 outv va00 outs \",\" setv va00 pnxt va00 repe"),
              "0,3,7,-1,0,");
}

TEST_F(CompoundCommands, PatCommandsAddEveryKindWithItsParametersAndKeepTheCurrentPart) {
    auto agent = compound(100);
    // After the id and sprite, PAT: DULL takes first image, x, y and plane, while PAT: BUTT has
    // one more number between first image and x. The -99 there raises no error. The current part
    // starts at 2, an id the agent lacks, to show that adding parts leaves it alone.
    compoundRun r = runOn(agent.get(),
                          "pat: dull 5 \"spr\" 2 10 -4 30 "
                          "pat: butt 6 \"spr\" 1 -99 3 4 5 [1 2 3] 1000 1 "
                          "pat: butt 7 \"spr\" 0 2 0 0 6 [] 1001 0 "
                          "pat: cmra 8 \"spr\" 0 1 2 7 300 200 150 100 "
                          "pat: fixd 9 \"panel\" 0 0 0 8 \"font\" "
                          "pat: text 10 \"panel\" 0 0 0 9 2000 \"font\" "
                          "pat: grph 11 \"spr\" 4 0 0 10 1000",
                          2);
    ASSERT_EQ(r.output, "");
    EXPECT_EQ(r.part, 2) << "the current part stays";
    // Part 5 is added first but has plane 30, so it ends up behind parts 6 to 11, whose planes run
    // from 5 to 10.
    EXPECT_EQ(ids(*agent), (std::vector<unsigned int>{0, 6, 7, 8, 9, 10, 11, 5})) << "sorted by plane";

    auto* dull = dynamic_cast<DullPart*>(agent->part(5));
    ASSERT_TRUE(dull);
    EXPECT_EQ(dull->getCurrentSprite(), 2u);
    EXPECT_EQ(dull->x, 10);
    EXPECT_EQ(dull->y, -4);
    EXPECT_EQ(dull->zorder, 30);
    // A part's own plane is relative to its agent: 100 for the agent plus 30 for the part.
    EXPECT_EQ(dull->getZOrder(), 130);

    auto* button = dynamic_cast<ButtonPart*>(agent->part(6));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getCurrentSprite(), 1u);
    EXPECT_EQ(button->x, 3);
    EXPECT_EQ(button->y, 4);
    EXPECT_EQ(button->zorder, 5);
    EXPECT_EQ(button->hoveranimation, (bytestring{1, 2, 3}));
    EXPECT_EQ(button->messageid, 1000);
    EXPECT_TRUE(button->isTransparent()) << "option 1";
    auto* plainButton = dynamic_cast<ButtonPart*>(agent->part(7));
    ASSERT_TRUE(plainButton);
    EXPECT_TRUE(plainButton->hoveranimation.empty());
    EXPECT_FALSE(plainButton->isTransparent()) << "any other option";

    auto* camera = dynamic_cast<CameraPart*>(agent->part(8));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->x, 1);
    EXPECT_EQ(camera->y, 2);
    // The world area is camera width x camera height, drawn into view width x view height.
    EXPECT_EQ(camera->viewwidth, 300u);
    EXPECT_EQ(camera->viewheight, 200u);
    EXPECT_EQ(camera->camerawidth, 150u);
    EXPECT_EQ(camera->cameraheight, 100u);

    EXPECT_TRUE(dynamic_cast<FixedTextPart*>(agent->part(9)));
    auto* entry = dynamic_cast<TextEntryPart*>(agent->part(10));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->messageid, 2000);
    auto* graph = dynamic_cast<GraphPart*>(agent->part(11));
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->getCurrentSprite(), 4u);

    // A second part 0 joins beside the first; lookups find the first in plane order.
    ASSERT_EQ(on(agent.get(), "pat: dull 0 \"spr\" 7 0 0 50"), "");
    EXPECT_EQ(ids(*agent), (std::vector<unsigned int>{0, 6, 7, 8, 9, 10, 11, 5, 0}));
    // The added part 0 shows sprite 7, so sprite 0 here means the lookup returned the original
    // part, which has the lower plane.
    EXPECT_EQ(dynamic_cast<SpritePart*>(agent->part(0))->getCurrentSprite(), 0u);
}

TEST_F(CompoundCommands, PatDullTakesASeventhNumberOnlyInSeaMonkeys) {
    for (const char* game : {"c3", "cv", "sm"}) {
        SCOPED_TRACE(game);
        useGame(game);
        writeTextSprites();
        auto agent = compound(0);
        const bool sm = std::string(game) == "sm";
        EXPECT_EQ(on(agent.get(), sm ? "pat: dull 4 \"spr\" 0 1 2 3 999" : "pat: dull 4 \"spr\" 0 1 2 3"),
                  "");
        DullPart* p = dynamic_cast<DullPart*>(agent->part(4));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->x, 1);
        EXPECT_EQ(p->y, 2);
        EXPECT_EQ(p->zorder, 3);
        // The seventh number is taken through the integer getter.
        if (sm) {
            // The compiler lets a string through in the seventh place, and the type error comes
            // when the command takes its operands at run time. This shows that the number is
            // really consumed, though it changes none of the values checked above.
            EXPECT_EQ(on(agent.get(), "pat: dull 4 \"spr\" 0 1 2 3 \"x\""),
                      "Wrong caosVar type: Expected int, got std::string");
        }
        agent->kill();
    }
}

TEST_F(CompoundCommands, PatCommandsCheckIdThenTargAndLeaveTheAgentAsItWas) {
    auto agent = compound(0);
    auto single = simple(0);
    struct Case {
        Agent* targ;
        const char* script;
        const char* error;
    };
    // The cases keep plain character pointers into this string, so it must outlive the table.
    const std::string invalidTarg = "Invalid agent handle: targ" + compoundFile;
    // The checks run in a fixed order: the id, then TARG, then that TARG is a compound agent, and
    // only then the sprites. A case that breaks two rules reports the earlier one, as with id -1
    // and no TARG. "spr" has frames 0 to 19, so 20 is the first value past its end. Removal needs
    // an id above 0, which protects part 0.
    for (const Case& c : {
             Case{nullptr, "pat: dull -1 \"spr\" 0 0 0 0", "part >= 0 @caosVM_compound.cpp"},
             Case{agent.get(), "pat: butt -1 \"spr\" 0 0 0 0 0 [] 0 0", "part >= 0 @caosVM_compound.cpp"},
             Case{nullptr, "pat: cmra 1 \"spr\" 0 0 0 0 1 1 1 1", invalidTarg.c_str()},
             Case{single.get(), "pat: fixd 1 \"panel\" 0 0 0 0 \"font\"", "a @caosVM_compound.cpp"},
             Case{single.get(), "pat: text 1 \"panel\" 0 0 0 0 0 \"font\"", "a @caosVM_compound.cpp"},
             Case{single.get(), "pat: grph 1 \"spr\" 0 0 0 0 5", "a @caosVM_compound.cpp"},
             Case{agent.get(), "pat: dull 1 \"nothing\" 0 0 0 0", "sprite @CompoundPart.cpp"},
             Case{agent.get(), "pat: grph 1 \"spr\" 20 0 0 0 5",
                  "Failed to create sprite part: first sprite 20 is beyond 20 sprite(s) in file"},
             Case{agent.get(), "pat: fixd 1 \"panel\" 0 0 0 0 \"nofont\"", "textsprite @TextPart.cpp"},
             Case{agent.get(), "pat: text 1 \"panel\" 0 0 0 0 0 \"tiny\"",
                  "textsprite->numframes() == 224 @TextPart.cpp"},
             Case{agent.get(), "pat: kill 0", "part > 0 @caosVM_compound.cpp"},
             Case{nullptr, "pat: kill -3", "part > 0 @caosVM_compound.cpp"},
             Case{nullptr, "pat: kill 3", invalidTarg.c_str()},
             Case{single.get(), "pat: kill 3", "a @caosVM_compound.cpp"},
             Case{nullptr, "pat: move 0 1 1", invalidTarg.c_str()},
             Case{single.get(), "pat: move 0 1 1", "a @caosVM_compound.cpp"},
             Case{agent.get(), "pat: move 4 1 1", "p @caosVM_compound.cpp"},
         }) {
        compoundRun r = runOn(c.targ, c.script, 6);
        EXPECT_EQ(r.output, c.error) << c.script;
        EXPECT_EQ(r.part, 6) << c.script;
        // A part whose frame loads but whose font fails must not stay in the list, so the agent
        // still has part 0 alone after every case.
        EXPECT_EQ(ids(*agent), (std::vector<unsigned int>{0})) << c.script;
    }
    // Operands are all taken, last first, before any check.
    EXPECT_EQ(on(nullptr, "pat: dull -1 \"spr\" 0 0 0 \"plane\""),
              "Wrong caosVar type: Expected int, got std::string");
}

TEST_F(CompoundCommands, PatKillRemovesTheFirstPartWithTheIdAndPatMoveMovesIt) {
    auto agent = compound(0);
    addDull(*agent, 3, 1, 1, 20);
    addDull(*agent, 9, 0, 0, 10);
    // Two parts share id 9 and differ in first image, 0 at plane 10 and 5 at plane 30, so the test
    // can tell which of them was removed.
    addDull(*agent, 9, 0, 0, 30, 5);

    compoundRun r = runOn(agent.get(), "pat: kill 9", 9);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.part, 9) << "the current part is left even when it is the one removed";
    EXPECT_EQ(ids(*agent), (std::vector<unsigned int>{0, 3, 9}));
    EXPECT_EQ(dynamic_cast<SpritePart*>(agent->part(9))->getFirstImg(), 5u)
        << "the first in plane order went";
    // The first command removes the remaining part 9, and the other two find nothing to remove.
    EXPECT_EQ(on(agent.get(), "pat: kill 9 pat: kill 9 pat: kill 4"), "") << "missing ids are no error";
    EXPECT_EQ(ids(*agent), (std::vector<unsigned int>{0, 3}));
    // A later command on the removed part finds none.
    EXPECT_EQ(on(agent.get(), "pat: move 9 0 0"), "p" + compoundFile);

    EXPECT_EQ(on(agent.get(), "pat: move 3 10 -4"), "");
    CompoundPart* moved = agent->part(3);
    EXPECT_EQ(moved->x, 10);
    EXPECT_EQ(moved->y, -4);
    EXPECT_EQ(moved->zorder, 20) << "the plane stays";
    EXPECT_EQ(dynamic_cast<SpritePart*>(moved)->getCurrentSprite(), 0u);
    // Part 0 can be moved although it cannot be removed.
    EXPECT_EQ(on(agent.get(), "pat: move 0 -5 6"), "");
    EXPECT_EQ(agent->part(0)->x, -5);
    EXPECT_EQ(agent->part(0)->y, 6);
}

TEST_F(CompoundCommands, FcusGivesAndTakesTheKeyboardFocus) {
    auto agent = compound(0);
    ASSERT_EQ(on(agent.get(), "pat: text 2 \"panel\" 0 0 0 1 7 \"font\" "
                              "pat: text 3 \"panel\" 0 0 0 2 8 \"font\" "
                              "pat: fixd 4 \"panel\" 0 0 0 3 \"font\""),
              "");
    auto* two = dynamic_cast<TextEntryPart*>(agent->part(2));
    auto* three = dynamic_cast<TextEntryPart*>(agent->part(3));
    ASSERT_TRUE(two && three);

    EXPECT_EQ(on(agent.get(), "part 2 fcus"), "");
    // Focus is recorded twice, as a flag on the text part and as an agent and part id in the
    // world. Both records have to change together when the focus moves or is dropped.
    EXPECT_TRUE(two->isFocused());
    EXPECT_EQ(world.focusAgent.get(), agent.get());
    EXPECT_EQ(world.focusPartId, 2);

    EXPECT_EQ(on(agent.get(), "fcus", 3), "");
    EXPECT_FALSE(two->isFocused()) << "the part that had the focus loses it";
    EXPECT_TRUE(three->isFocused());
    EXPECT_EQ(world.focusPartId, 3);

    auto single = simple(0);
    // One check covers every unsuitable part of a compound agent: the same "p" is raised for part
    // 0, for the fixed text part 4 and for the missing part 12. An agent that is not compound
    // fails earlier with "c".
    for (const auto& [targ, part, error] : std::vector<std::tuple<Agent*, int32_t, std::string>>{
             {single.get(), 0, "c" + compoundFile},
             {agent.get(), 0, "p" + compoundFile},
             {agent.get(), 4, "p" + compoundFile},
             {agent.get(), 12, "p" + compoundFile},
         }) {
        EXPECT_EQ(on(targ, "fcus", part), error) << part;
        EXPECT_TRUE(three->isFocused()) << "a failed FCUS leaves the focus";
    }

    EXPECT_EQ(on(nullptr, "fcus"), "") << "no TARG takes the focus away";
    EXPECT_FALSE(three->isFocused());
    EXPECT_FALSE(world.focusAgent.get());
    // The focus is given back first, so that the dead TARG below has something to take away.
    ASSERT_EQ(on(agent.get(), "fcus", 2), "");
    single->kill();
    EXPECT_EQ(on(single.get(), "fcus"), "") << "nor does a dead one";
    EXPECT_FALSE(two->isFocused());
}

TEST_F(CompoundCommands, FrmtTurnsTheJustificationIntoAlignments) {
    auto agent = compound(0);
    ASSERT_EQ(
        on(agent.get(), "pat: fixd 1 \"panel\" 0 0 0 1 \"font\" pat: text 2 \"panel\" 0 0 0 2 0 \"font\""),
        "");
    auto* fixed = dynamic_cast<TextPart*>(agent->part(1));
    struct Case {
        int justification;
        int32_t horizontal, vertical; // the part's: 0 left/top, 1 centre/middle, 2 right/bottom
    };
    // The low two bits choose the horizontal alignment: 1 is right, 2 is centre, and 0 or both
    // together are left. Bits 4 and 8 choose the vertical one: 4 is bottom, 8 is middle, and 0 or
    // both together are top. Higher bits are ignored, so 22, which is 16 + 4 + 2, acts as 6, and
    // -1 with every bit set acts as 15, left and top.
    for (const Case& c :
         {Case{0, 0, 0}, Case{1, 2, 0}, Case{2, 1, 0}, Case{3, 0, 0}, Case{4, 0, 2}, Case{6, 1, 2},
          Case{8, 0, 1}, Case{9, 2, 1}, Case{12, 0, 0}, Case{16, 0, 0}, Case{22, 1, 2}, Case{-1, 0, 0}}) {
        // The operands are the left, top, right and bottom margins, line spacing, character
        // spacing and last the justification.
        ASSERT_EQ(on(agent.get(), "frmt 8 8 8 8 0 0 " + std::to_string(c.justification), 1), "");
        EXPECT_EQ(fixed->horz_align, c.horizontal) << c.justification;
        EXPECT_EQ(fixed->vert_align, c.vertical) << c.justification;
    }

    // Margins and line spacing as given; a character spacing of 1 is none.
    ASSERT_EQ(on(agent.get(), "frmt 1 2 3 4 5 1 3", 1), "");
    EXPECT_EQ(fixed->leftmargin, 1);
    EXPECT_EQ(fixed->topmargin, 2);
    EXPECT_EQ(fixed->rightmargin, 3);
    EXPECT_EQ(fixed->bottommargin, 4);
    EXPECT_EQ(fixed->linespacing, 5);
    EXPECT_EQ(fixed->charspacing, 0);
    // Only the value 1 is treated specially; 2 is stored as 2, not reduced by one.
    ASSERT_EQ(on(agent.get(), "frmt 1 2 3 4 5 2 3", 1), "");
    EXPECT_EQ(fixed->charspacing, 2);

    // Justification 6 draws "ab" (8 x 6) centred and at the bottom of the 84 x 24 area at (8, 8).
    ASSERT_EQ(on(agent.get(), "ptxt \"ab\" frmt 8 8 8 8 0 0 6", 2), "") << "text entry parts take FRMT too";
    testsupport::RecordingTarget target;
    agent->part(2)->render(&target, 0, 0);
    std::vector<testsupport::DrawCall> drawn = target.images();
    ASSERT_EQ(drawn.size(), 3u) << "the frame, then two glyphs";
    // The two glyphs are 8 wide, which leaves 76 of the 84 free, so the text starts at 8 + 38 = 46
    // and the second glyph at 50. The y is 8 + 24 - 6 = 26, which sets the line's lower edge on
    // the bottom margin.
    EXPECT_EQ(drawn[1].x, 8 + (84 - 8) / 2);
    EXPECT_EQ(drawn[1].y, 8 + 24 - 6);
    EXPECT_EQ(drawn[2].x, 8 + (84 - 8) / 2 + 4);
}

TEST_F(CompoundCommands, TextCommandsNeedACompoundTargAndATextPart) {
    auto agent = compound(0);
    ASSERT_EQ(on(agent.get(), "pat: fixd 1 \"panel\" 0 0 0 1 \"font\" "
                              "pat: text 2 \"panel\" 0 0 0 2 0 \"font\" "
                              "pat: grph 3 \"spr\" 0 0 0 3 0"),
              "");
    auto single = simple(0);
    const std::string invalidTarg = "Invalid agent handle: targ" + compoundFile;
    struct Case {
        Agent* targ;
        int32_t part;
        const char* script;
        std::string error;
    };
    // The letter tells how far a command got: "c" means TARG is not compound. FRMT and PTXT use
    // "p" both for a missing part and for one without text. The page and graph commands use "p"
    // for a missing part and "t" for one of the wrong kind, and a text entry part is the wrong
    // kind for pages.
    for (const Case& c : std::vector<Case>{
             {nullptr, 1, "frmt 8 8 8 8 0 0 0", invalidTarg},
             {single.get(), 0, "frmt 8 8 8 8 0 0 0", "c" + compoundFile},
             {agent.get(), 0, "frmt 8 8 8 8 0 0 0", "p" + compoundFile},
             {agent.get(), 3, "ptxt \"a\"", "p" + compoundFile},
             {agent.get(), 9, "outs ptxt", "p" + compoundFile},
             {single.get(), 0, "outs ptxt", "c" + compoundFile},
             {nullptr, 1, "page 0", invalidTarg},
             {single.get(), 0, "outv npgs", "c" + compoundFile},
             {agent.get(), 9, "page 0", "p" + compoundFile},
             {agent.get(), 0, "page 0", "t" + compoundFile},
             {agent.get(), 2, "page 0", "t" + compoundFile},
             {agent.get(), 2, "outv page", "t" + compoundFile},
             {agent.get(), 2, "outv npgs", "t" + compoundFile},
             {agent.get(), -1, "outv npgs", "p" + compoundFile},
             {nullptr, 3, "grpl 1 2 3 0.5 1.5", invalidTarg},
             {single.get(), 0, "grpv 0 1.0", "c" + compoundFile},
             {agent.get(), 7, "grpv 0 1.0", "p" + compoundFile},
             {agent.get(), 0, "grpl 1 2 3 0.5 1.5", "t" + compoundFile},
             {agent.get(), 1, "grpv 0 1.0", "t" + compoundFile},
         }) {
        EXPECT_EQ(on(c.targ, c.script, c.part), c.error) << c.script << " on part " << c.part;
    }
    // Graph parts take their lines and values and change nothing.
    EXPECT_EQ(on(agent.get(), "grpl 255 0 0 0.0 100.0 grpv 0 42.5 grpv 1 7", 3), "");
    EXPECT_EQ(ids(*agent), (std::vector<unsigned int>{0, 1, 2, 3}));
}

TEST_F(CompoundCommands, PtxtSetsTheTextAndPageTurnsOnlyToPagesTheTextHas) {
    auto agent = compound(0);
    ASSERT_EQ(
        on(agent.get(), "pat: fixd 1 \"panel\" 0 0 0 1 \"font\" pat: text 2 \"panel\" 0 0 0 2 0 \"font\""),
        "");
    auto* fixed = dynamic_cast<TextPart*>(agent->part(1));

    // Reading the text back gives it without the tint tag, so PTXT does not return exactly what
    // was set.
    EXPECT_EQ(on(agent.get(), "ptxt \"red <tint 255 0 0 128 128>text\" outs ptxt", 1), "red text");
    EXPECT_EQ(on(agent.get(), "ptxt \"typed\" outs ptxt", 2), "typed");
    EXPECT_EQ(on(agent.get(), "outv npgs outs \" \" outv page", 1), "1 0");

    // 22 words of four letters: four lines of four words on the first page, two on the second.
    std::string words;
    // Four words and three spaces are 19 glyphs of 4, or 76 wide, and a fifth word would need 96
    // of the 84 available. Sixteen words therefore fill the first page and six go on to the
    // second.
    for (int i = 0; i < 22; i++)
        words += i ? " aaaa" : "aaaa";
    EXPECT_EQ(on(agent.get(), "ptxt \"" + words + "\" outv npgs page 1 outs \" \" outv page", 1), "2 1");
    EXPECT_EQ(fixed->currentPage(), 1u);

    // Pages outside 0 to NPGS - 1 are refused and the page stays.
    for (const char* script : {"page 2", "page -1", "page 2147483647"})
        EXPECT_EQ(on(agent.get(), script, 1), "page >= 0 && page < pages" + compoundFile) << script;
    EXPECT_EQ(on(agent.get(), "outv page", 1), "1");
    EXPECT_EQ(on(agent.get(), "page 0 outv page", 1), "0");
    // Page 1 is chosen again so that the shorter text below is set while the part stands on a page
    // it will no longer have.
    EXPECT_EQ(on(agent.get(), "page 1", 1), "");

    // New text or format lays the text out again and leaves the page as it was.
    EXPECT_EQ(on(agent.get(), "ptxt \"short\" outv npgs outs \" \" outv page", 1), "1 1");
    // PAGE can report a number that the command itself would now refuse: the part still stands on
    // page 1 while NPGS is 1, which leaves 0 as the only page that can be chosen.
    EXPECT_EQ(on(agent.get(), "page 1", 1), "page >= 0 && page < pages" + compoundFile);
    EXPECT_EQ(on(agent.get(), "frmt 8 8 8 8 0 0 0 outv page", 1), "1");
}

TEST_F(CompoundCommands, NewPartBuildsFromTheAgentsSpriteAndAbsolutePlane) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        writeTextSprites();
        auto agent = oldCompound(12, 4000);
        // The operands are id, x, y, sprite offset and absolute plane. Sprite 12 + 2 gives 14, and
        // plane 5000 - 4000 gives 1000.
        compoundRun r = runOn(agent.get(), "new: part 3 10 20 2 5000", 0);
        ASSERT_EQ(r.output, "");
        // Unlike the PAT: commands, NEW: PART makes the part it adds the current one.
        EXPECT_EQ(r.part, 3);
        ASSERT_EQ(ids(*agent), (std::vector<unsigned int>{3}));
        auto* p = dynamic_cast<DullPart*>(agent->part(3));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getCurrentSprite(), 14u);
        EXPECT_EQ(p->getSprite()->getName(), "spr");
        EXPECT_EQ(p->x, 10);
        EXPECT_EQ(p->y, 20);
        EXPECT_EQ(p->zorder, 1000);
        EXPECT_EQ(p->getZOrder(), 5000);

        // Below the agent's plane the part plane is negative.
        ASSERT_EQ(on(agent.get(), "new: part 0 0 0 0 3000"), "");
        EXPECT_EQ(agent->part(0)->zorder, -1000);
        EXPECT_EQ(dynamic_cast<SpritePart*>(agent->part(0))->getCurrentSprite(), 12u);

        auto single = simple(0);
        struct Case {
            Agent* targ;
            const char* script;
            std::string error;
        };
        // The id range is tested before TARG, so -1 with no TARG reports the range while 9 with no
        // TARG reports the handle. In the last case the agent's first sprite 12 plus offset 8
        // gives 20, one past the last frame.
        for (const Case& c : std::vector<Case>{
                 {agent.get(), "new: part 10 0 0 0 0", "partno >= 0 && partno <= 9" + compoundFile},
                 {nullptr, "new: part -1 0 0 0 0", "partno >= 0 && partno <= 9" + compoundFile},
                 {nullptr, "new: part 9 0 0 0 0", "Invalid agent handle: targ" + compoundFile},
                 {single.get(), "new: part 9 0 0 0 0", "a" + compoundFile},
                 {agent.get(), "new: part 9 0 0 8 0",
                  "Failed to create sprite part: first sprite 20 is beyond 20 sprite(s) in file"},
             }) {
            compoundRun failed = runOn(c.targ, c.script, 7);
            EXPECT_EQ(failed.output, c.error) << c.script;
            EXPECT_EQ(failed.part, 7) << c.script;
        }
        // Part planes sort unsigned: the negative one comes last.
        EXPECT_EQ(ids(*agent), (std::vector<unsigned int>{3, 0}));
        agent->kill();
        single->kill();
    }
}

TEST_F(CompoundCommands, NewPartWorksOnAgentsMadeByCaos) {
    useGame("c2");
    writeTextSprites();
    compoundRun r =
        runOn(nullptr, "new: comp spr 20 5 0 new: part 1 4 5 3 0 new: vhcl spr 20 6 new: part 2 0 0 1 0");
    ASSERT_EQ(r.output, "");
    EXPECT_EQ(r.part, 2);
    // The newest agent is at the front of the world's list, so the vehicle, made second, comes
    // first.
    auto* vehicle = dynamic_cast<CompoundAgent*>(world.agents.front().get());
    auto* comp = dynamic_cast<CompoundAgent*>(world.agents.back().get());
    ASSERT_TRUE(vehicle && comp);
    ASSERT_TRUE(comp->part(1));
    EXPECT_EQ(dynamic_cast<SpritePart*>(comp->part(1))->getCurrentSprite(), 8u);
    ASSERT_TRUE(vehicle->part(2));
    EXPECT_EQ(dynamic_cast<SpritePart*>(vehicle->part(2))->getCurrentSprite(), 7u);
}

TEST_F(CompoundCommands, HotspotsDecideWhichEventAClickFires) {
    useGame("c2");
    writeTextSprites();
    auto agent = oldCompound(0, 100);
    agent->x = 100;
    agent->y = 200;
    agent->attr = Agent::attrActivateable;
    // Hotspot rectangles are relative to the agent's position, while handleClick takes world
    // coordinates, so the offsets are added here. It answers with the event to fire, or -1 for
    // none.
    auto clickAt = [&](float dx, float dy) { return agent->handleClick(agent->x + dx, agent->y + dy); };

    // SPOT sets a rectangle as left, top, right and bottom, and KNOB ties a function to a hotspot.
    // A click needs both: a rectangle that contains it and a function attached to that rectangle.
    ASSERT_EQ(on(agent.get(), "spot 0 10 10 50 50 knob 0 0"), "");
    EXPECT_EQ(clickAt(30, 30), 1);
    EXPECT_EQ(clickAt(50, 50), 1) << "edges count";
    EXPECT_EQ(clickAt(10, 10), 1);
    EXPECT_EQ(clickAt(51, 30), -1);
    EXPECT_EQ(clickAt(30, 9), -1);

    struct Case {
        const char* script;
        int event; // of a click at (30, 30)
    };
    // The cases build on each other, since each script changes the hotspots and functions left by
    // the one before, so their order matters. KMSG takes function, flags and message, and messages
    // 0, 1 and 2 give events 1, 2 and 0. The large values reduce to flags 259 - 256 = 3 and
    // message 65537 - 65536 = 1, hence event 2.
    for (const Case& c : {
             Case{"knob 0 -1 knob 1 0", 2}, Case{"knob 1 -1 knob 2 0", 0},
             Case{"knob 2 -1 knob 0 0 kmsg 0 1 0", -1},   // flags 1: skipped
             Case{"kmsg 0 3 2", 0},                       // message 2 is deactivate
             Case{"kmsg 0 259 65537", 2},                 // the low 8 and 16 bits
             Case{"knob 0 0", 1},                         // KNOB restores the own message
             Case{"knob 0 -1", -1}, Case{"knob 0 6", -1}, // no such hotspot
             Case{"spot 1 0 0 5 5 knob 3 1", -1},         // function 3 on another rectangle
             Case{"spot 1 20 20 40 40", 1},               // function 3's own message 0
             Case{"spot 1 -1 20 40 40", -1},              // an empty hotspot
         }) {
        ASSERT_EQ(on(agent.get(), c.script), "") << c.script;
        EXPECT_EQ(clickAt(30, 30), c.event) << c.script;
    }
    agent->attr = 0;
    // The hotspot and function are made valid again, so that only the cleared attribute can
    // explain the -1.
    ASSERT_EQ(on(agent.get(), "spot 0 10 10 50 50 knob 0 0"), "");
    EXPECT_EQ(clickAt(30, 30), -1) << "not activateable";
}

TEST_F(CompoundCommands, OldCreaturesClickOnlyTheHandsFunctions) {
    useGame("c1");
    writeTextSprites();
    auto agent = oldCompound(0, 100);
    agent->attr = Agent::attrActivateable;
    struct Case {
        const char* script;
        int event;
    };
    // The cases add up here too: functions 0 to 2 stay attached to the hotspot throughout and give
    // no event in this game. Functions 5, 4 and 3 are then attached in turn, and each newly
    // attached, lower-numbered function decides the event.
    for (const Case& c : {Case{"spot 2 0 0 10 10 knob 0 2 knob 1 2 knob 2 2", -1}, Case{"knob 5 2", 0},
                          Case{"knob 4 2", 2}, Case{"knob 3 2", 1}}) {
        ASSERT_EQ(on(agent.get(), c.script), "") << c.script;
        EXPECT_EQ(agent->handleClick(agent->x + 5, agent->y + 5), c.event) << c.script;
    }
}

TEST_F(CompoundCommands, HotspotCommandsNeedACompoundTargAndOneOfSixSlots) {
    useGame("c2");
    writeTextSprites();
    auto agent = oldCompound(0, 100);
    auto single = simple(0);
    struct Case {
        Agent* targ;
        const char* script;
        std::string error;
    };
    // The slot number is checked in the agent rather than in the command, which is why those
    // errors name another file. The one condition also refuses -1, because as an unsigned index it
    // is far above 5.
    for (const Case& c : std::vector<Case>{
             {nullptr, "spot 0 1 2 3 4", "Invalid agent handle: targ" + compoundFile},
             {single.get(), "spot 0 1 2 3 4", "c" + compoundFile},
             {nullptr, "knob 0 0", "Invalid agent handle: targ" + compoundFile},
             {single.get(), "knob 0 0", "c" + compoundFile},
             {nullptr, "kmsg 0 0 0", "Invalid agent handle: targ" + compoundFile},
             {single.get(), "kmsg 0 0 0", "c" + compoundFile},
             {agent.get(), "spot 6 1 2 3 4", "index < 6 @CompoundAgent.cpp"},
             {agent.get(), "spot -1 1 2 3 4", "index < 6 @CompoundAgent.cpp"},
             {agent.get(), "knob 6 0", "index < 6 @CompoundAgent.cpp"},
             {agent.get(), "kmsg 6 0 0", "index < 6 @CompoundAgent.cpp"},
         }) {
        EXPECT_EQ(on(c.targ, c.script), c.error) << c.script;
    }
    // A left edge of -1 marks an unused hotspot and a hotspot of -1 an unattached function, so
    // these loops show that the refused commands wrote nothing.
    for (const CompoundAgent::Hotspot& h : agent->hotspots)
        EXPECT_EQ(h.left, -1);
    for (const CompoundAgent::HotspotFunction& f : agent->hotspotfunctions)
        EXPECT_EQ(f.hotspot, -1);

    // KNOB has to come before KMSG, because KNOB puts the function's own message back and would
    // undo the 300.
    ASSERT_EQ(on(agent.get(), "spot 5 1 2 3 4 knob 5 5 kmsg 5 7 300"), "");
    EXPECT_EQ(agent->hotspots[5].left, 1);
    EXPECT_EQ(agent->hotspots[5].top, 2);
    EXPECT_EQ(agent->hotspots[5].right, 3);
    EXPECT_EQ(agent->hotspots[5].bottom, 4);
    EXPECT_EQ(agent->hotspotfunctions[5].hotspot, 5) << "KMSG keeps the hotspot";
    EXPECT_EQ(agent->hotspotfunctions[5].message, 300);
    EXPECT_EQ(agent->hotspotfunctions[5].flags, 7);
}

TEST_F(CompoundCommands, EveryCommandRunsInEveryDialectThatHasIt) {
    struct Case {
        const char* games;
        const char* script;
        const char* output;
        std::vector<unsigned int> ids; // the agent's parts afterwards
    };
    // Scripts with the six-number PAT: DULL leave out "sm", where the command takes a seventh
    // number. In the "c1 c2" case the closing PART 0 only selects an id, so the agent ends with
    // part 1 alone.
    for (const Case& c : std::vector<Case>{
             {"c3 cv sm", "part 1 outv part 0 outv pnxt -1 pat: kill 5 pat: move 0 1 1", "10", {0}},
             {"c3 cv", "pat: dull 1 \"spr\" 0 0 0 1", "", {0, 1}},
             {"c3 cv sm",
              "pat: butt 2 \"spr\" 0 1 0 0 2 [] 0 0 pat: cmra 3 \"spr\" 0 0 0 3 1 1 1 1 "
              "pat: grph 4 \"spr\" 0 0 0 4 0 part 4 grpl 1 1 1 0 1 grpv 0 1",
              "",
              {0, 2, 3, 4}},
             {"c3 cv",
              "pat: fixd 5 \"panel\" 0 0 0 5 \"font\" pat: text 6 \"panel\" 0 0 0 6 0 \"font\" "
              "part 5 frmt 8 8 8 8 0 0 0 ptxt \"x\" outs ptxt page 0 outv page outv npgs part 6 fcus",
              "x01",
              {0, 5, 6}},
             {"c1 c2", "new: part 1 0 0 0 0 spot 0 0 0 1 1 knob 0 0 part 0", "", {1}},
             {"c2", "kmsg 0 0 0", "", {}},
         }) {
        std::istringstream games(c.games);
        std::string game;
        while (games >> game) {
            SCOPED_TRACE(game + ": " + c.script);
            useGame(game);
            writeTextSprites();
            // Agents of the newer games start with a part 0 and old ones with no parts, which is
            // why the expected ids contain 0 only in the cases for the newer games.
            auto agent = engine.version >= 3 ? compound(0) : oldCompound(0, 0);
            EXPECT_EQ(on(agent.get(), c.script), c.output);
            EXPECT_EQ(ids(*agent), c.ids);
            agent->kill();
        }
    }
}
