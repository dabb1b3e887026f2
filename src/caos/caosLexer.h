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

/// One lexeme of CAOS source text.
struct token {
    tokenType type = TOK_EOI;
    /// Position in the text's sequence of tokens, counted from 0.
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

/// Reads the tokens of a whole source text one at a time, so that a reader that keeps only
/// the tokens it is looking at needs no memory in proportion to the text. `c1c2` selects the
/// rules of the c1 and c2 dialects, where [ ... ] is a string. Never fails: an unreadable byte
/// becomes a TOK_ERROR token and lexing stops there. The last token is always one TOK_EOI; a
/// NUL byte counts as the end of the text. Integer literals keep the low 32 bits of their
/// exact value, so 4294967297 reads as 1.
class caosLexer {
public:
    /// `text` must outlive the lexer and stay unchanged.
    caosLexer(const std::string& text, bool c1c2);

    /// Reads the next token into `t`, reusing its storage; false, leaving `t` alone, once the
    /// TOK_EOI has been read.
    bool next(token& t);

private:
    // `p` always points into the text or at its terminating NUL, and every look-ahead stops
    // at the first NUL, so no read passes the end.
    const char* p;
    const char* end;
    bool c1c2;
    int line = 1;
    int32_t count = 0;    // tokens read so far: the next token's index
    bool stopped = false; // at the end of the text or after an error token: only the eoi is left
    bool finished = false;
    token* out = nullptr; // the token being read
    std::string buffer;   // string contents, swapped into the token

    token& push(tokenType type);
    void pushWord(const char* text, int length);
    void fail();
    void word(const char* start);
    void number(const char* start, const char* digits);
    void signedNumber(const char* start);
    void symbolWord(const char* start);
    void floatNumber(const char* start, const char* dot);
    void binary(const char* start);
    void character(const char* start);
    void string(const char* start);
    void bracketString(const char* start);
    void byteString(const char* start);
    void comment(const char* start);
};

/// Every token of a whole source text, as caosLexer reads them.
std::vector<token> tokenizeCaos(const std::string& text, bool c1c2);
