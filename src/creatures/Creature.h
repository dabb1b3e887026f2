// The creature models: the shared base, the layer shared by C1 and C2, and the concrete models
// of the three generations with their chemicals, loci and life cycle.
#pragma once

#include "caos/AgentRef.h"
#include "creatures/Biochemistry.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class Agent;
class CreatureAgent;
class c2eBrain;
class bioHalfLivesGene;
class creatureInstinctGene;
class gene;
class genomeFile;
class oldBrain;

/// What a creature is, apart from its body: its genome, sex and variant, how far its life has
/// gone, and the schedule its brain and biochemistry run on. Owned by its creature agent.
class Creature {
public:
    /// The tint slots: red, green, blue, rotation, swap.
    enum tint { tintRed, tintGreen, tintBlue, tintRotation, tintSwap };

    Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent);
    Creature(const Creature&) = delete;
    Creature& operator=(const Creature&) = delete;

    /// The agent a category's attention falls on among the candidates; empty in the base.
    virtual AgentRef chooseCandidate(unsigned int category, const std::vector<AgentRef>& candidates);
    /// Adds every gene of the genome's main list that expresses at the current stage.
    virtual void expressGenes();
    /// Applies one expressed gene to the model.
    virtual void addGene(gene* g);
    virtual ~Creature();
    /// One world tick: the concrete models run their whole schedule, then count here.
    virtual void tick();
    /// The next life stage and its genes; past stage 6 the creature dies.
    virtual void advanceLifeStage();
    /// The index of the strongest gait locus, the lowest on ties; 0 without gait loci.
    virtual unsigned int strongestGait() const { return 0; }

    /// Keeps each category's chosen agent while it stays live, of its category and seen, and
    /// chooses among the seen agents for the others.
    void chooseAttentionAgents();
    /// Whether the gene switches on now: not dormant, not of the other sex, at this stage.
    bool geneExpressesNow(const gene& g) const;
    void registerBirth();
    void die();
    /// Waking up also ends a dream.
    void setAsleep(bool asleep);
    /// Dreaming also puts an awake creature to sleep.
    void setDreaming(bool dreaming);

    const std::shared_ptr<genomeFile>& getGenome() const { return genome; }
    uint16_t getGenus() const { return genus; }
    bool isFemale() const { return female; }
    uint8_t getVariant() const { return variant; }
    CreatureAgent* getAgent() const { return agent; }
    /// The agent the creature agent is part of.
    Agent* getParent() const { return parent; }
    bool isAlive() const { return alive; }
    bool isAsleep() const { return asleep; }
    bool isDreaming() const { return dreaming; }
    bool isBorn() const { return born; }
    bool isZombie() const { return zombie; }
    void setZombie(bool z) { zombie = z; }
    /// Every tick while alive, born or not.
    uint32_t getTicks() const { return ticks; }
    uint32_t getAgeInTicks() const { return ageInTicks; }
    /// 0 embryo up to 6; advancing past 6 kills.
    int getLifeStage() const { return lifeStage; }
    int getAttention() const { return attention; }
    int getDecision() const { return decision; }
    AgentRef getFocus() const { return focus; }
    /// The number of attention categories.
    unsigned int getNoCategories() const { return static_cast<unsigned int>(chosenAgents.size()); }
    AgentRef getChosenAgentForCategory(unsigned int category) const {
        return category < chosenAgents.size() ? chosenAgents[category] : AgentRef();
    }
    uint16_t getTint(unsigned int slot) const { return tints[slot]; }
    const std::deque<creatureInstinctGene*>& getUnprocessedInstincts() const { return unprocessedInstincts; }

protected:
    /// The brain's step, called on every tick: a sleeping creature's attention and decision
    /// are cleared at once, the rest runs on every fourth tick.
    virtual void tickBrain() {}
    /// A sleeping creature attends to nothing and decides nothing, from the tick it falls
    /// asleep; true when this tick takes the rest of the brain step: every fourth tick, while
    /// awake or dreaming.
    bool brainStepDue();
    /// Runs the ageing loci (several stages may pass in one tick) and then the death locus.
    template <class T>
    void tickAgeingAndDeath(const T* ageing, T death);

    std::shared_ptr<genomeFile> genome;
    bool female;
    uint8_t variant;
    CreatureAgent* agent;
    Agent* parent;
    uint16_t genus = 0;
    bool alive = true, asleep = false, dreaming = false, born = false, zombie = false;
    uint32_t ticks = 0;
    uint32_t ageInTicks = 0;
    int lifeStage = 0;
    AgentRef focus;
    int attention = -1;
    int decision = -1;
    std::vector<AgentRef> chosenAgents;
    std::deque<creatureInstinctGene*> unprocessedInstincts;
    std::array<uint16_t, 5> tints{128, 128, 128, 128, 128};
};

/// The layer C1 and C2 share: byte chemicals and loci, and the byte half-lives.
class oldCreature : public Creature {
public:
    oldCreature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent);
    ~oldCreature() override;

    /// The brain's lobes first, then the other genes.
    void expressGenes() override;
    oldBrain* getBrain() const { return brain.get(); }
    /// One of the candidates, uniformly; empty when there are none.
    AgentRef chooseCandidate(unsigned int category, const std::vector<AgentRef>& candidates) override;
    void addGene(gene* g) override;
    /// The half-lives, then the biochemistry count.
    virtual void tickBiochemistry();
    /// The drive locus byte; callers pass an index the generation has.
    virtual uint8_t getDrive(unsigned int drive) const = 0;

    uint8_t getChemical(unsigned int chemical) const { return chemicals[chemical]; }
    /// Saturates at 255; chemical 0 never changes.
    void addChemical(unsigned int chemical, uint8_t amount);
    /// Stops at 0; chemical 0 never changes.
    void subChemical(unsigned int chemical, uint8_t amount);
    uint32_t getBiochemTicks() const { return biochemTicks; }
    uint32_t& involuntaryLatency(unsigned int i) { return latencies[i]; }
    /// Stimuli have no effect on these models.
    void applyStimulus(unsigned int, float) {}

    /// The byte a receptor writes or an emitter reads, or null; unknown addresses print a line.
    virtual uint8_t* getLocusPointer(bool receptor, int organ, int tissue, int locus) = 0;

    uint8_t ageingLoci[7]{};
    uint8_t tissue1Loci[9]{};
    uint8_t tissue2Locus0 = 0, tissue2ReceptorLocus1 = 0, tissue2EmitterLocus1 = 0;
    uint8_t deathLocus = 0;
    uint8_t involuntaryLoci[8]{};

protected:
    void tickBrain() override;
    /// The addresses both generations share; null when the address is not among them.
    uint8_t* sharedLocus(bool receptor, int organ, int tissue, int locus);
    /// A brain address (organ 0); null until the old brain exists.
    virtual uint8_t* brainLocus(bool receptor, int lobe, int locus);
    /// Prints the failure line for an address nothing answers.
    static void locusFailure(const char* model, bool receptor, int organ, int tissue, int locus);

    std::unique_ptr<oldBrain> brain;
    std::array<uint8_t, 256> chemicals{};
    uint32_t biochemTicks = 0;
    bioHalfLivesGene* halfLives = nullptr;
    std::array<uint32_t, 8> latencies{};
};

class c1Creature : public oldCreature {
public:
    c1Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent);

    void addGene(gene* g) override;
    void tick() override;
    unsigned int strongestGait() const override;
    /// Emitters, receptors, reactions, then the half-lives.
    void tickBiochemistry() override;
    uint8_t getDrive(unsigned int drive) const override { return driveLoci[drive]; }
    uint8_t* getLocusPointer(bool receptor, int organ, int tissue, int locus) override;

    uint8_t sensorimotorLoci[6]{};
    uint8_t gaitLoci[8]{};
    uint8_t driveLoci[16]{};

    std::vector<std::shared_ptr<c1Reaction>> reactions;
    std::vector<c1Receptor> receptors;
    std::vector<c1Emitter> emitters;
};

class c2Creature : public oldCreature {
public:
    c2Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent);

    void expressGenes() override;
    void addGene(gene* g) override;
    void tick() override;
    unsigned int strongestGait() const override;
    /// Every organ, then the half-lives.
    void tickBiochemistry() override;
    uint8_t getDrive(unsigned int drive) const override { return driveLoci[drive]; }
    uint8_t* getLocusPointer(bool receptor, int organ, int tissue, int locus) override;

    uint8_t sensorimotorLoci[14]{};
    uint8_t gaitLoci[16]{};
    uint8_t driveLoci[17]{};

    std::vector<std::shared_ptr<c2Organ>> organs;
};

/// One stimulus on its way into a c2e creature: lobe inputs and up to four drive changes.
struct c2eStimulus {
    int32_t nounNeuron = -1;
    float nounAmount = 0.0f;
    int32_t verbNeuron = -1;
    float verbAmount = 0.0f;
    /// -1 = no entry.
    std::array<int32_t, 4> drives{-1, -1, -1, -1};
    std::array<float, 4> amounts{};
    /// A silent entry does not feed the "resp" lobe.
    std::array<bool, 4> silent{};
    void setupDrive(unsigned int entry, int32_t drive, float amount, bool isSilent) {
        drives[entry] = drive;
        amounts[entry] = amount;
        silent[entry] = isSilent;
    }
};

class c2eCreature : public Creature {
public:
    /// Throws creaturesException when the catalogue lacks the action script mapping.
    c2eCreature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent);
    ~c2eCreature() override;

    /// One of the candidates, uniformly; empty when there are none.
    AgentRef chooseCandidate(unsigned int category, const std::vector<AgentRef>& candidates) override;
    void expressGenes() override;
    void addGene(gene* g) override;
    void tick() override;
    unsigned int strongestGait() const override;
    /// Every organ, then the half-lives.
    void tickBiochemistry();

    float getChemical(unsigned int chemical) const { return chemicals[chemical]; }
    /// Clamps to 0-1; chemical 0 never changes.
    void adjustChemical(unsigned int chemical, float delta);
    float getDrive(unsigned int drive) const { return drives[drive]; }
    /// Clamps to 0-1; the caller checks the drive number.
    void adjustDrive(unsigned int drive, float delta);
    uint32_t& involuntaryLatency(unsigned int i) { return latencies[i]; }
    const std::vector<int>& getActionScriptToNeuron() const { return actionScriptToNeuron; }
    c2eBrain* getBrain() const { return brain.get(); }
    /// The last index that maps to the script, or -1.
    int neuronForActionScript(unsigned int script) const;
    /// The first stimulus gene of that number, with the strength (0 counts as 1, silently).
    void applyStimulus(unsigned int stimulus, float strength);
    void applyStimulusEffects(const c2eStimulus& stimulus);
    /// Dreams the oldest queued instinct; false when it could not be used.
    bool processInstinct();

    /// The float a receptor writes or an emitter reads, or null; unknown addresses print a line.
    float* getLocusPointer(bool receptor, int organ, int tissue, int locus);

    float ageingLoci[7]{};
    float tissue0EmitterLocus = 0;
    float tissue1Loci[32]{};
    float tissue2Loci[6]{};
    float deathLocus = 0;
    float sensorimotorLoci[14]{};
    float involuntaryLoci[8]{};
    float gaitLoci[16]{};
    float drives[20]{};

    std::vector<std::shared_ptr<c2eOrgan>> organs;

protected:
    /// A brain address (organ 0); null until the c2e brain exists.
    virtual float* brainLocus(int tissue);
    void tickBrain() override;

    std::unique_ptr<c2eBrain> brain;
    std::vector<int> actionScriptToNeuron;
    std::array<float, 256> chemicals{};
    std::array<uint32_t, 8> latencies{};
    bioHalfLivesGene* halfLives = nullptr;
    /// The decay rate of each chemical, from its half-life byte.
    std::array<float, 256> halfLifeRates{};
};
