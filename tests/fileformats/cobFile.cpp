// C1 and C2 COB packages: fields, strings, blocks and their decoders.
#include "fileformats/cobFile.h"
#include "fileformats/creaturesException.h"

#include "support/byteFiles.h"
#include "support/cobWriter.h"
#include "support/errors.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace {
// The file object takes over the stream, so its blocks can still be read from it after this
// returns. The name serves for the error messages.
std::unique_ptr<c2CobFile> c2(const std::string& bytes, const std::string& name = "test.cob") {
    return std::make_unique<c2CobFile>(std::make_unique<std::istringstream>(bytes), name);
}

} // namespace

TEST(C1Cob, ReadsEveryField) {
    C1Cob cob;
    cob.quantityAvailable = 65535;
    cob.expirationMonth = 12;
    cob.expirationDay = 31;
    cob.expirationYear = 1999;
    // The empty second script must come back as an entry of its own, so that the number of scripts
    // is kept.
    cob.objectScripts = {"scrp 2 5 3 1,inst", ""};
    // 300 characters don't fit a one-byte length, so this script takes the longer form of the
    // length.
    cob.installScripts = {std::string(300, 'i')};
    cob.quantityUsed = 0x12345;
    cob.pictureWidth = 3;
    cob.pictureHeight = 2;
    // One byte for each pixel: 3 x 2 = 6.
    cob.picture = "abcdef";
    cob.name = "Carrot";
    std::istringstream in(c1CobBytes(cob));
    c1CobFile file(in, "carrot.cob");
    EXPECT_EQ(file.name, "Carrot");
    EXPECT_EQ(file.quantityAvailable, 65535);
    EXPECT_EQ(file.quantityUsed, 0x2345); // only the low 16 bits
    EXPECT_EQ(file.expirationMonth, 12u);
    EXPECT_EQ(file.expirationDay, 31u);
    EXPECT_EQ(file.expirationYear, 1999u);
    EXPECT_EQ(file.objectScripts, (std::vector<std::string>{"scrp 2 5 3 1,inst", ""}));
    ASSERT_EQ(file.installScripts.size(), 1u);
    EXPECT_EQ(file.installScripts[0], std::string(300, 'i')); // length byte 255, then a 16-bit length
    EXPECT_EQ(file.pictureWidth, 3u);
    EXPECT_EQ(file.pictureHeight, 2u);
    EXPECT_EQ(file.picture, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
}

TEST(C1Cob, AStringEndsAtItsFirstZeroByte) {
    C1Cob cob;
    // The explicit lengths carry the zero bytes into the strings: 4 + 1 + 4 = 9 here and 4 + 1 + 3
    // = 8 for the name.
    cob.objectScripts = {std::string("inst\0junk", 9)};
    cob.name = std::string("Name\0pad", 8);
    std::istringstream in(c1CobBytes(cob));
    c1CobFile file(in, "x.cob");
    EXPECT_EQ(file.objectScripts[0], "inst");
    EXPECT_EQ(file.name, "Name");
}

TEST(C2Cob, JustTheMagicHasNoBlocks) {
    // Four bytes of magic and nothing more make a valid, empty package.
    EXPECT_TRUE(c2("cob2")->getBlocks().empty());
}

TEST(C2Cob, AnyOtherMagicIsRefusedWithTheName) {
    // The magic is compared with its case, and input shorter than four bytes gets the same message
    // as a wrong magic.
    EXPECT_EQ(errorOf([] { c2("COB2", "pets.cob"); }), "bad magic of C2 COB file \"pets.cob\"");
    EXPECT_EQ(errorOf([] { c2("co", "short.cob"); }), "bad magic of C2 COB file \"short.cob\"");
}

TEST(C2Cob, OpeningAMissingFileNamesIt) {
    EXPECT_EQ(errorOf([] { c2CobFile::open("/nonexistent/x.cob"); }),
              "couldn't open COB file \"/nonexistent/x.cob\"");
}

TEST(C2Cob, ListsBlocksInFileOrderAndDecodesThem) {
    C2Agent agent;
    agent.quantityRemaining = 65535;
    agent.lastUsage = 7;
    agent.reuseInterval = 3600;
    agent.useByDay = 31;
    agent.useByMonth = 12;
    agent.useByYear = 2001;
    agent.name = "Ball";
    agent.description = "A bouncy ball";
    agent.installScript = "inst";
    agent.removeScript = "rscr";
    agent.scripts = {"scrp 2 21 5 1", "scrp 2 21 5 2"};
    // The names are given in mixed case because the decoder turns them into lower case; the
    // agent's own name and description keep theirs.
    agent.dependencies = {{0, "Norn.S16"}, {1, "Bounce.WAV"}};
    agent.thumbnailWidth = 2;
    agent.thumbnailHeight = 1;
    agent.thumbnail = {0xf800, 0x07e0};
    C2Author author{5, 6, 1999, 1, 2, "Ann", "ann@example.com", "http://example.com", "no comment"};
    auto file =
        c2(c2CobBytes({c2CobBlockBytes("agnt", c2AgentBlockData(agent)),
                       c2CobBlockBytes("file", c2FileBlockData(1, "Ball.WAV", "RIFF....")),
                       c2CobBlockBytes("auth", c2AuthorBlockData(author)), c2CobBlockBytes("xtra", "??")}));
    // A reference into the file object, which therefore has to outlive the blocks and the decoding
    // below.
    auto& blocks = file->getBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[3]->getType(), "xtra");
    EXPECT_EQ(blocks[3]->getSize(), 2u);

    // The decoder copies the fields into its own members, so they can be read although the block
    // is no longer loaded.
    c2CobAgentBlock a(*blocks[0]);
    EXPECT_FALSE(blocks[0]->isLoaded()); // decoding leaves the block as it found it
    EXPECT_EQ(a.quantityremaining, 65535);
    EXPECT_EQ(a.lastusage, 7u);
    EXPECT_EQ(a.reuseinterval, 3600u);
    EXPECT_EQ(a.usebyday, 31);
    EXPECT_EQ(a.usebymonth, 12);
    EXPECT_EQ(a.usebyyear, 2001);
    EXPECT_EQ(a.name, "Ball");
    EXPECT_EQ(a.description, "A bouncy ball");
    EXPECT_EQ(a.installscript, "inst");
    EXPECT_EQ(a.removescript, "rscr");
    EXPECT_EQ(a.script, agent.scripts);
    EXPECT_EQ(a.deptype, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(a.dep, (std::vector<std::string>{"norn.s16", "bounce.wav"}));
    EXPECT_EQ(a.thumbnailwidth, 2);
    EXPECT_EQ(a.thumbnailheight, 1);
    EXPECT_EQ(a.thumbnail, agent.thumbnail);

    c2CobFileBlock f(*blocks[1]);
    EXPECT_EQ(f.filetype, 1);
    // The size of the contents alone, the 8 characters of "RIFF....", without the header and name
    // before them.
    EXPECT_EQ(f.filesize, 8u);
    EXPECT_EQ(f.filename, "ball.wav");

    c2CobAuthorBlock au(*blocks[2]);
    EXPECT_EQ(au.daycreated, 5);
    EXPECT_EQ(au.monthcreated, 6);
    EXPECT_EQ(au.yearcreated, 1999);
    EXPECT_EQ(au.version, 1);
    EXPECT_EQ(au.revision, 2);
    EXPECT_EQ(au.authorname, "Ann");
    EXPECT_EQ(au.authoremail, "ann@example.com");
    EXPECT_EQ(au.authorurl, "http://example.com");
    EXPECT_EQ(au.authorcomments, "no comment");
}

TEST(C2Cob, FileContentsLieAfterTheNameInTheBlockData) {
    auto file = c2(c2CobBytes({c2CobBlockBytes("file", c2FileBlockData(0, "a.wav", "WAVE"))}));
    c2CobBlock& block = *file->getBlocks()[0];
    c2CobFileBlock f(block);
    // Loads the block and leaves it loaded, because the pointer it returns points into the block's
    // buffer. The pointer is good only until free() is called.
    const uint8_t* contents = f.getFileContents();
    ASSERT_TRUE(block.isLoaded());
    EXPECT_EQ(contents, block.getBuffer().data() + 16); // 10 header bytes, 5 name bytes, 1 zero byte
    // The contents have no closing zero byte, so their length has to come from filesize.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(contents), f.filesize), "WAVE");
    block.free();
    EXPECT_FALSE(block.isLoaded());
    EXPECT_TRUE(block.getBuffer().empty());
}

TEST(C2Cob, AStringRunningToTheEndOfTheBlockFailsToRead) {
    // With no contents, the data ends with the name's closing zero, so removing one byte leaves
    // the name unterminated at the end of the block.
    std::string data = c2FileBlockData(0, "x", "");
    data.pop_back(); // the name's zero byte
    auto file = c2(c2CobBytes({c2CobBlockBytes("file", data)}), "cut.cob");
    // The offset is that of the name: 4 bytes of magic, 8 of block header and 10 of file header
    // make 22, which is 0x16.
    EXPECT_EQ(errorOf([&] { c2CobFileBlock f(*file->getBlocks()[0]); }),
              "Failed to read string. (cut.cob, \"file\" block at offset 0x16)");
}

TEST(C2Cob, ABlockLoadsFromAFileOnDisk) {
    TempDir dir;
    auto path =
        writeBytes(dir.path / "disk.cob", c2CobBytes({c2CobBlockBytes("auth", c2AuthorBlockData({}))}));
    auto file = c2CobFile::open(path);
    c2CobBlock& block = *file->getBlocks()[0];
    // Loaded by hand first, so that the decoder below meets a block that already has its data.
    block.load();
    EXPECT_EQ(block.getBuffer().size(), block.getSize());
    // The block's data starts after the 4 bytes of magic and the 8 bytes of its header.
    EXPECT_EQ(block.getOffset(), 12u);
    // A decoder frees the block just when it had to load it itself, so the caller's load() isn't
    // undone.
    c2CobAuthorBlock author(block);
    EXPECT_TRUE(block.isLoaded()); // it was loaded before and stays so
    EXPECT_EQ(author.authorname, "");
}
