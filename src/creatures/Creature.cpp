// The creature model.
#include "creatures/Creature.h"

#include "creatures/genomeFile.h"

#include <utility>

Creature::Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent)
    : genome(std::move(genome)), female(female), variant(variant), agent(agent) {}

Creature::~Creature() = default;
