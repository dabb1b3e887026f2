// Creature commands that only require TARG to be a creature and do nothing else.
#include "caos/caosVM.h"

void c_DONE(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_SAYN(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_SNEZ(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_TOUC(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_VOCB(caosVM& vm) {
    vm.targCreatureAgent();
}
