// The PRAY file reader: indexing, names, data (stored and compressed) and tags.
#include "fileformats/creaturesException.h"
#include "fileformats/prayFileReader.h"

#include "support/bytes.h"
#include "support/errors.h"
#include "support/prayWriter.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace {
// Block data comes back as unsigned bytes; this turns the expected text into the same type.
std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Serves both as the content of a block and as the raw data expected back from it, so the two
// can't drift apart.
std::string agentTags() {
    return prayTagData({{{"Agent Type", 0}, {"Script Count", 1}},
                        {{"Agent Description", "A ball"}, {"Script 1", "inst\nendm\n"}}});
}
} // namespace

// The end of the file right after the magic is a valid end, not an error. By contrast, a header
// that has begun and breaks off is refused.
TEST(PrayFile, JustTheMagicHasNoBlocks) {
    std::istringstream in("PRAY");
    prayFileReader reader(in, "empty.agents");
    EXPECT_EQ(reader.getBlockCount(), 0u);
}

// Mixes stored and compressed blocks and asks for them out of order, so an answer that depends on
// where the previous read left the stream would come out wrong.
TEST(PrayFile, BlocksAreIndexedAndReadInAnyOrder) {
    std::string png(300, 'p');
    // The last argument asks for compression: blocks 0 and 2 are compressed, 1 and 3 stored.
    std::istringstream in(prayFileBytes(
        {prayBlockBytes("AGNT", "Ball", agentTags(), true), prayBlockBytes("FILE", "ball.c16", png),
         prayBlockBytes("FILE", "ball.wav", "RIFFdata", true), prayBlockBytes("AB", "short", "")}));
    prayFileReader reader(in, "ball.agents");
    ASSERT_EQ(reader.getBlockCount(), 4u);

    // Starts with the third block, so its data has to be found without the earlier ones having
    // been read.
    EXPECT_EQ(reader.getBlockRawData(2), bytesOf("RIFFdata"));
    // The type field is four bytes wide; a shorter type comes back without its padding.
    EXPECT_EQ(reader.getBlockType(3), "AB");
    EXPECT_EQ(reader.getBlockName(1), "ball.c16");
    EXPECT_EQ(reader.getBlockRawData(1), bytesOf(png));
    EXPECT_TRUE(reader.getBlockIsCompressed(0));
    EXPECT_FALSE(reader.getBlockIsCompressed(1));
    // Must equal the data before compression, so this covers the inflating as well.
    EXPECT_EQ(reader.getBlockRawData(0), bytesOf(agentTags()));
    EXPECT_TRUE(reader.getBlockRawData(3).empty());
    EXPECT_EQ(reader.getBlockType(0), "AGNT");
    EXPECT_EQ(reader.getBlockName(0), "Ball");

    // Integer tags come first in the pair, string tags second. They are read after the raw data of
    // the same block, which must not disturb them.
    auto [integers, strings] = reader.getBlockTags(0);
    EXPECT_EQ(integers, (std::map<std::string, uint32_t>{{"Agent Type", 0}, {"Script Count", 1}}));
    EXPECT_EQ(strings, (std::map<std::string, std::string>{{"Agent Description", "A ball"},
                                                           {"Script 1", "inst\nendm\n"}}));
    // asked again, the same answers
    EXPECT_EQ(reader.getBlockTags(0).first.size(), 2u);
}

// Compressing nothing still gives a few bytes of zlib stream, so the stored size is not zero while
// the inflated size is.
TEST(PrayFile, ACompressedEmptyBlockInflatesToNothing) {
    std::istringstream in(prayFileBytes({prayBlockBytes("FILE", "empty", "", true)}));
    prayFileReader reader(in, "x.agents");
    EXPECT_TRUE(reader.getBlockRawData(0).empty());
}

// Covers four names: one that fills its field, one in CP-1252, one already in UTF-8 and one with a
// byte order mark.
TEST(PrayFile, NamesComeOutAsUtf8) {
    // 128 characters fill the name field completely and leave no room for a terminating zero.
    std::string longName(128, 'n');
    std::istringstream in(prayFileBytes(
        {prayBlockBytes("FILE", longName, "x"), prayBlockBytes("FILE", "caf\xe9", "y"),
         prayBlockBytes("FILE", "caf\xc3\xa9", "z"), prayBlockBytes("FILE", "\xef\xbb\xbfsig", "")}));
    prayFileReader reader(in, "names.agents");
    EXPECT_EQ(reader.getBlockName(0), longName);
    EXPECT_EQ(reader.getBlockRawData(0), bytesOf("x")); // the name's missing zero does not shift the data
    // A lone 0xe9 is not valid UTF-8, so it is read as CP-1252 and becomes the two bytes c3 a9.
    EXPECT_EQ(reader.getBlockName(1), "caf\xc3\xa9");
    // These bytes are already UTF-8 and stay as they are; converting them again would turn the one
    // letter into two.
    EXPECT_EQ(reader.getBlockName(2), "caf\xc3\xa9");
    // The UTF-8 byte order mark, ef bb bf, is dropped from the front of the name.
    EXPECT_EQ(reader.getBlockName(3), "sig");
}

// The literals are split before the "e" because a hex escape takes in all the hex digits that
// follow it, and "e" is one. The integer value is the largest a tag can hold and must not come
// back negative or cut.
TEST(PrayFile, TagNamesAndValuesComeOutAsUtf8) {
    std::istringstream in(prayFileBytes({prayBlockBytes("AGNT", "a",
                                                        prayTagData({{{"Gr\xf6\xdf"
                                                                       "e",
                                                                       0xffffffffu}},
                                                                     {{"Name", "Ren\xe9"},
                                                                      {"Gr\xf6\xdf"
                                                                       "e",
                                                                       "s"}}}))}));
    prayFileReader reader(in, "tags.agents");
    auto [integers, strings] = reader.getBlockTags(0);
    EXPECT_EQ(integers.at("Gr\xc3\xb6\xc3\x9f"
                          "e"),
              0xffffffffu);
    EXPECT_EQ(strings.at("Name"), "Ren\xc3\xa9");
    EXPECT_EQ(strings.at("Gr\xc3\xb6\xc3\x9f"
                         "e"),
              "s"); // an integer and a string tag may share a name
}

// The repeated integer tag collapses into one entry, while two values for one string tag are
// refused, since neither could be preferred.
TEST(PrayFile, ARepeatedTagIsAcceptedOnlyWithTheSameValue) {
    std::istringstream same(prayFileBytes(
        {prayBlockBytes("AGNT", "a", prayTagData({{{"Script Count", 3}, {"Script Count", 3}}, {}}))}));
    prayFileReader sameReader(same, "same.agents");
    EXPECT_EQ(sameReader.getBlockTags(0).first.at("Script Count"), 3u);

    std::istringstream differs(prayFileBytes(
        {prayBlockBytes("AGNT", "a", prayTagData({{}, {{"Script 1", "x"}, {"Script 1", "y"}}}))}));
    prayFileReader differsReader(differs, "differs.agents");
    // Opening the file succeeded; the error comes only when the tags are read. Offset 0x4 is the
    // first block's position, right after the four-byte magic.
    EXPECT_EQ(errorOf([&] { differsReader.getBlockTags(0); }),
              "Duplicate tag \"Script 1\" (differs.agents, block \"a\" at offset 0x4)");
}

// The eight bytes are two 32-bit counts of zero, one for the integer tags and one for the string
// tags. Both must be present: four zero bytes alone are refused as cut short.
TEST(PrayFile, EightZeroBytesAreTwoEmptyTagMaps) {
    std::istringstream in(prayFileBytes({prayBlockBytes("AGNT", "a", std::string(8, '\0'))}));
    prayFileReader reader(in, "x.agents");
    auto [integers, strings] = reader.getBlockTags(0);
    EXPECT_TRUE(integers.empty());
    EXPECT_TRUE(strings.empty());
}

// A failed read of one block must not leave the stream or the index in a state that spoils the
// next read.
TEST(PrayFile, ErrorsOfOneBlockLeaveTheOthersReadable) {
    // The first block is marked as stored yet gives 4 and 5 as its two sizes, which must be equal
    // without compression. Its 4 bytes of data match the first size, so the second block is still
    // found where it belongs.
    std::istringstream in(prayFileBytes(
        {prayBlockRawBytes("FILE", "bad", 4, 5, 0, "abcd"), prayBlockBytes("FILE", "good", "ok")}));
    prayFileReader reader(in, "mixed.agents");
    ASSERT_EQ(reader.getBlockCount(), 2u);
    EXPECT_EQ(errorOf([&] { reader.getBlockRawData(0); }),
              "Size doesn't match compressed size for uncompressed block. (mixed.agents, block \"bad\" at "
              "offset 0x4)");
    EXPECT_EQ(reader.getBlockRawData(1), bytesOf("ok"));
}

// All three blocks are indexed first and fail one by one when read. The packed data inflates to
// 100 bytes, so a claim of 110 is left unfilled and a claim of 90 overflows; the third block is
// not zlib data at all.
TEST(PrayFile, DecompressionOutcomesNameTheBlock) {
    std::string data(100, 'z');
    std::string packed = zlibCompress(data);
    std::istringstream in(prayFileBytes({prayBlockRawBytes("FILE", "larger", packed.size(), 110, 1, packed),
                                         prayBlockRawBytes("FILE", "smaller", packed.size(), 90, 1, packed),
                                         prayBlockRawBytes("FILE", "corrupt", 6, 100, 1, "nozlib")}));
    prayFileReader reader(in, "z.agents");
    EXPECT_EQ(errorOf([&] { reader.getBlockRawData(0); }),
              "Decompressed data is not the correct size. (z.agents, block \"larger\" at offset 0x4)");
    // Only the start of the message is compared, because the offset after it depends on how long
    // the compressed data turned out. Searching backwards from position 0 can match nowhere but
    // there, so a result of 0 means the message begins with the text.
    EXPECT_EQ(
        errorOf([&] {
            reader.getBlockRawData(1);
        }).rfind("Out of buffer space while decompressing PRAY block \"smaller\" (z.agents, offset 0x", 0),
        0u);
    EXPECT_EQ(errorOf([&] {
                  reader.getBlockRawData(2);
              }).rfind("Corrupt data while decompressing PRAY block \"corrupt\"", 0),
              0u);
}

// A string is a 32-bit length followed by that many bytes. Failure is reported through the
// stream's state, so a caller has to test the stream and not the returned text.
TEST(PrayFile, ReadPrayStringFailsTheStreamWithoutAllocatingForAHugeLength) {
    std::istringstream good(le32(3) + "abcdef");
    // The length 3 takes "abc" and leaves "def" unread.
    EXPECT_EQ(readPrayString(good), "abc");
    EXPECT_TRUE(good);

    // The length claims almost 4 GiB and three bytes follow. The result is empty rather than the
    // partial "abc", and the stream is left failed.
    std::istringstream huge(le32(0xffffffffu) + "abc");
    EXPECT_EQ(readPrayString(huge), "");
    EXPECT_FALSE(huge);

    // Without even a length to read, the stream must fail as well, or a caller would take the
    // result for a genuine empty string.
    std::istringstream empty("");
    readPrayString(empty);
    EXPECT_FALSE(empty);
}
