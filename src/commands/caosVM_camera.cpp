// Camera and window commands.
#include "caos/caosVM.h"
#include "world/Map.h"
#include "world/World.h"

// Backgrounds, the window and drawing. The engine keeps no state for these: they check their
// operands and answer with fixed values, except SNAX, which looks for image files.

/// BKGD metaroom background transition: the metaroom must exist; its background stays.
void c_BKGD(caosVM& vm) {
    vm.popInt();
    vm.popString();
    MetaRoom* metaroom = world.map.getMetaRoom(vm.popInt());
    caos_assert(metaroom);
}

/// BKGD (string) metaroom: always empty once the metaroom exists.
void v_BKGD(caosVM& vm) {
    MetaRoom* metaroom = world.map.getMetaRoom(vm.popInt());
    caos_assert(metaroom);
    vm.setResult(caosVar(std::string()));
}

/// FRSH: the screen is redrawn every tick anyway.
void c_FRSH(caosVM&) {}

/// LINE x1 y1 x2 y2 red green blue stipple_on stipple_off: TARG must live; nothing is drawn.
void c_LINE(caosVM& vm) {
    for (int i = 0; i < 9; i++)
        vm.popInt();
    valid_agent(vm.targ);
}

/// SNAP filename x y width height zoom: no snapshot is taken.
void c_SNAP(caosVM& vm) {
    for (int i = 0; i < 5; i++)
        vm.popInt();
    vm.popString();
}

/// SNAX (integer) filename: 1 when "Images/" holds the name as ".s16" or ".c16", else 0.
void v_SNAX(caosVM& vm) {
    std::string name = vm.popString();
    bool found = !world.findDataFile("Images/" + name + ".s16").empty() ||
                 !world.findDataFile("Images/" + name + ".c16").empty();
    vm.setResult(caosVar(found ? 1 : 0));
}

/// LOFT (integer) filename: always 0.
void v_LOFT(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(0));
}

/// WDOW: the engine always runs in a window.
void c_WDOW(caosVM&) {}

/// WDOW (integer): always 0, windowed.
void v_WDOW(caosVM& vm) {
    vm.setResult(caosVar(0));
}

/// SYS: WTOP: nothing to bring to the top.
void c_SYS_WTOP(caosVM&) {}
