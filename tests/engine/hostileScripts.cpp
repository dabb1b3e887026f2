// The sample world with scripts that act against the engine (carrying loops, message loops,
// a walk onto a wrapping seam, a creature outside every room): the world keeps ticking, 100
// ticks complete and QUIT ends the run with exit 0.
#include "sampleWorldRun.h"

#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

/// Counts the world's ticks and quits after 100 of them.
const std::string quitAfter100Ticks = R"(
new: simp 1 1 200 "crate" 1 0 0
tick 1
scrp 1 1 200 9
    doif etik ge 100
        dbg: outs "100 ticks"
        quit
    endi
endm
)";

// The name becomes part of the test's name, so it must be unique and made of characters GoogleTest
// accepts there. A row that leaves out the last field gets the empty string.
struct HostileScript {
    const char* name;
    const char* caos;
    /// The start of a line the run must print exactly once besides "100 ticks"; empty for none.
    const char* lineOnce = "";
};

// In the rows that use "tick 1", script 9 repeats the act on every tick, so the engine must
// withstand it for the whole run and not just once. The drop row counts its runs in ov00: run 1
// picks up ov01, run 3 sends the drop to ov02 and run 10 prints whether ov01 is still held. In the
// seam row the agents start 100 and 50 units from the metaroom's edges at 3000 and 2000. At 10
// units a tick they get there in about ten and five ticks, well before the run ends.
const HostileScript hostileScripts[] = {
    {"AnAgentPickingItselfUp", R"(
new: simp 2 8 100 "crate" 1 0 5000
attr 1
mvto 300 200
tick 1
scrp 2 8 100 9
    mesg writ ownr 4
endm
)"},
    {"TwoAgentsPickingEachOtherUp", R"(
new: simp 2 8 101 "crate" 1 0 5000
attr 1
mvto 300 200
setv va00 targ
new: simp 2 8 102 "crate" 1 0 5000
attr 1
mvto 400 200
setv ov01 va00
setv va01 targ
targ va00
setv ov01 va01
tick 1
targ va01
tick 1
scrp 2 8 101 9
    mesg writ ov01 4
endm
scrp 2 8 102 9
    mesg writ ov01 4
endm
)"},
    {"ThreeAgentsPickingEachOtherUpInARing", R"(
new: simp 2 8 103 "crate" 1 0 5000
attr 1
mvto 300 200
setv va00 targ
new: simp 2 8 104 "crate" 1 0 5000
attr 1
mvto 400 200
setv va01 targ
new: simp 2 8 105 "crate" 1 0 5000
attr 1
mvto 500 200
setv va02 targ
targ va00
setv ov01 va01
tick 1
targ va01
setv ov01 va02
tick 1
targ va02
setv ov01 va00
tick 1
scrp 2 8 103 9
    mesg writ ov01 4
endm
scrp 2 8 104 9
    mesg writ ov01 4
endm
scrp 2 8 105 9
    mesg writ ov01 4
endm
)"},
    {"APassengerPickingUpItsVehicle", R"(
new: vhcl 2 8 106 "crate" 1 0 5000
attr 1
mvto 300 150
setv va00 targ
new: simp 2 8 107 "ball" 1 0 5000
attr 1
mvto 310 160
setv ov01 va00
spas va00 targ
tick 1
scrp 2 8 107 9
    mesg writ ov01 4
endm
)"},
    {"ADropNamingAnotherAgent", R"(
new: simp 2 8 110 "crate" 1 0 5000
attr 1
mvto 300 200
setv va00 targ
new: simp 2 8 111 "ball" 1 0 5000
attr 1
mvto 400 200
setv va01 targ
new: simp 2 8 112 "ball" 1 0 5000
attr 1
mvto 500 200
setv va02 targ
targ va00
setv ov01 va01
setv ov02 va02
tick 1
scrp 2 8 110 9
    addv ov00 1
    doif ov00 eq 1
        mesg writ ov01 4
    elif ov00 eq 3
        mesg writ ov02 5
    elif ov00 eq 10
        doif held eq ov01
            dbg: outs "still held"
        endi
    endi
endm
)",
     "still held"},
    {"APortJoinedToItself", R"(
new: simp 1 1 100 "crate" 1 0 0
prt: inew 0 "in" "input" 0 0 1000
prt: onew 0 "out" "output" 0 0
prt: join targ 0 targ 0
scrp 1 1 100 1000
    prt: send 0 _p1_
endm
prt: send 0 1
)"},
    {"TwoAgentsAnsweringEachOther", R"(
new: simp 1 1 101 "crate" 1 0 0
setv game "ping" targ
new: simp 1 1 102 "crate" 1 0 0
setv game "pong" targ
scrp 1 1 101 1000
    mesg writ game "pong" 1000
endm
scrp 1 1 102 1000
    mesg writ game "ping" 1000
endm
mesg writ game "ping" 1000
)"},
    {"AMessageAnsweredWithTwo", R"(
new: simp 1 1 103 "crate" 1 0 0
scrp 1 1 103 1000
    inst
    mesg writ ownr 1000
    mesg writ ownr 1000
endm
mesg writ targ 1000
)"},
    {"AnAgentMovingOntoTheSeamOfAOneRoomWrappingMetaroom", R"(
setv va00 addm 2000 0 1000 1000 ""
setv wrap va00 1
setv va01 addr va00 2000 3000 0 0 1000 1000
new: simp 2 8 120 "crate" 1 0 0
attr 192
mvto 2900 500
velo 10 0
new: simp 2 8 121 "crate" 1 0 0
attr 192
mvto 2050 500
velo -10 0
)"},
    {"ACreatureOutsideEveryRoom", R"(
setv va00 addm 2000 1100 800 800 ""
new: simp 2 8 122 "crate" 1 0 0
setv va01 targ
gene load targ 1 "norn"
new: crea 4 va01 1 0 0
born
mvto 2400 1500
)",
     "Creature out of room system at ("},
};

// Every row gets its own home and work directories, so no run finds files that another one left.
struct HostileScriptRun : testing::TestWithParam<HostileScript> {
    TempDir home{"home"};
    TempDir work{"work"};
    void SetUp() override { useHomeAndCLocale(home.path); }
};

TEST_P(HostileScriptRun, TheWorldKeepsTickingAndQuitEndsTheRunWith0) {
    const HostileScript& hostile = GetParam();
    // Both scripts go into one file, the counter last. The raw strings start and end with a line
    // break, so the last word of one can't run into the first of the other. The counter's agent is
    // 1 1 200, a number the rows must not use for their own agents.
    const std::string script =
        writeBytes(work.path / "hostile.cos", std::string(hostile.caos) + quitAfter100Ticks).string();
    const std::string out = sampleworld::runUntilQuit(work.path, script, std::chrono::seconds(300));
    const std::vector<std::string> lines = outputLines(out);
    // The line must match as a whole. It is printed just before "quit", so finding it shows that
    // the run ended by the counter reaching 100.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "100 ticks"), lines.end()) << out;
    // Looks at the first character, so the empty default skips this check.
    if (*hostile.lineOnce) {
        const std::string start = hostile.lineOnce;
        // Only the start is compared, because a line may go on with values such as a position. The
        // count must be exactly one: a message repeated on every tick fails as surely as a missing
        // one.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(start, 0) == 0; }),
                  1)
            << out;
    }
}

// Names each test after its row, so a failure shows the script and not just an index.
INSTANTIATE_TEST_SUITE_P(Scripts, HostileScriptRun, testing::ValuesIn(hostileScripts),
                         [](const testing::TestParamInfo<HostileScript>& info) { return info.param.name; });

} // namespace
