// Catalogue files: syntax, escapes, errors, language selection and the tag queries.
#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"

#include "support/byteFiles.h"
#include "support/tempDir.h"
#include "support/testNames.h"

#include <gtest/gtest.h>

#include <sstream>

using testsupport::TempDir;
using testsupport::writeBytes;

namespace {
// Parses text that is expected to be valid. An exception isn't caught here, so a syntax error
// fails the calling test.
Catalogue parse(const std::string& text) {
    Catalogue c;
    std::istringstream in(text);
    c.parseStream(in);
    return c;
}

// Gives the message of the parse error, or "no error" so that a comparison shows plainly that
// nothing was thrown. The catalogue belongs to the caller, who can then check which entries were
// stored before the failure.
std::string parseError(const std::string& text, Catalogue& c) {
    std::istringstream in(text);
    try {
        c.parseStream(in);
    } catch (catalogueException& e) {
        return e.what();
    }
    return "no error";
}

// For tests that need just the message; the partly filled catalogue is dropped.
std::string parseError(const std::string& text) {
    Catalogue c;
    return parseError(text, c);
}
} // namespace

TEST(Catalogue, TagsArraysAndOverridesKeepTheirValuesInOrder) {
    // Values may follow on the same line or on later ones, and OVERRIDE is accepted after both TAG
    // and ARRAY.
    Catalogue c = parse("TAG \"Agent Help 2 3 4\"\n\"Blue ball\"\n\"A toy\"\n"
                        "ARRAY OVERRIDE \"x\" 5 \"a\" \"b\"\n"
                        "TAG OVERRIDE \"y\" \"1\"\n");
    EXPECT_EQ(c.getTag("Agent Help 2 3 4"), (std::vector<std::string>{"Blue ball", "A toy"}));
    // Looks up the tag "Agent Help 2 3 4" and gives the first of its two values.
    EXPECT_EQ(c.getAgentHelp(2, 3, 4), "Blue ball");
    EXPECT_EQ(c.getTag("x"), (std::vector<std::string>{"a", "b"})); // the declared count is ignored
    EXPECT_EQ(c.getTag("y"), (std::vector<std::string>{"1"}));
    EXPECT_FALSE(c.hasTag("z"));
    EXPECT_THROW(c.getTag("z"), creaturesException);
}

TEST(Catalogue, ALaterDefinitionReplacesTheEarlierList) {
    Catalogue c = parse("ARRAY \"x\" 2 \"a\" \"b\"\nTAG \"x\" \"c\"\n");
    EXPECT_EQ(c.getTag("x"), (std::vector<std::string>{"c"}));
    // Parsing a second stream adds to the same catalogue: "x" is replaced as a whole, not appended
    // to, just as within one stream.
    std::istringstream more("TAG \"x\" \"d\" \"e\"");
    c.parseStream(more);
    EXPECT_EQ(c.getTag("x"), (std::vector<std::string>{"d", "e"}));
    c.reset();
    EXPECT_FALSE(c.hasTag("x"));
}

TEST(Catalogue, ATagWithNoValuesExists) {
    // The second TAG ends the first entry before it has any value. hasTag tells such an empty
    // entry from a missing one, while getAgentHelp gives an empty string for both.
    Catalogue c = parse("TAG \"Agent Help 1 1 1\"\nTAG \"next\" \"v\"");
    EXPECT_TRUE(c.hasTag("Agent Help 1 1 1"));
    EXPECT_TRUE(c.getTag("Agent Help 1 1 1").empty());
    EXPECT_EQ(c.getAgentHelp(1, 1, 1), "");
    EXPECT_EQ(c.getAgentHelp(9, 9, 9), "");
}

TEST(Catalogue, AgentHelpTakesFamilyAndGenusAsBytesAndSpeciesAs16Bits) {
    Catalogue c = parse("TAG \"Agent Help 1 255 65535\" \"wrapped\"");
    // 257 wraps to 1 as a byte, -1 becomes 255 as a byte and 65535 as 16 bits, which together name
    // the tag above.
    EXPECT_EQ(c.getAgentHelp(257, -1, -1), "wrapped");
}

TEST(Catalogue, EscapesAndUnknownEscapesWithTheirWarning) {
    testing::internal::CaptureStderr();
    // The raw string passes the backslashes to the parser untouched. For the unknown \q the
    // backslash is dropped and the q kept, so "a\qb" becomes "aqb".
    Catalogue c = parse(R"(TAG "e" "a\qb" "l\nt\t\\\"")");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unmatched substitution: \\q\n");
    EXPECT_EQ(c.getTag("e"), (std::vector<std::string>{"aqb", "l\nt\t\\\""}));
}

TEST(Catalogue, CommentsRunToTheLineEndWithAnyLineEnds) {
    // Both # and * start a comment, so the quoted "b" and "d" inside them are not values. The last
    // entry shows that tokens need no space between them.
    Catalogue c = parse("# heading\r\nTAG \"x\" \"a\" # not \"b\"\r\n\"c\" * star \"d\"\n\"e\"\r\n"
                        "TAG\"joined\"\"v\"");
    EXPECT_EQ(c.getTag("x"), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(c.getTag("joined"), (std::vector<std::string>{"v"}));
}

TEST(Catalogue, AZeroByteEndsTheInput) {
    // The length is given because a plain literal would stop at the zero byte: 11 characters
    // before it, the zero itself and 12 after it make 24.
    Catalogue c = parse(std::string("TAG \"x\" \"a\"\0 TAG \"y\" \"b\"", 24));
    EXPECT_TRUE(c.hasTag("x"));
    EXPECT_FALSE(c.hasTag("y"));
}

TEST(Catalogue, AnUnclosedStringKeepsTheEarlierEntriesAndNamesTheLastLine) {
    Catalogue c;
    std::string error = parseError("TAG \"one\" \"1\"\nTAG \"two\" \"2\"\nTAG \"three\" \"3\n\nmore", c);
    EXPECT_EQ(error, "Catalogue parse error at line 5: premature end of input");
    EXPECT_TRUE(c.hasTag("one"));
    EXPECT_TRUE(c.hasTag("two"));
    EXPECT_FALSE(c.hasTag("three"));
}

TEST(Catalogue, ANumberWhereAnEntryBeginsIsReportedOnStandardOutput) {
    testing::internal::CaptureStdout();
    std::string error = parseError("42");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Expected TAG or ARRAY, got 5\n");
    EXPECT_EQ(error, "Catalogue parse error at line 1: Expected TAG or ARRAY");
}

struct SyntaxErrorCase {
    const char* text;
    const char* message;
};

// Makes googletest print a row as its quoted text with line ends escaped, instead of as raw bytes.
// It is found by argument lookup, so it has to stay in the namespace of SyntaxErrorCase.
void PrintTo(const SyntaxErrorCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text));
}

class CatalogueSyntaxErrors : public testing::TestWithParam<SyntaxErrorCase> {};

TEST_P(CatalogueSyntaxErrors, GiveTheLineAndTheDetail) {
    // Some rows also make the parser print to standard output; capturing and dropping that keeps
    // the test log readable.
    testing::internal::CaptureStdout();
    EXPECT_EQ(parseError(GetParam().text), GetParam().message);
    testing::internal::GetCapturedStdout();
}

const SyntaxErrorCase catalogueSyntaxErrorCases[] = {
    {"TAG 5", "Catalogue parse error at line 1: Expected string"},
    {"TAG OVERRIDE\nTAG", "Catalogue parse error at line 2: Expected string"},
    {"ARRAY \"x\" \"y\"", "Catalogue parse error at line 1: Expected int"},
    {"ARRAY \"x\"", "Catalogue parse error at line 1: Expected int"},
    {"TAX", "Catalogue parse error at line 1"},
    {"tag \"x\"", "Catalogue parse error at line 1"},
    {"TAG \"x\"\n\n  @", "Catalogue parse error at line 3"},
    {"TAG \"x\" \"a\\", "Catalogue parse error at line 1: premature end of input"},
    {"TAG \"x\" \"two\nlines\" 7", "Catalogue parse error at line 2: Expected TAG or ARRAY"},
    {"OVERRIDE", "Catalogue parse error at line 1: Expected TAG or ARRAY"},
    {"ARRAY \"x\" 99999999999999999999999 TAG 1", "Catalogue parse error at line 1: Expected string"},
};

// Each row is named after the text it parses.
INSTANTIATE_TEST_SUITE_P(Errors, CatalogueSyntaxErrors, testing::ValuesIn(catalogueSyntaxErrorCases),
                         testsupport::rowNames(catalogueSyntaxErrorCases,
                                               [](const SyntaxErrorCase& c) { return c.text; }));

TEST(Catalogue, WildcardTagFallsBackSpeciesThenGenusThenFamily) {
    Catalogue c = parse("TAG \"Agent Help 2 0 0\" TAG \"Agent Help 0 0 0\"");
    // Tries "2 3 4", "2 3 0", "2 0 0" and then "0 0 0", and returns the name of the first tag that
    // exists, not its values.
    EXPECT_EQ(c.findWildcardTag("Agent Help", 2, 3, 4), "Agent Help 2 0 0");
    EXPECT_EQ(c.findWildcardTag("Agent Help", 5, 3, 4), "Agent Help 0 0 0");
    Catalogue specific = parse("TAG \"Agent Help 2 3 0\" TAG \"Agent Help 2 3 4\"");
    EXPECT_EQ(specific.findWildcardTag("Agent Help", 2, 3, 4), "Agent Help 2 3 4");
    EXPECT_EQ(specific.findWildcardTag("Agent Help", 2, 3, 9), "Agent Help 2 3 0");
    // Neither "2 4 4", "2 4 0", "2 0 0" nor "0 0 0" exists here, so the result is empty.
    EXPECT_EQ(specific.findWildcardTag("Agent Help", 2, 4, 4), "");
    EXPECT_EQ(Catalogue().findWildcardTag("Agent Help", 2, 3, 4), "");
}

TEST(CatalogueFiles, AParseErrorIsReportedAndKeepsTheTagsBeforeIt) {
    TempDir dir;
    auto path = writeBytes(dir.path / "bad.catalogue", "TAG \"good\" \"1\"\nARRAY \"bad\" \"x\"\n");
    Catalogue c;
    testing::internal::CaptureStderr();
    c.addFile(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error reading catalogue file " + path.string() +
                  ":\n\tCatalogue parse error at line 2: Expected int\n");
    EXPECT_TRUE(c.hasTag("good"));
    c.addFile(dir.path / "missing.catalogue"); // adds nothing and reports nothing
}

TEST(CatalogueFiles, LanguageFilesStandInForTheGeneralOne) {
    TempDir dir;
    writeBytes(dir.path / "voices.catalogue", "TAG \"voice\" \"general\"");
    writeBytes(dir.path / "voices-de.catalogue", "TAG \"voice\" \"german\"");
    writeBytes(dir.path / "menu-en.catalogue", "TAG \"menu\" \"english\"");
    writeBytes(dir.path / "other.CATALOGUE", "TAG \"upper\" \"x\"");
    writeBytes(dir.path / "notes.txt", "TAG \"text\" \"x\"");
    // A directory whose own name ends in .catalogue; the file inside must not be read.
    writeBytes(dir.path / "sub.catalogue/inner.catalogue", "TAG \"inner\" \"x\"");

    Catalogue german;
    german.readDirectory(dir.path, "de");
    EXPECT_EQ(german.getTag("voice"), (std::vector<std::string>{"german"}));
    // A file for another language is skipped even where no general file could stand in for it.
    EXPECT_FALSE(german.hasTag("menu"));

    Catalogue english;
    english.readDirectory(dir.path, "en");
    EXPECT_EQ(english.getTag("voice"), (std::vector<std::string>{"general"}));
    EXPECT_EQ(english.getTag("menu"), (std::vector<std::string>{"english"}));
    // The extension has to match in case, other extensions are ignored, and subdirectories aren't
    // entered.
    for (const char* tag : {"upper", "text", "inner"})
        EXPECT_FALSE(english.hasTag(tag)) << tag;
}

TEST(CatalogueFiles, FilesAreReadInByteOrderSoTheLaterNameWins) {
    TempDir dir;
    writeBytes(dir.path / "b.catalogue", "TAG \"x\" \"from b\"");
    writeBytes(dir.path / "B.catalogue", "TAG \"x\" \"from B\"");
    writeBytes(dir.path / "a.catalogue", "TAG \"x\" \"from a\"");
    Catalogue c;
    c.readDirectory(dir.path, "en");
    // In byte order "B" (66) comes before "a" (97) and "b" (98), so b.catalogue is read last and
    // its value replaces the other two.
    EXPECT_EQ(c.getTag("x"), (std::vector<std::string>{"from b"}));
    EXPECT_THROW(c.readDirectory(dir.path / "missing", "en"), std::filesystem::filesystem_error);
}
