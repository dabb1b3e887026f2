// The PRAY block index: scanning "My Agents/", precedence of names, failures and loading on demand.
#include "fileformats/prayManager.h"
#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"

#include "support/byteFiles.h"
#include "support/prayWriter.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// The catalogue object outlives a single test, so it is reset both before and after each one;
// otherwise an extension list set by one test would still decide which files the next one indexes.
class PrayManager : public testing::Test {
protected:
    // The manager was built while dirs was still empty, so it has to see this assignment through a
    // reference to the vector. If it took a copy at construction, each scan below would find no
    // directories.
    void SetUp() override {
        catalogue.reset();
        catalogue.setTag("Pray System File Extensions", false, -1, {"agents", "creature"});
        dirs = {first.path, user.path};
    }
    void TearDown() override { catalogue.reset(); }

    /// Runs update and gives what it wrote to the error stream.
    std::string update() {
        // GoogleTest allows one stderr capture at a time, so a test that calls this helper must
        // not have a capture of its own open. Output on stdout passes through uncaught.
        testing::internal::CaptureStderr();
        manager.update();
        return testing::internal::GetCapturedStderr();
    }

    // Throws std::out_of_range when the block isn't indexed, which fails the test. The directory
    // is cut off, so callers can compare with a fixed name although the temporary path differs
    // from run to run.
    std::string fileOf(const std::string& block) {
        return fs::path(manager.blocks.at(block)->filename).filename();
    }

    TempDir first, user;
    std::vector<fs::path> dirs;
    // Declared last because it is constructed from dirs and must be destroyed before it; moving it
    // above dirs would hand it a vector that doesn't exist yet.
    prayManager manager{dirs};
};

std::string simpleFile(const std::string& blockName) {
    return prayFileBytes({prayBlockBytes("FILE", blockName, "data of " + blockName)});
}

} // namespace

// The file on disk would be indexed with the tag in place, so an empty index comes from the
// missing tag alone. This warning goes to stdout, which is why the stderr helper isn't used here.
TEST_F(PrayManager, WithoutTheExtensionsTagNothingIsIndexed) {
    writeBytes(first.path / "My Agents/a.agents", simpleFile("a"));
    catalogue.reset();
    testing::internal::CaptureStdout();
    manager.update();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Catalogue tag \"Pray System File Extensions\" wasn't found, so no PRAY files will be "
              "loaded.\n");
    EXPECT_TRUE(manager.blocks.empty());
}

// Three files define "Ball". b.agents is written first but loses to a.agents, so creation order
// doesn't count. 0.agents sorts before both, yet its directory comes second and it loses too.
// "Bat" is still taken from that file: precedence is settled block by block, not file by file.
TEST_F(PrayManager, TheFirstBlockOfANameWinsInDirectoryThenByteOrder) {
    writeBytes(first.path / "My Agents/b.agents", simpleFile("Ball"));
    writeBytes(first.path / "My Agents/a.agents", simpleFile("Ball"));
    writeBytes(user.path / "My Agents/0.agents",
               prayFileBytes({prayBlockBytes("FILE", "Ball", "user"), prayBlockBytes("FILE", "Bat", "x")}));
    // A shadowed duplicate is normal and must not be reported as an error.
    EXPECT_EQ(update(), "");
    ASSERT_EQ(manager.blocks.size(), 2u);
    EXPECT_EQ(fileOf("Ball"), "a.agents");
    EXPECT_EQ(fileOf("Bat"), "0.agents");
    const prayBlock& ball = *manager.blocks.at("Ball");
    EXPECT_EQ(ball.type, "FILE");
    EXPECT_EQ(ball.name, "Ball");
    // Indexing only records where a block is; its data waits for load or parseTags.
    EXPECT_FALSE(ball.isLoaded);
}

// The extension is compared with its case, unlike the directory name "My Agents", and
// subdirectories aren't entered. Files passed over in this way cause no error output.
TEST_F(PrayManager, OnlyListedExtensionsCountExactly) {
    writeBytes(first.path / "My Agents/a.AGENTS", simpleFile("upper"));
    writeBytes(first.path / "My Agents/b.creature", simpleFile("creature"));
    writeBytes(first.path / "My Agents/c.txt", simpleFile("text"));
    writeBytes(first.path / "My Agents/noextension", simpleFile("bare"));
    writeBytes(first.path / "My Agents/deeper/d.agents", simpleFile("deeper"));
    EXPECT_EQ(update(), "");
    EXPECT_EQ(manager.blocks.size(), 1u);
    EXPECT_TRUE(manager.blocks.count("creature"));

    // Replacing the tag takes effect at the next update, which drops the "creature" block because
    // its extension is no longer listed.
    catalogue.setTag("Pray System File Extensions", false, -1, {""});
    update();
    EXPECT_EQ(manager.blocks.size(), 1u);
    EXPECT_TRUE(manager.blocks.count("bare"));
}

TEST_F(PrayManager, MyAgentsIsFoundWhateverItsCase) {
    writeBytes(first.path / "my agents/a.agents", simpleFile("lower"));
    update();
    EXPECT_TRUE(manager.blocks.count("lower"));
}

TEST_F(PrayManager, ABadFileIsReportedAndTheOthersStillLoad) {
    auto bad = writeBytes(first.path / "My Agents/a.agents", "NOPE");
    // The second block's name holds a byte CP-1252 leaves unassigned: the whole file is skipped.
    auto badName = writeBytes(
        first.path / "My Agents/b.agents",
        prayFileBytes({prayBlockBytes("FILE", "fine", "x"), prayBlockBytes("FILE", "bad\x81", "y")}));
    // Writing a file below c.agents makes c.agents itself a directory with a listed extension. The
    // scan must report it like a broken file rather than stop there or descend into it.
    auto directory = writeBytes(first.path / "My Agents/c.agents/inside", "");
    // Sorted after the three failing entries, so it is indexed only if the scan carries on past
    // each of them.
    writeBytes(first.path / "My Agents/d.agents", simpleFile("good"));
    std::string errors = update();
    EXPECT_NE(errors.find("PRAY file \"" + bad.string() + "\" failed to load: bad magic of PRAY file"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("PRAY file \"" + badName.string() + "\" failed to load: "), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Unsupported CP-1252 character 129"), std::string::npos) << errors;
    EXPECT_NE(errors.find("PRAY file \"" + directory.parent_path().string() + "\" failed to load: "),
              std::string::npos)
        << errors;
    // "fine" was read correctly before the bad name in the same file, yet must not remain: a
    // file's blocks enter the index together or not at all.
    EXPECT_EQ(manager.blocks.size(), 1u);
    EXPECT_TRUE(manager.blocks.count("good"));
}

TEST_F(PrayManager, BlocksLoadTheirDataAndTagsOnDemand) {
    std::string tags = prayTagData({{{"Script Count", 1}}, {{"Script 1", "inst"}}});
    // Blocks are keyed by name alone. The second "Agent" has another type but is still shadowed by
    // the first, so three blocks give two entries.
    writeBytes(first.path / "My Agents/a.agents",
               prayFileBytes({prayBlockBytes("AGNT", "Agent", tags, true),
                              prayBlockBytes("FILE", "Agent", "shadowed"),
                              prayBlockBytes("FILE", "a.c16", "pixels", true)}));
    update();
    ASSERT_EQ(manager.blocks.size(), 2u);
    prayBlock& agent = *manager.blocks.at("Agent");
    EXPECT_TRUE(agent.isCompressed);
    // No load() comes first: parseTags fetches the data itself when it isn't there yet.
    agent.parseTags();
    EXPECT_TRUE(agent.isLoaded);
    EXPECT_TRUE(agent.tagsParsed);
    // The buffer holds the unpacked bytes, although the block is stored compressed.
    EXPECT_EQ(std::string(agent.buffer.begin(), agent.buffer.end()), tags);
    EXPECT_EQ(agent.integerValues.at("Script Count"), 1u);
    EXPECT_EQ(agent.stringValues.at("Script 1"), "inst");

    prayBlock& file = *manager.blocks.at("a.c16");
    file.load();
    EXPECT_EQ(std::string(file.buffer.begin(), file.buffer.end()), "pixels");
}

TEST_F(PrayManager, UpdateRebuildsFromWhatIsThereNow) {
    auto path = writeBytes(first.path / "My Agents/a.agents", simpleFile("gone"));
    update();
    // Loading the old block first lets the last check show that no loaded state is carried over
    // into the new index.
    manager.blocks.at("gone")->load();
    fs::remove(path);
    writeBytes(first.path / "My Agents/b.agents", simpleFile("new"));
    update();
    EXPECT_EQ(manager.blocks.size(), 1u);
    EXPECT_FALSE(manager.blocks.at("new")->isLoaded);
}

// The index keeps the path and not an open file, so the file is opened again at load time and its
// absence shows up only then.
TEST_F(PrayManager, AFileDeletedAfterIndexingFailsTheLoad) {
    auto path = writeBytes(first.path / "My Agents/a.agents", simpleFile("Ball"));
    update();
    fs::remove(path);
    try {
        manager.blocks.at("Ball")->load();
        FAIL() << "loaded a deleted file";
    } catch (creaturesException& e) {
        EXPECT_EQ(std::string(e.what()), "couldn't open PRAY file \"" + path.string() + "\"");
    }
}

TEST_F(PrayManager, ABlockThatVanishedFromItsFileCannotLoad) {
    auto path = writeBytes(first.path / "My Agents/a.agents", simpleFile("Ball"));
    update();
    // The file is still readable and well formed, but now holds "Other". The load must look for
    // the recorded block again rather than hand out whatever data the file has now.
    writeBytes(first.path / "My Agents/a.agents", simpleFile("Other"));
    try {
        manager.blocks.at("Ball")->parseTags();
        FAIL() << "loaded a vanished block";
    } catch (creaturesException& e) {
        EXPECT_EQ(std::string(e.what()), "Couldn't load FILE block 'Ball' from file '" + path.string() + "'");
    }
}

TEST_F(PrayManager, AFailedLoadIsReportedEveryTimeNotTakenForEmptyData) {
    std::string data = "0123456789";
    // "broken" is marked as compressed, but its bytes are plain digits that can't be unpacked.
    // "tags" has one readable byte, too few for a tag table, so it fails one step later.
    writeBytes(first.path / "My Agents/a.agents",
               prayFileBytes({prayBlockRawBytes("FILE", "broken", 10, 10, 1, data),
                              prayBlockRawBytes("AGNT", "tags", 1, 1, 0, "x")}));
    update();
    prayBlock& broken = *manager.blocks.at("broken");
    // The second attempt matters: a block that marked itself loaded before failing would return
    // quietly the next time, with an empty buffer that looks like real data.
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_THROW(broken.load(), creaturesException);
        EXPECT_FALSE(broken.isLoaded);
        EXPECT_TRUE(broken.buffer.empty());
    }
    prayBlock& tags = *manager.blocks.at("tags");
    // After the first attempt the data is already loaded, so the second goes straight to parsing
    // and must fail there again.
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_THROW(tags.parseTags(), creaturesException);
        EXPECT_FALSE(tags.tagsParsed);
    }
    EXPECT_TRUE(tags.isLoaded); // its data itself was fine
}

TEST(PrayInstallDirectory, MapsFileTypesToDirectories) {
    const std::map<int, std::string> expected = {{0, ""},
                                                 {1, "Sounds/"},
                                                 {2, "Images/"},
                                                 {3, "Genetics/"},
                                                 {4, "Body Data/"},
                                                 {5, "Overlay Data/"},
                                                 {6, "Backgrounds/"},
                                                 {7, "Catalogue/"},
                                                 {8, ""},
                                                 {9, ""},
                                                 {10, "My Creatures/"},
                                                 {11, "My Agents/"},
                                                 {12, ""},
                                                 {-1, ""}};
    // The keys reach one below and one beyond the types 0 to 11, so the function must also answer
    // for numbers out of range. The streamed type tells which row failed.
    for (const auto& [type, directory] : expected)
        EXPECT_EQ(prayInstallDirectory(type), directory) << type;
}
