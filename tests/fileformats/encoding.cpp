// CP-1252 and UTF-8 conversions.
#include "fileformats/encoding.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// Checks the conversions between CP-1252 bytes, code points and UTF-8 against literal byte
// strings, including the error texts for input without a counterpart. domainErrorOf runs a
// callable and returns the message of a std::domain_error, or a fixed text if nothing is thrown;
// an exception of another type passes through and fails the test.
template <typename F>
std::string domainErrorOf(F&& f) {
    try {
        f();
    } catch (std::domain_error& e) {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST(Encoding, Cp1252ToUtf8) {
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(cp1252ToUtf8("a\xE9\x9F"), "a\xC3\xA9\xC5\xB8");
    EXPECT_EQ(cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(domainErrorOf([] { cp1252ToUtf8("\x81"); }), "Unsupported CP-1252 character 129");
}

TEST(Encoding, Utf8ToCp1252) {
    EXPECT_EQ(utf8ToCp1252("e\xCC\x81"), "\xE9"); // e + combining acute composes
    EXPECT_EQ(utf8ToCp1252("\xE2\x84\xA2"), "\x99");
    // E3 81 82 encodes U+3042, which is 12354 in decimal.
    EXPECT_EQ(domainErrorOf([] { utf8ToCp1252("\xE3\x81\x82"); }),
              "Code point 12354 doesn't exist in CP-1252");
    EXPECT_EQ(domainErrorOf([] { utf8ToCp1252("ab\xC3"); }), "Invalid UTF-8 codepoint starting with 195");
}

TEST(Encoding, EmbeddedZeroByteDoesNotCutTheText) {
    std::string text("a\0e\xCC\x81", 5);
    EXPECT_EQ(utf8ToCp1252(text), std::string("a\0\xE9", 3));
}

TEST(Encoding, CodepointTablesAreInverse) {
    for (int b = 0; b < 256; b++) {
        // CP-1252 leaves these five bytes undefined; the other 251 must survive the round trip.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            EXPECT_THROW(cp1252ToCodepoint(static_cast<unsigned char>(b)), std::domain_error);
            continue;
        }
        EXPECT_EQ(codepointToCp1252(cp1252ToCodepoint(static_cast<unsigned char>(b))), b);
    }
    // Two wrong tables could still be inverse to each other, so one known pair is pinned.
    EXPECT_EQ(cp1252ToCodepoint(0x99), 0x2122u);
    EXPECT_THROW(codepointToCp1252(0x81), std::domain_error);
}

TEST(Encoding, EncodeUtf8) {
    EXPECT_EQ(encodeUtf8(0), std::string(1, '\0'));
    EXPECT_EQ(encodeUtf8(0x10FFFF), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(domainErrorOf([] { encodeUtf8(0x110000); }), "Can't convert 1114112 into UTF-8");
}

TEST(Encoding, ValidityAndIteration) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("abc\xC3\xA9"));
    EXPECT_FALSE(isValidUtf8("\xE9"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // surrogate

    std::string text = "a\xE2\x82\xAC";
    size_t pos = 0;
    EXPECT_EQ(nextUtf8Codepoint(text, pos), 'a');
    EXPECT_EQ(nextUtf8Codepoint(text, pos), 0x20ACu);
    EXPECT_EQ(pos, 4u);
    // pos is 4 here, past the end of the one-byte text that follows.
    pos = 0;
    EXPECT_EQ(domainErrorOf([&] { nextUtf8Codepoint("\xC3", pos); }),
              "Invalid UTF-8 codepoint starting with 195");
}

TEST(Encoding, EnsureEitherEncoding) {
    struct Case {
        std::string input, utf8, cp1252;
    };
    // Valid UTF-8 is taken as UTF-8, though C3 A9 could also be two CP-1252 characters. A lone E9
    // isn't valid, so it is read as CP-1252.
    const Case cases[] = {
        {"abc", "abc", "abc"},
        {"\xE9", "\xC3\xA9", "\xE9"},
        {"\xC3\xA9", "\xC3\xA9", "\xE9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ensureUtf8(c.input), c.utf8) << c.input;
        EXPECT_EQ(ensureCp1252(c.input), c.cp1252) << c.input;
    }
    // A leading byte order mark is dropped. The literal is split because A is a hex digit and
    // would join the escape before it.
    EXPECT_EQ(ensureUtf8("\xEF\xBB\xBF"
                         "A"),
              "A");
}

TEST(Encoding, PrintableCp1252) {
    for (unsigned char c : {0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_FALSE(isPrintableCp1252(c)) << int(c);
    for (unsigned char c : {0x20, 0x41, 0x80, 0x9F, 0xA0, 0xFF})
        EXPECT_TRUE(isPrintableCp1252(c)) << int(c);
}
