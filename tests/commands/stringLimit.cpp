// The string limit: every command that builds a string from what a script gives it stops at
// 64 MiB with a script error naming the command, and leaves what it would have grown as it was.
#include "commands/worldCaos.h"

#include "engine/Engine.h"

#include <cstdint>
#include <fstream>
#include <string>

using namespace worldtest;

namespace {
constexpr uint64_t stringLimit = uint64_t(64) << 20;

class StringLimitTest : public WorldCommandTest {};

// CAOS leaving in va00 a string of 2^times bytes, doubled from "x".
std::string doubledString(int times) {
    return "sets va00 \"x\" reps " + std::to_string(times) + " adds va00 va00 repe ";
}

std::string tooLong(const std::string& command, uint64_t length) {
    return command + " would make a string of " + std::to_string(length) +
           " bytes, longer than the 67108864 bytes a string may hold";
}

// Writes `count` bytes of 'a' and a line feed.
void writeLine(std::ofstream& out, uint64_t count) {
    const std::string block(1 << 20, 'a');
    for (; count >= block.size(); count -= block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out.write(block.data(), static_cast<std::streamsize>(count));
    out.put('\n');
}
} // namespace

// A runaway doubling loop ends at the limit: a string of exactly the limit is still made, the
// next doubling is refused and the variable keeps the longest string.
TEST_F(StringLimitTest, DoublingLoopEndsAtTheLimit) {
    std::string out =
        runOnWorld("sets game \"s\" \"x\" setv game \"n\" 0 "
                   "reps 40 adds game \"s\" game \"s\" addv game \"n\" 1 repe outs \"unreached\"");
    EXPECT_EQ(out, "### EXCEPTION: " + tooLong("ADDS", 2 * stringLimit));
    ASSERT_TRUE(world.variables["s"].hasString());
    EXPECT_EQ(world.variables["s"].getString().size(), stringLimit);
    EXPECT_EQ(world.variables["n"].getInt(), 26);
}

// Each command driven just past the limit from a string the script built by doubling. Output
// gathered by CAOS into its result counts as a string too; the error comes back in the report.
TEST_F(StringLimitTest, EveryStringBuilderStopsAtTheLimit) {
    const std::string report = " 0 0 va02 outs va01 outs \"|\" outs va02";
    struct limitCase {
        std::string text;
        std::string expected;
    };
    const limitCase cases[] = {
        {doubledString(26) + "adds va00 \"y\"", "### EXCEPTION: " + tooLong("ADDS", stringLimit + 1)},
        {doubledString(26) + "sets va01 fvwm va00", "### EXCEPTION: " + tooLong("FVWM", stringLimit + 10)},
        {doubledString(25) + "sets va01 caos 1 0 0 0 \"outs va00 outs va00 outs \\\"y\\\"\"" + report,
         "###|" + tooLong("OUTS", stringLimit + 1)},
        {doubledString(26) + "sets va01 caos 1 0 0 0 \"outs va00 outv 12\"" + report,
         "###|" + tooLong("OUTV", stringLimit + 2)},
        {doubledString(25) + "sets va01 caos 1 0 0 0 \"outx va00 outx va00\"" + report,
         "###|" + tooLong("OUTX", stringLimit + 4)},
    };
    for (const limitCase& c : cases) {
        std::string out = runOnWorld(c.text);
        EXPECT_TRUE(out.starts_with(c.expected)) << c.text << "\n  gave: " << out.substr(0, 200);
    }
    // Below the limit the gathered output comes back whole.
    EXPECT_EQ(runOnWorld(doubledString(25) + "sets va01 caos 1 0 0 0 \"outs va00 outs va00\" 0 0 va02 "
                                             "outv strl va01"),
              std::to_string(stringLimit));
}

// The network port gathers a request's output the same way.
TEST_F(StringLimitTest, NetworkOutputStopsAtTheLimit) {
    EXPECT_EQ(engine.runNetworkScript(doubledString(26) + "outs va00 outs \"y\""),
              "### EXCEPTION: " + tooLong("OUTS", stringLimit + 1));
    EXPECT_EQ(engine.runNetworkScript(doubledString(3) + "outs va00"), "xxxxxxxx");
}

// A journal line of exactly the limit is read; a longer one is an error giving its whole length.
TEST_F(StringLimitTest, JournalLinesStopAtTheLimit) {
    std::filesystem::create_directories(dataDir.path / "Journal");
    {
        std::ofstream out(dataDir.path / "Journal" / "long.txt", std::ios::binary);
        writeLine(out, stringLimit);
        writeLine(out, stringLimit + 5);
    }
    std::string out = runOnWorld("file iope 1 \"long.txt\" setv game \"first\" strl innl sets va00 innl");
    EXPECT_EQ(out, "### EXCEPTION: " + tooLong("INNL", stringLimit + 5));
    EXPECT_EQ(world.variables["first"].getInt(), static_cast<int32_t>(stringLimit));
}
