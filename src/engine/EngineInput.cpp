// The engine's input: the event pump, one handler per kind of event, and scrolling with held keys.
#include "backends/Backend.h"
#include "engine/Engine.h"
#include "fileformats/encoding.h"
#include "world/Agent.h"
#include "world/Bubble.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <iostream>
#include <stdexcept>

namespace {

/// Input mask bits of the agents (IMSK).
enum InputMask : uint8_t {
    maskKeyDown = 1,
    maskMouseMove = 4,
    maskButtonDown = 8,
    maskButtonUp = 16,
    maskWheel = 32,
    maskCharacter = 64,
};

/// Virtual-key codes the engine itself reacts to.
enum Key : int {
    keyShift = 16,
    keyCtrl = 17,
    keyPageUp = 33,
    keyPageDown = 34,
    keyLeft = 37,
    keyUp = 38,
    keyRight = 39,
    keyDown = 40,
    keyInsert = 45,
};

/// The index of W, A, S or D in `Engine::wasdkeys`, or -1.
int wasdIndex(int key) {
    switch (key) {
    case 'W': return 0;
    case 'A': return 1;
    case 'S': return 2;
    case 'D': return 3;
    default: return -1;
    }
}

/// Queues the event on every live agent whose input mask has one of the bits of `mask`
/// (every live agent for mask 0), in the order of the agent list.
void queueInputEvent(uint16_t event, uint8_t mask, const caosVar& p1, const caosVar& p2) {
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (!agent || agent->isDying())
            continue;
        if (mask && !(agent->imsk & mask))
            continue;
        agent->queueScript(event, AgentRef(), p1, p2);
    }
}

/// The GAME variable, created holding null when missing, as scripts would find it.
caosVar& gameVariable(const char* name) {
    auto [entry, created] = world.variables.try_emplace(name);
    if (created)
        entry->second.reset();
    return entry->second;
}

/// The part that has the keyboard focus, when it can take keys.
CompoundPart* focusedPart() {
    std::shared_ptr<Agent> agent = world.focusAgent.lock();
    if (!agent)
        return nullptr;
    CompoundPart* part = agent->part(unsigned(world.focusPartId));
    return part && part->canGainFocus() ? part : nullptr;
}

} // namespace

void Engine::pumpEvents() {
    // One record for the whole pump: backends write only the fields an event uses.
    BackendEvent event;
    while (backend->pollEvent(event)) {
        switch (event.type) {
        case eventQuit: stoprequested = true; break;
        case eventTextInput: handleTextInput(event.text); break;
        case eventKeyUp: handleKeyUp(event.key); break;
        case eventKeyDown: handleKeyDown(event.key); break;
        case eventButtonDown:
        case eventButtonUp: handleMouseButton(event); break;
        case eventMouseMove: handleMouseMove(event); break;
        case eventResize: handleResize(); break;
        default: break;
        }
    }
}

void Engine::handleKeyDown(int key) {
    if (int letter = wasdIndex(key); letter != -1)
        wasdkeys[size_t(letter)] = true;

    const caosVar& debugKeys = gameVariable("engine_debug_keys");
    if (debugKeys.hasInt() && debugKeys.getInt() == 1 && backend->keyDown(keyShift)) {
        MetaRoom* shown = camera->getMetaRoom();
        int32_t id = camera->metaroomId;
        if (key == keyPageUp && shown && size_t(id) + 1 != world.map.getMetaRoomCount() &&
            world.map.getMetaRoom(id + 1))
            camera->setMetaRoom(id + 1);
        else if (key == keyPageDown && shown && id != 0 && world.map.getMetaRoom(id - 1))
            camera->setMetaRoom(id - 1);
        else if (key == keyInsert)
            world.showDebugMap = !world.showDebugMap;
    }

    if (CompoundPart* part = focusedPart())
        part->handleRawKey(key & 0xff);

    queueInputEvent(73, maskKeyDown, caosVar(int32_t(key)), caosVar(int32_t(0)));
}

void Engine::handleKeyUp(int key) {
    if (int letter = wasdIndex(key); letter != -1)
        wasdkeys[size_t(letter)] = false;
}

void Engine::handleTextInput(const std::string& text) {
    std::string converted;
    try {
        converted = utf8ToCp1252(text);
    } catch (std::domain_error&) {
        // Nothing the games can show: the line below reports it.
    }
    if (converted.size() != 1) {
        std::string bytes;
        for (unsigned char byte : text)
            bytes += fmt::format("0x{:02x} ", byte);
        std::cerr << "bad text input: " << bytes << "\n";
    }
    if (converted.empty())
        return;
    unsigned char ch = static_cast<unsigned char>(converted[0]);
    if (!isPrintableCp1252(ch))
        return;

    // In the old games typing with nothing focused opens a bubble at the hand to type into.
    // A world without the bubble's sprite frames loses the character, not the engine.
    if (version < 3 && !world.focusAgent.alive() && world.hand) {
        try {
            Bubble::newBubble(world.hand, false, "");
        } catch (std::exception& e) {
            std::cerr << "Couldn't open a bubble to type into: " << e.what() << "\n";
        }
    }

    if (CompoundPart* part = focusedPart())
        part->handleTranslatedChar(ch);

    // Characters 128 to 255 reach scripts as -128 to -1, as the games hand them over.
    queueInputEvent(79, maskCharacter, caosVar(int32_t(int8_t(ch))), caosVar(int32_t(0)));
}

void Engine::handleMouseMove(const BackendEvent& event) {
    // The hand follows the mouse, and its hot spot is what scripts see; without a hand the
    // mouse position in the window stands for it.
    float hx = float(event.x), hy = float(event.y);
    if (world.hand) {
        world.hand->handleEvent(event);
        hx = std::trunc(world.hand->hotspotWorldX());
        hy = std::trunc(world.hand->hotspotWorldY());
    }
    queueInputEvent(75, maskMouseMove, caosVar(hx), caosVar(hy));
}

void Engine::handleMouseButton(const BackendEvent& event) {
    bool down = event.type == eventButtonDown;
    int32_t button = event.button == buttonLeft || event.button == buttonRight || event.button == buttonMiddle
                         ? event.button
                         : 0;
    bool wheel = down && (event.button == buttonWheelUp || event.button == buttonWheelDown);
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (!agent || agent->isDying())
            continue;
        if (button && (agent->imsk & (down ? maskButtonDown : maskButtonUp)))
            agent->queueScript(down ? 76 : 77, AgentRef(), caosVar(button), caosVar(int32_t(0)));
        if (wheel && (agent->imsk & maskWheel))
            agent->queueScript(78, AgentRef(), caosVar(int32_t(event.button == buttonWheelUp ? -120 : 120)),
                               caosVar(int32_t(0)));
    }
    if (world.hand)
        world.hand->handleEvent(event);
}

void Engine::handleResize() {
    queueInputEvent(123, 0, caosVar(int32_t(0)), caosVar(int32_t(0)));
}

void Engine::scrollFromKeys() {
    // "engine_wasd": 0 the letters do not scroll, 1 they scroll while Ctrl is held, 2 always.
    bool letters = false;
    caosVar& wasd = gameVariable("engine_wasd");
    if (wasd.hasInt()) {
        switch (wasd.getInt()) {
        case 0: break;
        case 1: letters = backend->keyDown(keyCtrl); break;
        case 2: letters = true; break;
        default: wasd = caosVar(int32_t(0)); break;
        }
    }
    bool left = backend->keyDown(keyLeft) || (letters && wasdkeys[1]);
    bool right = backend->keyDown(keyRight) || (letters && wasdkeys[3]);
    bool up = backend->keyDown(keyUp) || (letters && wasdkeys[0]);
    bool down = backend->keyDown(keyDown) || (letters && wasdkeys[2]);

    // Held keys accelerate by 8 pixels per tick; released, the speed halves each tick, so
    // the view glides to a stop.
    auto accelerate = [](float& velocity, bool less, bool more) {
        if (less)
            velocity -= 8;
        if (more)
            velocity += 8;
        if (!less && !more) {
            velocity /= 2;
            if (std::fabs(velocity) < 0.1f)
                velocity = 0;
        }
        velocity = std::clamp(velocity, -64.0f, 64.0f);
    };
    accelerate(scrollvelocity[0], left, right);
    accelerate(scrollvelocity[1], up, down);
    if (scrollvelocity[0] != 0 || scrollvelocity[1] != 0)
        camera->moveTo(camera->x + int32_t(scrollvelocity[0]), camera->y + int32_t(scrollvelocity[1]));
}
