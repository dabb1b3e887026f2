// The C1/C2 brain: lobes of byte neurons whose typed dendrites read other lobes, the byte-coded
// rules that compute states and learning, dendrite migration and instinct training.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class creatureInstinctGene;
class oldBrain;
class oldBrainLobeGene;
class oldCreature;
class oldLobe;
struct oldDendriteInfo;
struct oldNeuron;
struct oldDendrite;

/// One byte-coded state-variable rule. C1 numbers its instructions from 22, C2 from 30; the
/// decoded code always uses the C2 numbering.
class oldSVRule {
public:
    /// Decodes 8 bytes for a version 1 genome, 12 otherwise.
    void init(const std::array<uint8_t, 12>& bytes, uint8_t version);
    /// The rule's byte result for the neuron, with one of its dendrites or none.
    uint8_t run(const oldLobe& lobe, const oldNeuron& neuron, const oldDendrite* dendrite) const;

    /// 0 (an empty rule gives 0), 8 or 12.
    unsigned int length = 0;
    /// Read by operand 24; always 0.
    uint8_t spare = 0;
    std::array<uint8_t, 12> code{};
};

struct oldDendrite {
    /// A neuron of the type's source lobe; null until connected, and for ever when the source
    /// lobe does not exist.
    oldNeuron* source = nullptr;
    /// 0 means loose.
    uint8_t strength = 0;
    uint8_t shortTermWeight = 0, longTermWeight = 0;
    uint8_t susceptibility = 0;
};

struct oldNeuron {
    uint8_t state = 0, output = 0, feedback = 0, memo = 0;
    /// In the perception lobe, the lobe whose outputs the neuron carries; 0 elsewhere.
    uint8_t tag = 0;
    /// Fixed for the brain's lifetime; dendrite signatures are built from it.
    uint32_t identity = 0;
    std::array<std::vector<oldDendrite>, 2> dendrites;
};

class oldLobe {
public:
    oldLobe(oldBrain* brain, oldBrainLobeGene* gene);

    /// Makes the neurons and their unconnected dendrites.
    void init();
    /// Connects every dendrite whose source lobe exists, then marks the lobe initialised.
    void connectDendrites();
    void tick();
    /// Every neuron's state and output to the rest state.
    void wipe();
    /// Widens the lobe until it holds n neurons; more than 1024 makes it 256 by 256.
    void ensureSize(uint32_t n);
    /// Dendrites of both types over all neurons.
    size_t dendriteCount() const;
    void tickDendrites(oldNeuron& n, uint32_t index, unsigned int type);
    /// Connects a dendrite to a source neuron with the record's starting weights and strength.
    void initDendrite(unsigned int type, oldDendrite& d, oldNeuron& source);
    void migrateLooseDendrite(unsigned int type, oldNeuron& n, oldLobe& source);
    /// Mode 0 or 1 moves that type's dendrites, mode 2 both.
    void migrateDendriteGroup(unsigned int mode, oldNeuron& n);
    /// Connects n's type-t dendrites to the source's firing neurons from offset a on.
    bool tryConnectFiring(oldNeuron& n, unsigned int type, oldLobe& source, size_t a);
    uint32_t dendriteSignature(const oldNeuron& n, unsigned int mode) const;

    /// The value of one rule operand.
    uint8_t ruleOperand(const oldNeuron& n, const oldDendrite* d, uint8_t operand,
                        const oldSVRule& rule) const;
    /// The weighted input of one dendrite type, scaled by the input gain.
    uint8_t dendriteSum(const oldNeuron& n, unsigned int type, bool strict) const;

    /// The type's source lobe, or null when its number names no lobe (yet).
    oldLobe* sourceLobe(unsigned int type) const;
    const oldDendriteInfo& record(unsigned int type) const;
    uint32_t neuronCount() const { return static_cast<uint32_t>(neurons.size()); }

    oldBrain* brain;
    oldBrainLobeGene* gene;
    std::vector<oldNeuron> neurons;
    bool initialised = false;
    uint32_t width, height;
    uint8_t threshold, leakage, inputGain;
    std::array<uint8_t, 6> chemicalInputs{};
    std::array<uint8_t, 2> looseCounts{};
    uint8_t firingProportion = 0;
    std::vector<uint32_t> firing;
    static constexpr uint32_t noCandidate = 4294967295u;
    std::array<uint32_t, 2> groupCandidate{noCandidate, noCandidate};
    std::array<uint32_t, 2> lastGroupCandidate{9999, 9999};
    oldSVRule lobeRule;
    /// Per type: strength gain, strength loss, susceptibility, reinforcement, feedback, memo.
    enum {
        strengthGainRule,
        strengthLossRule,
        susceptibilityRule,
        reinforcementRule,
        feedbackRule,
        memoRule
    };
    std::array<std::array<oldSVRule, 6>, 2> dendriteRules{};
};

class oldBrain {
public:
    explicit oldBrain(oldCreature* creature);

    /// Adds and sizes the lobes whose genes switch on now.
    void expressGenes();
    /// Connects new lobes, sets the processing order and perception tags, and ticks once.
    void init();
    void tick();
    /// Null when the number is not below the lobe count.
    oldLobe* getLobe(size_t number) const { return number < lobes.size() ? lobes[number].get() : nullptr; }
    size_t lobeCount() const { return lobes.size(); }
    /// Trains an instinct in; problems print a line and leave the brain as it was.
    void processInstinct(const creatureInstinctGene& gene);
    static uint32_t minimumLobeSize(uint8_t version, size_t lobe);

    uint8_t version() const;
    oldCreature* getCreature() const { return creature; }
    uint32_t getTicks() const { return ticks; }
    const std::vector<size_t>& getProcessingOrder() const { return processingOrder; }
    /// The next neuron identity.
    uint32_t newIdentity() { return nextIdentity++; }

private:
    oldCreature* creature;
    uint32_t ticks = 0;
    uint32_t nextIdentity = 1;
    std::vector<size_t> processingOrder;
    std::vector<std::unique_ptr<oldLobe>> lobes;
};
