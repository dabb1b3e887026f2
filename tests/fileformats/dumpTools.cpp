// kitspill and bundlespill, run as built programs on generated files, and every dump tool on
// broken input.
#include "support/byteFiles.h"
#include "support/bytes.h"
#include "support/cobWriter.h"
#include "support/imageWriters.h"
#include "support/mngWriter.h"
#include "support/prayWriter.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include "fileformats/fileLookup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Runs the built dump programs on input files generated in a temporary directory and compares the
// exit code, both output streams and the files left behind. The support writers build the package
// bytes, a test writes them to disk, runs the program with that directory as its working
// directory, and then checks what it printed or wrote. kitspill is judged mainly by its listing,
// bundlespill also by the directory it creates. The last part puts bundlespill, kitspill,
// framespill and scorespill through one table of broken inputs, where a failed run must leave the
// directory unchanged.
ProgramResult kitspill(const TempDir& dir, std::vector<std::string> arguments) {
    return runProgram(KITSPILL_PROGRAM, arguments, dir.path);
}

// Relative names in the arguments resolve against dir.path, and bundlespill creates its output
// directory there as well, so a test can list dir.path to see what a run added.
ProgramResult bundlespill(const TempDir& dir, std::vector<std::string> arguments) {
    return runProgram(BUNDLESPILL_PROGRAM, arguments, dir.path);
}

// The names come back sorted, so a test can compare them with a literal vector whatever order the
// file system uses.
std::vector<std::string> listing(const fs::path& directory) {
    return sortedNames(directory);
}

} // namespace

TEST(Kitspill, WantsExactlyOneArgument) {
    TempDir dir;
    // Both sides of the allowed count are tried, no argument and two. The files named don't exist,
    // so the syntax message also shows that the count is checked before a file is looked for.
    for (auto arguments : {std::vector<std::string>{}, std::vector<std::string>{"a.cob", "b.cob"}}) {
        ProgramResult r = kitspill(dir, arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "syntax: kitspill filename\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(Kitspill, AMissingFileIsNamedInQuotedForm) {
    TempDir dir;
    ProgramResult r = kitspill(dir, {"my \"odd\"\\name.cob"});
    EXPECT_EQ(r.exitCode, 1);
    // Quotes and backslashes inside the name are escaped with a backslash: my "odd"\name.cob is
    // reported as "my \"odd\"\\name.cob".
    EXPECT_EQ(r.err, "File \"my \\\"odd\\\"\\\\name.cob\" doesn't exist\n");
}

TEST(Kitspill, ListsAC2PackageBlockByBlock) {
    TempDir dir;
    C2Agent agent;
    // 65535 is the largest unsigned 16-bit value; read as a signed one it would be listed as -1.
    agent.quantityRemaining = 65535;
    agent.lastUsage = 7;
    agent.reuseInterval = 3600;
    agent.useByDay = 31;
    agent.useByMonth = 12;
    agent.useByYear = 2001;
    agent.name = "Ball";
    agent.description = "A bouncy ball";
    agent.installScript = "inst\nendm";
    agent.removeScript = "rscr";
    agent.scripts = {"scrp 2 21 5 1", "scrp 2 21 5 2"};
    // Types and names are listed as two separate runs, the deptype[] lines before the dep[] lines,
    // and the names come out in lower case: Norn.S16 is listed as norn.s16.
    agent.dependencies = {{0, "Norn.S16"}, {1, "Bounce.WAV"}};
    agent.thumbnailWidth = 2;
    agent.thumbnailHeight = 1;
    // The pixels appear nowhere in the expected listing, which gives just the width and the
    // height.
    agent.thumbnail = {1, 2};
    // An agent with nothing but a name shows how empty fields are listed: strings as nothing after
    // the equals sign, numbers as 0, and no script[], deptype[] or dep[] lines at all.
    C2Agent bare;
    bare.name = "Bare";
    C2Author author{5, 6, 1999, 1, 2, "Ann", "ann@example.com", "http://example.com", "none"};
    // Block types are matched with their case, so AGNT isn't the known agnt. It gets a single line
    // without the blank line that closes a known block, and its data is passed over so that the
    // auth block behind it is still read. The listed filesize of 8 is the length of the data
    // string in the file block.
    writeBytes(dir.path / "ball.cob",
               c2CobBytes({c2CobBlockBytes("agnt", c2AgentBlockData(agent)),
                           c2CobBlockBytes("file", c2FileBlockData(1, "Ball.WAV", "RIFF....")),
                           c2CobBlockBytes("AGNT", "x"), c2CobBlockBytes("auth", c2AuthorBlockData(author)),
                           c2CobBlockBytes("agnt", c2AgentBlockData(bare))}));
    ProgramResult r = kitspill(dir, {"ball.cob"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "cob2 file!\n"
                     "name = Ball\n"
                     "description = A bouncy ball\n"
                     "quantityremaining = 65535\n"
                     "lastusage = 7\n"
                     "reuseinterval = 3600\n"
                     "usebyday = 31\n"
                     "usebymonth = 12\n"
                     "usebyyear = 2001\n"
                     "installscript = inst\nendm\n"
                     "removescript = rscr\n"
                     "script[] = scrp 2 21 5 1\n"
                     "script[] = scrp 2 21 5 2\n"
                     "deptype[] = 0\n"
                     "deptype[] = 1\n"
                     "dep[] = norn.s16\n"
                     "dep[] = bounce.wav\n"
                     "thumbnailwidth = 2\n"
                     "thumbnailheight = 1\n"
                     "\n"
                     "filetype = 1\n"
                     "filesize = 8\n"
                     "filename = ball.wav\n"
                     "\n"
                     "unknown block type 'AGNT'\n"
                     "daycreated = 5\n"
                     "monthcreated = 6\n"
                     "yearcreated = 1999\n"
                     "version = 1\n"
                     "revision = 2\n"
                     "authorname = Ann\n"
                     "authoremail = ann@example.com\n"
                     "authorurl = http://example.com\n"
                     "authorcomments = none\n"
                     "\n"
                     "name = Bare\n"
                     "description = \n"
                     "quantityremaining = 0\n"
                     "lastusage = 0\n"
                     "reuseinterval = 0\n"
                     "usebyday = 0\n"
                     "usebymonth = 0\n"
                     "usebyyear = 0\n"
                     "installscript = \n"
                     "removescript = \n"
                     "thumbnailwidth = 0\n"
                     "thumbnailheight = 0\n"
                     "\n");
}

TEST(Kitspill, ListsAC1PackageAsCobSource) {
    TempDir dir;
    C1Cob cob;
    cob.quantityAvailable = 65535;
    cob.quantityUsed = 3;
    cob.expirationMonth = 12;
    cob.expirationDay = 31;
    cob.expirationYear = 1999;
    // A comma in a stored script becomes a line break in the listing: "scrp 2 5 3 1,inst" is
    // printed on two lines, and a blank line follows each script.
    cob.objectScripts = {"scrp 2 5 3 1,inst", "scrp 2 5 3 2"};
    // Install scripts are listed before the object scripts and get an iscr line in front, so a,b,c
    // becomes the four lines iscr, a, b and c.
    cob.installScripts = {"a,b,c"};
    cob.pictureWidth = 2;
    cob.pictureHeight = 2;
    // Four bytes for 2 by 2 pixels. The listing names the picture after the input file, so
    // dir/pets.cob gives pets.spr without the directory, and the pixels themselves aren't printed.
    cob.picture = "abcd";
    cob.name = "Carrot";
    writeBytes(dir.path / "dir/pets.cob", c1CobBytes(cob));
    ProgramResult r = kitspill(dir, {"dir/pets.cob"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "*# COB-Name \"Carrot\"\n"
                     "*# Picture \"pets.spr\"\n"
                     "*# Quantity available = 65535\n"
                     "*# Quantity used = 3\n"
                     "*# Expiration month = 12\n"
                     "*# Expiration day = 31\n"
                     "*# Expiration year = 1999\n"
                     "\n"
                     "iscr\na\nb\nc\n\n"
                     "scrp 2 5 3 1\ninst\n\n"
                     "scrp 2 5 3 2\n\n");
}

TEST(Kitspill, TellsTheFormatByItsFirstBytes) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::string err;
    };
    // The first four bytes are shown in file order as one hexadecimal number, and bytes that a
    // shorter file lacks show as zero: the single letter c, 0x63, gives 0x63000000. Upper-case
    // COB2 isn't accepted. The first row needs its explicit length, since its second byte is zero
    // and would otherwise end the string.
    const Case cases[] = {
        {std::string("\x02\x00\x10\x20", 4), "Not a recognized COB format: bad magic 0x02001020\n"},
        {"COB2", "Not a recognized COB format: bad magic 0x434f4232\n"},
        {"c", "Not a recognized COB format: bad magic 0x63000000\n"},
        {"", "Not a recognized COB format: bad magic 0x00000000\n"},
    };
    for (const Case& c : cases) {
        writeBytes(dir.path / "x.cob", c.bytes);
        ProgramResult r = kitspill(dir, {"x.cob"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Kitspill, ADamagedPackageEndsWithTheReadersMessage) {
    TempDir dir;
    // starts 01 00, so it is read as C1 whatever follows, and is far too short
    writeBytes(dir.path / "short.cob", std::string("\x01\x00", 2));
    // The two leading bytes are consumed first, so the next two-byte read starts at offset 2,
    // which is exactly the end of the file.
    ProgramResult r = kitspill(dir, {"short.cob"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "read (2 bytes) runs past the end of the file in short.cob (offset 0x2)\n");

    // With no file data, the block's last byte belongs to the file name string, so removing it
    // makes the string read fail and not a read of the data.
    std::string data = c2FileBlockData(0, "x", "");
    data.pop_back();
    writeBytes(dir.path / "cut.cob",
               c2CobBytes({c2CobBlockBytes("auth", c2AuthorBlockData({})), c2CobBlockBytes("file", data)}));
    r = kitspill(dir, {"cut.cob"});
    EXPECT_EQ(r.exitCode, 1);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("cob2 file!\ndaycreated = 0\n", 0), 0u); // what came before stays printed
    EXPECT_EQ(r.err, "Failed to read string. (cut.cob, \"file\" block at offset 0x28)\n");
}

namespace {
// One bundle shared by several tests. Its tag names differ just enough to be told apart (Script 1,
// script 1, a bare Script), and its block names hold characters that can't stay in a file name.
// The broken-input table relies on its exact size of 771 bytes and on the last block starting at
// 0x270 with uncompressed data, so a change here changes the error texts expected there.
std::string ballBundle() {
    std::string tags = prayTagData({{{"Agent Type", 0}, {"Big", 4294967295u}},
                                    {{"Script 10", "scrp 2 21 5 10\nendm\n"},
                                     {"Script 1", "scrp 2 21 5 1\nendm\n"},
                                     {"Remove script", "enum 2 21 5 kill targ next"},
                                     {"Script", "not a script"},
                                     {"script 1", "lower"},
                                     {"Agent Description", "Say \"hi\"\ntwice"}}});
    // The explicit length of 9 keeps the zero byte at the front, which would otherwise end the
    // literal. The type agnt differs from AGNT in case alone and is unpacked as a plain block, not
    // as a group of tags.
    return prayFileBytes({prayBlockBytes("AGNT", "Ball", tags, true),
                          prayBlockBytes("FILE", "a/b", std::string("\x00\x01\xff image", 9), true),
                          prayBlockBytes("FILE", "c:\\d", "sound"), prayBlockBytes("agnt", "lower", "raw")});
}
} // namespace

TEST(Bundlespill, WantsExactlyOneExistingInput) {
    TempDir dir;
    ProgramResult r = bundlespill(dir, {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "syntax: bundlespill filename\n");
    r = bundlespill(dir, {"a", "b"});
    EXPECT_EQ(r.err, "syntax: bundlespill filename\n");

    r = bundlespill(dir, {"missing.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "input file doesn't exist!\n");
    // A refused run must not leave an output directory behind, because a later run for the same
    // name would stop at the check for an existing one.
    EXPECT_TRUE(listing(dir.path).empty());
}

TEST(Bundlespill, UnpacksABundleIntoSourceTextScriptsAndBlocks) {
    TempDir dir;
    writeBytes(dir.path / "ball.agents", ballBundle());
    ProgramResult r = bundlespill(dir, {"ball.agents"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    // The output directory takes the stem of the input's name, and so does the source text inside
    // it. A slash, a colon and a backslash each become one underscore in a file name: a/b is
    // written as a_b and c:\d as c__d.
    EXPECT_EQ(r.out, "Writing \"ball/ball.txt\"\n"
                     "Writing \"ball/Ball - Remove script.cos\"\n"
                     "Writing \"ball/Ball - Script 1.cos\"\n"
                     "Writing \"ball/Ball - Script 10.cos\"\n"
                     "Writing \"ball/a_b\"\n"
                     "Writing \"ball/c__d\"\n"
                     "Writing \"ball/lower\"\n");
    fs::path out = dir.path / "ball";
    // Integer tags come first, then the string tags in byte order of their names, whatever their
    // order in the bundle, so Script precedes Script 1 and lower-case script 1 comes last. Remove
    // script, Script 1 and Script 10 move to .cos files and are referred to with @, while Script
    // and script 1 stay in the text. The value 4294967295 shows that integers are unsigned.
    EXPECT_EQ(readBytes(out / "ball.txt"), "(- bundlespill-generated PRAY file from 'ball.agents' -)\n"
                                           "\n"
                                           "\"en-GB\"\n"
                                           "\n"
                                           "group AGNT \"Ball\"\n"
                                           "\"Agent Type\" 0\n"
                                           "\"Big\" 4294967295\n"
                                           "\"Agent Description\" \"Say \"hi\"\ntwice\"\n"
                                           "\"Remove script\" @ \"Ball - Remove script.cos\"\n"
                                           "\"Script\" \"not a script\"\n"
                                           "\"Script 1\" @ \"Ball - Script 1.cos\"\n"
                                           "\"Script 10\" @ \"Ball - Script 10.cos\"\n"
                                           "\"script 1\" \"lower\"\n"
                                           "\n"
                                           "inline FILE \"a/b\" \"a_b\"\n"
                                           "\n"
                                           "inline FILE \"c:\\d\" \"c__d\"\n"
                                           "\n"
                                           "inline agnt \"lower\" \"lower\"\n");
    EXPECT_EQ(readBytes(out / "Ball - Script 1.cos"), "scrp 2 21 5 1\nendm\n");
    EXPECT_EQ(readBytes(out / "Ball - Script 10.cos"), "scrp 2 21 5 10\nendm\n");
    EXPECT_EQ(readBytes(out / "Ball - Remove script.cos"), "enum 2 21 5 kill targ next");
    EXPECT_EQ(readBytes(out / "a_b"), std::string("\x00\x01\xff image", 9));
    EXPECT_EQ(readBytes(out / "c__d"), "sound");
    EXPECT_EQ(readBytes(out / "lower"), "raw");
    // Seven is the source text, three scripts and three plain blocks, so no file was written
    // beyond those announced on the output stream.
    EXPECT_EQ(listing(out).size(), 7u);
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"ball", "ball.agents"}));

    // a second run never reuses the directory
    r = bundlespill(dir, {"ball.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Output directory \"ball\" already exists\n");
}

TEST(Bundlespill, GroupBlocksAloneGiveOnlyTextAndScripts) {
    TempDir dir;
    std::string tags = prayTagData({{}, {{"Script 1", "inst"}}});
    // without an extension the whole name is the stem, so the input lies elsewhere
    writeBytes(dir.path / "in/bundle",
               prayFileBytes({prayBlockBytes("DSAG", "caf\xe9", tags), prayBlockBytes("EGGS", "e", tags)}));
    ProgramResult r = bundlespill(dir, {"in/bundle"});
    EXPECT_EQ(r.exitCode, 0);
    // DSAG and EGGS are treated as groups like AGNT, so neither gives a file of raw block data.
    // The block name is stored in CP-1252 and turned into UTF-8 for file names and source text
    // alike: the byte E9 becomes C3 A9. The output lands in the working directory, not beside the
    // input in the directory in.
    EXPECT_EQ(listing(dir.path / "bundle"),
              (std::vector<std::string>{"bundle.txt", "caf\xc3\xa9 - Script 1.cos", "e - Script 1.cos"}));
    std::string source = readBytes(dir.path / "bundle" / "bundle.txt");
    EXPECT_NE(source.find("group DSAG \"caf\xc3\xa9\"\n\"Script 1\" @ \"caf\xc3\xa9 - Script 1.cos\"\n"),
              std::string::npos)
        << source;
}

TEST(Bundlespill, ADamagedBundleEndsWithTheReadersMessage) {
    TempDir dir;
    writeBytes(dir.path / "bad.agents", "NOTPRAY");
    ProgramResult r = bundlespill(dir, {"bad.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bad magic of PRAY file (bad.agents, offset 0x0)\n");
    EXPECT_EQ(r.out, "") << "nothing is written before the whole bundle has been read";

    writeBytes(dir.path / "dup.agents",
               prayFileBytes({prayBlockBytes("FILE", "fine", "ok"),
                              prayBlockBytes("AGNT", "a", prayTagData({{{"n", 1}, {"n", 2}}, {}}))}));
    r = bundlespill(dir, {"dup.agents"});
    EXPECT_EQ(r.exitCode, 1);
    // The offset is where the failing block starts: 4 bytes of magic, the 144-byte header of the
    // first block and its 2 bytes of data make 150, which is 0x96.
    EXPECT_EQ(r.err, "Duplicate tag \"n\" (dup.agents, block \"a\" at offset 0x96)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"bad.agents", "dup.agents"}));
}

TEST(Bundlespill, AFileThatCannotBeWrittenIsReportedAndTheOutputIsRemoved) {
    TempDir dir;
    // The name .. holds no character that gets replaced, but odd/.. is a directory, so it can't be
    // opened as a file for writing. The good block has to come second, or its output would say
    // nothing about what happens after the failure.
    writeBytes(dir.path / "odd.agents", prayFileBytes({prayBlockBytes("FILE", "..", "escape"),
                                                       prayBlockBytes("FILE", "fine", "written")}));
    ProgramResult r = bundlespill(dir, {"odd.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Couldn't write file \"odd/..\"\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Writing \"odd/fine\"\n"), std::string::npos) << "the run went on";
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"odd.agents"})) << "a failed run leaves nothing";
}

TEST(Bundlespill, AnOverlongScriptFileNameIsReported) {
    TempDir dir;
    // The script's file name would be 314 bytes long: 100 for the block name, 3 for the separator,
    // 207 for the tag name and 4 for .cos. Common file systems allow 255 bytes in one name, so
    // creating the file fails.
    std::string tags = prayTagData({{}, {{"Script " + std::string(200, 'x'), "inst"}}});
    writeBytes(dir.path / "long.agents",
               prayFileBytes({prayBlockBytes("AGNT", std::string(100, 'b'), tags)}));
    ProgramResult r = bundlespill(dir, {"long.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Couldn't write file"), std::string::npos) << r.err;
}

// All four dump tools on broken input: the run fails naming the file, and the directory it
// ran in is left exactly as it was, so a second run fails the same way.
namespace {

/// Every path under `root` with the size of each file, to compare a directory before and after a run.
std::vector<std::string> dumpToolTree(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string line = fs::relative(entry.path(), root).generic_string();
        // Directories are listed too, by path alone, so even an empty output directory left behind
        // shows up as a difference.
        if (entry.is_regular_file())
            line += " " + std::to_string(entry.file_size());
        entries.push_back(line);
    }
    // The iterator promises no fixed order, so two listings can be compared only once they are
    // sorted.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Building the string from a range keeps zero bytes, which would end a string built from a plain
// char pointer.
std::string bytesOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// cut must not exceed the size, because the unsigned subtraction would wrap round to a huge
// length. The parameter is a copy, so the caller's image stays whole.
std::string cutShort(std::string bytes, size_t cut) {
    bytes.resize(bytes.size() - cut);
    return bytes;
}

// One row of the broken-input table. tool only labels a failure, while program is what gets run.
// fileName is both the file written and the single argument, so its stem or full name turns up in
// many of the messages, and err has to be changed along with it.
struct BrokenDumpInput {
    const char* tool;
    const char* program;
    std::string fileName;
    std::string bytes;
    std::string err; // the whole error stream
};

} // namespace

TEST(DumpTools, ABrokenInputFailsAndLeavesTheDirectoryAsItWas) {
    // Frame 1 ends the image, and the four bytes of its two pixels start at 0x1e. Cutting three
    // bytes from the end reaches into that run, which is what the cut.c16 row relies on.
    const std::string goodC16 = bytesOf(c16File({Frame16{1, 1, {0xFFFF}}, Frame16{2, 1, {0x1234, 0x4321}}}));
    std::string cobCut = c2FileBlockData(0, "x", "");
    cobCut.pop_back();
    // The numbers in the messages follow from the generated bytes. When the bundle is read as s16,
    // the two bytes after PRAY are AG, which as a little-endian frame count is 0x4741, or 18241;
    // at 8 bytes a frame header that makes 145928. The bundle's last block holds three bytes, so
    // cutting two leaves one. In cut.spr a 2-byte count and one 8-byte header put frame 0 at 0xa,
    // with three of its four pixels left.
    const BrokenDumpInput cases[] = {
        {"bundlespill", BUNDLESPILL_PROGRAM, "magic.agents", "NOTPRAY",
         "bad magic of PRAY file (magic.agents, offset 0x0)\n"},
        {"bundlespill", BUNDLESPILL_PROGRAM, "cut.agents", cutShort(ballBundle(), 2),
         "Failed to read all of uncompressed block. (cut.agents, block \"lower\" at offset 0x270)\n"},
        // the first block is good: nothing of it may be written before the second fails
        {"bundlespill", BUNDLESPILL_PROGRAM, "dup.agents",
         prayFileBytes({prayBlockBytes("FILE", "fine", "ok"),
                        prayBlockBytes("AGNT", "a", prayTagData({{{"n", 1}, {"n", 2}}, {}}))}),
         "Duplicate tag \"n\" (dup.agents, block \"a\" at offset 0x96)\n"},
        {"kitspill", KITSPILL_PROGRAM, "magic.cob", "COB2",
         "Not a recognized COB format: bad magic 0x434f4232\n"},
        {"kitspill", KITSPILL_PROGRAM, "cut.cob",
         c2CobBytes({c2CobBlockBytes("auth", c2AuthorBlockData({})), c2CobBlockBytes("file", cobCut)}),
         "Failed to read string. (cut.cob, \"file\" block at offset 0x28)\n"},
        {"kitspill", KITSPILL_PROGRAM, "short.cob", cutShort(c1CobBytes({}), 1),
         "read (1 bytes) runs past the end of the file in short.cob (offset 0x22)\n"},
        // sprite files have no magic number: a file of another kind has to fail on its layout
        {"framespill", FRAMESPILL_PROGRAM, "bundle.s16", ballBundle(),
         "s16: frame headers (145928 bytes) lies outside the file of 771 bytes in bundle (offset 0x6)\n"},
        {"framespill", FRAMESPILL_PROGRAM, "cut.spr",
         cutShort(bytesOf(sprFile({Frame8{2, 2, {1, 2, 3, 4}}})), 1),
         "spr: frame 0 (2x2) lies outside the file in cut (offset 0xa)\n"},
        {"framespill", FRAMESPILL_PROGRAM, "cut.c16", cutShort(goodC16, 3),
         "c16: frame 1 line 0: 2 pixels run past the end of the file in cut (offset 0x1e)\n"},
        // the header is read, the script fails: the parse, the sample count, its nodes
        {"scorespill", SCORESPILL_PROGRAM, "syntax.mng", mngFileBytes("Track(T) {\n}", {}),
         "syntax error, unexpected '}'\n"},
        {"scorespill", SCORESPILL_PROGRAM, "few.mng",
         mngFileBytes("Track(T) { LoopLayer(L) { Wave(a) Wave(b) } }", {"ab"}), "ran out of samples\n"},
        {"scorespill", SCORESPILL_PROGRAM, "pan.mng", mngFileBytes("Track(T) { FadeIn(Pan) }", {}),
         "wah, pan in variable node confused me\n"},
        {"scorespill", SCORESPILL_PROGRAM, "short.mng", std::string(15, '\0'),
         "MNG file short.mng: the header needs 16 bytes, the file has 15\n"},
        {"scorespill", SCORESPILL_PROGRAM, "cut.mng", cutShort(mngFileBytes("// x", {"abcd"}), 1),
         "MNG file cut.mng: sample 0 data length 4 runs past the end of the file (size 45)\n"},
        {"scorespill", SCORESPILL_PROGRAM, "empty.mng", "", "open failed\n"},
    };
    for (const BrokenDumpInput& c : cases) {
        // All rows share the expectations below, so this trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.tool) + " " + c.fileName);
        // A directory of its own for each row keeps the files of one row out of the comparison
        // made for another.
        TempDir dir;
        writeBytes(dir.path / c.fileName, c.bytes);
        // Taken after the input is written, so the comparison also catches a run that deletes or
        // resizes its own input.
        const std::vector<std::string> before = dumpToolTree(dir.path);
        ProgramResult first = runProgram(c.program, {c.fileName}, dir.path);
        EXPECT_EQ(first.exitCode, 1);
        EXPECT_EQ(first.err, c.err) << first.out;
        EXPECT_EQ(dumpToolTree(dir.path), before);

        // Something left by the first run could change the second: bundlespill, for one, would
        // stop with the message about an existing output directory instead of the reader's error.
        ProgramResult second = runProgram(c.program, {c.fileName}, dir.path);
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_EQ(second.err, first.err);
        EXPECT_EQ(second.out, first.out);
        EXPECT_EQ(dumpToolTree(dir.path), before);
    }
}

TEST(DumpTools, FramespillRemovesOnlyWhatAFailedRunAdded) {
    // a frame of height 0 is only refused by the PNG writer, after the first frame is written
    const std::string late = bytesOf(c16RawFile({C16RawFrame{1, 1, {{3, 5, 0}}}, C16RawFrame{4, 0, {}}}));
    TempDir dir;
    writeBytes(dir.path / "late.c16", late);
    ProgramResult r = runProgram(FRAMESPILL_PROGRAM, {"late.c16"}, dir.path);
    EXPECT_EQ(r.exitCode, 1);
    // The name of the second frame is on the output although its file couldn't be made, so a
    // listed name doesn't mean that the frame was written.
    EXPECT_EQ(r.out, "late/late_000.png\nlate/late_001.png\nerror during png creation\n");
    // The 28 bytes are 6 for the file header, 8 for each of the two frame headers and 6 for the
    // three words of the first frame.
    EXPECT_EQ(dumpToolTree(dir.path), (std::vector<std::string>{"late.c16 28"}))
        << "the directory it made goes";

    // a directory that was there before stays, with every file it held, even one of a frame's name
    writeBytes(dir.path / "late/late_000.png", "old");
    writeBytes(dir.path / "late/notes.txt", "mine");
    // Unlike bundlespill, framespill accepts an output directory that already exists, so it has to
    // tell its own files from those that were there before the run.
    r = runProgram(FRAMESPILL_PROGRAM, {"late.c16"}, dir.path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "late/late_000.png\nlate/late_001.png\nerror during png creation\n");
    // late_001.png must not be left over from the failed run, while late_000.png has the name of a
    // frame but was there before, so it stays.
    EXPECT_EQ(listing(dir.path / "late"), (std::vector<std::string>{"late_000.png", "notes.txt"}));
    EXPECT_EQ(readBytes(dir.path / "late/notes.txt"), "mine");
}

// The counterpart to the failure tests: output has to survive a run that succeeds, which a
// clean-up that always ran would break.
TEST(DumpTools, AGoodInputStillDumps) {
    TempDir dir;
    writeBytes(dir.path / "ball.agents", ballBundle());
    writeBytes(dir.path / "pic.c16", bytesOf(c16File({Frame16{1, 1, {0xFFFF}}, Frame16{2, 1, {1, 2}}})));
    C2Agent agent;
    agent.name = "Ball";
    writeBytes(dir.path / "ball.cob", c2CobBytes({c2CobBlockBytes("agnt", c2AgentBlockData(agent))}));

    ProgramResult r = runProgram(BUNDLESPILL_PROGRAM, {"ball.agents"}, dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(listing(dir.path / "ball").size(), 7u);
    EXPECT_EQ(readBytes(dir.path / "ball/c__d"), "sound");

    r = runProgram(FRAMESPILL_PROGRAM, {"pic.c16"}, dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "pic/pic_000.png\npic/pic_001.png\n");
    EXPECT_EQ(listing(dir.path / "pic"), (std::vector<std::string>{"pic_000.png", "pic_001.png"}));
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the comparison skips
    // the first byte.
    EXPECT_EQ(readBytes(dir.path / "pic/pic_000.png").substr(1, 3), "PNG");

    r = runProgram(KITSPILL_PROGRAM, {"ball.cob"}, dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("cob2 file!\nname = Ball\n", 0), 0u) << r.out;
}
