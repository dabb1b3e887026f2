// World services over the parts of all agents: keyboard focus and finding the part or agent
// at a point.
#include "world/World.h"

#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/CompoundPart.h"
#include "world/PointerAgent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
/// A distance from an agent's corner, truncated towards zero; far-off points saturate.
int64_t offsetFrom(unsigned int point, float corner) {
    const double d = std::trunc(static_cast<double>(static_cast<float>(point) - corner));
    if (std::isnan(d))
        return INT64_MAX;
    return static_cast<int64_t>(std::clamp(d, -1e15, 1e15));
}
} // namespace

void World::setFocus(CompoundPart* part) {
    if (std::shared_ptr<Agent> agent = focusAgent.lock()) {
        CompoundPart* focused = agent->part(static_cast<unsigned int>(focusPartId));
        if (focused && focused->canGainFocus())
            focused->loseFocus();
    }
    if (part) {
        part->gainFocus();
        focusAgent = AgentRef(part->getParent());
        focusPartId = static_cast<int32_t>(part->id);
    } else {
        focusAgent.clear();
    }
}

CompoundPart* World::partAt(unsigned int x, unsigned int y, bool obeyTransparency, bool needsMouseable,
                            bool needsActivateable) {
    Agent* solid = nullptr;
    if (!obeyTransparency)
        solid = agentAt(x, y, true, needsMouseable);

    const MetaRoom* metaroom = map.metaRoomAt(x, y);
    for (CompoundPart* part : partsFrontToBack) {
        Agent* agent = part->getParent();
        if (agent == hand)
            continue;

        const int64_t dx = offsetFrom(x, agent->x), dy = offsetFrom(y, agent->y);
        const int64_t width = part->getWidth(), height = part->getHeight();
        // Both bounds are inclusive: the column and row just past the part still hit. In a
        // wrapping metaroom a part drawn across the seam is also hit past the left edge.
        auto across = [&](int64_t ox) { return part->x <= ox && ox <= part->x + width; };
        int64_t rx = dx;
        if (metaroom && metaroom->wraps && across(dx + metaroom->width))
            rx = dx + metaroom->width;
        else if (!across(dx))
            continue;
        if (dy < part->y || dy > part->y + height)
            continue;

        if (obeyTransparency) {
            auto* sprite = dynamic_cast<SpritePart*>(part);
            if (sprite && sprite->isTransparent()) {
                if (engine.version < 3)
                    continue;
                if (sprite->transparentAt(static_cast<int32_t>(rx - part->x),
                                          static_cast<int32_t>(dy - part->y)))
                    continue;
            }
        }
        if (needsMouseable && !(agent->attr & Agent::attrMouseable))
            continue;
        if (needsActivateable && !part->canClick())
            continue;

        if (obeyTransparency || agent == solid)
            return part;
    }
    return nullptr;
}

Agent* World::agentAt(unsigned int x, unsigned int y, bool obeyTransparency, bool needsMouseable) {
    CompoundPart* part = partAt(x, y, obeyTransparency, needsMouseable, false);
    return part ? part->getParent() : nullptr;
}
