// The creature agent whose body is an ordinary compound agent driven by its scripts.
#pragma once

#include "creatures/CreatureAgent.h"
#include "world/CompoundAgent.h"

#include <cstdint>
#include <string>

/// A creature without a skeleton: its parts, walking and looks are left to its scripts.
/// The model is attached afterwards with `attachCreature`, as for any creature agent.
class CompoundCreature : public CompoundAgent, public CreatureAgent {
public:
    /// Genus and species 0, part 0 from the sprite file as NEW: COMP makes it; the image
    /// count is not used.
    CompoundCreature(unsigned char family, int32_t plane, const std::string& spritefile, uint32_t firstimage,
                     uint32_t imagecount);
    ~CompoundCreature() override;

    /// The compound agent's tick, whose parts keep animating while the agent is paused; the
    /// creature itself only lives while it is not.
    void tick() override;
    Agent* asAgent() override { return this; }
};
