// Commands that manage the running world as a whole.
#include "caos/caosVM.h"
#include "world/World.h"

/// QUIT: asks the world to end the run. The script goes on; the next world tick releases
/// every agent and stops the engine.
void c_QUIT(caosVM&) {
    world.quitRequested = true;
}

// Named worlds. The engine runs one unnamed world and keeps no stored worlds, so these
// commands take their arguments and answer as an engine with none.

/// SAVE: nothing to save into.
void c_SAVE(caosVM&) {}

/// LOAD world_name: there are no stored worlds to load.
void c_LOAD(caosVM& vm) {
    vm.popString();
}

/// WRLD world_name: no world is made.
void c_WRLD(caosVM& vm) {
    vm.popString();
}

/// PSWD password: no password is kept.
void c_PSWD(caosVM& vm) {
    vm.popString();
}

/// DELW world_name: no world can be deleted.
void c_DELW(caosVM& vm) {
    vm.popString();
    caos_assert(false);
}

/// WTNT index red green blue rotation swap: world tints are not kept.
void c_WTNT(caosVM& vm) {
    for (int i = 0; i < 6; i++)
        vm.popInt();
}

/// NWLD (integer): the number of stored worlds, always 0.
void v_NWLD(caosVM& vm) {
    vm.setResult(caosVar(0));
}

/// WRLD (string) world_index: no index names a stored world.
void v_WRLD(caosVM& vm) {
    vm.popInt();
    caos_assert(false);
}

/// WNTI (integer) world_name: no name has an index, always -1.
void v_WNTI(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(-1));
}

/// PSWD (string) world_index: always the empty string.
void v_PSWD(caosVM& vm) {
    vm.popInt();
    vm.setResult(caosVar(std::string()));
}

/// WNAM (string): the running world's fixed name.
void v_WNAM(caosVM& vm) {
    vm.setResult(caosVar(std::string("oh")));
}

/// WUID (string): the running world's fixed unique id.
void v_WUID(caosVM& vm) {
    vm.setResult(caosVar(std::string("dock-aaaaa-bbbbb-ccccc-ddddd")));
}
