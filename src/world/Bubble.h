// Speech bubbles: a line of text in the charset font beside a speaker, either said for a
// while or typed into by the player.
#pragma once

#include "world/CompoundAgent.h"
#include "world/CompoundPart.h"

#include <cstdint>
#include <memory>
#include <string>

class Bubble;
class creaturesImage;

/// The text of a bubble, drawn in the charset font over the bubble's picture. Its size is
/// the text area's.
class BubblePart : public CompoundPart {
public:
    /// Loads the font in `textColour`: a palette index in C1, 0xRRGGBB otherwise. Without a
    /// font file the part shows no text and takes no characters.
    BubblePart(Bubble* owner, unsigned int id, int32_t x, int32_t y, int32_t z, uint32_t textColour,
               uint32_t secondColour);

    /// Lays the text out: characters the font has no glyph for are dropped; in C2 the bubble
    /// grows to the first of its three poses that holds the text; a text that still does not
    /// fit is refused and the old one stays.
    void setText(const std::string& newText);
    const std::string& getText() const { return text; }

    void partRender(RenderTarget* target, int32_t x, int32_t y) override;
    bool canGainFocus() override { return editable; }
    void gainFocus() override {}
    /// The bubble dies with its focus.
    void loseFocus() override;
    /// Appends the character when it fits.
    void handleTranslatedChar(unsigned char c) override;
    /// Backspace (8) removes the last character and closes an emptied bubble; Return (13)
    /// says the text from the hand.
    void handleRawKey(int key) override;
    int32_t getWidth() override { return textwidth; }
    int32_t getHeight() override { return textheight; }

    /// Number of glyphs in the font; 0 without a font.
    unsigned glyphCount() const;
    /// The width of `s` drawn with one pixel between glyphs; every character must have a glyph.
    int32_t textPixelWidth(const std::string& s) const;

    /// Whether the part takes the keyboard focus.
    bool editable = false;
    /// The size of the text area.
    int32_t textwidth = 0, textheight = 0;
    /// Centres the text in the text area.
    int32_t textoffset = 0;
    /// Kept as given; the font is drawn in the text colour alone.
    uint32_t secondcolour;
    uint32_t textcolour;

private:
    std::string text;
    std::shared_ptr<creaturesImage> font;
};

/// A compound agent floating beside its speaker: part 0 is the bubble's picture from "syst",
/// part 1 its text.
class Bubble : public CompoundAgent {
public:
    /// Part 0 shows `firstimage` of `spritefile` (a missing sprite throws caosException);
    /// the text part at (textx, texty) has the given size and colours and is not editable.
    Bubble(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
           const std::string& spritefile, uint32_t firstimage, int32_t textx, int32_t texty,
           int32_t textwidth, int32_t textheight, uint32_t textColour, uint32_t secondColour);

    /// A bubble in the world beside `speaker`, on the side of it that faces the middle of the
    /// main camera's view, floating with it: a speech bubble that lives 20 ticks, or an
    /// editable one that takes the keyboard focus.
    static Bubble* newBubble(Agent* speaker, bool speech, const std::string& text);

    void setText(const std::string& text);
    std::string getText() const;
    /// Ticks until the bubble kills itself; 0 for never.
    void setTimeout(int32_t ticks) { timeout = ticks; }
    int32_t getTimeout() const { return timeout; }
    /// Makes the text editable and gives it the focus, or takes both away.
    void setEditing(bool on);
    /// Says the typed text in a speech bubble from the hand and closes this bubble.
    void sendText();

    /// Counts the timeout down unless paused.
    void tick() override;

    BubblePart* getBubblePart() const { return bubblePart; }
    /// Whether the speaker was in the left half of the view when the bubble was made.
    bool isLeftSide() const { return leftside; }

private:
    BubblePart* bubblePart;
    int32_t timeout = 0;
    bool leftside = false;
};
