// Vehicles: construction.
#include "world/Vehicle.h"

#include <utility>

Vehicle::Vehicle(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
                 const std::string& spritefile, uint32_t firstimage)
    : CompoundAgent(family, genus, species, plane, spritefile, firstimage), xvec(int32_t(0)),
      yvec(int32_t(0)) {
    if (CompoundPart* first = part(0)) {
        cabinright = first->getWidth();
        cabinbottom = first->getHeight();
    }
}

Vehicle::Vehicle(std::string spritefile, uint32_t firstimage, uint32_t imagecount)
    : CompoundAgent(std::move(spritefile), firstimage, imagecount), xvec(int32_t(0)), yvec(int32_t(0)) {}
