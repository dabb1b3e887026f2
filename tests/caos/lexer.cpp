// The CAOS lexer: token kinds, values, canonical texts and line numbers.
#include "caos/caosLexer.h"
#include "support/testNames.h"

#include <gtest/gtest.h>

namespace {
// "type(canonical text)" for every token, joined by blanks.
std::string lex(const std::string& text, bool c1c2 = false) {
    // Error and eoi tokens are printed like the others, so even empty text gives "eoi(<EOI>)" and
    // never an empty string.
    std::string out;
    for (const token& t : tokenizeCaos(text, c1c2)) {
        // The blank goes in front of each token but the first, so an expected text has no blank at
        // its end.
        if (!out.empty())
            out += ' ';
        // typeName() gives a C string. Wrapping it in std::string makes the first + a string
        // concatenation; adding two C strings would not compile.
        out += std::string(t.typeName()) + "(" + t.format() + ")";
    }
    return out;
}

// One row: `text` is read with `c1c2` through lex() and the result must equal `tokens` exactly.
struct lexCase {
    const char* name;
    // A std::string and not a char pointer, because one row holds a NUL byte inside its text. That
    // row gives the length 3 explicitly; a plain C string would end after the "a".
    std::string text;
    // Chooses how square brackets are read: "[1 2 300]" is a byte string when false and a string
    // with the text "1 2 300" when true.
    bool c1c2;
    const char* tokens;
};

// Numbers worth tracing: 4294967297 is 2^32 + 1 and wraps to 1, and 2147483648 wraps to the lowest
// 32-bit integer. A byte-string element keeps 8 bits, so 300 becomes 300 - 256 = 44. A char is
// signed, so byte 0xe9 (233) gives 233 - 256 = -23. Thirty-three binary digits lose their leading
// 1, which leaves 1. For "1.5e3" the value is converted with the exponent, but the token ends
// after the 5, so "e3" is read again as a word.
const lexCase lexCases[] = {
    {"words are lower-cased", "SETV VA00 5", false, "word(setv) word(va00) integer(5) eoi(<EOI>)"},
    {"comma is a blank", "a,b", false, "word(a) word(b) eoi(<EOI>)"},
    {"namespace and symbol words", "NEW: stm# drv! _p1_ #abc ?x1", false,
     "word(new:) word(stm#) word(drv!) word(_p1_) word(#abc) word(?x1) eoi(<EOI>)"},
    {"digits then symbol then digit are two integers", "12+3", false, "integer(12) integer(3) eoi(<EOI>)"},
    {"digits then symbol then letter are a word", "12+a", false, "word(12+a) eoi(<EOI>)"},
    {"digits then letter are a word", "5abc", false, "word(5abc) eoi(<EOI>)"},
    {"signed integers", "-7 +7 -0", false, "integer(-7) integer(7) integer(0) eoi(<EOI>)"},
    {"sign then letter is a word", "-abc +_x", false, "word(-abc) word(+_x) eoi(<EOI>)"},
    {"sign then symbols then letter is a word", "-:a", false, "word(-:a) eoi(<EOI>)"},
    {"lone minus is an error", "- 5", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"sign then symbols without letter is an error", "+#5 x", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"symbol without letter is an error", "a :5 b", false, "word(a) lexer error(<ERROR>) eoi(<EOI>)"},
    {"integer ends before a lone symbol", "12: x", false, "integer(12) lexer error(<ERROR>) eoi(<EOI>)"},
    {"integers beyond 32 bits wrap", "4294967297 2147483648 -4294967295", false,
     "integer(1) integer(-2147483648) integer(1) eoi(<EOI>)"},
    {"very long integers keep their low 32 bits", "99999999999999999999", false,
     "integer(1661992959) eoi(<EOI>)"},
    {"floats", "1.5 .5 2. -.25 +3.0", false,
     "float(1.500000) float(0.500000) float(2.000000) float(-0.250000) float(3.000000) eoi(<EOI>)"},
    {"lone dot is float zero", ". x", false, "float(0.000000) word(x) eoi(<EOI>)"},
    {"float value reads an exponent the token leaves", "1.5e3", false,
     "float(1500.000000) word(e3) eoi(<EOI>)"},
    {"float ends after its digits", "12.5abc", false, "float(12.500000) word(abc) eoi(<EOI>)"},
    {"huge float exponent is infinity", "1.0e99 1.0e-99", false,
     "float(inf) word(e99) float(0.000000) word(e-99) eoi(<EOI>)"},
    {"binary literals", "%101 % %11111111111111111111111111111111 %1x", false,
     "binary(5) binary(0) binary(-1) binary(1) word(x) eoi(<EOI>)"},
    {"binary keeps only the last 32 digits", "%100000000000000000000000000000001", false,
     "binary(1) eoi(<EOI>)"},
    {"chars", "'a' ''' '\xe9'", false, "char(97) char(39) char(-23) eoi(<EOI>)"},
    {"two bytes in quotes are an error", "'ab'", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"quote at the end is an error", "'", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"string escapes", R"("a\"b\\c\q")", false, R"(string("a\"b\cq") eoi(<EOI>))"},
    {"unterminated string", "\"abc", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"line break in a string", "\"a\nb\"", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"backslash at the end of a line", "\"a\\\nb\"", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"c2e byte string", "[1 2 300]", false, "bytestr([ 1 2 44 ]) eoi(<EOI>)"},
    {"empty byte string", "[] [ ]", false, "bytestr([ ]) bytestr([ ]) eoi(<EOI>)"},
    {"byte string with a letter", "[1 a]", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"byte string with a comma", "[1,2]", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"unterminated byte string", "[1 2", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"C1/C2 bracket string", "[1 2 300]", true, "string(\"1 2 300\") eoi(<EOI>)"},
    {"C1/C2 bracket string keeps case and has no escapes", "[AbC\\]", true, "string(\"AbC\\\") eoi(<EOI>)"},
    {"unterminated bracket string", "[abc\n]", true, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"the f word", "f**k F**K", false, "word(f**k) word(f**k) eoi(<EOI>)"},
    {"f then star is a word and a comment", "f*x", false, "word(f) comment(*x) eoi(<EOI>)"},
    {"f**ks", "f**ks", false, "word(f**k) word(s) eoi(<EOI>)"},
    {"ordinary f words", "face fish F", false, "word(face) word(fish) word(f) eoi(<EOI>)"},
    {"comparison operators", "a = b == c <> d < e <= f > g >= h", false,
     "word(a) word(eq) word(b) word(eq) word(c) word(ne) word(d) word(lt) word(e) word(le) word(f) word(gt) "
     "word(g) word(ge) word(h) eoi(<EOI>)"},
    {"logical operators", "a && b || c", false, "word(a) word(and) word(b) word(or) word(c) eoi(<EOI>)"},
    {"single ampersand", "a & b", false, "word(a) lexer error(<ERROR>) eoi(<EOI>)"},
    {"single bar", "|", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"not-equals is an error", "a != b", false, "word(a) lexer error(<ERROR>) eoi(<EOI>)"},
    {"high byte outside a string", "a \xe9", false, "word(a) lexer error(<ERROR>) eoi(<EOI>)"},
    {"high byte inside a string", "\"\xe9\"", false, "string(\"\xe9\") eoi(<EOI>)"},
    {"stop bytes", "(", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"closing brace is an error", "}", false, "lexer error(<ERROR>) eoi(<EOI>)"},
    {"lexing stops at the first error", "a @ b \"", false, "word(a) lexer error(<ERROR>) eoi(<EOI>)"},
    {"NUL ends the text", std::string("a\0b", 3), false, "word(a) eoi(<EOI>)"},
    {"comment runs to the line end", "a * b c\nd", false, "word(a) comment(* b c) word(d) eoi(<EOI>)"},
    {"comment ends at CR", "*x\r\ny", false, "comment(*x) word(y) eoi(<EOI>)"},
    {"empty text", "", false, "eoi(<EOI>)"},
};

// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// lexCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const lexCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture has no state of its own; it only ties the row type to the parameterized test.
class LexerCase : public testing::TestWithParam<lexCase> {};

TEST_P(LexerCase, Tokens) {
    const lexCase& c = GetParam();
    EXPECT_EQ(lex(c.text, c.c1c2), c.tokens) << c.name;
}

// googletest wants test names that are unique and made of letters, digits and underscores. The row
// names contain blanks and punctuation, so they go through a name generator built on the same
// array.
INSTANTIATE_TEST_SUITE_P(Lexer, LexerCase, testing::ValuesIn(lexCases), testsupport::rowNames(lexCases));
} // namespace

TEST(Lexer, IndexesAndLines) {
    auto tokens = tokenizeCaos("SETV VA00 5", false);
    // Three words of source plus the eoi. This is an ASSERT because the loop below indexes the
    // vector up to 3.
    ASSERT_EQ(tokens.size(), 4u);
    // Indexes count from 0 and lines from 1, and the eoi takes part in both.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(tokens[i].index, i);
        EXPECT_EQ(tokens[i].line, 1);
    }
    EXPECT_EQ(tokens[0].text, "setv");
    EXPECT_EQ(tokens[2].intValue, 5);

    // Outside byte strings only LF counts; inside, CR and LF each count.
    tokens = tokenizeCaos("* note\nstop\r\n[1\r\n2]\r\nx", false);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].type, TOK_COMMENT);
    EXPECT_EQ(tokens[0].line, 1);
    EXPECT_EQ(tokens[1].line, 2);
    EXPECT_EQ(tokens[2].type, TOK_BYTESTR);
    EXPECT_EQ(tokens[2].line, 5); // the line of its closing bracket
    EXPECT_EQ(tokens[3].line, 6);
    EXPECT_EQ(tokens[4].type, TOK_EOI);
    // The text has no line end after "x", so the eoi stays on the line of the last word.
    EXPECT_EQ(tokens[4].line, 6);
}

TEST(Lexer, ErrorTokenTakesItsLine) {
    auto tokens = tokenizeCaos("a\nb\n(", false);
    // Two words, the error and the eoi. The eoi is added after an error too, so code that walks
    // the tokens can rely on finding it at the end.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[2].type, TOK_ERROR);
    EXPECT_EQ(tokens[2].line, 3);
    EXPECT_EQ(tokens[3].type, TOK_EOI);
    // The error token uses up index 2, and the numbering goes on without a gap.
    EXPECT_EQ(tokens[3].index, 3);
}

TEST(Lexer, StringEscapesAndCanonicalText) {
    // Each pair is the source with its quotes and the text the token must hold. Raw literals are
    // used where the backslash has to reach the lexer itself: R"("a\tb")" hands it a backslash and
    // a t, and the token holds one tab.
    const std::pair<std::string, std::string> cases[] = {
        {R"("a\tb")", "a\tb"},  {R"("a\nb\rc")", "a\nb\rc"},
        {"\"a\\\rb\"", "a\rb"}, // a backslash before a CR keeps the CR
        {R"("\"")", "\""},      {R"("\\")", "\\"},
    };
    for (const auto& [source, text] : cases) {
        auto tokens = tokenizeCaos(source, false);
        // The kind is checked first and ends the test if wrong, since the text of another kind of
        // token would say nothing about escapes.
        ASSERT_EQ(tokens[0].type, TOK_STRING) << source;
        EXPECT_EQ(tokens[0].text, text) << source;
    }
    // format() does not give back the source spelling. The escape was turned into a real tab, and
    // the canonical text shows that tab with a backslash in front of it.
    token t = tokenizeCaos(R"("a\tb")", false)[0];
    EXPECT_EQ(t.format(), "\"a\\\tb\"");
    // The text is x, backslash, y, quote. In the canonical text the quote gets a backslash, while
    // the backslash stays single.
    t = tokenizeCaos(R"("x\\y\"")", false)[0];
    EXPECT_EQ(t.format(), "\"x\\y\\\"\"");
}

TEST(Lexer, ReadsOneTokenAtATimeIntoTheSameToken) {
    std::string text = "\"a string longer than a short one\" 5 [1 2]\nx";
    caosLexer lexer(text, false);
    // One token is reused for the whole text, so next() must overwrite each field. A 5 left over
    // from the integer or text left from the string would show up in the lines for later tokens.
    token t;
    std::vector<std::string> seen;
    // next() also returns true for the eoi, which is why it is among the lines seen; only the call
    // after it returns false.
    while (lexer.next(t)) {
        seen.push_back(std::to_string(t.index) + " " + t.typeName() + " line " + std::to_string(t.line) +
                       " value " + std::to_string(t.intValue) + " text '" + t.text + "'");
    }
    // The integer has no text and the strings have the value 0. The text of the byte string is its
    // raw bytes 1 and 2, not the digits of the source.
    EXPECT_EQ(seen, std::vector<std::string>({
                        "0 string line 1 value 0 text 'a string longer than a short one'",
                        "1 integer line 1 value 5 text ''",
                        "2 bytestr line 1 value 0 text '\x01\x02'",
                        "3 word line 2 value 0 text 'x'",
                        "4 eoi line 2 value 0 text ''",
                    }));
    // Past the eoi nothing more is read and the token stays as it was.
    EXPECT_FALSE(lexer.next(t));
    EXPECT_EQ(t.type, TOK_EOI);
    EXPECT_EQ(t.index, 4);
}

TEST(Lexer, TypeNames) {
    // The order must follow the numeric values of tokenType, because the loop uses the value as an
    // index. A kind added before TOK_ERROR needs its name here at the same place, or the loop
    // would run past the array.
    const char* names[] = {"word",    "bytestr", "string",  "char", "binary",
                           "integer", "float",   "comment", "eoi",  "lexer error"};
    for (int i = 0; i <= TOK_ERROR; i++) {
        token t;
        t.type = static_cast<tokenType>(i);
        EXPECT_STREQ(t.typeName(), names[i]);
    }
}
