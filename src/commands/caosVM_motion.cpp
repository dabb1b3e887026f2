// Moving agents and their physics values: velocities, gravity, air resistance, facing and
// damping, floating, motion status and where agents stand relative to each other; and the
// searches of the room system for a place and for walls.
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/Agent.h"
#include "world/Map.h"
#include "world/Perception.h"
#include "world/PointerAgent.h"
#include "world/World.h"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <numbers>

/// MVTO puts TARG at (x, y) without asking the room system.
void c_MVTO(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    valid_agent(vm.targ);
    vm.targ.alive()->moveTo(x, y);
}

namespace {

/// The point an agent floats relative to: its anchor's position, or the main camera's.
Point floatReference(const Agent& agent) {
    if (const Agent* anchor = agent.floatingagent.alive())
        return Point(anchor->x, anchor->y);
    return Point(static_cast<float>(engine.camera->x), static_cast<float>(engine.camera->y));
}

/// MOVS: 1 held by the hand, 4 carried by another agent, 3 in a vehicle, 2 floating, 0 free.
int32_t motionStatus(const Agent& agent) {
    if (const Agent* carrier = agent.carriedby.alive())
        return carrier == world.hand ? 1 : 4;
    if (agent.invehicle)
        return 3;
    if (agent.attr & Agent::attrFloatable)
        return 2;
    return 0;
}

/// The C1/C2 RELX and RELY coordinate of an agent's centre: whole numbers throughout.
int32_t oldCentre(float position, float size) {
    return static_cast<int32_t>(size) / 2 + static_cast<int32_t>(position);
}

/// ANGL's fraction of a quarter turn for a ratio of the two distances.
float quarterTurns(float ratio) {
    return std::atan(ratio) * 0.25f / (std::numbers::pi_v<float> / 2.0f);
}

} // namespace

void c_MVBY(caosVM& vm) {
    float dy = vm.popFloat();
    float dx = vm.popFloat();
    Agent& targ = liveTarg(vm);
    targ.moveTo(targ.x + dx, targ.y + dy);
}

// Gravity, air resistance and the old games' restitution. The c2e commands store floats;
// the C1/C2 variables keep what a script stores, which must be a number (or a vector):
// the old physics step reads them as integers every tick, where a string would fail
// outside any script.

void c_ACCG(caosVM& vm) {
    float acceleration = vm.popFloat();
    Agent& targ = liveTarg(vm);
    targ.accg = caosVar(acceleration);
    targ.falling = true;
}

void v_ACCG(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).accg.getFloat()));
}

void v_ACCG_c2(caosVM& vm) {
    vm.push(liveTarg(vm).accg);
}

void s_ACCG(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasDecimal());
    targ.accg = std::move(newvalue);
}

void c_AERO(caosVM& vm) {
    float aerodynamics = vm.popFloat();
    liveTarg(vm).aero = caosVar(aerodynamics);
}

void v_AERO(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).aero.getFloat()));
}

void v_AERO_c2(caosVM& vm) {
    vm.push(liveTarg(vm).aero);
}

void s_AERO(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasDecimal());
    targ.aero = std::move(newvalue);
}

void v_REST(caosVM& vm) {
    vm.push(liveTarg(vm).rest);
}

void s_REST(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasDecimal());
    targ.rest = std::move(newvalue);
}

// Velocities. Setting one starts the agent falling, so the physics step moves it.

void c_VELO(caosVM& vm) {
    float yvel = vm.popFloat();
    float xvel = vm.popFloat();
    Agent& targ = liveTarg(vm);
    targ.velx = caosVar(xvel);
    targ.vely = caosVar(yvel);
    targ.falling = true;
}

void v_VELX(caosVM& vm) {
    vm.push(liveTarg(vm).velx);
}

void s_VELX(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasDecimal());
    Agent& targ = liveTarg(vm);
    targ.velx = std::move(newvalue);
    targ.falling = true;
}

void v_VELY(caosVM& vm) {
    vm.push(liveTarg(vm).vely);
}

void s_VELY(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasDecimal());
    Agent& targ = liveTarg(vm);
    targ.vely = std::move(newvalue);
    targ.falling = true;
}

// Facing, the velocities along and across it, and their dampings (fractions lost per tick).

void c_AVEL(caosVM& vm) {
    float angularvelocity = vm.popFloat();
    liveTarg(vm).avel = angularvelocity;
}

void v_AVEL(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).avel));
}

void c_FVEL(caosVM& vm) {
    float forwardvelocity = vm.popFloat();
    liveTarg(vm).fvel = forwardvelocity;
}

void v_FVEL(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).fvel));
}

void c_SVEL(caosVM& vm) {
    float sidewaysvelocity = vm.popFloat();
    liveTarg(vm).svel = sidewaysvelocity;
}

void v_SVEL(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).svel));
}

void c_ADMP(caosVM& vm) {
    float angulardamping = vm.popFloat();
    caos_assert(angulardamping >= 0.0f);
    caos_assert(angulardamping <= 1.0f);
    liveTarg(vm).admp = angulardamping;
}

void v_ADMP(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).admp));
}

void c_FDMP(caosVM& vm) {
    float forwarddamping = vm.popFloat();
    caos_assert(forwarddamping >= 0.0f);
    caos_assert(forwarddamping <= 1.0f);
    liveTarg(vm).fdmp = forwarddamping;
}

void v_FDMP(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).fdmp));
}

void c_SDMP(caosVM& vm) {
    float sidewaysdamping = vm.popFloat();
    caos_assert(sidewaysdamping >= 0.0f);
    caos_assert(sidewaysdamping <= 1.0f);
    liveTarg(vm).sdmp = sidewaysdamping;
}

void v_SDMP(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).sdmp));
}

/// The facing angle in turns, brought into 0 to 1: 0 up, 0.25 right, 0.5 down, 0.75 left.
void c_SPIN(caosVM& vm) {
    float angle = std::fmod(vm.popFloat(), 1.0f);
    if (angle < 0.0f)
        angle += 1.0f;
    liveTarg(vm).spin = angle;
}

void v_SPIN(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).spin));
}

void c_ELAS(caosVM& vm) {
    int32_t elasticity = vm.popInt();
    liveTarg(vm).elas = elasticity;
}

void v_ELAS(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).elas));
}

void c_FRIC(caosVM& vm) {
    int32_t friction = vm.popInt();
    caos_assert(friction >= 0);
    caos_assert(friction <= 100);
    liveTarg(vm).friction = friction;
}

void v_FRIC(caosVM& vm) {
    vm.setResult(caosVar(static_cast<float>(liveTarg(vm).friction)));
}

/// Sprites per facing step and the number of steps; the agent's tick picks part 0's base.
void c_ROTN(caosVM& vm) {
    int32_t rotations = vm.popInt();
    caos_assert(rotations > 0);
    int32_t sprites = vm.popInt();
    caos_assert(sprites > 0);
    Agent& targ = liveTarg(vm);
    targ.spritesperrotation = static_cast<uint32_t>(sprites);
    targ.numberrotations = static_cast<uint32_t>(rotations);
}

// Floating: an agent kept at an offset from another agent, or from the main camera.

void c_FLTO(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    liveTarg(vm).floatTo(x, y);
}

/// Changes what TARG floats relative to. A link that would make TARG float relative to
/// itself, directly or through the agents floating relative to it, is refused.
void c_FREL(caosVM& vm) {
    AgentRef relative = vm.popAgent();
    Agent& targ = liveTarg(vm);
    const Agent* anchor = relative.alive();
    const bool closesFloatLoop = anchor && anchor->floatsOn(targ);
    caos_assert(!closesFloatLoop);
    targ.floatRelative(relative);
}

void v_FLTX(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    vm.setResult(caosVar(floatReference(targ).x - targ.x));
}

void v_FLTY(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    vm.setResult(caosVar(floatReference(targ).y - targ.y));
}

// Motion status and falling.

void v_MOVS(caosVM& vm) {
    vm.push(caosVar(motionStatus(liveTarg(vm))));
}

/// The motion status follows from the agent's links; setting it changes nothing.
void s_MOVS(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasInt());
    liveTarg(vm);
}

void v_FALL(caosVM& vm) {
    vm.setResult(caosVar(int32_t(liveTarg(vm).falling ? 1 : 0)));
}

// Where agents stand relative to each other and to points.

/// The second agent's centre x minus the first's.
void v_RELX(caosVM& vm) {
    Agent& second = liveAgent(vm.popAgent(), "second");
    Agent& first = liveAgent(vm.popAgent(), "first");
    vm.setResult(caosVar(agentCentre(second).x - agentCentre(first).x));
}

void v_RELY(caosVM& vm) {
    Agent& second = liveAgent(vm.popAgent(), "second");
    Agent& first = liveAgent(vm.popAgent(), "first");
    vm.setResult(caosVar(agentCentre(second).y - agentCentre(first).y));
}

/// TARG's centre x minus OWNR's, in whole numbers.
void v_RELX_c2(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    Agent& owner = liveOwner(vm);
    vm.setResult(caosVar(oldCentre(targ.x, agentSize(targ).x) - oldCentre(owner.x, agentSize(owner).x)));
}

void v_RELY_c2(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    Agent& owner = liveOwner(vm);
    vm.setResult(caosVar(oldCentre(targ.y, agentSize(targ).y) - oldCentre(owner.y, agentSize(owner).y)));
}

/// The direction from TARG's centre to the point in turns: 0 up, 0.25 right, 0.5 down,
/// 0.75 left. The lower-right and upper-left quarters count from the vertical axis's value
/// towards the horizontal one, as scripts written for the games expect.
void v_ANGL(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    Agent& targ = liveTarg(vm);
    Point centre = agentCentre(targ);
    const float dx = x - centre.x, dy = y - centre.y;
    float angle = 0.0f;
    if (dy == 0.0f)
        angle = dx > 0.0f ? 0.25f : dx < 0.0f ? 0.75f : 0.0f;
    else if (dy < 0.0f)
        angle = dx < 0.0f ? quarterTurns(dx / dy) + 0.75f : quarterTurns(-dx / dy);
    else
        angle = dx > 0.0f ? quarterTurns(dx / dy) + 0.25f : quarterTurns(-dx / dy) + 0.5f;
    vm.setResult(caosVar(angle));
}

/// Any place counts as fit for TARG; the point is taken and not looked at.
void v_TMVF(caosVM& vm) {
    vm.popFloat();
    vm.popFloat();
    liveTarg(vm);
    vm.setResult(caosVar(int32_t(1)));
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
    Point to = pointTowards(from, direction, range);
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
