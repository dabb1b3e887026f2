// The world map: metarooms, rooms, doors, the walk of a movement through the rooms and the CA tick.
#pragma once

#include "world/Line.h"
#include "world/MetaRoom.h"
#include "world/Room.h"

#include <cstdint>
#include <memory>
#include <vector>

/// What a wall-crossing walk found.
struct WallCrossing {
    /// The room on the far side of the wall; null when it cannot be entered or there is none.
    std::shared_ptr<Room> newRoom;
    /// Where the walk stopped.
    Point where;
    Line wall;
    int direction = -1;
};

class Map {
public:
    Map() = default;
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    /// The size of the world plane; nothing else is bound by it.
    int32_t width = 0, height = 0;
    /// Owned, in the order added.
    std::vector<std::unique_ptr<MetaRoom>> metarooms;
    /// The rooms of every metaroom, in the order added.
    std::vector<std::shared_ptr<Room>> rooms;
    /// The id the next room gets; ids in use are not skipped.
    int32_t nextRoomId = 0;
    /// The lowest id the next metaroom may get.
    int32_t nextMetaRoomId = 0;

    /// Takes the metaroom over, giving it the lowest id from `nextMetaRoomId` up that no
    /// metaroom holds, and moves the base past it.
    int32_t addMetaRoom(std::unique_ptr<MetaRoom> metaroom);
    /// The first metaroom or room with the id, or null.
    MetaRoom* getMetaRoom(int32_t id) const;
    std::shared_ptr<Room> getRoom(int32_t id) const;
    size_t getMetaRoomCount() const { return metarooms.size(); }

    /// The first metaroom, in the order added, that holds the point; all four edges belong to it.
    MetaRoom* metaRoomAt(uint32_t x, uint32_t y) const;
    /// A world coordinate truncated to an integer, its low 32 bits taken as an unsigned
    /// number; a value outside the int range gives 0x80000000, which lies in no metaroom.
    static uint32_t truncateCoordinate(float v);
    /// The metaroom at the point truncated, then its room at the point itself.
    std::shared_ptr<Room> roomAt(float x, float y) const;
    std::vector<std::shared_ptr<Room>> roomsAt(float x, float y) const;

    /// Destroys every metaroom and forgets every room; the size and id bases stay.
    void reset();

    /// Sets the permeability of the door between two rooms, making the door, entered in
    /// both rooms' maps, when there is none.
    static void setDoor(const std::shared_ptr<Room>& room1, const std::shared_ptr<Room>& room2,
                        uint16_t perm);

    /// Runs the room cellular automata once with the world's rates; only in the c2e games.
    void tick();
    /// The three passes of the CA step over every room of every metaroom.
    void tickCA(const CARateTable& rates);

    /// Where a straight movement from `source` to `target` that starts in `room` first
    /// leaves it. True when a wall is crossed; `out` then tells where, which wall, and the
    /// room beyond: a door-linked neighbour only when the door's permeability is at least
    /// `perm`, else whatever room the map has there. False when nothing is crossed (where is
    /// the target when the room holds it, else the source) or the geometry is inconsistent.
    bool findWallCrossing(Point source, Point target, const Room& room, WallCrossing& out, int perm) const;
    /// Follows the movement through every room it can enter. True when it is stopped at a
    /// wall: `out.where` and `out.wall` say where, and `room` is the room it stopped in. False
    /// when it reached the target (or ended early at `out.where`, such as at the seam of a
    /// wrapping metaroom).
    bool moveThroughRooms(Point source, Point target, std::shared_ptr<Room>& room, WallCrossing& out,
                          int perm) const;
};
