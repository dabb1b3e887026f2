// The creature agent base.
#include "creatures/CreatureAgent.h"

CreatureAgent::~CreatureAgent() = default;
