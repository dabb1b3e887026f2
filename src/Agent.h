// Agents: every object in the world.
#pragma once

#include <cstdint>
#include <memory>

/// Every object in the world. Owned by the world's agent list and referred to
/// elsewhere through AgentRef.
class Agent : public std::enable_shared_from_this<Agent> {
public:
    Agent(unsigned char family, unsigned char genus, uint16_t species)
        : family(family), genus(genus), species(species) {}
    virtual ~Agent() = default;
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    unsigned char family;
    unsigned char genus;
    uint16_t species;

    bool isDying() const { return dying; }
    /// Marks the agent as dying: references treat it as gone from now on.
    virtual void kill() { dying = true; }
    /// The agent's unique id, -1 until one is assigned.
    int unid = -1;

protected:
    bool dying = false;
};
