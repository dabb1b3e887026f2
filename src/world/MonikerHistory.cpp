// The moniker history: records, their events and statuses, and the making of new monikers.
#include "world/MonikerHistory.h"

#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"
#include "world/Agent.h"
#include "world/Random.h"
#include "world/World.h"

#include <fmt/format.h>

#include <ctime>
#include <iostream>

namespace {
// The genus of the genome's first genus gene + 1, as records and catalogue tags count it;
// 0 when it has none.
uint8_t historyGenusOf(const genomeFile& genome) {
    // The scan stops at the first genus gene. A stored genus of 0 gives 1, which keeps 0 free to
    // mean that there is none.
    for (const std::unique_ptr<gene>& g : genome.genes)
        if (auto* genus = dynamic_cast<creatureGenusGene*>(g.get()))
            return static_cast<uint8_t>(genus->genus + 1);
    return 0;
}

// The creature model carried by the agent, or null when it is gone or carries none.
Creature* creatureOf(const AgentRef& agent) {
    // dynamic_cast gives null for a null pointer too, so a dead agent and one that is no
    // CreatureAgent take the same path.
    auto* carrier = dynamic_cast<CreatureAgent*>(agent.alive());
    return carrier ? carrier->getCreature() : nullptr;
}

// The friendly name the c2e games build monikers on, from the catalogue; "xxxx" when it
// offers none.
std::string friendlyBasename(uint8_t genus) {
    // The tag numbered for this genus is tried first, then the general one without a number.
    std::string tag = fmt::format("Moniker Friendly Names {}", genus);
    if (!catalogue.hasTag(tag))
        tag = "Moniker Friendly Names";
    if (!catalogue.hasTag(tag)) {
        std::cout << "Warning: No \"Moniker Friendly Names\" in catalogue for genus " << int(genus)
                  << ", defaulting to 'xxxx' for a moniker friendly name." << std::endl;
        return "xxxx";
    }
    const std::vector<std::string>& names = catalogue.getTag(tag);
    // A tag without entries leaves nothing to pick.
    if (names.empty())
        return "xxxx";
    // The random number is scaled to the list: with 10 names, 16384 gives 0.5 * 10 and so index 5.
    // The index stays inside the list as long as randomNumber() stays below 32768.
    auto index = static_cast<size_t>(randomNumber() / 32768.0 * static_cast<double>(names.size()));
    return names[index];
}
} // namespace

// Records.

void MonikerData::setGenome(const std::string& newMoniker, const std::shared_ptr<genomeFile>& newGenome) {
    // The events and the name are left alone here, so what was already recorded outlasts a change
    // of genome.
    status = unreferenced;
    moniker = newMoniker;
    genome = newGenome;
    gender = -1;
    variant = -1;
    mutations = 0;
    crossovers = 0;
    warpVeteran = false;
    if (newGenome)
        genus = historyGenusOf(*newGenome);
}

void MonikerData::setOwner(AgentRef agent) {
    owner = agent;
    status = owner ? inSlot : unreferenced;
}

void MonikerData::setBorn(AgentRef agent) {
    // This has to come before the status is written, because setOwner sets a status of its own.
    setOwner(agent);
    status = made;
}

void MonikerData::setHatched() {
    status = born;
    // Only a creature hatches; an owner without a model keeps the sex and variant unknown.
    if (Creature* c = creatureOf(owner)) {
        gender = c->isFemale() ? 2 : 1;
        variant = c->getVariant();
    }
}

void MonikerData::setDied() {
    status = dead;
}

int32_t MonikerData::getStatus() const {
    // Gone is worked out on reading and the stored status stays as it was. An exported record is
    // not affected by a missing owner.
    if ((status == made || status == born || status == dead) && !owner)
        return gone;
    return status;
}

HistoryEvent& MonikerData::addEvent(int32_t type, const std::string& moniker1, const std::string& moniker2) {
    // Life stage and age are those of the owner at this moment, so an event added before the owner
    // is set gets 0 and -1.
    Creature* c = creatureOf(owner);
    HistoryEvent& event = events.emplace_back();
    event.type = type;
    event.lifeStage = c ? c->getLifeStage() : 0;
    event.tickAge = c ? static_cast<int32_t>(c->getAgeInTicks()) : -1;
    event.realTime = static_cast<uint32_t>(std::time(nullptr));
    event.worldTick = world.tickCount;
    event.monikers[0] = moniker1;
    event.monikers[1] = moniker2;

    // The new event is the last one, so the first event of a record is announced with index 0.
    const auto index = static_cast<int32_t>(events.size() - 1);
    for (const std::shared_ptr<Agent>& agent : world.agents)
        if (agent)
            agent->queueScript(127, AgentRef(), caosVar(moniker), caosVar(index));
    return event;
}

// The store.

MonikerData& MonikerHistory::getMoniker(const std::string& moniker) {
    auto found = records.find(moniker);
    if (found == records.end())
        throw creaturesException("getMoniker was called with a non-existant moniker");
    return found->second;
}

void MonikerHistory::wipeMoniker(const std::string& moniker) {
    if (records.erase(moniker) == 0)
        throw creaturesException("getMoniker was called with a non-existant moniker");
}

std::string MonikerHistory::findMonikerOfGenome(const std::shared_ptr<genomeFile>& genome) const {
    for (const auto& [moniker, record] : records)
        if (record.genome.lock() == genome)
            return moniker;
    return {};
}

std::string MonikerHistory::findMonikerOfAgent(AgentRef agent) const {
    for (const auto& [moniker, record] : records)
        if (record.owner.lock() == agent.lock())
            return moniker;
    return {};
}

std::string MonikerHistory::newMoniker(const std::shared_ptr<genomeFile>& genome) {
    uint8_t genus = genome ? historyGenusOf(*genome) : 0;
    std::string basename = engine.version == 3 ? friendlyBasename(genus) : "xxxx";
    for (int attempt = 0; attempt < 101; attempt++) {
        std::string candidate = world.generateMoniker(basename);
        // The prefix goes on before the lookup because records are keyed by the full moniker. That
        // is 32 characters here: 4 of prefix, 4 of basename and 4 groups of 6.
        if (engine.version == 3)
            candidate = std::string("001-") + candidate;
        if (!hasMoniker(candidate)) {
            // The index operator creates the record, which reserves the moniker: the next call
            // finds it taken.
            records[candidate].setGenome(candidate, genome);
            return candidate;
        }
    }
    throw creaturesException("Couldn't generate a moniker we don't already have!");
}

// The world's side.

std::string World::generateMoniker(const std::string& basename) {
    if (engine.version == 3) {
        std::string moniker = basename;
        // Replacing a basename of another length keeps the result at 28 characters.
        if (moniker.size() != 4) {
            std::cout << "World::generateMoniker got passed '" << basename
                      << "' as a basename which isn't 4 characters, so ignoring it" << std::endl;
            moniker = "xxxx";
        }
        for (int group = 0; group < 4; group++) {
            // A random number below 32768 keeps the product under 1048575, which fits five hex
            // digits, so the groups are equally long. 16384 gives 524287, written as 7ffff.
            auto value = static_cast<unsigned int>(randomNumber() / 32768.0 * 1048575.0);
            moniker += fmt::format("-{:05x}", value);
        }
        return moniker;
    }
    // The old games: a digit from 1 to 9 and three capital letters.
    auto digit = static_cast<int>(randomNumber() / 32768.0 * 9.0) + 1;
    std::string moniker = std::to_string(digit);
    // The product is cut to a whole number from 0 to 25: 0 gives A, and 32767 gives 25 and so Z.
    for (int letter = 0; letter < 3; letter++)
        moniker += static_cast<char>('A' + static_cast<int>(randomNumber() / 32768.0 * 26.0));
    return moniker;
}

std::string World::newMonikerForGenome(const std::shared_ptr<genomeFile>& genome, const std::string& text,
                                       AgentRef owner) {
    std::string moniker = history.newMoniker(genome);
    MonikerData& record = history.getMoniker(moniker);
    // The event is added while the record has no owner yet, so it carries life stage 0 and age -1
    // even when the owner is already a creature. setOwner then turns the status from unreferenced
    // to inSlot if the owner exists.
    record.addEvent(2, "", text);
    record.setOwner(owner);
    return moniker;
}
