// Perception: sight through the room system, touching boxes and the room of an agent.
#include "world/Perception.h"

#include "world/Agent.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/World.h"

namespace {

/// Where the looker stands: its centre, and the metaroom and room there.
struct Viewpoint {
    Point centre;
    MetaRoom* metaroom = nullptr;
    std::shared_ptr<Room> room;
};

Viewpoint viewpointOf(Agent& looker) {
    Viewpoint v;
    v.centre = agentCentre(looker);
    v.metaroom =
        world.map.metaRoomAt(Map::truncateCoordinate(v.centre.x), Map::truncateCoordinate(v.centre.y));
    v.room = world.map.roomAt(v.centre.x, v.centre.y);
    return v;
}

bool sightTest(Agent& looker, const Viewpoint& from, Agent& target) {
    if (&looker == &target)
        return false;
    Point t = agentCentre(target);
    if (world.map.metaRoomAt(Map::truncateCoordinate(t.x), Map::truncateCoordinate(t.y)) != from.metaroom)
        return false;
    if (!world.map.roomAt(t.x, t.y))
        return false;

    const Point& s = from.centre;
    double dx = double(t.x) - double(s.x), dy = double(t.y) - double(s.y);
    float range = looker.range.getFloat();
    if (dy * dy + dx * dx > range * range)
        return false;

    // Seen when the walk along the line of sight gets all the way to the target; whether
    // the walk reports a wall is of no interest, only where it ended.
    std::shared_ptr<Room> room = from.room;
    WallCrossing out;
    world.map.moveThroughRooms(s, t, room, out, looker.perm);
    return out.where == t;
}

bool matches(int wanted, int value) {
    return wanted == 0 || wanted == value;
}

} // namespace

Point agentSize(Agent& agent) {
    return agent.partSize();
}

Point agentCentre(Agent& agent) {
    Point size = agentSize(agent);
    return Point(agent.x + size.x * 0.5f, agent.y + size.y * 0.5f);
}

bool agentCanSee(Agent& looker, Agent& target) {
    Viewpoint from = viewpointOf(looker);
    if (!from.metaroom || !from.room)
        return false;
    return sightTest(looker, from, target);
}

std::vector<std::shared_ptr<Agent>> visibleAgents(Agent& looker, int family, int genus, int species) {
    std::vector<std::shared_ptr<Agent>> seen;
    Viewpoint from = viewpointOf(looker);
    if (!from.metaroom || !from.room)
        return seen;
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (!agent)
            continue;
        if (!matches(species, agent->species) || !matches(genus, agent->genus) ||
            !matches(family, agent->family))
            continue;
        if (sightTest(looker, from, *agent))
            seen.push_back(agent);
    }
    return seen;
}

bool boxesTouching(Point aCorner, Point aSize, Point bCorner, Point bSize) {
    // The box further right (or down) must start no further than the other one's far edge.
    bool horizontal =
        bCorner.x >= aCorner.x ? bCorner.x <= aCorner.x + aSize.x : aCorner.x <= bCorner.x + bSize.x;
    bool vertical =
        bCorner.y >= aCorner.y ? bCorner.y <= aCorner.y + aSize.y : aCorner.y <= bCorner.y + bSize.y;
    return horizontal && vertical;
}

bool agentsTouching(Agent& a, Agent& b) {
    if (&a == &b)
        return false;
    return boxesTouching(Point(a.x, a.y), agentSize(a), Point(b.x, b.y), agentSize(b));
}

std::shared_ptr<Room> roomOfAgent(Agent& agent) {
    MetaRoom* m = world.map.metaRoomAt(Map::truncateCoordinate(agent.x), Map::truncateCoordinate(agent.y));
    if (!m)
        return nullptr;
    Point centre = agentCentre(agent);
    return m->roomAt(centre.x, centre.y);
}
