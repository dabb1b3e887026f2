// The vehicle commands: the cabin, taking passengers in by classifier or one by one, letting
// them off, and the old games' vehicle speeds.
//
// Every command about TARG needs TARG to be a vehicle (a lift counts). Operands are taken
// before TARG is tested, except by the speed setters. The checks are written out in the
// handlers so that their text is the message a script sees.
#include "caos/caosException.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "world/Agent.h"
#include "world/Perception.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {
/// Family, genus and species taken as plain integers: 0 in any of them matches every agent.
classifier popPassengerClassifier(caosVM& vm) {
    classifier c;
    c.species = vm.popInt();
    c.genus = vm.popInt();
    c.family = vm.popInt();
    return c;
}

/// Takes every agent of the world's list, in list order, that matches and touches the
/// vehicle. The vehicle itself and anything that would make it ride in its own passenger
/// are passed over: `addCarried` refuses them.
void takePassengers(Vehicle& v, const classifier& c) {
    std::vector<std::shared_ptr<Agent>> candidates;
    for (const std::shared_ptr<Agent>& agent : world.agents)
        if (agent && !agent->isDying() && c.matches(*agent) && agentsTouching(v, *agent))
            candidates.push_back(agent);
    for (const std::shared_ptr<Agent>& agent : candidates)
        if (!agent->isDying())
            v.addCarried(AgentRef(agent.get()));
}

/// Lets off every living passenger that matches, from the first on.
void dropPassengers(Vehicle& v, const classifier& c) {
    size_t i = 0;
    while (i < v.passengers.size()) {
        std::shared_ptr<Agent> p = v.passengers[i].lock();
        if (!p || !c.matches(*p)) {
            i++;
            continue;
        }
        v.dropCarried(AgentRef(p.get()));
        // The drop takes the entry out, and the next rider takes its place.
        if (i < v.passengers.size() && v.passengers[i].alive() == p.get())
            i++;
    }
}
} // namespace

/// CABN sets the cabin; riders already aboard stay where they are.
void c_CABN(caosVM& vm) {
    int32_t bottom = vm.popInt();
    int32_t right = vm.popInt();
    int32_t top = vm.popInt();
    int32_t left = vm.popInt();
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    v->cabinleft = left;
    v->cabintop = top;
    v->cabinright = right;
    v->cabinbottom = bottom;
}

/// CABP: how far above the vehicle's plane its passengers are drawn.
void c_CABP(caosVM& vm) {
    int32_t plane = vm.popInt();
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    v->cabinplane = plane;
}

/// CABV takes a room id and changes nothing.
void c_CABV(caosVM& vm) {
    vm.popInt();
}

/// CABV: vehicles have no cabin room.
void v_CABV(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    vm.setResult(caosVar(int32_t(-1)));
}

/// CABW: stored only; it does not limit the passengers.
void c_CABW(caosVM& vm) {
    int32_t capacity = vm.popInt();
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    v->capacity = capacity;
}

/// GPAS takes in every touching agent of the classifier; the options change nothing.
void c_GPAS(caosVM& vm) {
    vm.popInt();
    classifier c = popPassengerClassifier(vm);
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    takePassengers(*v, c);
}

/// GPAS (C1/C2) takes in every touching creature.
void c_GPAS_c1_c2(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    takePassengers(*v, classifier{4, 0, 0});
}

/// SPAS puts the passenger into the vehicle, refusing one that would make the vehicle ride
/// in itself.
void c_SPAS(caosVM& vm) {
    AgentRef passengerRef = vm.popAgent();
    AgentRef vehicleRef = vm.popAgent();
    Agent& vehicle = liveAgent(vehicleRef, "vehicle");
    Agent& passenger = liveAgent(passengerRef, "passenger");
    auto* v = dynamic_cast<Vehicle*>(&vehicle);
    caos_assert(v);
    const bool closesLoop = v->wouldCloseLoop(passenger);
    caos_assert(!closesLoop);
    v->addCarried(passengerRef);
}

/// DPAS lets off every passenger of the classifier.
void c_DPAS(caosVM& vm) {
    classifier c = popPassengerClassifier(vm);
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    dropPassengers(*v, c);
}

/// DPAS (C1/C2) lets off every creature.
void c_DPAS_c1_c2(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    dropPassengers(*v, classifier{4, 0, 0});
}

/// DPS2 takes a number and changes nothing.
void c_DPS2(caosVM& vm) {
    vm.popInt();
}

/// RPAS lets the passenger off when it rides in the vehicle.
void c_RPAS(caosVM& vm) {
    AgentRef passengerRef = vm.popAgent();
    AgentRef vehicleRef = vm.popAgent();
    auto* v = dynamic_cast<Vehicle*>(vehicleRef.alive());
    caos_assert(v);
    Agent* passenger = passengerRef.alive();
    if (!passenger)
        return;
    for (const AgentRef& rider : v->passengers) {
        if (rider.alive() == passenger) {
            v->dropCarried(passengerRef);
            return;
        }
    }
}

/// TELE takes a place and changes nothing.
void c_TELE(caosVM& vm) {
    vm.popInt();
    vm.popInt();
}

void v_XVEC(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    vm.push(v->xvec);
}

/// The vehicle's tick reads the speed as an integer, so only numbers are stored.
void s_XVEC(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasDecimal());
    v->xvec = std::move(newvalue);
}

void v_YVEC(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    vm.push(v->yvec);
}

/// As XVEC.
void s_YVEC(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasDecimal());
    v->yvec = std::move(newvalue);
}

void v_BUMP(caosVM& vm) {
    auto* v = dynamic_cast<Vehicle*>(&liveTarg(vm));
    caos_assert(v);
    vm.setResult(caosVar(v->bump));
}
