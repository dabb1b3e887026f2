// The c2e brain: lobes of neurons and tracts of dendrites built from the genome, run by their
// genes' state-variable rules in the order of the genes' update times.
#pragma once

#include "creatures/c2eSVRule.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class c2eBrain;
class c2eBrainLobeGene;
class c2eBrainTractGene;
class c2eCreature;

struct c2eNeuron {
    float variables[8] = {};
    /// Gathered since the neuron was last processed.
    float input = 0.0f;
};

struct c2eDendrite {
    /// Variable 7 at exactly 0 marks a loose dendrite that may migrate.
    float variables[8] = {};
    c2eNeuron* source = nullptr;
    c2eNeuron* dest = nullptr;
};

/// What lobes and tracts share: an update time, two rules and the brain they belong to.
class c2eBrainComponent {
public:
    c2eBrainComponent(c2eBrain* brain, uint16_t updateTime)
        : updateTime(static_cast<uint8_t>(updateTime)), brain(brain) {}
    virtual void init() = 0;
    virtual void tick() = 0;
    virtual ~c2eBrainComponent() = default;

    bool isInitialised() const { return initialised; }
    /// The low byte of the gene's update time; 0 is never ticked.
    uint8_t getUpdateTime() const { return updateTime; }
    const c2eSVRule& getInitRule() const { return initRule; }
    const c2eSVRule& getUpdateRule() const { return updateRule; }

protected:
    uint8_t updateTime;
    c2eBrain* brain;
    bool initialised = false;
    c2eSVRule initRule, updateRule;
};

/// A grid of neurons; the one whose rule last claimed it is the spare (winning) neuron.
class c2eLobe : public c2eBrainComponent {
public:
    c2eLobe(c2eBrain* brain, c2eBrainLobeGene* gene);
    void init() override;
    void tick() override;

    /// The gene's id, always four characters.
    std::string idString() const;
    c2eBrainLobeGene* getGene() const { return gene; }
    /// The caller keeps the index below the neuron count.
    void setNeuronInput(unsigned int i, float value) { neurons[i].input = value; }
    unsigned int getSpareNeuron() const { return spareNeuron; }
    unsigned int getNoNeurons() const { return static_cast<unsigned int>(neurons.size()); }
    c2eNeuron& getNeuron(unsigned int i) { return neurons[i]; }
    const c2eNeuron& getNeuron(unsigned int i) const { return neurons[i]; }
    /// Zeroes every neuron's variables; inputs stay.
    void wipe();

private:
    c2eBrainLobeGene* gene;
    /// Sized once: tracts point into it.
    std::vector<c2eNeuron> neurons;
    unsigned int spareNeuron = 0;
};

/// Dendrites from a range of one lobe's neurons to a range of another's.
class c2eTract : public c2eBrainComponent {
public:
    c2eTract(c2eBrain* brain, c2eBrainTractGene* gene);
    void init() override;
    void tick() override;

    c2eBrainTractGene* getGene() const { return gene; }
    void setupDendrites();
    /// Moves each loose dendrite to the strongest source and the strongest destination that
    /// source does not reach yet.
    void migrateDendrites();
    /// Zeroes every dendrite's variables.
    void wipe();
    /// The first dendrite joining exactly those two neurons, or null.
    c2eDendrite* getDendriteFromTo(const c2eNeuron* from, const c2eNeuron* to);
    /// A one-line description of the tract for the brain's messages.
    std::string dump() const;

    const std::vector<c2eDendrite>& getDendrites() const { return dendrites; }
    std::vector<c2eDendrite>& getDendrites() { return dendrites; }
    const std::vector<c2eNeuron*>& getSourceNeurons() const { return sourceNeurons; }
    const std::vector<c2eNeuron*>& getDestNeurons() const { return destNeurons; }

private:
    void fail(const char* reason) const;

    c2eBrainTractGene* gene;
    std::vector<c2eDendrite> dendrites;
    std::vector<c2eNeuron*> sourceNeurons, destNeurons;
    /// Migration's scratch, sized once: how many dendrites join the best source to each
    /// destination, the destinations with a positive value from best to worst, and each
    /// destination's place in that order.
    std::vector<uint32_t> joinedCounts, destOrder, destRank;
};

/// Owns the components, ordered by update time, and finds lobes by id or tissue.
class c2eBrain {
public:
    explicit c2eBrain(c2eCreature* creature) : creature(creature) {}
    c2eBrain(const c2eBrain&) = delete;
    c2eBrain& operator=(const c2eBrain&) = delete;

    /// Adds a component for every lobe or tract gene that expresses at the creature's stage.
    void expressGenes();
    /// Initialises the components not yet initialised, in order.
    void init();
    /// Ticks every component whose update time is not 0, in order.
    void tick();
    /// The lobe entered last under that id, or null.
    c2eLobe* lobeById(const std::string& id) const;
    /// The lobe of that tissue whose id sorts first, or null.
    c2eLobe* lobeByTissue(unsigned int tissue) const;

    c2eCreature* getCreature() const { return creature; }
    const std::vector<std::unique_ptr<c2eBrainComponent>>& getComponents() const { return components; }
    const std::map<std::string, c2eLobe*>& getLobes() const { return lobes; }
    const std::vector<c2eTract*>& getTracts() const { return tracts; }

    /// Stands in for an absent neuron or dendrite in rule calls; shared by every brain.
    static float scratch[8];

private:
    void addComponent(std::unique_ptr<c2eBrainComponent> component);

    c2eCreature* creature;
    /// Ascending by update time; equal times keep their creation order.
    std::vector<std::unique_ptr<c2eBrainComponent>> components;
    std::map<std::string, c2eLobe*> lobes;
    std::vector<c2eTract*> tracts;
};
