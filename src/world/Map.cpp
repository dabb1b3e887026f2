// The world map: ids, point lookups, doors, the wall-crossing walk and the CA tick.
#include "world/Map.h"

#include "engine/Engine.h"
#include "world/World.h"

#include <cmath>
#include <iostream>

// Holds the metarooms and rooms, finds them by id or by point, links rooms through doors, steps
// the cellular automata and traces movements across walls. A point lookup picks the metaroom first
// and then asks it for the room. A movement is traced by repeating the single-room wall search,
// each round starting at the last crossing in the room it led into.
Map::~Map() = default;

int32_t Map::addMetaRoom(std::unique_ptr<MetaRoom> metaroom) {
    int32_t id = nextMetaRoomId;
    // With base 0 and ids 0 and 1 taken, the result is 2 and the base becomes 3. Counting in
    // unsigned avoids signed overflow after 2147483647.
    while (getMetaRoom(id))
        id = static_cast<int32_t>(static_cast<uint32_t>(id) + 1);
    metaroom->id = id;
    metaroom->map = this;
    nextMetaRoomId = static_cast<int32_t>(static_cast<uint32_t>(id) + 1);
    // The move empties the local pointer, so the id and the back pointer have to be set before it.
    metarooms.push_back(std::move(metaroom));
    return id;
}

MetaRoom* Map::getMetaRoom(int32_t id) const {
    for (const auto& m : metarooms) {
        if (m->id == id)
            return m.get();
    }
    return nullptr;
}

std::shared_ptr<Room> Map::getRoom(int32_t id) const {
    for (const auto& r : rooms) {
        if (r->id == id)
            return r;
    }
    return nullptr;
}

MetaRoom* Map::metaRoomAt(uint32_t x, uint32_t y) const {
    for (const auto& m : metarooms) {
        // The sums are made in 64 bits so that a far edge beyond 4294967295 does not wrap round to
        // a small number.
        if (x >= m->x && y >= m->y && x <= uint64_t(m->x) + m->width && y <= uint64_t(m->y) + m->height)
            return m.get();
    }
    return nullptr;
}

uint32_t Map::truncateCoordinate(float v) {
    // The negated test also catches NaN, which fails both comparisons; converting such values to
    // an integer would be undefined. In range, -1.5 becomes -1 and so 4294967295.
    if (!(v >= -2147483648.0 && v < 2147483648.0))
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

std::shared_ptr<Room> Map::roomAt(float x, float y) const {
    MetaRoom* m = metaRoomAt(truncateCoordinate(x), truncateCoordinate(y));
    return m ? m->roomAt(x, y) : nullptr;
}

std::vector<std::shared_ptr<Room>> Map::roomsAt(float x, float y) const {
    MetaRoom* m = metaRoomAt(truncateCoordinate(x), truncateCoordinate(y));
    return m ? m->roomsAt(x, y) : std::vector<std::shared_ptr<Room>>();
}

void Map::reset() {
    metarooms.clear();
    rooms.clear();
}

void Map::setDoor(const std::shared_ptr<Room>& room1, const std::shared_ptr<Room>& room2, uint16_t perm) {
    // Looking in one room is enough because a new door is entered in both. The two maps share one
    // door object, so a changed permeability shows from either side.
    auto existing = room1->doors.find(room2);
    if (existing != room1->doors.end()) {
        existing->second->perm = perm;
        return;
    }
    auto door = std::make_shared<RoomDoor>();
    door->first = room1;
    door->second = room2;
    door->perm = perm;
    room1->doors[room2] = door;
    room2->doors[room1] = door;
}

void Map::tick() {
    if (engine.version == 3)
        tickCA(world.caRates);
}

void Map::tickCA(const CARateTable& rates) {
    // Every room's new level is worked out before any is taken in, so the order of the
    // rooms does not matter.
    for (const auto& m : metarooms) {
        for (const auto& r : m->rooms)
            r->updateCALevels(rates);
    }
    for (const auto& m : metarooms) {
        for (const auto& r : m->rooms)
            r->diffuseCA(rates);
    }
    for (const auto& m : metarooms) {
        for (const auto& r : m->rooms)
            r->resetCAInput();
    }
}

bool Map::findWallCrossing(Point source, Point target, const Room& room, WallCrossing& out, int perm) const {
    // Leaves out untouched, so the caller must have set out.where beforehand.
    if (source == target)
        return false;
    out.newRoom = nullptr;
    Line movement(source, target);

    // Distances are compared squared, so this start value passes over crossings more than 10000
    // units away.
    double best = 100000000.0;
    bool found = false;
    for (int i = 0; i < 4; i++) {
        const Line& wall = room.walls[static_cast<size_t>(i)];
        std::optional<Point> hit = wall.intersect(movement);
        if (!hit)
            continue;
        Point p = *hit;
        if (!movement.containsPoint(p)) {
            std::cout << "physics bug: intersect wasn't on movement line at (" << p.x << ", " << p.y << ")\n";
            std::cout << "room line: (" << wall.start.x << ", " << wall.start.y << ") to "
                      << "(" << wall.end.x << ", " << wall.end.y << ")\n";
            std::cout << "movement line: (" << source.x << ", " << source.y << ") to "
                      << "(" << target.x << ", " << target.y << ")\n";
            return false;
        }
        double dy = double(p.y) - source.y, dx = double(p.x) - source.x;
        double d = dy * dy + dx * dx;
        if (d > best)
            continue;

        // Half a unit past the crossing, in the direction of motion, tells which side it leads to.
        Point q = p;
        if (target.x > source.x)
            q.x += 0.5f;
        else if (target.x < source.x)
            q.x -= 0.5f;
        if (target.y > source.y)
            q.y += 0.5f;
        else if (target.y < source.y)
            q.y -= 0.5f;
        // The movement only touches the wall or enters through it. This also skips the wall a walk
        // has just come through, which the next room may report again at distance 0.
        if (room.containsPoint(q.x, q.y))
            continue;

        std::shared_ptr<Room> beyond;
        bool throughDoor = false;
        for (const auto& [key, door] : room.doors) {
            std::shared_ptr<Room> neighbour = key.lock();
            if (!neighbour || !neighbour->containsPoint(q.x, q.y))
                continue;
            throughDoor = true;
            // A door that is too tight leaves beyond null, and throughDoor then prevents the map
            // lookup from opening the way: permeability 50 stops a walk that asks for 100.
            if (door->perm >= perm)
                beyond = neighbour;
            break;
        }
        if (!throughDoor)
            beyond = roomAt(q.x, q.y);

        if (!roomAt(p.x, p.y))
            return false;

        // Overwritten by each later crossing that is as near or nearer, so the nearest one remains
        // after the loop.
        out.where = p;
        out.wall = wall;
        out.direction = i;
        out.newRoom = beyond;
        best = d;
        found = true;
    }
    if (found)
        return true;
    out.where = room.containsPoint(target.x, target.y) ? target : source;
    return false;
}

bool Map::moveThroughRooms(Point source, Point target, std::shared_ptr<Room>& room, WallCrossing& out,
                           int perm) const {
    out.where = source;
    while (true) {
        // The source is passed by value, so the search can write out.where while still measuring
        // from the old point.
        bool hit = findWallCrossing(out.where, target, *room, out, perm);
        if (hit && !out.newRoom)
            return true;
        // Only the seam of a wrapping metaroom leads from a room back into itself (one room
        // spans the whole width). Its walls lie on this side of the seam, so it would show the
        // same crossing again without end: the walk ends at the seam, unblocked, as it does
        // when another room lies beyond it.
        if (hit && out.newRoom == room)
            return false;
        // A crossing exactly at the target ends the walk with room still the one on the near side.
        if (hit && !(out.where == target)) {
            room = out.newRoom;
            continue;
        }
        return false;
    }
}
