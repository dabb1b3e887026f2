// Vehicles: compound agents with a cabin that carries passengers.
#pragma once

#include "world/CompoundAgent.h"

#include <cstdint>
#include <string>
#include <vector>

/// A compound agent with a cabin rectangle and the agents riding in it.
class Vehicle : public CompoundAgent {
public:
    /// The c2e vehicle: part 0 as a compound agent's, the cabin the size of part 0, cabin
    /// plane 1, no passengers and no speed.
    Vehicle(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
            const std::string& spritefile, uint32_t firstimage);
    /// The C1/C2 vehicle: no parts yet; its cabin is set by CABN and is empty until then.
    Vehicle(std::string spritefile, uint32_t firstimage, uint32_t imagecount);

    /// The cabin, relative to the vehicle's position.
    int32_t cabinleft = 0, cabintop = 0, cabinright = 0, cabinbottom = 0;
    /// Added to the vehicle's plane for its passengers.
    int32_t cabinplane = 1;
    /// In boarding order.
    std::vector<AgentRef> passengers;
    /// Speeds in 1/256 pixel per tick.
    caosVar xvec, yvec;
    int32_t bump = 0;
    int32_t capacity = 0;
};
