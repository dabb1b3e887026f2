// The compound-part commands: choosing and walking parts, adding parts of every kind to
// compound agents, moving and removing them, the text and graph parts' commands, keyboard
// focus, and the old games' parts and click hotspots; then the blackboards' words, what they
// show and say, and typing on them, and the C2 bubble and board text commands, which only take
// their operands.
//
// Every operand is taken before anything is checked. The checks are written out in the
// handlers so that their text is the message a script sees.
#include "caos/caosException.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/Blackboard.h"
#include "world/CameraPart.h"
#include "world/CompoundAgent.h"
#include "world/CompoundPart.h"
#include "world/TextPart.h"
#include "world/World.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
/// The compound agent a part-adding command builds on. The new part's id is checked before
/// TARG, so a bad id fails even without TARG.
CompoundAgent& compoundTargForNewPart(caosVM& vm, int32_t part) {
    caos_assert(part >= 0);
    auto* a = dynamic_cast<CompoundAgent*>(&liveTarg(vm));
    caos_assert(a);
    return *a;
}

/// TARG's current part when TARG is a compound agent.
CompoundPart* compoundCurrentPart(caosVM& vm) {
    auto* c = dynamic_cast<CompoundAgent*>(&liveTarg(vm));
    caos_assert(c);
    return c->part(static_cast<unsigned int>(vm.part));
}

/// TARG's current part as a text part (fixed text or text entry).
TextPart& compoundCurrentTextPart(caosVM& vm) {
    auto* p = dynamic_cast<TextPart*>(compoundCurrentPart(vm));
    caos_assert(p);
    return *p;
}

/// TARG's current part as a part of the given kind: a fixed text part (the only kind with pages
/// scripts can turn) or a graph part. A missing part fails "p", another kind "t".
template <class Kind>
Kind& compoundCurrentPartOfKind(caosVM& vm) {
    CompoundPart* p = compoundCurrentPart(vm);
    caos_assert(p);
    auto* t = dynamic_cast<Kind*>(p);
    caos_assert(t);
    return *t;
}

/// TARG for the old games' hotspot commands.
CompoundAgent& compoundTargForHotspots(caosVM& vm) {
    auto* c = dynamic_cast<CompoundAgent*>(&liveTarg(vm));
    caos_assert(c);
    return *c;
}

/// The common operands of the part-adding commands, in the order scripts give them.
struct newPartOperands {
    int32_t part;
    std::string sprite;
    uint32_t firstImage;
    int32_t x, y, plane;
};

/// Takes x, y and plane, last first.
void popNewPartPosition(caosVM& vm, newPartOperands& place) {
    place.plane = vm.popInt();
    place.y = vm.popInt();
    place.x = vm.popInt();
}

/// Takes the part id, sprite file and first image, last first.
void popNewPartSprite(caosVM& vm, newPartOperands& place) {
    place.firstImage = static_cast<uint32_t>(vm.popInt());
    place.sprite = vm.popString();
    place.part = vm.popInt();
}
} // namespace

/// PART: any id of 0 or more, or -1; TARG is not looked at.
void c_PART(caosVM& vm) {
    int32_t part_id = vm.popInt();
    caos_assert((part_id >= 0) || (part_id == -1));
    vm.part = part_id;
}

/// PART: 1 when TARG has the part. Agents of one part answer every id with it.
void v_PART(caosVM& vm) {
    int32_t part_id = vm.popInt();
    caos_assert(part_id >= 0);
    Agent& targ = liveTarg(vm);
    vm.setResult(caosVar(int32_t(targ.part(static_cast<unsigned int>(part_id)) ? 1 : 0)));
}

/// PNXT: the smallest part id above the given one, or -1. Agents that are not compound have
/// only part 0.
void v_PNXT(caosVM& vm) {
    int32_t previous = vm.popInt();
    Agent& targ = liveTarg(vm);
    auto* c = dynamic_cast<CompoundAgent*>(&targ);
    if (!c) {
        vm.setResult(caosVar(int32_t(previous == -1 ? 0 : -1)));
        return;
    }
    int64_t next = -1;
    for (const auto& p : c->parts) {
        const int64_t id = p->id;
        if (id > previous && (next == -1 || id < next))
            next = id;
    }
    vm.setResult(caosVar(static_cast<int32_t>(next)));
}

/// PAT: DULL adds a part that shows its sprite; the current part stays.
void c_PAT_DULL(caosVM& vm) {
    newPartOperands place;
    popNewPartPosition(vm, place);
    popNewPartSprite(vm, place);
    CompoundAgent& a = compoundTargForNewPart(vm, place.part);
    a.addPart(std::make_unique<DullPart>(&a, static_cast<unsigned int>(place.part), place.sprite,
                                         place.firstImage, place.x, place.y, place.plane));
}

/// PAT: DULL in Sea-Monkeys takes one more number, which changes nothing.
void c_PAT_DULL_sm(caosVM& vm) {
    vm.popInt();
    c_PAT_DULL(vm);
}

/// PAT: BUTT adds a button part; the image count is taken and not used.
void c_PAT_BUTT(caosVM& vm) {
    int32_t option = vm.popInt();
    int32_t message = vm.popInt();
    bytestring hover = vm.popBytestring();
    newPartOperands place;
    popNewPartPosition(vm, place);
    vm.popInt(); // the image count
    popNewPartSprite(vm, place);
    CompoundAgent& a = compoundTargForNewPart(vm, place.part);
    a.addPart(std::make_unique<ButtonPart>(&a, static_cast<unsigned int>(place.part), place.sprite,
                                           place.firstImage, place.x, place.y, place.plane, hover, message,
                                           option));
}

/// PAT: CMRA adds a part showing the world through a camera of its own: an area of camera
/// width by camera height, drawn scaled to view width by view height.
void c_PAT_CMRA(caosVM& vm) {
    int32_t viewHeight = vm.popInt();
    int32_t viewWidth = vm.popInt();
    int32_t cameraHeight = vm.popInt();
    int32_t cameraWidth = vm.popInt();
    newPartOperands place;
    popNewPartPosition(vm, place);
    popNewPartSprite(vm, place);
    CompoundAgent& a = compoundTargForNewPart(vm, place.part);
    a.addPart(std::make_unique<CameraPart>(
        &a, static_cast<unsigned int>(place.part), place.sprite, place.firstImage, place.x, place.y,
        place.plane, static_cast<uint32_t>(cameraWidth), static_cast<uint32_t>(cameraHeight),
        static_cast<uint32_t>(viewWidth), static_cast<uint32_t>(viewHeight)));
}

/// PAT: FIXD adds a part showing text that only scripts set.
void c_PAT_FIXD(caosVM& vm) {
    std::string font = vm.popString();
    newPartOperands place;
    popNewPartPosition(vm, place);
    popNewPartSprite(vm, place);
    CompoundAgent& a = compoundTargForNewPart(vm, place.part);
    a.addPart(std::make_unique<FixedTextPart>(&a, static_cast<unsigned int>(place.part), place.sprite,
                                              place.firstImage, place.x, place.y, place.plane, font));
}

/// PAT: TEXT adds a part the player can type into; Return sends the message's event.
void c_PAT_TEXT(caosVM& vm) {
    std::string font = vm.popString();
    int32_t message = vm.popInt();
    newPartOperands place;
    popNewPartPosition(vm, place);
    popNewPartSprite(vm, place);
    CompoundAgent& a = compoundTargForNewPart(vm, place.part);
    a.addPart(std::make_unique<TextEntryPart>(&a, static_cast<unsigned int>(place.part), place.sprite,
                                              place.firstImage, place.x, place.y, place.plane, message,
                                              font));
}

/// PAT: GRPH adds a graph part, which shows only its sprite; the value count is not used.
void c_PAT_GRPH(caosVM& vm) {
    vm.popInt(); // the value count
    newPartOperands place;
    popNewPartPosition(vm, place);
    popNewPartSprite(vm, place);
    CompoundAgent& a = compoundTargForNewPart(vm, place.part);
    a.addPart(std::make_unique<GraphPart>(&a, static_cast<unsigned int>(place.part), place.sprite,
                                          place.firstImage, place.x, place.y, place.plane));
}

/// PAT: KILL removes the first part with the id; an id the agent lacks is no error. Part 0
/// stays for good.
void c_PAT_KILL(caosVM& vm) {
    int32_t part = vm.popInt();
    caos_assert(part > 0);
    auto* a = dynamic_cast<CompoundAgent*>(&liveTarg(vm));
    caos_assert(a);
    if (a->part(static_cast<unsigned int>(part)))
        a->delPart(static_cast<unsigned int>(part));
}

/// PAT: MOVE gives a part a new place relative to its agent.
void c_PAT_MOVE(caosVM& vm) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    int32_t part = vm.popInt();
    auto* a = dynamic_cast<CompoundAgent*>(&liveTarg(vm));
    caos_assert(a);
    CompoundPart* p = a->part(static_cast<unsigned int>(part));
    caos_assert(p);
    p->x = x;
    p->y = y;
}

/// FCUS gives the keyboard focus to TARG's current text entry part; without a live TARG
/// nothing has the focus.
void c_FCUS(caosVM& vm) {
    Agent* targ = vm.targ.alive();
    if (!targ) {
        world.setFocus(nullptr);
        return;
    }
    auto* c = dynamic_cast<CompoundAgent*>(targ);
    caos_assert(c);
    auto* p = dynamic_cast<TextEntryPart*>(c->part(static_cast<unsigned int>(vm.part)));
    caos_assert(p);
    world.setFocus(p);
}

/// FRMT. The two lowest bits of the justification give the horizontal alignment (1 right,
/// 2 centre, else left), the next two the vertical one (4 bottom, 8 middle, else top); the
/// higher bits mean nothing. A character spacing of 1 is none.
void c_FRMT(caosVM& vm) {
    int32_t justification = vm.popInt();
    int32_t charSpacing = vm.popInt();
    int32_t lineSpacing = vm.popInt();
    int32_t bottom = vm.popInt();
    int32_t right = vm.popInt();
    int32_t top = vm.popInt();
    int32_t left = vm.popInt();
    TextPart& p = compoundCurrentTextPart(vm);

    // The part's alignments: 0 left or top, 1 centre or middle, 2 right or bottom.
    int32_t horizontal = 0;
    switch (justification & 3) {
    case 1: horizontal = 2; break;
    case 2: horizontal = 1; break;
    default: break;
    }
    int32_t vertical = 0;
    switch (justification & 12) {
    case 4: vertical = 2; break;
    case 8: vertical = 1; break;
    default: break;
    }
    if (charSpacing == 1)
        charSpacing = 0;
    p.setFormat(left, top, right, bottom, lineSpacing, charSpacing, horizontal, vertical, false);
}

/// PTXT sets the current text part's text, laid out afresh; the page shown stays.
void c_PTXT(caosVM& vm) {
    std::string text = vm.popString();
    compoundCurrentTextPart(vm).setText(text);
}

/// PTXT: the text without its tint tags.
void v_PTXT(caosVM& vm) {
    vm.setResult(caosVar(compoundCurrentTextPart(vm).getText()));
}

/// PAGE turns the current fixed text part to one of its pages; any other page is refused.
void c_PAGE(caosVM& vm) {
    int32_t page = vm.popInt();
    FixedTextPart& p = compoundCurrentPartOfKind<FixedTextPart>(vm);
    const int64_t pages = p.pageCount();
    caos_assert(page >= 0 && page < pages);
    p.setCurrentPage(static_cast<uint32_t>(page));
}

void v_PAGE(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(compoundCurrentPartOfKind<FixedTextPart>(vm).currentPage())));
}

void v_NPGS(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(compoundCurrentPartOfKind<FixedTextPart>(vm).pageCount())));
}

/// GRPL: graph parts draw no lines, so only the target is checked.
void c_GRPL(caosVM& vm) {
    vm.popFloat();
    vm.popFloat();
    vm.popInt();
    vm.popInt();
    vm.popInt();
    compoundCurrentPartOfKind<GraphPart>(vm);
}

/// GRPV: as GRPL, graph parts keep no values.
void c_GRPV(caosVM& vm) {
    vm.popFloat();
    vm.popInt();
    compoundCurrentPartOfKind<GraphPart>(vm);
}

/// NEW: PART adds a part from the sprite file the agent was made with. The image counts from
/// the agent's first image and the plane is absolute; the new part becomes the current one.
void c_NEW_PART(caosVM& vm) {
    int32_t plane = vm.popInt();
    int32_t image = vm.popInt();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    int32_t partno = vm.popInt();
    caos_assert(partno >= 0 && partno <= 9);
    auto* a = dynamic_cast<CompoundAgent*>(&liveTarg(vm));
    caos_assert(a);
    const uint32_t first = static_cast<uint32_t>(image) + a->getFirstImage();
    // Planes add and subtract with 32-bit wrap-around, as the drawing adds them back.
    const auto partPlane =
        static_cast<int32_t>(static_cast<uint32_t>(plane) - static_cast<uint32_t>(a->zorder));
    a->addPart(std::make_unique<DullPart>(a, static_cast<unsigned int>(partno), a->getSpriteFile(), first, x,
                                          y, partPlane));
    vm.part = partno;
}

/// SPOT sets a click rectangle relative to the agent's position.
void c_SPOT(caosVM& vm) {
    int32_t bottom = vm.popInt();
    int32_t right = vm.popInt();
    int32_t top = vm.popInt();
    int32_t left = vm.popInt();
    int32_t hotspot = vm.popInt();
    compoundTargForHotspots(vm).setHotspotLoc(static_cast<unsigned int>(hotspot), left, top, right, bottom);
}

/// KNOB ties a function to a hotspot (-1: none) with the function's own message.
void c_KNOB(caosVM& vm) {
    int32_t hotspot = vm.popInt();
    int32_t function = vm.popInt();
    compoundTargForHotspots(vm).setHotspotFunc(static_cast<unsigned int>(function), hotspot);
}

/// KMSG gives a function another message and flags; flags 1 keep clicks from firing it.
void c_KMSG(caosVM& vm) {
    int32_t message = vm.popInt();
    int32_t flags = vm.popInt();
    int32_t function = vm.popInt();
    compoundTargForHotspots(vm).setHotspotFuncDetails(static_cast<unsigned int>(function),
                                                      static_cast<uint16_t>(message & 0xFFFF),
                                                      static_cast<uint8_t>(flags & 0xFF));
}

// Blackboards. Operands are all taken before TARG is tested.

/// BBD: WORD fills one slot; what the board shows changes only with the next BBD: SHOW.
void c_BBD_WORD(caosVM& vm) {
    std::string text = vm.popString();
    int32_t id = vm.popInt();
    int32_t index = vm.popInt();
    caos_assert(index >= 0);
    if (engine.version == 1)
        caos_assert(index < 16);
    else
        caos_assert(index < 48);
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    b->setWord(static_cast<unsigned int>(index), id, text);
}

/// BBD: VOCB copies words of the game's vocabulary, each with its index there as its id. The
/// copy stops at the end of the vocabulary and at the board's last slot.
void c_BBD_VOCB(caosVM& vm) {
    int32_t count = vm.popInt();
    int32_t globalstart = vm.popInt();
    int32_t blackboardstart = vm.popInt();
    caos_assert(count >= 0);
    caos_assert(globalstart >= 0);
    caos_assert(blackboardstart >= 0);
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    const std::vector<std::string>& vocabulary = engine.wordlist;
    if (vocabulary.empty())
        return;
    if (static_cast<size_t>(globalstart) >= vocabulary.size())
        throwCaosAssertion("(unsigned int)globalstart < engine.wordlist.size()", __FILE__, __LINE__);
    for (size_t i = 0; globalstart + i < vocabulary.size() && i < static_cast<size_t>(count); i++) {
        const size_t slot = static_cast<size_t>(blackboardstart) + i;
        if (slot >= b->words.size())
            break;
        b->setWord(static_cast<unsigned int>(slot), static_cast<int32_t>(globalstart + i),
                   vocabulary[globalstart + i]);
    }
}

/// BBD: SHOW: any value but 0 shows the current word.
void c_BBD_SHOW(caosVM& vm) {
    int32_t show = vm.popInt();
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    b->showText(show != 0);
}

/// BBD: EMIT: any value but 0 says the current word, even an empty one.
void c_BBD_EMIT(caosVM& vm) {
    int32_t audible = vm.popInt();
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    b->broadcast(audible != 0);
}

/// BBD: EDIT gives the board the keyboard focus, which starts editing the current word afresh,
/// or takes the focus away when the board has it.
void c_BBD_EDIT(caosVM& vm) {
    int32_t allow = vm.popInt();
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    BlackboardPart* p = b->getTextPart();
    caos_assert(p);
    if (allow != 0)
        world.setFocus(p);
    else if (world.focusAgent.alive() == b)
        world.setFocus(nullptr);
}

// The C2 bubble and board text commands: operands and TARG are checked, nothing else happens.

void c_BBFD(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.popInt();
    liveTarg(vm);
}

void c_BBLE(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.popString();
}

void c_BBTX(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    liveTarg(vm);
}

void c_NEW_BBTX(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.popInt();
    liveTarg(vm);
}
