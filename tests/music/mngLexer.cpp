// The script scrambling and the MNG lexer, token by token.
#include "support/mngWriter.h"

#include "music/MNGFile.h"
#include "music/mngGrammar.h"
#include "music/mngLexer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Formats bytes as two uppercase hex digits apiece, with a space before each byte but the first,
// since out is empty only then. The loop variable is unsigned on purpose: a signed char above 0x7f
// would shift to a negative index. For example, 0xE9 gives digits[14] and digits[9], so "E9".
std::string hexBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

/// One token as the lexer gives it: its code, the value of a number or name, and its line.
struct lexedToken {
    // A single-character token uses the character itself as its code, so '(' can stand here beside
    // the named MNG codes.
    int code;
    // Numbers are compared as the six-decimal text of std::to_string, so 12 appears as
    // "12.000000". For MNGUNDEF this holds the lexer's message, and for the remaining tokens it is
    // empty.
    std::string text;
    int line;
    bool operator==(const lexedToken&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as lexedToken.
void PrintTo(const lexedToken& t, std::ostream* os) {
    *os << "{" << t.code << ", \"" << t.text << "\", line " << t.line << "}";
}

/// Every token of the text up to and including the end. The text lies in a buffer of exactly its
/// size, so that a read past its zero shows under the address sanitizer.
std::vector<lexedToken> lexAll(const std::string& text) {
    // The extra byte is for the terminating zero, which memcpy copies along with the text. The
    // buffer is freed on return, so mngSetInput has to be called again before the next
    // mngNextToken.
    auto buffer = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    mngSetInput(buffer.get());
    std::vector<lexedToken> tokens;
    for (;;) {
        int code = mngNextToken();
        std::string value;
        if (code == MNG_number)
            value = std::to_string(mnglval.number);
        else if (code == MNG_name) {
            // The name arrives as a heap string that the caller owns, so it is copied and then
            // deleted here. Leaving out the delete would leak one string per name.
            value = *mnglval.name;
            delete mnglval.name;
        } else if (code == MNGUNDEF)
            value = mngLexerError;
        // mngLine is read after the call, so it belongs to the token just returned. A comment
        // still reports its own line, because the line break behind it is counted with the
        // following token.
        tokens.push_back({code, value, mngLine});
        // The cap ends the loop at 101 tokens, so a lexer that fails to reach the end gives a
        // failed comparison instead of a hang.
        if (code == MNG_END || tokens.size() > 100)
            return tokens;
    }
}

} // namespace

// Each byte is XORed with a key that starts at 5 and grows by 0xC1 modulo 256. 'T' is 0x54 ^ 0x05
// = 0x51, 'r' is 0x72 ^ 0xC6 = 0xB4, and 'a' is 0x61 ^ 0x87 = 0xE6, the key having wrapped from
// 0x187. XOR with the same key sequence restores the text.
TEST(MngScrambling, ScramblesWithAKeyGrowingFromFiveBy0xC1) {
    std::string text = "Track(A)";
    MNGFile::descramble(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(hexBytes(text), "51 B4 E6 2B 62 E2 CA 65");
    // the same operation undoes it
    MNGFile::descramble(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(text, "Track(A)");
}

TEST(MngScrambling, TheReaderAndTheTestWriterAgree) {
    std::string text;
    // 7 shares no factor with 256, so the first 256 steps produce each byte value once, zero
    // included. 600 bytes also take the wrapping key through more than two full cycles.
    for (int i = 0; i < 600; i++)
        text += static_cast<char>(i * 7);
    std::string scrambled = testsupport::mngScramble(text);
    // Without this check, two functions that both did nothing would pass the round trip.
    EXPECT_NE(scrambled, text);
    MNGFile::descramble(scrambled.data(), static_cast<int32_t>(scrambled.size()));
    EXPECT_EQ(scrambled, text);
}

TEST(MngScrambling, ALengthBelowOneLeavesTheBufferAlone) {
    // The length is signed, so a negative one must not be taken for a huge unsigned count.
    for (int32_t length : {0, -1, -1000}) {
        std::string text = "Track";
        MNGFile::descramble(text.data(), length);
        EXPECT_EQ(text, "Track") << length;
    }
}

TEST(MngLexer, ReadsEveryKindOfToken) {
    struct Case {
        std::string text;
        std::vector<lexedToken> tokens;
    };
    const Case cases[] = {
        {"", {{MNG_END, "", 1}}},
        {"( ) , = { }",
         {{'(', "", 1},
          {')', "", 1},
          {',', "", 1},
          {'=', "", 1},
          {'{', "", 1},
          {'}', "", 1},
          {MNG_END, "", 1}}},
        {"// a comment (with Track)\nTrack", {{MNG_comment, "", 1}, {MNG_Track, "", 2}, {MNG_END, "", 2}}},
        {"//\r\n//", {{MNG_comment, "", 1}, {MNG_comment, "", 2}, {MNG_END, "", 2}}},
        // a minus sign directly before a digit belongs to the number
        {"-0.5 12 3.25",
         {{MNG_number, "-0.500000", 1},
          {MNG_number, "12.000000", 1},
          {MNG_number, "3.250000", 1},
          {MNG_END, "", 1}}},
        // a full stop only belongs to a number between digits
        {"1.5.2",
         {{MNG_number, "1.500000", 1},
          {MNGUNDEF, "syntax error, unexpected character '.'", 1},
          {MNG_number, "2.000000", 1},
          {MNG_END, "", 1}}},
        {"2. ",
         {{MNG_number, "2.000000", 1},
          {MNGUNDEF, "syntax error, unexpected character '.'", 1},
          {MNG_END, "", 1}}},
        {"- 1",
         {{MNGUNDEF, "syntax error, unexpected character '-'", 1},
          {MNG_number, "1.000000", 1},
          {MNG_END, "", 1}}},
        // keywords are whole words and case-sensitive
        {"Volume2 Updater UpdateRate Update volume",
         {{MNG_name, "Volume2", 1},
          {MNG_name, "Updater", 1},
          {MNG_UpdateRate, "", 1},
          {MNG_Update, "", 1},
          {MNG_name, "volume", 1},
          {MNG_END, "", 1}}},
        {"Wave(a1b2)",
         {{MNG_Wave, "", 1}, {'(', "", 1}, {MNG_name, "a1b2", 1}, {')', "", 1}, {MNG_END, "", 1}}},
        // the underscore is no word character
        {"a_b",
         {{MNG_name, "a", 1},
          {MNGUNDEF, "syntax error, unexpected character '_'", 1},
          {MNG_name, "b", 1},
          {MNG_END, "", 1}}},
        {"\t\r\n\n x", {{MNG_name, "x", 3}, {MNG_END, "", 3}}},
        {"x\n", {{MNG_name, "x", 1}, {MNG_END, "", 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lexAll(c.text), c.tokens) << c.text;
}

TEST(MngLexer, KnowsAllTwentySevenKeywords) {
    const std::vector<std::pair<std::string, int>> keywords = {
        {"Variable", MNG_Variable},
        {"Effect", MNG_Effect},
        {"Track", MNG_Track},
        {"Stage", MNG_Stage},
        {"Pan", MNG_Pan},
        {"Volume", MNG_Volume},
        {"Delay", MNG_Delay},
        {"TempoDelay", MNG_TempoDelay},
        {"Random", MNG_Random},
        {"FadeIn", MNG_FadeIn},
        {"FadeOut", MNG_FadeOut},
        {"BeatLength", MNG_BeatLength},
        {"AleotoricLayer", MNG_AleotoricLayer},
        {"LoopLayer", MNG_LoopLayer},
        {"Update", MNG_Update},
        {"Add", MNG_Add},
        {"Subtract", MNG_Subtract},
        {"Multiply", MNG_Multiply},
        {"Divide", MNG_Divide},
        {"SineWave", MNG_SineWave},
        {"CosineWave", MNG_CosineWave},
        {"Voice", MNG_Voice},
        {"Interval", MNG_Interval},
        {"Condition", MNG_Condition},
        {"BeatSynch", MNG_BeatSynch},
        {"UpdateRate", MNG_UpdateRate},
        {"Wave", MNG_Wave},
    };
    // Codes up to 255 are taken by single characters, so the named tokens start above them. With
    // 27 keywords the last one, Wave, gets 284, and MNG_number follows at 285.
    int expectedCode = 258;
    for (const auto& [word, code] : keywords) {
        // EXPECT_EQ evaluates its arguments once, so the increment inside the macro moves on by
        // exactly one per keyword.
        EXPECT_EQ(code, expectedCode++) << word; // the codes follow the token order
        EXPECT_EQ(lexAll(word), (std::vector<lexedToken>{{code, "", 1}, {MNG_END, "", 1}})) << word;
    }
    EXPECT_EQ(MNG_number, 285);
    EXPECT_EQ(MNG_name, 286);
    EXPECT_EQ(MNG_comment, 287);
}

TEST(MngLexer, BytesOutsideTheLanguageAreReportedOneByOne) {
    // Printable characters are quoted in the message and the others are written as two lowercase
    // hex digits: '~' (0x7e) is quoted, while 0x7f is not. The vertical tab 0x0b is reported too,
    // so it does not count as white space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {";", "syntax error, unexpected character ';'"},
        {"'", "syntax error, unexpected character '''"},
        {"/", "syntax error, unexpected character '/'"},
        {"-", "syntax error, unexpected character '-'"},
        {"~", "syntax error, unexpected character '~'"},
        {"\x7f", "syntax error, unexpected character 0x7f"},
        {"\xe9", "syntax error, unexpected character 0xe9"},
        {"\x01", "syntax error, unexpected character 0x01"},
        {"\x0b", "syntax error, unexpected character 0x0b"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(lexAll(text), (std::vector<lexedToken>{{MNGUNDEF, message, 1}, {MNG_END, "", 1}}))
            << hexBytes(text);
}

TEST(MngLexer, StaysOnTheEndOfTheText) {
    // a comment or a lone slash or minus at the very end must not make the lexer step over the zero
    for (std::string text : {"//", "/", "-", "1.", "abc"}) {
        // lexAll is no help here, because the buffer has to outlive the calls for its address to
        // be compared with mngCursor below.
        auto buffer = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
        mngSetInput(buffer.get());
        int code = 0;
        // Three calls are enough for the longest case: "1." gives a number, an error for the full
        // stop, and then the end. The i < 3 test comes first, so a lexer that misses the end
        // leaves another code behind and fails the check below.
        for (int i = 0; i < 3 && (code = mngNextToken()) != MNG_END; i++)
            if (code == MNG_name)
                delete mnglval.name;
        EXPECT_EQ(code, MNG_END) << text;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(mngNextToken(), MNG_END) << text;
        // The cursor has to rest on the terminating zero itself, even after the repeated calls.
        // One step further would leave the buffer.
        EXPECT_EQ(mngCursor, buffer.get() + text.size()) << text;
    }
}
