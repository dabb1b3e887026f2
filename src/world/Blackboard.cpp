// Blackboards: the word list, the shown text, editing through the keyboard focus and
// drawing the text in chalk.
#include "world/Blackboard.h"

#include "backends/RenderTarget.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "images/creaturesImage.h"
#include "world/Bubble.h"
#include "world/World.h"

#include <memory>
#include <string>
#include <utility>

// BlackboardPart

BlackboardPart::BlackboardPart(Blackboard* owner, unsigned int partid, int32_t partx, int32_t party,
                               int32_t z)
    : CompoundPart(owner, partid, partx, party, z) {}

void BlackboardPart::gainFocus() {
    // Gaining the focus empties the selected word at once, before any key is pressed, and throws
    // when no valid word is selected.
    static_cast<Blackboard*>(getParent())->startEditing();
}

void BlackboardPart::loseFocus() {
    // True because the focus is already going: only the editing flag is cleared, and the world is
    // not asked to change the focus again.
    static_cast<Blackboard*>(getParent())->stopEditing(true);
}

void BlackboardPart::handleTranslatedChar(unsigned char c) {
    static_cast<Blackboard*>(getParent())->typeCharacter(c);
}

void BlackboardPart::handleRawKey(int key) {
    auto* board = static_cast<Blackboard*>(getParent());
    if (key == 8)
        board->eraseCharacter();
    else if (key == 13)
        board->stopEditing(false);
}

void BlackboardPart::partRender(RenderTarget* target, int32_t px, int32_t py) {
    static_cast<Blackboard*>(getParent())->renderText(target, px, py);
}

// Blackboard

Blackboard::Blackboard(std::string spritefile, uint32_t firstimage, uint32_t imagecount, int32_t textX,
                       int32_t textY, uint32_t backgroundColour, uint32_t chalkColour, uint32_t aliasColour)
    : CompoundAgent(std::move(spritefile), firstimage, imagecount), words(engine.version == 1 ? 16 : 48),
      textx(textX), texty(textY),
      font(world.gallery.getCharsetDta(engine.version == 1 ? if_8bit : if_24bit, backgroundColour,
                                       chalkColour, aliasColour)) {}

void Blackboard::addPart(std::unique_ptr<CompoundPart> part) {
    CompoundAgent::addPart(std::move(part));
    // The size is tested after the add, so only the first part brings the text part. That one goes
    // straight to the base class and does not come through here again.
    if (parts.size() == 1) {
        auto text = std::make_unique<BlackboardPart>(this, textPartId, 0, 0, 1);
        // The pointer is taken before the move; the part list owns the part, and this pointer only
        // refers to it.
        textPart = text.get();
        CompoundAgent::addPart(std::move(text));
    }
}

unsigned Blackboard::glyphCount() const {
    return font ? font->numframes() : 0;
}

void Blackboard::setWord(unsigned int index, int32_t id, const std::string& text) {
    words[index] = Word{id, text};
}

std::string Blackboard::currentWord() const {
    const caosVar& selected = object_variables[0];
    if (!selected.hasInt())
        return "";
    const int32_t index = selected.getInt();
    if (index < 0 || size_t(index) >= words.size())
        return "";
    return words[size_t(index)].text;
}

void Blackboard::broadcast(bool audible) {
    if (audible)
        Bubble::newBubble(this, true, currentWord());
}

void Blackboard::showText(bool show) {
    // Typed characters are already in the word list, so ending the editing loses nothing and the
    // current word below includes them.
    if (editing)
        stopEditing(false);
    shownText = show ? currentWord() : "";
}

void Blackboard::startEditing() {
    const caosVar& selected = object_variables[0];
    if (!selected.hasInt() || selected.getInt() < 0 || size_t(selected.getInt()) >= words.size())
        throw creaturesException("tried to start editing a blackboard with invalid var0");
    editing = true;
    // The index is fixed here, so a change of OV00 during editing does not send later keys to
    // another word.
    editIndex = static_cast<unsigned int>(selected.getInt());
    shownText.clear();
    words[editIndex].text.clear();
}

void Blackboard::stopEditing(bool losingFocus) {
    // Return takes the long way: setFocus makes the part lose the focus, which calls this again
    // with true and clears the flag. A board without the focus clears it directly.
    if (!losingFocus && world.focusAgent.alive() == this)
        world.setFocus(nullptr); // the text part's loss of focus ends the editing
    else
        editing = false;
}

void Blackboard::typeCharacter(unsigned char c) {
    if (!editing)
        return;
    std::string& word = words[editIndex].text;
    // With 128 glyphs, character 127 is taken and 128 refused. Without a font the count is 0 and
    // every character is refused. A word of 9 characters still takes a tenth.
    if (c >= glyphCount() || word.size() >= maxTypedLength)
        return;
    word += static_cast<char>(c);
    shownText = word;
}

void Blackboard::eraseCharacter() {
    if (!editing || shownText.empty())
        return;
    std::string& word = words[editIndex].text;
    if (!word.empty())
        word.pop_back();
    // The shown text is copied from the word after each change, so the two stay equal while
    // typing.
    shownText = word;
}

void Blackboard::renderText(RenderTarget* target, int32_t px, int32_t py) {
    // The caret is added to a copy for drawing and never enters the word.
    const std::string text = editing ? shownText + "_" : shownText;
    const unsigned glyphs = glyphCount();
    int32_t advance = 0;
    for (unsigned char c : text) {
        // Words set by other means may hold characters the font lacks; they are skipped and take
        // no room. Without a font this skips everything, so the null font is not used below.
        if (c >= glyphs)
            continue;
        target->renderImage(font, c, px + textx + 1 + advance, py + texty + 1, false, 0, false, false);
        // One pixel separates the glyphs: after widths of 6 and 5, the second is drawn at 7 and
        // the third at 13.
        advance += font->width(c) + 1;
    }
}
