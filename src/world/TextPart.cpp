// Text parts: tint tags, word wrapping into lines and pages, drawing, and typing into text
// entry parts.
#include "world/TextPart.h"

#include "backends/RenderTarget.h"
#include "caos/caosVM.h"
#include "fileformats/encoding.h"
#include "images/creaturesImage.h"
#include "world/Agent.h"
#include "world/World.h"

#include <algorithm>
#include <stdexcept>

// Turns a string with inline tint tags into wrapped lines and pages, and draws one page of them
// over the part's sprite frame. Setting the text strips the tags into tint runs and then lays out
// the rest; format changes and typed keys go straight to the layout step. Drawing reads the stored
// lines, page starts and page heights and wraps nothing itself, so a change to the text or the
// margins must be followed by recalculateData. Text entry parts add a caret, kept as a byte
// position in the stripped text, and share one caret sprite.
std::shared_ptr<creaturesImage> TextEntryPart::caretsprite;

namespace {
/// The leading decimal digits of a tint value as an unsigned 16-bit number, 0 for none.
unsigned tintValue(const std::string& piece) {
    unsigned value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            break;
        // The mask is applied after each digit, so a large number wraps instead of being refused:
        // "65537" goes 6, 65, 655, 6553 and ends as 1, which addTint then accepts.
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFFF;
    }
    return value;
}
} // namespace

// TextPart

TextPart::TextPart(Agent* owner, unsigned int partid, const std::string& spritefile, uint32_t firstimage,
                   int32_t partx, int32_t party, int32_t z, const std::string& fontsprite)
    : SpritePart(owner, partid, spritefile, firstimage, partx, party, z) {
    textsprite = world.gallery.getImage(fontsprite);
    caos_assert(textsprite);
    // Bytes 32 to 255 make 224 glyphs, byte 255 being frame 223. Measuring and drawing index the
    // font with b - 32 and no upper check, so they rely on this count.
    caos_assert(textsprite->numframes() == 224);
    // Even without text this leaves one empty line, one page and one page height, so the part can
    // be drawn at once.
    recalculateData();
}

void TextPart::setText(const std::string& newtext) {
    // Converted before the scan, so that tint offsets count the same single bytes that are drawn
    // later.
    const std::string s = ensureCp1252(newtext);
    text.clear();
    tints.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '<' && i + 4 < s.size() && s.compare(i + 1, 4, "tint") == 0) {
            i += 5;
            if (i < s.size() && s[i] == ' ')
                i++;
            // Without a closing '>' the minimum becomes the end of the string, so the rest of it
            // is taken as the tag and does not appear as text.
            const size_t end = std::min(s.find('>', i), s.size());
            addTint(s.substr(i, end - i));
            i = end < s.size() ? end + 1 : end;
        } else {
            text += s[i++];
        }
    }
    recalculateData();
}

void TextPart::addTint(const std::string& tag) {
    // 128 is the neutral value, kept by a field that is missing or above 256: the tag body "255
    // 300" gives 255, 128, 128, 128, 128.
    unsigned values[5] = {128, 128, 128, 128, 128};
    // Cut at every single space: two spaces in a row give an empty piece, which reads as 0.
    size_t start = 0;
    for (unsigned n = 0; n < 5; n++) {
        const size_t space = tag.find(' ', start);
        const unsigned value =
            tintValue(tag.substr(start, space == std::string::npos ? space : space - start));
        if (value <= 256)
            values[n] = value;
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    std::shared_ptr<creaturesImage> font = textsprite;
    // Five neutral values select the plain font itself, so no tinted copy is requested for them.
    if (!std::all_of(std::begin(values), std::end(values), [](unsigned v) { return v == 128; }))
        font = world.gallery.tint(textsprite, int(values[0]), int(values[1]), int(values[2]), int(values[3]),
                                  int(values[4]));
    // The current length of the stripped text is the position of the next byte to be appended,
    // which is where the run begins.
    tints.push_back(TintRun{font, static_cast<uint32_t>(text.size())});
}

void TextPart::setFormat(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t linespace,
                         int32_t charspace, int32_t horizontal, int32_t vertical, bool lastpagescroll) {
    leftmargin = left;
    topmargin = top;
    rightmargin = right;
    bottommargin = bottom;
    linespacing = linespace;
    charspacing = charspace;
    horz_align = horizontal;
    vert_align = vertical;
    last_page_scroll = lastpagescroll;
    recalculateData();
}

uint32_t TextPart::calculateWordWidth(const std::string& word) const {
    std::string measured;
    try {
        measured = ensureCp1252(word);
    } catch (std::domain_error&) {
        // Typed bytes may happen to read as UTF-8 that CP-1252 cannot hold; they are
        // measured as they are drawn.
        measured = word;
    }
    // Sums the glyph widths with the spacing before each later byte: three glyphs 6 wide with
    // spacing 1 give 20. A negative spacing is huge as an unsigned number, but the sum wraps back,
    // so two such glyphs with spacing -1 give 11.
    uint32_t width = 0;
    for (size_t i = 0; i < measured.size(); i++) {
        const auto b = static_cast<unsigned char>(measured[i]);
        // Bytes below 32 have no glyph, and b - 32 would wrap to a huge frame number; renderText
        // skips them too.
        if (b < 32)
            continue;
        width += textsprite->width(b - 32u);
        if (i != 0)
            width += static_cast<uint32_t>(charspacing);
    }
    return width;
}

// Wraps greedily in one pass: a word joins the current line while it fits, otherwise that line is
// stored and the word starts the next one.
void TextPart::recalculateData() {
    lines.clear();
    pages.assign(1, 0);
    pageheights.clear();
    // The single empty line at offset 0 gives an empty text entry part a place for its caret.
    if (text.empty()) {
        pageheights.push_back(0);
        lines.push_back(Line{std::string(), 0, 0});
        return;
    }

    // Sizes are compared unsigned: a negative usable size sets no limit.
    const uint32_t usableWidth = static_cast<uint32_t>(getWidth() - rightmargin - leftmargin);
    const uint32_t usableHeight = static_cast<uint32_t>(getHeight() - bottommargin - topmargin);
    // Frame 0 is the space glyph. Its height stands for every line's, and renderText steps down by
    // the same amount.
    const uint32_t lineHeight = textsprite->height(0);
    const uint32_t spaceWidth = textsprite->width(0);
    const uint32_t lineStep = lineHeight + static_cast<uint32_t>(linespacing);

    uint32_t height = 0;
    Line current{std::string(), 0, 0};
    auto pageTest = [&] {
        // Must run before the line is stored, because lines.size() is then that line's index. With
        // line height 10, spacing 2 and usable height 30, two lines bring height to 24; a third
        // needs 34, so the page closes at 24 and the new one starts at 12.
        if (lineHeight + height > usableHeight) {
            // The line about to be added opens the new page.
            pageheights.push_back(height);
            pages.push_back(static_cast<uint32_t>(lines.size()));
            height = lineStep;
        } else {
            height += lineStep;
        }
    };

    size_t p = 0;
    do {
        const size_t start = p;
        while (p < text.size() && text[p] != ' ' && text[p] != '\n')
            p++;
        const std::string word = text.substr(start, p - start);
        bool newline = false;
        if (p < text.size()) {
            newline = text[p] == '\n';
            p++;
        }

        const uint32_t w = calculateWordWidth(word);
        // Joining a line that already has text also costs the space between: a word 20 wide, with
        // a 4 wide space and spacing 1, costs 25.
        const uint32_t cost = current.text.empty() ? w : w + static_cast<uint32_t>(charspacing) + spaceWidth;
        if (current.width + cost <= usableWidth) {
            if (!current.text.empty())
                current.text += ' ';
            current.text += word;
            current.width += cost;
        } else if (w <= usableWidth) {
            pageTest();
            // The separator stays in the stored line so that indexes keep matching the text, but
            // width leaves it out, so alignment ignores it.
            current.text += ' ';
            lines.push_back(current);
            current = Line{word, static_cast<uint32_t>(start), w};
        }
        // A word wider than the whole line is left out.

        if (newline && p < text.size()) {
            pageTest();
            lines.push_back(current);
            // The next line begins just past the newline, which no line stores. A newline that
            // ends the text does not get here and opens no further line.
            current = Line{std::string(), static_cast<uint32_t>(p), 0};
        }
    } while (p < text.size());

    if (!current.text.empty()) {
        // The last line is added without pageTest and can overfill its page: as the third line in
        // the example there it gives 24 + 10 = 34 against 30. No line spacing is counted after it.
        height += lineHeight;
        // The loop writes a space only when another word follows, so a final one is restored here;
        // otherwise a caret behind it would lie past the end of the line.
        if (text.back() == ' ')
            current.text += ' ';
        lines.push_back(current);
    }
    pageheights.push_back(height);
}

void TextPart::partRender(RenderTarget* target, int32_t px, int32_t py) {
    SpritePart::partRender(target, px, py);
    renderText(target, px, py, nullptr, 0, 0);
}

void TextPart::renderText(RenderTarget* target, int32_t px, int32_t py,
                          const std::shared_ptr<creaturesImage>* caretImage, uint32_t caretFrame,
                          uint32_t caretAt) {
    // PAGE is not checked against the page count, and a new text may have fewer pages.
    if (currpage >= pages.size() || currpage >= pageheights.size())
        return;

    // Signed 64-bit sums, unlike the layout's unsigned sizes, so margins larger than the part give
    // negative room instead of wrapping.
    const int64_t usableWidth = int64_t(getWidth()) - rightmargin - leftmargin;
    const int64_t usableHeight = int64_t(getHeight()) - bottommargin - topmargin;
    const int64_t x0 = int64_t(px) + x + leftmargin;
    const int64_t y0 = int64_t(py) + y + topmargin;
    const int64_t spare = usableHeight - int64_t(pageheights[currpage]);
    int64_t m = 0;
    // m is the vertical shift of the page's first line. With 30 usable and a page height of 34,
    // spare is -4, and top alignment moves the text up by 4 so that its last line ends at the
    // lower margin. With 10 to spare, middle alignment starts 5 lower and bottom alignment 10
    // lower.
    switch (vert_align) {
    case 0: m = spare < 0 ? spare : 0; break; // an over-full page shows its bottom end
    case 1: m = spare / 2; break;
    case 2: m = spare; break;
    default: break;
    }

    const size_t first = pages[currpage];
    // A page ends where the next one's first line begins; the last page runs to the end of the
    // lines.
    const size_t end =
        currpage + 1 < pages.size() ? std::min<size_t>(pages[currpage + 1], lines.size()) : lines.size();
    const bool caretShown = caretImage && *caretImage && caretFrame < (*caretImage)->numframes();
    auto drawCaret = [&](int64_t cx, int64_t cy) {
        target->renderImage(*caretImage, caretFrame, static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                            has_alpha, alpha, false, false);
    };

    std::shared_ptr<creaturesImage> font = textsprite;
    size_t nextTint = 0;
    for (size_t l = first; l < end; l++) {
        const Line& line = lines[l];
        int64_t xstart = x0;
        if (horz_align == 1)
            xstart = x0 + (usableWidth - int64_t(line.width)) / 2;
        else if (horz_align == 2)
            xstart = x0 + usableWidth - int64_t(line.width);

        int64_t advance = 0;
        for (size_t i = 0; i < line.text.size(); i++) {
            const auto b = static_cast<unsigned char>(line.text[i]);
            if (b < 32)
                continue;
            const uint64_t position = uint64_t(line.offset) + i;
            if (nextTint < tints.size() && position == tints[nextTint].offset) {
                font = tints[nextTint].font;
                nextTint++;
            }
            target->renderImage(font, b - 32u, static_cast<int32_t>(xstart + advance),
                                static_cast<int32_t>(y0 + m), has_alpha, alpha, false, false);
            // Drawn after the glyph at the same place, so the caret lies over it.
            if (caretShown && position == caretAt)
                drawCaret(xstart + advance, y0 + m);
            advance += charspacing + int64_t(font->width(b - 32u));
        }
        // No glyph stands at the end of a line, so a caret there is drawn after the loop, where
        // the next glyph would go.
        if (caretShown && uint64_t(line.offset) + line.text.size() == caretAt)
            drawCaret(xstart + advance, y0 + m);
        m += int64_t(textsprite->height(0)) + linespacing;
    }
}

// TextEntryPart

TextEntryPart::TextEntryPart(Agent* owner, unsigned int partid, const std::string& spritefile,
                             uint32_t firstimage, int32_t partx, int32_t party, int32_t z, int32_t message,
                             const std::string& fontsprite)
    : TextPart(owner, partid, spritefile, firstimage, partx, party, z, fontsprite), messageid(message) {
    if (!caretsprite)
        caretsprite = world.gallery.getImage("cursor");
    caos_assert(caretsprite);
}

void TextEntryPart::setText(const std::string& newtext) {
    TextPart::setText(newtext);
    caretpos = static_cast<uint32_t>(text.size());
}

void TextEntryPart::partRender(RenderTarget* target, int32_t px, int32_t py) {
    // Calls SpritePart's version because TextPart's would already draw the text once, without the
    // caret.
    SpritePart::partRender(target, px, py);
    renderText(target, px, py, focused ? &caretsprite : nullptr, caretpose, caretpos);
}

void TextEntryPart::tick() {
    SpritePart::tick();
    // The frame test also keeps the remainder from dividing by zero. With three frames caretpose
    // runs 0, 1, 2, 0.
    if (focused && caretsprite && caretsprite->numframes() > 0)
        caretpose = (caretpose + 1) % caretsprite->numframes();
}

void TextEntryPart::gainFocus() {
    focused = true;
    caretpose = 0;
}

int TextEntryPart::handleClick(float, float) {
    world.setFocus(this);
    return -1;
}

// The byte goes into the stored text without passing through setText, so a typed "<tint" stays
// literal and nothing is converted. Clamping the caret first keeps the insertion inside the text.
void TextEntryPart::handleTranslatedChar(unsigned char c) {
    caretpos = std::min<uint32_t>(caretpos, static_cast<uint32_t>(text.size()));
    text.insert(text.begin() + caretpos, static_cast<char>(c));
    caretpos++;
    recalculateData();
}

// The caret ranges from 0 to text.size(), which is behind the last byte. Backspace removes the
// byte before it and steps back; Delete removes the byte at it and leaves it in place. Those two
// change the text and so rebuild the layout, which moving the caret does not need.
void TextEntryPart::handleRawKey(int key) {
    caretpos = std::min<uint32_t>(caretpos, static_cast<uint32_t>(text.size()));
    switch (key) {
    case 8: // Backspace
        if (caretpos > 0) {
            text.erase(caretpos - 1, 1);
            caretpos--;
            recalculateData();
        }
        break;
    case 13: // Return
        // Return puts no newline in the text; the owning agent gets the script, with no sender and
        // two zero parameters.
        getParent()->queueScript(static_cast<uint16_t>(scriptNumberForMessage(messageid)), AgentRef(),
                                 caosVar(0), caosVar(0));
        break;
    case 37: // Left
        if (caretpos > 0)
            caretpos--;
        break;
    case 39: // Right
        if (caretpos < text.size())
            caretpos++;
        break;
    case 46: // Delete
        if (caretpos < text.size()) {
            text.erase(caretpos, 1);
            recalculateData();
        }
        break;
    default: break;
    }
}
