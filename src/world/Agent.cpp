// Agents: construction, entry into the world, the per-tick update, killing, planes,
// clicks, floating and identification.
#include "world/Agent.h"

#include "backends/AudioBackend.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/CompoundPart.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

Agent::Agent(unsigned char family, unsigned char genus, uint16_t species, int32_t plane) : zorder(plane) {
    const bool c2 = engine.version == 2, c2e = engine.version >= 3;
    clac[0] = c2e ? 0 : -1;
    clac[1] = clac[2] = -1;
    perm = c2e ? 50 : 0;
    falling = c2e;
    range = caosVar(500);
    for (caosVar* v : {&accg, &aero, &rest, &objp, &actv, &thrt, &size})
        v->reset();
    baby = caosVar(int32_t(0));
    if (c2) {
        accg = caosVar(10);
        aero = caosVar(20);
        rest = caosVar(40);
        thrt = caosVar(0);
        size = caosVar(127);
    } else if (c2e) {
        accg = caosVar(0.3f);
        aero = caosVar(0);
    }
    setClassifier(family, genus, species);
}

Agent::~Agent() {
    // A killed agent has already let go of its machines and sound.
    if (vm) {
        vm->stop();
        world.returnVM(vm);
        vm = nullptr;
    }
    clearVmStack();
    if (initialized && !dying && sound)
        sound->stop();
}

void Agent::setClassifier(unsigned char f, unsigned char g, uint16_t s) {
    family = f;
    genus = g;
    species = s;
    category = world.findCategory(f, g, s);
}

std::string Agent::identify() const {
    std::string text = fmt::format("{} {} {}", int(family), int(genus), int(species));
    std::string help = catalogue.getAgentHelp(family, genus, species);
    if (!help.empty())
        text += " (" + help + ")";
    return text;
}

int32_t Agent::getUNID() {
    if (unid == -1)
        world.newUniqueId(this);
    return unid;
}

void Agent::finishInit() {
    if (engine.version >= 3 && !engine.bmpsprites) {
        // Parked far outside every metaroom until a script moves it; written directly, so
        // that the agent does not count as placed.
        const Point size = partSize();
        x = size.x * 0.5f - 9876.0f;
        y = size.y * 0.5f - 9876.0f;
    }

    std::shared_ptr<Agent> self = weak_from_this().lock();
    if (!self)
        self = std::shared_ptr<Agent>(this);
    world.agents.push_front(std::move(self));
    agentsEntry = world.agents.begin();

    if (engine.version >= 3 && findScript(10))
        queueScript(10);
    if (engine.version == 3 && !voice)
        setVoice("DefaultVoice");
    initialized = 1;
}

void Agent::tick() {
    TickDepthGuard depth(tickDepth);
    if (dying)
        return;

    if (sound) {
        if (sound->getState() == AudioSource::playing)
            updateAudio(sound);
        else
            sound.reset();
    }

    if (paused)
        return;

    // EMIT: what the agent gives off goes into the room at its top-left corner.
    if (emitca_index >= 0 && emitca_index < Room::caCount && emitca_amount != 0.0f) {
        if (std::shared_ptr<Room> room = world.map.roomAt(x, y))
            room->caIncoming[static_cast<size_t>(emitca_index)] += emitca_amount;
    }
    if (rotatable() && spritesperrotation != 0 && numberrotations > 1) {
        if (auto* first = dynamic_cast<SpritePart*>(part(0))) {
            const float turn =
                (spin - 0.5f / static_cast<float>(numberrotations)) * static_cast<float>(numberrotations);
            // A spin no int can hold picks no rotation.
            const int32_t index = std::fabs(turn) < 2e9f ? static_cast<int32_t>(turn) : 0;
            first->setBase(spritesperrotation * static_cast<uint32_t>(index));
        }
    }

    physicsTick();

    if (!dying && timerrate != 0 && ++tickssincelasttimer == timerrate) {
        // Queued, not run: being event 9 it never interrupts a running script.
        queueScript(9);
        tickssincelasttimer = 0;
    }

    if (vm)
        vmTick();

    tickSpeech();
}

void Agent::kill() {
    if (attr & attrFloatable)
        floatRelease();
    if (carrying)
        dropCarried(carrying);
    if (std::shared_ptr<Agent> carrier = carriedby.lock())
        carrier->drop(AgentRef(this));
    if (std::shared_ptr<Agent> vehicle = invehicle.lock())
        vehicle->drop(AgentRef(this));

    dying = true;
    if (vm) {
        vm->stop();
        world.returnVM(vm);
        vm = nullptr;
    }
    clearVmStack();
    if (sound) {
        sound->stop();
        sound.reset();
    }

    // Last: releasing the world's owner may destroy the agent.
    if (agentsEntry) {
        std::shared_ptr<Agent> owner = std::move(**agentsEntry);
        agentsEntry.reset();
    }
}

CompoundPart* Agent::part(unsigned int) {
    // Agents own no parts until the part-owning agent kinds exist.
    return nullptr;
}

void Agent::setZOrder(int32_t plane) {
    if (dying)
        return;
    zorder = plane;
}

int32_t Agent::getZOrder() const {
    if (const auto* vehicle = dynamic_cast<const Vehicle*>(invehicle.alive()))
        return vehicle->getZOrder() + vehicle->cabinplane;
    if (const Agent* carrier = carriedby.alive()) {
        // Carried agents are drawn 100 planes behind their carrier, except in C1.
        return engine.version == 1 ? carrier->getZOrder() : carrier->getZOrder() - 100;
    }
    return zorder;
}

int Agent::handleClick(float, float) {
    if (!(attr & attrActivateable))
        return -1;
    if (engine.version >= 3) {
        if (clik == -1 && clac[0] != -1)
            return scriptNumberForMessage(clac[0]);
        return -1;
    }
    // The activation state is unset (null) until an activation event writes it.
    if (!actv.hasDecimal())
        return -1;
    int32_t state = actv.getInt();
    if (state < 0 || state > 2 || clac[state] == -1)
        return -1;
    return scriptNumberForMessage(clac[state]);
}

void Agent::floatSetup() {
    if (Agent* anchor = floatingagent.alive())
        anchor->addFloated(AgentRef(this));
    else
        engine.camera->addFloatingAgent(AgentRef(this));
}

void Agent::floatRelease() {
    if (Agent* anchor = floatingagent.alive())
        anchor->delFloated(AgentRef(this));
    else
        engine.camera->delFloatingAgent(AgentRef(this));
}

bool Agent::floatRelative(AgentRef agent) {
    if (const Agent* anchor = agent.alive(); anchor && anchor->floatsOn(*this))
        return false;
    if (attr & attrFloatable)
        floatRelease();
    floatingagent = std::move(agent);
    if (attr & attrFloatable)
        floatSetup();
    return true;
}

bool Agent::floatsOn(const Agent& other) const {
    // Chains are short. The agents seen so far also end the walk round a loop that did not
    // come from `floatRelative` (set up field by field), which would otherwise never end.
    std::vector<const Agent*> seen;
    for (const Agent* a = this; a; a = a->floatingagent.alive()) {
        if (a == &other)
            return true;
        if (std::find(seen.begin(), seen.end(), a) != seen.end())
            return false;
        seen.push_back(a);
    }
    return false;
}

void Agent::addFloated(AgentRef agent) {
    floated.push_back(std::move(agent));
}

void Agent::delFloated(AgentRef agent) {
    auto it = std::find(floated.begin(), floated.end(), agent);
    if (it != floated.end())
        floated.erase(it);
}
