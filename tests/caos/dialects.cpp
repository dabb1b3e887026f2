// The command tables of the five dialects and the numbered dispatch.
#include "caos/bytecode.h"
#include "caos/caosDispatch.h"
#include "caos/caosException.h"
#include "caos/dialect.h"
#include "commands/caosHandlers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The loops below go through this list. Several tests read the second character to tell the older
// pair from the rest: '1' and '2' mark c1 and c2, while c3, cv and sm have '3', 'v' and 'm'. A new
// dialect needs a name that keeps this working, and its own entry in the expected counts.
const char* const allDialects[] = {"c1", "c2", "c3", "cv", "sm"};

// Turns a failed lookup into an exception, so a mistyped name in a test ends with a message
// instead of a null dereference. Tests that expect a lookup to fail call findDialect directly.
const Dialect& dialect(const char* name) {
    const Dialect* d = findDialect(name);
    if (!d)
        throw std::runtime_error(std::string("no dialect ") + name);
    return *d;
}

// Keys have the form "cmd name" or "expr name", in lower case, and a subcommand adds its word
// after the keyword, as in "cmd new: simp". A missing key throws and names both the key and the
// dialect, so tests of absence must use find instead.
const cmdinfo& entry(const char* dialectName, const char* key) {
    const cmdinfo* e = dialect(dialectName).find(key);
    if (!e)
        throw std::runtime_error(std::string(key) + " is not in " + dialectName);
    return *e;
}

// Copies the kinds up to, but not including, CI_END. An entry without an argument list has a null
// pointer and gives an empty vector, so callers that care about the difference must test argTypes
// themselves.
std::vector<int> argList(const cmdinfo& e) {
    std::vector<int> kinds;
    for (const cmdArgType* a = e.argTypes; a && *a != CI_END; a++)
        kinds.push_back(*a);
    return kinds;
}

// A keyword such as NEW: is only the first word of longer commands, and its table row says so by
// having CI_SUBCOMMAND as its first argument. The null test comes first because many entries have
// no list.
bool isKeyword(const cmdinfo& e) {
    return e.argTypes && e.argTypes[0] == CI_SUBCOMMAND;
}

// Gives back the message of a refused number, or a fixed text when the number was accepted, so
// that both results can be compared as strings. Exceptions of other types pass through and fail
// the test.
std::string caught(int number) {
    try {
        caosHandlerFor(number);
    } catch (const caosException& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

TEST(Dialects, FindDialectKnowsExactlyTheFiveLowerCaseNames) {
    for (const char* name : allDialects) {
        const Dialect* d = findDialect(name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->getName(), name);
        // Pointer equality, not equal contents: other code may keep a Dialect pointer, and
        // pointers from separate lookups can be compared.
        EXPECT_EQ(findDialect(name), d) << "a dialect lives for the whole run";
    }
    // Near misses: wrong case, a bare prefix, a trailing space and extra letters. The lookup
    // neither folds case nor trims nor matches prefixes.
    for (const char* name : {"C3", "Cv", "c4", "c", "", "c3 ", "c2e"})
        EXPECT_EQ(findDialect(name), nullptr) << '"' << name << '"';
}

TEST(Dialects, EachGameHasItsNumberOfEntriesEndedByAZeroRecord) {
    // These totals include keyword rows but not the terminator. Adding or removing a table entry
    // means changing the number here.
    const std::map<std::string, int> counts = {
        {"c1", 189}, {"c2", 269}, {"c3", 668}, {"cv", 667}, {"sm", 650}};
    for (const auto& [name, count] : counts) {
        const Dialect& d = dialect(name.c_str());
        EXPECT_EQ(d.count(), count) << name;
        // count() leaves out the terminator, so indexing with it reads the zero record that still
        // belongs to the array. A scan of the raw table can stop at the null key.
        const cmdinfo& end = d.table()[d.count()];
        EXPECT_EQ(end.key, nullptr);
        EXPECT_EQ(end.dispatchNumber, 0);
        EXPECT_EQ(end.handlerName, nullptr);
        EXPECT_EQ(end.argTypes, nullptr);
        EXPECT_EQ(end.stackDelta, 0);
    }
}

TEST(Dialects, KeysAreSortedInByteOrderWithoutDuplicatesAndEachFindsItsEntry) {
    for (const char* name : allDialects) {
        const Dialect& d = dialect(name);
        for (int i = 0; i < d.count(); i++) {
            const cmdinfo& e = d.entry(i);
            // The first entry has no predecessor to compare with. For the others a strict
            // less-than proves order and uniqueness at once, since a duplicate would compare as 0.
            if (i > 0) {
                EXPECT_LT(std::strcmp(d.entry(i - 1).key, e.key), 0) << name << ": " << e.key;
            }
            // find must return the address of the entry itself, not an equal one, because cmdIndex
            // works from that address. Together the two checks show that key, entry and index
            // convert into each other without loss.
            EXPECT_EQ(d.find(e.key), &e) << name << ": " << e.key;
            EXPECT_EQ(d.cmdIndex(&e), i);
        }
    }
}

TEST(Dialects, KeysAreExactLowerCaseNames) {
    const Dialect& c3 = dialect("c3");
    // An ASSERT, because the next line dereferences the result of the same lookup.
    ASSERT_NE(c3.find("cmd absv"), nullptr);
    EXPECT_STREQ(c3.find("cmd absv")->fullName, "ABSV");
    EXPECT_EQ(c3.find("CMD ABSV"), nullptr);
    EXPECT_EQ(c3.find("cmd ABSV"), nullptr);
    EXPECT_EQ(c3.find("cmd absv "), nullptr);
    EXPECT_EQ(c3.find("cmd abs"), nullptr);
    EXPECT_EQ(dialect("c1").find("cmd absv"), nullptr);
    // A bare "expr face" exists nowhere. The c3, cv and sm tables split it by result type into
    // "face int" and "face string", so the compiler can pick the one that suits the place: OUTS
    // FACE takes the string form. The statement FACE is a separate "cmd" entry.
    for (const char* name : allDialects) {
        EXPECT_TRUE(isKeyword(entry(name, "cmd new:"))) << name;
        EXPECT_EQ(dialect(name).find("expr face"), nullptr) << name;
    }
    for (const char* name : {"c3", "cv", "sm"}) {
        EXPECT_NE(dialect(name).find("cmd new: simp"), nullptr) << name;
        EXPECT_EQ(entry(name, "expr face int").returnType, CI_NUMERIC) << name;
        EXPECT_EQ(entry(name, "expr face string").returnType, CI_STRING) << name;
        EXPECT_EQ(entry(name, "cmd face").returnType, CI_COMMAND) << name;
    }
    for (const char* name : {"c1", "c2"})
        EXPECT_EQ(dialect(name).find("expr face int"), nullptr) << name;
}

TEST(Dialects, NumberedVariablesBelongToTheirGenerations) {
    // c2 is the overlap: it has the older VARx and OBVx as well as the newer VAxx and OVxx. MVxx
    // starts with c3.
    const std::map<std::string, std::set<std::string>> where = {
        {"expr vaxx", {"c2", "c3", "cv", "sm"}},
        {"expr ovxx", {"c2", "c3", "cv", "sm"}},
        {"expr mvxx", {"c3", "cv", "sm"}},
        {"expr varx", {"c1", "c2"}},
        {"expr obvx", {"c1", "c2"}},
    };
    for (const auto& [key, dialects] : where)
        for (const char* name : allDialects)
            EXPECT_EQ(dialect(name).find(key.c_str()) != nullptr, dialects.count(name) == 1)
                << key << " in " << name;
}

TEST(Dialects, NamespaceKeywordRows) {
    const std::vector<std::string> old = {"cmd bbd:", "cmd dbg:", "cmd dde:", "cmd mesg",  "cmd new:",
                                          "cmd stim", "cmd stm#", "cmd sys:", "expr dbg:", "expr xeng"};
    const std::vector<std::string> c2e = {"cmd dbg:",  "cmd file",  "cmd gene",  "cmd hist",  "cmd mesg",
                                          "cmd net:",  "cmd new:",  "cmd ordr",  "cmd pat:",  "cmd pray",
                                          "cmd prt:",  "cmd serl",  "cmd sers",  "cmd stim",  "cmd sway",
                                          "cmd urge",  "cmd vec:",  "expr dbg:", "expr hist", "expr net:",
                                          "expr xeng", "expr pray", "expr prt:", "expr vec:"};
    for (const char* name : allDialects) {
        // c1 and c2 share one list, and c3, cv and sm share the other.
        const auto& keywords = (name[1] == '1' || name[1] == '2') ? old : c2e;
        std::set<std::string> found;
        const Dialect& d = dialect(name);
        for (int i = 0; i < d.count(); i++)
            if (isKeyword(d.entry(i)))
                found.insert(d.entry(i).key);
        // Comparing whole sets catches a keyword that is missing from the table as well as one
        // that is not in the list.
        EXPECT_EQ(found, std::set<std::string>(keywords.begin(), keywords.end())) << name;
        for (const std::string& key : keywords) {
            const cmdinfo& e = entry(name, key.c_str());
            // The text after the first space is the keyword itself: "cmd stm#" gives "stm#".
            std::string word = key.substr(key.find(' ') + 1);
            std::string handler = "k_";
            // Only letters and digits go into the handler name, in upper case, so "stm#" becomes
            // k_STM and "new:" becomes k_NEW. The casts to unsigned char are needed because the
            // character functions are undefined for negative values.
            for (char c : word)
                if (std::isalnum(static_cast<unsigned char>(c)))
                    handler += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Keywords all share number 2 for reading and setting, whatever their handler names
            // say. A keyword has no action of its own, so one handler serves them all.
            EXPECT_EQ(e.dispatchNumber, 2) << key;
            EXPECT_EQ(e.setterNumber, 2) << key;
            EXPECT_EQ(e.handlerName, handler) << key;
            EXPECT_EQ(e.name, word) << key;
            EXPECT_EQ(e.fullName, word) << key;
            // Keyword rows have an empty documentation string, whereas an ordinary command without
            // documentation has a null pointer. The ASSERT protects the string comparison after
            // it.
            ASSERT_NE(e.documentation, nullptr) << key;
            EXPECT_STREQ(e.documentation, "") << key;
            EXPECT_EQ(e.argCount, 1) << key;
            EXPECT_EQ(e.stackDelta, stackDeltaUnchecked) << key;
            EXPECT_EQ(argList(e), std::vector<int>{CI_SUBCOMMAND}) << key;
            // An expression keyword has no type until its subcommand is known, so it carries -1
            // instead of one of the CI_ result types.
            EXPECT_EQ(e.returnType, key[0] == 'c' ? CI_COMMAND : -1) << key;
            EXPECT_EQ(e.cost, 0) << key;
        }
    }
    // Two names written out in full, as a check on the rule that the loop above computes for
    // itself.
    EXPECT_STREQ(entry("c2", "cmd stm#").handlerName, "k_STM");
    EXPECT_STREQ(entry("c3", "cmd new:").handlerName, "k_NEW");
}

TEST(Dialects, NamesFullNamesAndHandlerNames) {
    struct Case {
        const char* dialect;
        const char* key;
        const char* name;
        const char* fullName;
        const char* handler;
    };
    // The name is the last word in lower case, and the full name is the whole command in upper
    // case without "cmd" or "expr". Handler names start with c_ for commands and v_ for
    // expressions, and characters such as "#", "$" and "+" are dropped. A suffix marks a variant:
    // FROM is v_FROM_c3 in c3 but plain v_FROM in cv. One handler may also serve different words,
    // as c_FK does for F**K and MATE.
    const Case cases[] = {
        {"c3", "cmd new: simp", "simp", "NEW: SIMP", "c_NEW_SIMP"},
        {"c1", "cmd new: simp", "simp", "NEW: SIMP", "c_NEW_SIMP_c1_c2"},
        {"c1", "cmd setv clas", "clas", "SETV CLAS", "c_SETV_CLAS"},
        {"c3", "expr face int", "int", "FACE INT", "v_FACE_INT"},
        {"sm", "expr face string", "string", "FACE STRING", "v_FACE_STRING"},
        {"c2", "expr game", "game", "GAME", "v_GAME_c2"},
        {"c3", "expr game", "game", "GAME", "v_GAME"},
        {"c3", "expr from", "from", "FROM", "v_FROM_c3"},
        {"cv", "expr from", "from", "FROM", "v_FROM"},
        {"c2", "cmd mesg wrt+", "wrt+", "MESG WRT+", "c_MESG_WRT"},
        {"c1", "cmd f**k", "f**k", "F**K", "c_FK"},
        {"c2", "cmd mate", "mate", "MATE", "c_FK"},
        {"c2", "expr rmn#", "rmn#", "RMN#", "v_RMN"},
        {"c3", "expr ins#", "ins#", "INS#", "v_INS"},
        {"c1", "cmd say$", "say$", "SAY$", "c_SAY"},
        {"c3", "expr _up_", "_up_", "_UP_", "v__UP_"},
        {"c3", "expr vaxx", "vaxx", "VAXX", "v_VAxx"},
        {"c1", "expr varx", "varx", "VARX", "v_VARx"},
        {"c1", "cmd dbgm", "dbgm", "DBGM", "c_DBGM"},
        {"sm", "cmd pat: dull", "dull", "PAT: DULL", "c_PAT_DULL_sm"},
        {"cv", "cmd pat: dull", "dull", "PAT: DULL", "c_PAT_DULL"},
        {"c3", "expr dbg: tslc", "tslc", "DBG: TSLC", "v_DBG_TSLC"},
    };
    for (const Case& c : cases) {
        const cmdinfo& e = entry(c.dialect, c.key);
        EXPECT_STREQ(e.name, c.name) << c.key;
        EXPECT_STREQ(e.fullName, c.fullName) << c.key;
        EXPECT_STREQ(e.handlerName, c.handler) << c.dialect << " " << c.key;
    }
}

TEST(Dialects, ArgumentListsAndResults) {
    // One-letter aliases keep each row below on a single line. They also name the result type in
    // the last column, where C marks a statement that returns nothing.
    const int D = CI_NUMERIC, S = CI_STRING, G = CI_AGENT, V = CI_VARIABLE, B = CI_BYTESTR, E = CI_VECTOR,
              W = CI_BAREWORD, A = CI_ANYVALUE, C = CI_COMMAND;
    struct Case {
        const char* dialect;
        const char* key;
        std::vector<int> args;
        int result;
    };
    // The older STIM commands take twelve numbers. WRIT puts the receiving agent in front of them,
    // which makes 13 arguments, while SHOU takes just the twelve.
    const std::vector<int> twelve(12, D);
    std::vector<int> stimWrit{G};
    stimWrit.insert(stimWrit.end(), twelve.begin(), twelve.end());
    // Many rows pair the same key in two dialects because the signature changed: ROOM as a command
    // takes 6 numbers in c1 and 18 in c2, and FROM is a variable in c3 but an agent in cv. SSFC
    // lists four numbers although a script may give it more, so its list is not the full operand
    // count.
    const Case cases[] = {
        {"c3", "cmd new: simp", {D, D, D, S, D, D, D}, C},
        {"sm", "cmd new: vhcl", {D, D, D, S, D, D, D}, C},
        {"c1", "cmd new: simp", {W, D, D, D, D}, C},
        {"c2", "cmd new: comp", {W, D, D, D}, C},
        {"c2", "cmd new: vhcl", {W, D, D}, C},
        {"c1", "cmd new: bkbd", {W, D, D, D, D, D, D, D}, C},
        {"c2", "cmd new: cbub", {W, D, D, D}, C},
        {"c2", "cmd sys: conv", {W, D}, C},
        {"c3", "cmd anim", {B}, C},
        {"c2", "cmd anim", {S}, C},
        {"c3", "cmd snde", {S}, C},
        {"c1", "cmd snde", {W}, C},
        {"c2", "cmd sndl", {W}, C},
        {"c1", "cmd sndv", {W}, C},
        {"c1", "cmd plds", {W}, C},
        {"c1", "cmd dde: puts", {W}, C},
        {"c2", "cmd dbgm", {W}, C},
        {"c2", "cmd dbg: outs", {S}, C},
        {"c1", "expr tokn", {W}, D},
        {"cv", "expr dbg: stok", {W}, S},
        {"c3", "cmd setv", {V, D}, C},
        {"c3", "cmd seta", {V, G}, C},
        {"sm", "cmd sets", {V, S}, C},
        {"c3", "cmd call", {D, A, A}, C},
        {"c3", "expr caos", {D, D, A, A, S, D, D, V}, S},
        {"c3", "cmd vec: getc", {E, V, V}, C},
        {"cv", "expr vec: make", {D, D}, E},
        {"c3", "expr vec: magn", {E}, D},
        {"c3", "cmd pat: butt", {D, S, D, D, D, D, D, B, D, D}, C},
        {"c3", "cmd pat: dull", {D, S, D, D, D, D}, C},
        {"sm", "cmd pat: dull", {D, S, D, D, D, D, D}, C},
        {"c3", "expr scol", {D, D, B, B}, D},
        {"c2", "cmd mesg wrt+", {G, D, A, A, D}, C},
        {"c3", "cmd prt: send", {D, A}, C},
        {"c3", "cmd net: stat", {V, V, V, V}, C},
        {"c3", "expr pray injt", {S, D, V}, D},
        {"c3", "expr pray file", {D, D, D}, D},
        {"c3", "expr net: make", {D, D, S, V}, D},
        {"c3", "expr avar", {G, D}, V},
        {"cv", "expr name", {A}, V},
        {"c2", "expr game", {D, D}, V},
        {"sm", "expr eame", {A}, V},
        {"c1", "cmd room", {D, D, D, D, D, D}, C},
        {"c2", "cmd room", std::vector<int>(18, D), C},
        {"c2", "expr room", {D, D}, D},
        {"c3", "expr room", {G}, D},
        {"c2", "expr rmnd", {D, D, D}, V},
        {"c1", "expr wrap", {D}, V},
        {"c3", "cmd stim writ", {G, D, D}, C},
        {"c2", "cmd stim writ", stimWrit, C},
        {"c1", "cmd stim shou", twelve, C},
        {"c3", "cmd gene cros", {G, D, G, D, G, D, D, D, D, D}, C},
        {"c3", "cmd sway writ", {G, D, D, D, D, D, D, D, D}, C},
        {"c3", "expr from", {}, V},
        {"cv", "expr from", {}, G},
        {"c1", "expr norn", {}, V},
        {"c3", "expr norn", {}, G},
        {"c2", "expr rnge", {}, V},
        {"c3", "expr rnge", {}, D},
        {"c3", "expr limb", {D, D, D, D, D}, S},
        {"c1", "expr limb", {}, D},
        {"c2", "cmd ssfc", {D, D, D, D}, C},
        {"c3", "cmd econ", {G}, C},
        {"c3", "cmd enum", {D, D, D}, C},
        {"c2", "expr unid", {}, G},
        {"c3", "expr unid", {}, D},
        {"c2", "expr relx", {}, D},
        {"c3", "expr relx", {G, G}, D},
        {"c3", "cmd pat: cmra", {D, S, D, D, D, D, D, D, D, D}, C},
        {"c3", "cmd new: crag", {D, G, D, D, D, S, D, D, D}, C},
        {"c2", "cmd new: crea", {D, D}, C},
        {"c3", "cmd new: crea", {D, G, D, D, D}, C},
    };
    for (const Case& c : cases) {
        const cmdinfo& e = entry(c.dialect, c.key);
        EXPECT_EQ(argList(e), c.args) << c.dialect << " " << c.key;
        EXPECT_EQ(e.argCount, static_cast<int>(c.args.size())) << c.dialect << " " << c.key;
        // An entry without arguments must have a null list, not one holding only CI_END. argList
        // returns an empty vector for both, so this line is what tells them apart.
        EXPECT_EQ(e.argTypes == nullptr, c.args.empty()) << c.dialect << " " << c.key;
        EXPECT_EQ(e.returnType, c.result) << c.dialect << " " << c.key;
    }
}

TEST(Dialects, StatementsWhoseOperandsTheCompilerReadsItselfHaveNoArgumentList) {
    // These take a condition or a label, which the argument kinds cannot describe. The null list
    // leaves the reading to the compiler, yet argCount is still 1, so for these entries it must
    // not be used as the length of argTypes.
    for (const char* key :
         {"cmd doif", "cmd elif", "cmd untl", "cmd gsub", "cmd subr", "cmd dbg: asrt", "cmd dbg: asrf"})
        for (const char* name : allDialects) {
            const cmdinfo& e = entry(name, key);
            EXPECT_EQ(e.argTypes, nullptr) << name << " " << key;
            EXPECT_EQ(e.argCount, 1) << name << " " << key;
        }
    // The number in VA00 is part of the word, not an argument. The compiler turns it into a
    // constant ahead of the command, which is why argCount is 0 here although the handler has an
    // index to take.
    for (const char* key : {"expr vaxx", "expr ovxx", "expr mvxx"}) {
        EXPECT_EQ(entry("sm", key).argTypes, nullptr) << key;
        EXPECT_EQ(entry("sm", key).argCount, 0) << key;
    }
}

TEST(Dialects, StackDeltas) {
    struct Case {
        const char* dialect;
        const char* key;
        int delta;
    };
    const int unchecked = stackDeltaUnchecked;
    // In the ordinary rows each operand except a variable takes one value off the stack and a
    // result puts one back. CAOS has eight operands, one of them a variable, so 7 are taken and 1
    // returned: -7 + 1 = -6. NET: STAT has four variables and so comes to 0. VAXX also comes to 0,
    // because the index that the compiler pushed is replaced by the value.
    const Case cases[] = {
        {"c3", "cmd setv", -1},        {"c3", "expr vaxx", 0},        {"c2", "expr varx", 0},
        {"c1", "expr obvx", 0},        {"c2", "expr ovxx", 0},        {"cv", "expr mvxx", 0},
        {"c3", "cmd call", -3},        {"c1", "cmd reps", 0},         {"c3", "cmd reps", 0},
        {"c3", "cmd dbg: asrt", -1},   {"c1", "cmd dbg: asrf", -1},   {"c3", "expr caos", -6},
        {"c3", "cmd doif", 0},         {"c2", "cmd scrp", -4},        {"c3", "cmd new: simp", -7},
        {"c1", "cmd new: simp", -5},   {"c3", "expr avar", -1},       {"c3", "expr _p1_", 1},
        {"c2", "expr rnge", 1},        {"c1", "expr actv", 1},        {"c1", "expr wrap", 0},
        {"c3", "cmd vec: getc", -1},   {"c3", "cmd net: stat", 0},    {"c3", "expr pray injt", -1},
        {"c3", "expr totl", -2},       {"c3", "expr pntr", 1},        {"c2", "expr rmnd", -2},
        {"c3", "cmd enum", unchecked}, {"c2", "cmd esee", unchecked}, {"sm", "cmd etch", unchecked},
        {"cv", "cmd epas", unchecked}, {"c3", "cmd econ", unchecked}, {"c1", "cmd retn", unchecked},
        {"c3", "cmd stop", unchecked}, {"c2", "cmd ssfc", unchecked}, {"c1", "cmd new:", unchecked},
    };
    // The loop covers only the picked rows; the one after the set goes through the full tables.
    for (const Case& c : cases)
        EXPECT_EQ(entry(c.dialect, c.key).stackDelta, c.delta) << c.dialect << " " << c.key;

    // Only these entries escape the balance check.
    const std::set<std::string> uncheckedKeys = {"cmd enum", "cmd esee", "cmd etch", "cmd epas",
                                                 "cmd econ", "cmd retn", "cmd stop", "cmd ssfc"};
    for (const char* name : allDialects) {
        const Dialect& d = dialect(name);
        for (int i = 0; i < d.count(); i++) {
            const cmdinfo& e = d.entry(i);
            // Works in both directions: a listed key with a real delta fails, and so does an
            // unlisted one marked unchecked. SSFC belongs in the set because its operand count
            // varies: "ssfc 3 1 10 20" has four and "ssfc 3 2 10 20 30 40" has six. Keyword rows
            // are exempt because they are never complete commands.
            bool expected = isKeyword(e) || uncheckedKeys.count(e.key);
            EXPECT_EQ(e.stackDelta == stackDeltaUnchecked, expected) << name << " " << e.key;
        }
    }
}

TEST(Dialects, Costs) {
    struct Case {
        const char* dialect;
        const char* key;
        int cost;
    };
    // The cost becomes the YIELD after a command, and a cost of 0 leaves the YIELD out.
    // Expressions and bare keywords are free, so in NEW: SIMP the charge comes from the "new:
    // simp" entry and not from "new:".
    const Case cases[] = {
        {"c1", "cmd setv", 0},      {"c2", "cmd setv", 0},      {"c3", "cmd setv", 1},
        {"c3", "cmd dbg: tslc", 0}, {"sm", "cmd dbg: tslc", 0}, {"c1", "cmd dbg: tslc", 0},
        {"c1", "cmd sndv", 0},      {"c2", "cmd mesg wrt+", 0}, {"c3", "cmd mesg wrt+", 1},
        {"c1", "cmd stop", 1},      {"c2", "cmd ever", 1},      {"c2", "cmd stm# writ", 0},
        {"c1", "cmd new: simp", 1}, {"c2", "cmd bhvr", 0},      {"c3", "cmd bhvr", 1},
        {"c2", "cmd base", 0},      {"cv", "cmd base", 1},      {"c2", "cmd ssfc", 1},
        {"c3", "expr vaxx", 0},     {"c1", "expr totl", 0},     {"c3", "cmd new:", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entry(c.dialect, c.key).cost, c.cost) << c.dialect << " " << c.key;

    // The commands of c1 and c2 that cost nothing; every other one costs 1.
    const std::set<std::string> freeOld = {
        "addv",      "andv",      "base",      "bhvr",      "chem",      "dbg: tslc", "divv",
        "doif",      "drop",      "elif",      "else",      "endi",      "enum",      "fade",
        "gsub",      "loop",      "mesg writ", "modv",      "mulv",      "negv",      "next",
        "orrv",      "repe",      "reps",      "retn",      "rndv",      "rtar",      "setv",
        "slim",      "sndc",      "snde",      "sndl",      "stim from", "stim shou", "stim sign",
        "stim tact", "stim writ", "stm# shou", "stm# sign", "stm# tact", "stm# writ", "stpc",
        "subv",      "targ",      "tick",      "untl",      "wait"};
    for (const char* name : allDialects) {
        const Dialect& d = dialect(name);
        // Selects the rule set: c1 and c2 have a long list of free commands, the other three have
        // a single one.
        bool old = name[1] == '1' || name[1] == '2';
        for (int i = 0; i < d.count(); i++) {
            const cmdinfo& e = d.entry(i);
            std::string key = e.key;
            int expected;
            // rfind with start 0 can match only at the beginning, so this is a prefix test.
            // Expressions have to be dealt with here because the code below assumes a "cmd " key.
            if (isKeyword(e) || key.rfind("expr ", 0) == 0)
                expected = 0;
            else if (!old)
                expected = key == "cmd dbg: tslc" ? 0 : 1;
            else {
                // Drops the four characters of "cmd " so that the rest can be looked up in the
                // set.
                std::string word = key.substr(4);
                // Two words are free in one dialect only, SNDV in c1 and MESG WRT+ in c2. They are
                // tested apart because the set applies to both dialects.
                bool free = freeOld.count(word) || (word == "sndv" && name[1] == '1') ||
                            (word == "mesg wrt+" && name[1] == '2');
                expected = free ? 0 : 1;
            }
            EXPECT_EQ(e.cost, expected) << name << " " << key;
        }
    }
}

TEST(Dialects, DocumentationTexts) {
    // The texts belong to a dialect's entry and not to the word: CHEM runs from 0 to 255 in c2 but
    // from 0.0 to 1.0 in c3. Line breaks inside a text and at its end are part of it.
    EXPECT_STREQ(entry("c3", "cmd born").documentation,
                 "Registers the birth of the target Creature, and sends a birth event to\nthe game.\n");
    EXPECT_STREQ(entry("c2", "expr chem").documentation,
                 "Returns the level of a chemical (0 to 255) in target creature's bloodstream.\n");
    EXPECT_STREQ(entry("c3", "expr chem").documentation,
                 "Returns the level of a chemical (0.0 to 1.0) in target creature's bloodstream.\n");
    // Missing documentation is a null pointer, so code that prints these texts has to test for it.
    // The same command may have a text in c3 and none in c2, as STIM SHOU does.
    EXPECT_EQ(entry("c1", "expr baby").documentation, nullptr);
    EXPECT_EQ(entry("c2", "cmd stim shou").documentation, nullptr);
    EXPECT_NE(entry("c3", "cmd stim shou").documentation, nullptr);
    EXPECT_NE(entry("c3", "cmd addv").documentation, nullptr);
}

TEST(Dispatch, EveryNumberOfEveryTableIsInTheDispatchTable) {
    // Collects both the dispatch and the setter numbers of all dialects, for the check on gaps
    // after the loops.
    std::set<int> used;
    for (const char* name : allDialects) {
        const Dialect& d = dialect(name);
        for (int i = 0; i < d.count(); i++) {
            const cmdinfo& e = d.entry(i);
            EXPECT_GE(e.dispatchNumber, 1) << name << " " << e.key;
            EXPECT_LE(e.dispatchNumber, caosDispatchCount) << name << " " << e.key;
            // Number 2 is reserved in both directions: each keyword has it, and no ordinary entry
            // may.
            EXPECT_EQ(e.dispatchNumber == 2, isKeyword(e)) << name << " " << e.key;
            EXPECT_NO_THROW(caosHandlerFor(e.dispatchNumber)) << name << " " << e.key;
            // A variable's setter directly follows its getter, so handlers have to be inserted
            // into the numbering as pairs. Entries that cannot be assigned to point to the keyword
            // handler at 2 instead.
            if (e.returnType == CI_VARIABLE) {
                EXPECT_EQ(e.setterNumber, e.dispatchNumber + 1) << name << " " << e.key;
            } else {
                EXPECT_EQ(e.setterNumber, 2) << name << " " << e.key;
            }
            EXPECT_LE(e.setterNumber, caosDispatchCount) << name << " " << e.key;
            used.insert(e.dispatchNumber);
            used.insert(e.setterNumber);
        }
    }
    // No handler is left unused and none is missing: the numbers are dense.
    EXPECT_EQ(static_cast<int>(used.size()), caosDispatchCount);
    EXPECT_EQ(*used.begin(), 1);
    EXPECT_EQ(*used.rbegin(), caosDispatchCount);
    // Fixes the total as a literal. A new handler changes it, and the refusal test further down
    // uses 823 as the first number past the end.
    EXPECT_EQ(caosDispatchCount, 822);
}

TEST(Dispatch, OnlySynonymsShareANumberUnderTwoNames) {
    std::map<std::string, int> numberOf;
    std::map<int, std::set<std::string>> namesOf;
    for (const char* name : allDialects) {
        const Dialect& d = dialect(name);
        for (int i = 0; i < d.count(); i++) {
            const cmdinfo& e = d.entry(i);
            // Keywords have different handler names but all use number 2, so they would show up as
            // one large group of false synonyms.
            if (isKeyword(e))
                continue;
            // emplace keeps the first number seen for a handler name and returns that entry on
            // later calls. The comparison then fails if another dialect gives the same name a
            // different number.
            auto [it, fresh] = numberOf.emplace(e.handlerName, e.dispatchNumber);
            EXPECT_EQ(it->second, e.dispatchNumber) << e.handlerName << " has two numbers";
            namesOf[e.dispatchNumber].insert(e.handlerName);
        }
    }
    // Groups are compared by their names alone, so renumbering the handlers does not disturb this
    // test.
    std::set<std::set<std::string>> shared;
    for (const auto& [number, names] : namesOf)
        if (names.size() > 1)
            shared.insert(names);
    const std::set<std::set<std::string>> synonyms = {
        {"c_DBG_OUTS", "c_DBGM"}, {"c_DBG_OUTV", "c_DBGV"}, {"c_OUTS", "c_DDE_PUTS"},
        {"c_OUTV", "c_DDE_PUTV"}, {"v_VAxx", "v_VARx"},     {"v_OVxx", "v_OBVx"},
        {"c_SNDE", "c_SNDV"},
    };
    // Equality means that an unexpected sharing fails as well as a lost one. The pair v_VAxx and
    // v_VARx matters to scripts: it is what lets VAR3 and VA03 reach one variable in c2.
    EXPECT_EQ(shared, synonyms);

    EXPECT_EQ(entry("c1", "cmd dbgm").dispatchNumber, entry("c1", "cmd dbg: outs").dispatchNumber);
    EXPECT_EQ(entry("c2", "cmd dde: putv").dispatchNumber, entry("c3", "cmd outv").dispatchNumber);
    // Not in the list above because both entries carry the same handler name, c_FK, and so form no
    // pair of names.
    EXPECT_EQ(entry("c1", "cmd f**k").dispatchNumber, entry("c2", "cmd mate").dispatchNumber);
    EXPECT_EQ(entry("c2", "expr varx").setterNumber, entry("c3", "expr vaxx").setterNumber);
    EXPECT_EQ(entry("c1", "cmd snde").dispatchNumber, entry("c3", "cmd snde").dispatchNumber);
}

// Each pair names two entries that must stay separate in the numbering, however closely related
// they are. Merging two of them would also break the list of synonyms above.
TEST(Dispatch, ForwardingHandlersHaveNumbersOfTheirOwn) {
    struct Pair {
        const char* dialect;
        const char* key;
        const char* otherDialect;
        const char* otherKey;
    };
    const Pair pairs[] = {
        {"c1", "cmd mcrt", "c1", "cmd mvto"},      {"c2", "cmd setv puhl", "c3", "cmd puhl"},
        {"c2", "cmd setv pupt", "c3", "cmd pupt"}, {"c2", "cmd sys: dmap", "c3", "cmd dmap"},
        {"c3", "cmd new: crea", "c3", "cmd newc"}, {"c3", "cmd endm", "c3", "cmd stop"},
        {"c1", "cmd done", "c1", "cmd sayn"},      {"c2", "cmd snez", "c2", "cmd touc"},
        {"c3", "cmd touc", "c3", "cmd vocb"},
    };
    for (const Pair& p : pairs)
        EXPECT_NE(entry(p.dialect, p.key).dispatchNumber, entry(p.otherDialect, p.otherKey).dispatchNumber)
            << p.key << " " << p.otherKey;
    // Besides having different numbers, these must lead to the right functions. NEW: CREA is one
    // key with two handlers, one for c3 and another for c2, whose arguments differ.
    EXPECT_EQ(caosHandlerFor(entry("c1", "cmd mcrt").dispatchNumber), &c_MCRT);
    EXPECT_EQ(caosHandlerFor(entry("c3", "cmd new: crea").dispatchNumber), &c_NEW_CREA);
    EXPECT_EQ(caosHandlerFor(entry("c2", "cmd new: crea").dispatchNumber), &c_NEW_CREA_c1_c2);
    EXPECT_EQ(caosHandlerFor(entry("c3", "cmd vocb").dispatchNumber), &c_VOCB);
}

TEST(Dispatch, HandlersAreFoundByNumber) {
    EXPECT_EQ(caosHandlerFor(2), &k_KEYWORD);
    // The function can differ from the handler name in the table: the DBGM entry says c_DBGM, but
    // its number leads to c_DBG_OUTS, since synonyms share one function.
    EXPECT_EQ(caosHandlerFor(entry("c1", "cmd dbgm").dispatchNumber), &c_DBG_OUTS);
    EXPECT_EQ(caosHandlerFor(entry("c2", "cmd dde: puts").dispatchNumber), &c_OUTS);
    EXPECT_EQ(caosHandlerFor(entry("c2", "expr varx").dispatchNumber), &v_VAxx);
    // For variables the getter and the setter are separate functions, each found through its own
    // number.
    EXPECT_EQ(caosHandlerFor(entry("c2", "expr varx").setterNumber), &s_VARx);
    EXPECT_EQ(caosHandlerFor(entry("c1", "expr obvx").setterNumber), &s_OBVx);
    EXPECT_EQ(caosHandlerFor(entry("c3", "expr from").setterNumber), &s_FROM);
    EXPECT_EQ(caosHandlerFor(entry("c2", "expr game").setterNumber), &s_GAME_c2);
    EXPECT_EQ(caosHandlerFor(entry("c1", "expr norn").setterNumber), &s_NORN);
    // NORN can be assigned to in c1 but not in c3. Both use the same getter, so the setter still
    // sits at the next number; the c3 entry just does not refer to it and holds 2.
    EXPECT_EQ(entry("c3", "expr norn").setterNumber, 2);
    EXPECT_EQ(entry("c3", "expr norn").dispatchNumber, entry("c1", "expr norn").dispatchNumber);
    EXPECT_EQ(caosHandlerFor(entry("sm", "cmd pat: dull").dispatchNumber), &c_PAT_DULL_sm);
    EXPECT_EQ(caosHandlerFor(entry("c3", "cmd pat: dull").dispatchNumber), &c_PAT_DULL);
}

TEST(Dispatch, NumbersOutsideTheTableAreRefused) {
    // The valid range starts at 1, so 0 is refused like a negative number.
    EXPECT_EQ(caught(0), "Unknown dispatchCAOS index: 0");
    EXPECT_EQ(caught(-1), "Unknown dispatchCAOS index: -1");
    EXPECT_EQ(caught(823), "Unknown dispatchCAOS index: 823");
    // The same bound as 823, but computed, so this line stays right when the table grows and the
    // literal above does not.
    EXPECT_EQ(caught(caosDispatchCount + 1),
              "Unknown dispatchCAOS index: " + std::to_string(caosDispatchCount + 1));
    // The smallest int, written as a subtraction because 2147483648 does not fit in an int before
    // the minus sign is applied. It shows that the range test and the message cope with the
    // extreme value.
    EXPECT_EQ(caught(-2147483647 - 1), "Unknown dispatchCAOS index: -2147483648");
    // The first and last numbers must be accepted, which pins both ends of the range as inclusive.
    EXPECT_NE(caosHandlerFor(1), nullptr);
    EXPECT_NE(caosHandlerFor(caosDispatchCount), nullptr);
}

TEST(Dispatch, OpDumpNamesTheEntry) {
    const Dialect& c3 = dialect("c3");
    // An op stores the entry's position in the dialect's sorted table, not a dispatch number. A
    // word therefore makes sense only together with the dialect it was made for, and adding a
    // table entry shifts the positions behind it.
    int index = c3.cmdIndex(c3.find("cmd new: simp"));
    uint32_t word = caosOp(CAOS_OP_CMD, index).word;
    EXPECT_EQ(dumpOp(&c3, word), "CMD NEW: SIMP");
    // Without a dialect the index cannot be turned into a name, so the bare number is printed
    // instead.
    EXPECT_EQ(dumpOp(nullptr, word), "CMD " + std::to_string(index));
    // The dump only joins the op's name to the entry's full name. FACE STRING is not a variable,
    // yet a save op on it is printed without complaint.
    int face = c3.cmdIndex(c3.find("expr face string"));
    EXPECT_EQ(dumpOp(&c3, caosOp(CAOS_OP_CMD_SAVE, face).word), "CMD SAVE FACE STRING");
}
