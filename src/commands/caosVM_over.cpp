// OVER: waiting for the animation of the current part to end.
#include "caos/caosVM.h"
#include "world/Agent.h"
#include "world/CompoundPart.h"

/// Keeps a script waiting while the animation of its target's part plays.
class blockUntilOver : public blockCond {
public:
    blockUntilOver(AgentRef target, int32_t part) : target(std::move(target)), part(part) {}

    /// False once the target is gone. A part that no longer exists, or cannot animate,
    /// fails the script.
    bool stillBlocking() override {
        Agent* agent = target.alive();
        if (!agent)
            return false;
        CompoundPart* s = agent->part(static_cast<unsigned int>(part));
        caos_assert(s);
        auto* p = dynamic_cast<AnimatablePart*>(s);
        caos_assert(p);
        return p->animationRunning();
    }

private:
    AgentRef target;
    int32_t part;
};

void c_OVER(caosVM& vm) {
    valid_agent(vm.targ);
    // Installation and injected scripts have nobody to wait for them.
    if (vm.owner.isNull())
        return;
    vm.startBlocking(std::make_unique<blockUntilOver>(vm.targ, vm.part));
}
