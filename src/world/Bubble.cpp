// Speech bubbles: placing a bubble beside its speaker, laying its text out in the charset
// font, typing into it and its timeout.
#include "world/Bubble.h"

#include "backends/RenderTarget.h"
#include "engine/Engine.h"
#include "images/creaturesImage.h"
#include "world/PointerAgent.h"
#include "world/World.h"

#include <memory>
#include <string>

namespace {
/// Where the bubble's picture leaves room for text: the text area is the picture's width
/// less this (C2, whose bubbles come in three sizes).
constexpr int32_t bubbleMarginC2 = 17;
/// What the hand's bubbles and everyone else's are drawn in (C2 and the c2e games).
constexpr int32_t handSpeechPlane = 9996, handTypingPlane = 9999, speechPlane = 9995;
constexpr int32_t oldBubblePlane = 9000;
constexpr int32_t speechTicks = 20;
} // namespace

// BubblePart

BubblePart::BubblePart(Bubble* owner, unsigned int partid, int32_t partx, int32_t party, int32_t z,
                       uint32_t textColour, uint32_t secondColour)
    : CompoundPart(owner, partid, partx, party, z), secondcolour(secondColour), textcolour(textColour),
      font(world.gallery.getCharsetDta(engine.version == 1 ? if_8bit : if_24bit, 0, textColour, 0)) {}

unsigned BubblePart::glyphCount() const {
    return font ? font->numframes() : 0;
}

int32_t BubblePart::textPixelWidth(const std::string& s) const {
    int32_t width = 0;
    for (unsigned char c : s)
        width += font->width(c) + 1;
    // No gap after the last glyph.
    return s.empty() ? 0 : width - 1;
}

void BubblePart::setText(const std::string& newText) {
    const unsigned glyphs = glyphCount();
    std::string kept;
    for (unsigned char c : newText)
        if (c < glyphs)
            kept += static_cast<char>(c);
    const int32_t needed = textPixelWidth(kept);

    auto* bubble = static_cast<Bubble*>(getParent());
    auto* picture = dynamic_cast<SpritePart*>(bubble->part(0));
    if (engine.version == 2 && picture) {
        // The first of the two smaller poses whose text area holds the text, else the largest.
        unsigned chosen = 2;
        for (unsigned pose = 0; pose < 2; pose++) {
            const uint32_t frame = picture->getFirstImg() + picture->getBase() + pose;
            const auto& sprite = picture->getSprite();
            if (frame < sprite->numframes() && int32_t(sprite->width(frame)) - bubbleMarginC2 >= needed) {
                chosen = pose;
                break;
            }
        }
        if (chosen != picture->getPose()) {
            picture->setPose(chosen);
            textwidth = picture->getWidth() - bubbleMarginC2;
            // A bubble on the speaker's left keeps its right edge by the speaker.
            if (!bubble->isLeftSide()) {
                if (Agent* speaker = bubble->floatingagent.alive()) {
                    const Point size = bubble->partSize();
                    bubble->moveTo(speaker->x - size.x + 2, speaker->y - size.y);
                }
            }
        }
    }

    if (textwidth >= needed) {
        text = std::move(kept);
        textoffset = (textwidth - needed) / 2;
    }
}

void BubblePart::partRender(RenderTarget* target, int32_t px, int32_t py) {
    int32_t advance = 0;
    for (unsigned char c : text) {
        target->renderImage(font, c, px + x + textoffset + advance, py + y, false, 0, false, false);
        advance += font->width(c) + 1;
    }
}

void BubblePart::loseFocus() {
    getParent()->kill();
}

void BubblePart::handleTranslatedChar(unsigned char c) {
    setText(text + static_cast<char>(c));
}

void BubblePart::handleRawKey(int key) {
    // Closing the bubble may release the world's last reference to it.
    std::shared_ptr<Agent> keep = getParent()->shared_from_this();
    if (key == 8) {
        if (!text.empty())
            setText(text.substr(0, text.size() - 1));
        if (text.empty())
            loseFocus();
    } else if (key == 13) {
        static_cast<Bubble*>(getParent())->sendText();
    }
}

// Bubble

Bubble::Bubble(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
               const std::string& spritefile, uint32_t firstimage, int32_t textx, int32_t texty,
               int32_t textwidth, int32_t textheight, uint32_t textColour, uint32_t secondColour)
    : CompoundAgent(family, genus, species, plane, spritefile, firstimage) {
    auto part = std::make_unique<BubblePart>(this, 1, textx, texty, 0, textColour, secondColour);
    bubblePart = part.get();
    bubblePart->textwidth = textwidth;
    bubblePart->textheight = textheight;
    addPart(std::move(part));
}

Bubble* Bubble::newBubble(Agent* speaker, bool speech, const std::string& text) {
    if (!speaker)
        return nullptr;
    const bool left =
        speaker->x - static_cast<float>(engine.camera->x) < static_cast<float>(engine.camera->getWidth() / 2);

    std::shared_ptr<Bubble> bubble;
    if (engine.version == 1) {
        const uint32_t first = 9 + (speech ? 0 : 2) + (left ? 1 : 0);
        bubble = std::make_shared<Bubble>(2, 1, 2, oldBubblePlane, "syst", first, 6, 3, 144, 12, 11, 1);
    } else {
        const uint32_t first = (speech ? 18 : 24) + (left ? 3 : 0);
        int32_t plane = speechPlane;
        if (speaker == world.hand)
            plane = speech ? handSpeechPlane : handTypingPlane;
        bubble = std::make_shared<Bubble>(2, 1, 2, plane, "syst", first, 8, 8, 95, 12, 0x080808, 0xFFFFFF);
    }
    bubble->finishInit();
    bubble->leftside = left;
    bubble->attr = attrFloatable;
    bubble->floatRelative(AgentRef(speaker));

    // Beside the speaker, towards the middle of the view, just above it.
    const Point speakerSize = speaker->partSize(), size = bubble->partSize();
    const float bx = left ? speaker->x + speakerSize.x - 2 : speaker->x - size.x + 2;
    bubble->moveTo(bx, speaker->y - size.y);

    bubble->setText(text);
    if (speech)
        bubble->timeout = speechTicks;
    else
        bubble->setEditing(true);
    return bubble.get();
}

void Bubble::setText(const std::string& text) {
    bubblePart->setText(text);
}

std::string Bubble::getText() const {
    return bubblePart->getText();
}

void Bubble::setEditing(bool on) {
    bubblePart->editable = on;
    if (on)
        world.setFocus(bubblePart);
    else if (world.focusAgent.alive() == this && world.focusPartId == int32_t(bubblePart->id))
        world.setFocus(nullptr);
}

void Bubble::sendText() {
    Bubble::newBubble(world.hand, true, getText());
    kill();
}

void Bubble::tick() {
    CompoundAgent::tick();
    if (isDying() || paused)
        return;
    if (timeout > 0 && --timeout == 0)
        kill();
}
