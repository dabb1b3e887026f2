// Blackboards: the old games' teaching boards, which show one word of their list in chalk,
// say it in a speech bubble and let the player type a new one.
#pragma once

#include "world/CompoundAgent.h"
#include "world/CompoundPart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Blackboard;
class creaturesImage;

/// The board's text: it has no picture and no size of its own, draws its blackboard's
/// shown text and takes the keys while the board is edited.
class BlackboardPart : public CompoundPart {
public:
    BlackboardPart(Blackboard* owner, unsigned int id, int32_t x, int32_t y, int32_t z);

    bool canGainFocus() override { return true; }
    /// Starts editing the current word.
    void gainFocus() override;
    void loseFocus() override;
    /// Appends a character the chalk font can draw while the word has fewer than 10.
    void handleTranslatedChar(unsigned char c) override;
    /// Backspace (8) removes the last character; Return (13) ends editing.
    void handleRawKey(int key) override;
    void partRender(RenderTarget* target, int32_t x, int32_t y) override;
    int32_t getWidth() override { return 0; }
    int32_t getHeight() override { return 0; }
};

/// A compound agent with a fixed list of words (16 in C1, 48 in C2). OV00 selects the
/// current word. Its text part (id 10) comes with its first part.
class Blackboard : public CompoundAgent {
public:
    struct Word {
        int32_t id = 0;
        std::string text;
    };
    /// The text part's id.
    static constexpr unsigned int textPartId = 10;
    /// The most characters typing puts into a word.
    static constexpr size_t maxTypedLength = 10;

    /// For NEW: BKBD and saved worlds: a compound agent with no parts yet, the chalk font in
    /// `chalkColour` (a palette index in C1, 0xRRGGBB in C2), the text drawn at (textx, texty)
    /// from the text part. The other two colours are not used. Without a font file the board
    /// shows no text and takes no characters.
    Blackboard(std::string spritefile, uint32_t firstimage, uint32_t imagecount, int32_t textx, int32_t texty,
               uint32_t backgroundColour, uint32_t chalkColour, uint32_t aliasColour);

    /// The first part also brings the text part.
    void addPart(std::unique_ptr<CompoundPart> part) override;

    /// Overwrites one word; the index must be below the word count.
    void setWord(unsigned int index, int32_t id, const std::string& text);
    /// The text of the word OV00 selects, when it holds an int that is a word index; else "".
    std::string currentWord() const;
    /// Says the current word in a speech bubble when audible.
    void broadcast(bool audible);
    /// Shows the current word, or nothing; ends editing first.
    void showText(bool show);
    /// Empties the current word and the shown text for typing; OV00 must select a word, else
    /// creaturesException.
    void startEditing();
    /// Ends editing. Unless the text part is losing the focus anyway, a board that has the
    /// focus gives it up, which ends editing through the part.
    void stopEditing(bool losingFocus);
    /// The shown text, with a caret while editing, from (x, y) plus the text offset.
    void renderText(RenderTarget* target, int32_t x, int32_t y);

    /// The text part, or null before the first part.
    BlackboardPart* getTextPart() const { return textPart; }
    const std::string& getShownText() const { return shownText; }
    bool isEditing() const { return editing; }
    /// Number of glyphs in the chalk font; 0 without a font.
    unsigned glyphCount() const;

    std::vector<Word> words;

private:
    friend class BlackboardPart;

    BlackboardPart* textPart = nullptr;
    int32_t textx, texty;
    std::string shownText;
    bool editing = false;
    unsigned int editIndex = 0;
    std::shared_ptr<creaturesImage> font;

    void typeCharacter(unsigned char c);
    void eraseCharacter();
};
