// Damaged files of every format: each must give a creaturesException naming the file, never a crash,
// a read out of bounds or a huge allocation.
#include "fileformats/cobFile.h"
#include "fileformats/creaturesException.h"
#include "fileformats/peFile.h"
#include "fileformats/prayFileReader.h"

#include "support/bytes.h"
#include "support/cobWriter.h"
#include "support/peWriter.h"
#include "support/prayWriter.h"
#include "support/testNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace testsupport;

namespace {

// Picks the reader that readEverything drives for a row of the table.
enum class Format { pray, c1cob, c2cob, pe };

// One damaged input and the error it must give. The input is held as a function, so the table
// stores only recipes: bytes are built when the row's test runs, inside its try block, not while
// the program starts.
struct MalformedCase {
    const char* name;
    Format format;
    std::function<std::string()> bytes;
    // Looked for as a part of the error text, so a row may leave out the file name, the offsets
    // and any wording it doesn't want to pin down.
    const char* message;
};

// Google Test prints a failing parameter through this operator, which it finds because it sits in
// the same namespace as MalformedCase. Without it the report would show the struct as raw bytes.
std::ostream& operator<<(std::ostream& out, const MalformedCase& c) {
    return out << c.name;
}

// Handed to the readers as the file's name and then searched for in the error, so an exception
// that forgets to name the file fails the row.
const std::string displayName = "broken.file";

/// Reads everything the file holds, the way its users do.
void readEverything(Format format, const std::string& bytes) {
    // Constructing a reader is not enough for some formats: a PRAY block with wrong sizes, for
    // instance, is indexed without complaint and throws only when its data is asked for. A row
    // whose damage is not reached by the calls below ends as "no error".
    switch (format) {
    case Format::pray: {
        std::istringstream in(bytes);
        prayFileReader reader(in, displayName);
        // Raw data is read for all blocks, but tags only for AGNT ones, because a FILE block holds
        // arbitrary content that has no tag layout. The stream is passed by reference here, so it
        // is declared before the reader and outlives it.
        for (size_t i = 0; i < reader.getBlockCount(); i++) {
            reader.getBlockName(i);
            reader.getBlockIsCompressed(i);
            reader.getBlockRawData(i);
            if (reader.getBlockType(i) == "AGNT")
                reader.getBlockTags(i);
        }
        break;
    }
    // Nothing is called after the constructor, so the C1 rows expect their error from construction
    // alone.
    case Format::c1cob: {
        std::istringstream in(bytes);
        c1CobFile file(in, displayName);
        break;
    }
    // Unlike the two formats above, the stream is handed over with its ownership.
    case Format::c2cob: {
        c2CobFile file(std::make_unique<std::istringstream>(bytes), displayName);
        for (auto& block : file.getBlocks()) {
            // The block type selects the parser that gets to see the damage. Types without a
            // parser of their own, such as the "xtra" of c2BlockSizeHuge, are only loaded, which
            // is enough to meet a bad block size.
            if (block->getType() == "agnt")
                c2CobAgentBlock agent(*block);
            else if (block->getType() == "auth")
                c2CobAuthorBlock author(*block);
            else if (block->getType() == "file")
                c2CobFileBlock(*block).getFileContents();
            else
                block->load();
        }
        break;
    }
    case Format::pe: {
        peFile file(std::make_unique<std::istringstream>(bytes), displayName);
        // Asks for the one resource that pe() builds. The order differs between the two: the
        // writer's entry is type, name, language (2, 1, 1033), while the lookup takes type,
        // language, name.
        file.getResource(2, 1033, 1);
        break;
    }
    }
}

// Wraps tag data in an otherwise well-formed file, so that the error comes from reading the tags.
// The expected messages quote the block name "agent" given here.
std::string agentBlock(const std::string& tagData) {
    return prayFileBytes({prayBlockBytes("AGNT", "agent", tagData)});
}

// Builds a valid agnt block, lets the caller damage its data, and only then wraps it in a block
// header and file, so the header is made from the damaged data. The offsets below are worked out
// from the lengths of "ball", "scrp" and "ball.s16"; changing one of these strings, or adding a
// script or dependency, means changing the offsets too.
std::string c2Agent(const std::function<void(std::string&)>& damage) {
    C2Agent agent;
    agent.name = "ball";
    agent.scripts = {"scrp"};
    agent.dependencies = {{0, "ball.s16"}};
    std::string data = c2AgentBlockData(agent);
    damage(data);
    return c2CobBytes({c2CobBlockBytes("agnt", data)});
}

// Offsets inside an agnt block built by c2Agent: 26 fixed bytes, "ball\0", three empty strings.
constexpr size_t agentScriptCount = 26 + 5 + 3;
// Skips the two-byte script count and "scrp" with its terminating zero: 34 + 2 + 5 = 41.
constexpr size_t agentDependencyCount = agentScriptCount + 2 + 5;
// Skips the two-byte dependency count, the two-byte number of the single dependency and "ball.s16"
// with its zero: 41 + 2 + 2 + 9 = 54.
constexpr size_t agentThumbnailSize = agentDependencyCount + 2 + 2 + 9;

// Builds a program with a single bitmap resource and passes the whole PeImage to the damage
// function, because the image carries the offsets of its headers, section data and data entries.
// Rows patch relative to those, which keeps them independent of the writer's layout.
std::string pe(const std::function<void(PeImage&)>& damage) {
    PeImage image = buildPe({{2, 1, 1033, "pixels"}});
    damage(image);
    return image.bytes;
}

// A row starts from input that is empty, hand-written or well-formed and then damaged in one
// chosen place. Where a count or size is patched, the rest is left intact, so that an earlier and
// unrelated error doesn't hide the one expected.
const MalformedCase cases[] = {
    // PRAY files
    {"prayEmpty", Format::pray, [] { return std::string(); }, "bad magic of PRAY file"},
    {"prayShortMagic", Format::pray, [] { return std::string("PRA"); }, "bad magic of PRAY file"},
    {"prayWrongMagic", Format::pray, [] { return std::string("PRAX"); }, "bad magic of PRAY file"},
    {"prayHeaderCutShort", Format::pray, [] { return "PRAY" + std::string(100, 'x'); },
     "Stream failure while reading PRAY file"},
    {"praySecondHeaderCutShort", Format::pray,
     [] { return prayFileBytes({prayBlockBytes("FILE", "a", "data")}) + "FILE"; },
     "Stream failure while reading PRAY file"},
    {"prayStoredDataCutShort", Format::pray,
     [] { return prayFileBytes({prayBlockRawBytes("FILE", "a", 100, 100, 0, "abc")}); },
     "Failed to read all of uncompressed block."},
    {"prayCompressedDataCutShort", Format::pray,
     [] { return prayFileBytes({prayBlockRawBytes("FILE", "a", 1000, 10, 1, zlibCompress("0123456789"))}); },
     "Failed to read all of compressed block."},
    {"prayCompressedSizeHuge", Format::pray,
     [] { return prayFileBytes({prayBlockRawBytes("FILE", "a", 0xffffffffu, 10, 1, "x")}); },
     "Failed to read all of compressed block."},
    {"prayInflatedSizeHuge", Format::pray,
     [] {
         // The compressed data is sound and its stored size is right; only the claimed inflated
         // size of 4294967295 is wrong. The reader has to refuse that number itself rather than
         // allocate a buffer for it.
         std::string packed = zlibCompress(std::string(1000000, 'a'));
         return prayFileBytes({prayBlockRawBytes("FILE", "a", packed.size(), 0xffffffffu, 1, packed)});
     },
     "more than this reader accepts"},
    {"prayInflatedSizeBeyondDeflate", Format::pray,
     [] {
         // Here 200000000 is below the limit met by the row above, yet impossible: deflate expands
         // by roughly 1000 to 1 at best, and "tiny" packs into a dozen or so bytes.
         std::string packed = zlibCompress("tiny");
         return prayFileBytes({prayBlockRawBytes("FILE", "a", packed.size(), 200000000, 1, packed)});
     },
     "Decompressed data is not the correct size."},
    {"prayNotZlib", Format::pray,
     [] { return prayFileBytes({prayBlockRawBytes("FILE", "a", 8, 100, 1, "notzlib!")}); },
     "Corrupt data while decompressing PRAY block \"a\""},
    {"prayZlibCutShort", Format::pray,
     [] {
         // The inflated size is truthful: 5000 letters and 27 characters of text make 5027.
         std::string packed = zlibCompress(std::string(5000, 'q') + "varied text to keep it long");
         // The block header below takes the size after the cut, so the block itself is complete
         // and the damage shows only once zlib runs out of input.
         packed.resize(packed.size() / 2);
         return prayFileBytes({prayBlockRawBytes("FILE", "a", packed.size(), 5027, 1, packed)});
     },
     "while decompressing PRAY block \"a\""},
    {"prayBlockNameNotCp1252", Format::pray,
     [] { return prayFileBytes({prayBlockBytes("FILE", "bad\x81name", "x")}); },
     "Unsupported CP-1252 character 129"},
    {"prayTagCountHuge", Format::pray, [] { return agentBlock(le32(0xffffffffu)); },
     "Stream failure reading tags from PRAY block \"agent\""},
    {"prayTagNameLengthHuge", Format::pray, [] { return agentBlock(le32(1) + le32(0xfffffff0u) + "abc"); },
     "Stream failure reading tags from PRAY block \"agent\""},
    {"prayStringTagsMissing", Format::pray, [] { return agentBlock(le32(0)); },
     "Stream failure reading tags from PRAY block \"agent\""},
    {"prayStringValueCutShort", Format::pray,
     [] {
         // No integer tags and one string tag. Cutting three bytes leaves six of the nine
         // characters of "inst endm", while the length in front of them still says nine.
         std::string tags = prayTagData({{}, {{"Script 1", "inst endm"}}});
         return agentBlock(tags.substr(0, tags.size() - 3));
     },
     "Stream failure reading tags from PRAY block \"agent\""},
    {"prayTagsWithTrailingByte", Format::pray, [] { return agentBlock(prayTagData({}) + "!"); },
     "Didn't read whole block while reading tags from PRAY block \"agent\""},
    {"prayTagNameNotCp1252", Format::pray,
     [] {
         // Byte 0x8d is one of the few that CP-1252 leaves undefined; the message gives it in
         // decimal, 141.
         return agentBlock(prayTagData({{{"bad\x8d", 1}}, {}}));
     },
     "Unsupported CP-1252 character 141"},
    {"prayDuplicateTag", Format::pray,
     [] {
         // The two values must differ: a tag repeated with the same value is accepted, as the PRAY
         // reader's own tests show.
         return agentBlock(prayTagData({{{"n", 1}, {"n", 2}}, {}}));
     },
     "Duplicate tag \"n\""},

    // C1 packages
    {"c1Empty", Format::c1cob, [] { return std::string(); }, "runs past the end of the file"},
    {"c1HeaderOnly", Format::c1cob, [] { return c1CobBytes({}).substr(0, 24); },
     "runs past the end of the file"},
    {"c1ScriptCountHuge", Format::c1cob,
     [] {
         std::string bytes = c1CobBytes({});
         // Offset 16 holds the number of object scripts. A script takes at least one byte, so a
         // count of 65535 can be refused as 65535 bytes before any script is read, which is the
         // figure the message gives.
         patch16(bytes, 16, 65535);
         return bytes;
     },
     "object scripts (65535 bytes) runs past the end of the file"},
    {"c1LongStringCutShort", Format::c1cob,
     [] {
         std::string bytes = c1CobBytes({});
         // Sets the count that follows the one at offset 16, so the reader expects one string
         // right after the 24-byte header.
         patch16(bytes, 18, 1);
         // A first byte of 0xff announces a two-byte length. The string claims 300 bytes and 13
         // follow.
         return bytes.substr(0, 24) + "\xff" + le16(300) + "only a little";
     },
     "string (300 bytes) runs past the end of the file"},
    {"c1PictureHuge", Format::c1cob,
     [] {
         C1Cob cob;
         // Multiplied in 32 bits, these two sides wrap around to 1, so a size check done in that
         // width would take the picture for a single byte. The product has to be formed in a wider
         // type or the sides bounded first.
         cob.pictureWidth = 0xffffffffu;
         cob.pictureHeight = 0xffffffffu;
         return c1CobBytes(cob);
     },
     "picture"},
    {"c1NameMissing", Format::c1cob,
     [] {
         std::string bytes = c1CobBytes({});
         // Losing one byte is enough: what comes before the name stays whole, so the reader gets
         // as far as the last field before it runs out.
         return bytes.substr(0, bytes.size() - 1);
     },
     "runs past the end of the file"},

    // C2 packages
    {"c2WrongMagic", Format::c2cob, [] { return std::string("cob"); }, "bad magic of C2 COB file"},
    {"c2BlockHeaderCutShort", Format::c2cob, [] { return std::string("cob2agn"); },
     "C2 COB block header cut short"},
    {"c2BlockSizePastEnd", Format::c2cob, [] { return "cob2file" + le32(1000) + "abc"; },
     "Failed to read block."},
    {"c2BlockSizeHuge", Format::c2cob, [] { return "cob2xtra" + le32(0xffffffffu); },
     "Failed to read block."},
    {"c2AgentFieldsCutShort", Format::c2cob,
     [] { return c2CobBytes({c2CobBlockBytes("agnt", "0123456789")}); },
     "would run past the end of the block"},
    {"c2AgentStringUnterminated", Format::c2cob,
     [] { return c2CobBytes({c2CobBlockBytes("agnt", std::string(26, '\0') + "name")}); },
     "Failed to read string."},
    {"c2AgentScriptCountHuge", Format::c2cob,
     [] { return c2Agent([](std::string& d) { patch16(d, agentScriptCount, 60000); }); },
     "event scripts (60000 bytes) would run past the end of the block"},
    {"c2AgentDependencyCountHuge", Format::c2cob,
     [] { return c2Agent([](std::string& d) { patch16(d, agentDependencyCount, 65535); }); }, "dependencies"},
    {"c2AgentThumbnailHuge", Format::c2cob,
     [] {
         return c2Agent([](std::string& d) {
             // Two neighbouring 16-bit sides of 65535 make 4294836225 pixels. That is more than a
             // signed 32-bit int can hold, which is the type two uint16_t values are multiplied in
             // unless one is widened first.
             patch16(d, agentThumbnailSize, 65535);
             patch16(d, agentThumbnailSize + 2, 65535);
         });
     },
     "thumbnail"},
    {"c2FileSizeHuge", Format::c2cob,
     [] {
         std::string data = c2FileBlockData(0, "a.wav", "RIFF");
         // Bytes 6 to 9 of the block hold the size of the contents, of which only the four bytes
         // "RIFF" exist.
         patch32(data, 6, 0xffffffffu);
         return c2CobBytes({c2CobBlockBytes("file", data)});
     },
     "file contents"},
    {"c2AuthorCutShort", Format::c2cob, [] { return c2CobBytes({c2CobBlockBytes("auth", "\x01\x02")}); },
     "would run past the end of the block"},

    // Program files
    {"peEmpty", Format::pe, [] { return std::string(); }, "(not a PE file?)"},
    {"peShortDosHeader", Format::pe, [] { return std::string("MZ") + std::string(20, '\0'); },
     "(not a PE file?)"},
    {"peHeaderPastEnd", Format::pe, [] { return pe([](PeImage& p) { patch32(p.bytes, 60, 0x7ffffff0u); }); },
     "(corrupt?)"},
    {"peHeaderAtEnd", Format::pe,
     [] { return pe([](PeImage& p) { patch32(p.bytes, 60, static_cast<uint32_t>(p.bytes.size() - 4)); }); },
     "(corrupt?)"},
    {"peSectionCountHuge", Format::pe,
     [] { return pe([](PeImage& p) { patch16(p.bytes, p.peHeader + 6, 65535); }); }, "section table"},
    {"peOptionalHeaderHuge", Format::pe,
     [] { return pe([](PeImage& p) { patch16(p.bytes, p.peHeader + 20, 65535); }); }, "section table"},
    {"peResourceSectionPastEnd", Format::pe,
     [] { return pe([](PeImage& p) { patch32(p.bytes, p.sectionHeader + 20, 0x7fff0000u); }); },
     "resource directory at 0x7fff0000 lies outside the file"},
    {"peDirectoryCountHuge", Format::pe,
     [] { return pe([](PeImage& p) { patch16(p.bytes, p.sectionData + 14, 65535); }); }, "runs past the end"},
    {"peSubdirectoryPastEnd", Format::pe,
     [] { return pe([](PeImage& p) { patch32(p.bytes, p.sectionData + 20, 0xfffffff0u); }); },
     "lies outside"},
    {"peDataEntryPastEnd", Format::pe,
     [] {
         // The sum comes to 68: a directory header is 16 bytes and an entry 8, and the final 4
         // steps over the entry's id to its offset. The value written has its high bit clear,
         // because a set one would mark a subdirectory instead of a data entry.
         return pe([](PeImage& p) {
             // the language entry's data offset: root (16 + 8), name directory (16 + 8), language directory
             // (16)
             patch32(p.bytes, p.sectionData + 16 + 8 + 16 + 8 + 16 + 4, 0x7ffffff0u);
         });
     },
     "resource data entry"},
    {"peDataBelowSection", Format::pe,
     [] { return pe([](PeImage& p) { patch32(p.bytes, p.dataEntries[0], 0x10); }); },
     "lies outside the file"},
    {"peDataSizeHuge", Format::pe,
     [] { return pe([](PeImage& p) { patch32(p.bytes, p.dataEntries[0] + 4, 0xffffffffu); }); },
     "lies outside the file"},
    {"peSelfReferencingDirectory", Format::pe,
     [] {
         // Every entry of the root points back at the root: a walk of 2000^3 entries if nothing stops it.
         return pe([](PeImage& p) {
             // Followed far enough, an entry pointing at offset 0 makes the root's own first bytes
             // serve as a data entry. With the section at address 0, a small address found there
             // is not below the section, so the error of peDataBelowSection doesn't end the walk
             // first.
             patch32(p.bytes, p.sectionHeader + 12, 0); // the section's virtual address
             // Keeps only the root's 16-byte header, so that the entries appended below follow it
             // directly.
             p.bytes.resize(p.sectionData + 16);
             // Offset 14 in a directory header is the number of entries with numeric ids.
             patch16(p.bytes, p.sectionData + 14, 2000);
             // The 2000 entries really are there, 16000 bytes of them, so comparing the root's
             // count with the file size finds nothing wrong. Only a total kept across directories
             // can exceed what the file holds.
             for (uint32_t i = 0; i < 2000; i++)
                 p.bytes += le32(i) + le32(0);
         });
     },
     "holds more entries than the file can"},
};

// Carries no state; it exists to give the tests their MalformedCase parameter.
class MalformedFiles : public testing::TestWithParam<MalformedCase> {};

// Builds the row's bytes, reads them completely and compares the error. Only creaturesException is
// caught, so a std::bad_alloc or std::length_error from a size taken at face value leaves the body
// and is reported by Google Test as a failure.
TEST_P(MalformedFiles, GiveACleanErrorNamingTheFile) {
    const MalformedCase& c = GetParam();
    try {
        readEverything(c.format, c.bytes());
        // Reached when the damaged input was read without complaint.
        FAIL() << "no error";
    } catch (creaturesException& e) {
        std::string message = e.what();
        // Both expectations are non-fatal and print the message, so one run shows whether the
        // reason, the file name or both are missing.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(displayName), std::string::npos) << message;
    }
}

// Makes one test of each row, so a new format error needs only a new entry in the table. Without
// this the TEST_P body would have no parameters to run with.
INSTANTIATE_TEST_SUITE_P(Readers, MalformedFiles, testing::ValuesIn(cases), rowNames(cases));

} // namespace
