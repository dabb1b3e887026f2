// Rooms of the world map, the doors between them and the rates of their cellular automata.
#pragma once

#include "caos/caosVar.h"
#include "world/Line.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RenderTarget;
class Room;

/// How one cellular automaton behaves in one type of room.
struct CARates {
    /// How far a level moves towards a larger input in one tick (0 not at all, 1 all the way).
    float gain = 0;
    /// The fraction of a level lost every tick before the input is taken in.
    float loss = 0;
    /// How strongly neighbouring levels flow in through doors.
    float diffusion = 0;
};

/// Rates by room type, then by CA index.
using CARateTable = std::map<uint32_t, std::map<uint32_t, CARates>>;

/// One door joins two rooms and is entered in the door maps of both.
struct RoomDoor {
    /// The rooms in the order the door was made with.
    std::weak_ptr<Room> first, second;
    /// Hundredths: 0 closed, 100 fully open; larger values are kept as given.
    uint16_t perm = 0;
};

/// The thirteen values a room keeps for scripts, in their fixed order.
enum roomProperty {
    rp_type,
    rp_temp,
    rp_lite,
    rp_radn,
    rp_ontr,
    rp_intr,
    rp_pres,
    rp_hsrc,
    rp_lsrc,
    rp_rsrc,
    rp_psrc,
    rp_floorvalue,
    rp_dropstatus,
    rp_count
};

/// Wall lines by the direction a mover hits them in.
enum wallDirection { wall_left = 0, wall_right = 1, wall_ceiling = 2, wall_floor = 3 };

/// The point `distance` pixels from `from` in the wall direction (a value outside 0 to 2 counts
/// as the floor).
inline Point pointTowards(Point from, int direction, float distance) {
    switch (direction) {
    case wall_left: from.x -= distance; break;
    case wall_right: from.x += distance; break;
    case wall_ceiling: from.y -= distance; break;
    default: from.y += distance; break;
    }
    return from;
}

/// A quadrilateral with upright walls and a sloped ceiling and floor; y grows downward.
class Room {
public:
    static constexpr int caCount = 20;

    /// Each pair is put in order, so the corners may be given either way round.
    Room(uint32_t x1, uint32_t x2, uint32_t yceiling1, uint32_t yceiling2, uint32_t yfloor1,
         uint32_t yfloor2);
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    /// Sets the six edges as the constructor does and rebuilds the wall lines.
    void setEdges(uint32_t x1, uint32_t x2, uint32_t yceiling1, uint32_t yceiling2, uint32_t yfloor1,
                  uint32_t yfloor2);

    uint32_t x_left = 0, x_right = 0;
    uint32_t y_left_ceiling = 0, y_right_ceiling = 0;
    uint32_t y_left_floor = 0, y_right_floor = 0;
    /// Left wall, right wall, ceiling, floor: indexed by `wallDirection`.
    std::array<Line, 4> walls;
    const Line& ceiling() const { return walls[wall_ceiling]; }
    const Line& floor() const { return walls[wall_floor]; }

    /// A bent floor: x from the left wall, y upward from the floor's left end. Empty for a straight one.
    std::vector<std::pair<int32_t, int32_t>> floorpoints;

    /// The neighbour each door leads to; a door to the room itself is entered once.
    std::map<std::weak_ptr<Room>, std::shared_ptr<RoomDoor>, std::owner_less<std::weak_ptr<Room>>> doors;

    /// Values by `roomProperty`; all start as the integer 0.
    std::array<caosVar, rp_count> properties;
    /// Selects the room's CA rates.
    caosVar& type() { return properties[rp_type]; }
    const caosVar& type() const { return properties[rp_type]; }

    int32_t windx = 0, windy = 0;
    std::string music;
    int32_t id = 0;

    /// Current CA levels, 0 to 1 after a tick.
    std::array<float, caCount> ca{};
    /// What was fed into each CA since the last tick; during the tick, the new level.
    std::array<float, caCount> caIncoming{};

    /// Whether the point lies inside, walls, ceiling and floor included. Floor points are not used.
    bool containsPoint(float x, float y) const;
    /// The floor's y at x, following the floor points where they span x.
    float floorYAtX(float x) const;

    /// First pass of the CA step: decay, then the new level from the input, kept in `caIncoming`.
    void updateCALevels(const CARateTable& rates);
    /// Second pass: takes the new levels, raised by what flows in from the neighbours' new levels.
    void diffuseCA(const CARateTable& rates);
    /// Third pass: empties the input for the next tick.
    void resetCAInput() { caIncoming.fill(0.0f); }

    /// Outlines the room for the debug map: ceiling, floor, left and right wall, then the
    /// floor points; (ox, oy) is subtracted from every point.
    void drawBorders(RenderTarget& target, int32_t ox, int32_t oy, uint32_t colour) const;

private:
    /// The rates of the room's type, or null when the room has no integer type with rates.
    const std::map<uint32_t, CARates>* ratesOfType(const CARateTable& rates) const;
};
