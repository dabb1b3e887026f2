// CAOS dialects: a name and a sorted table of command-info records.
#pragma once

#include "caos/caosDispatch.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Argument and return kinds of command-table entries.
enum cmdArgType : int {
    CI_ANYVALUE = -1,
    CI_END = 0,
    CI_COMMAND = 1,
    CI_NUMERIC = 2,
    CI_STRING = 3,
    CI_AGENT = 4,
    CI_VARIABLE = 5,
    CI_BYTESTR = 6,
    CI_VECTOR = 7,
    CI_BAREWORD = 8,
    CI_SUBCOMMAND = 9,
    CI_CONDITION = 10, // only used inside the compiler
};

/// A stack delta that is never checked (namespace keywords, ENUM, RETN, STOP...).
constexpr int stackDeltaUnchecked = 2147483647;

/// One entry of a dialect's command table.
struct cmdinfo {
    int dispatchNumber;
    int setterNumber; // 2, the empty handler, for entries that cannot be assigned to
    const char* key;  // "cmd new: simp", "expr vaxx"; null ends the table
    const char* handlerName;
    const char* name;     // last word, lower case: "simp"
    const char* fullName; // as CAOS writes it: "NEW: SIMP"
    const char* documentation;
    int argCount;
    int stackDelta;
    const cmdArgType* argTypes; // ended by CI_END; null when there are none
    int returnType;             // CI_COMMAND for commands; -1 for expression keywords
    int cost;                   // time-slice units the compiler yields after the statement
};

/// An entry as the virtual machine calls it, resolved once from its dispatch numbers so
/// that a call is one indirect call. A null handler sends the call the long way, through
/// `dispatchCAOS`: its stack change is unchecked, or its number names no handler.
struct cmdRoute {
    caosHandler handler;
    caosHandler setter;
    int32_t delta;       // the entry's stack delta
    int32_t setterDelta; // the same for a setter call: two less
};

class Dialect {
public:
    /// The table must be sorted by key in byte order and end with an all-zero record.
    Dialect(const cmdinfo* table, std::string name);

    /// The entry with exactly this key (keys are lower case); null when absent.
    const cmdinfo* find(std::string_view key) const;
    int cmdIndex(const cmdinfo* entry) const { return static_cast<int>(entry - cmds); }
    const cmdinfo& entry(int index) const { return cmds[index]; }
    /// One per entry, in table order.
    const cmdRoute* routes() const { return cmdroutes.data(); }
    int count() const { return cmdcount; }
    const cmdinfo* table() const { return cmds; }
    const std::string& getName() const { return dialectName; }

private:
    const cmdinfo* cmds;
    int cmdcount;
    std::string dialectName;
    std::vector<cmdRoute> cmdroutes;
    // A hash index of the keys, for `find`: open addressing over table indices, -1 in an
    // empty slot; the size is a power of two and at least twice the entry count.
    std::vector<int32_t> slots;
};

/// The dialect "c1", "c2", "c3", "cv" or "sm" (exact, lower case); null for any other name.
const Dialect* findDialect(std::string_view name);
