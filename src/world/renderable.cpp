// Renderables and the drawing and hit-testing orders of the world's parts.
#include "world/renderable.h"

#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/CompoundPart.h"
#include "world/World.h"

namespace {
/// Planes compare signed in Sea-Monkeys mode and unsigned everywhere else, so that outside
/// Sea-Monkeys mode a negative plane lies in front of every other.
bool planeBelow(int32_t a, int32_t b) {
    if (engine.bmpsprites)
        return a < b;
    return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
}
} // namespace

bool RenderableZOrder::operator()(const renderable* a, const renderable* b) const {
    const int32_t pa = a->getZOrder(), pb = b->getZOrder();
    if (pa == pb) {
        const auto* parta = dynamic_cast<const CompoundPart*>(a);
        const auto* partb = dynamic_cast<const CompoundPart*>(b);
        // Of two parts in one plane, the one behind in hit-testing order is drawn first.
        if (parta && partb)
            return PartZOrder()(partb, parta);
    }
    return planeBelow(pa, pb);
}

bool PartZOrder::operator()(const CompoundPart* a, const CompoundPart* b) const {
    const Agent* owner = a->getParent();
    const Agent* other = b->getParent();
    if (owner == other)
        return a->creationNumber > b->creationNumber;
    const int32_t qa = owner->getZOrder(), qb = other->getZOrder();
    if (qa == qb)
        return static_cast<uint32_t>(a->getZOrder()) > static_cast<uint32_t>(b->getZOrder());
    return planeBelow(qb, qa);
}

renderable::~renderable() {
    if (renderSetEntry)
        world.renderSet.erase(*renderSetEntry);
}

void renderable::zapZOrder() {
    if (!renderSetEntry)
        return;
    world.renderSet.erase(*renderSetEntry);
    renderSetEntry.reset();
}

void renderable::addZOrder() {
    // A second entry would outlive the object in the set.
    renderable::zapZOrder();
    renderSetEntry = world.renderSet.insert(this);
}
