// Agent carrying: picking agents up and putting them down, the points by which they are
// held, and what a dropped agent does (falling, boarding a vehicle, finding a place to stand).
#include "world/Agent.h"

#include "engine/Engine.h"
#include "world/CompoundPart.h"
#include "world/PointerAgent.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
/// The pose that carry and carried points are stored under: base + pose of a sprite part 0,
/// else 0.
unsigned int poseKey(Agent& agent) {
    if (const auto* sprite = dynamic_cast<const SpritePart*>(agent.part(0)))
        return sprite->getBase() + sprite->getPose();
    return 0;
}

Point pointFor(const std::map<unsigned int, std::pair<int32_t, int32_t>>& points, unsigned int pose) {
    auto found = points.find(pose);
    if (found == points.end())
        return Point(0.0f, 0.0f);
    return Point(static_cast<float>(found->second.first), static_cast<float>(found->second.second));
}
} // namespace

bool Agent::addCarried(AgentRef agent) {
    std::shared_ptr<Agent> a = agent.lock();
    if (!a || wouldCloseLoop(*a))
        return false;
    if (std::shared_ptr<Agent> vehicle = a->invehicle.lock())
        vehicle->dropCarried(agent);
    // Taken from another carrier (the hand takes things from creatures): that one lets go
    // first, so that no two agents hold it.
    if (std::shared_ptr<Agent> previous = a->carriedby.lock();
        previous && previous.get() != this && previous->carrying == AgentRef(a.get()))
        previous->dropCarried(agent);
    carry(agent);
    a->setZOrder(a->zorder);
    if (engine.version >= 3)
        queueScript(124, agent);
    return true;
}

bool Agent::wouldCloseLoop(const Agent& agent) const {
    // Walk up from this agent through everything that holds it: the agent carrying it and
    // the vehicle it rides in, and what holds those. The agents seen so far end the walk
    // round a loop that is already there, which would otherwise never end.
    std::vector<const Agent*> pending{this}, seen;
    while (!pending.empty()) {
        const Agent* holder = pending.back();
        pending.pop_back();
        if (holder == &agent)
            return true;
        if (std::find(seen.begin(), seen.end(), holder) != seen.end())
            continue;
        seen.push_back(holder);
        for (const AgentRef* link : {&holder->carriedby, &holder->invehicle})
            if (const Agent* next = link->alive())
                pending.push_back(next);
    }
    return false;
}

void Agent::dropCarried(AgentRef agent) {
    std::shared_ptr<Agent> a = agent.lock();
    if (!a || !drop(agent))
        return;
    a->setZOrder(a->zorder);
    if (engine.version >= 3)
        queueScript(125, agent);
}

void Agent::carry(AgentRef agent) {
    std::shared_ptr<Agent> a = agent.lock();
    if (!a)
        return;
    if (carrying)
        dropCarried(carrying);
    // Let go inside a vehicle, by its carrier or by this agent just now, it has boarded that
    // vehicle; it leaves it again, as nothing is carried and riding at once.
    if (std::shared_ptr<Agent> vehicle = a->invehicle.lock())
        vehicle->dropCarried(agent);
    carrying = agent;
    a->carriedby = AgentRef(this);
    adjustCarried(0.0f, 0.0f);
}

bool Agent::drop(AgentRef agent) {
    std::shared_ptr<Agent> a = agent.lock();
    if (!a || carrying.alive() != a.get())
        return false;
    a->beDropped();
    carrying.clear();
    return true;
}

Point Agent::carryPoint() {
    return pointFor(carry_points, poseKey(*this));
}

Point Agent::carriedPoint() {
    const unsigned int pose = poseKey(*this);
    if (carried_points.find(pose) != carried_points.end())
        return pointFor(carried_points, pose);
    // The c2e games hold an agent without a carried point by the middle of its top edge.
    if (engine.version >= 3)
        if (auto* sprite = dynamic_cast<SpritePart*>(part(0)))
            return Point(static_cast<float>(sprite->getWidth() / 2), 0.0f);
    return Point(0.0f, 0.0f);
}

void Agent::adjustCarried(float, float) {
    std::shared_ptr<Agent> carried = carrying.lock();
    if (!carried)
        return;
    // The old games hold things a little below the hand's middle.
    int32_t below = 0;
    if (engine.version < 3 && world.hand == this) {
        CompoundPart* handPart = part(0);
        const int32_t height = handPart ? handPart->getHeight() : 0;
        below = height / 2 - (engine.version == 1 ? 3 : 2);
    }
    const Point held = carryPoint(), by = carried->carriedPoint();
    // Placed even when both offsets are 0, so that the carried agent always follows.
    carried->moveTo(x + held.x - by.x, y + static_cast<float>(below) + held.y - by.y, true);
}

void Agent::beDropped() {
    std::shared_ptr<Agent> carrier = carriedby.lock();
    const bool wasRiding = static_cast<bool>(invehicle);
    carriedby.clear();
    invehicle.clear();
    setZOrder(zorder);
    falling = true;

    // Dropped inside the cabin its carrier rides in: it rides there too.
    if (carrier)
        if (std::shared_ptr<Agent> vehicle = carrier->invehicle.lock()) {
            vehicle->addCarried(AgentRef(this));
            if (invehicle)
                return;
        }

    if (!wasRiding) {
        const Point size = partSize();
        const float centreX =
            static_cast<float>(static_cast<int32_t>(x + static_cast<float>(int32_t(size.x) / 2)));
        const float centreY =
            static_cast<float>(static_cast<int32_t>(y + static_cast<float>(int32_t(size.y) / 2)));
        for (const std::shared_ptr<Agent>& entry : world.agents) {
            auto* vehicle = dynamic_cast<Vehicle*>(entry.get());
            if (!vehicle || vehicle->isDying())
                continue;
            if (centreX >= static_cast<float>(vehicle->cabinleft) + vehicle->x &&
                centreX <= static_cast<float>(vehicle->cabinright) + vehicle->x &&
                centreY >= static_cast<float>(vehicle->cabintop) + vehicle->y &&
                centreY <= static_cast<float>(vehicle->cabinbottom) + vehicle->y) {
                vehicle->addCarried(AgentRef(this));
                if (invehicle)
                    return;
            }
        }
    }

    // C1 agents land on a floor through their drop event instead.
    if (engine.version >= 2)
        tryMoveToPlaceAround(x, y);
}
