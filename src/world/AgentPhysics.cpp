// Agent physics: the per-tick movement of each generation, the agent's box and its test
// points, and the searches that ask whether a box can stand in the room system.
#include "world/Agent.h"

#include "caos/caosArithmetic.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <string>

namespace {

/// A physics value as a float; a value that is no number (a string, an agent, null) counts as 0.
float physicsFloat(const caosVar& v) {
    return v.hasDecimal() ? v.getFloat() : 0.0f;
}

/// A physics value as an int, floats rounded as CAOS rounds them; no number counts as 0.
int32_t physicsInt(const caosVar& v) {
    return v.hasDecimal() ? v.getInt() : 0;
}

std::string outOfRoomSystem(float px, float py) {
    return fmt::format("out of room system at ({:f}, {:f})", static_cast<double>(px),
                       static_cast<double>(py));
}

/// A point of a wrapping metaroom beyond either edge, brought back by its width.
float wrapIntoMetaRoom(const MetaRoom& m, float px) {
    // One width is added or taken off at most, and both edges stay as they are: with left 0 and
    // width 1000, 1003 becomes 3, -2 becomes 998, and 0 and 1000 are returned unchanged.
    if (!m.wraps)
        return px;
    const float left = static_cast<float>(m.x), width = static_cast<float>(m.width);
    if (px > left + width)
        return px - width;
    if (px < left)
        return px + width;
    return px;
}

/// Whether the room's wall on `side` passes through the point.
bool wallOnSideAt(const Room& room, int side, float px, float py) {
    // The comparisons are exact. The collision walk passes whole pixel coordinates, so a vertical
    // wall can match, while a sloped ceiling or floor matches only where its height at px is
    // exactly py.
    switch (side) {
    case wall_left: return px == static_cast<float>(room.x_left);
    case wall_right: return px == static_cast<float>(room.x_right);
    case wall_ceiling: return py == room.ceiling().pointAtX(px).y;
    default: return py == room.floor().pointAtX(px).y;
    }
}

/// The permeability of the door between the rooms, -1 when there is none.
int doorPermeability(const Room& from, const std::shared_ptr<Room>& to) {
    // The -1 is below the size of any agent of size 0 or more, so a missing door blocks it just as
    // a closed one would.
    auto door = from.doors.find(to);
    return door == from.doors.end() ? -1 : static_cast<int>(door->second->perm);
}

} // namespace

Point Agent::partSize() {
    // Without a part 0 the box shrinks to the single point (x, y), and all four test points fall
    // together there.
    CompoundPart* first = part(0);
    if (!first)
        return Point(0.0f, 0.0f);
    return Point(static_cast<float>(first->getWidth()), static_cast<float>(first->getHeight()));
}

// Gives the middle of one edge of a box whose top left corner is `at`: 0 left, 1 right, 2 top, 3
// bottom. A box of 40 by 30 at (10, 20) gives (10, 35), (50, 35), (30, 20) and (30, 50).
Point Agent::boundingBoxPoint(int side, Point at, float width, float height) const {
    switch (side) {
    case 0: return Point(at.x, at.y + height / 2);
    case 1: return Point(at.x + width, at.y + height / 2);
    case 2: return Point(at.x + width / 2, at.y);
    case 3: return Point(at.x + width / 2, at.y + height);
    default: throw creaturesException("Agent::boundingBoxPoint got unknown direction");
    }
}

Point Agent::boundingBoxPoint(int side) {
    // The custom core holds left, top, right and bottom as offsets from the agent's position, so
    // width and height are differences of its entries.
    if (has_custom_core)
        return boundingBoxPoint(side, Point(x + custom_core[0], y + custom_core[1]),
                                custom_core[2] - custom_core[0], custom_core[3] - custom_core[1]);
    Point size = partSize();
    return boundingBoxPoint(side, Point(x, y), size.x, size.y);
}

void Agent::physicsTick() {
    // C1 has no physics; a carried agent moves with its carrier.
    if (engine.version == 1 || carriedby)
        return;
    // The C2 tick decides for itself whether the agent is falling, so it runs even for one at
    // rest. The c2e tick below runs only for an agent that falls, has been placed by a move and
    // rides in no vehicle.
    if (engine.version == 2) {
        physicsTickC2();
        return;
    }
    if (falling && placed && !invehicle)
        physicsTickC2e(true);
}

// Moves the agent one tick in floating point. mayRelocate allows one search for a valid place when
// a test point lies outside the rooms; the tick then runs again with false, so a second failure
// ends in the error instead of recursing without end.
void Agent::physicsTickC2e(bool mayRelocate) {
    float destX, destY;
    if (rotatable()) {
        // A rotating agent moves forward and sideways along its heading instead.
        velx = caosVar(0.0f);
        vely = caosVar(0.0f);
        // spin is a fraction of a full turn, with 0 pointing up the screen and 0.25 to the right:
        // at spin 0, fvel lowers y and svel raises x.
        const float angle = spin * 6.283185307179586f;
        destX = x + fvel * std::sin(angle) + svel * std::cos(angle);
        destY = y - fvel * std::cos(angle) - svel * std::sin(angle);
        spin = std::fmod(spin + avel, 1.0f);
        // fmod keeps the sign of its first operand, so turning backwards past 0 needs this: spin
        // 0.1 with avel -0.3 gives -0.2, which becomes 0.8.
        if (spin < 0.0f)
            spin += 1.0f;
    } else {
        destX = x + physicsFloat(velx);
        destY = y + physicsFloat(vely);
    }
    // Gravity enters this tick's movement here, and the stored speed only after the move. Starting
    // at rest with accg 3 and no aero, a free agent falls 3 pixels in the first tick and 6 in the
    // second.
    if (sufferPhysics())
        destY += physicsFloat(accg);

    if (!sufferCollisions()) {
        // A rotating agent passes this test too, because its velx and vely were set to the number
        // 0 above.
        if (velx.hasDecimal() || vely.hasDecimal())
            moveTo(destX, destY);
        if (sufferPhysics())
            vely = caosVar(physicsFloat(accg) + physicsFloat(vely));
    } else {
        // Each of the four test points walks the same movement through the rooms; the
        // shortest walk is the one the whole box can make. Starting from infinity, the first
        // walk is always kept, however long the movement.
        const float moveX = destX - x, moveY = destY - y;
        float best = std::numeric_limits<float>::infinity();
        float keptX = x, keptY = y;
        bool keptHit = false;
        Line keptWall;
        int keptSide = 0;
        // Only a strictly shorter walk replaces the kept one, so on equal lengths the earlier side
        // in this order supplies the wall and the direction; the floor comes first.
        for (int side : {wall_floor, wall_left, wall_right, wall_ceiling}) {
            const Point p = boundingBoxPoint(side);
            std::shared_ptr<Room> room = world.map.roomAt(p.x, p.y);
            if (!room) {
                // displaycore also marks that the error was already raised for this agent, so it
                // stops falling quietly instead of raising it again.
                if (displaycore) {
                    falling = false;
                    return;
                }
                if (mayRelocate && tryMoveToPlaceAround(x, y)) {
                    physicsTickC2e(false);
                    return;
                }
                unhandledException(outOfRoomSystem(p.x, p.y), false);
                displaycore = true;
                falling = false;
                return;
            }
            WallCrossing out;
            const bool hit = world.map.moveThroughRooms(p, Point(p.x + moveX, p.y + moveY), room, out, perm);
            const float rx = out.where.x - p.x, ry = out.where.y - p.y;
            // The squared length is enough to compare walks and saves a square root.
            const float d = out.where == p ? 0.0f : rx * rx + ry * ry;
            if (d < best) {
                best = d;
                // The test point's displacement is applied to the agent's own position, so the
                // whole box shifts by what this point could travel.
                keptX = x + rx;
                keptY = y + ry;
                keptHit = hit;
                keptWall = out.wall;
                keptSide = out.direction;
            }
            // No walk can be shorter than 0, so the remaining sides need no test.
            if (d == 0.0f)
                break;
        }

        if (best == 0.0f) {
            // Nothing could move: an agent under gravity without speed has come to rest.
            if (sufferPhysics() && physicsFloat(velx) == 0.0f && physicsFloat(vely) == 0.0f)
                falling = false;
            // An agent stopped with speed left loses that speed here but keeps falling. If it is
            // still blocked in the next tick, its speed is 0 by then, and under gravity the test
            // above lets it rest.
            velx = caosVar(0.0f);
            vely = caosVar(0.0f);
        } else {
            moveTo(keptX, keptY);
            if (keptHit) {
                lastcollidedirection = keptSide;
                // Queued before the bounce is worked out, so the script call is given the speed at
                // impact and not the reflected one.
                queueScript(6, AgentRef(), velx, vely);
                // With elas 0 only the vertical speed is cleared, so the agent keeps its velx and
                // can slide along a floor. In a tick that ends on a wall, gravity is not added to
                // the stored speed in either case.
                if (elas != 0) {
                    float vx = physicsFloat(velx), vy = physicsFloat(vely);
                    if (keptWall.type == Line::HORIZ) {
                        vy = -vy;
                    } else if (keptWall.type == Line::VERT) {
                        vx = -vx;
                    } else {
                        // Mirror the direction of motion in the sloped wall.
                        const float pi = 3.14159265358979f;
                        const float a1 = vx != 0.0f ? std::atan(vy / vx) : (vy > 0.0f ? pi / 2 : 3 * pi / 2);
                        const float a2 = std::atan(-(keptWall.end.y - keptWall.start.y) /
                                                   (keptWall.end.x - keptWall.start.x));
                        const float a3 = 2 * a2 - a1 + pi;
                        const float speed = std::sqrt(vx * vx + vy * vy);
                        vx = std::cos(a3) * speed;
                        vy = -(std::sin(a3) * speed);
                    }
                    if (elas != 100) {
                        // elas is the percentage of speed kept after a bounce: with 50, a speed of
                        // 10 leaves the wall as 5.
                        const float kept = static_cast<float>(elas) / 100.0f;
                        vx *= kept;
                        vy *= kept;
                    }
                    velx = caosVar(vx);
                    vely = caosVar(vy);
                } else {
                    vely = caosVar(0.0f);
                }
            } else if (sufferPhysics() && physicsFloat(accg) != 0.0f) {
                vely = caosVar(physicsFloat(accg) + physicsFloat(vely));
            }
        }
    }

    if (sufferPhysics() && physicsFloat(aero) != 0.0f) {
        // aero is a percentage lost per tick, so 10 turns a speed of 20 into 18. It also applies
        // to a speed that has just been reflected.
        const float resistance = physicsFloat(aero) / 100.0f;
        const float vx = physicsFloat(velx), vy = physicsFloat(vely);
        velx = caosVar(vx - vx * resistance);
        vely = caosVar(vy - vy * resistance);
    }
    if (rotatable()) {
        // The damping values are plain fractions, not percentages like aero: avel 0.1 with admp
        // 0.2 becomes 0.08.
        avel -= avel * admp;
        fvel -= fvel * fdmp;
        svel -= svel * sdmp;
    }
}

// Moves the agent one tick in whole pixels. Gravity is added to the speed first, then the four
// test points limit the movement, then a collision may reverse one axis, and air resistance comes
// last, only after a real move.
void Agent::physicsTickC2() {
    int32_t vx = physicsInt(velx), vy = physicsInt(vely);
    if (vx != 0 || vy != 0)
        falling = true;
    // Gravity acts only on an agent that already falls. One at rest without speed therefore stays
    // at rest and reaches the early return below. The sum is made in 64 bits and then wrapped to
    // an int, so it cannot overflow.
    if (falling && sufferPhysics())
        vy = wrapToInt(int64_t(vy) + physicsInt(accg));
    falling = true;
    if (vx == 0 && vy == 0) {
        // Gravity cancelled an upward speed: the agent hangs for a tick and keeps falling.
        if (physicsInt(vely) != 0) {
            // For example, vely -3 with accg 3 and no sideways speed: the speed becomes 0, falling
            // stays true, and the next tick starts the fall with 3.
            vely = caosVar(int32_t(0));
            return;
        }
        falling = false;
        return;
    }
    // Stored before the collision test, because the bounce below works on the speed with gravity
    // included.
    vely = caosVar(vy);

    int32_t moveX = vx, moveY = vy;
    if (sufferCollisions()) {
        MetaRoom* metaroom = world.map.metaRoomAt(Map::truncateCoordinate(x), Map::truncateCoordinate(y));
        if (!metaroom) {
            if (!displaycore)
                unhandledException(outOfRoomSystem(x, y), false);
            displaycore = true;
            falling = false;
            return;
        }
        // best, move and collided are shared by the four calls below: the shortest walk sets the
        // movement, while a stop on any side counts as a collision. If no side finds a room, move
        // stays (0, 0).
        double best = 1000000000.0;
        Point move(0.0f, 0.0f);
        bool collided = false;
        for (int side = 0; side < 4; side++) {
            Point p = boundingBoxPoint(side);
            findCollisionInDirection(side, metaroom, p, static_cast<float>(vx), static_cast<float>(vy), move,
                                     best, collided, true);
        }
        // The first collision after rest neither bounces nor tells the agent.
        const int32_t oldX = physicsInt(velx), oldY = physicsInt(vely);
        if (collided && (oldX != 0 || oldY != 0) && moving) {
            // rest is the percentage of speed lost in the bounce. With rest 40 and speed 10 the
            // result is 4 - 10 = -6, reversed and reduced. Only the axis of the wall last hit
            // changes; the other speed is kept.
            const int64_t loss = physicsInt(rest);
            if (lastcollidedirection == wall_left || lastcollidedirection == wall_right)
                velx = caosVar(wrapToInt(loss * oldX / 100 - oldX));
            else
                vely = caosVar(wrapToInt(loss * oldY / 100 - oldY));
            queueScript(6, AgentRef(), caosVar(int32_t(0)), caosVar(int32_t(0)));
        }
        moveX = static_cast<int32_t>(move.x);
        moveY = static_cast<int32_t>(move.y);
    }

    if (moveX == 0 && moveY == 0) {
        // Coming to rest takes two ticks without movement. The first only clears `moving` and
        // keeps the speed, so a reversed speed can still carry the agent away; the second clears
        // the speed and ends the fall.
        if (!moving) {
            falling = false;
            velx = caosVar(int32_t(0));
            vely = caosVar(int32_t(0));
        }
        moving = false;
        return;
    }
    moving = true;
    moveTo(x + static_cast<float>(moveX), y + static_cast<float>(moveY));

    if (sufferPhysics()) {
        // Air resistance takes at least one pixel a tick off a moving agent's speed.
        const int64_t resistance = physicsInt(aero);
        auto slowed = [resistance](int32_t v) {
            // With aero 10, a speed of 100 becomes 90. For a speed of 5 the integer division gives
            // 0, so one pixel is taken instead, leaving 4, and -5 becomes -4. The sign of the loss
            // follows the speed, so slow movement ends at 0 instead of going on for ever.
            int64_t loss = resistance * v / 100;
            if (v != 0 && loss == 0)
                loss = v > 0 ? 1 : -1;
            return wrapToInt(v - loss);
        };
        // Read again from the members, because a bounce may have replaced the speeds this tick
        // began with.
        velx = caosVar(slowed(physicsInt(velx)));
        vely = caosVar(slowed(physicsInt(vely)));
    }
}

// Walks one test point along (dx, dy) and reports how far it got. bestMove and best change only
// when this walk is shorter than best, and collided is set but never cleared, so a caller can pass
// the same three through several calls and must initialise them first. start is changed as well:
// it is truncated and may be shifted across the seam.
void Agent::findCollisionInDirection(int side, MetaRoom* metaroom, Point& start, float dx, float dy,
                                     Point& bestMove, double& best, bool& collided, bool followRooms) {
    // side is used as an index into room_cache below, so it must be checked first.
    if (side < 0 || side > 3)
        throw creaturesException("Agent::boundingBoxPoint got unknown direction");
    const MetaRoom& m = *metaroom;
    const float left = static_cast<float>(m.x), width = static_cast<float>(m.width);
    // From here on all positions are whole pixels, which the exact wall comparisons in
    // wallOnSideAt rely on.
    start = Point(std::trunc(start.x), std::trunc(start.y));
    if (m.wraps) {
        // A point exactly on the edge it moves towards starts from the opposite one: with left 0
        // and width 1000, a start at 1000 with dx 5 begins at 0. Standing still or moving away, it
        // stays where it is.
        if (start.x > left + width || (dx > 0 && start.x == left + width))
            start.x -= width;
        else if (start.x < left || (dx < 0 && start.x == left))
            start.x += width;
    }

    // Each side remembers its room between ticks. It is looked up again only when that room is
    // gone or no longer contains the point, so where rooms meet the choice does not change from
    // tick to tick.
    std::shared_ptr<Room> room = room_cache[side].lock();
    if (!room || !room->containsPoint(start.x, start.y)) {
        room = bestRoomAt(start.x, start.y, side, metaroom, nullptr);
        room_cache[side] = room;
    }
    // best, bestMove and collided are left untouched here, so this side places no limit on the
    // movement.
    if (!room) {
        if (!displaycore)
            unhandledException(outOfRoomSystem(start.x, start.y), false);
        displaycore = true;
        falling = false;
        return;
    }

    // For a passenger the cabin replaces the room walls during the walk, though a room must still
    // have been found at the start.
    const Vehicle* cabin = dynamic_cast<const Vehicle*>(invehicle.alive());
    const int32_t agentSize = physicsInt(size);
    const float adx = std::fabs(dx), ady = std::fabs(dy);
    const bool alongY = ady > adx;
    const int64_t steps = static_cast<int64_t>(std::max(adx, ady));

    int32_t freeX = 0, freeY = 0;
    bool stopped = false;
    int stopSide = -1, lastSide = -1;
    // Step 0 tests the starting point itself. With dx 6 and dy 3 there are six further steps, and
    // at step 3 the offset is (3, 1.5), truncated to (3, 1).
    for (int64_t i = 0; i <= steps; i++) {
        // One pixel at a time along the longer axis, the other following the line.
        const double step = static_cast<double>(i);
        double ox, oy;
        if (alongY) {
            oy = dy < 0 ? -step : step;
            ox = dx * step / ady;
        } else {
            // When both distances are 0, ox and oy must come out as 0 without a division by adx.
            ox = dx < 0 ? -step : (dx > 0 ? step : 0.0);
            oy = adx == 0.0f ? 0.0 : dy * step / adx;
        }
        const int32_t offX = static_cast<int32_t>(ox), offY = static_cast<int32_t>(oy);
        Point q(start.x + static_cast<float>(offX), start.y + static_cast<float>(offY));

        if (cabin) {
            // A passenger stays inside its vehicle's cabin.
            const float cl = cabin->x + static_cast<float>(cabin->cabinleft);
            const float cr = cabin->x + static_cast<float>(cabin->cabinright);
            const float ct = cabin->y + static_cast<float>(cabin->cabintop);
            const float cb = cabin->y + static_cast<float>(cabin->cabinbottom);
            // The cabin's edges belong to it, so only a point beyond an edge has crossed it. Left
            // and right are tested before top and bottom, which settles the side at a corner.
            const int crossed = q.x < cl ? 0 : q.x > cr ? 1 : q.y < ct ? 2 : q.y > cb ? 3 : -1;
            if (crossed >= 0) {
                stopped = true;
                stopSide = crossed;
                break;
            }
        } else {
            const float wallLeft = static_cast<float>(room->x_left),
                        wallRight = static_cast<float>(room->x_right);
            const float ceilingY = room->ceiling().pointAtX(q.x).y, floorY = room->floor().pointAtX(q.x).y;
            bool outside = false;
            // The four tests run in order and a later one replaces the result: a point past both
            // the right wall and the floor reports the floor. It stays -1 when the point is
            // outside only past walls that it does not collide with.
            int found = -1;
            // A point only collides with walls it moves towards and that its side faces.
            if (q.x < wallLeft) {
                outside = true;
                if (side != wall_right && dx < 0)
                    found = wall_left;
            }
            if (q.x > wallRight) {
                outside = true;
                if (side != wall_left && dx > 0)
                    found = wall_right;
            }
            if (q.y < ceilingY) {
                outside = true;
                if (side != wall_floor && dy < 0)
                    found = wall_ceiling;
            }
            if (q.y > floorY) {
                outside = true;
                if (side != wall_ceiling && dy > 0)
                    found = wall_floor;
            }
            if (outside) {
                // Kept across steps, so that a walk which later runs out of rooms can still name
                // the wall it last met.
                if (found >= 0)
                    lastSide = found;
                bool acrossSeam = false;
                if (m.wraps) {
                    if (dx > 0 && q.x > left + width) {
                        // start is shifted rather than the offset, so the following steps continue
                        // on the other side while freeX still counts the distance travelled.
                        start.x -= width;
                        acrossSeam = true;
                    } else if (dx < 0 && q.x < left) {
                        start.x += width;
                        acrossSeam = true;
                    }
                    q.x = start.x + static_cast<float>(offX);
                }
                // A room as wide as its wrapping metaroom goes on across the seam: the walk
                // stays in it, as it passes into a room beyond the seam through an open door.
                if (!acrossSeam || !room->containsPoint(q.x, q.y)) {
                    std::shared_ptr<Room> next = bestRoomAt(q.x, q.y, side, metaroom, room);
                    // The door is checked only if a colliding wall was crossed. An agent of size
                    // 100 is stopped by a door of permeability 60 and passes one of 100. Having no
                    // further room stops the walk in either case.
                    if (!next || (found >= 0 && doorPermeability(*room, next) < agentSize)) {
                        stopped = true;
                        stopSide = next ? found : lastSide;
                        break;
                    }
                    room = next;
                }
            }
            // A bent floor holds up agents bigger than the room lets through it.
            if (side == wall_floor && dy >= 0 && !room->floorpoints.empty() &&
                agentSize > physicsInt(room->properties[rp_floorvalue])) {
                // The floor counts only when it lies below the agent's own y. One whose top is
                // already at or under the bent floor is not caught by it and can go on falling.
                const float bentFloor = std::trunc(room->floorYAtX(q.x));
                if (q.y > bentFloor && bentFloor > y) {
                    stopped = true;
                    stopSide = wall_floor;
                    break;
                }
            }
        }
        // Reached only by steps that were not stopped, so after a break these hold the last free
        // offset, or (0, 0) when the start itself was blocked.
        freeX = offX;
        freeY = offY;
    }

    if (stopped)
        collided = true;
    const double length = double(freeX) * freeX + double(freeY) * freeY;
    // lastcollidedirection belongs to the walk that limits the movement, so a stop on a longer
    // walk marks a collision without changing the direction.
    if (length < best) {
        best = length;
        bestMove = Point(static_cast<float>(freeX), static_cast<float>(freeY));
        if (stopped && followRooms && stopSide >= 0)
            lastcollidedirection = stopSide;
    }
}

std::shared_ptr<Room> Agent::bestRoomAt(float px, float py, int side, MetaRoom* metaroom,
                                        const std::shared_ptr<Room>& excluded) {
    // excluded is the room the walk is leaving, or null for a first lookup. When it is the only
    // room at the point the result is null, which stops the walk.
    std::vector<std::shared_ptr<Room>> rooms = metaroom->roomsAt(px, py);
    if (rooms.empty())
        return nullptr;
    if (rooms.size() > 1) {
        // Where rooms meet, the one whose wall on this side runs through the point.
        const float wrapped = wrapIntoMetaRoom(*metaroom, px);
        // The wall test needs a coordinate inside the metaroom, while px may lie just beyond the
        // seam; that is why the wrapped one is used here.
        for (const std::shared_ptr<Room>& room : rooms) {
            if (room != excluded && wallOnSideAt(*room, side, wrapped, py))
                return room;
        }
    }
    return rooms.front() == excluded ? nullptr : rooms.front();
}

// Tests the diamond joining the middles of the box's four edges, not its full rectangle, so the
// corners may reach into a wall. permeability matters only to the c2e walk; the old games compare
// the agent's size with the doors instead.
bool Agent::validInRoomSystem(Point at, float width, float height, int permeability) {
    MetaRoom* metaroom = world.map.metaRoomAt(Map::truncateCoordinate(at.x), Map::truncateCoordinate(at.y));
    if (!metaroom)
        return false;
    const Point leftPoint = boundingBoxPoint(wall_left, at, width, height);
    const Point rightPoint = boundingBoxPoint(wall_right, at, width, height);
    const Point topPoint = boundingBoxPoint(wall_ceiling, at, width, height);
    const Point bottomPoint = boundingBoxPoint(wall_floor, at, width, height);
    struct Segment {
        Point from, to;
        int side;
    };
    // The two lower segments are walked as the floor side and the two upper ones as the ceiling
    // side. In the old games this decides which walls can stop them, and only the lower ones are
    // tested against a bent floor.
    const Segment segments[] = {{leftPoint, bottomPoint, wall_floor},
                                {rightPoint, bottomPoint, wall_floor},
                                {topPoint, leftPoint, wall_ceiling},
                                {topPoint, rightPoint, wall_ceiling}};
    for (const Segment& segment : segments) {
        if (engine.version < 3) {
            Point start = segment.from, move;
            double best = 1000000000.0;
            bool collided = false;
            findCollisionInDirection(segment.side, metaroom, start, segment.to.x - segment.from.x,
                                     segment.to.y - segment.from.y, move, best, collided, true);
            if (collided)
                return false;
        } else {
            std::shared_ptr<Room> room = metaroom->roomAt(segment.from.x, segment.from.y);
            if (!room)
                return false;
            WallCrossing out;
            world.map.moveThroughRooms(segment.from, segment.to, room, out, permeability);
            // A walk that ends on the wall it was heading for reached its end; the crossing
            // point is worked out in single precision, so a hundredth of a pixel is allowed.
            if (std::fabs(out.where.x - segment.to.x) > 0.01f ||
                std::fabs(out.where.y - segment.to.y) > 0.01f)
                return false;
        }
    }
    return true;
}

bool Agent::validInRoomSystem() {
    if (engine.version == 1)
        return true;
    Point at(x, y), size = partSize();
    if (has_custom_core) {
        at = Point(x + custom_core[0], y + custom_core[1]);
        size = Point(custom_core[2] - custom_core[0], custom_core[3] - custom_core[1]);
    }
    return validInRoomSystem(at, size.x, size.y, perm);
}

bool Agent::tryMoveToPlaceAround(float px, float py) {
    // An agent that ignores collisions needs no valid place, so the requested one is taken
    // unchecked.
    if (!sufferCollisions()) {
        moveTo(px, py);
        return true;
    }
    const Point size = partSize();
    const uint32_t width = static_cast<uint32_t>(size.x), height = static_cast<uint32_t>(size.y);
    // The search covers twice the agent's size but at least 100 pixels: a width of 40 gives
    // offsets 0 to 99 to each side, a width of 80 gives 0 to 159.
    const uint32_t columns = std::max(2 * width, 100u), rows = std::max(2 * height, 100u);
    // Sideways first, then upwards, left before right: never below the requested place.
    for (uint32_t i = 0; i < columns; i++) {
        // A whole column is searched upwards before the next sideways offset is tried, so a place
        // 90 pixels straight up is taken before one that is a single pixel to the side.
        for (uint32_t j = 0; j < rows; j++) {
            const float above = py - static_cast<float>(j);
            if (validInRoomSystem(Point(px - static_cast<float>(i), above), size.x, size.y, perm)) {
                moveTo(px - static_cast<float>(i), above);
                return true;
            }
            // At offset 0 left and right are the same column, so the second test would only repeat
            // the first.
            if (i > 0 && validInRoomSystem(Point(px + static_cast<float>(i), above), size.x, size.y, perm)) {
                moveTo(px + static_cast<float>(i), above);
                return true;
            }
        }
    }
    // The agent has not been moved. The c2e tick answers this by raising the room system error,
    // while a dropped agent simply stays where it was let go.
    return false;
}
