// Commands that manage the running world as a whole.
#include "caos/caosVM.h"
#include "world/World.h"

/// QUIT: asks the world to end the run. The script goes on; the next world tick releases
/// every agent and stops the engine.
void c_QUIT(caosVM&) {
    world.quitRequested = true;
}
