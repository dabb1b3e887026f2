// The data the two older games keep outside their sprites: the C1 palette and the C1/C2 vocabulary.
// Read from the games' program files at start-up, so it lives with the engine, its one user.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

class peFile;

/// Reads the C1 palette file: the first 768 bytes, 256 red, green, blue triples of 6-bit
/// values, widened to 0..252. A shorter file leaves the missing entries black.
std::array<uint8_t, 768> readC1Palette(std::istream& in);

/// The built-in C1 translations of the vocabulary into "de", "fr", "it", "nl" or "es",
/// keyed by the English word; empty for any other language.
std::map<std::string, std::string> c1WordTranslations(const std::string& language);

/// The Windows language identifier of the English word list, which is always read.
constexpr uint32_t c2EnglishWordList = 0x0809;

/// The Windows language identifier of the C2 program's word list in a language other than
/// English, or none for languages the game was not published in (English among them).
std::optional<uint32_t> c2WordListLanguage(const std::string& language);

/// The words of a C2 word-list text: each word ends with "|"; text after the last "|" is no word.
std::vector<std::string> splitWordList(const std::string& text);

/// The C2 word list of one language from the program file, or an empty list after printing
/// a warning line to `out`.
std::vector<std::string> readExeWordList(peFile& file, uint32_t language, std::ostream& out);
