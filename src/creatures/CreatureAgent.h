// The base that binds a creature's model to the agent that carries it in the world.
#pragma once

#include <memory>

class Agent;
class Creature;

/// Mixed into every creature body agent beside its agent class. The agent code tests
/// agents for it: creatures are never autokilled, and their BHVR bits decide which events
/// they may send.
class CreatureAgent {
public:
    /// Out of line, like the destructor: only the source file sees the whole model class.
    CreatureAgent();
    virtual void onBirth() {}
    virtual void onLifeStageChange() {}
    virtual void onDeath() {}
    /// The agent this creature agent is part of.
    virtual Agent* asAgent() = 0;
    virtual ~CreatureAgent();

    /// The creature model; null until one is attached.
    Creature* getCreature() const { return creature.get(); }

protected:
    std::unique_ptr<Creature> creature;
};
