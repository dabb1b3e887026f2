// Moving agents: MVTO, and the searches of the room system for a place and for walls.
#include "caos/caosVM.h"
#include "fileformats/creaturesException.h"
#include "world/Agent.h"
#include "world/Map.h"
#include "world/World.h"

#include <cstdint>
#include <fmt/format.h>
#include <memory>

/// MVTO puts TARG at (x, y) without asking the room system.
void c_MVTO(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    valid_agent(vm.targ);
    vm.targ.alive()->moveTo(x, y);
}

// Searching the room system: MVSF, TMVT, TMVB, OBST.

/// MVSF x y: moves TARG to the nearest place at (x, y), or beside or above it, where its box
/// fits in the room system; fails when none lies within the search.
void c_MVSF(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    valid_agent(vm.targ);
    if (!vm.targ.alive()->tryMoveToPlaceAround(x, y))
        throw creaturesException(fmt::format("MVSF failed to find a safe place around ({}, {})",
                                             static_cast<int32_t>(Map::truncateCoordinate(x)),
                                             static_cast<int32_t>(Map::truncateCoordinate(y))));
}

namespace {
/// 1 when TARG's part 0 box with its top-left corner at (x, y) can stand in the room system.
int32_t targFitsAt(Agent& targ, float x, float y) {
    Point size = targ.partSize();
    return targ.validInRoomSystem(Point(x, y), size.x, size.y, targ.perm) ? 1 : 0;
}
} // namespace

/// TMVT (integer) x y: whether TARG could stand at (x, y).
void v_TMVT(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    valid_agent(vm.targ);
    vm.setResult(caosVar(targFitsAt(*vm.targ.alive(), x, y)));
}

/// TMVB (integer) dx dy: whether TARG could stand where it is moved by (dx, dy).
void v_TMVB(caosVM& vm) {
    float dy = vm.popFloat();
    float dx = vm.popFloat();
    valid_agent(vm.targ);
    Agent& targ = *vm.targ.alive();
    vm.setResult(caosVar(targFitsAt(targ, targ.x + dx, targ.y + dy)));
}

/// OBST (float) direction: how far TARG's side in that direction is from the nearest wall that
/// stops it, up to its range; 0.0 when that side lies in no room.
void v_OBST(caosVM& vm) {
    int32_t direction = vm.popInt();
    caos_assert(direction >= 0);
    caos_assert(direction <= 3);
    valid_agent(vm.targ);
    Agent& targ = *vm.targ.alive();

    const Point from = targ.boundingBoxPoint(direction);
    const float range = targ.range.getFloat();
    Point to = from;
    switch (direction) {
    case wall_left: to.x -= range; break;
    case wall_right: to.x += range; break;
    case wall_ceiling: to.y -= range; break;
    default: to.y += range; break;
    }
    std::shared_ptr<Room> room = world.map.roomAt(from.x, from.y);
    if (!room) {
        vm.setResult(caosVar(0.0f));
        return;
    }
    WallCrossing out;
    world.map.moveThroughRooms(from, to, room, out, targ.perm);
    float distance;
    switch (direction) {
    case wall_left: distance = from.x - out.where.x; break;
    case wall_right: distance = out.where.x - from.x; break;
    case wall_ceiling: distance = from.y - out.where.y; break;
    default: distance = out.where.y - from.y; break;
    }
    vm.setResult(caosVar(distance));
}

/// OBST (integer) direction, C2: the pixels TARG's side in that direction can walk before a
/// wall stops it, 2147483647 when none does.
void v_OBST_c2(caosVM& vm) {
    int32_t direction = vm.popInt();
    valid_agent(vm.targ);
    float dx = 0.0f, dy = 0.0f;
    switch (direction) {
    case wall_left: dx = -10000.0f; break;
    case wall_right: dx = 10000.0f; break;
    case wall_ceiling: dy = -10000.0f; break;
    case wall_floor: dy = 10000.0f; break;
    default: caos_assert(false);
    }
    Agent& targ = *vm.targ.alive();
    Point from = targ.boundingBoxPoint(direction);
    MetaRoom* m = world.map.metaRoomAt(Map::truncateCoordinate(targ.x), Map::truncateCoordinate(targ.y));
    caos_assert(m);
    Point walked;
    double best = 1000000000.0;
    bool stopped = false;
    targ.findCollisionInDirection(direction, m, from, dx, dy, walked, best, stopped, false);
    const int32_t distance = static_cast<int32_t>(walked.x + walked.y);
    vm.setResult(caosVar(stopped ? (distance < 0 ? -distance : distance) : int32_t(2147483647)));
}
