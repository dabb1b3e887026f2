// The compiler with the five real dialect tables: op listings, dialect differences, parse
// failure reports, and realistic scripts of every dialect.
#include "caos/caosCompiler.h"
#include "caos/caosException.h"
#include "caos/languageTest.h"
#include "engine/Engine.h"
#include "support/testNames.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Compiles text and hands back the whole compiler, so the caller can reach the installer, event
// scripts and removal script it owns. A parse failure leaves as an exception, since nothing is
// caught here. The default filename is the one the expected reports quote.
std::unique_ptr<caosCompiler> compile(const std::string& dialect, const std::string& text,
                                      const std::string& filename = "test.cos") {
    // The global engine is set before the compiler is constructed and keeps these values after the
    // return, so each call must set both fields again. Versions follow the generation: c1 gives 1,
    // c2 gives 2, and c3, cv and sm all give 3.
    engine.gametype = dialect;
    engine.version = dialect == "c1" ? 1 : dialect == "c2" ? 2 : 3;
    auto compiler = std::make_unique<caosCompiler>(dialect, filename);
    std::istringstream in(text);
    compiler->parse(in);
    return compiler;
}

// The listing, or the parse failure's report.
std::string compiled(const std::string& dialect, const std::string& text) {
    // Turning both outcomes into one string lets a table row expect either a listing or an error.
    // The compiler is a temporary that lives until the listing has been made, so the dereferenced
    // installer is still alive while it is read.
    try {
        return listing(*compile(dialect, text)->installer);
    } catch (creaturesException& e) {
        return e.describe();
    }
}

// One row of the table. The name identifies the row in test output and the other three fields
// drive the test.
struct dialectCase {
    const char* name;
    const char* dialect;
    const char* text;
    const char* result; // the listing or the failure report
};

// googletest finds this overload through the namespace of dialectCase, so the two must stay
// together. Without it a failing row would be printed as raw bytes.
void PrintTo(const dialectCase& c, std::ostream* os) {
    *os << c.name << " (" << c.dialect << ")";
}

// Jump targets count ops from the NOP at 0: in the condition chain, CJMP 00000018 lands on CMD
// ENDI. That chain starts from CONSTINT 1 and folds its tests from left to right, giving AND no
// precedence over OR. A YIELD follows a command only if its table cost is above zero, so SETV
// yields in c3 but not in c2. Inside ESEE even MVBY, which costs 1, gets none. SSFC pushes its
// operands last first: 3 1 10 20 becomes 20, 10, 1, 3.
const dialectCase dialectCases[] = {
    {"SETV of VA00", "c3", "SETV VA00 5",
     "NOP, CONSTINT 0, PUSH AUX 0, CMD VAXX, CONSTINT 5, CMD SETV, RESTORE AUX 1, CMD SAVE VAXX, YIELD 1, "
     "STOP"},
    {"SETV costs nothing in C1 and C2", "c2", "setv va00 5",
     "NOP, CONSTINT 0, PUSH AUX 0, CMD VAXX, CONSTINT 5, CMD SETV, RESTORE AUX 1, CMD SAVE VAXX, STOP"},
    {"VAR3 and VA03 are one variable in c2", "c2", "setv var3 1 setv va03 2",
     "NOP, CONSTINT 0, PUSH AUX 0, CMD VARX, CONSTINT 1, CMD SETV, RESTORE AUX 1, CMD SAVE VARX, "
     "CONSTINT 0, PUSH AUX 0, CMD VAXX, CONSTINT 2, CMD SETV, RESTORE AUX 1, CMD SAVE VAXX, STOP"},
    {"VAR3 in c3", "c3", "setv var3 1",
     "Parse error at line 1 in file test.cos: Command not found: expr var3 near:\n"
     "setv var3 1 \n"
     "     ^^^^\n"},
    {"c1 has no VAxx", "c1", "setv va00 1",
     "Parse error at line 1 in file test.cos: Command not found: expr vaxx near:\n"
     "setv va00 1 \n"
     "     ^^^^\n"},
    {"c1 SETV CLAS is one command", "c1", "setv clas 33948672", "NOP, CONST 0, CMD SETV CLAS, YIELD 1, STOP"},
    {"SETV of an expression", "c3", "setv tick 3",
     "Parse error at line 1 in file test.cos: RValue TICK used where LValue expected near:\n"
     "setv tick 3 \n"
     "     ^^^^\n"},
    {"condition chain", "c3", "doif va00 = 1 or va01 = 2 and va02 = 3 endi",
     "NOP, CONSTINT 1, CONSTINT 0, CMD VAXX, CONSTINT 1, COND AND EQ, CONSTINT 1, CMD VAXX, CONSTINT 2, "
     "COND OR EQ, CONSTINT 2, CMD VAXX, CONSTINT 3, COND AND EQ, CMD DOIF, YIELD 1, CJMP 00000018, "
     "JMP 00000018, CMD ENDI, YIELD 1, STOP"},
    {"FACE as statement, decimal and string", "c3", "face face outs face",
     "NOP, CMD FACE INT, CMD FACE, YIELD 1, CMD FACE STRING, CMD OUTS, YIELD 1, STOP"},
    {"DBG: ASRT", "c3", "dbg: asrt 1 = 1",
     "NOP, CONSTINT 1, CONSTINT 1, CONSTINT 1, COND AND EQ, CJMP 00000008, CMD DBG: ASRT, YIELD 1, STOP"},
    {"NEW: SIMP in c3", "c3", "new: simp 2 8 4000 \"gadget\" 4 0 5000",
     "NOP, CONSTINT 2, CONSTINT 8, CONSTINT 4000, CONST 0, CONSTINT 4, CONSTINT 0, CONSTINT 5000, "
     "CMD NEW: SIMP, YIELD 1, STOP"},
    {"NEW: SIMP in c1 takes a bareword", "c1", "new: simp chee 3 0 2500 0",
     "NOP, CONST 0, CONSTINT 3, CONSTINT 0, CONSTINT 2500, CONSTINT 0, CMD NEW: SIMP, YIELD 1, STOP"},
    {"ESEE in c2 never yields", "c2", "esee 4 0 0 mvby 1 2 next",
     "NOP, CONSTINT 4, CONSTINT 0, CONSTINT 0, CMD ESEE, JMP 00000009, CONSTINT 1, CONSTINT 2, CMD MVBY, "
     "CMD NEXT, ENUMPOP 00000006, STOP"},
    {"SSFC in c2", "c2", "ssfc 3 1 10 20",
     "NOP, CONSTINT 20, CONSTINT 10, CONSTINT 1, CONSTINT 3, CMD SSFC, YIELD 1, STOP"},
    {"SSFC outside c2", "c3", "ssfc 3 1 10 20",
     "Parse error at line 1 in file test.cos: Command not found: cmd ssfc near:\n"
     "ssfc 3 1 10 20 \n"
     "^^^^\n"},
    {"namespace keyword before a number", "c3", "new: 5",
     "Parse error at line 1 in file test.cos: Unexpected integer after new: near:\n"
     "new: 5 \n"
     "     ^\n"},
    {"DBG: TSLC costs nothing", "c3", "dbg: tslc 5", "NOP, CONSTINT 5, CMD DBG: TSLC, STOP"},
    {"byte string", "c3", "anim [1 2 300]", "NOP, BYTESTR 0, CMD ANIM, YIELD 1, STOP"},
    {"C1 bracket string", "c1", "anim [012R]", "NOP, CONST 0, CMD ANIM, YIELD 1, STOP"},
};

// The fixture holds no state of its own; it exists to bind the rows to the test below.
class CompilerDialect : public testing::TestWithParam<dialectCase> {};

TEST_P(CompilerDialect, ListingOrReport) {
    // The comparison is exact, so a change in op order, spacing or caret position in a report
    // fails the row.
    const dialectCase& c = GetParam();
    EXPECT_EQ(compiled(c.dialect, c.text), c.result);
}

// The generator derives each test's name from its row. googletest requires those names to be
// unique within the suite, so two rows must not share a name.
INSTANTIATE_TEST_SUITE_P(Compiler, CompilerDialect, testing::ValuesIn(dialectCases),
                         testsupport::rowNames(dialectCases));

} // namespace

// The constructor itself rejects the name, before there is text to parse. Names are case
// sensitive, which is why "C3" is refused along with "c4".
TEST(CompilerDialects, UnknownDialect) {
    for (const char* name : {"c4", "C3", ""}) {
        try {
            caosCompiler compiler(name, "test.cos");
            // Reached only if the constructor accepted the name. FAIL also returns from the test,
            // so the names after it are not tried.
            FAIL() << name;
        } catch (parseFailure& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unknown dialect ") + name);
            // The report says (UNKNOWN) for both line and file even though a filename was passed,
            // because this failure carries no position.
            EXPECT_EQ(e.describe(),
                      std::string("Parse error at line (UNKNOWN) in file (UNKNOWN): Unknown dialect ") +
                          name + "\n");
        }
    }
}

// SCRP may not start while a DOIF block is still open. The filename is only a label, so
// "<network>" appears in the report as given.
TEST(CompilerDialects, NetworkReport) {
    try {
        compile("c3", "doif 1 = 1 scrp 1 2 3 4 endi", "<network>");
        FAIL();
    } catch (parseFailure& e) {
        // The quoted line is rebuilt from tokens, not copied from the source: "=" comes back as
        // "eq". The carets are placed against that rebuilt text, where "doif 1 eq 1 " puts scrp at
        // column 12.
        EXPECT_EQ(e.describe(), "Parse error at line 1 in file <network>: Unexpected SCRP near:\n"
                                "doif 1 eq 1 scrp 1 2 3 4 endi \n"
                                "            ^^^^\n");
    }
}

TEST(CompilerDialects, ConstantsAreIntsOrTableEntries) {
    // The first two values sit on either side of the upper limit for an inline integer, 2^23 - 1 =
    // 8388607. -8388609 is one below -2^23, and 0.5 is not an integer, so the last three each take
    // a slot in the constant table.
    auto c = compile("c3", "outv 8388607 outv 8388608 outv -8388609 outv 0.5");
    EXPECT_EQ(listing(*c->installer), "NOP, CONSTINT 8388607, CMD OUTV, YIELD 1, CONST 0, CMD OUTV, YIELD 1, "
                                      "CONST 1, CMD OUTV, YIELD 1, CONST 2, CMD OUTV, YIELD 1, STOP");
    // The size check must be an ASSERT: the next lines index the table and must not run if it is
    // too short.
    ASSERT_EQ(c->installer->consts.size(), 3u);
    EXPECT_EQ(c->installer->consts[1].getInt(), -8388609);
    EXPECT_TRUE(c->installer->consts[2].hasFloat());
    // Elements of a byte string are kept modulo 256, so 300 is stored as 300 - 256 = 44.
    c = compile("c3", "anim [1 2 300]");
    EXPECT_EQ(c->installer->bytestrs.at(0), bytestring({1, 2, 44}));
}

namespace {

// Small scripts shaped like the games' own: an installation part, event scripts, and
// where the game has them, removal sections.
struct sampleScript {
    // Also serves as the row's test name, so a second sample for the same dialect would need
    // another naming scheme.
    const char* dialect;
    const char* text;
    // Counts the SCRP bodies only; SCRX lines in a removal section do not add to it.
    size_t eventScripts;
    // True when the text contains an RSCR section, in which case the compiler must hold a removal
    // script.
    bool removal;
};

void PrintTo(const sampleScript& s, std::ostream* os) {
    *os << s.dialect;
}

// The texts mix nested blocks, subroutines and both spellings of comparisons, such as "ge" and
// ">=". The c1 sample closes its installation part with ENDM, while the others simply let the
// first SCRP end it. When a sample gains or loses a SCRP or RSCR, the two values after it must
// change too.
const sampleScript samples[] = {
    {"c1", R"(* Cheese machine
inst
new: simp chee 3 0 2500 0
setv clas 33948672
setv attr 199
bhvr 1 0
setv actv 0
setv obv0 0
mvto 1200 650
tick 50
slim
endm
scrp 2 11 1 1
    snde beep
    setv actv 1
    pose 1
    setv var0 0
    reps 3
        addv var0 1
    repe
    doif obv0 lt 5 and actv ne 0
        new: simp chee 3 0 2500 0
        setv clas 33948673
        mvby 10 -20
        addv obv0 1
        targ ownr
    else
        setv obv0 0
    endi
    wait 10
    pose 0
    setv actv 0
endm
scrp 2 11 1 9
    enum 2 11 2
        doif posb gt 700
            kill targ
        endi
    next
    rndv var1 0 10
    doif var1 eq 3
        stim writ norn 1 2 3 4 5 6 7 8 9 10 11 12
    endi
endm
scrp 2 11 2 4
    anim [012R]
    dbgm cheese_eaten
    f**k
endm
)",
     3, false},
    {"c2", R"(* Hoverdoc
new: comp hove 8 0 0
setv cls2 2 21 7
new: part 1 10 5 8 1000
setv attr 196
bhvr 3 0
tick 100
mvto 800 400
setv ov00 0
scrp 2 21 7 1
    lock
    inst
    setv va00 _p1_
    esee 4 0 0
        doif ov01 eq 0
            mesg writ targ 0
            addv va00 1
        endi
    next
    slow
    etch 2 0 0
        setv ov02 1
    next
    call 2 va00 0
    ssfc 3 2 10 20 30 40
    unlk
endm
scrp 2 21 7 2
    rndv var5 0 9
    doif var5 >= 5 || va05 <> 2
        anim [0123R]
    elif var5 == 0
        pose 0
    endi
    gsub fly
    stop
    subr fly
        loop
            mvby 0 -1
        untl posb lt 100
    retn
endm
rscr
enum 2 21 7
    kill targ
next
)",
     2, true},
    {"c3", R"(* Gadget for Creatures 3 and Docking Station
inst
new: simp 2 8 4000 "gadget" 4 0 5000
attr 199
bhvr 43
setv ov00 0
sets name "label" "gadget"
tick 20
mvto 1000 800
slow
scrp 2 8 4000 1
    lock
    setv va00 0
    doif ov00 eq 0 and posx lt 500
        sets va01 "hello world"
        adds va01 "!"
        addv va00 1
        mvby 1 -2.5
    elif ov01 > 3 or va00 <> 7
        pose 2
    else
        outs "x\n"
    endi
    reps 10
        addv ov01 1.5
    repe
    enum 2 8 0
        setv va02 posx
    next
    econ ownr
    next
    loop
        wait 1
    untl va00 ge 5
    anim [0 1 2 3 255]
    gsub move
    unlk
    stop
    subr move
        mvto 100 200
    retn
endm
scrp 2 8 4000 9
    seta va00 targ
    doif va00 ne null
        targ va00
        call 1 0 0
    endi
    dbg: asrt va00 eq targ
endm
rscr
enum 2 8 4000
    kill targ
next
scrx 2 8 4000 1
scrx 2 8 4000 9
)",
     2, true},
    {"cv", R"(* Toy for Creatures Village
new: comp 2 21 1000 "toy" 3 0 3000
pat: dull 1 "toy" 3 10 10 1
frat 2
attr 195
perm 60
accg 3
setv ov10 0
scrp 2 21 1000 1
    snde "toyb"
    addv ov10 1
    doif ov10 ge 3
        setv ov10 0
        part 1
        anim [0 1 2 255]
    endi
endm
scrp 2 21 1000 9
    velo rand -5 5 -10
    tick 0
endm
rscr
enum 2 21 1000
    kill targ
next
)",
     2, true},
    {"sm", R"(* Sea-Monkeys castle
new: simp 2 30 1 "castle" 1 0 2000
blck 100 80
shad 1 2 2 1
attr 192
scrp 2 30 1 1
    inst
    enum 2 31 0
        doif posx > 300
            mvby -1 0
        endi
    next
    sets va00 "bubbles"
    snde va00
endm
rscr
scrx 2 30 1 1
)",
     1, true},
};

class RealScript : public testing::TestWithParam<sampleScript> {};

// Each sample is compiled twice, with LF and with CRLF, and both runs must meet the same
// expectations. A carriage return must therefore count as blank space and never become part of a
// token.
TEST_P(RealScript, CompilesWithEitherLineEnd) {
    const sampleScript& s = GetParam();
    std::string crlf;
    for (const char* p = s.text; *p; p++) {
        // The carriage return goes in before the newline is copied, so each "\n" becomes "\r\n".
        if (*p == '\n')
            crlf += '\r';
        crlf += *p;
    }
    for (const std::string& text : {std::string(s.text), crlf}) {
        std::unique_ptr<caosCompiler> c;
        // Caught here so that the failure shows the compiler's report with its line and position,
        // not just an escaped exception.
        try {
            c = compile(s.dialect, text);
        } catch (creaturesException& e) {
            FAIL() << e.describe();
        }
        EXPECT_EQ(c->scripts.size(), s.eventScripts);
        EXPECT_EQ(c->removal != nullptr, s.removal);
        // A listing of an ordinary script has at least NOP and STOP, so more than two ops shows
        // that the installation part produced real code.
        EXPECT_GT(c->installer->opCount(), 2);
        for (const auto& e : c->scripts) {
            // Jumps to labels and block ends are known only after the code behind them is
            // compiled, so a finished script must be marked as linked.
            EXPECT_TRUE(e->linked);
            // A closing STOP keeps execution that falls off the end of a script from running past
            // its ops.
            EXPECT_EQ(e->ops.back().opcode(), CAOS_OP_STOP);
        }
    }
}

// The lambda uses the dialect as the test name, which is unique because the table has one sample
// for each dialect.
INSTANTIATE_TEST_SUITE_P(CompilerDialects, RealScript, testing::ValuesIn(samples),
                         testsupport::rowNames(samples, [](const sampleScript& s) { return s.dialect; }));

} // namespace
