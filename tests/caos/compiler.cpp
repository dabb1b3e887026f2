// The CAOS compiler against a small hand-made dialect: op listings per snippet, parse
// failures and their reports, script sections and installation.
#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "caos/caosException.h"
#include "caos/dialect.h"
#include "caos/languageTest.h"
#include "engine/Engine.h"
#include "support/errors.h"
#include "support/testNames.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// One command of the test dialect. The key is the lower-case lookup text with its "cmd" or "expr"
// prefix, and fullName is what listings and messages print. The arguments are written without an
// end mark; testDialect adds it.
struct row {
    const char* key;
    const char* fullName;
    std::vector<cmdArgType> args;
    int returnType;
    int cost;
};

// A sorted command table built from rows, as the real dialect tables are laid out.
class testDialect {
public:
    // Builds the table in an order that has to be kept: sort the rows, complete their argument
    // lists, and only then fill the table, because each entry stores a raw pointer into its row.
    // Changing rows afterwards would leave argTypes dangling.
    testDialect(const std::string& name, std::vector<row> input) : rows(std::move(input)) {
        std::sort(rows.begin(), rows.end(),
                  [](const row& a, const row& b) { return std::strcmp(a.key, b.key) < 0; });
        // A push_back can move a vector's storage, so the end marks go in before the next loop
        // takes r.args.data().
        for (row& r : rows)
            r.args.push_back(CI_END);
        for (const row& r : rows) {
            cmdinfo info{};
            info.dispatchNumber = 2;
            info.setterNumber = 2;
            info.key = r.key;
            info.handlerName = "";
            info.name = "";
            info.fullName = r.fullName;
            // The end mark is not an argument: SETV holds three list entries by now and counts
            // two.
            info.argCount = static_cast<int>(r.args.size() - 1);
            info.stackDelta = stackDeltaUnchecked;
            info.argTypes = r.args.data();
            info.returnType = r.returnType;
            info.cost = r.cost;
            table.push_back(info);
        }
        // An all-zero entry closes the table. It is added before the dialect receives
        // table.data(), since another push_back could move the array.
        table.push_back(cmdinfo{});
        dialect = std::make_unique<Dialect>(table.data(), name);
    }
    const Dialect& get() const { return *dialect; }

private:
    // The table points into rows and the dialect is built on the table. Members are destroyed in
    // reverse order, so the dialect goes first and the rows last.
    std::vector<row> rows;
    std::vector<cmdinfo> table;
    std::unique_ptr<Dialect> dialect;
};

constexpr int CMD = CI_COMMAND;
// The return type given to the row "expr dbg:", which only introduces a second word and yields no
// value itself.
constexpr int NS_EXPR = -1;

// Two-word commands need a row for the first word, with CI_SUBCOMMAND as its argument, and one for
// each full name, such as "cmd new:" and "cmd new: simp". FACE as an expression has an int and a
// string row, chosen by the kind of argument wanted. Numbered variables share one row: VA00 and
// VA01 both use "expr vaxx". The costs are what the YIELD ops in the listings add up.
std::vector<row> commonRows() {
    return {
        {"cmd addv", "ADDV", {CI_VARIABLE, CI_NUMERIC}, CMD, 1},
        {"cmd anim", "ANIM", {CI_BYTESTR}, CMD, 1},
        {"cmd dbg:", "dbg:", {CI_SUBCOMMAND}, CMD, 0},
        {"cmd dbg: asrf", "DBG: ASRF", {}, CMD, 1},
        {"cmd dbg: asrt", "DBG: ASRT", {}, CMD, 1},
        {"cmd dbg: outv", "DBG: OUTV", {CI_NUMERIC}, CMD, 1},
        {"cmd doif", "DOIF", {}, CMD, 1},
        {"cmd elif", "ELIF", {}, CMD, 1},
        {"cmd else", "ELSE", {}, CMD, 1},
        {"cmd endi", "ENDI", {}, CMD, 1},
        {"cmd enum", "ENUM", {CI_NUMERIC, CI_NUMERIC, CI_NUMERIC}, CMD, 1},
        {"cmd face", "FACE", {CI_NUMERIC}, CMD, 1},
        {"cmd loop", "LOOP", {}, CMD, 1},
        {"cmd new:", "new:", {CI_SUBCOMMAND}, CMD, 0},
        {"cmd new: simp", "NEW: SIMP", {CI_NUMERIC, CI_NUMERIC, CI_NUMERIC}, CMD, 1},
        {"cmd next", "NEXT", {}, CMD, 1},
        {"cmd outs", "OUTS", {CI_STRING}, CMD, 1},
        {"cmd outv", "OUTV", {CI_NUMERIC}, CMD, 1},
        {"cmd repe", "REPE", {}, CMD, 1},
        {"cmd reps", "REPS", {CI_NUMERIC}, CMD, 1},
        {"cmd retn", "RETN", {}, CMD, 1},
        {"cmd setv", "SETV", {CI_VARIABLE, CI_NUMERIC}, CMD, 1},
        {"cmd sndc", "SNDC", {CI_BAREWORD}, CMD, 0},
        {"cmd ssfc", "SSFC", {}, CMD, 1},
        {"cmd untl", "UNTL", {}, CMD, 1},
        {"expr avar", "AVAR", {CI_AGENT, CI_NUMERIC}, CI_VARIABLE, 0},
        {"expr dbg:", "dbg:", {CI_SUBCOMMAND}, NS_EXPR, 0},
        {"expr dbg: stok", "DBG: STOK", {CI_BAREWORD}, CI_STRING, 0},
        {"expr face int", "FACE INT", {}, CI_NUMERIC, 0},
        {"expr face string", "FACE STRING", {}, CI_STRING, 0},
        {"expr name", "NAME", {CI_ANYVALUE}, CI_VARIABLE, 0},
        {"expr obvx", "OBVx", {}, CI_VARIABLE, 0},
        {"expr ovxx", "OVxx", {}, CI_VARIABLE, 0},
        {"expr rand", "RAND", {CI_NUMERIC, CI_NUMERIC}, CI_NUMERIC, 1}, // costly, to test the sum
        {"expr swap", "SWAP", {CI_VARIABLE, CI_VARIABLE}, CI_NUMERIC, 0},
        {"expr targ", "TARG", {}, CI_AGENT, 0},
        {"expr tick", "TICK", {}, CI_NUMERIC, 0},
        {"expr varx", "VARx", {}, CI_VARIABLE, 0},
        {"expr vaxx", "VAxx", {}, CI_VARIABLE, 0},
    };
}

// Both dialects have the same rows and differ in name only. As function-local statics they are
// built once and then live to the end of the run, so a compiler or script returned from a helper
// can go on using them.
const testDialect& dialectFor(bool c1c2) {
    static const testDialect modern("t3", commonRows());
    static const testDialect old("c2", commonRows()); // named c2 for the bracket-string rule
    return c1c2 ? old : modern;
}

// Sets the global engine.version and leaves it set, so each call has to state the version it
// wants, 3 by default. Versions below 3 get the dialect named c2. A parse error passes through to
// the caller.
std::unique_ptr<caosCompiler> compile(const std::string& text, int version = 3) {
    engine.version = version;
    auto compiler = std::make_unique<caosCompiler>(dialectFor(version < 3).get(), "test.cos");
    std::istringstream in(text);
    compiler->parse(in);
    return compiler;
}

// A snippet and the exact op listing of its installation script. Ops are numbered from 0, the NOP,
// and jump targets in the listing are these numbers.
struct listingCase {
    const char* name;
    const char* text;
    int version;
    const char* ops;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// output, not the raw bytes of the struct.
void PrintTo(const listingCase& c, std::ostream* os) {
    *os << c.name;
}

// In "REPS REPE" the ops count as NOP 0, CONSTINT 3 at 1, CMD REPS 2, YIELD 3, JMP 4, the body 5
// to 7 and DECJNZ 8. The JMP enters at the DECJNZ, which leads back to 5, so the count is looked
// at before the first pass. In conditions the first CONSTINT 1 is a starting "true": each COND
// joins its comparison to the result so far, strictly from left to right, which is why AND does
// not bind tighter than OR. The listing shows "=" as EQ and "<>"-style words by name.
const listingCase listingCases[] = {
    {"empty text", "", 3, "NOP, STOP"},
    {"SETV of a numbered variable", "SETV VA00 5", 3,
     "NOP, CONSTINT 0, PUSH AUX 0, CMD VAxx, CONSTINT 5, CMD SETV, RESTORE AUX 1, CMD SAVE VAxx, YIELD 1, "
     "STOP"},
    {"variable slots follow first use", "setv va05 1 outv va01 outv va05", 3,
     "NOP, CONSTINT 0, PUSH AUX 0, CMD VAxx, CONSTINT 1, CMD SETV, RESTORE AUX 1, CMD SAVE VAxx, YIELD 1, "
     "CONSTINT 1, CMD VAxx, CMD OUTV, YIELD 1, CONSTINT 0, CMD VAxx, CMD OUTV, YIELD 1, STOP"},
    {"OV numbers are as spelled", "outv ov42", 3, "NOP, CONSTINT 42, CMD OVxx, CMD OUTV, YIELD 1, STOP"},
    {"C2 VAR3 is VA03", "outv va03 outv var3 outv obv7", 2,
     "NOP, CONSTINT 0, CMD VAxx, CMD OUTV, YIELD 1, CONSTINT 0, CMD VARx, CMD OUTV, YIELD 1, "
     "CONSTINT 7, CMD OBVx, CMD OUTV, YIELD 1, STOP"},
    {"ints beyond 24 bits go to the constant table", "outv 8388607 outv 8388608 outv -8388608 outv -8388609",
     3,
     "NOP, CONSTINT 8388607, CMD OUTV, YIELD 1, CONST 0, CMD OUTV, YIELD 1, CONSTINT -8388608, CMD OUTV, "
     "YIELD 1, CONST 1, CMD OUTV, YIELD 1, STOP"},
    {"floats and strings are constants", "outv 1.5 outs \"x\" outv 'a' outv %101 outv %", 3,
     "NOP, CONST 0, CMD OUTV, YIELD 1, CONST 1, CMD OUTS, YIELD 1, CONSTINT 97, CMD OUTV, YIELD 1, "
     "CONSTINT 5, CMD OUTV, YIELD 1, CONSTINT 0, CMD OUTV, YIELD 1, STOP"},
    {"byte string", "anim [1 2 300]", 3, "NOP, BYTESTR 0, CMD ANIM, YIELD 1, STOP"},
    {"namespaced command", "new: simp 1 2 3", 3,
     "NOP, CONSTINT 1, CONSTINT 2, CONSTINT 3, CMD NEW: SIMP, YIELD 1, STOP"},
    {"dbg: without asrt is an ordinary command", "dbg: outv 5", 3,
     "NOP, CONSTINT 5, CMD DBG: OUTV, YIELD 1, STOP"},
    {"FACE by argument kind", "face face outs face", 3,
     "NOP, CMD FACE INT, CMD FACE, YIELD 1, CMD FACE STRING, CMD OUTS, YIELD 1, STOP"},
    {"expression costs add up", "outv rand 1 rand 2 3", 3,
     "NOP, CONSTINT 1, CONSTINT 2, CONSTINT 3, CMD RAND, CMD RAND, CMD OUTV, YIELD 3, STOP"},
    {"cost 0 emits no YIELD", "sndc x", 3, "NOP, CONST 0, CMD SNDC, STOP"},
    {"variable with an argument", "setv name \"x\" 1", 3,
     "NOP, CONST 0, PUSH AUX 0, CMD NAME, CONSTINT 1, CMD SETV, RESTORE AUX 1, CMD SAVE NAME, YIELD 1, STOP"},
    {"variable with two arguments", "addv avar targ 5 1", 3,
     "NOP, CMD TARG, CONSTINT 5, PUSH AUX 0, PUSH AUX 1, CMD AVAR, CONSTINT 1, CMD ADDV, RESTORE AUX 2, "
     "CMD SAVE AVAR, YIELD 1, STOP"},
    {"expression with variable arguments rotates its result under them", "outv swap va00 va01", 3,
     "NOP, CONSTINT 0, PUSH AUX 0, CMD VAxx, CONSTINT 1, PUSH AUX 0, CMD VAxx, CMD SWAP, STACK ROT 2, "
     "RESTORE AUX 1, CMD SAVE VAxx, RESTORE AUX 1, CMD SAVE VAxx, CMD OUTV, YIELD 1, STOP"},
    {"condition chain without precedence", "DOIF va00 = 1 or va01 = 2 and va02 = 3 ENDI", 3,
     "NOP, CONSTINT 1, CONSTINT 0, CMD VAxx, CONSTINT 1, COND AND EQ, CONSTINT 1, CMD VAxx, CONSTINT 2, "
     "COND OR EQ, CONSTINT 2, CMD VAxx, CONSTINT 3, COND AND EQ, CMD DOIF, YIELD 1, CJMP 00000018, "
     "JMP 00000018, CMD ENDI, YIELD 1, STOP"},
    {"comparison words", "doif 1 ne 2 && 1 lt 2 || 1 le 2 and 1 gt 2 and 1 ge 2 and 6 bt 2 and 6 bf 1 endi",
     3,
     "NOP, CONSTINT 1, CONSTINT 1, CONSTINT 2, COND AND NE, CONSTINT 1, CONSTINT 2, COND AND LT, CONSTINT 1, "
     "CONSTINT 2, COND OR LE, CONSTINT 1, CONSTINT 2, COND AND GT, CONSTINT 1, CONSTINT 2, COND AND GE, "
     "CONSTINT 6, CONSTINT 2, COND AND BT, CONSTINT 6, CONSTINT 1, COND AND BF, CMD DOIF, YIELD 1, "
     "CJMP 00000027, JMP 00000027, CMD ENDI, YIELD 1, STOP"},
    {"DOIF ELIF ELSE", "doif 1 = 1 outv 1 elif 2 = 2 outv 2 else outv 3 endi", 3,
     "NOP, CONSTINT 1, CONSTINT 1, CONSTINT 1, COND AND EQ, CMD DOIF, YIELD 1, CJMP 00000009, JMP 00000013, "
     "CONSTINT 1, CMD OUTV, YIELD 1, JMP 00000030, CONSTINT 1, CONSTINT 2, CONSTINT 2, COND AND EQ, CMD "
     "ELIF, "
     "YIELD 1, CJMP 00000021, JMP 00000025, CONSTINT 2, CMD OUTV, YIELD 1, JMP 00000030, CMD ELSE, YIELD 1, "
     "CONSTINT 3, CMD OUTV, YIELD 1, CMD ENDI, YIELD 1, STOP"},
    {"ELIF without DOIF opens one", "elif 1 = 1 endi", 3,
     "NOP, CONSTINT 1, CONSTINT 1, CONSTINT 1, COND AND EQ, CMD DOIF, YIELD 1, CJMP 00000009, JMP 00000009, "
     "CMD ENDI, YIELD 1, STOP"},
    {"stray ENDI is ignored in C1 and C2", "outv 1 endi outv 2", 2,
     "NOP, CONSTINT 1, CMD OUTV, YIELD 1, CONSTINT 2, CMD OUTV, YIELD 1, STOP"},
    {"LOOP UNTL", "loop outv 1 untl 1 = 1", 3,
     "NOP, CMD LOOP, YIELD 1, CONSTINT 1, CMD OUTV, YIELD 1, CONSTINT 1, CONSTINT 1, CONSTINT 1, COND AND "
     "EQ, "
     "CMD UNTL, YIELD 1, CJMP 00000014, JMP 00000001, STOP"},
    {"LOOP EVER", "loop outv 1 ever", 3,
     "NOP, CMD LOOP, YIELD 1, CONSTINT 1, CMD OUTV, YIELD 1, JMP 00000001, STOP"},
    {"REPS REPE", "reps 3 outv 1 repe", 3,
     "NOP, CONSTINT 3, CMD REPS, YIELD 1, JMP 00000008, CONSTINT 1, CMD OUTV, YIELD 1, DECJNZ 00000005, "
     "CMD REPE, YIELD 1, STOP"},
    {"ENUM NEXT", "enum 1 2 3 outv 1 next", 3,
     "NOP, CONSTINT 1, CONSTINT 2, CONSTINT 3, CMD ENUM, YIELD 1, JMP 00000010, CONSTINT 1, CMD OUTV, YIELD "
     "1, "
     "CMD NEXT, YIELD 1, ENUMPOP 00000007, STOP"},
    {"C1 and C2 never yield inside ENUM", "enum 1 2 3 outv 1 next", 2,
     "NOP, CONSTINT 1, CONSTINT 2, CONSTINT 3, CMD ENUM, JMP 00000008, CONSTINT 1, CMD OUTV, CMD NEXT, YIELD "
     "1, "
     "ENUMPOP 00000006, STOP"},
    {"GSUB before its SUBR", "gsub sub outv 1 subr sub outv 2 retn", 3,
     "NOP, GSUB 00000006, CONSTINT 1, CMD OUTV, YIELD 1, STOP, CONSTINT 2, CMD OUTV, YIELD 1, CMD RETN, "
     "YIELD 1, "
     "STOP"},
    {"GSUB after its SUBR", "subr a retn gsub a", 3, "NOP, STOP, CMD RETN, YIELD 1, GSUB 00000002, STOP"},
    {"DBG: ASRT", "dbg: asrt 1 = 1", 3,
     "NOP, CONSTINT 1, CONSTINT 1, CONSTINT 1, COND AND EQ, CJMP 00000008, CMD DBG: ASRT, YIELD 1, STOP"},
    {"DBG: ASRF", "DBG: ASRF 1 = 1", 3,
     "NOP, CONSTINT 1, CONSTINT 1, CONSTINT 1, COND AND EQ, CJMP 00000007, JMP 00000009, CMD DBG: ASRF, "
     "YIELD 1, STOP"},
    {"SSFC pushes its points last first", "ssfc 5 2 10 20 30 40", 2,
     "NOP, CONSTINT 40, CONSTINT 30, CONSTINT 20, CONSTINT 10, CONSTINT 2, CONSTINT 5, CMD SSFC, YIELD 1, "
     "STOP"},
    {"comments are skipped", "* first\noutv 1 * second\r\n*third", 3,
     "NOP, CONSTINT 1, CMD OUTV, YIELD 1, STOP"},
    {"ENDM in the installation script", "outv 1 endm outv 2", 3,
     "NOP, CONSTINT 1, CMD OUTV, YIELD 1, STOP, CONSTINT 2, CMD OUTV, YIELD 1, STOP"},
};

// The fixture adds nothing of its own; it only carries the row type, so that each row runs and
// fails as a test by itself.
class CompilerListing : public testing::TestWithParam<listingCase> {};

TEST_P(CompilerListing, Ops) {
    const listingCase& c = GetParam();
    auto compiler = compile(c.text, c.version);
    EXPECT_EQ(listing(*compiler->installer), c.ops);
    EXPECT_TRUE(compiler->installer->linked);
    // None of the snippets has a SCRP section, so everything they compile to must be in the
    // installer.
    EXPECT_TRUE(compiler->scripts.empty());
}

// The last argument generates the test names; without it GoogleTest would number the rows.
INSTANTIATE_TEST_SUITE_P(Compiler, CompilerListing, testing::ValuesIn(listingCases),
                         testsupport::rowNames(listingCases));

// The message is the bare what() text, without the location and excerpt that describe() adds. The
// line is the one the failure is reported at, counted from 1.
struct failureCase {
    const char* name;
    const char* text;
    int version;
    const char* message;
    int line;
};

void PrintTo(const failureCase& c, std::ostream* os) {
    *os << c.name;
}

const failureCase failureCases[] = {
    {"SCRP inside DOIF", "doif 1 = 1\nscrp 1 2 3 4 endi", 3, "Unexpected SCRP", 2},
    {"RSCR inside LOOP", "loop rscr ever", 3, "Unexpected RSCR", 1},
    {"ISCR inside REPS", "reps 1 iscr repe", 3, "Unexpected ISCR", 1},
    {"ENDM inside DOIF", "doif 1 = 1 endm", 3, "Unexpected ENDM", 1},
    {"ENDM inside ENUM", "enum 0 0 0 endm", 3, "Unexpected ENDM", 1},
    {"ENDM ends a LOOP, then the DOIF around it", "doif 1 = 1 loop endm", 3, "Unexpected ENDM", 1},
    {"REPS closed by ENDM", "reps 3\nouts \"x\"\nendm", 3,
     "Expected REPE before ENDM: the REPS at line 1 is still open", 3},
    {"NEXT outside ENUM", "next", 3, "Unexpected NEXT", 1},
    {"UNTL outside LOOP", "untl 1 = 1", 3, "Unexpected UNTL", 1},
    {"EVER outside LOOP", "ever", 3, "Unexpected EVER", 1},
    {"REPE outside REPS", "repe", 3, "Unexpected repe", 1},
    {"ELSE outside DOIF", "else", 3, "Unexpected ELSE", 1},
    {"two ELSEs", "doif 1 = 1 else else endi", 3, "Duplicate ELSE", 1},
    {"stray ENDI in the c2e games", "endi", 3, "Unexpected ENDI", 1},
    {"unclosed DOIF", "doif 1 = 1\nouts \"x\"", 3, "Unexpected end of input", 2},
    {"statement starting with a number", "outv 1\n5", 3, "Unexpected non-word token", 2},
    {"unknown command", "blah", 3, "Command not found: cmd blah", 1},
    {"unknown expression", "outv blah", 3, "Command not found: expr blah", 1},
    {"12+a is one word", "outv 12+a", 3, "Command not found: expr 12+a", 1},
    {"12+3 is two numbers", "outv 12+3", 3, "Unexpected non-word token", 1},
    {"VAR3 outside C1 and C2", "outv var3", 3, "Command not found: expr var3", 1},
    {"unknown second word", "new: blah 1", 3, "Command not found: cmd new: blah", 1},
    {"namespace keyword before a number", "new: 5", 3, "Unexpected integer after new:", 1},
    {"expression in a variable place", "setv tick 3", 3, "RValue TICK used where LValue expected", 1},
    {"number in a variable place", "setv 5 3", 3, "RValue 5 used where LValue expected", 1},
    {"string in a variable place", "addv \"a\" 3", 3, "RValue \"a\" used where LValue expected", 1},
    {"SCRP with too few numbers", "scrp 1 2 3", 3, "Unexpected eoi", 1},
    {"SCRP with a float", "scrp 1 2 3 4.5", 3, "Expected integer constant", 1},
    {"SCRP with a word", "scrp 1 2 x 4", 3, "Unexpected word", 1},
    {"not a comparison", "doif 1 foo 1 endi", 3, "Unexpected non-condition word: foo", 1},
    {"comparison not a word", "doif 1 2 1 endi", 3, "Unexpected integer", 1},
    {"bareword argument that is a number", "sndc 5", 3, "Unexpected integer", 1},
    {"lexer error", "outv 1\nouts (", 3, "no logical type for a lexer error token", 2},
    {"GSUB without SUBR", "outv 1\ngsub nowhere", 3, "No SUBR defines the label nowhere in this script", 2},
    {"SUBR in another script", "gsub a\nscrp 1 2 3 4 subr a endm", 3,
     "No SUBR defines the label a in this script", 1},
    {"negative SSFC count", "ssfc 1 -1", 2, "SSFC point count must not be negative", 1},
    {"SSFC point that is not a literal", "ssfc 1 1 2 va00", 2, "Literal integer expected", 1},
};

class CompilerFailure : public testing::TestWithParam<failureCase> {};

TEST_P(CompilerFailure, Message) {
    const failureCase& c = GetParam();
    // Only a parseFailure is caught here. An exception of an unrelated type leaves the test body,
    // and GoogleTest reports it as a failure.
    try {
        compile(c.text, c.version);
        FAIL() << "compiled";
    } catch (parseFailure& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.lineno, c.line);
        EXPECT_EQ(e.filename, "test.cos");
    }
}

INSTANTIATE_TEST_SUITE_P(Compiler, CompilerFailure, testing::ValuesIn(failureCases),
                         testsupport::rowNames(failureCases));

// Returns the full report as text. A snippet that compiles by mistake gives "compiled", so the
// mismatch shows up in the caller's EXPECT_EQ.
std::string failureReport(const std::string& text, int version = 3) {
    try {
        compile(text, version);
    } catch (parseFailure& e) {
        return e.describe();
    }
    return "compiled";
}

} // namespace

TEST(CompilerReport, ContextAndCarets) {
    // The excerpt is rebuilt from tokens, so "=" appears as "eq". The carets stand under the
    // failing token: "doif 1 eq 1 " takes 12 columns, and scrp gets four carets after 12 blanks.
    EXPECT_EQ(failureReport("doif 1 = 1 scrp 1 2 3 4 endi"),
              "Parse error at line 1 in file test.cos: Unexpected SCRP near:\n"
              "doif 1 eq 1 scrp 1 2 3 4 endi \n"
              "            ^^^^\n");

    // Failing token 2 of 30: tokens 0 to 9, no leading "...", a trailing one.
    std::string text = "outv 1 blah";
    for (int i = 0; i < 13; i++)
        text += " outv 1";
    // The window holds ten tokens, 0 to 9, and breaks off in the middle of a statement: its last
    // token is an outv without its number.
    EXPECT_EQ(failureReport(text),
              "Parse error at line 1 in file test.cos: Command not found: cmd blah near:\n"
              "outv 1 blah outv 1 outv 1 outv 1 outv ... \n"
              "       ^^^^\n");

    // Far from both ends: five tokens each side and "..." on both.
    text = "";
    for (int i = 0; i < 10; i++)
        text += "outv 1 ";
    text += "blah";
    for (int i = 0; i < 10; i++)
        text += " outv 1";
    // The failing word is token 20 and the window runs from token 15 to 24, ten tokens again. The
    // carets are indented by 20: four columns for "... " and 16 for the five tokens in front.
    EXPECT_EQ(failureReport(text),
              "Parse error at line 1 in file test.cos: Command not found: cmd blah near:\n"
              "... 1 outv 1 outv 1 blah outv 1 outv 1 ... \n"
              "                    ^^^^\n");

    // Near the end the window moves back to keep ten tokens; the eoi is never shown.
    EXPECT_EQ(failureReport("outv 1 outv 2 outv 3 outv 4 outv 5 outv 6 blah"),
              "Parse error at line 1 in file test.cos: Command not found: cmd blah near:\n"
              "... 2 outv 3 outv 4 outv 5 outv 6 blah \n"
              "                                  ^^^^\n");
}

TEST(CompilerReport, FailuresPastTheLastTokenHaveNoLine) {
    // A missing last argument is reported one past the eoi.
    EXPECT_EQ(failureReport("setv va00"), "Parse error at line (UNKNOWN) in file test.cos: Unexpected eoi\n");
    // The "and" promises another comparison, but the input ends. With no token at the reported
    // position there is neither a line number nor an excerpt.
    EXPECT_EQ(failureReport("dbg: asrt 1 = 1 and"),
              "Parse error at line (UNKNOWN) in file test.cos: Unexpected eoi\n");
}

TEST(CompilerReport, OpenBlockIsNamed) {
    EXPECT_EQ(failureReport("outv 1\nREPS 3\n  loop\n  ever\n"),
              "Parse error at line 5 in file test.cos: Unexpected end of input near:\n"
              "outv 1 reps 3 loop ever \n" // the eoi itself is never shown, so there is no caret
              "The REPS at line 2 has no REPE.\n");
}

TEST(CompilerReport, CrLfLineNumbers) {
    try {
        compile("outv 1\r\n* comment\r\nouts \"a\"\r\nblah\r\n");
        FAIL();
    } catch (parseFailure& e) {
        EXPECT_EQ(e.lineno, 4);
    }
}

// The compiler keeps only the tokens near its cursor: a report about a token it has long
// passed, and an ELIF it read again as DOIF, must read as for a short text.
TEST(CompilerReport, TokensFarBehindTheCursor) {
    std::string text = "doif 1 = 1\n";
    for (int i = 0; i < 30; i++)
        text += "outv 1\n";
    EXPECT_EQ(failureReport(text), "Parse error at line 32 in file test.cos: Unexpected end of input near:\n"
                                   "... outv 1 outv 1 outv 1 outv 1 outv 1 \n"
                                   "The DOIF at line 1 has no ENDI.\n");

    text = "scrp 1 2 3 4\nreps 3\n";
    for (int i = 0; i < 30; i++)
        text += "outv 1\n";
    EXPECT_EQ(errorOf<parseFailure>([&] { compile(text + "endm"); }),
              "Expected REPE before ENDM: the REPS at line 2 is still open");

    // An ELIF with no DOIF before it is compiled as a DOIF, and the excerpt shows it under that
    // name. The caret position follows from the shown text: "outv 1 doif 1 eq 1 " is 19 columns
    // wide.
    EXPECT_EQ(failureReport("outv 1 elif 1 = 1 blah endi"),
              "Parse error at line 1 in file test.cos: Command not found: cmd blah near:\n"
              "outv 1 doif 1 eq 1 blah endi \n"
              "                   ^^^^\n");
    // The stored source changes in the same way, so the text and the token lengths that index into
    // it stay in step.
    EXPECT_EQ(*compile("elif 1 = 1 endi")->installer->code, "doif 1 eq 1 endi <EOI> ");
}

// Looking ahead for AND or OR, or for the word after DBG:, skips any number of comments.
TEST(Compiler, LookAheadOverLongRunsOfComments) {
    // The same forty comments in two forms: as written, each with a line break, and as the
    // compiler stores them, with a single blank after each.
    std::string comments, canonical;
    for (int i = 0; i < 40; i++) {
        comments += "* note " + std::to_string(i) + "\n";
        canonical += "* note " + std::to_string(i) + " ";
    }
    std::string text = "doif 1 = 1\n" + comments + "and 2 = 2 outv 1 endi dbg:\n" + comments + "asrt 1 = 1";
    auto commented = compile(text);
    const script& s = *commented->installer;
    // Comments produce no ops, so the listing must equal that of the same code without them, jump
    // targets included.
    EXPECT_EQ(listing(s), listing(*compile("doif 1 = 1 and 2 = 2 outv 1 endi dbg: asrt 1 = 1")->installer));
    EXPECT_EQ(*s.code,
              "doif 1 eq 1 " + canonical + "and 2 eq 2 outv 1 endi dbg: " + canonical + "asrt 1 eq 1 <EOI> ");

    // The source text and token table agree, token by token, with the lexer's list, which
    // trace indexes count in.
    std::vector<token> tokens = tokenizeCaos(text, false);
    // The comparison covers the whole table, comments and the end mark included, because a token
    // left out of one list would shift each trace index after it.
    ASSERT_EQ(s.tokenInfo->size(), tokens.size());
    size_t offset = 0;
    for (size_t i = 0; i < tokens.size(); i++) {
        EXPECT_EQ(s.code->substr(offset, (*s.tokenInfo)[i].length), tokens[i].format()) << i;
        EXPECT_EQ((*s.tokenInfo)[i].line, tokens[i].line) << i;
        // Each token is followed by one blank in the stored source. The table holds only lengths,
        // so a token's start is the sum of the lengths before it plus one for each of those
        // tokens.
        offset += (*s.tokenInfo)[i].length + 1u;
    }
}

// The string is 65534 characters plus two quotes, 65536 in all, one more than a 16-bit length can
// hold. The error is raised only when nothing else is wrong: an unknown command or a missing label
// further on is reported first.
TEST(Compiler, OverlongTokenComesAfterEveryOtherFailure) {
    std::string overlong = "outs \"" + std::string(65534, 'x') + "\"";
    EXPECT_EQ(errorOf<parseFailure>([&] { compile(overlong + " blah"); }), "Command not found: cmd blah");
    EXPECT_EQ(errorOf<parseFailure>([&] { compile(overlong + " gsub a"); }),
              "No SUBR defines the label a in this script");
    try {
        compile("outv 1\n" + overlong + "\n" + overlong);
        FAIL();
    } catch (parseFailure& e) {
        EXPECT_STREQ(e.what(), "Overlong token");
        EXPECT_EQ(e.lineno, 2);
    }
}

// A label defined twice raises a caosException that is not a parseFailure. The parseFailure
// handler has to stand first, or the more general handler could take both and the test could not
// tell them apart.
TEST(Compiler, LabelRedefinedIsNotAParseFailure) {
    try {
        compile("subr a retn subr a retn");
        FAIL();
    } catch (parseFailure&) {
        FAIL() << "a parseFailure";
    } catch (caosException& e) {
        EXPECT_STREQ(e.what(), "Label a redefined");
    }
}

TEST(Compiler, OverlongToken) {
    // The canonical text of a string includes its quotes.
    std::string text = "outs \"" + std::string(65533, 'x') + "\"";
    // 65533 characters and two quotes make 65535, the largest length that fits in 16 bits. One
    // more character, below, is too many.
    EXPECT_NO_THROW(compile(text));
    text = "outs \"" + std::string(65534, 'x') + "\"";
    try {
        compile(text);
        FAIL();
    } catch (parseFailure& e) {
        EXPECT_STREQ(e.what(), "Overlong token");
        EXPECT_EQ(e.lineno, 1);
    }
}

TEST(Compiler, ScriptSections) {
    // Text outside any section and text after ISCR are gathered in the one installer, in source
    // order: outv 1, 3 and 5. Both RSCR sections likewise go into one removal script, while each
    // SCRP makes a script of its own.
    auto c = compile("outv 1\n"
                     "scrp 2 3 4 5 outv 2 endm\n"
                     "outv 3\n"
                     "SCRP 2 3 4 6 outv 4\n" // ends without ENDM
                     "iscr outv 5\n"
                     "rscr outv 6\n"
                     "rscr outv 7\n"
                     "scrp 1 0 0 9 outv 8\n");
    EXPECT_EQ(listing(*c->installer), "NOP, CONSTINT 1, CMD OUTV, YIELD 1, CONSTINT 3, CMD OUTV, YIELD 1, "
                                      "CONSTINT 5, CMD OUTV, YIELD 1, STOP");
    // ASSERT, because the next line dereferences the removal script and would crash without one.
    ASSERT_TRUE(c->removal);
    EXPECT_EQ(listing(*c->removal),
              "NOP, CONSTINT 6, CMD OUTV, YIELD 1, CONSTINT 7, CMD OUTV, YIELD 1, STOP");
    ASSERT_EQ(c->scripts.size(), 3u);
    const script& first = *c->scripts[0];
    EXPECT_EQ(std::vector<int>({first.family, first.genus, first.species, first.event}),
              std::vector<int>({2, 3, 4, 5}));
    // ENDM emits a STOP and the end of the script adds another. The script with event 6, which is
    // ended by the next section and has no ENDM, has a single STOP.
    EXPECT_EQ(listing(first), "NOP, CONSTINT 2, CMD OUTV, YIELD 1, STOP, STOP");
    EXPECT_EQ(c->scripts[1]->event, 6);
    EXPECT_EQ(listing(*c->scripts[1]), "NOP, CONSTINT 4, CMD OUTV, YIELD 1, STOP");
    EXPECT_EQ(c->scripts[2]->family, 1);
    // The installer and removal scripts are not tied to an event; -1 stands in their classifier
    // fields.
    EXPECT_EQ(c->installer->family, -1);
    EXPECT_EQ(c->removal->event, -1);

    // All scripts share the rebuilt source; trace indexes point into it.
    EXPECT_EQ(c->installer->code, c->scripts[0]->code);
    // The pointers are compared, not the contents: the scripts share one table.
    EXPECT_EQ(c->installer->tokenInfo, c->removal->tokenInfo);
    EXPECT_EQ(c->scripts[1]->filename, "test.cos");
    // In the stored source line breaks have become single blanks, as at the end of the first
    // statement.
    EXPECT_EQ(c->installer->code->substr(0, 27), "outv 1 scrp 2 3 4 5 outv 2 ");
}

// ENDM is accepted in place of UNTL or EVER and ends the enclosing script as well. No JMP leads
// back to the LOOP, so the body runs into a STOP after one pass. What follows the ENDM belongs to
// the installer again.
TEST(Compiler, EndmInsideLoopEndsTheLoopAndTheScript) {
    auto c = compile("scrp 1 2 3 4 loop outv 1 endm outv 2");
    ASSERT_EQ(c->scripts.size(), 1u);
    EXPECT_EQ(listing(*c->scripts[0]),
              "NOP, CMD LOOP, YIELD 1, CONSTINT 1, CMD OUTV, YIELD 1, STOP, STOP, STOP");
    EXPECT_EQ(listing(*c->installer), "NOP, CONSTINT 2, CMD OUTV, YIELD 1, STOP");
}

TEST(Compiler, ConstantsAndByteStrings) {
    auto c = compile(
        "outv 8388608 outv 2.5 outs \"Hi\" sndc Word sndc \"Word\" outs dbg: stok Tok anim [1 2 300]");
    const script& s = *c->installer;
    // Constants are stored in the order in which the source uses them. The count is asserted first
    // because the lines below index up to 5.
    ASSERT_EQ(s.consts.size(), 6u);
    EXPECT_EQ(s.consts[0].getInt(), 8388608);
    EXPECT_EQ(s.consts[1].getFloat(), 2.5f);
    EXPECT_EQ(s.consts[2].getString(), "Hi");
    EXPECT_EQ(s.consts[3].getString(), "word"); // a bareword arrives lower-cased
    // A quoted string keeps its case even where a bareword is expected, unlike the unquoted Word
    // before it.
    EXPECT_EQ(s.consts[4].getString(), "Word");
    EXPECT_EQ(s.consts[5].getString(), "tok");
    ASSERT_EQ(s.bytestrs.size(), 1u);
    // The elements are bytes, so 300 is kept as 300 - 256 = 44.
    EXPECT_EQ(s.bytestrs[0], bytestring({1, 2, 44}));
}

// With version 2 the text in brackets becomes a string constant with its case and blanks intact.
// With version 3 the same brackets would start a byte string.
TEST(Compiler, BracketsAreStringsInC1AndC2) {
    auto c = compile("outs [Hello World]", 2);
    ASSERT_EQ(c->installer->consts.size(), 1u);
    EXPECT_EQ(c->installer->consts[0].getString(), "Hello World");
    EXPECT_TRUE(c->installer->bytestrs.empty());
}

// Each op remembers the source token it came from, which lets a runtime error point into the text.
// Counting ops: NOP 0, then CONSTINT, CMD OUTV and YIELD at 1 to 3; setv va00 5 starts at 4, so
// its CMD SETV is op 8 and the CMD SAVE VAxx that stores the result is op 10.
TEST(Compiler, TraceIndexesPointAtTheCommandWord) {
    auto c = compile("outv 1\nsetv va00 5");
    const script& s = *c->installer;
    // CMD OUTV comes from token 0; CMD SETV from token 2; its store from VA00, token 3.
    EXPECT_EQ(s.ops[2].traceindex, 0);
    EXPECT_EQ(dumpOp(s.dialect, s.ops[8].word), "CMD SETV");
    EXPECT_EQ(s.ops[8].traceindex, 2);
    EXPECT_EQ(dumpOp(s.dialect, s.ops[10].word), "CMD SAVE VAxx");
    EXPECT_EQ(s.ops[10].traceindex, 3);
    ASSERT_TRUE(s.tokenInfo);
    // Five words and numbers, plus the end mark, which has a table entry too.
    ASSERT_EQ(s.tokenInfo->size(), 6u);
    EXPECT_EQ((*s.tokenInfo)[2].line, 2);
    EXPECT_EQ((*s.tokenInfo)[2].length, 4);
    EXPECT_EQ(*s.code, "outv 1 setv va00 5 <EOI> ");
}

TEST(Compiler, TableLimits) {
    // Op arguments are 24-bit numbers; a script must stay below the limit in every table.
    auto tooLarge = [](const std::string& text, int limit) -> std::string {
        engine.version = 3;
        caosCompiler c(dialectFor(false).get(), "test.cos");
        // The limit is lowered before parsing, so small snippets can reach it; filling the tables
        // up to the real limit would take millions of ops.
        c.tableLimit = limit;
        std::istringstream in(text);
        try {
            c.parse(in);
        } catch (parseFailure& e) {
            return e.what();
        }
        return "compiled";
    };
    // outv 1 is three ops; with the NOP and the STOP, two statements make 8 ops.
    EXPECT_EQ(tooLarge("outv 1 outv 1", 8), "compiled");
    // Exactly the limit is still accepted: the eight ops pass with 8 and fail with 7.
    EXPECT_EQ(tooLarge("outv 1 outv 1", 7), "Script too large: more than 7 ops");
    // Twelve ops: NOP, three CONSTINT, COND, CMD DOIF, YIELD, CJMP, JMP, CMD ENDI, YIELD and STOP.
    // The jumps count like any other op.
    EXPECT_EQ(tooLarge("doif 1 = 1 endi", 12), "compiled");
    EXPECT_EQ(tooLarge("doif 1 = 1 endi", 11), "Script too large: more than 11 ops");
    // The default is 2^23 - 1, the largest value of a signed 24-bit number.
    EXPECT_EQ(caosCompiler(dialectFor(false).get(), "x").tableLimit, 8388607);
}

TEST(Compiler, DeepNestingIsAParseFailure) {
    // The statement loop and each DOIF's condition count one level each.
    std::string fits, deep;
    // 400 nested blocks stay within the limit of 1000 named in the message; the 5000 below go far
    // past it. The ENDIs are needed here, since this text has to compile.
    for (int i = 0; i < 400; i++)
        fits += "doif 1 = 1 ";
    for (int i = 0; i < 400; i++)
        fits += "endi ";
    EXPECT_NO_THROW(compile(fits));
    // No ENDI follows. The depth failure has to come before the end of input is reached, or the
    // message would be about that.
    for (int i = 0; i < 5000; i++)
        deep += "doif 1 = 1 ";
    try {
        compile(deep);
        FAIL();
    } catch (parseFailure& e) {
        EXPECT_STREQ(e.what(), "Blocks or arguments nested more than 1000 deep");
    }
    deep = "outv";
    // Each rand takes the next one as its second argument, so the nesting comes from arguments
    // alone, without a single block. The same limit and the same message apply to both.
    for (int i = 0; i < 5000; i++)
        deep += " rand 1";
    try {
        compile(deep);
        FAIL();
    } catch (parseFailure& e) {
        EXPECT_STREQ(e.what(), "Blocks or arguments nested more than 1000 deep");
    }
}
