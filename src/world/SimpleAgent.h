// Simple agents: agents drawn by exactly one sprite part.
#pragma once

#include "world/Agent.h"
#include "world/CompoundPart.h"

#include <memory>
#include <string>

/// An agent with one dull part (id 0, at the agent's position, plane 0).
class SimpleAgent : public Agent {
public:
    /// A missing sprite or a bad first image throws caosException.
    SimpleAgent(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
                const std::string& spritefile, uint32_t firstimage);
    ~SimpleAgent() override;

    /// The one part, whatever the id.
    CompoundPart* part(unsigned int id) override;
    /// Animates the part unless paused, then the agent's own tick.
    void tick() override;
    /// Re-sorts the part under the new plane.
    void setZOrder(int32_t plane) override;

protected:
    std::unique_ptr<DullPart> ourPart;
};
