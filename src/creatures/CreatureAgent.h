// The base that binds a creature's model to the agent that carries it in the world.
#pragma once

class Agent;

/// Mixed into every creature body agent beside its agent class. The agent code tests
/// agents for it: creatures are never autokilled, and their BHVR bits decide which events
/// they may send.
class CreatureAgent {
public:
    virtual void onBirth() {}
    virtual void onLifeStageChange() {}
    virtual void onDeath() {}
    /// The agent this creature agent is part of.
    virtual Agent* asAgent() = 0;
    virtual ~CreatureAgent();
};
