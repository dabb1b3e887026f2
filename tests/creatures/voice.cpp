// Voices: ".vce" files, catalogue voice tags, letter codes and the choice of syllables.
#include "creatures/VoiceData.h"
#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

/// Syllable k is named "n" + two digits + "x" and waits k + 1; every mask is `mask`.
std::string vceFile(uint32_t mask) {
    std::string out;
    for (int k = 0; k < 32; k++) {
        char name[5];
        std::snprintf(name, sizeof name, "n%02dx", k);
        out += std::string(name, 4) + le32(k + 1);
    }
    for (int i = 0; i < 81; i++)
        out += le32(mask);
    return out;
}

VoiceData fromBytes(const std::string& bytes) {
    std::istringstream in(bytes);
    return VoiceData(in);
}

/// The syllables a voice speaks for the text.
std::vector<std::string> spoken(const VoiceData& voice, const std::string& text) {
    std::vector<unsigned> letters = voice.lettersOf(text);
    std::vector<std::string> names;
    size_t position = 1;
    VoiceSyllable syllable;
    while (voice.nextSyllable(letters, position, syllable))
        names.push_back(syllable.name);
    return names;
}

class VoiceTest : public ::testing::Test {
protected:
    void TearDown() override { catalogue.reset(); }
};
} // namespace

TEST_F(VoiceTest, LettersAreLowerCasedAndFramedByGaps) {
    VoiceData voice = fromBytes(vceFile(0));
    using L = std::vector<unsigned>;
    EXPECT_EQ(voice.lettersOf("Hi, there!"), (L{26, 7, 8, 26, 19, 7, 4, 17, 4, 26}));
    EXPECT_EQ(voice.lettersOf("a  b"), (L{26, 0, 26, 1, 26}));
    EXPECT_EQ(voice.lettersOf("?!,"), (L{26, 26}));
    EXPECT_EQ(voice.lettersOf(" Z"), (L{26, 25, 26}));
    // Bytes above 127 are dropped, not read as letters of a locale.
    EXPECT_EQ(voice.lettersOf("\xC4x"), (L{26, 23, 26}));
    EXPECT_TRUE(VoiceData("no such tag").lettersOf("hello").empty());
}

TEST_F(VoiceTest, AVceFileGivesNamesDelaysAndMasks) {
    std::string bytes = vceFile(0x12345678);
    bytes[8 * 3] = '\0'; // syllable 3 gets an empty name
    VoiceData voice = fromBytes(bytes);
    ASSERT_EQ(voice.syllables.size(), 32u);
    EXPECT_EQ(voice.syllables[0].name, "n00x");
    EXPECT_EQ(voice.syllables[0].delay, 1u);
    EXPECT_EQ(voice.syllables[31].name, "n31x");
    EXPECT_EQ(voice.syllables[31].delay, 32u);
    EXPECT_EQ(voice.syllables[3].name, "");
    ASSERT_EQ(voice.table.size(), 81u);
    EXPECT_EQ(voice.table[80], 0x12345678u);

    // A short file leaves the rest empty.
    VoiceData cut = fromBytes(vceFile(0xFFFFFFFF).substr(0, 8 * 2 + 4));
    EXPECT_EQ(cut.syllables[1].name, "n01x");
    EXPECT_EQ(cut.syllables[2].name, "n02x");
    EXPECT_EQ(cut.syllables[2].delay, 0u);
    EXPECT_EQ(cut.syllables[3].name, "");
    EXPECT_EQ(cut.table[0], 0u);
    EXPECT_FALSE(spoken(cut, "hello").empty());
}

TEST_F(VoiceTest, SyllablesComeFromTheLettersAroundThePosition) {
    VoiceData voice = fromBytes(vceFile(0xFFFFFFFF));
    std::vector<unsigned> letters = voice.lettersOf("hi");
    size_t position = 1;
    VoiceSyllable syllable;
    // Previous a gap: bits 4 to 10; sum 26 + 7 + 8 = 41, 41 mod 7 + 1 = the 7th, bit 10.
    ASSERT_TRUE(voice.nextSyllable(letters, position, syllable));
    EXPECT_EQ(syllable.name, "n10x");
    EXPECT_EQ(syllable.delay, 11u);
    EXPECT_EQ(position, 2u);
    // Next a gap: bits 11 to 17, the 7th again, bit 17.
    ASSERT_TRUE(voice.nextSyllable(letters, position, syllable));
    EXPECT_EQ(syllable.name, "n17x");
    EXPECT_EQ(position, 3u);
    EXPECT_FALSE(voice.nextSyllable(letters, position, syllable));

    // Three letters in a row take two steps at once.
    EXPECT_EQ(spoken(voice, "abc"), (std::vector<std::string>{"n10x", "n12x"}));
    // A gap between words is a syllable of its own.
    EXPECT_EQ(spoken(voice, "hi hi"), (std::vector<std::string>{"n10x", "n17x", "n01x", "n10x", "n17x"}));
}

TEST_F(VoiceTest, CandidatesAndFallbacks) {
    struct Case {
        const char* text;
        uint32_t prevMask; // row 0 mask for the gap, the others allow everything
        const char* syllable;
    };
    const Case cases[] = {
        // Candidates 0x50 (bits 4 and 6), sum 26 + 0 + 1 = 27: 27 mod 2 + 1 = the 2nd, bit 6.
        {"ab", 0x50, "n06x"},
        // No candidates, previous a gap, sum 26 + 0 + 4 = 30: 4 + 30 mod 7 = 6.
        {"ae", 0, "n06x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VoiceData voice = fromBytes(vceFile(0xFFFFFFFF));
        voice.table[26] = c.prevMask;
        EXPECT_EQ(spoken(voice, c.text).at(0), c.syllable);
    }

    // With no candidates anywhere: gap sum mod 4, first letter 4 + sum mod 7, last letter
    // 11 + sum mod 7, inside a word 18 + sum mod 14.
    VoiceData silent = fromBytes(vceFile(0));
    // "a b": (26,0,26) sum 52 -> 4 + 3; (0,26,1) sum 27 -> 3; (26,1,26) sum 53 -> 4 + 4.
    EXPECT_EQ(spoken(silent, "a b"), (std::vector<std::string>{"n07x", "n03x", "n08x"}));
    // "abcd": (26,0,1) 27 -> 4 + 6; then (1,2,3) 6 -> 18 + 6; (2,3,26) 31 -> 11 + 3.
    EXPECT_EQ(spoken(silent, "abcd"), (std::vector<std::string>{"n10x", "n24x", "n14x"}));
}

TEST_F(VoiceTest, CatalogueVoices) {
    auto voiceTag = [](int strings) {
        std::vector<std::string> tag{"Lookup"};
        for (int i = 1; i < strings; i++)
            tag.push_back(i % 2 ? "sy" + std::to_string(i / 2) : std::to_string(i));
        return tag;
    };
    catalogue.setTag("Lookup", false, 1, std::vector<std::string>(81, "1F"));
    catalogue.setTag("Full", false, 1, voiceTag(65));
    VoiceData voice("Full");
    ASSERT_EQ(voice.syllables.size(), 32u);
    EXPECT_EQ(voice.syllables[0].name, "sy0");
    EXPECT_EQ(voice.syllables[0].delay, 2u);
    EXPECT_EQ(voice.syllables[31].name, "sy31");
    EXPECT_EQ(voice.syllables[31].delay, 64u);
    ASSERT_EQ(voice.table.size(), 81u);
    EXPECT_EQ(voice.table[40], 0x1Fu);

    struct Failure {
        const char* tag;
        std::vector<std::string> strings;
        std::vector<std::string> lookup;
        const char* message;
    };
    const Failure failures[] = {
        {"Short", voiceTag(64), std::vector<std::string>(81, "0"),
         "invalid voice table size 31 reading voice tag 'Short'"},
        {"Narrow", voiceTag(65), std::vector<std::string>(80, "0"),
         "invalid lookup table size 80 reading language tag 'Lookup'"},
        {"Garbled", voiceTag(65), std::vector<std::string>(81, "zz"),
         "invalid number 'zz' in voice tag 'Garbled'"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.tag);
        catalogue.setTag(f.tag, false, 1, f.strings);
        catalogue.setTag("Lookup", false, 1, f.lookup);
        try {
            VoiceData broken(f.tag);
            FAIL() << "expected an error";
        } catch (creaturesException& e) {
            EXPECT_EQ(std::string(e.what()), f.message);
        }
    }

    // A tag that is missing, empty, or names a missing lookup tag gives an empty voice.
    catalogue.setTag("Empty", false, 1, {});
    catalogue.setTag("Orphan", false, 1, {"Nowhere", "a", "1"});
    for (const char* name : {"Missing", "Empty", "Orphan"}) {
        VoiceData empty(name);
        EXPECT_TRUE(empty.syllables.empty()) << name;
        EXPECT_TRUE(empty.table.empty()) << name;
    }
}
