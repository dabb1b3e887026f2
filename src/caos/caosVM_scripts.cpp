// Script-control commands.
#include "caosVM.h"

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
