// The compound creature: a compound agent that carries a creature model.
#include "creatures/CompoundCreature.h"

#include "creatures/Creature.h"

CompoundCreature::CompoundCreature(unsigned char family, int32_t plane, const std::string& spritefile,
                                   uint32_t firstimage, uint32_t /*imagecount*/)
    : CompoundAgent(family, 0, 0, plane, spritefile, firstimage) {}

// The creature base goes first, the compound agent with its parts after it.
CompoundCreature::~CompoundCreature() = default;

void CompoundCreature::tick() {
    // The compound agent stops its parts while paused; a creature's body keeps animating,
    // only the creature stops living.
    if (paused && !isDying()) {
        for (const auto& p : parts)
            p->tick();
    }
    CompoundAgent::tick();
    if (!paused && !isDying())
        tickCreature();
}
