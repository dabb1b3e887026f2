// Creature commands that only require TARG to be a creature and do nothing else.
#include "caos/caosVM.h"

void c_DONE(caosVM& vm) {
    vm.targCreature();
}

void c_SAYN(caosVM& vm) {
    vm.targCreature();
}

void c_SNEZ(caosVM& vm) {
    vm.targCreature();
}

void c_TOUC(caosVM& vm) {
    vm.targCreature();
}

void c_VOCB(caosVM& vm) {
    vm.targCreature();
}
