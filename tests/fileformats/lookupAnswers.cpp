// The answers of the data-file lookups over a game directory and a user directory: which
// spelling a name finds, which directory wins, what wildcard listings hold and in what order,
// and that the answers follow files added and removed behind the lookups' back.
#include "fileformats/fileLookup.h"

#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace {

/// A game directory and a user directory (the last data directory) shaped as the games ship them.
struct LookupAnswers : testing::Test {
    TempDir game{"answers-game"}, user{"answers-user"};
    std::vector<fs::path> dirs{game.path, user.path};

    void SetUp() override {
        for (const char* name :
             {"Images/Abc.c16", "Images/ABC.c16", "Images/abc.C16", "Images/Norn.C16",
              "Images/Sub/Deep/Foo.c16", "Sounds/hit.wav", "Body Data/a00a.att", "Genetics/norn.bondi.48.gen",
              "Genetics/Norn.Civet.gen", "Genetics/G", "plain.txt"})
            writeBytes(game.path / name, "");
        writeBytes(user.path / "sounds/HIT.wav", "");
        fs::create_directories(user.path / "images");
    }

    /// "game:" or "user:" and a path below that directory, as the expected answers are written.
    std::string place(const std::string& expected) const {
        if (expected.empty())
            return expected;
        const fs::path& root = expected.starts_with("game:") ? game.path : user.path;
        return (root / expected.substr(5)).string();
    }
};

struct SingleCase {
    const char* name;
    const char* found; // "" when nothing is found
};

const SingleCase singleCases[] = {
    {"Images/Norn.C16", "game:Images/Norn.C16"},
    {"images/NORN.c16", "game:Images/Norn.C16"},
    // Of several spellings the byte-smallest; the exact one when it is there.
    {"images/abc.c16", "game:Images/ABC.c16"},
    {"Images/Abc.c16", "game:Images/Abc.c16"},
    {"Images/abc.C16", "game:Images/abc.C16"},
    // The user directory is searched first and wins even when only the case matches.
    {"Sounds/hit.wav", "user:sounds/HIT.wav"},
    {"SOUNDS/HIT.WAV", "user:sounds/HIT.wav"},
    {"images/sub/deep/FOO.C16", "game:Images/Sub/Deep/Foo.c16"},
    {"Body Data/A00A.ATT", "game:Body Data/a00a.att"},
    // The exact name comes back as it was joined; a found one as it was walked.
    {"Images/Sub/", "game:Images/Sub/"},
    {"images/sub/", "game:Images/Sub"},
    {"Images/./Norn.C16", "game:Images/./Norn.C16"},
    {"Sounds/./hit.wav", "user:sounds/./HIT.wav"},
    {"Images//Norn.C16", "game:Images//Norn.C16"},
    // A file asked for as a directory is found as the file.
    {"plain.txt/", "game:plain.txt"},
    {"Images/missing.c16", ""},
    {"Missing/Norn.C16", ""},
    {"Images/Norn.C16/x", ""},
    {"../answers", ""},
    {"/etc/passwd", ""},
};

TEST_F(LookupAnswers, SingleFiles) {
    for (const SingleCase& c : singleCases)
        EXPECT_EQ(findFileInDataDirectories(dirs, c.name), place(c.found)) << c.name;
}

struct WildcardCase {
    const char* subdirectory;
    const char* wildcard;
    std::vector<std::string> found;
};

TEST_F(LookupAnswers, WildcardListings) {
    const WildcardCase cases[] = {
        // Names differing only in case give one entry, the byte-largest spelling.
        {"Images/", "abc*", {"game:Images/abc.C16"}},
        {"Images", "*.c16", {"game:Images/abc.C16", "game:Images/Norn.C16"}},
        // In byte order of the lower-cased names; a directory spelt with its trailing separator
        // leaves out names of one byte.
        {"Genetics/", "*", {"game:Genetics/norn.bondi.48.gen", "game:Genetics/Norn.Civet.gen"}},
        {"genetics",
         "*",
         {"game:Genetics/G", "game:Genetics/norn.bondi.48.gen", "game:Genetics/Norn.Civet.gen"}},
        {"Sounds", "*.WAV", {"user:sounds/HIT.wav", "game:Sounds/hit.wav"}},
        {"Images/Sub", "*", {"game:Images/Sub/Deep"}},
        {"Journal/", "*", {}},
        {"..", "*", {}},
    };
    for (const WildcardCase& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& found : c.found)
            expected.push_back(place(found));
        EXPECT_EQ(findFilesInDataDirectories(dirs, c.subdirectory, c.wildcard), expected)
            << c.subdirectory << " " << c.wildcard;
    }
}

TEST_F(LookupAnswers, FilesAddedBetweenLookupsAreFound) {
    ASSERT_EQ(findFileInDataDirectories(dirs, "Images/New.c16"), "");
    ASSERT_EQ(findFileInDataDirectories(dirs, "Journal/notes.txt"), "");
    writeBytes(game.path / "Images/new.C16", "");
    writeBytes(user.path / "Journal/Notes.txt", "");
    EXPECT_EQ(findFileInDataDirectories(dirs, "Images/New.c16"), place("game:Images/new.C16"));
    EXPECT_EQ(findFileInDataDirectories(dirs, "Journal/notes.txt"), place("user:Journal/Notes.txt"));
    EXPECT_EQ(findFilesInDataDirectories(dirs, "journal", "*.TXT"),
              std::vector<std::string>{place("user:Journal/Notes.txt")});
    // A byte-smaller spelling, and then the exact one, take over as they arrive.
    writeBytes(game.path / "Images/NEW.c16", "");
    EXPECT_EQ(findFileInDataDirectories(dirs, "Images/New.c16"), place("game:Images/NEW.c16"));
    writeBytes(game.path / "Images/New.c16", "");
    EXPECT_EQ(findFileInDataDirectories(dirs, "Images/New.c16"), place("game:Images/New.c16"));
    // The user directory now wins for a name it did not have.
    writeBytes(user.path / "images/norn.c16", "");
    EXPECT_EQ(findFileInDataDirectories(dirs, "Images/Norn.C16"), place("user:images/norn.c16"));
}

TEST_F(LookupAnswers, FilesRemovedBetweenLookupsAreNotGivenOut) {
    ASSERT_EQ(findFileInDataDirectories(dirs, "Images/Abc.c16"), place("game:Images/Abc.c16"));
    ASSERT_EQ(findFileInDataDirectories(dirs, "Sounds/hit.wav"), place("user:sounds/HIT.wav"));
    fs::remove(game.path / "Images/Abc.c16");
    fs::remove(user.path / "sounds/HIT.wav");
    EXPECT_EQ(findFileInDataDirectories(dirs, "Images/Abc.c16"), place("game:Images/ABC.c16"));
    EXPECT_EQ(findFileInDataDirectories(dirs, "Sounds/hit.wav"), place("game:Sounds/hit.wav"));
    EXPECT_EQ(findFilesInDataDirectories(dirs, "Sounds", "*"),
              std::vector<std::string>{place("game:Sounds/hit.wav")});
    fs::remove_all(game.path / "Images/Sub");
    EXPECT_EQ(findFileInDataDirectories(dirs, "Images/Sub/Deep/Foo.c16"), "");
    EXPECT_EQ(findFilesInDataDirectories(dirs, "Images/Sub", "*"), std::vector<std::string>{});
}

TEST_F(LookupAnswers, ADataDirectoryMadeLaterIsFound) {
    TempDir root{"answers-later"};
    std::vector<fs::path> later{root.path / "data"};
    EXPECT_EQ(findFileInDataDirectories(later, "Images/x.c16"), "");
    EXPECT_EQ(findFilesInDataDirectories(later, "Images", "*"), std::vector<std::string>{});
    writeBytes(root.path / "data/IMAGES/X.C16", "");
    EXPECT_EQ(findFileInDataDirectories(later, "Images/x.c16"), (root.path / "data/IMAGES/X.C16").string());
    EXPECT_EQ(findFilesInDataDirectories(later, "Images", "*"),
              std::vector<std::string>{(root.path / "data/IMAGES/X.C16").string()});
}

} // namespace
