// The PRAY resource commands run as CAOS on PRAY files made by the tests: installing files,
// dependencies and agents, browsing and reading the block index, and the fixed answers.
#include "commands/prayInstall.h"
#include "fileformats/prayManager.h"

#include "commands/worldCaos.h"
#include "support/agentPackage.h"
#include "support/byteFiles.h"
#include "support/prayWriter.h"
#include "world/mapFixture.h"

#include <sys/stat.h>

#include <chrono>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Runs PRAY commands against a temporary data directory. A test writes its PRAY files with
// addPrayFile, runs CAOS with run or runWithStdout, and then looks at the output, the files below
// user() and the shared world.
class PrayCommands : public worldtest::WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        // Set before a test adds its files: the PRAY files written here all end in .agents, the
        // one extension this tag lists.
        catalogue.setTag("Pray System File Extensions", false, -1, {"agents"});
    }
    void TearDown() override {
        // The block index is part of the global world, so it is emptied here; otherwise blocks of
        // one test would still be found by the next.
        world.praymanager.blocks.clear();
        WorldCommandTest::TearDown();
    }

    /// Writes a PRAY file of the blocks into "My Agents/" and indexes the data directories again.
    void addPrayFile(const std::string& name, const std::vector<std::string>& blocks) {
        // The file has to be on disk before update, which builds the index from what the
        // directories hold.
        writeBytes(dataDir.path / "My Agents" / name, prayFileBytes(blocks));
        world.praymanager.update();
    }
    static std::string agentBlock(const std::string& name, const PrayTags& tags,
                                  const std::string& type = "AGNT") {
        return prayBlockBytes(type, name, prayTagData(tags));
    }
    static std::string run(const std::string& text) { return worldtest::runOnWorld(text); }
    /// Runs the text and gives what it wrote followed by " | " and what went to standard output.
    static std::string runWithStdout(const std::string& text) {
        // Google Test allows one capture of standard output at a time, so this must not be called
        // from a test that is already capturing. A result of 1 with a message reads "1 | PRAY
        // FILE: ...", and a silent success reads "0 | ".
        testing::internal::CaptureStdout();
        std::string out = run(text);
        return out + " | " + testing::internal::GetCapturedStdout();
    }
    fs::path user(const std::string& relative) const { return dataDir.path / relative; }
};

bool failedResourceCheck(const std::string& output, const std::string& condition) {
    return failedCheck(output, condition, "caosVM_resources.cpp");
}

// PRAY FILE.

TEST_F(PrayCommands, prayFileWritesTheBlockIntoTheCategorysDirectory) {
    // The second body is 5003 bytes long and ends in other text than it starts with, so a file
    // that is cut short or filled up wrongly differs from the expected string.
    addPrayFile("files.agents", {prayBlockBytes("FILE", "ball.c16", "sprite bytes"),
                                 prayBlockBytes("FILE", "bounce.wav", std::string(5000, 'w') + "end", true)});
    // OUTV puts nothing between values, so "00" is two results of 0, one for each file.
    EXPECT_EQ(run("outv pray file \"ball.c16\" 2 1 outv pray file \"bounce.wav\" 1 1"), "00");
    EXPECT_EQ(readBytes(user("Images/ball.c16")), "sprite bytes");
    EXPECT_EQ(readBytes(user("Sounds/bounce.wav")), std::string(5000, 'w') + "end");
    // Once there, the file is found without the block.
    world.praymanager.blocks.clear();
    // With the index empty, the 0 can only come from finding the file written above.
    EXPECT_EQ(run("outv pray file \"ball.c16\" 2 1"), "0");
}

TEST_F(PrayCommands, prayFileInTestModeWritesNothingButMakesTheDirectory) {
    addPrayFile("files.agents", {prayBlockBytes("FILE", "ball.c16", "sprite bytes")});
    // The last operand chooses between a trial (0) and a real install (1). A trial gives the same
    // code a real install would aim for, here 0 because the block exists, but leaves the file
    // unwritten.
    EXPECT_EQ(run("outv pray file \"ball.c16\" 2 0"), "0");
    EXPECT_TRUE(fs::is_directory(user("Images")));
    EXPECT_FALSE(fs::exists(user("Images/ball.c16")));
    EXPECT_EQ(runWithStdout("outv pray file \"other.c16\" 2 0"),
              "1 | PRAY FILE: couldn't find block other.c16\n");
}

TEST_F(PrayCommands, aFileInAnyDataDirectoryCountsWithoutABlock) {
    TempDir first{"prayfirst"};
    // The file lies in the first directory while user() points into the second, and no block
    // carries its name. So the 0 must come from a search through the data directories, and nothing
    // may be copied to the second.
    world.dataDirectories = {first.path, dataDir.path};
    writeBytes(first.path / "Sounds/old.wav", "old");
    EXPECT_EQ(runWithStdout("outv pray file \"old.wav\" 1 1"), "0 | ");
    EXPECT_FALSE(fs::exists(user("Sounds/old.wav")));
}

TEST_F(PrayCommands, prayFileReportsMissingBlocksAndBlocksOfAnotherType) {
    // The two names differ only in case. Block names are compared exactly, so asking for toy.c16
    // finds the AGNT block and does not go on to the FILE block toy.C16.
    addPrayFile("files.agents", {agentBlock("toy.c16", {}), prayBlockBytes("FILE", "toy.C16", "x")});
    EXPECT_EQ(runWithStdout("outv pray file \"toy.c16\" 2 1"),
              "1 | PRAY FILE: block toy.c16 is AGNT not FILE\n");
    EXPECT_EQ(runWithStdout("outv pray file \"nothing\" 2 1"),
              "1 | PRAY FILE: couldn't find block nothing\n");
    // The trailing space counts as part of the name: it is not trimmed, and the message repeats
    // it.
    EXPECT_EQ(runWithStdout("outv pray file \"toy.c16 \" 2 1"),
              "1 | PRAY FILE: couldn't find block toy.c16 \n");
    EXPECT_FALSE(fs::exists(user("Images/toy.c16")));
}

TEST_F(PrayCommands, prayFileTakesOnlyPlainFileNames) {
    // Blocks exist for several of the forbidden names, so a refusal cannot be put down to a
    // missing block.
    addPrayFile("files.agents", {prayBlockBytes("FILE", "..", "dots"), prayBlockBytes("FILE", "a/b", "slash"),
                                 prayBlockBytes("FILE", "a\\b", "backslash"),
                                 prayBlockBytes("FILE", "c:d", "colon"), prayBlockBytes("FILE", ".", "dot")});
    // The C++ literal with four backslashes gives two in the CAOS text, which CAOS reads as one,
    // matching the block a\b. The empty standard output shows that the name is refused before the
    // block lookup, which would have printed a message.
    for (const char* name : {"", ".", "..", "a/b", "a\\\\b", "c:d", "../Sounds/x"})
        EXPECT_EQ(runWithStdout(std::string("outv pray file \"") + name + "\" 2 1"), "1 | ") << name;
    // Everything below the data directory is listed, so a file written to an unexpected place
    // shows up too. The list is sorted because directory iteration has no fixed order.
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(dataDir.path))
        written.push_back(fs::relative(entry.path(), dataDir.path).generic_string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Images", "My Agents", "My Agents/files.agents"}));
}

TEST_F(PrayCommands, aNameWithAZeroByteIsNoFileName) {
    // Cut at its zero byte the name would be the file that is already there.
    writeFile("Images/a", "present");
    addPrayFile("files.agents", {prayBlockBytes("FILE", "a", "data")});
    // The lengths are given because a string built from the bare literal would stop at its zero
    // byte. Cut that way, the first name would be the existing file a, and the second would create
    // Images/b. The C++ function returns true for success, where the CAOS command gives 0.
    EXPECT_FALSE(installPrayFile(std::string("a\0b", 3), 2, true));
    EXPECT_FALSE(installPrayFile(std::string("b\0", 2), 2, true));
    EXPECT_FALSE(fs::exists(user("Images/b")));
    EXPECT_TRUE(installPrayFile("a", 2, true));
}

TEST_F(PrayCommands, aTargetThatCannotBeWrittenIsAFailure) {
    addPrayFile("files.agents",
                {prayBlockBytes("FILE", "ball.c16", "sprite"), prayBlockBytes("FILE", "beep.wav", "s"),
                 agentBlock("toy", {{{"Dependency Count", 1}, {"Dependency Category 1", 2}},
                                    {{"Dependency 1", "ball.c16"}}})});
    // Images is a directory in which nobody, not even root, can create a file.
    fs::create_directory_symlink("/proc/self/fdinfo", user("Images"));
    ASSERT_TRUE(fs::is_directory(user("Images")));
    // The four values are the failed file (1), the position of the dependency that failed (1), the
    // code of PRAY INJT for failed dependencies (-3), and the dependency code it stored in va00
    // (1).
    EXPECT_EQ(run("outv pray file \"ball.c16\" 2 1 outs \" \" outv pray deps \"toy\" 1 outs \" \" "
                  "setv va00 0 outv pray injt \"toy\" 1 va00 outs \" \" outv va00"),
              "1 1 -3 1");
    // A directory that is only read-only stops users other than root.
    if (geteuid() != 0) {
        fs::create_directory(user("Genetics"));
        chmod(user("Genetics").c_str(), 0555);
        addPrayFile("gene.agents", {prayBlockBytes("FILE", "g.gen", "genome")});
        EXPECT_EQ(run("outv pray file \"g.gen\" 3 1"), "1");
        // Write permission is given back so that the directory can be changed and removed again
        // after the test.
        chmod(user("Genetics").c_str(), 0755);
    }
}

TEST_F(PrayCommands, anInstalledCatalogueServesItsTagsToTheNextCommand) {
    addPrayFile("files.agents",
                {prayBlockBytes("FILE", "toy.catalogue", "TAG \"Toy Names\"\n\"ball\"\n\"kite\"\n")});
    // READ counts strings from 0, so index 1 is "kite". Both commands stand in one script, so the
    // new tags must be usable without any refresh between them.
    EXPECT_EQ(run("outv pray file \"toy.catalogue\" 7 1 outs \" \" outs read \"Toy Names\" 1"), "0 kite");
    EXPECT_TRUE(fs::exists(user("Catalogue/toy.catalogue")));
}

TEST_F(PrayCommands, categoriesWithoutADirectoryFailTheCheck) {
    addPrayFile("files.agents", {prayBlockBytes("FILE", "x", "x")});
    // These numbers have no install directory, whether they lie between valid ones (8 and 9) or
    // outside them. The block x exists, so the category alone causes the failure.
    for (const char* category : {"0", "8", "9", "12", "-1"})
        EXPECT_TRUE(failedResourceCheck(run(std::string("outv pray file \"x\" ") + category + " 1"),
                                        "!directory.empty()"))
            << category;
    const std::pair<int, const char*> directories[] = {
        {1, "Sounds"},      {2, "Images"},    {3, "Genetics"},      {4, "Body Data"}, {5, "Overlay Data"},
        {6, "Backgrounds"}, {7, "Catalogue"}, {10, "My Creatures"}, {11, "My Agents"}};
    for (auto [category, directory] : directories) {
        // A trial is enough here: it creates the category's directory without writing x, so each
        // number can be matched to its directory.
        EXPECT_EQ(run("outv pray file \"x\" " + std::to_string(category) + " 0"), "0") << category;
        EXPECT_TRUE(fs::is_directory(user(directory))) << directory;
    }
}

TEST_F(PrayCommands, theInstallDirectoryMustBeADirectory) {
    // A plain file takes the directory's name. The path exists but is no directory, so the second
    // half of the check fails, and the file in the way must keep its content.
    writeFile("Images", "a file in the way");
    addPrayFile("files.agents", {prayBlockBytes("FILE", "x", "x")});
    EXPECT_TRUE(
        failedResourceCheck(run("outv pray file \"x\" 2 1"), "fs::exists(dir) && fs::is_directory(dir)"));
    EXPECT_EQ(readBytes(user("Images")), "a file in the way");
}

TEST_F(PrayCommands, aFileInstalledInATickIsFoundInThatTick) {
    addPrayFile("files.agents", {prayBlockBytes("FILE", "ball.c16", "sprite bytes")});
    fs::create_directories(user("Images"));
    // Last changed an hour ago, as an installed game's directories were: the tick checks them
    // for changes from outside once, at the first lookup.
    for (const fs::path& directory : {user(""), user("Images")})
        fs::last_write_time(directory, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // INST keeps the three lookups in one tick. The first asks for BALL.C16, which is neither a
    // file nor a block, and gives 1. The second installs ball.c16 from its block. The third finds
    // that file although its case differs, which works only if the install made the new file known
    // to the lookup.
    install("scrp 2 1 1 9 inst dbg: outv pray file \"BALL.C16\" 2 1 dbg: outv pray file \"ball.c16\" 2 1 "
            "dbg: outv pray file \"BALL.C16\" 2 1 endm");
    auto agent = spawn(2, 1, 1);
    // A timer rate of 1 makes the timer script, event 9, run in the single tick below.
    agent->timerrate = 1;
    testing::internal::CaptureStdout();
    world.tick();
    // Only the first asks for a block: the last finds the installed file in another case.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PRAY FILE: couldn't find block BALL.C16\n");
    EXPECT_EQ(worldtest::outv, (std::vector<int>{1, 0, 0}));
    // The lookup ignores case in the directory and the file name, and returns the path as it is
    // spelled on disk.
    EXPECT_EQ(world.findDataFile("images/BALL.c16"), user("Images/ball.c16").string());
}

// PRAY DEPS.

/// Tags of an agent block with three dependencies: a sprite, a sound and a second sprite.
PrayTags threeDependencies() {
    // Tags come in numbered pairs starting at 1: "Dependency N" names the file and "Dependency
    // Category N" its directory, where 2 is Images and 1 is Sounds. There is no "Agent Type" tag,
    // which the commands accept.
    return {{{"Dependency Count", 3},
             {"Dependency Category 1", 2},
             {"Dependency Category 2", 1},
             {"Dependency Category 3", 2}},
            {{"Dependency 1", "toy.c16"}, {"Dependency 2", "toy.wav"}, {"Dependency 3", "toy2.c16"}}};
}

// Works on its own copy and removes the name from both lists, since integer and string tags may
// share a name.
PrayTags tagsWithout(PrayTags tags, const std::string& name) {
    std::erase_if(tags.integers, [&](const auto& tag) { return tag.first == name; });
    std::erase_if(tags.strings, [&](const auto& tag) { return tag.first == name; });
    return tags;
}

// The old tag is removed first so that the block holds the name once. Negative values are passed
// as their unsigned form, for example 0xffffffff for -1.
PrayTags tagsWith(PrayTags tags, const std::string& name, uint32_t value) {
    tags = tagsWithout(tags, name);
    tags.integers.emplace_back(name, value);
    return tags;
}

TEST_F(PrayCommands, prayDepsGivesTheCodeOfTheFirstUnmetDependency) {
    PrayTags all = threeDependencies();
    // A missing count gives -2. A missing name N gives -(2 + N), so name 2 gives -4. A missing
    // category N gives -(2 + count + N), so with three dependencies category 1 gives -6. The block
    // "fourth" claims four and lacks both tags of the last: the result is -(2 + 4 + 4) = -10 and
    // not -6, so the category is looked up before the name.
    struct depsCase {
        const char* block;
        PrayTags tags;
        const char* expected;
    } cases[] = {
        {"all", all, "0"},
        {"noCategory2", tagsWithout(all, "Dependency Category 2"), "-7"},
        {"noDependency2", tagsWithout(all, "Dependency 2"), "-4"},
        {"noCategory1", tagsWithout(all, "Dependency Category 1"), "-6"},
        {"noDependency3", tagsWithout(all, "Dependency 3"), "-5"},
        {"bare", {}, "-2"},
        {"noCount", tagsWithout(all, "Dependency Count"), "-2"},
        {"none", {{{"Dependency Count", 0}, {"Agent Type", 0}}, {}}, "0"},
        {"fourth", tagsWith(all, "Dependency Count", 4), "-10"},
    };
    // All three files are available as blocks, so the codes depend on the tags alone.
    std::vector<std::string> blocks = {prayBlockBytes("FILE", "toy.c16", "sprite"),
                                       prayBlockBytes("FILE", "toy.wav", "sound", true),
                                       prayBlockBytes("FILE", "toy2.c16", "sprite 2")};
    for (const depsCase& c : cases)
        blocks.push_back(agentBlock(c.block, c.tags));
    addPrayFile("toys.agents", blocks);
    for (const depsCase& c : cases)
        EXPECT_EQ(run(std::string("outv pray deps \"") + c.block + "\" 0"), c.expected) << c.block;
    // This has to be checked before the real install below: the trials must not have written
    // anything.
    EXPECT_FALSE(fs::exists(user("Images/toy.c16")));
    EXPECT_EQ(run("outv pray deps \"all\" 1"), "0");
    EXPECT_EQ(readBytes(user("Images/toy.c16")), "sprite");
    EXPECT_EQ(readBytes(user("Sounds/toy.wav")), "sound");
    EXPECT_EQ(readBytes(user("Images/toy2.c16")), "sprite 2");
}

TEST_F(PrayCommands, prayDepsStopsAtAMissingFileAndKeepsWhatItWrote) {
    addPrayFile("toys.agents",
                {prayBlockBytes("FILE", "toy.c16", "sprite"), agentBlock("toy", threeDependencies())});
    // A positive result is the position of the dependency whose file could not be installed, here
    // 2. The first file is already written and stays; the third is not tried.
    EXPECT_EQ(runWithStdout("outv pray deps \"toy\" 1"), "2 | PRAY FILE: couldn't find block toy.wav\n");
    EXPECT_TRUE(fs::exists(user("Images/toy.c16")));
    EXPECT_FALSE(fs::exists(user("Images/toy2.c16")));
}

TEST_F(PrayCommands, prayDepsChecksItsBlockAndTags) {
    PrayTags all = threeDependencies();
    addPrayFile("toys.agents",
                {agentBlock("typed", tagsWith(all, "Agent Type", 1)),
                 agentBlock("negative", tagsWith(all, "Dependency Count", 0xffffffff)),
                 agentBlock("category12", tagsWith(all, "Dependency Category 1", 12)),
                 agentBlock("categoryMinus", tagsWith(all, "Dependency Category 1", 0xffffffff)),
                 agentBlock("category0", tagsWith(all, "Dependency Category 1", 0))});
    // The count and category stored as 0xffffffff are read as -1. Categories 12 and -1 fail the
    // range check, while 0 passes it and fails later for want of a directory. PRAY INJT meets the
    // same conditions for a missing block and a wrong agent type.
    const std::pair<const char*, const char*> cases[] = {
        {"outv pray deps \"missing\" 0", "i != world.praymanager->blocks.end()"},
        {"outv pray deps \"typed\" 0", "j->second == 0"},
        {"outv pray deps \"negative\" 0", "nodeps >= 0"},
        {"outv pray deps \"category12\" 0", "depcat >= 0 && depcat <= 11"},
        {"outv pray deps \"categoryMinus\" 0", "depcat >= 0 && depcat <= 11"},
        {"outv pray deps \"category0\" 0", "!directory.empty()"},
        {"setv va00 0 outv pray injt \"typed\" 1 va00", "j->second == 0"},
        {"setv va00 0 outv pray injt \"missing\" 1 va00", "i != world.praymanager->blocks.end()"},
    };
    for (auto [text, condition] : cases)
        EXPECT_TRUE(failedResourceCheck(run(text), condition)) << text;
}

// PRAY INJT.

/// An agent block without dependencies and with the scripts given.
std::string scriptBlock(const std::string& name, const std::vector<std::string>& scripts, int count = -1) {
    // A negative count stands for the real number of scripts. A larger count can be given to
    // promise scripts the block does not hold, as the block "gap" does with one script and a count
    // of 2.
    PrayTags tags{{{"Agent Type", 0}, {"Dependency Count", 0}}, {}};
    tags.integers.emplace_back("Script Count", count < 0 ? scripts.size() : static_cast<uint32_t>(count));
    for (size_t i = 0; i < scripts.size(); i++)
        tags.strings.emplace_back("Script " + std::to_string(i + 1), scripts[i]);
    return prayBlockBytes("AGNT", name, prayTagData(tags));
}

TEST_F(PrayCommands, prayInjtCompilesEachScriptAloneAndStopsAtTheFirstFailure) {
    // The first script runs and also adds an event script. The second does not compile because its
    // DOIF has no condition, so even its leading SETV has no effect. The third is never reached.
    addPrayFile("toys.agents",
                {scriptBlock("Bee Hive", {"setv game \"one\" 1 scrp 2 3 4 9 setv game \"fired\" 1 endm",
                                          "setv game \"two\" 1 doif", "setv game \"three\" 1"})});
    testing::internal::CaptureStderr();
    // On failure va00 changes from the integer 5 to a string with the error, which is why it is
    // written with OUTS here.
    std::string out = run("setv va00 5 outv pray injt \"Bee Hive\" 1 va00 outs \"|\" outs va00");
    EXPECT_TRUE(out.starts_with("-2|Script 2 error: ")) << out;
    std::string err = testing::internal::GetCapturedStderr();
    std::string report = run("setv va00 5 outv pray injt \"Bee Hive\" 0 va00 outv va00");
    // The trial gives 0 and leaves va00 at 5, although the second script does not compile: a trial
    // does not report errors in scripts.
    EXPECT_EQ(report, "05");
    // The variable set by script 1 keeps its value, so work done before the failure is not undone.
    EXPECT_EQ(run("outv game \"one\" outs \" \" outv game \"two\" outs \" \" outv game \"three\""), "1 0 0");
    EXPECT_TRUE(world.scriptorium->getScript(2, 3, 4, 9));
    EXPECT_TRUE(err.starts_with("PRAY INJT caught exception trying to inject Bee Hive - PRAY Script 2: "))
        << err;
}

TEST_F(PrayCommands, prayInjtReportsTheCompilersMessage) {
    addPrayFile("toys.agents", {scriptBlock("hive", {"setv game \"one\" 1", "setv game \"two\" 1 doif"})});
    testing::internal::CaptureStderr();
    std::string out = run("setv va00 5 outv pray injt \"hive\" 1 va00 outs \"|\" outs va00");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.starts_with("-2|Script 2 error: ")) << out;
    // Taking off the fixed prefix leaves the compiler's own words, so the test can demand the same
    // message in va00 and on standard error without fixing its wording.
    std::string message = out.substr(std::string("-2|Script 2 error: ").size());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(err, "PRAY INJT caught exception trying to inject hive - PRAY Script 2: " + message + "\n");
    EXPECT_EQ(run("outv game \"one\""), "1");
}

TEST_F(PrayCommands, prayInjtReportsRunErrorsWithTheScriptsSource) {
    addPrayFile("toys.agents",
                {scriptBlock("runner", {"setv game \"one\" 1\nsetv va00 posx"}),
                 scriptBlock("waiter", {"setv game \"waited\" 1 wait 1 setv game \"waited\" 2"})});
    testing::internal::CaptureStderr();
    // Both injections stand in one CAOS text. The second still runs after the first has failed, so
    // a failing script is reported through the result and does not stop the caller.
    std::string out = run("outv pray injt \"runner\" 1 va00 outs \"|\" outs va00 outs \"|\" "
                          "outv pray injt \"waiter\" 1 va01 outs \"|\" outs va01");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.starts_with("-2|Script 1 error: Invalid agent handle: targ")) << out;
    EXPECT_NE(out.find("|-2|Script 1 error: trying to block in a non-blockable script"), std::string::npos)
        << out;
    // A CAOS error is reported in full, naming the script it happened in.
    EXPECT_TRUE(err.starts_with("PRAY INJT caught exception trying to inject runner - PRAY Script 1: "))
        << err;
    EXPECT_NE(err.find("in file runner - PRAY Script 1 near line 2"), std::string::npos) << err;
    EXPECT_NE(
        err.find("PRAY INJT caught exception trying to inject waiter - PRAY Script 1: trying to block in a "
                 "non-blockable script\n"),
        std::string::npos)
        << err;
    // Each variable holds the 1 set before its script failed. "waited" did not become 2, because
    // injected scripts cannot wait and WAIT ended the script.
    EXPECT_EQ(run("outv game \"one\" outv game \"waited\""), "11");
}

TEST_F(PrayCommands, prayInjtCodes) {
    PrayTags noScripts{{{"Dependency Count", 0}}, {}};
    addPrayFile("toys.agents", {agentBlock("bare", {}), agentBlock("noScripts", noScripts),
                                agentBlock("depsMissing", tagsWith(threeDependencies(), "Script Count", 0)),
                                scriptBlock("empty", {}), scriptBlock("gap", {"setv game \"first\" 1"}, 2),
                                scriptBlock("negative", {}, -1),
                                scriptBlock("removal", {"setv game \"in\" 1 rscr setv game \"out\" 1"})});
    // scriptBlock would turn -1 into the number of scripts, which is 0 here, so the negative count
    // is put in by hand. The tags are parsed first so that the value replaced is the one the
    // command reads.
    world.praymanager.blocks.at("negative")->parseTags();
    world.praymanager.blocks.at("negative")->integerValues["Script Count"] = 0xffffffff;
    // Each pair is the result and then va00, which starts at 7. For failed dependencies the result
    // is -3 and va00 holds their code: -2 for "bare" without a count, 1 for the missing first
    // file. "noScripts" passes its dependencies but has no script count, so it also gives -3 while
    // va00 stays 7.
    const std::pair<const char*, const char*> cases[] = {
        {"bare", "-3 -2"}, {"noScripts", "-3 7"}, {"depsMissing", "-3 1"},
        {"empty", "0 7"},  {"removal", "0 7"},
    };
    // The block "depsMissing" prints a message about its missing file; capturing keeps that out of
    // the test log.
    testing::internal::CaptureStdout();
    for (auto [block, expected] : cases)
        EXPECT_EQ(
            run(std::string("setv va00 7 outv pray injt \"") + block + "\" 1 va00 outs \" \" outv va00 "),
            expected)
            << block;
    testing::internal::GetCapturedStdout();
    // A script that is counted but absent gives -1 and its tag name in va00. The scripts before it
    // have already run, as game "first" shows next.
    EXPECT_EQ(run("setv va00 7 outv pray injt \"gap\" 1 va00 outs \" \" outs va00"), "-1 Script 2");
    // The digits are "first", "in" and "out". The last is 0 because RSCR starts the removal part
    // of a script, which an injection does not run.
    EXPECT_EQ(run("outv game \"first\" outv game \"in\" outv game \"out\""), "110");
    EXPECT_TRUE(failedResourceCheck(run("outv pray injt \"negative\" 1 va00"), "noscripts >= 0"));
}

TEST_F(PrayCommands, prayInjtInstallsTheDependenciesFirst) {
    PrayTags tags = threeDependencies();
    tags.integers.emplace_back("Script Count", 1);
    tags.strings.emplace_back("Script 1", "setv game \"ran\" 1");
    addPrayFile("toys.agents",
                {prayBlockBytes("FILE", "toy.c16", "sprite"), prayBlockBytes("FILE", "toy.wav", "s"),
                 prayBlockBytes("FILE", "toy2.c16", "sprite 2", true), agentBlock("toy", tags)});
    // In a trial the result is 0 but the script does not run, so the variable is 0 as well. The
    // real install below gives "01": result 0, and the script has set the variable.
    EXPECT_EQ(run("outv pray injt \"toy\" 0 va00 outv game \"ran\""), "00");
    EXPECT_FALSE(fs::exists(user("Images/toy.c16")));
    EXPECT_EQ(run("outv pray injt \"toy\" 1 va00 outv game \"ran\""), "01");
    EXPECT_EQ(readBytes(user("Images/toy2.c16")), "sprite 2");
}

TEST_F(PrayCommands, gamePackagesInstallTheirFilesAgentsAndEventScripts) {
    // Type, species and file names differ between the two rounds, so agents, scripts and files
    // left by the first cannot make the second succeed.
    for (const char* type : {"DSAG", "AGNT"}) {
        SCOPED_TRACE(type);
        AgentPackage p;
        p.type = type;
        p.name = std::string("Toy ") + type;
        std::string sprite = std::string("toy") + type + ".c16", sound = std::string("toy") + type + ".wav";
        std::string species = p.type == "DSAG" ? "100" : "101";
        // NEW: SIMP takes the sprite name without its extension, so the last four characters are
        // cut off: "toyDSAG.c16" becomes "toyDSAG". The first script creates the agent and adds
        // its timer script; the second only adds the script for event 1.
        p.scripts = {"new: simp 3 7 " + species + " \"" + sprite.substr(0, sprite.size() - 4) +
                         "\" 2 1 500 "
                         "scrp 3 7 " +
                         species + " 9 setv game \"timer\" 1 endm",
                     "scrp 3 7 " + species + " 1 setv game \"activated\" 1 endm"};
        p.files = {{sprite, 2, toySprite(3, 0x1234), true}, {sound, 1, toySound(), false}};
        writeBytes(dataDir.path / "My Agents" / (p.name + ".agents"), agentPackageBytes(p));
        // The package is written without addPrayFile, so the index has to be updated here.
        world.praymanager.update();
        // The output "001" is the trial of the dependencies (0), the injection (0) and one agent
        // of this species. The trial installs nothing, so the files compared below come from PRAY
        // INJT.
        EXPECT_EQ(run("outv pray deps \"" + p.name + "\" 0 outv pray injt \"" + p.name +
                      "\" 1 va00 outv totl 3 7 " + species),
                  "001");
        EXPECT_EQ(readBytes(user("Images/" + sprite)), toySprite(3, 0x1234));
        EXPECT_EQ(readBytes(user("Sounds/" + sound)), toySound());
        uint16_t s = static_cast<uint16_t>(std::stoi(species));
        EXPECT_TRUE(world.scriptorium->getScript(3, 7, s, 9));
        EXPECT_TRUE(world.scriptorium->getScript(3, 7, s, 1));
        // One pass of the loop writes pose 0 and family 3. A second agent of the species would add
        // two more digits.
        EXPECT_EQ(run("enum 3 7 " + species + " outv pose outv fmly next"), "03");
    }
}

// Browsing and reading the index.

class PrayIndex : public PrayCommands {
protected:
    void SetUp() override {
        PrayCommands::SetUp();
        addPrayFile("index.agents",
                    {agentBlock("Bee", {{{"Size", 3}}, {{"Name", "bee"}}}), agentBlock("Cat", {}),
                     agentBlock("Ant", {{{"Legs", 6}}, {{"Colour", "red"}, {"Legs", "six"}}}, "AGNT"),
                     prayBlockBytes("EGGS", "Beetle", prayTagData({{{"Eggs", 9}}, {}}), true),
                     prayBlockBytes("LONE", "alone", prayTagData({}))});
    }
};

// NEXT and PREV go round at the ends, so the block after Cat is Ant, while FORE and BACK give an
// empty string there. A start name that is no block of the type leads to the first block going
// forward and to the last going backward: NEXT from Beetle gives Ant, not Cat. Types are compared
// with their case.
TEST_F(PrayIndex, neighboursAreFoundInNameOrderAmongBlocksOfTheType) {
    const std::pair<const char*, const char*> cases[] = {
        {"next \"AGNT\" \"Bee\"", "Cat"},     {"next \"AGNT\" \"Cat\"", "Ant"},
        {"fore \"AGNT\" \"Cat\"", ""},        {"prev \"AGNT\" \"Ant\"", "Cat"},
        {"back \"AGNT\" \"Ant\"", ""},        {"next \"AGNT\" \"Beetle\"", "Ant"},
        {"prev \"AGNT\" \"\"", "Cat"},        {"fore \"AGNT\" \"\"", "Ant"},
        {"back \"AGNT\" \"Beetle\"", "Cat"},  {"back \"AGNT\" \"Cat\"", "Bee"},
        {"fore \"AGNT\" \"Ant\"", "Bee"},     {"next \"LONE\" \"alone\"", "alone"},
        {"prev \"LONE\" \"alone\"", "alone"}, {"fore \"LONE\" \"alone\"", ""},
        {"next \"NONE\" \"Ant\"", ""},        {"next \"agnt\" \"Ant\"", ""},
        {"next \"EGGS\" \"x\"", "Beetle"},
    };
    for (auto [query, expected] : cases)
        EXPECT_EQ(run(std::string("outs \"[\" outs pray ") + query + " outs \"]\""),
                  std::string("[") + expected + "]")
            << query;
    EXPECT_EQ(run("outv pray coun \"AGNT\" outv pray coun \"EGGS\" outv pray coun \"NONE\""), "310");
    // Upper-case names come before every lower-case one.
    EXPECT_EQ(prayNeighbourBlock("LONE", "", true, true), "alone");
    // With no blocks left, a search that goes round must still end and give an empty string.
    world.praymanager.blocks.clear();
    EXPECT_EQ(run("outs \"[\" outs pray next \"AGNT\" \"Ant\" outs \"]\" outv pray coun \"AGNT\""), "[]0");
}

TEST_F(PrayIndex, testTellsWhereTheBlockIsUntilTheIndexIsRebuilt) {
    EXPECT_EQ(run("outv pray test \"Beetle\" outv pray test \"Cat\" outv pray test \"Nobody\""), "320");
    // Reading a tag changes the answer for Beetle from 3 to 1, and PRAY GARB leaves it at 1. The
    // output "9 11" is the tag's value followed by the two tests.
    EXPECT_EQ(run("outv pray agti \"Beetle\" \"Eggs\" 0 outs \" \" outv pray test \"Beetle\" pray garb 1 "
                  "outv pray test \"Beetle\""),
              "9 11");
    // Rebuilding the index replaces the block that was read, so the answer is 3 again.
    EXPECT_EQ(run("pray refr outv pray test \"Beetle\""), "3");
}

// Ant has "Legs" both as the integer 6 and as the string "six", and each command finds its own. A
// tag of the other kind, or one spelled in another case such as "size", counts as absent and gives
// the caller's default.
TEST_F(PrayIndex, agtiAndAgtsReadOnlyTheirOwnKindOfTag) {
    EXPECT_EQ(
        run("outv pray agti \"Ant\" \"Legs\" -1 outs \" \" outs pray agts \"Ant\" \"Legs\" \"none\" outs \" "
            "\" "
            "outv pray agti \"Ant\" \"Colour\" -1 outs \" \" outs pray agts \"Ant\" \"Colour\" \"none\" "
            "outs \" \" outs pray agts \"Bee\" \"Size\" \"none\" outs \" \" outv pray agti \"Bee\" \"size\" "
            "4"),
        "6 six -1 red none 4");
    // The default stands in for a missing tag only. A missing block fails the check, and block
    // names are matched with their case, so "ant" is not Ant.
    EXPECT_TRUE(failedResourceCheck(run("outv pray agti \"ant\" \"Legs\" 0"),
                                    "i != world.praymanager->blocks.end()"));
    EXPECT_TRUE(failedResourceCheck(run("outs pray agts \"\" \"Legs\" \"\""),
                                    "i != world.praymanager->blocks.end()"));
}

TEST_F(PrayIndex, theFixedAnswersTakeTheirOperandsAndChangeNothing) {
    // The answers run together: 0 for EXPO, 4 for IMPO, 0 for KILL, 1 for MAKE with "hat u" in
    // va00, then 1 for NET: MAKE with its message in va01.
    EXPECT_EQ(run("outv pray expo \"Ant\" outv pray impo \"moniker\" 1 0 outv pray kill \"Ant\" "
                  "outv pray make 1 \"journal\" 2 \"name\" va00 outs va00 outv net: make 1 \"journal\" "
                  "\"user\" va01 "
                  "outs va01"),
              "0401hat u1Networking unsupported.");
    EXPECT_TRUE(fs::exists(dataDir.path / "My Agents/index.agents"));
    // The index is rebuilt from disk, so the count of 3 shows that KILL left Ant in its file and
    // not merely in memory.
    EXPECT_EQ(run("pray refr outv pray coun \"AGNT\""), "3");
    // Operands are still checked for their type, so an integer in place of a string raises an
    // error even though the answer is fixed.
    for (const char* text : {"setv va00 1 outv pray kill va00", "setv va00 1 outv pray expo va00",
                             "setv va01 1 outv net: make 1 va01 \"user\" va00"})
        EXPECT_TRUE(run(text).starts_with("### EXCEPTION: Wrong caosVar type")) << text;
}

} // namespace
