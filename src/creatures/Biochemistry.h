// Biochemistry: the receptors, emitters and reactions of the three generations, the organs of
// C2 and the c2e games, and the decay tables the half-lives and reactions share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class bioEmitterGene;
class bioReactionGene;
class bioReceptorGene;
class c1Creature;
class c2Creature;
class c2eCreature;
class organGene;
class gene;

/// The C1/C2 decay step: a rate byte's code (byte >> 3) chooses how often a step acts and by
/// which factor (out of 65536) it keeps what is left.
namespace oldDecay {
/// Whether a step of the code acts on this count: codes from 7 act every 2^(code - 7) counts.
inline bool actsOn(unsigned int code, uint32_t count) {
    const uint32_t mask = code >= 7 ? (uint32_t(1) << (code - 7)) - 1 : 0;
    return (count & mask) == 0;
}
/// The factor kept of a value, in 65536ths.
uint32_t factor(unsigned int code);
} // namespace oldDecay

/// The c2e decay rate of a half-life byte, 1 - 0.5^(1 / 2.2^(byte x 32 / 255)), and 1 for a
/// byte of 0, which empties the chemical: computed once per byte value.
float c2eHalfLifeRate(uint8_t halfLife);
/// The same curve for a continuous exponent, as the c2e reactions use with their rates.
float c2eDecayRate(double exponent);

struct c1Receptor {
    bioReceptorGene* gene;
    uint8_t* locus;
    void process(c1Creature& creature);
};

struct c1Emitter {
    bioEmitterGene* gene;
    uint8_t* locus;
    void process(c1Creature& creature);
};

struct c1Reaction {
    bioReactionGene* gene;
    void process(c1Creature& creature);
};

struct c2Receptor {
    bioReceptorGene* gene;
    bool latched = false;
    uint8_t sample = 0;
    uint8_t* locus = nullptr;
    /// The receptor count of the organ locus it writes; null for other loci.
    int* count = nullptr;
    void process(c2Creature& creature, bool biotick);
};

struct c2Emitter {
    bioEmitterGene* gene;
    uint8_t* locus;
    void process(c2Creature& creature, uint32_t counter);
};

struct c2Reaction {
    bioReactionGene* gene;
    void process(c2Creature& creature, uint32_t counter);
};

struct c2eReceptor {
    bioReceptorGene* gene;
    bool latched = false;
    float sample = 0;
    float* locus = nullptr;
    /// The count of the organ locus or reaction rate it writes; null for other loci.
    int* count = nullptr;
    float nominal, threshold, gain;
    c2eReceptor(bioReceptorGene* g, float* locus, int* count);
    void process(c2eCreature& creature, bool biotick);
};

struct c2eEmitter {
    bioEmitterGene* gene;
    uint8_t counter = 0;
    float* locus;
    float threshold, gain;
    c2eEmitter(bioEmitterGene* g, float* locus);
    void process(c2eCreature& creature);
};

struct c2eReaction {
    bioReactionGene* gene;
    /// A locus: receptors may change it.
    float rate;
    /// Receptors writing the rate this organ tick.
    int receptorCount = 0;
    explicit c2eReaction(bioReactionGene* g);
    void process(c2eCreature& creature);

private:
    /// The decay rate last computed and the reaction rate it was computed for.
    float cachedFor = -1.0f, cachedDecay = 0.0f;
};

/// A C2 organ: its own clock, energy use and life force, and the genes attached to it.
class c2Organ {
public:
    c2Organ(c2Creature* creature, organGene* gene);

    /// Adds the attached genes that express now.
    void expressGenes();
    void tick();
    /// The organ's own loci (counting receptors when asked), else the creature's.
    uint8_t* getLocusPointer(bool receptor, int organ, int tissue, int locus, int** count);

    c2Creature* creature;
    organGene* gene;
    std::vector<std::shared_ptr<c2Reaction>> reactions;
    std::vector<c2Receptor> receptors;
    std::vector<c2Emitter> emitters;
    uint8_t energyCost;
    uint8_t zeroEnergyDamage;
    float initialLifeForce, shortTermLifeForce, longTermLifeForce;
    uint8_t damageRate;
    uint8_t repairRate = 0;
    uint8_t clockRate;
    uint8_t injury = 0;
    int clockRateCount = 0, repairRateCount = 0, injuryCount = 0;
    int clockAccumulator = 0;
    uint32_t bioticks = 0;
};

/// A c2e organ: as the C2 organ with float values, injury and repair.
class c2eOrgan {
public:
    c2eOrgan(c2eCreature* creature, organGene* gene);

    void expressGenes();
    void tick();
    /// Lowers the short-term life force and raises the injury chemical.
    void injure(float amount);
    /// The organ's own loci and its newest reaction's rate, else the creature's.
    float* getLocusPointer(bool receptor, int organ, int tissue, int locus, int** count);

    c2eCreature* creature;
    organGene* gene;
    std::vector<std::shared_ptr<c2eReaction>> reactions;
    std::vector<c2eReceptor> receptors;
    std::vector<c2eEmitter> emitters;
    float energyCost;
    float zeroEnergyDamage;
    float initialLifeForce, shortTermLifeForce, longTermLifeForce;
    float clock;
    float damageRate;
    float repairRate = 0;
    float clockRate;
    float injury = 0;
    int clockRateCount = 0, repairRateCount = 0, injuryCount = 0;
};
