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

class StringLimitTest : public WorldCommandTest {
protected:
    static void prepareLongStrings() {
        world.variables["big"] = caosVar(std::string(stringLimit, 'a'));
        world.variables["half"] = caosVar(std::string(stringLimit / 2, 'b'));
        world.variables["tab"] = caosVar(std::string("a\tb"));
    }
};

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

// Each command driven just past the limit from long strings prepared in GAME variables: "big"
// holds exactly the limit, "half" half of it, "tab" a short string with a tab. Output gathered
// by CAOS into its result counts as a string too; the error comes back in the report.
TEST_F(StringLimitTest, EveryStringBuilderStopsAtTheLimit) {
    prepareLongStrings();
    const std::string report = " 0 0 va02 outs va01 outs \"|\" outs va02";
    struct limitCase {
        std::string text;
        std::string expected;
    };
    const limitCase cases[] = {
        {"adds game \"big\" \"y\"", "### EXCEPTION: " + tooLong("ADDS", stringLimit + 1)},
        {"sets va01 fvwm game \"big\"", "### EXCEPTION: " + tooLong("FVWM", stringLimit + 10)},
        {"sets va01 caos 0 0 0 0 \"outs game \\\"half\\\" outs game \\\"half\\\" outs \\\"y\\\"\"" + report,
         "###|" + tooLong("OUTS", stringLimit + 1)},
        {"sets va01 caos 0 0 0 0 \"outs game \\\"big\\\" outv 12\"" + report,
         "###|" + tooLong("OUTV", stringLimit + 2)},
        // OUTX counts what it writes: the quotes and the escaped tab.
        {"sets va01 caos 0 0 0 0 \"outs game \\\"big\\\" outx game \\\"tab\\\"\"" + report,
         "###|" + tooLong("OUTX", stringLimit + 6)},
    };
    for (const limitCase& c : cases) {
        std::string out = runOnWorld(c.text);
        EXPECT_TRUE(out.starts_with(c.expected)) << c.text << "\n  gave: " << out.substr(0, 200);
    }
    // Below the limit the gathered output comes back whole, and the variable ADDS refused to
    // grow keeps its string.
    EXPECT_EQ(runOnWorld("sets va01 caos 0 0 0 0 \"outs game \\\"half\\\" outs game \\\"half\\\"\" 0 0 va02 "
                         "outv strl va01"),
              std::to_string(stringLimit));
    EXPECT_EQ(world.variables["big"].getString().size(), stringLimit);
}

// The network port gathers a request's output the same way.
TEST_F(StringLimitTest, NetworkOutputStopsAtTheLimit) {
    prepareLongStrings();
    // Compared by hand, so that a failure does not print the whole of a long output.
    std::string out = engine.runNetworkScript("outs game \"big\" outs \"y\"");
    EXPECT_TRUE(out == "### EXCEPTION: " + tooLong("OUTS", stringLimit + 1)) << out.substr(0, 200);
    EXPECT_EQ(engine.runNetworkScript("sets va00 \"x\" reps 3 adds va00 va00 repe outs va00"), "xxxxxxxx");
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
