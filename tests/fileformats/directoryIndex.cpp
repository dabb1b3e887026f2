// The directory index: listings kept between lookups, checked at most once per tick, not final
// while the directory's time stamp may still hide a change, and updated in place by the
// engine's own changes.
#include "fileformats/directoryIndex.h"

#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace {

/// A directory index of the test's own, over a data directory whose listed directories have
/// time stamps an hour old, as an installed game's have, so that their listings are final.
struct DirectoryIndexTest : testing::Test {
    TempDir data{"index"};
    DirectoryIndex index;

    static void settle(const fs::path& directory) {
        fs::last_write_time(directory, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    std::string find(const std::string& relative) { return index.findIgnoringCase(data.path, relative); }
    std::string path(const std::string& relative) const { return (data.path / relative).string(); }
    /// Runs `lookups` within one tick and gives how many directories they listed.
    template <class F>
    uint64_t listingsDuringTick(F lookups) {
        uint64_t before = index.listingsRead();
        index.beginTick();
        lookups();
        index.endTick();
        return index.listingsRead() - before;
    }
};

TEST_F(DirectoryIndexTest, ListsEachDirectoryOnceAndAnswersFromMemory) {
    for (int i = 0; i < 50; i++)
        writeBytes(data.path / "Images" / ("Part" + std::to_string(i) + ".c16"), "");
    settle(data.path / "Images");
    settle(data.path);
    EXPECT_EQ(listingsDuringTick([&] {
                  EXPECT_EQ(find("images/part7.C16"), path("Images/Part7.c16"));
                  for (int i = 0; i < 20; i++)
                      EXPECT_EQ(find("Images/missing" + std::to_string(i) + ".c16"), "");
                  EXPECT_EQ(index.matching(data.path / "Images", "part1*").size(), 11u);
              }),
              2u);
    // Later ticks check the time stamps and list nothing again while nothing changed.
    EXPECT_EQ(listingsDuringTick([&] { EXPECT_EQ(find("Images/missing.c16"), ""); }), 0u);
    EXPECT_EQ(listingsDuringTick([&] { EXPECT_EQ(index.matching(data.path / "IMAGES", "*").size(), 0u); }),
              1u);
}

TEST_F(DirectoryIndexTest, AFileCopiedInIsFoundFromTheNextTick) {
    writeBytes(data.path / "Journal/old.txt", "");
    settle(data.path / "Journal");
    index.beginTick();
    EXPECT_EQ(find("Journal/new.txt"), "");
    writeBytes(data.path / "Journal/New.txt", "");
    // Within the tick the directory was checked already.
    uint64_t before = index.listingsRead();
    EXPECT_EQ(find("Journal/new.txt"), "");
    EXPECT_EQ(index.listingsRead(), before);
    index.endTick();
    index.beginTick();
    EXPECT_EQ(find("Journal/new.txt"), path("Journal/New.txt"));
    EXPECT_EQ(index.matching(data.path / "Journal", "*.txt"),
              (std::vector<std::string>{path("Journal/New.txt"), path("Journal/old.txt")}));
    index.endTick();
    // Outside ticks every miss checks.
    writeBytes(data.path / "Journal/later.txt", "");
    EXPECT_EQ(find("journal/LATER.TXT"), path("Journal/later.txt"));
}

TEST_F(DirectoryIndexTest, AChangeWithinTheTimeStampsGranularityIsNotMissed) {
    writeBytes(data.path / "Sounds/a.wav", "");
    const fs::path sounds = data.path / "Sounds";
    // Listed no later than its time stamp, as a directory the player is copying into is; the
    // stamp lies ahead so that however slowly the test runs, the listing falls within it.
    fs::last_write_time(sounds, fs::file_time_type::clock::now() + std::chrono::seconds(30));
    index.beginTick();
    EXPECT_EQ(find("Sounds/b.wav"), "");
    index.endTick();
    // A change that leaves the directory's time stamp as it was, as a coarse clock would.
    const fs::file_time_type stamp = fs::last_write_time(sounds);
    writeBytes(sounds / "b.wav", "");
    fs::last_write_time(sounds, stamp);
    index.beginTick();
    EXPECT_EQ(find("Sounds/b.wav"), path("Sounds/b.wav"));
    index.endTick();

    // A listing taken long after the last change is final: only a moved time stamp lists again.
    settle(sounds);
    index.beginTick();
    EXPECT_EQ(find("Sounds/c.wav"), "");
    index.endTick();
    EXPECT_EQ(listingsDuringTick([&] { EXPECT_EQ(find("Sounds/c.wav"), ""); }), 0u);
    writeBytes(sounds / "c.wav", "");
    EXPECT_EQ(listingsDuringTick([&] { EXPECT_EQ(find("Sounds/c.wav"), path("Sounds/c.wav")); }), 1u);
}

TEST_F(DirectoryIndexTest, AFileRemovedOutsideIsNeverGivenOut) {
    writeBytes(data.path / "Sounds/ABC.wav", "");
    writeBytes(data.path / "Sounds/abc.wav", "");
    writeBytes(data.path / "Sounds/hit.wav", "");
    settle(data.path / "Sounds");
    index.beginTick();
    EXPECT_EQ(find("Sounds/hit.wav"), path("Sounds/hit.wav"));
    EXPECT_EQ(find("Sounds/Abc.wav"), path("Sounds/ABC.wav"));
    fs::remove(data.path / "Sounds/hit.wav");
    fs::remove(data.path / "Sounds/ABC.wav");
    // Even within the tick in which the directory was checked.
    EXPECT_EQ(find("Sounds/hit.wav"), "");
    EXPECT_EQ(find("Sounds/Abc.wav"), path("Sounds/abc.wav"));
    index.endTick();
    index.beginTick();
    EXPECT_EQ(index.matching(data.path / "Sounds", "*"), std::vector<std::string>{path("Sounds/abc.wav")});
    index.endTick();
}

TEST_F(DirectoryIndexTest, DirectoriesMadeLaterAreFound) {
    const fs::path user = data.path / "user";
    index.beginTick();
    EXPECT_EQ(index.findIgnoringCase(user, "Images/a/b/Deep.c16"), "");
    EXPECT_TRUE(index.matching(user / "Images", "*").empty());
    index.endTick();
    writeBytes(user / "Images/A/b/deep.c16", "");
    index.beginTick();
    EXPECT_EQ(index.findIgnoringCase(user, "Images/a/b/Deep.c16"), (user / "Images/A/b/deep.c16").string());
    EXPECT_EQ(index.matching(user / "Images", "*"), std::vector<std::string>{(user / "Images/A").string()});
    index.endTick();
}

TEST_F(DirectoryIndexTest, TheEnginesOwnChangesCountAtOnce) {
    writeBytes(data.path / "Journal/old.txt", "");
    settle(data.path / "Journal");
    settle(data.path);
    index.beginTick();
    EXPECT_EQ(find("Journal/new.txt"), "");
    EXPECT_EQ(find("Agents/Deeper/x.txt"), "");

    // Written, and reported, within the tick in which the directories were checked.
    writeBytes(data.path / "Journal/New.txt", "");
    index.noteChanged(data.path / "Journal/New.txt");
    writeBytes(data.path / "Agents/Deeper/X.txt", "");
    index.noteChanged(data.path / "Agents/Deeper/X.txt");
    uint64_t before = index.listingsRead();
    EXPECT_EQ(find("Journal/new.txt"), path("Journal/New.txt"));
    EXPECT_EQ(find("agents/deeper/x.txt"), path("Agents/Deeper/X.txt"));
    // Only the two new directories were listed, on their first use.
    EXPECT_EQ(index.listingsRead() - before, 2u);

    fs::remove(data.path / "Journal/old.txt");
    index.noteChanged(data.path / "Journal/old.txt");
    EXPECT_EQ(index.matching(data.path / "Journal", "*"), std::vector<std::string>{path("Journal/New.txt")});
    index.endTick();
}

TEST_F(DirectoryIndexTest, MissingAndUnlistableDirectoriesAnswerAsTheFileSystemDoes) {
    writeBytes(data.path / "plain", "");
    EXPECT_EQ(find("plain/x"), "");
    EXPECT_TRUE(index.matching(data.path / "missing", "*").empty());
    EXPECT_THROW(index.matching(data.path / "plain", "*"), fs::filesystem_error);
    // Asked again, the answers stay.
    EXPECT_TRUE(index.matching(data.path / "missing", "*").empty());
    EXPECT_THROW(index.matching(data.path / "plain", "*"), fs::filesystem_error);
    // A link to nothing is no exact match, but is still found as a spelling.
    fs::create_symlink(data.path / "nowhere", data.path / "link");
    EXPECT_EQ(find("link"), path("link"));
    EXPECT_EQ(find("LINK"), path("link"));
}

} // namespace
