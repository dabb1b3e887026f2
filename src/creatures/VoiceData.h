// Voices: the syllable sounds a speaking agent plays and the letter table that picks them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

/// One syllable of a voice: its sound and the ticks until the next one.
struct VoiceSyllable {
    std::string name;
    uint32_t delay = 0;
};

/// One voice: 32 syllables, and a table of letter masks (three rows of 27, for the previous,
/// current and next letter) whose bit k allows syllable k. Shared between the agents that
/// speak with it.
class VoiceData {
public:
    /// Letter codes 0 to 25 are a to z; this one is a gap between words.
    static constexpr unsigned gap = 26;

    /// Reads a ".vce" file: 32 syllables of a 4-byte name and a 32-bit delay, then the 81
    /// masks, little-endian. Whatever a short file leaves out stays empty or 0.
    explicit VoiceData(std::istream& in);
    /// Builds the catalogue voice of that tag; a voice the catalogue lacks stays empty.
    explicit VoiceData(const std::string& tagName);

    std::vector<VoiceSyllable> syllables;
    std::vector<uint32_t> table;

    /// The text as letter codes framed by gaps, spaces becoming single gaps and everything
    /// but letters dropped; empty for a voice without a table.
    std::vector<unsigned> lettersOf(const std::string& text) const;
    /// The syllable for the letters around `position`, advancing it by one to three
    /// letters; false once nothing is left to say. Callers start at position 1.
    bool nextSyllable(const std::vector<unsigned>& letters, size_t& position, VoiceSyllable& out) const;
};
