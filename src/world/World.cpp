// The world object: set-up, the tick, the event queue, the machine pool, unique ids and
// the selected creature.
#include "world/World.h"

#include "backends/AudioBackend.h"
#include "caos/caosVM.h"
#include "creatures/CreatureAgent.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "fileformats/directoryIndex.h"
#include "images/bmpImage.h"
#include "music/MusicManager.h"
#include "world/Agent.h"
#include "world/PointerAgent.h"
#include "world/Random.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

World world;

namespace {
// Each agent's own element is cleared first, so that an agent someone else still holds
// never refers into a list that is gone.
void releaseAll(std::pmr::list<std::shared_ptr<Agent>>& agents) {
    // With the same resource, which lists must share to swap their elements.
    std::pmr::list<std::shared_ptr<Agent>> doomed(agents.get_allocator());
    doomed.swap(agents);
    for (const std::shared_ptr<Agent>& agent : doomed)
        if (agent)
            agent->agentsEntry.reset();
    // Destructors may hand machines back to the pool, which still exists here.
    doomed.clear();
}

// Starts loading the first cache lines of the agent the tick deals with next: the fields every
// tick, event and physics step reads and the low object variables lie in its first 512 bytes
// (see Agent), and the control block that make_shared puts just before it. A world's agents do
// not fit in the caches, and while one agent's script runs the next one's lines arrive. Only a
// hint, which never faults, so a stale address is harmless.
void prefetchAgent(const void* agent) {
    const char* start = static_cast<const char*>(agent);
    for (int offset = -64; offset < 512; offset += 64)
        __builtin_prefetch(start + offset);
}

// The same for a machine about to run: its fields before the script variables (as many bytes
// as all but those take), which every start and every op reads (see caosVM).
void prefetchMachine(const caosVM* vm) {
    const char* start = reinterpret_cast<const char*>(vm);
    for (size_t offset = 0; offset < sizeof(caosVM) - sizeof(scriptVariables); offset += 64)
        __builtin_prefetch(start + offset);
}

/// The bytes an event parameter holds beside itself.
size_t stringBytes(const caosVar& value) {
    return value.hasString() ? value.getString().size() : 0;
}

std::string errorText(const std::exception& e) {
    if (const auto* ours = dynamic_cast<const creaturesException*>(&e))
        return ours->describe();
    return e.what();
}
} // namespace

World::World()
    : gallery([this](const std::string& name) { return findDataFile(name); },
              [] { return engine.bmpsprites; }) {}

World::~World() {
    handOutsideWorld.reset();
    releaseAll(agents);
    killedDuringWalk.clear();
    vmPool.clear();
}

void World::makeHand() {
    if (engine.version >= 3 && catalogue.hasTag("Pointer Information")) {
        const std::vector<std::string>& info = catalogue.getTag("Pointer Information");
        if (info.size() >= 3) {
            if (std::shared_ptr<creaturesImage> image = gallery.getImage(info[2])) {
                auto pointer = std::make_shared<PointerAgent>(info[2]);
                hand = pointer.get();
                int f, g, s;
                if (std::sscanf(info[0].c_str(), "%d %d %d", &f, &g, &s) == 3)
                    hand->setClassifier(static_cast<unsigned char>(f), static_cast<unsigned char>(g),
                                        static_cast<uint16_t>(s));
                int hx, hy;
                if (std::sscanf(info[1].c_str(), "%d %d", &hx, &hy) == 2)
                    hand->setHotspot(hx, hy);
                // Sea-Monkeys cuts its bitmap pointer into frames of the given size.
                int bw, bh;
                if (engine.gametype == "sm" && info.size() >= 5 &&
                    std::sscanf(info[4].c_str(), "%d %d", &bw, &bh) == 2)
                    if (auto* bitmap = dynamic_cast<bmpImage*>(image.get()))
                        bitmap->setBlockSize(static_cast<unsigned>(bw), static_cast<unsigned>(bh));
                hand->finishInit();
            } else {
                std::cout << "There was a seemingly-useful \"Pointer Information\" catalogue tag provided, "
                             "but sprite file '"
                          << info[2] << "' doesn't exist!" << std::endl;
            }
        }
    }
    if (hand)
        return;

    std::shared_ptr<creaturesImage> image = gallery.getImage(engine.gametype == "c3" ? "hand" : "syst");
    if (!image) {
        std::cout << (engine.version >= 3
                          ? "Couldn't find a valid \"Pointer Information\" catalogue tag, and c"
                          : "C")
                  << "ouldn't find a pointer sprite, so not creating the pointer agent." << std::endl;
        return;
    }
    auto pointer = std::make_shared<PointerAgent>(image->getName());
    hand = pointer.get();
    if (engine.version >= 3) {
        hand->finishInit();
        std::cout << "Warning: No valid \"Pointer Information\" catalogue tag, defaulting to '"
                  << image->getName() << "'." << std::endl;
    } else {
        // The saved world enters it into the world; until then the world keeps it here.
        handOutsideWorld = std::move(pointer);
    }
}

void World::setUp() {
    makeHand();

    variables.clear();
    variables["engine_debug_keys"] = caosVar(1);
    variables["engine_full_screen_toggle"] = caosVar(1);
    variables["engine_plane_for_lines"] = caosVar(9998);
    variables["engine_zlib_compression"] = caosVar(6);
    variables["engine_multiple_birth_maximum"] = caosVar(1);
    variables["engine_multiple_birth_identical_chance"] = caosVar(0.5f);
    variables["engine_distance_before_port_line_warns"] = caosVar(600.0f);
    variables["engine_distance_before_port_line_snaps"] = caosVar(800.0f);

    if (engine.version < 3)
        tickInterval = 100;
    timeOfDay = dayInSeason = season = year = 0;
}

template <class Step>
void World::guardedStep(const char* what, Step&& step) {
    // An error here belongs to no script; it must not end the engine's run loop.
    try {
        step();
    } catch (std::exception& e) {
        std::cerr << "world tick: " << what << " failed due to exception " << errorText(e) << std::endl;
    }
}

void World::tick() {
    // Within the tick, each directory is checked for changes made outside the engine at most once.
    DirectoryIndexTick indexTick;
    killedDuringWalk.clear();
    if (quitRequested) {
        releaseAll(agents);
        hand = nullptr;
        engine.stoprequested = true;
    }

    guardedStep("sounds", [this] { tickSounds(); });

    guardedStep("music", [] { musicManager.tick(); });
    tickAgents();
    dispatchEvents();

    tickCount++;
    calendarTicks++;
    if (engine.version == 2 && calendarTicks % 3600 == 0)
        advanceCalendar();

    guardedStep("map", [this] { map.tick(); });
    // The hand drifts on after the mouse stops, slowing by half each tick.
    if (hand)
        for (caosVar* velocity : {&hand->velx, &hand->vely})
            if (velocity->hasInt() || velocity->hasFloat())
                *velocity = caosVar(velocity->getFloat() / 2);
}

void World::tickAgents() {
    for (auto it = agents.begin(); it != agents.end();) {
        // Only this walk erases elements; killing merely empties them.
        auto next = std::next(it);
        if (!*it) {
            agents.erase(it);
        } else {
            // Held for the call, so that an agent killed during its own tick stays valid.
            std::shared_ptr<Agent> agent = *it;
            // While this agent ticks, the next one loads, and this one's machine (the agent
            // itself came in during the previous tick).
            if (agent->vm)
                prefetchMachine(agent->vm);
            if (next != agents.end() && *next)
                prefetchAgent(next->get());
            try {
                agent->tick();
            } catch (std::exception& e) {
                std::cerr << "world tick: agent " << agent->identify() << " failed due to exception "
                          << errorText(e) << std::endl;
            }
        }
        it = next;
    }
}

void World::dispatchEvents() {
    // Entries queued while the queue is walked are appended behind and run in this pass, up to
    // the limits. They may move the entries, so each is found by its index and taken out before
    // its script runs; that also lets go of its references while their agents are at hand,
    // rather than in a second walk over all of them when the queue is cleared.
    dispatching = true;
    size_t taken = 0, chainedTaken = 0, chainedStringBytes = 0;
    for (; taken < scriptEventQueue.size(); taken++) {
        QueuedScript& next = scriptEventQueue[taken];
        const size_t bytes = stringBytes(next.p1) + stringBytes(next.p2);
        if (next.chained) {
            if (chainedTaken == eventsPerDispatch || chainedStringBytes >= eventStringBytesLimit)
                break;
            chainedTaken++;
            chainedStringBytes += bytes;
        }
        queuedStringBytes -= std::min(queuedStringBytes, bytes);
        // The next event's agent loads while this one's script runs.
        if (taken + 1 < scriptEventQueue.size())
            prefetchAgent(scriptEventQueue[taken + 1].target.address());
        QueuedScript entry = std::move(next);
        const uint16_t event = entry.event;
        std::shared_ptr<Agent> target = entry.target.lock();
        if (!target)
            continue;
        // The old games drop a collision that arrives while a script runs.
        if (engine.version < 3 && event == 6 && target->vm && target->vm->currentscript)
            continue;
        caosVar p1 = std::move(entry.p1), p2 = std::move(entry.p2);
        std::shared_ptr<Agent> from = entry.from.lock();
        try {
            target->fireScript(event, from.get(), std::move(p1), std::move(p2));
        } catch (std::exception& e) {
            std::cerr << "world tick: event " << event << " on " << target->identify()
                      << " failed due to exception " << errorText(e) << std::endl;
        }
    }
    dispatching = false;
    if (taken == scriptEventQueue.size()) {
        scriptEventQueue.clear();
        queuedStringBytes = 0;
        dispatchCutReported = queueFullReported = false;
        return;
    }
    // Stopped short: the rest keeps its order and goes first in the next tick.
    scriptEventQueue.erase(scriptEventQueue.begin(), scriptEventQueue.begin() + std::ptrdiff_t(taken));
    if (!dispatchCutReported) {
        dispatchCutReported = true;
        std::cerr << "world tick: " << chainedTaken
                  << " events queued by event scripts started in this tick, the rest wait for the next ("
                  << scriptEventQueue.size()
                  << " in the queue); scripts may be sending each other messages in a loop" << std::endl;
    }
}

void World::advanceCalendar() {
    if (timeOfDay++ == 4) {
        timeOfDay = 0;
        dayInSeason++;
    }
    if (dayInSeason == 4) {
        dayInSeason = 0;
        season++;
    }
    if (season == 4) {
        season = 0;
        year++;
    }
}

void World::shutdown() {
    releaseAll(agents);
    hand = nullptr;
    handOutsideWorld.reset();
    killedDuringWalk.clear();
    uncontrolledSounds.clear();
    map.reset();
}

bool World::queueScriptEvent(uint16_t event, AgentRef target, AgentRef from, caosVar p1, caosVar p2) {
    // Whoever emptied the queue left the count and the reports behind.
    if (scriptEventQueue.empty()) {
        queuedStringBytes = 0;
        dispatchCutReported = queueFullReported = false;
    }
    const size_t bytes = stringBytes(p1) + stringBytes(p2);
    if (scriptEventQueue.size() >= eventQueueLimit || bytes > eventStringBytesLimit - queuedStringBytes) {
        if (!queueFullReported) {
            queueFullReported = true;
            Agent* agent = target.alive();
            std::cerr << "world: the event queue is full (" << scriptEventQueue.size() << " events, "
                      << queuedStringBytes << " bytes of strings); event " << event << " on "
                      << (agent ? agent->identify() : std::string("a gone agent"))
                      << " and the events after it are dropped until it empties" << std::endl;
        }
        return false;
    }
    queuedStringBytes += bytes;
    scriptEventQueue.push_back(
        QueuedScript{event, std::move(target), std::move(from), std::move(p1), std::move(p2), dispatching});
    return true;
}

caosVM* World::takeVM(Agent* owner) {
    if (vmPool.empty())
        return new caosVM(AgentRef(owner));
    caosVM* vm = vmPool.back().release();
    vmPool.pop_back();
    // The machine handed out next loads while this one is used.
    if (!vmPool.empty())
        prefetchMachine(vmPool.back().get());
    vm->owner.set(owner);
    vm->reset();
    return vm;
}

void World::returnVM(caosVM* vm) {
    // An idle machine refers to no agent. Letting go of them here rather than when the
    // machine is next reset touches their reference counts while they are likely still in
    // the cache: TARG is mostly the owner, which was just at work.
    vm->owner.set(nullptr);
    vm->releaseAgents();
    vmPool.emplace_back(vm);
}

int World::newUniqueId(Agent* agent) {
    auto isFree = [this](int id) {
        auto it = agentsByUniqueId.find(id);
        return it == agentsByUniqueId.end() || it->second.expired();
    };
    // Random draws as the games make them; when they keep hitting taken ids, take the
    // lowest free one, which lies above the generator's range once all of it is taken.
    for (int attempt = 0; attempt < 1000; attempt++) {
        int id = randomNumber();
        if (id != 0 && isFree(id)) {
            setUniqueId(agent, id);
            return id;
        }
    }
    int id = 1;
    while (!isFree(id))
        id++;
    setUniqueId(agent, id);
    return id;
}

void World::setUniqueId(Agent* agent, int id) {
    std::weak_ptr<Agent> ref = agent->shared_from_this(); // throws for an agent not yet owned
    agent->unid = id;
    agentsByUniqueId[id] = ref;
}

std::shared_ptr<Agent> World::lookupUniqueId(int id) const {
    if (id == 0)
        return nullptr;
    auto it = agentsByUniqueId.find(id);
    return it == agentsByUniqueId.end() ? nullptr : it->second.lock();
}

void World::setSelectedCreature(AgentRef creature) {
    std::shared_ptr<Agent> chosen = creature.lock();
    if (chosen) {
        CreatureAgent* c = dynamic_cast<CreatureAgent*>(chosen.get());
        caos_assert(c);
    }
    std::shared_ptr<Agent> previous = selectedCreature.lock();
    if (chosen == previous)
        return;
    caosVar now = caosVar(AgentRef(chosen)), before = caosVar(AgentRef(previous));
    // Queuing may run no script, so the list cannot change under the walk.
    for (const std::shared_ptr<Agent>& agent : agents)
        if (agent)
            agent->queueScript(120, AgentRef(), now, before);
    selectedCreature = creature;
}

std::shared_ptr<genomeFile> World::loadGenomeFile(const std::string& name, std::string* chosenPath) {
    std::vector<std::string> candidates = findDataFiles("Genetics/", name + ".gen");
    if (candidates.empty())
        return nullptr;
    auto index = static_cast<size_t>(randomNumber() / 32768.0 * static_cast<double>(candidates.size()));
    auto genome = std::make_shared<genomeFile>();
    std::ifstream gfile(candidates[index], std::ios::binary);
    caos_assert(gfile.is_open());
    gfile >> std::noskipws;
    gfile >> *genome;
    if (chosenPath)
        *chosenPath = candidates[index];
    return genome;
}
