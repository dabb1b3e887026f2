// Simple agents: their one part, its animation and its place in the drawing order.
#include "world/SimpleAgent.h"

SimpleAgent::SimpleAgent(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
                         const std::string& spritefile, uint32_t firstimage)
    : Agent(family, genus, species, plane) {
    ourPart = std::make_unique<DullPart>(this, 0, spritefile, firstimage, 0, 0, 0);
}

SimpleAgent::~SimpleAgent() = default;

CompoundPart* SimpleAgent::part(unsigned int) {
    return ourPart.get();
}

void SimpleAgent::tick() {
    if (!paused)
        ourPart->tick();
    Agent::tick();
}

void SimpleAgent::setZOrder(int32_t plane) {
    Agent::setZOrder(plane);
    ourPart->zapZOrder();
    ourPart->addZOrder();
}
