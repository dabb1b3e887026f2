// CP-1252 tables and UTF-8 handling through utf8proc.
#include "fileformats/encoding.h"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <utf8proc.h>

namespace {
// Zero can mark a gap because no byte from 0x80 to 0x9F maps to U+0000, and byte 0 itself is
// returned before the table is consulted.
constexpr uint32_t unassigned = 0;

// Code points of the bytes 0x80-0x9F; the rest of CP-1252 maps to itself.
constexpr std::array<uint32_t, 32> highControls = {
    0x20AC,     unassigned, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,     //
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, unassigned, 0x017D, unassigned, //
    unassigned, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,     //
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, unassigned, 0x017E, 0x0178,
};
} // namespace

std::string encodeUtf8(uint32_t codepoint) {
    // Four bytes hold the longest UTF-8 sequence; a value above U+10FFFF gives a length of 0 and
    // ends in the exception.
    utf8proc_uint8_t buffer[4];
    utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codepoint), buffer);
    if (n <= 0)
        throw std::domain_error("Can't convert " + std::to_string(codepoint) + " into UTF-8");
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

uint32_t cp1252ToCodepoint(unsigned char c) {
    // Only 0x80-0x9F gets past this test, which keeps the index below within the table's 32
    // entries: 0x80 reads entry 0 and gives U+20AC.
    if (c < 0x80 || c >= 0xA0)
        return c;
    uint32_t cp = highControls[c - 0x80];
    if (cp == unassigned)
        throw std::domain_error("Unsupported CP-1252 character " + std::to_string(c));
    return cp;
}

unsigned char codepointToCp1252(uint32_t codepoint) {
    // Code points U+0080 to U+009F fall through to the search and throw, since the table holds
    // none of them.
    if (codepoint < 0x80 || (codepoint >= 0xA0 && codepoint <= 0xFF))
        return static_cast<unsigned char>(codepoint);
    for (size_t i = 0; i < highControls.size(); i++) {
        if (highControls[i] != unassigned && highControls[i] == codepoint)
            return static_cast<unsigned char>(0x80 + i);
    }
    throw std::domain_error("Code point " + std::to_string(codepoint) + " doesn't exist in CP-1252");
}

bool isPrintableCp1252(unsigned char c) {
    if (c < 32 || c == 0x7F)
        return false;
    return c < 0x80 || c >= 0xA0 || highControls[c - 0x80] != unassigned;
}

std::string cp1252ToUtf8(std::string_view text) {
    std::string out;
    // A lower bound only: each byte yields at least one, but 0x80 grows to the three bytes E2 82
    // AC.
    out.reserve(text.size());
    for (unsigned char c : text)
        out += encodeUtf8(cp1252ToCodepoint(c));
    return out;
}

uint32_t nextUtf8Codepoint(std::string_view text, size_t& pos) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t n = -1;
    if (pos < text.size())
        n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + pos,
                             static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // At the end of the text both values are still -1, so this throws too, reporting byte 0. `pos`
    // moves only after a successful decode.
    if (n <= 0 || cp < 0) {
        unsigned int byte = pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
        throw std::domain_error("Invalid UTF-8 codepoint starting with " + std::to_string(byte));
    }
    pos += static_cast<size_t>(n);
    return static_cast<uint32_t>(cp);
}

bool isValidUtf8(std::string_view text) {
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
        if (n <= 0 || cp < 0)
            return false;
        pos += static_cast<size_t>(n);
    }
    return true;
}

std::string utf8ToCp1252(std::string_view text) {
    // Normalise with an explicit length, so an embedded zero byte does not cut the text short.
    std::string normalised(text);
    utf8proc_uint8_t* composed = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                      static_cast<utf8proc_ssize_t>(text.size()), &composed,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // If normalising fails, the text stays as given, and the loop below throws at the first
    // invalid sequence.
    if (n >= 0 && composed)
        normalised.assign(reinterpret_cast<const char*>(composed), static_cast<size_t>(n));
    // utf8proc allocates the result with malloc and leaves it to the caller; freeing null does
    // nothing.
    std::free(composed);

    std::string out;
    out.reserve(normalised.size());
    size_t pos = 0;
    while (pos < normalised.size())
        out += static_cast<char>(codepointToCp1252(nextUtf8Codepoint(normalised, pos)));
    return out;
}

std::string ensureUtf8(std::string_view text) {
    // Tested first because the mark is itself valid UTF-8 and would otherwise be kept. What
    // follows it is returned without validation.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::string(text.substr(3));
    if (isValidUtf8(text))
        return std::string(text);
    // A lone 0xE9 arrives here and becomes C3 A9; an unassigned byte such as 0x81 throws.
    return cp1252ToUtf8(text);
}

std::string ensureCp1252(std::string_view text) {
    // Bytes that happen to form valid UTF-8 count as UTF-8: C3 A9 becomes the single byte E9.
    // Valid text with a character outside CP-1252 throws.
    if (isValidUtf8(text))
        return utf8ToCp1252(text);
    return std::string(text);
}
