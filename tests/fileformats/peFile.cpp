// Resources of Windows program files: the header checks, the resource index, string tables and bitmaps.
#include "fileformats/peFile.h"
#include "fileformats/creaturesException.h"
#include "fileformats/streams.h"

#include "support/byteFiles.h"
#include "support/bytes.h"
#include "support/peWriter.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace {
// Opens an image held in memory; the returned peFile owns the stream. The default name is the one
// the expected header errors quote.
peFile pe(const std::string& bytes, const std::string& name = "Creatures2.exe") {
    return peFile(std::make_unique<std::istringstream>(bytes), name);
}

// Returns the text of the error from opening the bytes. When opening succeeds it gives "no error"
// instead of failing, so the caller's comparison shows both texts.
std::string constructionError(const std::string& bytes) {
    try {
        pe(bytes);
    } catch (creaturesException& e) {
        return e.what();
    }
    return "no error";
}

// Lets resource data be compared with string literals and printed readably on failure.
std::string asText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

// The three inputs get one step further each: no "MZ" at all, "MZ" with no offset to a newer
// header, and an offset that leads to a signature other than "PE".
TEST(PeFile, HeaderChecksGiveTheirReasons) {
    const std::string prefix = "couldn't understand PE file \"Creatures2.exe\" ";
    EXPECT_EQ(constructionError(std::string(100, 't')), prefix + "(not a PE file?)");

    // The four bytes at 60 say where the PE header starts. They are zero here, which is taken as a
    // plain DOS program.
    std::string dos = "MZ" + std::string(98, '\0');
    EXPECT_EQ(constructionError(dos), prefix + "(DOS program?)");

    std::string ne = dos;
    // Points the header offset at byte 64, within the 100 bytes, so the reader finds a readable
    // signature there and rejects it for its value, not for its position.
    patch32(ne, 60, 64);
    ne.replace(64, 2, "NE");
    EXPECT_EQ(constructionError(ne), prefix + "(corrupt?)");
}

// A file that can't be opened gets its own wording, apart from the "couldn't understand" of the
// header checks.
TEST(PeFile, OpeningAMissingFileNamesIt) {
    try {
        peFile::open("/nonexistent/Creatures2.exe");
        FAIL() << "opened a missing file";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "couldn't open PE file \"/nonexistent/Creatures2.exe\"");
    }
}

// The resources are written as usual but their section is called ".text". The reader then offers
// none of them, and a lookup gives null rather than an error.
TEST(PeFile, AProgramWithoutResourcesHasNone) {
    peFile file = pe(buildPe({{6, 14, 1033, stringTableData({"a"})}}, ".text").bytes);
    EXPECT_EQ(file.getResource(6, 1033, 14), nullptr);
}

// Entries are written as type, name, language but looked up as type, language, name. The numbers
// are chosen so that mixing up two of them finds nothing.
TEST(PeFile, FindsResourcesByTypeLanguageAndName) {
    std::string bitmap = bitmapResourceData(5, 3);
    std::vector<PeResourceEntry> resources = {{6, 14, 1033, stringTableData({"", "", "", "", "", "hello"})},
                                              {2, 200, 1033, bitmap},
                                              {2, 201, 2057, "british"},
                                              {10, 0x80000010u, 1033, "named"}};
    peFile file = pe(buildPe(resources).bytes);

    peResource* strings = file.getResource(6, 1033, 14);
    ASSERT_NE(strings, nullptr);
    // Six strings were written and sixteen come back, because a string table resource is a block
    // of sixteen; the unused places are empty strings, which keeps "hello" at index 5.
    std::vector<std::string> expected(16);
    expected[5] = "hello";
    EXPECT_EQ(strings->parseStrings(), expected);

    peResource* picture = file.getResource(2, 1033, 200);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size, bitmap.size());
    EXPECT_EQ(asText(picture->data), bitmap);

    EXPECT_EQ(file.getResource(2, 2057, 200), nullptr); // only in language 1033
    EXPECT_EQ(asText(file.getResource(2, 2057, 201)->data), "british");
    // In the resource format a set high bit marks a name stored as text rather than a number. The
    // lookup takes the value with that bit still in it.
    EXPECT_EQ(asText(file.getResource(10, 1033, 0x80000010u)->data), "named");
    // A known type with an unknown name, and below it an unknown type, both give null.
    EXPECT_EQ(file.getResource(6, 1033, 15), nullptr);
    EXPECT_EQ(file.getResource(7, 1033, 14), nullptr);
}

// Changes the file's bytes between two lookups: the second must return the same object with the
// data of the first read.
TEST(PeFile, AResourceIsReadFromTheFileOnce) {
    std::string bytes = buildPe({{2, 1, 1033, "first"}}).bytes;
    // The stream works on the string's own memory, where an istringstream would hold a copy and
    // hide the change made below. The string is declared before the reader and has to outlive it.
    auto in = std::make_unique<spanstream>(bytes.data(), bytes.size());
    peFile file(std::move(in), "x.exe");
    peResource* resource = file.getResource(2, 1033, 1);
    ASSERT_NE(resource, nullptr);
    // Five bytes replace five, so the string keeps its buffer and the stream still looks at valid
    // memory. The offset is the data's position in the file.
    bytes.replace(resource->offset, 5, "later"); // the file changes under the reader
    EXPECT_EQ(file.getResource(2, 1033, 1), resource);
    EXPECT_EQ(asText(resource->data), "first");
}

// Goes through peFile::open, where the other lookups hand in a stream, so the path from a file on
// disk to parsed strings is covered too.
TEST(PeFile, ReadsAProgramFileFromDisk) {
    TempDir dir;
    auto path =
        writeBytes(dir.path / "Creatures2.exe", buildPe({{6, 14, 1033, stringTableData({"word"})}}).bytes);
    peFile file = peFile::open(path);
    ASSERT_NE(file.getResource(6, 1033, 14), nullptr);
    EXPECT_EQ(file.getResource(6, 1033, 14)->parseStrings().front(), "word");
}

TEST(PeResource, StringTablesNarrowCharactersAndStopAtTheEnd) {
    // No program file is involved: the data is set by hand, which allows tables that the writer
    // would not produce.
    peResource resource(0, 0);
    EXPECT_TRUE(resource.parseStrings().empty());
    resource.data = {1}; // below one unit
    EXPECT_TRUE(resource.parseStrings().empty());
    // "Ab" with a high byte on the b, then a length of 5 with only one character left
    resource.data = {2, 0, 'A', 0, 'b', 0x30, 5, 0, 'z', 0, 0};
    // The length 2 takes 'A' and 'b', whose high byte 0x30 is dropped. The length 5 finds only 'z'
    // before a single odd byte, so the string ends there with what it has.
    EXPECT_EQ(resource.parseStrings(), (std::vector<std::string>{"Ab", "z"}));
}

// Numbers without a name, such as 12 between the known 11 and 16, and 0, must give "Unknown".
TEST(ResourceTypeName, NamesTheStandardTypes) {
    const std::map<uint32_t, std::string> expected = {
        {1, "Cursor"},        {2, "Bitmap"},   {3, "Icon"},     {4, "Menu"},        {5, "Dialog"},
        {6, "String"},        {7, "Fontdir"},  {8, "Font"},     {9, "Accelerator"}, {10, "RCData"},
        {11, "MessageTable"}, {16, "Version"}, {12, "Unknown"}, {0, "Unknown"}};
    for (const auto& [type, name] : expected)
        EXPECT_EQ(resourceTypeName(type), name) << type;
}
