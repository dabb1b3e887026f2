// Voices: reading them from ".vce" files and catalogue tags, and choosing syllables.
//
// ".vce" file, 580 bytes, little-endian:
//   0    32 x { char name[4]; u32 delay; }   name empty when its first byte is 0
//   256  81 x u32 mask                       rows 0, 1, 2 of 27: previous, current, next letter
#include "creatures/VoiceData.h"

#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"

#include <bit>
#include <cctype>
#include <fmt/format.h>
#include <istream>

namespace {
// Turns text into the run of syllables a voice speaks. Both constructors fill the same two
// vectors, one from a binary stream and one from catalogue text. A caller passes text through
// lettersOf once, then calls nextSyllable with that result until it returns false. The position is
// the only state carried between calls and nothing is random, so the same text and voice give the
// same syllables.
constexpr size_t syllableCount = 32, tableSize = 81, rowSize = 27;

// Joining the bytes by shifts makes the result independent of the host's byte order. A short read
// fails the stream, so every later call on it gives 0 as well.
uint32_t readU32LE(std::istream& in) {
    unsigned char b[4] = {0, 0, 0, 0};
    in.read(reinterpret_cast<char*>(b), 4);
    if (in.gcount() != 4)
        return 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

/// A catalogue number; anything else is an error naming the voice.
uint32_t parseNumber(const std::string& text, int base, const std::string& tagName) {
    // Text without a number, or out of range, makes stoul throw; trailing characters leave `used`
    // short, as 2 of 3 in "12x". Both cases reach the throw below.
    try {
        size_t used = 0;
        unsigned long value = std::stoul(text, &used, base);
        if (used == text.size())
            return static_cast<uint32_t>(value);
    } catch (std::exception&) {
    }
    throw creaturesException(fmt::format("invalid number '{}' in voice tag '{}'", text, tagName));
}

bool isLetter(unsigned code) {
    return code < VoiceData::gap;
}
} // namespace

VoiceData::VoiceData(std::istream& in) : syllables(syllableCount), table(tableSize, 0) {
    for (VoiceSyllable& syllable : syllables) {
        char name[4] = {0, 0, 0, 0};
        in.read(name, 4);
        if (in.gcount() == 4 && name[0] != 0)
            syllable.name.assign(name, 4);
        syllable.delay = readU32LE(in);
    }
    for (uint32_t& mask : table)
        mask = readU32LE(in);
}

// The tag's first entry names the tag of the letter table; name and delay pairs follow. The early
// returns leave both vectors empty, which lettersOf and nextSyllable take as nothing to say.
VoiceData::VoiceData(const std::string& tagName) {
    if (!catalogue.hasTag(tagName))
        return;
    const std::vector<std::string>& voice = catalogue.getTag(tagName);
    if (voice.empty() || !catalogue.hasTag(voice[0]))
        return;
    const std::string& lookupName = voice[0];
    const std::vector<std::string>& lookup = catalogue.getTag(lookupName);
    if (lookup.size() != tableSize)
        throw creaturesException(
            fmt::format("invalid lookup table size {} reading language tag '{}'", lookup.size(), lookupName));
    for (const std::string& mask : lookup)
        table.push_back(parseNumber(mask, 16, tagName));
    for (size_t i = 1; i + 1 < voice.size(); i += 2)
        syllables.push_back({voice[i], parseNumber(voice[i + 1], 10, tagName)});
    if (syllables.size() != syllableCount)
        throw creaturesException(
            fmt::format("invalid voice table size {} reading voice tag '{}'", syllables.size(), tagName));
}

// "Hi, Bo" gives 26 7 8 26 1 14 26: the comma vanishes and the space becomes a gap.
std::vector<unsigned> VoiceData::lettersOf(const std::string& text) const {
    std::vector<unsigned> letters;
    if (table.empty())
        return letters;
    letters.push_back(gap);
    for (char c : text) {
        const unsigned char lower = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower >= 'a' && lower <= 'z')
            letters.push_back(lower - 'a');
        else if (lower == ' ' && letters.back() != gap)
            letters.push_back(gap);
    }
    letters.push_back(gap);
    return letters;
}

bool VoiceData::nextSyllable(const std::vector<unsigned>& letters, size_t& position,
                             VoiceSyllable& out) const {
    if (position == 0 || position + 1 >= letters.size() || table.size() < tableSize)
        return false;
    const unsigned prev = letters[position - 1], cur = letters[position], next = letters[position + 1];
    if (prev > gap || cur > gap || next > gap)
        return false;
    const unsigned sum = prev + cur + next;

    // Each kind of place has its own syllables: 0-3 for a gap, 4-10 to start a word, 11-17 to end
    // one, 18-31 inside. A one-letter word meets two disjoint masks, so it falls through to the
    // start formula below.
    uint32_t candidates = table[prev] & table[rowSize + cur] & table[2 * rowSize + next];
    if (cur == gap)
        candidates &= 0xF;
    if (prev == gap)
        candidates &= 0x7F0;
    if (next == gap)
        candidates &= 0x3F800;
    if (cur != gap && prev != gap && next != gap)
        candidates &= 0xFFFC0000;

    unsigned chosen;
    if (candidates) {
        // The (sum mod n + 1)-th set bit, counted from bit 0.
        unsigned skip = sum % std::popcount(candidates);
        // Each round clears the lowest set bit: candidates 1011 in binary with sum 40 skip 40 mod
        // 3 = 1 and choose syllable 1.
        while (skip--)
            candidates &= candidates - 1;
        chosen = std::countr_zero(candidates);
    } else if (cur == gap) {
        chosen = sum % 4;
    } else if (prev == gap) {
        chosen = 4 + sum % 7;
    } else if (next == gap) {
        chosen = 11 + sum % 7;
    } else {
        chosen = 18 + sum % 14;
    }
    if (chosen >= syllables.size())
        return false;
    out = syllables[chosen];

    const size_t old = position++;
    // Between letters every other one is skipped, though it still counts as a neighbour: "hello"
    // is sounded at h, the first l and o.
    if (position + 1 < letters.size() && isLetter(letters[old]) && isLetter(letters[position]) &&
        isLetter(letters[position + 1]))
        position++;
    return true;
}
