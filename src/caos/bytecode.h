// The CAOS bytecode format: one 8-byte op per instruction.
//
//   bits  0..7   opcode (read as signed: 128..255 are illegal)
//   bits  8..31  argument, a signed 24-bit number (the word shifted right arithmetically by 8)
//   bits 32..63  trace index: the source token the op came from, -1 for none
//
// Jumps (CJMP..ENUMPOP) take an op index. While a target is unknown the compiler emits
// the negative id of a relocation entry; linking replaces it with the address.
#pragma once

#include <cstdint>
#include <string>

class Dialect;

// clang-format off
//  name          code  dump name       meaning
#define CAOS_OPCODES(X)                                                                                     \
    X(NOP,          0,  "NOP")          /* nothing */                                                      \
    X(DIE,          1,  "DIE")          /* throw the string constant #arg (past a script's end: arg -1) */ \
    X(STOP,         2,  "STOP")         /* end the script */                                               \
    X(CMD,          3,  "CMD")          /* call command-table entry #arg */                                \
    X(COND,         4,  "COND")         /* pop R, L, truth T; push T AND/OR (L cmp R) */                   \
    X(CONST,        5,  "CONST")        /* push constant #arg */                                           \
    X(CONSTINT,     6,  "CONSTINT")     /* push arg as an int */                                           \
    X(BYTESTR,      7,  "BYTESTR")      /* push byte string #arg */                                        \
    X(PUSH_AUX,     8,  "PUSH AUX")     /* copy the value stack element arg below the top to aux */        \
    X(RESTORE_AUX,  9,  "RESTORE AUX")  /* move arg elements from aux back to the value stack */           \
    X(CMD_SAVE,    10,  "CMD SAVE")     /* call the setter of command-table entry #arg */                  \
    X(YIELD,       11,  "YIELD")        /* spend arg units of the time slice unless INST */                \
    X(STACK_ROT,   12,  "STACK ROT")    /* move the top element down arg places */                         \
    X(CJMP,        65,  "CJMP")         /* pop; jump when non-zero */                                      \
    X(JMP,         66,  "JMP")          /* jump */                                                         \
    X(DECJNZ,      67,  "DECJNZ")       /* pop n; unless n == 1 push n-1 and jump */                       \
    X(GSUB,        68,  "GSUB")         /* save the value stack and return address; jump */                \
    X(ENUMPOP,     69,  "ENUMPOP")      /* pop: null ends, an agent becomes TARG and jumps */
// clang-format on

enum caosOpcode : uint8_t {
#define X(name, code, text) CAOS_OP_##name = code,
    CAOS_OPCODES(X)
#undef X
};

constexpr int caosOpcodeCount = 0
#define X(name, code, text) +1
    CAOS_OPCODES(X)
#undef X
    ;
static_assert(caosOpcodeCount == 18);

/// Comparison codes of COND; bit 5 (CAND) selects AND with the running truth value, else OR.
enum caosComparison : int {
    CEQ = 1,
    CLT = 2,
    CLE = 3,
    CGT = 4,
    CGE = 5,
    CNE = 6,
    CBT = 8,
    CBF = 16,
    CAND = 32,
};

/// The argument range of an op: a signed 24-bit number.
constexpr int32_t caosOpArgMin = -(1 << 23);
constexpr int32_t caosOpArgMax = (1 << 23) - 1;

struct caosOp {
    uint32_t word;
    int32_t traceindex;

    caosOp() : word(0), traceindex(-1) {}
    caosOp(caosOpcode opcode, int32_t argument, int32_t trace = -1)
        : word((static_cast<uint32_t>(argument) << 8) | opcode), traceindex(trace) {}

    int opcode() const { return static_cast<int8_t>(word & 0xff); }
    int32_t argument() const { return static_cast<int32_t>(word) >> 8; }
    bool isJump() const { return opcode() >= CAOS_OP_CJMP && opcode() <= CAOS_OP_ENUMPOP; }
    void setArgument(int32_t argument) { word = (static_cast<uint32_t>(argument) << 8) | (word & 0xff); }
};
static_assert(sizeof(caosOp) == 8);

/// The text of one op for listings and traces, such as "CMD NEW: SIMP" or "JMP 00000012".
std::string dumpOp(const Dialect* dialect, uint32_t word);
/// The full name of a command-table entry, or its index as a number without a dialect.
std::string cmdFullName(const Dialect* dialect, int index);
