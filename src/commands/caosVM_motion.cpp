// Moving agents: MVTO.
#include "caos/caosVM.h"
#include "world/Agent.h"

/// MVTO puts TARG at (x, y) without asking the room system.
void c_MVTO(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    valid_agent(vm.targ);
    vm.targ.alive()->moveTo(x, y);
}
