// Compound agents: agents with a list of parts and, in C1 and C2, click hotspots.
#pragma once

#include "world/Agent.h"
#include "world/CompoundPart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// An agent drawn by any number of parts, kept sorted by their planes.
class CompoundAgent : public Agent {
public:
    /// A C1/C2 click rectangle relative to the agent's position; left -1 means none.
    struct Hotspot {
        int32_t left = -1, top = -1, right = -1, bottom = -1;
    };
    /// A C1/C2 hotspot function: which hotspot a click must hit to send `message`.
    struct HotspotFunction {
        int32_t hotspot = -1;
        uint16_t message = 0;
        uint8_t flags = 0;
    };

    /// With part 0, a dull part at the agent's position; a missing sprite or a bad first
    /// image throws caosException.
    CompoundAgent(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
                  const std::string& spritefile, uint32_t firstimage);
    /// For a saved world: classifier 0 0 0, plane 0 and no part; the import adds the parts.
    CompoundAgent(std::string spritefile, uint32_t firstimage, uint32_t imagecount);
    ~CompoundAgent() override;

    /// Takes the part and sorts it in by plane (unsigned, ascending).
    virtual void addPart(std::unique_ptr<CompoundPart> part);
    /// Deletes the first part with the id. Part 0 and unknown ids throw caosException.
    void delPart(unsigned int id);
    /// The first part with the id, or null.
    CompoundPart* part(unsigned int id) override;
    /// The part sequence number for a new part; each call hands out the next one.
    uint32_t nextPartSequenceNumber() { return nextPartSequence++; }

    /// SPOT.
    void setHotspotLoc(unsigned int index, int32_t left, int32_t top, int32_t right, int32_t bottom);
    /// KNOB: function `index` fires on `hotspot` with its own message (index, or index - 3
    /// for the hand's functions 3 to 5).
    void setHotspotFunc(unsigned int index, int32_t hotspot);
    /// KMSG.
    void setHotspotFuncDetails(unsigned int index, uint16_t message, uint8_t flags);

    /// C1/C2 refuse the event that equals the current activation state.
    bool fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) override;
    /// C1/C2 go by the hotspots; the c2e games by the agent's click messages.
    int handleClick(float clickx, float clicky) override;
    /// Ticks the parts in list order unless paused, then the agent's own tick.
    void tick() override;
    /// Re-sorts every part under the new plane.
    void setZOrder(int32_t plane) override;

    /// Sorted by plane; part 0 is the agent's first.
    std::vector<std::unique_ptr<CompoundPart>> parts;
    Hotspot hotspots[6];
    /// 0 to 2 for creatures' activate 1, activate 2 and deactivate, 3 to 5 for the hand's.
    HotspotFunction hotspotfunctions[6];
    /// Set by the saved-world constructor.
    std::string spritefile;
    uint32_t firstimage = 0, imagecount = 0;
    /// The sprite file and first image the old games' parts are made from.
    const std::string& getSpriteFile() const { return spritefile; }
    uint32_t getFirstImage() const { return firstimage; }

private:
    uint32_t nextPartSequence = 0;
};
