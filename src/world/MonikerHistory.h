// The world's moniker history: a record for every genetic individual, under its moniker, with
// its status and the events of its life.
#pragma once

#include "caos/AgentRef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class genomeFile;

/// One event in the life of a genetic individual.
struct HistoryEvent {
    int32_t type = 0;
    /// The creature's life stage when recorded; 0 without a creature.
    int32_t lifeStage = 0;
    std::string photo;
    /// Related monikers, such as the parents'.
    std::string monikers[2];
    std::string networkUser;
    /// Seconds since 1970 when recorded.
    uint32_t realTime = 0;
    /// The creature's age in ticks when recorded; -1 without a creature.
    int32_t tickAge = -1;
    std::string userText;
    std::string worldName;
    std::string worldUniqueId;
    /// The world's tick count when recorded.
    uint32_t worldTick = 0;
};

/// The record of one genetic individual.
class MonikerData {
public:
    /// Status values: 0 never existed, 1 in a genome slot, 2 creature made, 3 born creature,
    /// 4 exported, 5 dead, 6 gone (no body), 7 unreferenced.
    enum Status : int32_t {
        unknown = 0,
        inSlot = 1,
        made = 2,
        born = 3,
        exported = 4,
        dead = 5,
        gone = 6,
        unreferenced = 7,
    };

    int32_t status = unknown;
    std::string moniker;
    /// The genome while something else holds it.
    std::weak_ptr<genomeFile> genome;
    /// The agent carrying the genome: an egg, a creature.
    AgentRef owner;
    /// In the order recorded; scripts address them by index.
    std::vector<HistoryEvent> events;
    /// 1 male, 2 female, -1 unknown.
    int32_t gender = -1;
    /// -1 unknown.
    int32_t variant = -1;
    std::string name;
    /// The genome's genus + 1; 0 when the genome has no genus gene.
    uint8_t genus = 0;
    bool warpVeteran = false;
    int32_t crossovers = 0;
    int32_t mutations = 0;

    /// Starts the record of a new individual: unreferenced, sex and variant unknown.
    void setGenome(const std::string& newMoniker, const std::shared_ptr<genomeFile>& newGenome);
    /// In a genome slot when the agent exists, else unreferenced.
    void setOwner(AgentRef agent);
    /// `setOwner`, then a creature made.
    void setBorn(AgentRef agent);
    /// A born creature, with the sex and variant of the owner's creature model.
    void setHatched();
    void setDied();
    /// The status, where a made, born or dead creature whose body is gone reads as gone.
    int32_t getStatus() const;
    /// Records an event with the owner creature's life stage and age, and tells every agent
    /// with a script for event 127 (_P1_ this moniker, _P2_ the new event's index). The
    /// reference stays good until the next event is added.
    HistoryEvent& addEvent(int32_t type, const std::string& moniker1, const std::string& moniker2);
};

/// Every record, in byte order of the monikers.
class MonikerHistory {
public:
    bool hasMoniker(const std::string& moniker) const { return records.count(moniker) != 0; }
    /// Throws creaturesException for an unknown moniker.
    MonikerData& getMoniker(const std::string& moniker);
    /// Erases the record and its events; throws creaturesException for an unknown moniker.
    void wipeMoniker(const std::string& moniker);
    /// The first moniker whose record holds that genome object; empty when none does.
    std::string findMonikerOfGenome(const std::shared_ptr<genomeFile>& genome) const;
    /// The first moniker whose owner is that agent; empty when none is.
    std::string findMonikerOfAgent(AgentRef agent) const;
    /// A moniker no record has yet, with a new record for the genome under it; throws
    /// creaturesException when 101 candidates in a row are taken.
    std::string newMoniker(const std::shared_ptr<genomeFile>& genome);

    void clear() { records.clear(); }
    const std::map<std::string, MonikerData>& all() const { return records; }

private:
    std::map<std::string, MonikerData> records;
};
