// Op listings for script dumps and traces.
#include "caos/bytecode.h"

#include "caos/dialect.h"

#include <fmt/format.h>

// Turns a 32-bit op word into one line of text: `dumpOp` splits it into opcode and argument, and
// the helpers name commands and comparisons. A command index with no dialect or outside its table
// is printed as a number, so a listing never reads past the table.
std::string cmdFullName(const Dialect* dialect, int index) {
    if (!dialect || index < 0 || index >= dialect->count())
        return fmt::format("{}", index);
    return dialect->entry(index).fullName;
}

namespace {
const char* comparisonName(int code) {
    switch (code) {
    case CEQ: return "EQ";
    case CLT: return "LT";
    case CLE: return "LE";
    case CGT: return "GT";
    case CGE: return "GE";
    case CNE: return "NE";
    case CBT: return "BT";
    case CBF: return "BF";
    default: return "??";
    }
}
} // namespace

std::string dumpOp(const Dialect* dialect, uint32_t word) {
    int opcode = static_cast<int>(word & 0xff);
    // The upper 24 bits are a signed argument, and shifting after the cast keeps the sign:
    // 0xfffffe05 gives opcode 5 and argument -2.
    int32_t arg = static_cast<int32_t>(word) >> 8;
    switch (opcode) {
    case CAOS_OP_NOP: return "NOP";
    case CAOS_OP_DIE: return fmt::format("DIE {}", arg);
    case CAOS_OP_STOP: return "STOP";
    case CAOS_OP_CMD: return "CMD " + cmdFullName(dialect, arg);
    case CAOS_OP_COND:
        // The low five bits pick the comparison; the `CAND` bit is tested apart from them, and
        // without it the condition reads as OR.
        return fmt::format("COND {} {}", (arg & CAND) ? "AND" : "OR", comparisonName(arg & 31));
    case CAOS_OP_CONST: return fmt::format("CONST {}", arg);
    case CAOS_OP_CONSTINT: return fmt::format("CONSTINT {}", arg);
    case CAOS_OP_BYTESTR: return fmt::format("BYTESTR {}", arg);
    case CAOS_OP_PUSH_AUX: return fmt::format("PUSH AUX {}", arg);
    case CAOS_OP_RESTORE_AUX: return fmt::format("RESTORE AUX {}", arg);
    case CAOS_OP_CMD_SAVE: return "CMD SAVE " + cmdFullName(dialect, arg);
    case CAOS_OP_YIELD: return fmt::format("YIELD {}", arg);
    case CAOS_OP_STACK_ROT: return fmt::format("STACK ROT {}", arg);
    case CAOS_OP_CJMP: return fmt::format("CJMP {:08d}", arg);
    case CAOS_OP_JMP: return fmt::format("JMP {:08d}", arg);
    case CAOS_OP_DECJNZ: return fmt::format("DECJNZ {:08d}", arg);
    case CAOS_OP_GSUB: return fmt::format("GSUB {:08d}", arg);
    case CAOS_OP_ENUMPOP: return fmt::format("ENUMPOP {:08d}", arg);
    // Six digits is a minimum width: 5 prints as 000005, but -1 as ffffffff, sign bits included.
    default: return fmt::format("UNKNOWN {:02x} {:06x}", opcode, static_cast<uint32_t>(arg));
    }
}
