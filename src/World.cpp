// The world object and its global instance.
#include "World.h"

#include "Agent.h"
#include "Engine.h"
#include "Random.h"
#include "fileformats/fileLookup.h"

World world;

World::World()
    : gallery([this](const std::string& name) { return findDataFile(name); },
              [] { return engine.bmpsprites; }) {}

std::string World::findDataFile(const std::string& name) const {
    return findFileInDataDirectories(dataDirectories, name);
}

std::vector<std::string> World::findDataFiles(const std::string& subdirectory,
                                              const std::string& wildcard) const {
    return findFilesInDataDirectories(dataDirectories, subdirectory, wildcard);
}

int World::newUniqueId(Agent* agent) {
    auto isFree = [this](int id) {
        auto it = agentsByUniqueId.find(id);
        return it == agentsByUniqueId.end() || it->second.expired();
    };
    // Random draws as the games make them; when they keep hitting taken ids,
    // take the lowest free one, which may lie above the generator's range.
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
