// Agent movement: moving an agent and the agents floating relative to it, and floating
// to a place relative to its anchor.
#include "world/Agent.h"

#include "engine/Engine.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/World.h"

#include <algorithm>
#include <vector>

namespace {
/// The agents whose floated, carried or riding agents are being moved, outermost first.
/// Scripts can make two agents float relative to each other; each agent of such a loop
/// moves once.
std::vector<const Agent*> movingFloated;
} // namespace

void Agent::moveTo(float newX, float newY, bool force) {
    // Reached again through its own floated agents: it has moved already.
    if (std::find(movingFloated.begin(), movingFloated.end(), this) != movingFloated.end())
        return;
    placed = true;
    if (carriedby && !force)
        return;
    const float dx = newX - x, dy = newY - y;
    x = newX;
    y = newY;

    // The old games have one metaroom, and its right edge joins its left edge.
    if (engine.version < 3 && dx != 0.0f && world.map.getMetaRoomCount() > 0) {
        const MetaRoom& m = *world.map.metarooms.front();
        const float left = static_cast<float>(m.x), width = static_cast<float>(m.width);
        if (x < left)
            x += width;
        else if (x > left + width)
            x -= width;
    }

    // Floated agents follow the requested change, not the wrapped one. Copied, because a
    // move may run code that changes the list. The carried agent and a vehicle's passengers
    // follow too, still under the guard, so a loop of links moves each agent once.
    movingFloated.push_back(this);
    std::vector<AgentRef> followers = floated;
    for (const AgentRef& ref : followers)
        if (std::shared_ptr<Agent> follower = ref.lock())
            follower->moveTo(follower->x + dx, follower->y + dy, false);
    adjustCarried(dx, dy);
    movingFloated.pop_back();
}

void Agent::floatTo(float offsetX, float offsetY) {
    if (const Agent* anchor = floatingagent.alive())
        moveTo(anchor->x + offsetX, anchor->y + offsetY);
    else
        moveTo(static_cast<float>(engine.camera->x) + offsetX,
               static_cast<float>(engine.camera->y) + offsetY);
}
