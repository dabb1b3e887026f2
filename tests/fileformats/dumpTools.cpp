// kitspill and bundlespill, run as built programs on generated files.
#include "support/byteFiles.h"
#include "support/bytes.h"
#include "support/cobWriter.h"
#include "support/prayWriter.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include "fileformats/fileLookup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

ProgramResult kitspill(const TempDir& dir, std::vector<std::string> arguments) {
    return runProgram(KITSPILL_PROGRAM, arguments, dir.path);
}

ProgramResult bundlespill(const TempDir& dir, std::vector<std::string> arguments) {
    return runProgram(BUNDLESPILL_PROGRAM, arguments, dir.path);
}

std::vector<std::string> listing(const fs::path& directory) {
    return sortedNames(directory);
}

} // namespace

TEST(Kitspill, WantsExactlyOneArgument) {
    TempDir dir;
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
    EXPECT_EQ(r.err, "File \"my \\\"odd\\\"\\\\name.cob\" doesn't exist\n");
}

TEST(Kitspill, ListsAC2PackageBlockByBlock) {
    TempDir dir;
    C2Agent agent;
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
    agent.dependencies = {{0, "Norn.S16"}, {1, "Bounce.WAV"}};
    agent.thumbnailWidth = 2;
    agent.thumbnailHeight = 1;
    agent.thumbnail = {1, 2};
    C2Agent bare;
    bare.name = "Bare";
    C2Author author{5, 6, 1999, 1, 2, "Ann", "ann@example.com", "http://example.com", "none"};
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
    cob.objectScripts = {"scrp 2 5 3 1,inst", "scrp 2 5 3 2"};
    cob.installScripts = {"a,b,c"};
    cob.pictureWidth = 2;
    cob.pictureHeight = 2;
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
    ProgramResult r = kitspill(dir, {"short.cob"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "read (2 bytes) runs past the end of the file in short.cob (offset 0x2)\n");

    std::string data = c2FileBlockData(0, "x", "");
    data.pop_back();
    writeBytes(dir.path / "cut.cob",
               c2CobBytes({c2CobBlockBytes("auth", c2AuthorBlockData({})), c2CobBlockBytes("file", data)}));
    r = kitspill(dir, {"cut.cob"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("cob2 file!\ndaycreated = 0\n", 0), 0u); // what came before stays printed
    EXPECT_EQ(r.err, "Failed to read string. (cut.cob, \"file\" block at offset 0x28)\n");
}

namespace {
std::string ballBundle() {
    std::string tags = prayTagData({{{"Agent Type", 0}, {"Big", 4294967295u}},
                                    {{"Script 10", "scrp 2 21 5 10\nendm\n"},
                                     {"Script 1", "scrp 2 21 5 1\nendm\n"},
                                     {"Remove script", "enum 2 21 5 kill targ next"},
                                     {"Script", "not a script"},
                                     {"script 1", "lower"},
                                     {"Agent Description", "Say \"hi\"\ntwice"}}});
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
    EXPECT_TRUE(listing(dir.path).empty());
}

TEST(Bundlespill, UnpacksABundleIntoSourceTextScriptsAndBlocks) {
    TempDir dir;
    writeBytes(dir.path / "ball.agents", ballBundle());
    ProgramResult r = bundlespill(dir, {"ball.agents"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Writing \"ball/ball.txt\"\n"
                     "Writing \"ball/Ball - Remove script.cos\"\n"
                     "Writing \"ball/Ball - Script 1.cos\"\n"
                     "Writing \"ball/Ball - Script 10.cos\"\n"
                     "Writing \"ball/a_b\"\n"
                     "Writing \"ball/c__d\"\n"
                     "Writing \"ball/lower\"\n");
    fs::path out = dir.path / "ball";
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
    EXPECT_EQ(r.out, "Writing \"bad/bad.txt\"\n");

    writeBytes(dir.path / "dup.agents",
               prayFileBytes({prayBlockBytes("FILE", "fine", "ok"),
                              prayBlockBytes("AGNT", "a", prayTagData({{{"n", 1}, {"n", 2}}, {}}))}));
    r = bundlespill(dir, {"dup.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Duplicate tag \"n\" (dup.agents, block \"a\" at offset 0x96)\n");
    EXPECT_EQ(readBytes(dir.path / "dup" / "fine"), "ok");
}

TEST(Bundlespill, AFileThatCannotBeWrittenIsReportedAndNothingLeavesTheDirectory) {
    TempDir dir;
    writeBytes(dir.path / "odd.agents", prayFileBytes({prayBlockBytes("FILE", "..", "escape"),
                                                       prayBlockBytes("FILE", "fine", "written")}));
    ProgramResult r = bundlespill(dir, {"odd.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Couldn't write file \"odd/..\"\n"), std::string::npos) << r.err;
    EXPECT_EQ(readBytes(dir.path / "odd" / "fine"), "written"); // the run went on
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"odd", "odd.agents"}));
}

TEST(Bundlespill, AnOverlongScriptFileNameIsReported) {
    TempDir dir;
    std::string tags = prayTagData({{}, {{"Script " + std::string(200, 'x'), "inst"}}});
    writeBytes(dir.path / "long.agents",
               prayFileBytes({prayBlockBytes("AGNT", std::string(100, 'b'), tags)}));
    ProgramResult r = bundlespill(dir, {"long.agents"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Couldn't write file"), std::string::npos) << r.err;
}
