// A skeletal creature's physics: the lower foot stays on the room floors while the creature
// stands and walks, and a falling C2 or c2e creature is handed to the common physics.
#include "creatures/SkeletalCreature.h"

#include "engine/Engine.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"
#include "world/World.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace {
// A C2 integer property as the foot physics compares it; anything else counts as 0.
int32_t footInt(const caosVar& v) {
    return v.hasDecimal() ? v.getInt() : 0;
}
} // namespace

void SkeletalCreature::physicsTick() {
    if (engine.version >= 2 && falling) {
        if (engine.version == 2 || validInRoomSystem())
            Agent::physicsTick();
        else
            falling = false;
    }
    if ((engine.version == 1 || !falling) && !carriedby && !invehicle)
        footPhysics();
    else
        downFootRoom.reset();
}

std::shared_ptr<Room> SkeletalCreature::neighbourForFoot(float footX, float footY) const {
    std::shared_ptr<Room> best;
    float bestDistance = 10000.0f;
    const int32_t agentSize = footInt(size);
    for (const auto& [weak, door] : downFootRoom->doors) {
        std::shared_ptr<Room> room = weak.lock();
        if (!room || footX < static_cast<float>(room->x_left) || footX > static_cast<float>(room->x_right))
            continue;
        // A C2 creature does not fit through a door narrower than itself.
        if (engine.version == 2 && door->perm < agentSize)
            continue;
        const float distance = std::fabs(room->floorYAtX(footX) - footY);
        if (distance < bestDistance) {
            best = room;
            bestDistance = distance;
        }
    }
    return best;
}

void SkeletalCreature::footPhysics() {
    footPhysics(true);
}

void SkeletalCreature::footPhysics(bool mayRefind) {
    MetaRoom* metaroom = world.map.metaRoomAt(Map::truncateCoordinate(x), Map::truncateCoordinate(y));
    if (!metaroom)
        return;
    const unsigned int foot = downFoot();
    float footX = x + static_cast<float>(attachPointX(foot, 1));
    float footY = y + static_cast<float>(attachPointY(foot, 1));

    std::shared_ptr<Room> room;
    if (downFootRoom) {
        if (footX >= static_cast<float>(downFootRoom->x_left) &&
            footX <= static_cast<float>(downFootRoom->x_right))
            room = downFootRoom;
        else
            room = neighbourForFoot(footX, footY);
    } else {
        room = bestRoomAt(footX, footY, 3, metaroom, nullptr);
        if (!room) {
            // A foot a little below every room finds the room above it.
            for (int up = 1; up <= 500 && !room; up++) {
                room = metaroom->roomAt(footX, footY - static_cast<float>(up));
                if (room)
                    footY = footY - static_cast<float>(up) - 1.0f;
            }
        }
    }

    const bool changed = downFootRoom && room != downFootRoom;
    const bool hadRoom = static_cast<bool>(downFootRoom);
    downFootRoom = room;

    if (!room) {
        const float lastX = static_cast<float>(lastFootX - attachPointX(foot, 1));
        const float lastY = static_cast<float>(lastFootY - attachPointY(foot, 1));
        if (std::fabs(x - lastX) > 50.0f || std::fabs(y - lastY) > 50.0f) {
            // Moved far away, by a script for instance: look for a room at the new place.
            room = mayRefind ? bestRoomAt(footX, footY, 3, metaroom, nullptr) : nullptr;
            if (room) {
                // Once only: a room that does not span the foot (across a wrapping edge)
                // would be found again and again.
                downFootRoom = room;
                footPhysics(false);
            } else if (!outOfRoomSystemReported) {
                // Said once until the foot stands in a room again, not on every tick.
                std::cerr << "Creature out of room system at (" << footX << ", " << footY << ")!"
                          << std::endl;
                outOfRoomSystemReported = true;
            }
            return;
        }
        // A small step out of every room: back to where the foot last stood.
        moveTo(lastX, y);
        footX = static_cast<float>(lastFootX);
        footY = static_cast<float>(lastFootY);
        room = metaroom->roomAt(footX, footY);
        queueScript(6);
        if (!room) {
            std::cerr << "no down foot room! (" << footX << ", " << footY << ")" << std::endl;
            return;
        }
        downFootRoom = room;
    }
    outOfRoomSystemReported = false;

    float floorY = room->floorYAtX(footX);
    if (engine.version == 2 && hadRoom && y > floorY)
        floorY = room->floor().pointAtX(footX).y;

    // The down foot goes onto the floor. Its own offset is used rather than footY, which the
    // searches above may have replaced by a point inside the room.
    const float newY = floorY - static_cast<float>(attachPointY(foot, 1));
    if (engine.version >= 2 && changed && std::fabs(y - newY) > 20.0f) {
        falling = true;
        return;
    }
    moveTo(x, newY);
    lastFootX = static_cast<int32_t>(footX);
    lastFootY = static_cast<int32_t>(footY);

    if (engine.version == 3) {
        // A floor door as permeable as the creature lets it drop through.
        std::shared_ptr<Room> below = world.map.roomAt(footX, static_cast<float>(room->y_left_floor) + 1.0f);
        if (below) {
            auto door = room->doors.find(below);
            if (door != room->doors.end() && door->second->perm >= perm)
                falling = true;
        }
    }
}
