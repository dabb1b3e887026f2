// Biochemistry: how receptors, emitters and reactions act on a creature's chemicals and loci,
// the organs that group them, and the decay tables.
#include "creatures/Biochemistry.h"

#include "creatures/Creature.h"
#include "creatures/genomeFile.h"

#include <algorithm>
#include <cmath>
#include <iostream>

// Decay.

uint32_t oldDecay::factor(unsigned int code) {
    // Codes 7 to 30 share the last factor and differ only in how often oldDecay::actsOn lets them
    // step. Code 0 keeps nothing, and code 31, the highest a byte shifted right by 3 can give,
    // keeps 65535 of 65536.
    static constexpr uint32_t factors[8] = {0, 12965, 29149, 43707, 53520, 59224, 62300, 63897};
    if (code >= 31)
        return 65535;
    return factors[std::min(code, 7u)];
}

// An exponent of 0 means a half-life of one step, so the rate is 0.5. At 32 the kept share rounds
// to 1 in float, so the rate is 0 and nothing decays.
float c2eDecayRate(double exponent) {
    const float power = std::pow(2.2f, static_cast<float>(exponent));
    const float kept = std::pow(0.5f, 1.0f / power);
    return static_cast<float>(1.0 - static_cast<double>(kept));
}

float c2eHalfLifeRate(uint8_t halfLife) {
    // Built on the first call and kept. Entry 0 is set apart because the curve would give only 0.5
    // there.
    static const std::array<float, 256> rates = [] {
        std::array<float, 256> table{};
        table[0] = 1.0f;
        for (unsigned int h = 1; h < 256; h++)
            table[h] = c2eDecayRate(h * 32.0 / 255.0);
        return table;
    }();
    return rates[halfLife];
}

namespace {
// A byte amount as the old creatures add and remove it: larger amounts saturate.
uint8_t byteAmount(int amount) {
    return static_cast<uint8_t>(std::clamp(amount, 0, 255));
}

// What a C1/C2 receptor writes for a chemical level: the nominal value moved by the gain.
int oldReceptorValue(const bioReceptorGene& g, int level) {
    // With nominal 10, threshold 100 and gain 128, a level of 200 gives a = 100 * 128 / 255 = 50
    // and so 60, or 0 after clamping when inverted. Below the threshold an analogue receptor gets
    // a negative a, which moves the value the other way.
    int a;
    if (g.digital)
        a = level > g.threshold ? g.gain : 0;
    else
        a = (level - g.threshold) * g.gain / 255;
    const int value = g.inverted ? g.nominal - a : g.nominal + a;
    return std::clamp(value, 0, 255);
}

// A C1/C2 emitter on the counter of its creature or organ. A sample rate of 0 acts as 1.
template <class C>
void oldEmit(const bioEmitterGene& g, uint8_t* locus, C& creature, uint32_t counter) {
    if (counter % std::max<uint32_t>(g.rate, 1) != 0 || !locus)
        return;
    int v = *locus;
    // The value is copied before the clear, and the clear comes before the threshold test, so a
    // signal too weak to emit is wiped as well.
    if (g.clear)
        *locus = 0;
    if (g.invert)
        v = 255 - v;
    int amount;
    // A value equal to the threshold emits here, whereas a digital receptor needs a level above
    // its threshold.
    if (g.digital) {
        if (v < g.threshold)
            return;
        amount = g.gain;
    } else {
        amount = std::max(0, (v - g.threshold) * g.gain / 255);
    }
    creature.addChemical(g.chemical, byteAmount(amount));
}

// A C1/C2 reaction on its counter. An empty reactant slot, and one whose amount is 0, never
// limits the reaction.
template <class C>
void oldReact(const bioReactionGene& g, C& creature, uint32_t counter) {
    const unsigned int code = g.rate >> 3;
    if (!oldDecay::actsOn(code, counter))
        return;
    // The number of times the reactants could pay for the reaction: levels 100 and 30 with amounts
    // 2 and 1 allow min(50, 30) = 30. With no limiting reactant it stays at 255.
    int units = 255;
    for (int i = 0; i < 2; i++)
        if (g.reactant[i] != 0 && g.quantity[i] != 0)
            units = std::min(units, creature.getChemical(g.reactant[i]) / g.quantity[i]);
    if (units == 0)
        return;
    // The factor is the share left unreacted. Its product is rounded down, so at least one unit
    // reacts: 30 units at code 7 keep 29 and use 1.
    units -= static_cast<int>((static_cast<uint32_t>(units) * oldDecay::factor(code)) >> 16);
    // Empty slots need no test here, since addChemical and subChemical ignore chemical 0.
    for (int i = 0; i < 2; i++)
        creature.subChemical(g.reactant[i], byteAmount(g.quantity[i] * units));
    for (int i = 2; i < 4; i++)
        creature.addChemical(g.reactant[i], byteAmount(g.quantity[i] * units));
}
} // namespace

// C1.

void c1Receptor::process(c1Creature& creature) {
    if (!locus)
        return;
    // The level is read afresh on each call, and receptors sharing a locus overwrite each other,
    // so the last one in the list wins.
    const int value = oldReceptorValue(*gene, creature.getChemical(gene->chemical));
    // A receptor never revives a creature by clearing its death locus.
    if (value == 0 && locus == &creature.deathLocus)
        return;
    *locus = static_cast<uint8_t>(value);
}

// Emitters and reactions run on the creature's own count, which oldCreature::tickBiochemistry
// advances after them, so a whole step sees one value.
void c1Emitter::process(c1Creature& creature) {
    oldEmit(*gene, locus, creature, creature.getBiochemTicks());
}

void c1Reaction::process(c1Creature& creature) {
    oldReact(*gene, creature, creature.getBiochemTicks());
}

// C2.

void c2Receptor::process(c2Creature& creature, bool biotick) {
    if (!locus)
        return;
    // The chemical is sampled only on a biotick. Between bioticks the held sample is written
    // again, and a receptor expressed since the last biotick writes nothing until it has one.
    if (biotick) {
        latched = true;
        sample = creature.getChemical(gene->chemical);
    } else if (!latched) {
        return;
    }
    const int value = oldReceptorValue(*gene, sample);
    if (value == 0 && locus == &creature.deathLocus)
        return;
    // Each receptor adds its share to a locus that c2Organ::tick has zeroed. The division
    // truncates: three receptors with 100 each add 33 and leave 99.
    if (count)
        *locus = static_cast<uint8_t>(std::min(255, *locus + value / std::max(*count, 1)));
    else
        *locus = static_cast<uint8_t>(value);
}

// The counter is the organ's biotick count, so a sample rate is measured in the organ's time and
// not in the creature's.
void c2Emitter::process(c2Creature& creature, uint32_t counter) {
    oldEmit(*gene, locus, creature, counter);
}

void c2Reaction::process(c2Creature& creature, uint32_t counter) {
    oldReact(*gene, creature, counter);
}

c2Organ::c2Organ(c2Creature* creature, organGene* gene)
    : creature(creature), gene(gene),
      energyCost(static_cast<uint8_t>(std::min<size_t>(255, gene->attached.size() / 10 + 2))),
      initialLifeForce(gene->lifeForce * 3921.5686f), shortTermLifeForce(initialLifeForce),
      longTermLifeForce(initialLifeForce), damageRate(gene->damageRate), clockRate(gene->clockRate) {
    zeroEnergyDamage =
        static_cast<uint8_t>(static_cast<int>(gene->zeroEnergyDamage * initialLifeForce / 65025.0f));
}

// Runs once per life stage and appends, so the genes of earlier stages stay active. Emitters and
// receptors may hold pointers into this organ, so it must not be copied or moved afterwards.
void c2Organ::expressGenes() {
    for (const std::unique_ptr<::gene>& g : gene->attached) {
        if (!creature->geneExpressesNow(*g))
            continue;
        if (auto* emitter = dynamic_cast<bioEmitterGene*>(g.get())) {
            emitters.push_back(
                {emitter, getLocusPointer(false, emitter->organ, emitter->tissue, emitter->locus, nullptr)});
        } else if (auto* receptor = dynamic_cast<bioReceptorGene*>(g.get())) {
            c2Receptor r{receptor};
            r.locus = getLocusPointer(true, receptor->organ, receptor->tissue, receptor->locus, &r.count);
            receptors.push_back(r);
        } else if (auto* reaction = dynamic_cast<bioReactionGene*>(g.get())) {
            reactions.push_back(std::make_shared<c2Reaction>(c2Reaction{reaction}));
        }
    }
}

// Organ 2, tissue 0 addresses this organ itself: loci 0 to 2 are its clock rate, repair rate and
// injury. Asking for a count also registers the caller as a writer, and that total is the divisor
// in c2Receptor::process. Emitters pass null because they do not write shares.
uint8_t* c2Organ::getLocusPointer(bool receptor, int organ, int tissue, int locus, int** count) {
    if (organ == 2 && tissue == 0 && locus >= 0 && locus <= 2) {
        uint8_t* values[3] = {&clockRate, &repairRate, &injury};
        int* counts[3] = {&clockRateCount, &repairRateCount, &injuryCount};
        if (count) {
            *count = counts[locus];
            ++**count;
        }
        return values[locus];
    }
    return creature->getLocusPointer(receptor, organ, tissue, locus);
}

void c2Organ::tick() {
    // An organ whose long-term life force is spent stops entirely, receptors included.
    if (longTermLifeForce <= 0.5f)
        return;
    bool biotick = false;
    // A clock rate of 100 reaches 300 on the third tick, which gives a biotick and carries 45
    // over. The rate is at most 255, so one tick never owes two bioticks.
    clockAccumulator += clockRate;
    if (clockAccumulator >= 255) {
        bioticks++;
        clockAccumulator -= 255;
        biotick = true;
        // The organ pays by turning chemical 99 into chemical 100. If it cannot pay, emitters and
        // reactions skip this biotick, but life force and receptors still go on.
        if (creature->getChemical(99) >= energyCost) {
            creature->subChemical(99, energyCost);
            creature->addChemical(100, energyCost);
            for (c2Emitter& e : emitters)
                e.process(*creature, bioticks);
            for (const std::shared_ptr<c2Reaction>& r : reactions)
                r->process(*creature, bioticks);
        }
        // Both forces move by the gap as it was before either changed. With 1000 long-term, 900
        // short-term, damage rate 51 and repair rate 102, they become 980 and 940.
        const float d = longTermLifeForce - shortTermLifeForce;
        longTermLifeForce -= damageRate / 255.0f * d;
        shortTermLifeForce += repairRate / 255.0f * d;
    }
    // No receptor has a sample before the first biotick. Zeroing the clock rate below would then
    // leave it at 0, and the first biotick would never come.
    if (bioticks == 0)
        return;
    // The receptors of an organ locus add their shares to it afresh.
    if (clockRateCount > 0)
        clockRate = 0;
    if (repairRateCount > 0)
        repairRate = 0;
    if (injuryCount > 0)
        injury = 0;
    for (c2Receptor& r : receptors)
        r.process(*creature, biotick);
    if (biotick) {
        shortTermLifeForce -= shortTermLifeForce * 0.00001f;
        longTermLifeForce -= longTermLifeForce * 0.00001f;
    }
}

// The c2e games.

c2eReceptor::c2eReceptor(bioReceptorGene* g, float* locus, int* count)
    : gene(g), locus(locus), count(count), nominal(g->nominal / 255.0f), threshold(g->threshold / 255.0f),
      gain(g->gain / 255.0f) {}

void c2eReceptor::process(c2eCreature& creature, bool biotick) {
    if (!locus)
        return;
    if (biotick) {
        latched = true;
        sample = creature.getChemical(gene->chemical);
    } else if (!latched) {
        return;
    }
    float a;
    if (gene->digital)
        a = sample > threshold ? gain : 0.0f;
    else
        a = (sample - threshold) * gain;
    float value = gene->inverted ? nominal - a : nominal + a;
    if (value < 0.0f)
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    // The exact comparison works because the clamp above stores a plain 0.
    if (value == 0.0f && locus == &creature.deathLocus)
        return;
    if (count) {
        // The organ averages its shared loci over the receptors that wrote them.
        if (*count == 0)
            *locus = 0.0f;
        // The first writer of the tick drops the old value and later ones add to it.
        // c2eOrgan::tick resets the count before the receptors run and divides the sum afterwards,
        // so a locus nobody wrote keeps its value.
        ++*count;
        *locus += value;
    } else {
        *locus = value;
    }
}

c2eEmitter::c2eEmitter(bioEmitterGene* g, float* locus)
    : gene(g), locus(locus), threshold(g->threshold / 255.0f), gain(g->gain / 255.0f) {}

void c2eEmitter::process(c2eCreature& creature) {
    // Acts on every (sample rate + 1)-th biotick.
    if (counter != gene->rate) {
        // With a sample rate of 2, two calls only count and the third acts.
        counter++;
        return;
    }
    counter = 0;
    if (!locus)
        return;
    float v = *locus;
    if (gene->clear)
        *locus = 0.0f;
    if (gene->invert)
        v = 1.0f - v;
    float amount;
    if (gene->digital) {
        if (v < threshold)
            return;
        amount = gain;
    } else {
        amount = (v - threshold) * gain;
        // Without this test a value below the threshold would give a negative amount and remove
        // the chemical.
        if (!(amount > 0.0f))
            return;
    }
    creature.adjustChemical(gene->chemical, amount);
}

// The byte is turned round, so 0 becomes rate 1, the fastest, at which process converts half the
// possible units. Byte 255 becomes rate 0, at which nothing reacts.
c2eReaction::c2eReaction(bioReactionGene* g) : gene(g), rate(1.0f - g->rate / 255.0f) {}

void c2eReaction::process(c2eCreature& creature) {
    // An empty slot, and a reactant whose amount is 0, never limit the reaction.
    float units = 1.0f;
    for (int i = 0; i < 2; i++)
        if (gene->reactant[i] != 0 && gene->quantity[i] != 0)
            units = std::min(units, creature.getChemical(gene->reactant[i]) / gene->quantity[i]);
    if (!(units > 0.0f))
        return;
    // Receptors rarely change the rate, so its decay is kept until they do.
    if (rate != cachedFor) {
        // The cache starts at -1, which no rate from 0 to 1 equals, so the first call computes it.
        cachedDecay = c2eDecayRate((1.0 - static_cast<double>(rate)) * 32.0);
        cachedFor = rate;
    }
    units *= cachedDecay;
    // For a level of 0.5 and an amount of 2, units start at 0.25. A decay of 0.5 makes them 0.125,
    // and 0.25 of the reactant is used.
    for (int i = 0; i < 2; i++)
        creature.adjustChemical(gene->reactant[i], -(gene->quantity[i] * units));
    for (int i = 2; i < 4; i++)
        creature.adjustChemical(gene->reactant[i], gene->quantity[i] * units);
}

c2eOrgan::c2eOrgan(c2eCreature* creature, organGene* gene)
    : creature(creature), gene(gene),
      energyCost(static_cast<float>(gene->attached.size()) * 0.00039215686f + 0.0078125f),
      initialLifeForce(gene->lifeForce * 3921.5686f), shortTermLifeForce(initialLifeForce),
      longTermLifeForce(initialLifeForce), clock(gene->clockStart / 255.0f),
      damageRate(gene->damageRate / 255.0f), clockRate(gene->clockRate / 255.0f) {
    // Set in the body because this member is declared before initialLifeForce and would be
    // initialised too early in the list. A gene value of 255 gives 1/255 of the initial life
    // force.
    zeroEnergyDamage = gene->zeroEnergyDamage * (initialLifeForce / 65025.0f);
}

// The order of the attached genes matters: a receptor on a reaction's rate binds to the newest
// reaction, so its gene has to follow that reaction's.
void c2eOrgan::expressGenes() {
    for (const std::unique_ptr<::gene>& g : gene->attached) {
        if (!creature->geneExpressesNow(*g))
            continue;
        if (auto* emitter = dynamic_cast<bioEmitterGene*>(g.get())) {
            emitters.emplace_back(
                emitter, getLocusPointer(false, emitter->organ, emitter->tissue, emitter->locus, nullptr));
        } else if (auto* receptor = dynamic_cast<bioReceptorGene*>(g.get())) {
            int* count = nullptr;
            float* locus = getLocusPointer(true, receptor->organ, receptor->tissue, receptor->locus, &count);
            receptors.emplace_back(receptor, locus, count);
        } else if (auto* reaction = dynamic_cast<bioReactionGene*>(g.get())) {
            reactions.push_back(std::make_shared<c2eReaction>(reaction));
        }
    }
}

float* c2eOrgan::getLocusPointer(bool receptor, int organ, int tissue, int locus, int** count) {
    if (organ == 2 && tissue == 0 && locus >= 0 && locus <= 2) {
        float* values[3] = {&clockRate, &repairRate, &injury};
        int* counts[3] = {&clockRateCount, &repairRateCount, &injuryCount};
        if (count) {
            *count = counts[locus];
            ++**count;
        }
        return values[locus];
    }
    if (organ == 3 && tissue == 0 && locus == 0) {
        // A null locus is harmless later, as c2eReceptor::process and c2eEmitter::process return
        // on it.
        if (reactions.empty()) {
            std::cout << "c2eOrgan::getLocusPointer failed to find a reaction" << std::endl;
            return nullptr;
        }
        if (count) {
            *count = &reactions.back()->receptorCount;
            ++**count;
        }
        return &reactions.back()->rate;
    }
    return creature->getLocusPointer(receptor, organ, tissue, locus);
}

// The chemical rises by the loss as a share of the initial life force: losing 10,000 of 1,000,000
// adds 0.01.
void c2eOrgan::injure(float amount) {
    shortTermLifeForce = std::max(0.0f, shortTermLifeForce - amount);
    creature->adjustChemical(127, amount / initialLifeForce);
}

void c2eOrgan::tick() {
    if (longTermLifeForce <= 0.5f)
        return;
    bool biotick = false;
    clock += clockRate;
    if (clock >= 1.0f) {
        clock -= 1.0f;
        biotick = true;
        // Unlike a C2 organ, one that cannot pay is also injured.
        if (energyCost <= creature->getChemical(35)) {
            creature->adjustChemical(35, -energyCost);
            creature->adjustChemical(36, energyCost);
            for (c2eEmitter& e : emitters)
                e.process(*creature);
            for (const std::shared_ptr<c2eReaction>& r : reactions)
                r->process(*creature);
        } else {
            injure(zeroEnergyDamage);
        }
        const float shortTerm = shortTermLifeForce, longTerm = longTermLifeForce;
        const float g = (longTerm - shortTerm) * repairRate;
        shortTermLifeForce = shortTerm + g;
        longTermLifeForce = longTerm - (longTerm - shortTerm) * damageRate;
        // Repair takes back the chemical that injure added, on the same scale.
        creature->adjustChemical(127, -(g / initialLifeForce));
        if (injury != 0.0f)
            injure(injury);
    }
    // Counts are cleared so that they cover only the receptors that write during this tick, not
    // those registered by getLocusPointer.
    for (const std::shared_ptr<c2eReaction>& r : reactions)
        r->receptorCount = 0;
    clockRateCount = repairRateCount = injuryCount = 0;
    for (c2eReceptor& r : receptors)
        r.process(*creature, biotick);
    // The receptors left sums, which become averages here: 0.4 and 0.8 add up to 1.2 and give 0.6.
    // The test for a count also avoids dividing by zero.
    for (const std::shared_ptr<c2eReaction>& r : reactions)
        if (r->receptorCount > 0)
            r->rate /= static_cast<float>(r->receptorCount);
    if (clockRateCount > 0)
        clockRate /= static_cast<float>(clockRateCount);
    if (repairRateCount > 0)
        repairRate /= static_cast<float>(repairRateCount);
    if (injuryCount > 0)
        injury /= static_cast<float>(injuryCount);
    // This slow wear applies on each tick of a living organ, where the C2 organ wears only on
    // bioticks.
    shortTermLifeForce -= shortTermLifeForce * 0.000001f;
    longTermLifeForce -= longTermLifeForce * 0.000001f;
}
