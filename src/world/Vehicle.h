// Vehicles: compound agents with a cabin that carries passengers; the old games' lifts,
// which travel between floors, and the call buttons that call them.
#pragma once

#include "world/CompoundAgent.h"
#include "world/SimpleAgent.h"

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

    /// Takes the agent in as a passenger, inside the cabin, unless it is carried, riding or
    /// (c2e) too big for the cabin. Reached through `addCarried`, which refuses loops.
    void carry(AgentRef agent) override;
    /// Lets the agent off when it is a passenger of this vehicle; whether it did.
    bool drop(AgentRef agent) override;
    /// Moves the carried agent, then every passenger by the same change as the vehicle.
    void adjustCarried(float dx, float dy) override;
    /// Lets every passenger off first.
    void kill() override;
    /// Drives the vehicle by its speeds unless paused.
    void tick() override;
};

/// A C1/C2 vehicle that travels between floors, called by its call buttons or sent up and
/// down by the hand. Only a saved world makes lifts.
class Lift : public Vehicle {
public:
    Lift(std::string spritefile, uint32_t firstimage, uint32_t imagecount);

    /// C1: the lift's bottom is its cabin's bottom; C2: the bottom of part 0.
    bool bottomFromCabin;
    /// The floor the lift is at or moving to, and the one wanted next: indexes into `floors`.
    int32_t currentbutton = 0, newbutton = 0;
    /// The y of each floor, in button order.
    std::vector<int32_t> floors;

    /// OV00 is 0: the lift's script is not busy moving it.
    bool liftAvailable() const;
    /// The y of the lift's bottom in the world.
    float cabinBottom();

    /// The hand's activations move the request a floor up or down; none while busy.
    bool fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) override;
    /// Stops the lift on its floor when it gets there and starts it towards a new request.
    void tick() override;

private:
    /// Part 0's height, 0 without parts.
    int32_t bodyHeight();
};

/// A C1/C2 button that calls its lift to its floor. Only a saved world makes call buttons.
class CallButton : public SimpleAgent {
public:
    using SimpleAgent::SimpleAgent;

    AgentRef lift;
    /// This button's floor among the lift's floors.
    uint8_t buttonid = 0;

    /// Refuses to switch on while its lift already stands (or is stopping) at its floor.
    bool fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) override;
    /// While on, switches itself off once the lift stands at its floor, and asks the lift
    /// to come here when this floor is nearer than the one it is asked for.
    void tick() override;

private:
    /// The lift, when it exists and this button's floor is one of its floors.
    Lift* myLift();
};
