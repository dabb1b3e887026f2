// The c2e brain's lobes, tracts and their ordering.
#include "creatures/c2eBrain.h"

#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "world/Random.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>

// Builds a brain from its creature's genome and runs it. Expressing genes creates lobes and tracts
// in one list sorted by update time; initialising and ticking both walk that list. A tract looks
// up its two lobes by id when it initialises and from then on holds raw pointers to their neurons,
// so the lobes must be created first and their neuron vectors must never be resized. On a tick a
// lobe runs its rules over its neurons, while a tract first moves loose dendrites if it migrates
// and then runs its rules over each dendrite with the neurons at both ends.
float c2eBrain::scratch[8] = {};

namespace {

// The explicit length keeps zero bytes within the id, so ids that differ after such a byte stay
// different map keys.
std::string lobeIdText(const std::array<uint8_t, 4>& id) {
    return std::string(reinterpret_cast<const char*>(id.data()), 4);
}

/// The pairs of neurons that a tract's dendrites join, so that a fixed tract's walk tells at
/// once whether its next pair is joined already: one bit for each pair of the two lobes'
/// neurons when that grid is small, as it is in every brain the games ship; otherwise the
/// tract's dendrites are searched.
class joinedPairs {
public:
    // Dendrites the tract already has are marked first, so the walk stops at those pairs too.
    // Above the limit `marks` stays empty, which is how join knows to search instead.
    joinedPairs(c2eLobe& source, c2eLobe& dest, c2eTract& tract)
        : tract(tract), sourceFirst(&source.getNeuron(0)), destFirst(&dest.getNeuron(0)),
          sourceCount(source.getNoNeurons()), destCount(dest.getNoNeurons()) {
        if (uint64_t(sourceCount) * destCount > maxGridBits)
            return;
        marks.assign(size_t(sourceCount) * destCount, false);
        for (const c2eDendrite& d : tract.getDendrites())
            if (const size_t bit = gridBit(d.source, d.dest); bit != outside)
                marks[bit] = true;
    }

    /// Marks the pair joined; false when a dendrite joined it already.
    bool join(const c2eNeuron* from, const c2eNeuron* to) {
        // Nothing is recorded here: the caller must add the dendrite straight after a true result,
        // or the next search would miss the pair.
        if (marks.empty())
            return !tract.getDendriteFromTo(from, to);
        const size_t bit = gridBit(from, to);
        if (marks[bit])
            return false;
        marks[bit] = true;
        return true;
    }

private:
    static constexpr uint64_t maxGridBits = uint64_t(1) << 24;
    static constexpr size_t outside = SIZE_MAX;

    /// The pair's bit, or `outside` for neurons of other lobes.
    size_t gridBit(const c2eNeuron* from, const c2eNeuron* to) const {
        // The pointers may belong to different arrays, where a plain < has no specified result;
        // std::less orders them all.
        const std::less<const c2eNeuron*> before;
        if (before(from, sourceFirst) || !before(from, sourceFirst + sourceCount) || before(to, destFirst) ||
            !before(to, destFirst + destCount))
            return outside;
        // One row per source neuron: with 40 destination neurons, source 2 and destination 3 give
        // bit 83.
        return size_t(from - sourceFirst) * destCount + size_t(to - destFirst);
    }

    c2eTract& tract;
    const c2eNeuron* sourceFirst;
    const c2eNeuron* destFirst;
    size_t sourceCount, destCount;
    std::vector<bool> marks;
};

} // namespace

// Lobes.

c2eLobe::c2eLobe(c2eBrain* brain, c2eBrainLobeGene* gene)
    : c2eBrainComponent(brain, gene->updateTime), gene(gene) {
    // A zero side counts as 1, so a lobe has at least one neuron. The initial spare index 0,
    // getNeuron(0) and the count - 1 in setupDendrites all depend on that.
    const unsigned int width = gene->width ? gene->width : 1;
    const unsigned int height = gene->height ? gene->height : 1;
    neurons.resize(width * height);
    initRule.init(gene->initRule);
    updateRule.init(gene->updateRule);
}

std::string c2eLobe::idString() const {
    return lobeIdText(gene->id);
}

void c2eLobe::wipe() {
    for (c2eNeuron& n : neurons)
        std::fill(std::begin(n.variables), std::end(n.variables), 0.0f);
}

void c2eLobe::init() {
    initialised = true;
    wipe();
    const c2eCreature* creature = brain->getCreature();
    float* s = c2eBrain::scratch;
    for (c2eNeuron& n : neurons) {
        // A rule marked to run always is left to tick. There is no spare neuron yet, so scratch
        // takes its place along with the dendrite and the source neuron.
        if (!gene->initRuleAlways)
            initRule.run(0.0f, s, n.variables, s, s, creature);
        n.input = 0.0f;
    }
}

// The spare index survives between ticks: until a rule claims it in this pass, neurons see last
// tick's winner. Within one neuron the init rule runs before the update rule, and both read the
// same input, which is cleared only afterwards.
void c2eLobe::tick() {
    const c2eCreature* creature = brain->getCreature();
    float* s = c2eBrain::scratch;
    const bool initAlways = gene->initRuleAlways != 0;
    const unsigned int count = static_cast<unsigned int>(neurons.size());
    for (unsigned int i = 0; i < count; i++) {
        c2eNeuron& n = neurons[i];
        // Later neurons see the spare neuron chosen earlier in this same tick.
        if (initAlways && initRule.run(n.input, s, n.variables, neurons[spareNeuron].variables, s, creature))
            spareNeuron = i;
        if (updateRule.run(n.input, s, n.variables, neurons[spareNeuron].variables, s, creature))
            spareNeuron = i;
        n.input = 0.0f;
    }
}

// Tracts.

c2eTract::c2eTract(c2eBrain* brain, c2eBrainTractGene* gene)
    : c2eBrainComponent(brain, gene->updateTime), gene(gene) {
    initRule.init(gene->initRule);
    updateRule.init(gene->updateRule);
}

std::string c2eTract::dump() const {
    char text[256];
    std::snprintf(text, sizeof(text), "tract %s->%s, src neurons %d-%d #cons %d, dest neurons %d-%d #cons %d",
                  lobeIdText(gene->sourceLobe).c_str(), lobeIdText(gene->destinationLobe).c_str(),
                  int(gene->sourceLower), int(gene->sourceUpper), int(gene->sourceConnections),
                  int(gene->destinationLower), int(gene->destinationUpper),
                  int(gene->destinationConnections));
    std::string out = text;
    if (gene->migrates)
        out += ", migratory";
    return out;
}

// Only reports; the caller decides whether to stop. A tract left without dendrites still ticks,
// with nothing to do.
void c2eTract::fail(const char* reason) const {
    std::cout << std::string("brain debug: failed to create dendrites for ") + dump() + reason << std::endl;
}

// Collects both neuron ranges and then joins them in one of two ways: migrating tracts get random
// partners, fixed tracts a regular pattern. The lists are appended to, not replaced, so a second
// call would enter the same neurons again.
void c2eTract::setupDendrites() {
    c2eLobe* source = brain->lobeById(lobeIdText(gene->sourceLobe));
    c2eLobe* dest = brain->lobeById(lobeIdText(gene->destinationLobe));
    if (!source || !dest) {
        fail(" (missing lobe)");
        return;
    }
    // Room for each range at once: a lobe has up to 65,025 neurons.
    auto rangeSize = [](unsigned int lower, unsigned int upper, unsigned int count) {
        // Clips the range to the lobe: 5 to 255 in a lobe of 40 neurons ends at 39 and holds 35. A
        // range that starts past its end holds none.
        const unsigned int last = std::min(upper, count - 1);
        return last >= lower ? last - lower + 1 : 0u;
    };
    sourceNeurons.reserve(sourceNeurons.size() +
                          rangeSize(gene->sourceLower, gene->sourceUpper, source->getNoNeurons()));
    destNeurons.reserve(destNeurons.size() +
                        rangeSize(gene->destinationLower, gene->destinationUpper, dest->getNoNeurons()));
    for (unsigned int n = gene->sourceLower; n <= gene->sourceUpper && n < source->getNoNeurons(); n++)
        sourceNeurons.push_back(&source->getNeuron(n));
    for (unsigned int n = gene->destinationLower; n <= gene->destinationUpper && n < dest->getNoNeurons();
         n++)
        destNeurons.push_back(&dest->getNeuron(n));
    // The modulo operations below divide by these sizes, so neither list may be empty from here
    // on.
    if (sourceNeurons.empty() || destNeurons.empty()) {
        sourceNeurons.clear();
        destNeurons.clear();
        fail(" (no neurons)");
        return;
    }
    const unsigned int sourceCount = gene->sourceConnections, destCount = gene->destinationConnections;
    const size_t sources = sourceNeurons.size(), dests = destNeurons.size();
    // A random count lies between 1 and the gene's number: with 3, a random 7 gives 7 mod 3 + 1 =
    // 2. Callers pass only nonzero counts, since 0 would divide by zero.
    auto connections = [this](unsigned int count) {
        return gene->randomConnections ? static_cast<unsigned int>(randomNumber()) % count + 1 : count;
    };
    if (gene->migrates) {
        // A fixed count per neuron says how many dendrites there will be.
        if (!gene->randomConnections && (sourceCount != 0) != (destCount != 0))
            dendrites.reserve(dendrites.size() + (sourceCount ? sources * sourceCount : dests * destCount));
        // Exactly one side must have a count. Each neuron on that side gets its dendrites, and the
        // other end of each is drawn at random, so the same pair can occur twice.
        if (sourceCount && !destCount) {
            for (c2eNeuron* from : sourceNeurons) {
                const unsigned int k = connections(sourceCount);
                for (unsigned int j = 0; j < k; j++)
                    dendrites.push_back({{}, from, destNeurons[static_cast<size_t>(randomNumber()) % dests]});
            }
        } else if (!sourceCount && destCount) {
            for (c2eNeuron* to : destNeurons) {
                const unsigned int k = connections(destCount);
                for (unsigned int j = 0; j < k; j++)
                    dendrites.push_back(
                        {{}, sourceNeurons[static_cast<size_t>(randomNumber()) % sources], to});
            }
        } else {
            fail(sourceCount ? " (no unconstrained connections)" : " (both connections unconstrained)");
        }
        // Sized to the destination list because migrateDendrites indexes these by a neuron's place
        // in it.
        joinedCounts.assign(dests, 0);
        destOrder.reserve(dests);
        destRank.assign(dests, 0);
        return;
    }
    if (!sourceCount || !destCount) {
        fail(" (no connections)");
        return;
    }
    // Walk both lists in step until a pair repeats; the pair grid bounds the walk.
    joinedPairs joined(*source, *dest, *this);
    // The destination advances after sourceCount dendrites and the source after destCount, both
    // wrapping round. With counts 2 and 1, four sources and two destinations, the pairs are 0-0,
    // 1-0, 2-1, 3-1; then 0-0 repeats and ends the walk.
    size_t s = 0, d = 0;
    unsigned int sourceStep = 0, destStep = 0;
    while (joined.join(sourceNeurons[s], destNeurons[d])) {
        dendrites.push_back({{}, sourceNeurons[s], destNeurons[d]});
        if (++sourceStep == sourceCount) {
            sourceStep = 0;
            d = (d + 1) % dests;
        }
        if (++destStep == destCount) {
            destStep = 0;
            s = (s + 1) % sources;
        }
    }
}

c2eDendrite* c2eTract::getDendriteFromTo(const c2eNeuron* from, const c2eNeuron* to) {
    for (c2eDendrite& d : dendrites)
        if (d.source == from && d.dest == to)
            return &d;
    return nullptr;
}

void c2eTract::wipe() {
    for (c2eDendrite& d : dendrites)
        std::fill(std::begin(d.variables), std::end(d.variables), 0.0f);
}

// The dendrites must exist before they can be wiped and given to the rule. The rule gets scratch
// for both neurons, so it does not matter whether the lobes have been initialised yet.
void c2eTract::init() {
    initialised = true;
    setupDendrites();
    wipe();
    if (gene->initRuleAlways)
        return;
    const c2eCreature* creature = brain->getCreature();
    float* s = c2eBrain::scratch;
    for (c2eDendrite& d : dendrites)
        initRule.run(0.0f, s, s, s, d.variables, creature);
}

// Works in one pass over the dendrites, skipping those whose variable 7 is not 0. The ranking is
// built at the first loose dendrite, so a tick without any costs only the scan.
void c2eTract::migrateDendrites() {
    const c2eCreature* creature = brain->getCreature();
    float* s = c2eBrain::scratch;
    // Migration writes no neuron variables, so the best source and the destinations' values
    // hold for the whole pass; only the set joined from the best source changes. The
    // destinations are ranked once, and a cursor walks the ranking past joined ones.
    c2eNeuron* bestSource = nullptr;
    bool searched = false;
    size_t cursor = 0;
    // Neurons have eight variables, so a larger number in the gene is held to the last one.
    const unsigned int sourceVar = std::min<unsigned int>(gene->sourceVariable, 7);
    const unsigned int destVar = std::min<unsigned int>(gene->destinationVariable, 7);
    for (c2eDendrite& d : dendrites) {
        if (d.variables[7] != 0.0f)
            continue;
        if (gene->sourceConnections == 0) {
            std::cout << "wah, you used something which isn't in the standard brain model, meanie"
                      << std::endl;
            continue;
        }
        if (!searched) {
            searched = true;
            // Starting from 0 with a strict comparison admits only positive values and lets the
            // earlier source win ties. If no source qualifies, nothing can move in this pass.
            float best = 0.0f;
            for (c2eNeuron* n : sourceNeurons)
                if (n->variables[sourceVar] > best) {
                    best = n->variables[sourceVar];
                    bestSource = n;
                }
            if (!bestSource)
                return;
            std::fill(joinedCounts.begin(), joinedCounts.end(), 0u);
            // Settled dendrites count too, since they also occupy a destination. The subtraction
            // gives a list index because the destinations are one consecutive run of neurons in
            // their lobe.
            for (const c2eDendrite& other : dendrites)
                if (other.source == bestSource)
                    joinedCounts[static_cast<size_t>(other.dest - destNeurons.front())]++;
            destOrder.clear();
            for (uint32_t i = 0; i < destNeurons.size(); i++)
                if (destNeurons[i]->variables[destVar] > 0.0f)
                    destOrder.push_back(i);
            // Greatest value first; the earlier neuron wins ties.
            std::sort(destOrder.begin(), destOrder.end(), [&](uint32_t x, uint32_t y) {
                const float vx = destNeurons[x]->variables[destVar], vy = destNeurons[y]->variables[destVar];
                return vx > vy || (vx == vy && x < y);
            });
            // Ranks are written only for destinations in the order. Others may hold old ranks,
            // hence the test for a positive value before a rank is read below.
            for (uint32_t r = 0; r < destOrder.size(); r++)
                destRank[destOrder[r]] = r;
        }
        // Everything ranked before the cursor is joined to the best source already, so it need not
        // be looked at again.
        while (cursor < destOrder.size() && joinedCounts[destOrder[cursor]])
            cursor++;
        // The best source reaches every positive destination, so this dendrite keeps its ends and
        // variables.
        if (cursor == destOrder.size())
            continue;
        const uint32_t bestIndex = destOrder[cursor];
        // In the order 1, 3, 0, a dendrite from the best source to 1 moves to 3 when that is the
        // first free one. This frees 1, the cursor returns to 0, and the next loose dendrite can
        // take 1.
        if (d.source == bestSource) {
            const auto left = static_cast<size_t>(d.dest - destNeurons.front());
            // A destination this dendrite leaves is free again and may rank before the cursor.
            if (--joinedCounts[left] == 0 && destNeurons[left]->variables[destVar] > 0.0f)
                cursor = std::min<size_t>(cursor, destRank[left]);
        }
        d.source = bestSource;
        d.dest = destNeurons[bestIndex];
        joinedCounts[bestIndex]++;
        // When the init rule runs always, tick runs it on the cleared values right after
        // migration. Otherwise it runs here, starting from the values the dendrite had before it
        // moved.
        if (gene->initRuleAlways)
            std::fill(std::begin(d.variables), std::end(d.variables), 0.0f);
        else
            initRule.run(0.0f, s, s, s, d.variables, creature);
    }
}

// Migration comes first so that moved dendrites are processed with their new ends in the same
// tick. The rules take the source neuron's variable 0 as input, and scratch fills the spare
// neuron's place.
void c2eTract::tick() {
    if (gene->migrates)
        migrateDendrites();
    const c2eCreature* creature = brain->getCreature();
    float* s = c2eBrain::scratch;
    const bool initAlways = gene->initRuleAlways != 0;
    for (c2eDendrite& d : dendrites) {
        if (initAlways)
            initRule.run(d.source->variables[0], d.source->variables, d.dest->variables, s, d.variables,
                         creature);
        updateRule.run(d.source->variables[0], d.source->variables, d.dest->variables, s, d.variables,
                       creature);
    }
}

// The brain.

void c2eBrain::addComponent(std::unique_ptr<c2eBrainComponent> component) {
    // upper_bound finds the place after all equal times, which keeps creation order: a new 4 among
    // 1, 4, 4, 9 goes just before the 9.
    auto at = std::upper_bound(
        components.begin(), components.end(), component->getUpdateTime(),
        [](uint8_t time, const std::unique_ptr<c2eBrainComponent>& c) { return time < c->getUpdateTime(); });
    components.insert(at, std::move(component));
}

// Only creates components; init must follow before they are ticked. They keep raw pointers to
// their genes, so the genome has to outlive them.
void c2eBrain::expressGenes() {
    for (const std::unique_ptr<gene>& g : creature->getGenome()->genes) {
        // Lobes and tracts are brain genes (type 0); the type spares the casts for the others.
        if (g->type() != 0 || !creature->geneExpressesNow(*g))
            continue;
        if (auto* lobeGene = dynamic_cast<c2eBrainLobeGene*>(g.get())) {
            auto lobe = std::make_unique<c2eLobe>(this, lobeGene);
            // The map's pointer stays valid when ownership moves into the list. A later lobe with
            // the same id replaces the map entry, but the earlier one remains in the list and goes
            // on ticking.
            lobes[lobe->idString()] = lobe.get();
            addComponent(std::move(lobe));
        } else if (auto* tractGene = dynamic_cast<c2eBrainTractGene*>(g.get())) {
            auto tract = std::make_unique<c2eTract>(this, tractGene);
            tracts.push_back(tract.get());
            addComponent(std::move(tract));
        }
    }
}

void c2eBrain::init() {
    // Skipping finished components lets this be called again after more genes have expressed
    // without resetting neurons or dendrites already in use.
    for (const std::unique_ptr<c2eBrainComponent>& c : components)
        if (!c->isInitialised())
            c->init();
}

void c2eBrain::tick() {
    // Components with time 0 sort to the front and are initialised like the others, but keep those
    // initial values as far as their own rules go.
    for (const std::unique_ptr<c2eBrainComponent>& c : components)
        if (c->getUpdateTime() != 0)
            c->tick();
}

c2eLobe* c2eBrain::lobeById(const std::string& id) const {
    // find is used because operator[] would enter a null lobe for an unknown id, which
    // lobeByTissue would then dereference.
    auto it = lobes.find(id);
    return it == lobes.end() ? nullptr : it->second;
}

c2eLobe* c2eBrain::lobeByTissue(unsigned int tissue) const {
    for (const auto& [id, lobe] : lobes)
        if (lobe->getGene()->tissue == tissue)
            return lobe;
    return nullptr;
}
