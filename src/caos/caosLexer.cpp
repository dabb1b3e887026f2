// The CAOS lexer: one forward pass over the text, one switch on the byte class.
#include "caos/caosLexer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace {

// What a byte can start. Everything not listed is an error byte: control bytes other
// than TAB, LF and CR, ( ) / ; \ ] ^ ` { and @, and every byte from '}' (125) up.
enum charClass : uint8_t {
    CC_ERROR,
    CC_END,     // NUL: the end of the text
    CC_BLANK,   // TAB, CR, space and comma
    CC_NEWLINE, // LF
    CC_LETTER,  // letters other than F and f, and the underscore
    CC_F,       // F and f, which may begin the word f**k
    CC_DIGIT,
    CC_SIGN,   // + and -
    CC_DOT,    // a float without digits before the point
    CC_SYMBOL, // ! # $ : ? can begin a word
    CC_QUOTE,
    CC_PERCENT,
    CC_APOSTROPHE,
    CC_STAR,
    CC_AMPERSAND,
    CC_BAR,
    CC_LESS,
    CC_EQUALS,
    CC_GREATER,
    CC_BRACKET,
};

// Bits of the second table: the character sets that words and numbers are made of.
constexpr uint8_t WORD = 1;   // may appear inside a word
constexpr uint8_t ALPHA = 2;  // a letter or underscore: turns a run of digits and symbols into a word
constexpr uint8_t NUMBER = 4; // a digit
constexpr uint8_t SYMBOL = 8; // ! # $ + - : ?

struct charTables {
    std::array<charClass, 256> cls{};
    std::array<uint8_t, 256> bits{};

    constexpr charTables() {
        cls[0] = CC_END;
        cls['\t'] = cls['\r'] = cls[' '] = cls[','] = CC_BLANK;
        cls['\n'] = CC_NEWLINE;
        for (int c = 'a'; c <= 'z'; c++) {
            cls[c] = cls[c - 'a' + 'A'] = CC_LETTER;
            bits[c] = bits[c - 'a' + 'A'] = WORD | ALPHA;
        }
        cls['_'] = CC_LETTER;
        bits['_'] = WORD | ALPHA;
        cls['F'] = cls['f'] = CC_F;
        for (int c = '0'; c <= '9'; c++) {
            cls[c] = CC_DIGIT;
            bits[c] = WORD | NUMBER;
        }
        cls['+'] = cls['-'] = CC_SIGN;
        cls['.'] = CC_DOT;
        cls['!'] = cls['#'] = cls['$'] = cls[':'] = cls['?'] = CC_SYMBOL;
        for (char c : {'!', '#', '$', '+', '-', ':', '?'})
            bits[static_cast<unsigned char>(c)] = WORD | SYMBOL;
        cls['"'] = CC_QUOTE;
        cls['%'] = CC_PERCENT;
        cls['\''] = CC_APOSTROPHE;
        cls['*'] = CC_STAR;
        cls['&'] = CC_AMPERSAND;
        cls['|'] = CC_BAR;
        cls['<'] = CC_LESS;
        cls['='] = CC_EQUALS;
        cls['>'] = CC_GREATER;
        cls['['] = CC_BRACKET;
    }
};
constexpr charTables tables;

bool has(unsigned char c, uint8_t set) {
    return (tables.bits[c] & set) != 0;
}

// Reads the longest decimal float at `s` as the C library would, but independent of the
// locale. A leading sign is handled here because std::from_chars refuses '+'. Nothing
// readable gives 0; overflow gives infinity and underflow 0, as strtof does.
float readFloat(const char* s, const char* end) {
    bool negative = *s == '-';
    if (*s == '+' || *s == '-')
        s++;
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(s, end, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return 0.0f;
    if (ec == std::errc::result_out_of_range) {
        double wide = 0.0;
        auto [wptr, wec] = std::from_chars(s, end, wide, std::chars_format::general);
        if (wec == std::errc()) {
            value = static_cast<float>(wide);
        } else {
            // Beyond double range too: the sign of the exponent decides.
            std::string_view literal(s, static_cast<size_t>(wptr - s));
            bool tiny = literal.find("e-") != literal.npos || literal.find("E-") != literal.npos;
            value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        }
    }
    return negative ? -value : value;
}

// True when the run of digits and symbols at `q` ends in a letter or underscore, which
// makes the whole run part of a word.
bool runEndsInLetter(const char* q) {
    while (has(*q, NUMBER | SYMBOL))
        q++;
    return has(*q, ALPHA);
}

} // namespace

caosLexer::caosLexer(const std::string& text, bool c1c2)
    : p(text.c_str()), end(text.c_str() + text.size()), c1c2(c1c2) {}

// Every case below pushes one token, skips a blank or a line end, or stops at the end.
bool caosLexer::next(token& t) {
    if (finished)
        return false;
    out = &t;
    int32_t before = count;
    while (count == before && !stopped) {
        const char* start = p;
        switch (tables.cls[static_cast<unsigned char>(*p)]) {
        case CC_END: stopped = true; break;
        case CC_BLANK: p++; break;
        case CC_NEWLINE:
            line++;
            p++;
            break;
        case CC_LETTER: word(start); break;
        case CC_F:
            if (p[1] == '*' && p[2] == '*' && (p[3] == 'k' || p[3] == 'K')) {
                pushWord("f**k", 4);
            } else if (p[1] == '*') {
                pushWord("f", 1); // the '*' starts a comment
            } else {
                word(start);
            }
            break;
        case CC_DIGIT: number(start, start); break;
        case CC_SIGN: signedNumber(start); break;
        case CC_DOT: floatNumber(start, start); break;
        case CC_SYMBOL: symbolWord(start); break;
        case CC_QUOTE: string(start); break;
        case CC_PERCENT: binary(start); break;
        case CC_APOSTROPHE: character(start); break;
        case CC_STAR: comment(start); break;
        case CC_AMPERSAND:
            if (p[1] == '&') {
                push(TOK_WORD).text = "and";
                p += 2;
            } else {
                fail();
            }
            break;
        case CC_BAR:
            if (p[1] == '|') {
                push(TOK_WORD).text = "or";
                p += 2;
            } else {
                fail();
            }
            break;
        case CC_LESS:
            if (p[1] == '=') {
                push(TOK_WORD).text = "le";
                p += 2;
            } else if (p[1] == '>') {
                push(TOK_WORD).text = "ne";
                p += 2;
            } else {
                push(TOK_WORD).text = "lt";
                p++;
            }
            break;
        case CC_EQUALS:
            push(TOK_WORD).text = "eq";
            p += p[1] == '=' ? 2 : 1;
            break;
        case CC_GREATER:
            if (p[1] == '=') {
                push(TOK_WORD).text = "ge";
                p += 2;
            } else {
                push(TOK_WORD).text = "gt";
                p++;
            }
            break;
        case CC_BRACKET:
            if (c1c2)
                bracketString(start);
            else
                byteString(start);
            break;
        case CC_ERROR: fail(); break;
        }
    }
    if (count == before) {
        push(TOK_EOI);
        finished = true;
    }
    return true;
}

token& caosLexer::push(tokenType type) {
    token& t = *out;
    t.type = type;
    t.index = count++;
    t.line = line;
    t.intValue = 0;
    t.text.clear();
    return t;
}

void caosLexer::pushWord(const char* text, int length) {
    push(TOK_WORD).text.assign(text, static_cast<size_t>(length));
    p += length;
}

void caosLexer::fail() {
    push(TOK_ERROR);
    stopped = true;
}

void caosLexer::word(const char* start) {
    const char* e = start;
    while (has(*e, WORD))
        e++;
    std::string& text = push(TOK_WORD).text;
    text.assign(start, e);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    p = e;
}

// `start` is the token's first byte (a sign or the first digit), `digits` the first digit.
void caosLexer::number(const char* start, const char* digits) {
    const char* e = digits;
    while (has(*e, NUMBER))
        e++;
    if (*e == '.')
        return floatNumber(start, e);
    if (has(*e, ALPHA) || (has(*e, SYMBOL) && runEndsInLetter(e)))
        return word(start); // 5abc, 12+ab
    // Exact digits wrap modulo 2^32, the way CAOS ints wrap.
    uint32_t value = 0;
    for (const char* d = digits; d < e; d++)
        value = value * 10u + static_cast<uint32_t>(*d - '0');
    if (*start == '-')
        value = 0u - value;
    push(TOK_INT).intValue = static_cast<int32_t>(value);
    p = e;
}

void caosLexer::signedNumber(const char* start) {
    unsigned char next = static_cast<unsigned char>(start[1]);
    if (has(next, NUMBER))
        number(start, start + 1);
    else if (next == '.')
        floatNumber(start, start + 1);
    else if (has(next, ALPHA) || (has(next, SYMBOL) && runEndsInLetter(start + 1)))
        word(start);
    else
        fail(); // a lone sign
}

void caosLexer::symbolWord(const char* start) {
    if (runEndsInLetter(start + 1))
        word(start);
    else
        fail();
}

// The token ends at the last digit after the point, but its value is read like strtof
// from the token's first byte, so 1.5e3 is the float 1500 followed by the word e3.
void caosLexer::floatNumber(const char* start, const char* dot) {
    const char* e = dot + 1;
    while (has(*e, NUMBER))
        e++;
    push(TOK_FLOAT).floatValue = readFloat(start, end);
    p = e;
}

void caosLexer::binary(const char* start) {
    const char* e = start + 1;
    uint32_t value = 0;
    while (*e == '0' || *e == '1')
        value = (value << 1) | static_cast<uint32_t>(*e++ - '0');
    push(TOK_BINARY).intValue = static_cast<int32_t>(value);
    p = e;
}

// No escapes: ''' is the char 39.
void caosLexer::character(const char* start) {
    if (start[1] == '\0' || start[2] != '\'')
        return fail();
    push(TOK_CHAR).intValue = static_cast<int8_t>(start[1]);
    p = start + 3;
}

void caosLexer::string(const char* start) {
    buffer.clear();
    const char* q = start + 1;
    for (;;) {
        const char* run = q;
        while (*q != '"' && *q != '\\' && *q != '\0' && *q != '\n' && *q != '\r')
            q++;
        buffer.append(run, q);
        if (*q == '"')
            break;
        if (*q != '\\')
            return fail(); // unterminated
        q++;
        switch (*q) {
        case '\0':
        case '\n': return fail(); // a backslash at the end of the text or of the line
        case 'n': buffer += '\n'; break;
        case 'r': buffer += '\r'; break;
        case 't': buffer += '\t'; break;
        default: buffer += *q; break;
        }
        q++;
    }
    push(TOK_STRING).text.swap(buffer);
    p = q + 1;
}

void caosLexer::bracketString(const char* start) {
    const char* q = start + 1;
    while (*q != ']') {
        if (*q == '\0' || *q == '\n' || *q == '\r')
            return fail();
        q++;
    }
    push(TOK_STRING).text.assign(start + 1, q);
    p = q + 1;
}

// Inside the brackets both CR and LF count as line ends; the token takes the line of its ']'.
void caosLexer::byteString(const char* start) {
    buffer.clear();
    const char* q = start + 1;
    for (;;) {
        char c = *q;
        if (c == ']')
            break;
        if (c == ' ' || c == '\t') {
            q++;
        } else if (c == '\n' || c == '\r') {
            line++;
            q++;
        } else if (has(c, NUMBER)) {
            unsigned value = 0;
            while (has(*q, NUMBER))
                value = value * 10u + static_cast<unsigned>(*q++ - '0');
            buffer += static_cast<char>(static_cast<unsigned char>(value)); // the low 8 bits: 256 is 0
        } else {
            return fail();
        }
    }
    push(TOK_BYTESTR).text.swap(buffer);
    p = q + 1;
}

void caosLexer::comment(const char* start) {
    const char* e = start;
    while (*e != '\n' && *e != '\r' && *e != '\0')
        e++;
    push(TOK_COMMENT).text.assign(start, e);
    p = e;
}

std::vector<token> tokenizeCaos(const std::string& text, bool c1c2) {
    std::vector<token> tokens;
    caosLexer lexer(text, c1c2);
    token t;
    while (lexer.next(t))
        tokens.push_back(t);
    return tokens;
}

const char* token::typeName() const {
    static const char* const names[] = {"word",    "bytestr", "string",  "char", "binary",
                                        "integer", "float",   "comment", "eoi",  "lexer error"};
    if (type < TOK_WORD || type > TOK_ERROR)
        return "unknown";
    return names[type];
}

void token::appendFormat(std::string& out) const {
    switch (type) {
    case TOK_WORD:
    case TOK_COMMENT: out += text; break;
    case TOK_BYTESTR:
        out += "[ ";
        for (unsigned char b : text) {
            fmt::format_int digits(b);
            out.append(digits.data(), digits.size());
            out += ' ';
        }
        out += ']';
        break;
    case TOK_STRING:
        // The escaped character itself follows the backslash, not its letter.
        out += '"';
        for (char c : text) {
            if (c == '\t' || c == '\n' || c == '\r' || c == '"')
                out += '\\';
            out += c;
        }
        out += '"';
        break;
    case TOK_CHAR:
    case TOK_BINARY:
    case TOK_INT: {
        fmt::format_int digits(intValue);
        out.append(digits.data(), digits.size());
        break;
    }
    case TOK_FLOAT: fmt::format_to(std::back_inserter(out), "{:f}", floatValue); break;
    case TOK_EOI: out += "<EOI>"; break;
    case TOK_ERROR: out += "<ERROR>"; break;
    }
}

std::string token::format() const {
    std::string out;
    appendFormat(out);
    return out;
}
