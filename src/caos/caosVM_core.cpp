// Core language commands.
#include "caosVM.h"

/// ENDM: the end of a script.
void c_ENDM(caosVM& vm) {
    vm.stop();
}
