// The mouse and keyboard commands: the messages clicks send, the input events agents want,
// what lies under the hand and where it is, held keys, and the hand's name and edit
// attachment.
//
// A world may have no hand (no pointer sprite at set-up): the commands about it then do
// nothing, and the expressions answer NULL, -1, 0 or the empty string.
#include "backends/Backend.h"
#include "caos/caosException.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/PointerAgent.h"
#include "world/World.h"

#include <cstdint>
#include <string>

namespace {
/// What CLAC and CLIK answer while clicks rotate through the messages, or send the first.
constexpr int32_t otherClickMode = -2;

/// The part under the hand's hotspot, found as HOTS and HOTP find it.
CompoundPart* partUnderHand(bool obeyTransparency) {
    if (!world.hand)
        return nullptr;
    return world.partAt(Map::truncateCoordinate(world.hand->hotspotWorldX()),
                        Map::truncateCoordinate(world.hand->hotspotWorldY()), obeyTransparency, false);
}
} // namespace

/// CLAC sets the message of a single click and ends the rotation CLIK set up.
void c_CLAC(caosVM& vm) {
    int32_t message = vm.popInt();
    Agent& targ = liveTarg(vm);
    targ.clac[0] = message;
    targ.clik = -1;
}

void v_CLAC(caosVM& vm) {
    const Agent& targ = liveTarg(vm);
    vm.setResult(caosVar(targ.clik == -1 ? targ.clac[0] : otherClickMode));
}

/// CLIK sets the three messages of the rotating mode.
void c_CLIK(caosVM& vm) {
    int32_t third = vm.popInt();
    int32_t second = vm.popInt();
    int32_t first = vm.popInt();
    Agent& targ = liveTarg(vm);
    targ.clac[0] = first;
    targ.clac[1] = second;
    targ.clac[2] = third;
    targ.clik = 0;
}

/// CLIK 0 reads the position in the rotation, 1 to 3 its messages. Any other operand gives
/// no answer, which the machine reports as an unbalanced stack.
void v_CLIK(caosVM& vm) {
    int32_t which = vm.popInt();
    const Agent& targ = liveTarg(vm);
    if (targ.clik == -1) {
        vm.setResult(caosVar(otherClickMode));
        return;
    }
    if (which == 0)
        vm.setResult(caosVar(targ.clik));
    else if (which >= 1 && which <= 3)
        vm.setResult(caosVar(targ.clac[which - 1]));
}

/// IMSK keeps the seven input bits (1 to 64) of the mask.
void c_IMSK(caosVM& vm) {
    int32_t mask = vm.popInt();
    liveTarg(vm).imsk = static_cast<uint8_t>(mask & 0x7f);
}

void v_IMSK(caosVM& vm) {
    liveTarg(vm);
    vm.setResult(caosVar(int32_t(0)));
}

void c_MOUS(caosVM& vm) {
    vm.popInt();
}

/// PURE 0 lets the hand handle clicks itself, anything else leaves them to the scripts.
void c_PURE(caosVM& vm) {
    int32_t off = vm.popInt();
    if (world.hand)
        world.hand->handle_events = off == 0;
}

void v_PURE(caosVM& vm) {
    vm.setResult(caosVar(int32_t(world.hand && !world.hand->handle_events ? 1 : 0)));
}

void c_SCRL(caosVM& vm) {
    vm.popInt();
}

/// HOTS: the agent under the hotspot, looking through transparent pixels; never the hand.
void v_HOTS(caosVM& vm) {
    CompoundPart* part = partUnderHand(true);
    vm.setResult(caosVar(AgentRef(part ? part->getParent() : nullptr)));
}

/// HOTP: the part under the hotspot among the parts of the agent HOTS finds, transparent
/// pixels included.
void v_HOTP(caosVM& vm) {
    CompoundPart* part = partUnderHand(false);
    vm.setResult(caosVar(part ? static_cast<int32_t>(part->id) : int32_t(-1)));
}

void v_KEYD(caosVM& vm) {
    int32_t key = vm.popInt();
    vm.setResult(caosVar(int32_t(engine.backend && engine.backend->keyDown(key) ? 1 : 0)));
}

void v_MOPX(caosVM& vm) {
    vm.setResult(caosVar(world.hand ? static_cast<int32_t>(world.hand->hotspotWorldX()) : int32_t(0)));
}

void v_MOPY(caosVM& vm) {
    vm.setResult(caosVar(world.hand ? static_cast<int32_t>(world.hand->hotspotWorldY()) : int32_t(0)));
}

void v_SCOL(caosVM& vm) {
    vm.popBytestring();
    vm.popBytestring();
    vm.popInt();
    vm.popInt();
    vm.setResult(caosVar(int32_t(0)));
}

/// HAND names the hand.
void c_HAND(caosVM& vm) {
    std::string name = vm.popString();
    if (world.hand)
        world.hand->name = std::move(name);
}

void v_HAND(caosVM& vm) {
    vm.setResult(caosVar(world.hand ? world.hand->name : std::string()));
}

/// EDIT attaches TARG to the hand until the right mouse button is pressed.
void c_EDIT(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    if (world.hand)
        world.hand->editAgent = AgentRef(&targ);
}
