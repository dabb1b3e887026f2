// Compound agents: their parts, the C1/C2 hotspots and clicks.
#include "world/CompoundAgent.h"

#include "caos/caosVM.h"
#include "engine/Engine.h"

#include <algorithm>

CompoundAgent::CompoundAgent(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
                             const std::string& sprite, uint32_t first)
    : Agent(family, genus, species, plane) {
    addPart(std::make_unique<DullPart>(this, 0, sprite, first, 0, 0, 0));
}

CompoundAgent::CompoundAgent(std::string sprite, uint32_t first, uint32_t count)
    : Agent(0, 0, 0, 0), spritefile(std::move(sprite)), firstimage(first), imagecount(count) {}

CompoundAgent::~CompoundAgent() = default;

// Planes compare as unsigned, so a part with plane -1 (4294967295) sorts after each non-negative
// one. The sort is stable: parts on the same plane stay in the order they were added.
void CompoundAgent::addPart(std::unique_ptr<CompoundPart> newpart) {
    parts.push_back(std::move(newpart));
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        return static_cast<uint32_t>(a->zorder) < static_cast<uint32_t>(b->zorder);
    });
}

void CompoundAgent::delPart(unsigned int id) {
    caos_assert(id != 0);
    auto it = std::find_if(parts.begin(), parts.end(), [id](const auto& p) { return p->id == id; });
    if (it == parts.end())
        throw caosException("delPart got a bad id");
    // Erasing destroys the part, and its destructor takes its entry out of the world's drawing
    // order.
    parts.erase(it);
}

CompoundPart* CompoundAgent::part(unsigned int id) {
    for (const auto& p : parts)
        if (p->id == id)
            return p.get();
    return nullptr;
}

void CompoundAgent::setHotspotLoc(unsigned int index, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom) {
    caos_assert(index < 6);
    hotspots[index] = Hotspot{left, top, right, bottom};
}

void CompoundAgent::setHotspotFunc(unsigned int index, int32_t hotspot) {
    caos_assert(index < 6);
    hotspotfunctions[index].hotspot = hotspot;
    // Flags 3 keeps the function live in C2, where handleClick skips a function whose flags are 1.
    hotspotfunctions[index].flags = 3;
    // Function 4, for example, gets message 1, the same as function 1.
    hotspotfunctions[index].message = static_cast<uint16_t>(index < 3 ? index : index - 3);
}

void CompoundAgent::setHotspotFuncDetails(unsigned int index, uint16_t message, uint8_t flags) {
    caos_assert(index < 6);
    hotspotfunctions[index].message = message;
    hotspotfunctions[index].flags = flags;
}

bool CompoundAgent::fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) {
    // The old games do not repeat the activation the agent is already in.
    if (engine.version < 3 && actv.hasDecimal() && actv.getInt() == event)
        return false;
    return Agent::fireScript(event, from, std::move(p1), std::move(p2));
}

// Returns the script number of the first function, in index order, whose hotspot contains the
// click, or -1 when none does. Where hotspots overlap, the lower function index therefore wins.
int CompoundAgent::handleClick(float clickx, float clicky) {
    if (!(attr & attrActivateable))
        return -1;
    if (engine.version >= 3)
        return Agent::handleClick(clickx, clicky);

    // Hotspots are relative to the agent and include their edges: with the agent at x 100, a
    // hotspot from 10 to 30 takes clicks from 110 to 130.
    const float dx = clickx - x, dy = clicky - y;
    for (unsigned int i = 0; i < 6; i++) {
        int message;
        if (engine.version == 1) {
            // C1 clicks only use the hand's functions, each with its fixed message.
            if (i < 3)
                continue;
            message = static_cast<int>(i - 3);
        } else {
            if (hotspotfunctions[i].flags == 1)
                continue;
            message = hotspotfunctions[i].message;
        }
        const int32_t h = hotspotfunctions[i].hotspot;
        // An unassigned function holds -1; this check also keeps the index within the six
        // hotspots.
        if (h < 0 || h > 5)
            continue;
        const int event = scriptNumberForMessage(message);
        const Hotspot& spot = hotspots[h];
        if (spot.left != -1 && static_cast<float>(spot.left) <= dx && dx <= static_cast<float>(spot.right) &&
            static_cast<float>(spot.top) <= dy && dy <= static_cast<float>(spot.bottom))
            return event;
    }
    return -1;
}

void CompoundAgent::tick() {
    if (!paused) {
        // A part's tick may report a script error; it never adds or removes parts.
        for (const auto& p : parts)
            p->tick();
    }
    // The agent's own tick runs even when paused; only the parts are held back.
    Agent::tick();
}

// A part's effective plane is computed from the agent's, so the agent's plane changes first. All
// parts then leave the world's order before the first returns, so none is placed among siblings
// still sitting where the old plane put them.
void CompoundAgent::setZOrder(int32_t plane) {
    Agent::setZOrder(plane);
    for (const auto& p : parts)
        p->zapZOrder();
    for (const auto& p : parts)
        p->addZOrder();
}
