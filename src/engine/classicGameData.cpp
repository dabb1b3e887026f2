// The C1 palette, the C1 word translations and the C2 word list read from the game's program file.
#include "engine/classicGameData.h"

#include "fileformats/creaturesException.h"
#include "fileformats/peFile.h"

#include <algorithm>
#include <array>
#include <ostream>

namespace {

// A code's position here is its column in every C1Word, so reordering this list means reordering
// all the translations too.
constexpr const char* c1Languages[] = {"de", "fr", "it", "nl", "es"};

// A row with fewer than five translations still compiles, but leaves null pointers that
// c1WordTranslations must not turn into strings.
struct C1Word {
    const char* english;
    std::array<const char*, 5> translated; // in the order of c1Languages
};

constexpr C1Word c1Words[] = {
    {"come", {"komm", "venir", "vieni", "komen", "venir"}},
    {"drop", {"lass", "lacher", "molla", "latenvallen", "soltar"}},
    {"get", {"hol", "prendre", "prendi", "pakken", "coger"}},
    {"left", {"links", "gauche", "sinistra", "links", "izquierda"}},
    {"look", {"guck", "regarder", "guarda", "kijken", "mirar"}},
    {"no", {"nein", "non", "no", "nee", "no"}},
    {"pull", {"zieh", "tirer", "tira", "trekken", "tirar"}},
    {"push", {"druck", "pousser", "premi", "duwen", "empujar"}},
    {"right", {"rechts", "droite", "destra", "rechts", "derecha"}},
    {"run", {"lauf", "courir", "corri", "rennen", "correr"}},
    {"sleep", {"raste", "se-reposer", "riposa", "rusten", "descansar"}},
    {"stop", {"halt", "arreter", "stop", "stoppen", "parar"}},
    {"what", {"was", "quoi", "cosa", "wat", "que"}},
    {"yes", {"ja", "oui", "si", "ja", "si"}},
};

/// The C2 word list is string 213: the sixth of the string-table block named 14 (strings 208 to 223).
constexpr uint32_t stringTableType = 6;
constexpr uint32_t wordListBlock = 14;
// Blocks hold 16 strings and are numbered from 1, so block 14 starts at (14 - 1) * 16 = 208, and
// 213 - 208 = 5.
constexpr size_t wordListIndex = 5;

} // namespace

std::array<uint8_t, 768> readC1Palette(std::istream& in) {
    // Starts zeroed, so whatever a short read doesn't fill stays 0, also after the shift.
    std::array<uint8_t, 768> palette{};
    in.read(reinterpret_cast<char*>(palette.data()), palette.size());
    // Multiplies by four: 1 becomes 4 and 63 becomes 252. The cast keeps the low eight bits, so a
    // value of 64 would wrap to 0.
    for (uint8_t& value : palette)
        value = uint8_t(value << 2);
    return palette;
}

std::map<std::string, std::string> c1WordTranslations(const std::string& language) {
    std::map<std::string, std::string> translations;
    // The match is exact: "de" is found, "de_DE" is not and gives an empty map.
    auto found = std::find(std::begin(c1Languages), std::end(c1Languages), language);
    if (found == std::end(c1Languages))
        return translations;
    // For "it" the column is 2, so "left" maps to "sinistra".
    size_t column = size_t(found - std::begin(c1Languages));
    for (const C1Word& word : c1Words)
        translations[word.english] = word.translated[column];
    return translations;
}

std::optional<uint32_t> c2WordListLanguage(const std::string& language) {
    static const std::map<std::string, uint32_t> identifiers = {
        {"de", 0x0407}, {"fr", 0x040C}, {"it", 0x0410}, {"nl", 0x0413}, {"es", 0x0C0A},
    };
    auto found = identifiers.find(language);
    if (found == identifiers.end())
        return std::nullopt;
    return found->second;
}

// "come|drop|rest" gives "come" and "drop". An empty stretch between two bars is kept as an empty
// word, so later words hold their positions, which loadClassicGameData relies on when pairing two
// lists.
std::vector<std::string> splitWordList(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        words.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return words;
}

// Each failure, whether an exception, a missing resource or a short table, prints its own warning
// and returns an empty list, so callers need only test for emptiness.
std::vector<std::string> readExeWordList(peFile& file, uint32_t language, std::ostream& out) {
    peResource* resource = nullptr;
    try {
        resource = file.getResource(stringTableType, language, wordListBlock);
    } catch (creaturesException& e) {
        // A resource pointing outside the file costs the word list, not the game.
        out << "Warning: Couldn't load word list (" << e.what() << ")!" << std::endl;
        return {};
    }
    if (!resource) {
        out << "Warning: Couldn't load word list (couldn't find resource)!" << std::endl;
        return {};
    }
    std::vector<std::string> strings = resource->parseStrings();
    // The table needs at least six strings before index 5 may be read.
    if (strings.size() <= wordListIndex) {
        out << "Warning: Couldn't load word list (string table too small)!" << std::endl;
        return {};
    }
    return splitWordList(strings[wordListIndex]);
}
