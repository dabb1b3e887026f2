// The creature agent base: attaching the model, its default voice, approach and walking.
#include "creatures/CreatureAgent.h"

#include "creatures/Creature.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/Agent.h"

#include <string>
#include <utility>

CreatureAgent::CreatureAgent() = default;
CreatureAgent::~CreatureAgent() = default;

namespace {
Creature* modelOf(Agent* a) {
    auto* c = dynamic_cast<CreatureAgent*>(a);
    return c ? c->getCreature() : nullptr;
}
} // namespace

c2eCreature* asC2eCreature(Agent* a) {
    return dynamic_cast<c2eCreature*>(modelOf(a));
}

oldCreature* asOldCreature(Agent* a) {
    return dynamic_cast<oldCreature*>(modelOf(a));
}

namespace {
// The voice a new creature of the agent's genus speaks with; empty for none.
std::string defaultVoice(unsigned char genus, bool female) {
    if (engine.version < 3) {
        switch (genus) {
        case 1: return female ? "female" : "male";
        case 2: return "grendel";
        case 3: return "ettin";
        default: return {};
        }
    }
    static const char* const words[] = {"Norn", "Grendel", "Ettin", "Geat"};
    std::string tag = genus >= 1 && genus <= 4 ? words[genus - 1] : "Unknown";
    tag += female ? " Female" : " Male";
    tag += " Embryo";
    // The c2e games name voices by catalogue tag; without the tag there is no voice.
    return catalogue.hasTag(tag) ? tag : std::string();
}
} // namespace

void CreatureAgent::attachCreature(std::unique_ptr<Creature> c) {
    creature = std::move(c);
    Agent* agent = asAgent();
    agent->genome_slots[0] = creature->getGenome();
    const bool female = creature->isFemale();
    agent->setClassifier(agent->family, agent->genus, female ? 2 : 1);
    std::string voice = defaultVoice(agent->genus, female);
    if (!voice.empty())
        agent->setVoice(voice);
}

void CreatureAgent::tickCreature() {
    if (creature)
        creature->tick();
}

void CreatureAgent::startApproach(AgentRef target) {
    walking = false;
    approaching = true;
    approachTarget = std::move(target);
}
