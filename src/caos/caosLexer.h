// CAOS tokens and the lexer that turns a whole source text into them.
#pragma once

#include "caos/caosVar.h"

#include <cstdint>
#include <string>
#include <vector>

/// The kind of a token; the values are part of the token's identity in error reports.
enum tokenType : int32_t {
    TOK_WORD = 0,    // words, and the operators = <> && || ...
    TOK_BYTESTR = 1, // [ 1 2 3 ] in the c2e dialects
    TOK_STRING = 2,  // "..." and, in C1/C2, [ ... ]
    TOK_CHAR = 3,    // 'x'
    TOK_BINARY = 4,  // %0101
    TOK_INT = 5,
    TOK_FLOAT = 6,
    TOK_COMMENT = 7, // * up to the end of the line
    TOK_EOI = 8,     // the end of the text; always the last token
    TOK_ERROR = 9,   // the first byte the lexer could not read; followed only by the eoi
};

/// One lexeme of CAOS source text. A source has about one token per five bytes and all of
/// them are kept until it is compiled, so the token is kept small.
struct token {
    tokenType type = TOK_EOI;
    /// Position in the token list.
    int32_t index = 0;
    /// Source line, counted from 1.
    int32_t line = 0;
    union {
        /// The value of char, binary and integer tokens.
        int32_t intValue = 0;
        /// The value of float tokens.
        float floatValue;
    };
    /// A word (lower-cased), a string's contents with escapes resolved, a comment with its
    /// '*', or the bytes of a byte string.
    std::string text;

    /// The value of a byte-string token.
    bytestring bytes() const { return bytestring(text.begin(), text.end()); }

    /// The canonical text: what the compiler keeps as the script's source and error reports print.
    std::string format() const;
    /// Appends the canonical text to `out`.
    void appendFormat(std::string& out) const;
    /// "word", "bytestr", "string", "char", "binary", "integer", "float", "comment", "eoi", "lexer error".
    const char* typeName() const;
};

/// Lexes a whole source text; `c1c2` selects the rules of the c1 and c2 dialects, where [ ... ]
/// is a string. Never fails: an unreadable byte becomes a TOK_ERROR token and lexing stops
/// there. The list always ends with one TOK_EOI; a NUL byte counts as the end of the text.
/// Integer literals keep the low 32 bits of their exact value, so 4294967297 reads as 1.
std::vector<token> tokenizeCaos(const std::string& text, bool c1c2);
