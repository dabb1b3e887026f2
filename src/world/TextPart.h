// Text parts: text with inline tint tags drawn in a bitmap font over a sprite frame, wrapped
// into lines and pages; fixed text and the text entry part the player types into.
#pragma once

#include "world/CompoundPart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Text over a sprite frame. The font is a sprite of exactly 224 frames, frame b - 32 being
/// the glyph of byte b. The layout is rebuilt after every change of text or format, never
/// on drawing.
class TextPart : public SpritePart {
public:
    /// Where drawing switches to another (tinted or plain) copy of the font.
    struct TintRun {
        std::shared_ptr<creaturesImage> font;
        /// The position in the text where the run begins.
        uint32_t offset;
    };
    /// One laid-out line: separators stand in it as spaces, so `offset` + an index into
    /// `text` is the byte's position in the whole text.
    struct Line {
        std::string text;
        uint32_t offset;
        uint32_t width;
    };

    /// A missing font, or one that is not 224 frames, throws caosException.
    TextPart(Agent* owner, unsigned int id, const std::string& spritefile, uint32_t firstimage, int32_t x,
             int32_t y, int32_t z, const std::string& fontsprite);

    /// Draws the part's frame, then the current page's lines.
    void partRender(RenderTarget* target, int32_t x, int32_t y) override;
    /// Takes the text (converted to CP-1252) with its "<tint r g b rotation swap>" tags
    /// removed, and lays it out.
    virtual void setText(const std::string& text);
    /// FRMT: margins, spacings, alignments (0 left/top, 1 centre/middle, 2 right/bottom) and
    /// the last-page-scroll flag, which is only kept; then lays the text out again.
    void setFormat(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t linespace,
                   int32_t charspace, int32_t horizontal, int32_t vertical, bool lastpagescroll);

    /// The text without its tint tags.
    const std::string& getText() const { return text; }
    /// NPGS.
    uint32_t pageCount() const { return static_cast<uint32_t>(pages.size()); }
    /// PAGE.
    uint32_t currentPage() const { return currpage; }
    void setCurrentPage(uint32_t page) { currpage = page; }
    const std::vector<Line>& getLines() const { return lines; }
    /// The first line of each page.
    const std::vector<uint32_t>& getPages() const { return pages; }
    const std::vector<uint32_t>& getPageHeights() const { return pageheights; }
    const std::vector<TintRun>& getTints() const { return tints; }

    /// PAGE: the page drawn. PAGE only turns to pages the layout has, but new text or a new
    /// format may leave fewer; a page the layout does not have draws no text.
    uint32_t currpage = 0;
    int32_t leftmargin = 8, topmargin = 8, rightmargin = 8, bottommargin = 8;
    int32_t linespacing = 0, charspacing = 0;
    int32_t horz_align = 0, vert_align = 0;
    bool last_page_scroll = false;

protected:
    /// Lays the text out into lines and pages.
    void recalculateData();
    /// The width of a byte string in the font with the character spacing.
    uint32_t calculateWordWidth(const std::string& word) const;
    /// Draws the current page; with `caret` (a frame of `caretImage`) also the caret at text
    /// position `caretAt`.
    void renderText(RenderTarget* target, int32_t x, int32_t y,
                    const std::shared_ptr<creaturesImage>* caretImage, uint32_t caretFrame, uint32_t caretAt);

    std::string text;
    std::shared_ptr<creaturesImage> textsprite;
    std::vector<TintRun> tints;
    std::vector<Line> lines;
    std::vector<uint32_t> pages, pageheights;

private:
    void addTint(const std::string& tag);
};

/// Text set only by scripts (PAT: FIXD).
class FixedTextPart : public TextPart {
public:
    using TextPart::TextPart;
};

/// Text the player types into, with a blinking caret while it has the keyboard focus.
class TextEntryPart : public TextPart {
public:
    /// Also loads the caret sprite "cursor" shared by all text entry parts, the first time;
    /// without it the part is not made (caosException).
    TextEntryPart(Agent* owner, unsigned int id, const std::string& spritefile, uint32_t firstimage,
                  int32_t x, int32_t y, int32_t z, int32_t messageid, const std::string& fontsprite);

    /// The caret goes to the end of the new text.
    void setText(const std::string& text) override;
    void partRender(RenderTarget* target, int32_t x, int32_t y) override;
    /// Animates the part, and the caret while focused.
    void tick() override;
    bool canGainFocus() override { return true; }
    void gainFocus() override;
    void loseFocus() override { focused = false; }
    /// Takes the keyboard focus; fires no event.
    int handleClick(float clickx, float clicky) override;
    /// Inserts the byte at the caret.
    void handleTranslatedChar(unsigned char c) override;
    /// Backspace (8), Return (13: queues the message's event), Left (37), Right (39), Delete (46).
    void handleRawKey(int key) override;
    bool isTransparent() override { return false; }

    bool isFocused() const { return focused; }
    uint32_t getCaretPos() const { return caretpos; }
    uint32_t getCaretFrame() const { return caretpose; }
    int32_t messageid;

private:
    static std::shared_ptr<creaturesImage> caretsprite;
    bool focused = false;
    uint32_t caretpose = 0;
    uint32_t caretpos = 0;
};
