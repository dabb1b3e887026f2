// Data-file lookup: existence tests, wildcard listings and the case-insensitive single-file lookup.
#include "fileformats/fileLookup.h"

#include "support/byteFiles.h"
#include "support/tempDir.h"
#include "support/testNames.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace {
// Checks file lookup on small directory trees built for each test, from matching a single name up
// to searching several data directories. Wildcard listings return full paths sorted by lower-cased
// name, and the names helper strips the directories so that a test can compare order and spelling
// alone. Single-file lookups return the path as spelled on disk, or an empty string when nothing
// is found. With several data directories the last one is searched first, and no name may lead
// outside them.
std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths)
        out.push_back(fs::path(path).filename().string());
    return out;
}
} // namespace

TEST(FindFilesByWildcard, MatchesWithoutRegardToCaseAndKeepsTheDiskSpelling) {
    TempDir dir;
    writeBytes(dir.path / "Genetics/norn.bondi.48.gen", "");
    writeBytes(dir.path / "Genetics/Norn.Civet.gen", "");
    writeBytes(dir.path / "Genetics/grendel.gen", "");
    writeBytes(dir.path / "Genetics/norn.txt", "");
    auto found = findFilesByWildcard((dir.path / "Genetics").string(), "NORN*.GEN");
    ASSERT_EQ(found.size(), 2u);
    // The order follows the lower-cased names, b before c. By raw bytes Norn.Civet.gen would come
    // first, since N sorts before n.
    EXPECT_EQ(found[0], (dir.path / "Genetics" / "norn.bondi.48.gen").string());
    EXPECT_EQ(found[1], (dir.path / "Genetics" / "Norn.Civet.gen").string());
}

TEST(FindFilesByWildcard, ResultsComeInByteOrderOfTheLowerCasedNames) {
    TempDir dir;
    for (const char* name : {"c.gen", "B.gen", "a.gen"})
        writeBytes(dir.path / name, "");
    EXPECT_EQ(names(findFilesByWildcard(dir.path.string(), "*.gen")),
              (std::vector<std::string>{"a.gen", "B.gen", "c.gen"}));
}

// Both names become a.gen in lower case, and the listing keeps the spelling a.gen. The two files
// can exist side by side only on a case-sensitive file system.
TEST(FindFilesByWildcard, NamesDifferingOnlyInCaseGiveOneResultWhateverTheListingOrder) {
    TempDir dir;
    writeBytes(dir.path / "A.gen", "");
    writeBytes(dir.path / "a.gen", "");
    EXPECT_EQ(names(findFilesByWildcard(dir.path.string(), "*.gen")), (std::vector<std::string>{"a.gen"}));
}

// old.txt is a directory here and is listed because its name matches; inner.txt inside it matches
// too but isn't reached.
TEST(FindFilesByWildcard, ListsSubdirectoriesButDoesNotDescend) {
    TempDir dir;
    writeBytes(dir.path / "Journal/notes.txt", "");
    writeBytes(dir.path / "Journal/old.txt/inner.txt", "");
    EXPECT_EQ(names(findFilesByWildcard((dir.path / "Journal").string(), "*.txt")),
              (std::vector<std::string>{"notes.txt", "old.txt"}));
}

TEST(FindFilesByWildcard, NormalisesTheDirectoryLexically) {
    TempDir dir;
    writeBytes(dir.path / "Sounds/a.wav", "");
    // The directory x doesn't exist, so the path works only if x/.. is removed as text before the
    // disk is asked. The trailing slash must do no harm either.
    auto found = findFilesByWildcard((dir.path / "Sounds" / "." / "x" / "..").string() + "/", "*");
    EXPECT_EQ(names(found), (std::vector<std::string>{"a.wav"}));
}

TEST(FindFilesByWildcard, MissingDirectoryGivesNothingAndAFileThrows) {
    TempDir dir;
    EXPECT_TRUE(findFilesByWildcard((dir.path / "missing").string(), "*").empty());
    auto file = writeBytes(dir.path / "plain", "");
    EXPECT_THROW(findFilesByWildcard(file.string(), "*"), fs::filesystem_error);
}

struct WildcardCase {
    const char* wildcard;
    const char* name;
    bool matches;
};

class WildcardMatching : public testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardMatching, MatchesTheWholeNameOnly) {
    const WildcardCase& c = GetParam();
    // The function takes the name first and the wildcard second, the reverse of the order in the
    // table's rows.
    EXPECT_EQ(wildcardMatches(c.name, c.wildcard), c.matches) << c.wildcard << " against " << c.name;
}

// Only * and ? are special: a dot, brackets, a plus and a backslash stand for themselves, and ?
// needs exactly one character. The row *bc*bc against abcbc matches with the first star as a and
// the second as nothing. The last two rows have twelve stars against a long run of a, where trying
// every split would take very long, above all when the final b is missing.
const WildcardCase wildcardCases[] = {
    {"a?.txt", "ab.txt", true},
    {"a?.txt", "a.txt", false},
    {"a?.txt", "abc.txt", false},
    {"a.b", "axb", false},
    {"a.b", "a.b", true},
    {"*", "", true},
    {"x*", "ax", false},
    {"a b*", "a b c", true},
    {"(x)+[1]", "(x)+[1]", true},
    {"(x)+", "xx", false},
    {"back\\slash", "back\\slash", true},
    {"a]b^c", "a]b^c", true},
    {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
    {"\xc3\xa9*", "e", false},
    {"", "", true},
    {"", "a", false},
    {"?", "", false},
    {"**", "abc", true},
    {"*c", "abcbc", true},
    {"*bc*bc", "abcbc", true},
    {"a*b*c", "aXbYbZc", true},
    {"a*b*c", "aXbYbZcd", false},
    {"*?", "", false},
    {"?*?", "ab", true},
    {"*a*a*a*a*a*a*a*a*a*a*a*a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
    {"*a*a*a*a*a*a*a*a*a*a*a*ab", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
};

std::string describeWildcardCase(const WildcardCase& c) {
    return std::string(c.wildcard) + (c.matches ? " matches " : " does not match ") + c.name;
}

// GoogleTest finds this overload through the namespace of WildcardCase, so it has to stay in the
// same one; it makes a failing row print as a sentence.
void PrintTo(const WildcardCase& c, std::ostream* os) {
    *os << describeWildcardCase(c);
}

INSTANTIATE_TEST_SUITE_P(Wildcards, WildcardMatching, testing::ValuesIn(wildcardCases),
                         testsupport::rowNames(wildcardCases, describeWildcardCase));

// Patterns a script can build: very long, with many stars, or naming other directories. Each is
// answered (quickly: see the wildcard benchmark) and never lists anything outside the directory.
TEST(FindFilesByWildcard, HostilePatternsListOnlyTheirOwnDirectory) {
    TempDir dir;
    const std::string fortyAs(40, 'a');
    for (const std::string& name : {std::string("abc"), std::string("ABC.txt"), fortyAs})
        writeBytes(dir.path / "Journal" / name, "");
    // This file and Other/abc are bait: a pattern that got out of Journal would list them.
    writeBytes(dir.path / "outside.txt", "");
    writeBytes(dir.path / "Other/abc", "");

    std::string twelveStars;
    for (int i = 0; i < 12; i++)
        twelveStars += "*a";
    std::string doubled = "*a";
    // Doubling starts at 2 characters and stops at 262144, so the pattern holds 131072 stars and
    // needs as many letters a, far more than the longest name has.
    while (doubled.size() < 200000)
        doubled += doubled;
    struct Case {
        std::string wildcard;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {std::string(200000, 'a'), {}},
        {std::string(100000, '*') + std::string(100000, 'a'), {}},
        {doubled, {}},
        {twelveStars, {fortyAs}},
        {twelveStars + "b", {}},
        {"../*", {}},
        {"../other/*", {}},
        {"/*", {}},
        {"*", {fortyAs, "abc", "ABC.txt"}},
        {"a?c", {"abc"}},
        {"A?C.*", {"ABC.txt"}},
    };
    // The patterns run to hundreds of thousands of characters, so a failure prints the first 40
    // and the length.
    for (const Case& c : cases)
        EXPECT_EQ(names(findFilesByWildcard((dir.path / "Journal").string(), c.wildcard)), c.found)
            << c.wildcard.substr(0, 40) << " (" << c.wildcard.size() << " characters)";
}

TEST(FileExists, AnyKindOfEntryExists) {
    TempDir dir;
    auto file = writeBytes(dir.path / "Images/a.c16", "");
    EXPECT_TRUE(fileExists(file.string()));
    EXPECT_TRUE(fileExists((dir.path / "Images").string()));
    EXPECT_FALSE(fileExists((dir.path / "Images" / "b.c16").string()));
    EXPECT_TRUE(pathExists(dir.path));
}

TEST(LowerCase, OnlyAsciiLettersChange) {
    // C3 89 is a capital E with an acute accent in UTF-8 and stays as it is.
    EXPECT_EQ(toLowerCase("ABC xyz 09 \xc3\x89"), "abc xyz 09 \xc3\x89");
    // Only the last component is lowered; the directories keep their case.
    EXPECT_EQ(lowerCaseFileName("Dir/Sub/File.GEN"), fs::path("Dir/Sub/file.gen"));
}

TEST(FindFileIgnoringCase, ExactNameFirstThenEachComponentIgnoringCase) {
    TempDir dir;
    writeBytes(dir.path / "Images/Norn.C16", "");
    writeBytes(dir.path / "Body Data/a00a.att", "");
    EXPECT_EQ(findFileIgnoringCase(dir.path, "Images/Norn.C16"), (dir.path / "Images/Norn.C16").string());
    EXPECT_EQ(findFileIgnoringCase(dir.path, "images/norn.c16"), (dir.path / "Images" / "Norn.C16").string());
    EXPECT_EQ(findFileIgnoringCase(dir.path, "BODY DATA/A00A.ATT"),
              (dir.path / "Body Data" / "a00a.att").string());
    EXPECT_EQ(findFileIgnoringCase(dir.path, "images/other.c16"), "");
    EXPECT_EQ(findFileIgnoringCase(dir.path, "missing/norn.c16"), "");
    EXPECT_EQ(findFileIgnoringCase(dir.path / "missing", "x"), "");
}

TEST(FindFileIgnoringCase, PicksTheByteSmallestOfSeveralSpellings) {
    TempDir dir;
    writeBytes(dir.path / "Sounds/abc.wav", "lower");
    writeBytes(dir.path / "Sounds/ABC.wav", "upper");
    EXPECT_EQ(findFileIgnoringCase(dir.path, "Sounds/Abc.wav"), (dir.path / "Sounds" / "ABC.wav").string());
}

// The later directory is tried in full, ignoring case, before the earlier one is looked at, so its
// HIT.wav beats an exact match for hit.wav.
TEST(DataDirectories, TheLastDirectoryWinsEvenWhenOnlyItsCaseDiffers) {
    TempDir first, user;
    writeBytes(first.path / "Sounds/hit.wav", "game");
    writeBytes(user.path / "sounds/HIT.wav", "user");
    std::vector<fs::path> dirs = {first.path, user.path};
    EXPECT_EQ(findFileInDataDirectories(dirs, "Sounds/hit.wav"), (user.path / "sounds" / "HIT.wav").string());
    EXPECT_EQ(findFileInDataDirectories({first.path}, "Sounds/hit.wav"),
              (first.path / "Sounds/hit.wav").string());
    EXPECT_EQ(findFileInDataDirectories(dirs, "Sounds/miss.wav"), "");
    EXPECT_EQ(findFileInDataDirectories({}, "Sounds/hit.wav"), "");
}

TEST(DataDirectories, WildcardSearchConcatenatesTheLastDirectoryFirst) {
    TempDir first, user;
    writeBytes(first.path / "Genetics/norn.gen", "");
    writeBytes(first.path / "Genetics/ettin.gen", "");
    writeBytes(user.path / "genetics/Norn.gen", "");
    std::vector<fs::path> dirs = {first.path, user.path};
    auto found = findFilesInDataDirectories(dirs, "Genetics/", "*.GEN");
    // Names differing only in case are merged within one directory but not across directories, so
    // Norn.gen and norn.gen both appear. Each directory's part is sorted by itself.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (user.path / "genetics" / "Norn.gen").string());
    EXPECT_EQ(names({found[1], found[2]}), (std::vector<std::string>{"ettin.gen", "norn.gen"}));
    EXPECT_TRUE(findFilesInDataDirectories(dirs, "Journal", "*").empty());
}

TEST(DataDirectories, NamesNeverLeaveTheDataDirectories) {
    TempDir root;
    writeBytes(root.path / "secret.txt", "outside");
    writeBytes(root.path / "data/Sounds/hit.wav", "inside");
    std::vector<fs::path> dirs = {root.path / "data"};
    // The second name starts inside Sounds and climbs out again, so looking at the first component
    // alone would not catch it; the third is absolute.
    for (const char* name : {"../secret.txt", "Sounds/../../secret.txt", "/etc/passwd"})
        EXPECT_EQ(findFileInDataDirectories(dirs, name), "") << name;
    EXPECT_TRUE(findFilesInDataDirectories(dirs, "..", "*").empty());
    // A single dot stays inside the directory and must still be accepted.
    EXPECT_NE(findFileInDataDirectories(dirs, "Sounds/./hit.wav"), "");
}
