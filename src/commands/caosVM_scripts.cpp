// Script-control commands, and the expressions about running and installed scripts.
#include "caos/Scriptorium.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/World.h"

#include <iostream>

namespace {
/// WAIT's condition: holds the machine until the world's tick count reaches the end tick.
class blockUntilTime : public blockCond {
public:
    explicit blockUntilTime(uint32_t endTick) : endTick(endTick) {}
    bool stillBlocking() override { return world.tickCount < endTick; }

private:
    uint32_t endTick;
};

/// The script TARG's machine runs, or null.
const script* targScript(const caosVM& vm) {
    Agent& targ = liveTarg(vm);
    return targ.vm ? targ.vm->currentscript.get() : nullptr;
}
} // namespace

/// STOP: ends the script at once.
void c_STOP(caosVM& vm) {
    vm.stop();
}

/// INST: the following commands take nothing from the time slice.
void c_INST(caosVM& vm) {
    vm.inst = true;
}

void c_SLOW(caosVM& vm) {
    vm.inst = false;
}

/// LOCK: new events cannot interrupt the script.
void c_LOCK(caosVM& vm) {
    vm.lock = true;
}

void c_UNLK(caosVM& vm) {
    vm.lock = false;
}

/// JECT: accepted and ignored.
void c_JECT(caosVM& vm) {
    vm.popValue();
    vm.popValue();
}

/// WAIT: blocks the script for that many world ticks. The old games ignore it in scripts
/// without an owner; the c2e games fail there when the machine is asked to block.
void c_WAIT(caosVM& vm) {
    int32_t ticks = vm.popInt();
    caos_assert(ticks >= 0);
    if (engine.version < 3 && vm.owner.isNull()) {
        std::cout << "unblockable script is trying to WAIT, ignoring" << std::endl;
        return;
    }
    vm.startBlocking(std::make_unique<blockUntilTime>(world.tickCount + static_cast<uint32_t>(ticks)));
}

/// SCRX: removes an event script; one that is not there is no error.
void c_SCRX(caosVM& vm) {
    int32_t event = vm.popInt();
    caos_assert(event >= 0);
    caos_assert(event <= 65535);
    classifier c = popClassifier(vm);
    world.scriptorium->delScript(static_cast<unsigned char>(c.family), static_cast<unsigned char>(c.genus),
                                 static_cast<uint16_t>(c.species), static_cast<uint16_t>(event));
}

// CODE, CODF, CODG, CODS: the event and classifier of the script TARG runs; -1 when it runs
// none. Installation and removal scripts carry -1 themselves.

void v_CODE(caosVM& vm) {
    const script* s = targScript(vm);
    vm.setResult(caosVar(int32_t(s ? s->event : -1)));
}

void v_CODF(caosVM& vm) {
    const script* s = targScript(vm);
    vm.setResult(caosVar(int32_t(s ? s->family : -1)));
}

void v_CODG(caosVM& vm) {
    const script* s = targScript(vm);
    vm.setResult(caosVar(int32_t(s ? s->genus : -1)));
}

void v_CODS(caosVM& vm) {
    const script* s = targScript(vm);
    vm.setResult(caosVar(int32_t(s ? s->species : -1)));
}

/// SORQ: 1 when the classifier, or one of its fall-backs, has a script for the event.
void v_SORQ(caosVM& vm) {
    int32_t event = vm.popInt();
    caos_assert(event >= 0 && event <= 65535);
    int32_t species = vm.popInt();
    int32_t genus = vm.popInt();
    int32_t family = vm.popInt();
    bool found =
        world.scriptorium->getScript(static_cast<unsigned char>(family), static_cast<unsigned char>(genus),
                                     static_cast<uint16_t>(species), static_cast<uint16_t>(event)) != nullptr;
    vm.setResult(caosVar(int32_t(found ? 1 : 0)));
}
