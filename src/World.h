// The world: its agents and the services that need a view of all of them.
#pragma once

#include "Scriptorium.h"
#include "fileformats/prayManager.h"
#include "images/imageGallery.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Agent;

class World {
public:
    World();
    /// The gallery refers back to this world, so a world is never copied.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The data directories: those given on the command line, then the user's own.
    std::vector<std::filesystem::path> dataDirectories;

    /// The installed event scripts.
    std::unique_ptr<Scriptorium> scriptorium = std::make_unique<Scriptorium>();

    /// The path of a data file given relative to a data directory ("Images/x.c16"),
    /// searching from the last directory to the first; a name that is not there exactly is
    /// matched without regard to letter case. Empty when it is nowhere.
    std::string findDataFile(const std::string& name) const;
    /// The entries of `subdirectory` matching `wildcard` in every data directory, the last
    /// directory's first, each directory's in name order.
    std::vector<std::string> findDataFiles(const std::string& subdirectory,
                                           const std::string& wildcard) const;

    /// The index of the PRAY blocks in the data directories' "My Agents/".
    prayManager praymanager{dataDirectories};

    /// Ids that scripts keep as numbers. Entries are never removed when agents die;
    /// an entry whose agent is gone counts as free.
    std::map<int, std::weak_ptr<Agent>> agentsByUniqueId;

    /// A fresh id from 1 to 32767 that no living agent holds, assigned to the agent.
    int newUniqueId(Agent* agent);
    void setUniqueId(Agent* agent, int id);
    /// 0 and ids of agents that are gone give null; a dying agent is still returned.
    std::shared_ptr<Agent> lookupUniqueId(int id) const;
    void releaseUniqueId(int id) { agentsByUniqueId.erase(id); }

    /// Every sprite, background and font comes from here; files are found with `findDataFile`.
    imageGallery gallery;
};

extern World world;
