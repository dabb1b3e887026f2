// Agent event scripts: queuing and firing events with their built-in effects, the agent's
// machine and the machines CALL suspends, time slices, and failed scripts.
#include "world/Agent.h"

#include "caos/Scriptorium.h"
#include "caos/caosVM.h"
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "engine/Engine.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/Room.h"
#include "world/World.h"

#include <iostream>

namespace {
/// Events that are queued even when the agent has no script for them: their built-in
/// effects (activation, pick-up, drop, the faked click) happen without one.
bool alwaysQueued(uint16_t event) {
    return event <= 5 || (event >= 12 && event <= 14) || event == 92;
}

/// Puts the agent on the floor of the room whose floor lies nearest to it, when it is above
/// a metaroom.
void landOnNearestFloor(Agent& agent) {
    MetaRoom* metaroom =
        world.map.metaRoomAt(Map::truncateCoordinate(agent.x), Map::truncateCoordinate(agent.y));
    if (!metaroom)
        return;
    std::shared_ptr<Room> room = metaroom->roomWithNearestFloor(agent.x, agent.y);
    if (!room)
        return;
    const float floorY = room->floor().pointAtX(agent.x).y;
    agent.moveTo(agent.x, floorY - agent.partSize().y);
}
} // namespace

std::shared_ptr<script> Agent::findScript(uint16_t event) const {
    return world.scriptorium->getScript(family, genus, species, event);
}

bool Agent::queueScript(uint16_t event, AgentRef from, caosVar p1, caosVar p2) {
    if (dying)
        return false;
    if (!alwaysQueued(event) && !world.scriptorium->hasScript(family, genus, species, event))
        return false;
    return world.queueScriptEvent(event, AgentRef(this), std::move(from), std::move(p1), std::move(p2));
}

bool Agent::fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) {
    if (dying)
        return false;

    // Creatures may only do to the agent what its BHVR bits allow.
    CreatureAgent* creature = nullptr;
    if (from && (event <= 4 || (event >= 12 && event <= 14)))
        creature = dynamic_cast<CreatureAgent*>(from);
    switch (event) {
    case 0:
        if (creature && !(bhvr & bhvrDeactivate))
            return false;
        actv = caosVar(0);
        break;
    case 1:
        if (creature && !(bhvr & bhvrActivate1))
            return false;
        actv = caosVar(1);
        break;
    case 2:
        if (creature && !(bhvr & bhvrActivate2))
            return false;
        actv = caosVar(2);
        break;
    case 3:
        if (creature && !(bhvr & bhvrHit))
            return false;
        break;
    case 4:
        if (creature && !(bhvr & bhvrPickUp))
            return false;
        if (!from)
            return false;
        // The hand picks up what is mouseable, other agents what is carryable.
        if (from == world.hand) {
            if (!(attr & attrMouseable))
                return false;
        } else if (!creature && !(attr & attrCarryable)) {
            return false;
        }
        // Refused like the cases above when it would make the sender hold itself.
        if (!from->addCarried(AgentRef(this)))
            return false;
        break;
    case 5:
        if (!from)
            return false;
        from->dropCarried(AgentRef(this));
        break;
    case 12:
        if (creature && !(bhvr & bhvrEat))
            return false;
        break;
    case 92: {
        std::cout << "faking event 92 on " << identify() << std::endl;
        // A click at the hand's hotspot, given to this agent's part there.
        if (!world.hand)
            return false;
        const int32_t hx = static_cast<int32_t>(world.hand->hotspotWorldX());
        const int32_t hy = static_cast<int32_t>(world.hand->hotspotWorldY());
        CompoundPart* clicked =
            world.partAt(static_cast<unsigned int>(hx), static_cast<unsigned int>(hy), true, false);
        if (!clicked || clicked->getParent() != this)
            return false;
        clicked->handleClick(static_cast<float>(hx - clicked->x) - x,
                             static_cast<float>(hy - clicked->y) - y);
        break;
    }
    default: break;
    }

    // In C1 a dropped agent outside a vehicle lands on the nearest floor once its drop
    // script has had its first slice, or at once when it has none. The script may kill it.
    std::shared_ptr<Agent> landing;
    if (engine.version == 1 && event == 5)
        landing = weak_from_this().lock();

    const bool started = startScript(event, from, std::move(p1), std::move(p2));
    if (landing && !landing->isDying() && !invehicle)
        landOnNearestFloor(*this);
    return started;
}

bool Agent::startScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) {
    // A timer event never interrupts a running script. When the machine would refuse the
    // script anyway, which is the fate of most timer events of a busy agent, it is not looked up.
    const bool noInterrupt = event == 9;
    if (vm && vm->refusesScript(noInterrupt))
        return false;
    std::shared_ptr<script> s = findScript(event);
    if (!s)
        return false;
    bool taken = false;
    if (!vm) {
        vm = world.takeVM(this);
        taken = true;
    }
    if (!vm->fireScript(std::move(s), noInterrupt, from)) {
        if (taken) {
            world.returnVM(vm);
            vm = nullptr;
        }
        return false;
    }
    lastScript = event;
    clearVmStack();
    vm->setParams(p1, p2);
    // A creature's script starts with _IT_ = what its model attends to.
    if (auto* body = dynamic_cast<CreatureAgent*>(this); body && body->getCreature())
        vm->_it_ = body->getCreature()->getFocus();
    vmTick();
    return true;
}

void Agent::pushVM(caosVM* machine) {
    if (vm)
        vmstack.push_front(vm);
    vm = machine;
}

void Agent::vmTick() {
    // A script that gets its agent autokilled may release the world's owner; the agent
    // lives until this slice is done. Only agents the world owns are given machines.
    std::shared_ptr<Agent> keepAlive = shared_from_this();
    TickDepthGuard depth(tickDepth);
    // Refilled only once spent, so a slice left over by CALL carries into the next tick.
    if (vm->timeslice == 0)
        vm->timeslice = engine.version < 3 ? 1 : 5;

    while (vm && vm->timeslice > 0) {
        if (vm->isBlocking() || !vm->currentscript)
            break;
        try {
            vm->tick();
        } catch (invalidAgentException& e) {
            // An agent with a script for event 255 handles invalid agents itself.
            if (queueScript(255))
                stopScript();
            else
                unhandledException(e.describe(), true);
        } catch (creaturesException& e) {
            unhandledException(e.describe(), true);
        } catch (std::exception& e) {
            unhandledException(e.what(), true);
        }
        if (vm && !vm->currentscript) {
            world.returnVM(vm);
            vm = nullptr;
        }
    }

    if (vm) {
        vm->timeslice = 0;
        return;
    }
    // The callee has ended: its caller resumes on the next tick.
    if (!vmstack.empty()) {
        vm = vmstack.front();
        vmstack.pop_front();
    }
}

void Agent::stopScript() {
    clearVmStack();
    if (vm)
        vm->stop();
}

void Agent::clearVmStack() {
    for (caosVM* machine : vmstack)
        world.returnVM(machine);
    vmstack.clear();
}

bool Agent::noRunningScript() const {
    return !vm || !vm->currentscript;
}

void Agent::unhandledException(const std::string& message, bool wasScript) {
    if (world.autoStop) {
        stopScript();
        return;
    }
    const std::string during = wasScript ? " during script " + std::to_string(lastScript) : std::string();
    // Creatures are never autokilled.
    if (!world.autoKill || dynamic_cast<CreatureAgent*>(this)) {
        stopScript();
        std::cerr << identify() << " caused an exception" << during << ": " << message << std::endl;
        return;
    }
    // Killing may destroy the agent: the report is made up before.
    std::string who = identify();
    kill();
    std::cerr << who << " was autokilled" << during << " due to: " << message << std::endl;
}
