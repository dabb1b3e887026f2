// The creature agent base.
#include "creatures/CreatureAgent.h"

#include "creatures/Creature.h"

CreatureAgent::CreatureAgent() = default;
CreatureAgent::~CreatureAgent() = default;
