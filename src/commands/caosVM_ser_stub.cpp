// Saving and loading the map and the scriptorium: not supported; the commands fail without
// touching the disk.
#include "caos/caosVM.h"

namespace {

/// Takes the file name, then fails with the fixed stub text.
[[noreturn]] void serialisationStub(caosVM& vm) {
    vm.popString();
    throw caosException("stub in ..\\src\\caos\\caosVM_ser_stub");
}

} // namespace

/// SERL MAPP file_name: fails.
void c_SERL_MAPP(caosVM& vm) {
    serialisationStub(vm);
}

/// SERL SCRP file_name: fails.
void c_SERL_SCRP(caosVM& vm) {
    serialisationStub(vm);
}

/// SERS MAPP file_name: fails.
void c_SERS_MAPP(caosVM& vm) {
    serialisationStub(vm);
}

/// SERS SCRP file_name: fails.
void c_SERS_SCRP(caosVM& vm) {
    serialisationStub(vm);
}
