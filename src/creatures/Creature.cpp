// The creature models: construction, gene expression, the tick schedule and the life cycle.
#include "creatures/Creature.h"

#include "creatures/CreatureAgent.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "creatures/oldBrain.h"
#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"
#include "world/Agent.h"
#include "world/Random.h"
#include "world/World.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// The base.

Creature::Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent)
    : genome(std::move(genome)), female(female), variant(variant), agent(agent),
      parent(agent ? agent->asAgent() : nullptr) {}

Creature::~Creature() = default;

// The base makes no choice and returns an empty reference; the generations override this with a
// random pick.
AgentRef Creature::chooseCandidate(unsigned int, const std::vector<AgentRef>&) {
    return AgentRef();
}

namespace {
// A uniform pick from the world's generator.
AgentRef randomCandidate(const std::vector<AgentRef>& candidates) {
    // Returning early also keeps the modulo below from dividing by zero.
    if (candidates.empty())
        return AgentRef();
    return candidates[static_cast<size_t>(randomNumber()) % candidates.size()];
}
} // namespace

// Flag 5 silences a gene, flag 4 limits it to females and flag 3 to males, so a gene with both 3
// and 4 set is expressed in neither sex.
bool Creature::geneExpressesNow(const gene& g) const {
    if (g.flags[5])
        return false;
    if (g.flags[4] && !female)
        return false;
    if (g.flags[3] && female)
        return false;
    // Equality, not "at least": a gene is expressed only on entering its own stage, so calling
    // expressGenes at each stage does not add earlier genes again.
    return g.switchOnStage == lifeStage;
}

void Creature::expressGenes() {
    for (const std::unique_ptr<gene>& g : genome->genes)
        if (geneExpressesNow(*g))
            addGene(g.get());
}

void Creature::addGene(gene* g) {
    // Only these creature genes (type 2) concern the base: genus (subtype 1), instinct (5),
    // pigment (6) and pigment bleed (7). Testing the numbers first spares the casts for
    // every other gene.
    const uint8_t subtype = g->subtype();
    if (g->type() != 2 || (subtype != 1 && subtype != 5 && subtype != 6 && subtype != 7))
        return;
    if (auto* instinct = dynamic_cast<creatureInstinctGene*>(g)) {
        // Instincts are only queued here. The pointer refers to a gene owned by the genome, which
        // the creature keeps alive through its shared pointer.
        unprocessedInstincts.push_back(instinct);
    } else if (auto* genusGene = dynamic_cast<creatureGenusGene*>(g)) {
        // The agent's genus is one higher than the gene's number: gene genus 0 becomes agent genus
        // 1.
        genus = genusGene->genus;
        if (parent)
            parent->genus = static_cast<unsigned char>(genus + 1);
    } else if (auto* pigment = dynamic_cast<creaturePigmentGene*>(g)) {
        // Only red, green and blue have a pigment; other numbers name nothing.
        if (pigment->pigment <= tintBlue)
            tints[pigment->pigment] = pigment->amount;
    } else if (auto* bleed = dynamic_cast<creaturePigmentBleedGene*>(g)) {
        tints[tintRotation] = bleed->rotation;
        tints[tintSwap] = bleed->swap;
    }
}

// The generations call this at the end of their own tick, so their tests on ticks see the count
// before it grows and the first tick, at 0, runs the biochemistry. Age grows only between birth
// and death.
void Creature::tick() {
    ticks++;
    if (alive && born)
        ageInTicks++;
}

// One body serves the byte loci of C1 and C2 and the float loci of c2e. At stage 2 with loci 2 and
// 3 set, the creature ends at stage 4; a set locus of a stage already passed does nothing.
template <class T>
void Creature::tickAgeingAndDeath(const T* ageing, T death) {
    // The stage grows inside the loop, so consecutive set loci pass several stages at once.
    for (int i = 0; i < 7; i++)
        if (ageing[i] != 0 && i == lifeStage)
            advanceLifeStage();
    if (death != 0)
        die();
}

namespace {
// The history record of the creature's genome; throws for a genome without one.
MonikerData& historyOf(const std::shared_ptr<genomeFile>& genome) {
    return world.history.getMoniker(world.history.findMonikerOfGenome(genome));
}
} // namespace

// The model's own steps come before the history's, so a genome the history does not know
// fails only after the creature is in its new state.

void Creature::advanceLifeStage() {
    // Stage 6 is the last, so ageing out of it is death.
    if (lifeStage > 5) {
        die();
        return;
    }
    // The stage has to grow before the genes are expressed, because geneExpressesNow compares
    // against it. The agent is told afterwards, when the new genes are in place.
    lifeStage++;
    expressGenes();
    if (agent)
        agent->onLifeStageChange();
    historyOf(genome).addEvent(4, "", "");
}

void Creature::registerBirth() {
    if (agent)
        agent->onBirth();
    // From here on Creature::tick counts the creature's age.
    born = true;
    MonikerData& record = historyOf(genome);
    record.setHatched();
    record.addEvent(3, "", "");
}

// The agent hears of the death while the creature still counts as alive. The running script is
// stopped before script 72 is queued, and clearing alive makes later ticks return at once.
void Creature::die() {
    if (agent)
        agent->onDeath();
    if (parent) {
        parent->stopScript();
        parent->queueScript(72);
    }
    alive = false;
    MonikerData& record = historyOf(genome);
    record.setDied();
    record.addEvent(7, "", "");
}

// Together with setDreaming this keeps the rule that a dreaming creature is asleep: waking ends
// the dream first. The two calls cannot loop, since each calls the other only with the value that
// does not call back.
void Creature::setAsleep(bool a) {
    if (!a && dreaming)
        setDreaming(false);
    asleep = a;
}

void Creature::setDreaming(bool d) {
    // Dreaming puts an awake creature to sleep first; ending a dream leaves it asleep.
    if (d && !asleep)
        setAsleep(true);
    dreaming = d;
}

namespace {
// The first index of the highest value.
template <class T, size_t N>
unsigned int strongestOf(const T (&loci)[N]) {
    unsigned int best = 0;
    // The strict comparison keeps the lower index on a tie: 3, 7, 7 gives 1, and loci that are all
    // 0 give 0.
    for (unsigned int i = 1; i < N; i++)
        if (loci[i] > loci[best])
            best = i;
    return best;
}
} // namespace

// C1 and C2.

oldCreature::oldCreature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant,
                         CreatureAgent* agent)
    : Creature(std::move(genome), female, variant, agent), brain(std::make_unique<oldBrain>(this)) {}

oldCreature::~oldCreature() = default;

void oldCreature::expressGenes() {
    // The lobes come first so that receptors and emitters of the same stage find them.
    brain->expressGenes();
    Creature::expressGenes();
}

AgentRef oldCreature::chooseCandidate(unsigned int, const std::vector<AgentRef>& candidates) {
    return randomCandidate(candidates);
}

// A concentration gene sets the level and does not add to it, so one from a later stage replaces
// whatever is there. The newest half-lives gene likewise replaces the whole table.
void oldCreature::addGene(gene* g) {
    Creature::addGene(g);
    if (auto* concentration = dynamic_cast<bioInitialConcentrationGene*>(g))
        chemicals[concentration->chemical] = concentration->quantity;
    else if (auto* lives = dynamic_cast<bioHalfLivesGene*>(g))
        halfLives = lives;
}

// Chemical 0 stands for an empty slot and is ignored, which lets reactions pass their unused slots
// unchecked. Sums stop at 255 and do not wrap: 250 + 10 gives 255.
void oldCreature::addChemical(unsigned int chemical, uint8_t amount) {
    if (chemical == 0)
        return;
    chemicals[chemical] = static_cast<uint8_t>(std::min(255, chemicals[chemical] + amount));
}

void oldCreature::subChemical(unsigned int chemical, uint8_t amount) {
    if (chemical == 0)
        return;
    chemicals[chemical] = static_cast<uint8_t>(std::max(0, chemicals[chemical] - amount));
}

void oldCreature::tickBiochemistry() {
    // Without a half-lives gene nothing decays, but the count below still advances, as C1 emitters
    // and reactions depend on it.
    if (halfLives) {
        for (unsigned int i = 0; i < 256; i++) {
            const unsigned int code = halfLives->halflife[i] >> 3;
            // Rounding down makes each acting step take at least 1 from a level above 0, so small
            // amounts do reach 0. A level of 200 at code 7 becomes 194.
            if (oldDecay::actsOn(code, biochemTicks))
                chemicals[i] = static_cast<uint8_t>((oldDecay::factor(code) * chemicals[i]) >> 16);
        }
    }
    biochemTicks++;
}

c1Creature::c1Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent)
    : oldCreature(std::move(genome), female, variant, agent) {
    // Genes are expressed here and not in a base constructor, since calls made while a base is
    // being built do not reach this class's addGene. The brain is initialised after them, once its
    // lobes exist.
    expressGenes();
    brain->init();
}

void c1Creature::addGene(gene* g) {
    oldCreature::addGene(g);
    if (auto* emitter = dynamic_cast<bioEmitterGene*>(g))
        emitters.push_back(
            {emitter, getLocusPointer(false, emitter->organ, emitter->tissue, emitter->locus)});
    else if (auto* receptor = dynamic_cast<bioReceptorGene*>(g))
        receptors.push_back(
            {receptor, getLocusPointer(true, receptor->organ, receptor->tissue, receptor->locus)});
    else if (auto* reaction = dynamic_cast<bioReactionGene*>(g))
        reactions.push_back(std::make_shared<c1Reaction>(c1Reaction{reaction}));
}

void c1Creature::tick() {
    if (!alive)
        return;
    // The loci are refreshed before the brain runs, so the brain and the emitters after it see
    // this tick's values.
    sensorimotorLoci[0] = 255;
    sensorimotorLoci[1] = asleep ? 255 : 0;
    std::fill(sensorimotorLoci + 2, sensorimotorLoci + 6, 0);
    tickBrain();
    // Biochemistry runs on every fifth tick and before the ageing check, so a receptor that sets
    // an ageing or death locus takes effect in the same tick.
    if (ticks % 5 == 0)
        tickBiochemistry();
    tickAgeingAndDeath<uint8_t>(ageingLoci, deathLocus);
    Creature::tick();
}

unsigned int c1Creature::strongestGait() const {
    return strongestOf(gaitLoci);
}

// Receptors see what the emitters have just added, but the products of reactions reach them only
// at the next step. Decay comes last and advances the shared count.
void c1Creature::tickBiochemistry() {
    for (c1Emitter& e : emitters)
        e.process(*this);
    for (c1Receptor& r : receptors)
        r.process(*this);
    for (const std::shared_ptr<c1Reaction>& r : reactions)
        r->process(*this);
    oldCreature::tickBiochemistry();
}

c2Creature::c2Creature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant, CreatureAgent* agent)
    : oldCreature(std::move(genome), female, variant, agent) {
    expressGenes();
    brain->init();
}

// Organs are added by the base pass first, so a new organ expresses its attached genes in the same
// call. Existing organs pick up the genes of the new stage.
void c2Creature::expressGenes() {
    oldCreature::expressGenes();
    for (const std::shared_ptr<c2Organ>& organ : organs)
        organ->expressGenes();
}

void c2Creature::addGene(gene* g) {
    oldCreature::addGene(g);
    // Organ genes marked as brain get no biochemical organ.
    if (auto* organ = dynamic_cast<organGene*>(g); organ && !organ->brain)
        organs.push_back(std::make_shared<c2Organ>(this, organ));
}

void c2Creature::tick() {
    if (!alive)
        return;
    sensorimotorLoci[0] = 255;
    sensorimotorLoci[1] = asleep ? 255 : 0;
    std::fill(sensorimotorLoci + 2, sensorimotorLoci + 9, 0);
    sensorimotorLoci[9] = 255;
    std::fill(sensorimotorLoci + 10, sensorimotorLoci + 14, 0);
    tickBrain();
    // C2 biochemistry runs on every second tick, but each organ's own clock decides whether that
    // brings a biotick.
    if (ticks % 2 == 0)
        tickBiochemistry();
    tickAgeingAndDeath<uint8_t>(ageingLoci, deathLocus);
    Creature::tick();
}

unsigned int c2Creature::strongestGait() const {
    return strongestOf(gaitLoci);
}

// Organs act before the creature-wide decay, so what they have just emitted already loses its
// share in this step.
void c2Creature::tickBiochemistry() {
    for (const std::shared_ptr<c2Organ>& organ : organs)
        organ->tick();
    oldCreature::tickBiochemistry();
}

// The c2e games.

c2eCreature::c2eCreature(std::shared_ptr<genomeFile> genome, bool female, uint8_t variant,
                         CreatureAgent* agent)
    : Creature(std::move(genome), female, variant, agent) {
    const std::string tag = "Action Script To Neuron Mappings";
    // Construction fails without the mapping, before the brain is made or a gene expressed.
    if (!catalogue.hasTag(tag))
        throw creaturesException(
            "c2eCreature was unable to read the 'Action Script To Neuron Mappings' catalogue tag");
    for (const std::string& entry : catalogue.getTag(tag))
        actionScriptToNeuron.push_back(std::atoi(entry.c_str()));
    chosenAgents.resize(40);
    // The brain has to exist before expressGenes, which starts with the brain's own genes, and is
    // initialised only after them.
    brain = std::make_unique<c2eBrain>(this);
    expressGenes();
    brain->init();
}

c2eCreature::~c2eCreature() = default;

AgentRef c2eCreature::chooseCandidate(unsigned int, const std::vector<AgentRef>& candidates) {
    return randomCandidate(candidates);
}

void c2eCreature::expressGenes() {
    // The lobes come first so that brain loci of the genes that follow find them.
    brain->expressGenes();
    Creature::expressGenes();
    for (const std::shared_ptr<c2eOrgan>& organ : organs)
        organ->expressGenes();
}

void c2eCreature::addGene(gene* g) {
    Creature::addGene(g);
    // Biochemistry genes are type 1 and body organs type 3; testing the type first spares the
    // casts for every other gene.
    const uint8_t type = g->type();
    if (type != 1 && type != 3)
        return;
    if (auto* concentration = dynamic_cast<bioInitialConcentrationGene*>(g)) {
        // Gene bytes are scaled to the 0 to 1 range of c2e chemicals: 51 becomes 0.2.
        chemicals[concentration->chemical] = static_cast<float>(concentration->quantity) / 255.0f;
    } else if (auto* organ = dynamic_cast<organGene*>(g); organ && !organ->brain) {
        organs.push_back(std::make_shared<c2eOrgan>(this, organ));
    } else if (auto* lives = dynamic_cast<bioHalfLivesGene*>(g)) {
        // The pointer tells tickBiochemistry that rates exist. They are looked up here once, so
        // that each decay step is only a multiplication.
        halfLives = lives;
        for (unsigned int i = 0; i < 256; i++)
            halfLifeRates[i] = c2eHalfLifeRate(lives->halflife[i]);
    }
}

void c2eCreature::adjustChemical(unsigned int chemical, float delta) {
    if (chemical == 0)
        return;
    chemicals[chemical] = std::clamp(chemicals[chemical] + delta, 0.0f, 1.0f);
}

// Unlike in adjustChemical, index 0 is an ordinary drive here. The index is not checked, so the
// caller must pass a valid one.
void c2eCreature::adjustDrive(unsigned int drive, float delta) {
    drives[drive] = std::clamp(drives[drive] + delta, 0.0f, 1.0f);
}

void c2eCreature::tick() {
    if (!alive)
        return;
    sensorimotorLoci[0] = 1.0f;
    sensorimotorLoci[1] = asleep ? 1.0f : 0.0f;
    sensorimotorLoci[5] = 0.0f;
    sensorimotorLoci[9] = 1.0f;
    sensorimotorLoci[11] = 0.0f;
    tickBrain();
    // Biochemistry runs on every fourth tick, after the brain and before the ageing check.
    if (ticks % 4 == 0)
        tickBiochemistry();
    tickAgeingAndDeath<float>(ageingLoci, deathLocus);
    Creature::tick();
}

unsigned int c2eCreature::strongestGait() const {
    return strongestOf(gaitLoci);
}

void c2eCreature::tickBiochemistry() {
    for (const std::shared_ptr<c2eOrgan>& organ : organs)
        organ->tick();
    if (!halfLives)
        return;
    // The rate is the share lost: 0.25 takes a level of 0.8 to 0.6, and a rate of 1 empties the
    // chemical.
    for (unsigned int i = 0; i < 256; i++)
        chemicals[i] -= halfLifeRates[i] * chemicals[i];
}
