// Commands that answer without acting, run as CAOS: named worlds, the serialisation stubs,
// the NET: commands of a client that is never online, and the window and drawing commands.
#include "world/agentFixture.h"

#include "support/byteFiles.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"

#include <filesystem>

namespace {

// Scripts run here hand back their output as text, and a script that fails hands back its error as
// text too, so one string comparison covers both outcomes.
class OfflineCommands : public MapAgentTest {
protected:
    static std::string c3(const std::string& text) { return runCaos("c3", text); }
    // The first, empty AgentRef is not TARG; the second one is. Passing a null pointer runs the
    // script without a TARG.
    static std::string c3At(const std::string& text, const std::shared_ptr<Agent>& targ) {
        return runAs(text, AgentRef(), AgentRef(targ));
    }
    /// Every file below a directory, relative to it.
    static std::vector<std::string> filesBelow(const std::filesystem::path& dir) {
        // The recursive walk lists subdirectories as well as files, so an empty result also proves
        // that no folder was created.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            names.push_back(std::filesystem::relative(entry.path(), dir).generic_string());
        // Directory iteration has no fixed order, so sorting keeps the result comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Named worlds and serialisation.

TEST_F(OfflineCommands, theWorldExpressionsGiveFixedAnswers) {
    // The brackets make the empty answer of pswd visible. wnti takes a string and gives -1, while
    // pswd takes a number.
    EXPECT_EQ(c3("outv nwld outs \" \" outs wnam outs \" \" outs wuid outs \" \" outv wnti \"x\" outs \"[\" "
                 "outs pswd 3 outs \"]\""),
              "0 oh dock-aaaaa-bbbbb-ccccc-ddddd -1[]");
    // Every time, and in every c2e game.
    for (const char* dialect : {"c3", "cv", "sm"})
        EXPECT_EQ(runCaos(dialect, "load \"a\" outv nwld outs wnam outv wnti \"a\" outs wuid"),
                  "0oh-1dock-aaaaa-bbbbb-ccccc-ddddd")
            << dialect;
}

TEST_F(OfflineCommands, worldCommandsTakeTheirArgumentsAndChangeNothing) {
    // The final outs proves that each command consumed just its own operands and let the script go
    // on.
    EXPECT_EQ(c3("save load \"a\" wrld \"b\" pswd \"c\" wtnt 1 2 3 4 5 6 outs \"ok\""), "ok");
    EXPECT_FALSE(world.quitRequested);
    // Only the sixth operand of wtnt is mistyped, so operands are type-checked even though nothing
    // is done with them.
    EXPECT_TRUE(c3("wtnt 1 2 3 4 5 \"x\"").starts_with("### EXCEPTION: Wrong caosVar type"));
}

TEST_F(OfflineCommands, delwAndTheWrldExpressionAlwaysFail) {
    // The failed check is the literal condition false, so no argument can pass it: an empty name,
    // zero and a negative index fail like any other.
    for (const char* text : {"delw \"a\"", "delw \"\"", "outs wrld 0", "outs wrld -5"})
        EXPECT_TRUE(failedCheck(c3(text), "false", "caosVM_world.cpp")) << text;
}

TEST_F(OfflineCommands, serialisationFailsWithTheStubTextAndWritesNothing) {
    testsupport::TempDir dir{"serstub"};
    std::string file = (dir.path / "saved").string();
    for (const char* command : {"serl mapp", "serl scrp", "sers mapp", "sers scrp"}) {
        // The whole output is compared, so "after" must be missing: the command ends the script.
        EXPECT_EQ(c3(std::string(command) + " \"" + file + "\" outs \"after\""),
                  "### EXCEPTION: stub in ..\\src\\caos\\caosVM_ser_stub")
            << command;
    }
    EXPECT_TRUE(filesBelow(dir.path).empty());
    // A number in place of the file name gives the type error instead of the stub text, so the
    // operand is read before the stub fails.
    EXPECT_TRUE(c3("sers mapp 3").starts_with("### EXCEPTION: Wrong caosVar type"));
}

// NET:

TEST_F(OfflineCommands, netCommandsTakeTheirOperandsAndDoNothing) {
    // The first writ below passes targ as an operand, so the script needs a live agent there.
    auto agent = spawn(2, 1, 1, 50, 50);
    // The two writ calls differ in their last two operands: an agent and null first, then a vector
    // and the float 2.5. Both must be accepted, whatever the type.
    EXPECT_EQ(
        c3At("net: head net: whod net: whoz net: whof \"a\" net: whon \"b\" net: hear \"c\" net: line 0 "
             "net: pass \"me\" \"secret\" net: writ \"u\" \"c\" \"m\" targ null "
             "net: writ \"u\" \"c\" \"m\" vec: make 1 2 2.5 outs \"ok\"",
             agent),
        "ok");
}

TEST_F(OfflineCommands, netExpressionsNeverChange) {
    // Each pair is a script and its full output. Setting line to 0 still reads back 1, and a name
    // given to pass still reads back as nobody. For ulin, "05" is its own 0 followed by the 5 of
    // the next outv, which shows that it takes one operand.
    const std::pair<const char*, const char*> cases[] = {
        {"outv net: erra", "0"},
        {"outv net: expo \"a\" \"b\"", "0"},
        {"outs \"[\" outs net: from \"x\" outs \"]\"", "[]"},
        {"outs \"[\" outs net: host outs \"]\"", "[]"},
        {"net: line 0 outv net: line", "1"},
        {"net: pass \"me\" \"pw\" outs net: pass", "nobody"},
        {"outv net: rawe", "0"},
        {"outv net: ulin \"somebody\" outv 5", "05"},
        {"outs \"[\" outs net: user outs \"]\"", "[]"},
        {"outs \"[\" outs net: what outs \"]\"", "[]"},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(c3(text), expected) << text;
}

TEST_F(OfflineCommands, netCommandsFillTheirVariablesWithNothingKnown) {
    auto agent = spawn(2, 1, 1, 50, 50);
    // The variables start as strings and a float, none of them -1, and the doif prints only if
    // stat has overwritten all four with -1.
    EXPECT_EQ(
        c3("sets va00 \"a\" sets va01 \"b\" setv va02 2.5 sets va03 \"d\" net: stat va00 va01 va02 va03 "
           "doif va00 eq -1 and va01 eq -1 and va02 eq -1 and va03 eq -1 outv va00 outv va03 endi"),
        "-1-1");
    // The variable holds an agent beforehand, so the empty text between the brackets must come
    // from ruso.
    EXPECT_EQ(c3At("seta va00 targ net: ruso va00 outs \"[\" outs va00 outs \"]\"", agent), "[]");
    // unik likewise replaces the integer 5 with empty text.
    EXPECT_EQ(c3("setv va00 5 net: unik \"someone\" va00 outs \"[\" outs va00 outs \"]\""), "[]");
    // The same must hold when the target is an agent variable of TARG, not a script variable.
    EXPECT_EQ(c3At("seta ov00 targ net: ruso ov00 outs \"[\" outs ov00 outs \"]\"", agent), "[]");
}

// The window and drawing.

class WindowCommands : public OfflineCommands {
protected:
    // The two temporary directories become the only data directories, in this order, so a lookup
    // sees nothing but what the test wrote.
    void SetUp() override {
        OfflineCommands::SetUp();
        world.dataDirectories = {first.path, user.path};
    }
    // GoogleTest builds a new fixture object for each test, so every test starts with its own pair
    // of directories.
    testsupport::TempDir first{"window1"}, user{"window2"};
};

TEST_F(WindowCommands, bkgdNeedsTheMetaroomAndChangesNothing) {
    // One block of 128 by 128 pixels is enough for a background file of 1 by 1 blocks.
    std::vector<uint16_t> picture(128 * 128, 0x0421);
    std::filesystem::create_directories(user.path / "Backgrounds");
    testsupport::writeFile(user.path / "Backgrounds/kept.blk", testsupport::blkFile(1, 1, picture));
    MetaRoom& m = addMetaRoom(0, 0, 800, 600);
    m.addBackground("kept");
    ASSERT_EQ(m.backgroundNames(), std::vector<std::string>{"kept"});
    // No file called "other" exists, yet the command succeeds, and the expression gives empty text
    // although the metaroom has a background.
    EXPECT_EQ(c3("bkgd 0 \"other\" 3 outs \"[\" outs bkgd 0 outs \"]\""), "[]");
    EXPECT_EQ(m.backgroundNames(), std::vector<std::string>{"kept"});
    // Metaroom 0 is the only one, so ids 1 and -1 fail in both the command and the expression,
    // even with the name of an existing background.
    for (const char* text : {"bkgd 1 \"kept\" 0", "bkgd -1 \"kept\" 0", "outs bkgd 1"})
        EXPECT_TRUE(failedCheck(c3(text), "metaroom", "caosVM_camera.cpp")) << text;
}

TEST_F(WindowCommands, windowCommandsDoNothing) {
    // wdow is both a command and an expression; the two zeros come from outv wdow and outv loft.
    EXPECT_EQ(c3("frsh wdow wdow outv wdow outv loft \"anything\""), "00");
    for (const char* dialect : {"c1", "c2"})
        EXPECT_EQ(runCaos(dialect, "sys: wtop outs \"ok\""), "ok") << dialect;
}

TEST_F(WindowCommands, lineNeedsALiveTargAfterTakingItsNumbers) {
    auto agent = spawn(2, 1, 1, 50, 50);
    // line takes nine numbers, and outs runs only if exactly those were consumed.
    EXPECT_EQ(c3At("line 1 2 3 4 255 0 0 5 5 outs \"ok\"", agent), "ok");
    EXPECT_TRUE(failedAgent(c3At("line 1 2 3 4 255 0 0 5 5", nullptr), "targ", "caosVM_camera.cpp"));
    // With both a missing TARG and a mistyped ninth operand, the type error wins, so all operands
    // are read before TARG is checked.
    EXPECT_TRUE(
        c3At("line 1 2 3 4 255 0 0 5 \"x\"", nullptr).starts_with("### EXCEPTION: Wrong caosVar type"));
}

TEST_F(WindowCommands, snapWritesNothing) {
    // Success is reported to the script even though no picture appears in either directory.
    EXPECT_EQ(c3("snap \"shot\" 10 10 100 100 50 outs \"ok\""), "ok");
    EXPECT_TRUE(filesBelow(first.path).empty());
    EXPECT_TRUE(filesBelow(user.path).empty());
}

TEST_F(WindowCommands, snaxLooksForEitherImageInEveryDataDirectory) {
    // The contents are mere marker text, so the answers rest on which files exist, not on readable
    // images.
    testsupport::writeBytes(first.path / "Images/old.c16", "c16");
    testsupport::writeBytes(user.path / "Images/new.s16", "s16");
    testsupport::writeBytes(user.path / "Images/both.s16", "s16");
    testsupport::writeBytes(first.path / "Images/both.c16", "c16");
    testsupport::writeBytes(user.path / "Images/other.spr", "spr");
    testsupport::writeBytes(user.path / "outside.c16", "c16");
    // "both" lies in two directories and still gives 1, not a count. The name must come without
    // extension or path: "old.c16", "../outside" and an absolute path all give 0, although a
    // matching file exists for each. An .spr file does not count.
    const std::pair<std::string, int> cases[] = {
        {"old", 1},     {"new", 1},     {"both", 1},       {"other", 0},
        {"missing", 0}, {"old.c16", 0}, {"../outside", 0}, {(user.path / "Images/new").string(), 0},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(c3("outv snax \"" + name + "\""), std::to_string(expected)) << name;
}

} // namespace
