// Conversions between CP-1252 (the games' 8-bit text) and UTF-8 (the engine's text).
// Bad input throws std::domain_error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string encodeUtf8(uint32_t codepoint);
uint32_t cp1252ToCodepoint(unsigned char c);
unsigned char codepointToCp1252(uint32_t codepoint);
/// False for control characters, DEL and the five bytes CP-1252 leaves unassigned.
bool isPrintableCp1252(unsigned char c);
std::string cp1252ToUtf8(std::string_view text);
/// NFC-normalises first, so "e" + U+0301 becomes the single byte 0xE9.
std::string utf8ToCp1252(std::string_view text);
bool isValidUtf8(std::string_view text);
/// Decodes the code point at `pos` and advances `pos` past it.
uint32_t nextUtf8Codepoint(std::string_view text, size_t& pos);
/// UTF-8 as is (a leading byte-order mark dropped), anything else taken as CP-1252.
std::string ensureUtf8(std::string_view text);
/// Valid UTF-8 converted, anything else taken to be CP-1252 already.
std::string ensureCp1252(std::string_view text);
