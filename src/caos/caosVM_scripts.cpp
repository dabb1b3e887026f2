// Script-control commands.
#include "caosVM.h"

/// STOP: ends the script at once.
void c_STOP(caosVM& vm) {
    vm.stop();
}
