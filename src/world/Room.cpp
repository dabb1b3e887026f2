// Rooms: edges and wall lines, point tests, bent floors and the per-room CA step.
#include "world/Room.h"

#include <algorithm>

// Keeps a room's edges and wall lines in step and runs two passes of its CA step. The point and
// floor queries read those lines, so edges must change through `setEdges`, not by writing the
// fields. In a CA tick `updateCALevels` leaves the new level in `caIncoming`, and `diffuseCA`
// reads that array in the neighbours too. Joined rooms must therefore all finish the first pass
// before one starts the second, and keep their input until all have diffused.
Room::Room(uint32_t x1, uint32_t x2, uint32_t yceiling1, uint32_t yceiling2, uint32_t yfloor1,
           uint32_t yfloor2) {
    setEdges(x1, x2, yceiling1, yceiling2, yfloor1, yfloor2);
}

void Room::setEdges(uint32_t x1, uint32_t x2, uint32_t yceiling1, uint32_t yceiling2, uint32_t yfloor1,
                    uint32_t yfloor2) {
    x_left = std::min(x1, x2);
    x_right = std::max(x1, x2);
    y_left_ceiling = std::min(yceiling1, yfloor1);
    y_left_floor = std::max(yceiling1, yfloor1);
    y_right_ceiling = std::min(yceiling2, yfloor2);
    y_right_floor = std::max(yceiling2, yfloor2);

    auto pt = [](uint32_t x, uint32_t y) { return Point(static_cast<float>(x), static_cast<float>(y)); };
    walls[wall_left] = Line(pt(x_left, y_left_ceiling), pt(x_left, y_left_floor));
    walls[wall_right] = Line(pt(x_right, y_right_ceiling), pt(x_right, y_right_floor));
    walls[wall_ceiling] = Line(pt(x_left, y_left_ceiling), pt(x_right, y_right_ceiling));
    walls[wall_floor] = Line(pt(x_left, y_left_floor), pt(x_right, y_right_floor));
}

// The x test comes first because the ceiling and floor lines are only meaningful between the
// walls. A point on a wall shared by two rooms is inside both.
bool Room::containsPoint(float x, float y) const {
    if (x < static_cast<float>(x_left) || x > static_cast<float>(x_right))
        return false;
    return y <= floor().pointAtX(x).y && y >= ceiling().pointAtX(x).y;
}

float Room::floorYAtX(float x) const {
    if (floorpoints.size() >= 2) {
        float left = static_cast<float>(x_left);
        for (size_t i = 1; i < floorpoints.size(); i++) {
            // A joint belongs to the segment on its left. An x in no segment falls through to the
            // straight floor.
            if (x > left + static_cast<float>(floorpoints[i].first))
                continue;
            if (x < left + static_cast<float>(floorpoints[i - 1].first))
                break;
            // Heights count up from the floor's left end; the line runs in room-local y.
            float height = static_cast<float>(y_left_floor) - static_cast<float>(y_left_ceiling);
            // With the left ceiling at 100 and left floor at 200, a floor point 20 up has local y
            // 80, giving world y 180.
            Line segment(Point(static_cast<float>(floorpoints[i - 1].first),
                               height - static_cast<float>(floorpoints[i - 1].second)),
                         Point(static_cast<float>(floorpoints[i].first),
                               height - static_cast<float>(floorpoints[i].second)));
            return segment.pointAtX(x - left).y + static_cast<float>(y_left_ceiling);
        }
    }
    return floor().pointAtX(x).y;
}

// The result points into the caller's table.
const std::map<uint32_t, CARates>* Room::ratesOfType(const CARateTable& rates) const {
    if (!type().hasInt())
        return nullptr;
    auto it = rates.find(static_cast<uint32_t>(type().getInt()));
    return it == rates.end() ? nullptr : &it->second;
}

void Room::updateCALevels(const CARateTable& rates) {
    const auto* ours = ratesOfType(rates);
    if (!ours)
        return;
    for (uint32_t i = 0; i < caCount; i++) {
        auto entry = ours->find(i);
        if (entry == ours->end())
            continue;
        const CARates& r = entry->second;
        // Level 0.5 with loss 0.2 decays to 0.4; input 0.8 with gain 0.5 then gives 0.6. A smaller
        // input never pulls the level down.
        ca[i] -= ca[i] * r.loss;
        float input = std::clamp(caIncoming[i], 0.0f, 1.0f);
        if (input > ca[i])
            caIncoming[i] = std::min(1.0f, (input - ca[i]) * r.gain + ca[i]);
        else
            caIncoming[i] = ca[i];
    }
}

void Room::diffuseCA(const CARateTable& rates) {
    const auto* ours = ratesOfType(rates);
    if (!ours)
        return;
    std::array<float, caCount> diffusion{};
    for (uint32_t i = 0; i < caCount; i++) {
        ca[i] = caIncoming[i];
        auto entry = ours->find(i);
        if (entry != ours->end())
            diffusion[i] = entry->second.diffusion;
    }
    for (const auto& [key, door] : doors) {
        // The room may be either end of the door, so take the other one.
        std::shared_ptr<Room> neighbour = door->first.lock();
        if (neighbour.get() == this)
            neighbour = door->second.lock();
        if (!neighbour)
            continue;
        float open = static_cast<float>(door->perm) / 100.0f;
        for (int i = 0; i < caCount; i++) {
            // Uses this room's diffusion rate, not the neighbour's. Inflows don't add up: the
            // strongest wins, and only if above the room's own level.
            float v = open * (diffusion[i] * neighbour->caIncoming[i]);
            v = std::min(v, 1.0f);
            if (v > ca[i])
                ca[i] = v;
        }
    }
}
