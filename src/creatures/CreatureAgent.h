// The base that binds a creature's model to the agent that carries it in the world.
#pragma once

#include "caos/AgentRef.h"

#include <memory>

class Agent;
class Creature;
class c2eCreature;
class oldCreature;

/// Mixed into every creature body agent beside its agent class. The agent code tests
/// agents for it: creatures are never autokilled, and their BHVR bits decide which events
/// they may send. It owns the model and holds the walking and approach state of the body.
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

    /// Binds a new model: genome slot 0, the classifier's species by sex, the default voice.
    void attachCreature(std::unique_ptr<Creature> c);
    /// One tick of the model; the body calls it from its own tick.
    void tickCreature();

    /// Stops walking and heads for the target.
    void startApproach(AgentRef target);
    void startWalking() { walking = true; }
    void stopWalking() { walking = false; }
    AgentRef getApproachTarget() const { return approachTarget; }

    /// The creature model; null until one is attached.
    Creature* getCreature() const { return creature.get(); }
    /// 0-3, for the body's pose strings.
    int getFaceCode() const { return faceCode; }
    void setFaceCode(int code) { faceCode = code; }
    bool isWalking() const { return walking; }
    bool isApproaching() const { return approaching; }
    void setApproaching(bool a) { approaching = a; }

protected:
    std::unique_ptr<Creature> creature;
    int faceCode = 0;
    bool walking = false;
    bool approaching = false;
    AgentRef approachTarget;
};

/// The c2e model of an agent that carries a creature; null for any other agent or model,
/// and for null.
c2eCreature* asC2eCreature(Agent* a);
/// The C1 or C2 model of an agent that carries a creature; null otherwise.
oldCreature* asOldCreature(Agent* a);
