// Moving agents: MVTO.
#include "Agent.h"
#include "caosVM.h"

/// MVTO puts TARG at (x, y) without asking the room system. An agent that another one
/// carries stays where its carrier holds it, but counts as placed all the same.
void c_MVTO(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    valid_agent(vm.targ);
    std::shared_ptr<Agent> targ = vm.targ.lock();
    targ->placed = true;
    if (!targ->carriedby.isNull())
        return;
    targ->x = x;
    targ->y = y;
}
