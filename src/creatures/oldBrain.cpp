// The C1/C2 brain: rule evaluation, lobe construction and connection, the lobe tick with
// dendrite learning and migration, and instinct training.
#include "creatures/oldBrain.h"

#include "creatures/Biochemistry.h"
#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "world/Random.h"

#include <algorithm>
#include <iostream>
#include <typeinfo>

namespace {
// A draw from the world's generator, 0 to 32767.
uint32_t draw() {
    return static_cast<uint32_t>(randomNumber());
}

// min + rand() mod (max - min + 1); bounds in the wrong order give the lower field, min,
// without a draw.
uint8_t drawBetween(uint8_t min, uint8_t max) {
    if (max < min)
        return min;
    // The span is computed in 32 bits, so the full range 0 to 255 gives a modulus of 256. With min
    // 10, max 14 and a draw of 7 the result is 10 + 7 % 5 = 12.
    return static_cast<uint8_t>(min + draw() % (static_cast<uint32_t>(max - min) + 1));
}

// Whether a decay step of the rate byte acts on this brain tick.
bool decayDue(uint8_t rate, uint32_t ticks) {
    // The top five bits of the rate byte pick the decay step, so rates that differ only in their
    // low three bits act alike. Callers pass the same shifted value to oldDecay::factor, which
    // keeps timing and strength of the decay in step.
    return oldDecay::actsOn(rate >> 3, ticks);
}

// The types a group migration of the mode moves.
std::vector<unsigned int> typesOfMode(unsigned int mode) {
    // Mode 2 stands for both dendrite types moved together; modes 0 and 1 are the type itself.
    // Type 0 comes first, which migrateDendriteGroup relies on when it takes the front entry.
    if (mode == 2)
        return {0, 1};
    return {mode};
}
} // namespace

// Rules.

void oldSVRule::init(const std::array<uint8_t, 12>& bytes, uint8_t version) {
    spare = 0;
    code = bytes;
    if (version == 1) {
        // Version 1 codes above 21 move up by 8, past the operand codes 22 to 29 that ruleOperand
        // adds, so 22 becomes 30 and 23 becomes 31. After that, run and ruleOperand need just one
        // numbering for both versions.
        length = 8;
        for (unsigned int i = 0; i < 8; i++)
            if (code[i] > 21)
                code[i] = static_cast<uint8_t>(code[i] + 8);
        for (unsigned int i = 8; i < 12; i++)
            code[i] = 0;
    } else {
        length = 12;
    }
}

// Runs the rule as a small accumulator machine: operators take their operands from the bytes that
// follow, and results are cut to a byte. The codes 9, 31, 2, 0 load the neuron's state, add 1 and
// end. A rule that runs out in the middle of an operator returns the accumulator as it stood
// before that operator.
uint8_t oldSVRule::run(const oldLobe& lobe, const oldNeuron& neuron, const oldDendrite* dendrite) const {
    uint8_t acc = 0;
    unsigned int i = 0;
    // The next operand's value, or false when the code has run out.
    auto next = [&](uint8_t& value) {
        // A byte fetched here is read as an operand whatever its value, so a 0 after an operator
        // means the value 0 and does not end the rule.
        if (i >= length)
            return false;
        value = lobe.ruleOperand(neuron, dendrite, code[i++], *this);
        return true;
    };
    while (i < length) {
        const uint8_t op = code[i++];
        uint8_t p = 0, q = 0;
        switch (op) {
        case 0: return acc;
        case 30:
            if (acc == 0)
                return 0;
            break;
        case 31:
            if (!next(p))
                return acc;
            acc = static_cast<uint8_t>(acc + p);
            break;
        case 32:
            if (!next(p))
                return acc;
            acc = static_cast<uint8_t>(acc - p);
            break;
        case 33:
            if (!next(p))
                return acc;
            // A fractional product: 64 and 128 give 8192 >> 8 = 32. Because the divisor is 256, a
            // factor of 255 still loses a little: 255 and 255 give 254.
            acc = static_cast<uint8_t>((acc * p) >> 8);
            break;
        case 34: acc = static_cast<uint8_t>(acc + 1); break;
        case 35: acc = static_cast<uint8_t>(acc - 1); break;
        // The opposite test to code 30. A nonzero accumulator ends the rule with 0, not with its
        // own value.
        case 36:
            if (acc != 0)
                return 0;
            break;
        case 37:
            if (!next(p))
                return acc;
            // Keeps the low byte of the full product, unlike code 33: 20 times 20 is 400, which
            // becomes 144.
            acc = static_cast<uint8_t>(acc * p);
            break;
        case 38:
            if (!next(p))
                return acc;
            // The sum is formed as an int before halving, so 200 and 100 average to 150 without
            // wrapping.
            acc = static_cast<uint8_t>((acc + p) / 2);
            break;
        // Replaces the accumulator with its distance to p scaled by q/256. With acc 10, p 110 and
        // q 128 that is 100 * 128 / 256 = 50; with acc 20 and p 10 it is -5, stored as 251.
        case 39:
            if (!next(p) || !next(q))
                return acc;
            // Division truncates toward zero, as C++ integer division does.
            acc = static_cast<uint8_t>(((static_cast<int>(p) - static_cast<int>(acc)) * static_cast<int>(q)) /
                                       256);
            break;
        case 40:
            if (!next(p) || !next(q))
                return acc;
            // An empty range (q below p) gives p without a draw.
            acc = q < p ? p : static_cast<uint8_t>(p + draw() % (static_cast<uint32_t>(q - p) + 1));
            break;
        // Codes that are not operators load an operand into the accumulator. Those ruleOperand has
        // no case for, such as 1 or 17, load 0.
        default: acc = lobe.ruleOperand(neuron, dendrite, op, *this); break;
        }
    }
    return acc;
}

// Turns an operand code into its current value. The dendrite may be null, as it is when tick runs
// the lobe rule; the operands that need a dendrite, or its source, then read 0.
uint8_t oldLobe::ruleOperand(const oldNeuron& n, const oldDendrite* d, uint8_t operand,
                             const oldSVRule& rule) const {
    switch (operand) {
    case 2: return 1;
    case 3: return 64;
    case 4: return 255;
    case 5:
    case 6:
    case 7:
    case 8: return chemicalInputs[operand - 5];
    case 9: return n.state;
    case 10: return n.output;
    case 11: return threshold;
    case 12: return dendriteSum(n, 0, false);
    case 13: return dendriteSum(n, 1, false);
    case 14: return dendriteSum(n, 0, true);
    case 15: return dendriteSum(n, 1, true);
    case 16: return d && d->source ? d->source->output : 0;
    case 18: return d ? d->susceptibility : 0;
    case 19: return d ? d->shortTermWeight : 0;
    case 20: return d ? d->longTermWeight : 0;
    case 21: return d ? d->strength : 0;
    case 22: return 32;
    case 23: return 128;
    // Taken from the rule being run, not from the lobe, which is why the rule is passed in; init
    // sets it to 0.
    case 24: return rule.spare;
    case 25: return chemicalInputs[4];
    case 26: return chemicalInputs[5];
    case 27: return n.feedback;
    case 28: return n.memo;
    case 29: return d && d->source ? d->source->feedback : 0;
    default: return 0;
    }
}

// Adds up strength times source output over one dendrite type, then scales the sum by the input
// gain. Strength 255 on an output of 100 contributes 100, and a gain of 128 turns that into 12800
// / 255 = 50. The low byte of the result is kept.
uint8_t oldLobe::dendriteSum(const oldNeuron& n, unsigned int type, bool strict) const {
    const std::vector<oldDendrite>& list = n.dendrites[type];
    uint32_t sum = 0;
    if (list.empty()) {
        // A neuron without dendrites of the type counts as fully driven, so the result equals the
        // input gain, in strict mode too.
        sum = 255;
    } else {
        // An unconnected dendrite reads an output of 0.
        for (const oldDendrite& d : list) {
            const uint32_t output = d.source ? d.source->output : 0;
            if (output == 0) {
                // In strict mode a single silent source makes the whole sum 0, so the inputs work
                // like a logical AND.
                if (strict)
                    return 0;
                continue;
            }
            sum += (d.strength * output) / 255;
        }
    }
    return static_cast<uint8_t>((sum * inputGain) / 255);
}

// Lobes.

oldLobe::oldLobe(oldBrain* brain, oldBrainLobeGene* gene)
    : brain(brain), gene(gene), width(gene->width ? gene->width : 1), height(gene->height ? gene->height : 1),
      threshold(gene->threshold), leakage(gene->leakage), inputGain(gene->inputGain) {
    // Only some gene values are copied into the lobe; the rest state, lobe flags and dendrite
    // records are read through the gene pointer later on, so the genome must outlive the lobe.
    // Neurons do not exist until init().
    const uint8_t version = brain->version();
    lobeRule.init(gene->lobeRule, version);
    for (unsigned int t = 0; t < 2; t++) {
        const oldDendriteInfo& r = gene->dendrites[t];
        dendriteRules[t][strengthGainRule].init(r.strengthGainRule, version);
        dendriteRules[t][strengthLossRule].init(r.strengthLossRule, version);
        dendriteRules[t][susceptibilityRule].init(r.susceptibilityRule, version);
        dendriteRules[t][reinforcementRule].init(r.reinforcementRule, version);
        // C1 records have no feedback or memo rule: these stay empty and give 0.
        if (version != 1) {
            dendriteRules[t][feedbackRule].init(r.feedbackRule, version);
            dendriteRules[t][memoRule].init(r.memoRule, version);
        }
    }
}

const oldDendriteInfo& oldLobe::record(unsigned int type) const {
    return gene->dendrites[type];
}

// The lookup goes through the brain at each call, and the result can be null, so callers test it
// before use.
oldLobe* oldLobe::sourceLobe(unsigned int type) const {
    return brain->getLobe(record(type).sourceLobe);
}

// Changes the dimensions only; init() allocates the neurons from them, so it has to run first.
// Growth is in width with the height kept: a 4 by 4 lobe that needs 40 neurons becomes 10 by 4.
void oldLobe::ensureSize(uint32_t n) {
    if (width * height < n)
        while (width * height < n)
            width++;
    if (width * height > 1024) {
        width = 256;
        height = 256;
    }
}

void oldLobe::wipe() {
    for (oldNeuron& n : neurons) {
        n.state = gene->restState;
        n.output = gene->restState;
    }
}

// Allocates the neurons and their dendrites, the latter still without sources. Replacing the
// neuron list invalidates every pointer into it, so expressGenes calls this only for lobes that
// have no neurons yet.
void oldLobe::init() {
    neurons.assign(static_cast<size_t>(width) * height, oldNeuron{});
    for (oldNeuron& n : neurons)
        n.identity = brain->newIdentity();
    wipe();
    for (oldNeuron& n : neurons) {
        for (unsigned int t = 0; t < 2; t++) {
            const oldDendriteInfo& r = record(t);
            // A maximum below the minimum gives the minimum.
            const int range = std::max(0, static_cast<int>(r.maxCount) - static_cast<int>(r.minCount));
            // A number is drawn even when the range is 0, so each neuron uses one draw per
            // dendrite type here whatever its counts.
            const int e = static_cast<int>(draw() % static_cast<uint32_t>(range + 1));
            int extra = 0;
            switch (r.countDistribution) {
            case 0:
            case 1: extra = e; break;
            // Folds the even draw so that the ends are favoured. For a range of 4, the draws 0 to
            // 4 give 4, 2, 0, 2, 4 extra dendrites.
            case 2: extra = std::abs(2 * e - range); break;
            // The mirror image, favouring the maximum count: for a range of 4, the draws 0 to 4
            // give 0, 2, 4, 2, 0.
            case 3: extra = range - std::abs(2 * e - range); break;
            default: break;
            }
            n.dendrites[t].assign(static_cast<size_t>(r.minCount + extra), oldDendrite{});
        }
    }
}

size_t oldLobe::dendriteCount() const {
    size_t count = 0;
    for (const oldNeuron& n : neurons)
        count += n.dendrites[0].size() + n.dendrites[1].size();
    return count;
}

// Points a dendrite at a source neuron and gives it fresh values. The source is kept as a raw
// pointer, so the source lobe's neuron list must not be reallocated afterwards.
void oldLobe::initDendrite(unsigned int type, oldDendrite& d, oldNeuron& source) {
    const oldDendriteInfo& r = record(type);
    d.source = &source;
    d.susceptibility = 0;
    d.longTermWeight = drawBetween(r.minLongTermWeight, r.maxLongTermWeight);
    // Both weights start equal, so the long-term weight has nothing to drift towards until
    // learning changes one of them.
    d.shortTermWeight = d.longTermWeight;
    d.strength = drawBetween(r.minStrength, r.maxStrength);
}

// Gives each dendrite its first source. The first dendrite of a neuron reads a home neuron at the
// matching relative position in the source lobe; the others are scattered around that home within
// the spread. The source lobes must already have their neurons.
void oldLobe::connectDendrites() {
    for (unsigned int t = 0; t < 2; t++) {
        oldLobe* s = sourceLobe(t);
        // Dendrites whose source lobe does not exist stay unconnected.
        if (!s || s->neurons.empty())
            continue;
        const int spread = record(t).spread;
        const uint32_t sourceCount = s->neuronCount();
        uint64_t u = 0;
        for (oldNeuron& n : neurons) {
            std::vector<oldDendrite>& list = n.dendrites[t];
            if (list.empty())
                continue;
            // Spreads the homes evenly over the source lobe: 4 neurons reading a lobe of 8 get the
            // homes 0, 2, 4 and 6. Neurons without dendrites of this type do not advance u.
            const uint32_t home = static_cast<uint32_t>(u / neurons.size());
            const int x = static_cast<int>(home % s->width), y = static_cast<int>(home / s->width);
            initDendrite(t, list[0], s->neurons[home]);
            for (size_t k = 1; k < list.size(); k++) {
                // Whether one of the earlier dendrites reads the neuron or one of its tag.
                auto taken = [&](const oldNeuron& c) {
                    for (size_t j = 0; j < k; j++)
                        if (list[j].source == &c || (list[j].source && list[j].source->tag == c.tag))
                            return true;
                    return false;
                };
                oldNeuron* candidate = nullptr;
                bool accepted = false;
                // Tries a limited number of random places. An untagged neuron is taken at once,
                // even if an earlier dendrite reads it; a tagged one only if no earlier dendrite
                // reads it or another neuron with its tag.
                for (size_t draws = 0; draws < 2 * list.size(); draws++) {
                    const int w = static_cast<int>(s->width), h = static_cast<int>(s->height);
                    const int xs =
                        x + static_cast<int>(draw() % static_cast<uint32_t>(2 * spread + 1)) - spread;
                    const int ys =
                        y + static_cast<int>(draw() % static_cast<uint32_t>(2 * spread + 1)) - spread;
                    // Wraps around the edges of the source lobe. The remainder of a negative
                    // number is negative in C++, hence the added width: -3 in a lobe 8 wide
                    // becomes 5.
                    const int cx = ((xs % w) + w) % w, cy = ((ys % h) + h) % h;
                    candidate = &s->neurons[static_cast<size_t>(cy * w + cx)];
                    if (candidate->tag == 0 || !taken(*candidate)) {
                        accepted = true;
                        break;
                    }
                }
                // When all draws were refused, takes the first source neuron that differs in
                // identity and tag from at least one earlier dendrite, a looser test than the one
                // above. If there is none, the last neuron drawn is used.
                if (!accepted) {
                    for (oldNeuron& m : s->neurons) {
                        bool differs = false;
                        for (size_t j = 0; j < k && !differs; j++)
                            differs =
                                list[j].source != &m && (!list[j].source || list[j].source->tag != m.tag);
                        if (differs) {
                            candidate = &m;
                            break;
                        }
                    }
                }
                initDendrite(t, list[k], *candidate);
            }
            u += sourceCount;
        }
    }
    // Keeps oldBrain::init from connecting the lobe again at a later life stage, which would
    // overwrite what its dendrites have learned.
    initialised = true;
}

// Updates the neurons one after another, each followed by its dendrites, then applies winner takes
// all, then migrates dendrites. Migration comes last because it needs the firing lists, loose
// counts and group candidates gathered during the neuron pass.
void oldLobe::tick() {
    const uint32_t ticks = brain->getTicks();
    // The count has two meanings: under migration type 1 it is a minimum over the neurons and
    // starts at 255, otherwise it is a tally and starts at 0.
    for (unsigned int t = 0; t < 2; t++)
        looseCounts[t] = record(t).migrationType == 1 ? 255 : 0;
    firing.clear();
    groupCandidate = {noCandidate, noCandidate};
    const uint8_t rest = gene->restState;
    for (uint32_t i = 0; i < neurons.size(); i++) {
        oldNeuron& n = neurons[i];
        uint32_t v = lobeRule.run(*this, n, nullptr);
        if (decayDue(leakage, ticks)) {
            // Only the excess over the rest state decays. With rest 20, a value of 100 and a
            // factor of 32768 the result is 20 + 40 = 60. A value below rest is lifted to rest in
            // one step.
            if (v > rest)
                v = rest + (((v - rest) * oldDecay::factor(leakage >> 3)) >> 16);
            else
                v = rest;
        }
        n.state = static_cast<uint8_t>(v);
        // A neuron exactly at the threshold counts as firing although its output is 0, so the
        // firing list can hold neurons with no output.
        if (n.state < threshold) {
            n.output = 0;
        } else {
            firing.push_back(i);
            n.output = static_cast<uint8_t>(n.state - threshold);
        }
        tickDendrites(n, i, 0);
        tickDendrites(n, i, 1);
        // Cleared only after the dendrite rules have had the chance to read it. Dendrites that use
        // this neuron as their source write it anew.
        n.feedback = 0;
    }
    // 3 firing neurons of 12 give 3 * 255 / 12 = 63. Width and height are at least 1, so an
    // initialised lobe does not divide by zero.
    firingProportion = static_cast<uint8_t>(firing.size() * 255 / neurons.size());
    // Silences all but the neuron with the highest output; on a tie the lowest index wins. The
    // firing list and proportion were settled before and still include the silenced neurons.
    if (gene->lobeFlags & 1) {
        size_t winner = 0;
        for (size_t i = 1; i < neurons.size(); i++)
            if (neurons[i].output > neurons[winner].output)
                winner = i;
        for (size_t i = 0; i < neurons.size(); i++)
            if (i != winner)
                neurons[i].output = 0;
    }
    // Runs after winner takes all, so in such a lobe only the winner can move a loose dendrite.
    for (unsigned int t = 0; t < 2; t++) {
        if (record(t).migrationType != 1)
            continue;
        oldLobe* s = sourceLobe(t);
        if (!s)
            continue;
        for (oldNeuron& n : neurons)
            if (n.output != 0)
                migrateLooseDendrite(t, n, *s);
    }
    for (unsigned int t = 0; t < 2; t++) {
        if (record(t).migrationType != 2)
            continue;
        // No neuron with loose dendrites was left below the last candidate, so the next tick
        // starts again from the top; 9999 serves as an index above the neurons.
        if (groupCandidate[t] == noCandidate) {
            lastGroupCandidate[t] = 9999;
            continue;
        }
        // If both types migrate in groups, they move together as mode 2, whichever type's
        // candidate is being handled.
        const unsigned int mode = record(1 - t).migrationType == 2 ? 2 : t;
        migrateDendriteGroup(mode, neurons[groupCandidate[t]]);
        // Remembered whether or not the migration succeeded, so a neuron that finds no new sources
        // does not hold up the others.
        lastGroupCandidate[t] = groupCandidate[t];
    }
}

// Lets the dendrites of one type learn, in a fixed order: susceptibility, short-term weight,
// long-term weight, strength gain, strength loss, feedback and memo. Later steps see the values
// the earlier ones have just written.
void oldLobe::tickDendrites(oldNeuron& n, uint32_t index, unsigned int type) {
    const oldDendriteInfo& r = record(type);
    const std::array<oldSVRule, 6>& rules = dendriteRules[type];
    const uint32_t ticks = brain->getTicks();
    unsigned int loose = 0;
    for (oldDendrite& d : n.dendrites[type]) {
        if (d.strength == 0)
            loose++;
        const uint8_t e = rules[susceptibilityRule].run(*this, n, &d);
        // Susceptibility rises at once to a higher rule result and otherwise relaxes gradually
        // towards 0.
        if (e > d.susceptibility)
            d.susceptibility = e;
        else if (decayDue(r.susceptibilityRelaxRate, ticks))
            d.susceptibility = static_cast<uint8_t>(
                (d.susceptibility * oldDecay::factor(r.susceptibilityRelaxRate >> 3)) >> 16);
        // Reinforcement counts only as far as the dendrite is susceptible: 200 at susceptibility
        // 128 gives g = 100. With a short-term weight of 200 and a long-term weight of 50, the
        // short-term weight then drops to 150. A g that is 0 or not below the gap changes nothing.
        const int g = (rules[reinforcementRule].run(*this, n, &d) * d.susceptibility) / 255;
        if (g != 0 && g < static_cast<int>(d.shortTermWeight) - static_cast<int>(d.longTermWeight))
            d.shortTermWeight = static_cast<uint8_t>(d.longTermWeight + g);
        // The long-term weight follows the short-term weight by one unit per interval. An interval
        // of 0 switches the step off, and the test before the modulo also prevents a division by
        // zero.
        if (r.longTermGainInterval != 0 && ticks % r.longTermGainInterval == 0) {
            if (d.longTermWeight < d.shortTermWeight)
                d.longTermWeight++;
            else if (d.longTermWeight > d.shortTermWeight)
                d.longTermWeight--;
        }
        if (d.strength < 255 && r.strengthGainInterval != 0 && ticks % r.strengthGainInterval == 0)
            d.strength =
                static_cast<uint8_t>(std::min(255, d.strength + rules[strengthGainRule].run(*this, n, &d)));
        if (d.strength != 0 && r.strengthLossInterval != 0 && ticks % r.strengthLossInterval == 0) {
            const int left = d.strength - rules[strengthLossRule].run(*this, n, &d);
            // A dendrite that loses its last strength becomes loose and forgets its weights, and
            // it silences its neuron for the rest of the pass, so the rules of later dendrites
            // read a state and output of 0. Its source pointer is kept.
            if (left <= 0) {
                d.strength = 0;
                d.shortTermWeight = 0;
                d.longTermWeight = 0;
                d.susceptibility = 0;
                n.state = 0;
                n.output = 0;
                loose++;
            } else {
                d.strength = static_cast<uint8_t>(left);
            }
        }
        // An unconnected dendrite has no source to feed back to.
        const uint8_t feedback = rules[feedbackRule].run(*this, n, &d);
        if (d.source)
            d.source->feedback = feedback;
        // Overwritten by each dendrite in turn, so the memo left behind is that of the last one.
        n.memo = rules[memoRule].run(*this, n, &d);
    }
    // If three neurons have 3, 1 and 2 loose dendrites, migration type 1 records the minimum, 1,
    // while the other types count neurons and record 3, stopping at 255.
    if (r.migrationType == 1) {
        if (loose < looseCounts[type])
            looseCounts[type] = static_cast<uint8_t>(loose);
    } else if (loose != 0) {
        if (looseCounts[type] < 255)
            looseCounts[type]++;
        // Later neurons overwrite earlier ones, so the candidate is the highest index below the
        // last one. With loose dendrites in neurons 2, 5 and 9, successive ticks pick 9, 5 and 2,
        // and then the search restarts.
        if (index < lastGroupCandidate[type])
            groupCandidate[type] = index;
    }
}

// Moves at most one loose dendrite to a randomly chosen firing neuron of the source lobe. If any
// dendrite in the list already points there, the loose one included, nothing changes until a later
// call.
void oldLobe::migrateLooseDendrite(unsigned int type, oldNeuron& n, oldLobe& source) {
    if (source.firing.empty())
        return;
    std::vector<oldDendrite>& list = n.dendrites[type];
    auto loose = std::find_if(list.begin(), list.end(), [](const oldDendrite& d) { return d.strength == 0; });
    if (loose == list.end())
        return;
    oldNeuron& candidate = source.neurons[source.firing[draw() % source.firing.size()]];
    for (const oldDendrite& d : list)
        if (d.source == &candidate)
            return;
    initDendrite(type, *loose, candidate);
    if (looseCounts[type] != 0)
        looseCounts[type]--;
}

// Connects all dendrites of one type to consecutive entries of the source's firing list, starting
// at a. The caller must make sure that a plus the number of dendrites stays within that list.
bool oldLobe::tryConnectFiring(oldNeuron& n, unsigned int type, oldLobe& source, size_t a) {
    std::vector<oldDendrite>& list = n.dendrites[type];
    if (list.empty())
        return true;
    // Refuses a window in which two neurons share a nonzero tag. All pairs are checked before
    // anything is connected, so a refusal leaves the dendrites as they were.
    for (size_t j = 0; j < list.size(); j++)
        for (size_t k = j + 1; k < list.size(); k++) {
            const uint8_t tag = source.neurons[source.firing[a + j]].tag;
            if (tag != 0 && tag == source.neurons[source.firing[a + k]].tag)
                return false;
        }
    for (size_t j = 0; j < list.size(); j++)
        initDendrite(type, list[j], source.neurons[source.firing[a + j]]);
    return true;
}

// Condenses the sources of a neuron into one number that does not depend on their order:
// identities 3 and 5 give sum 8 and product 15, so 8 * 65536 + 15, and so do 5 and 3. Both halves
// are cut to 16 bits, so different sets can share a signature.
uint32_t oldLobe::dendriteSignature(const oldNeuron& n, unsigned int mode) const {
    uint32_t sum = 0, product = 1;
    for (unsigned int t : typesOfMode(mode))
        for (const oldDendrite& d : n.dendrites[t]) {
            const uint32_t id = d.source ? d.source->identity : 0;
            sum = (sum + id) & 0xffff;
            product = (product * id) & 0xffff;
        }
    return sum * 65536 + product;
}

// Tries to move all dendrites of the mode's types to neurons that fire together, window by window
// over the shuffled firing lists. Attempts write directly into the dendrites, so the old sources
// are saved first.
void oldLobe::migrateDendriteGroup(unsigned int mode, oldNeuron& n) {
    const std::vector<unsigned int> types = typesOfMode(mode);
    const unsigned int f = types.front();
    std::array<oldLobe*, 2> sources{};
    for (unsigned int t : types) {
        // Also guarantees that the window limits computed below cannot become negative.
        sources[t] = sourceLobe(t);
        // A missing source lobe has nothing to migrate to.
        if (!sources[t] || sources[t]->firing.size() < n.dendrites[t].size())
            return;
    }
    std::array<std::vector<oldNeuron*>, 2> remembered;
    for (unsigned int t : types)
        for (const oldDendrite& d : n.dendrites[t])
            remembered[t].push_back(d.source);
    // Shuffles the source lobe's own firing list in place, so the windows combine different
    // neurons from tick to tick. Code that reads the list afterwards must not expect it to be in
    // index order.
    for (unsigned int t : types) {
        std::vector<uint32_t>& list = sources[t]->firing;
        for (size_t i = 0; i < list.size(); i++)
            std::swap(list[i], list[draw() % list.size()]);
    }
    // The last start at which a whole window fits: 5 firing neurons and 3 dendrites allow the
    // starts 0, 1 and 2.
    const size_t lastA = sources[f]->firing.size() - n.dendrites[f].size();
    for (size_t a = 0; a <= lastA; a++) {
        if (!tryConnectFiring(n, f, *sources[f], a))
            continue;
        // Outside mode 2 the inner loop runs exactly once and leaves the second type alone.
        const size_t lastB = mode == 2 ? sources[1]->firing.size() - n.dendrites[1].size() : 0;
        for (size_t b = 0; b <= lastB; b++) {
            if (mode == 2 && !tryConnectFiring(n, 1, *sources[1], b))
                continue;
            const uint32_t sig = dendriteSignature(n, mode);
            bool accepted = true;
            for (unsigned int t : types) {
                bool found = false;
                for (uint32_t m : firing) {
                    const oldNeuron& other = neurons[m];
                    if (other.dendrites[t].size() != n.dendrites[t].size() ||
                        dendriteSignature(other, mode) == sig) {
                        found = true;
                        break;
                    }
                }
                accepted = accepted && found;
            }
            if (accepted) {
                if (looseCounts[f] != 0)
                    looseCounts[f]--;
                return;
            }
        }
    }
    // No attempt was accepted, so the saved sources come back. Strength and weights stay at 0,
    // which leaves the dendrites loose and the neuron eligible for a later round.
    for (unsigned int t : types)
        for (size_t j = 0; j < n.dendrites[t].size(); j++) {
            oldDendrite& d = n.dendrites[t][j];
            d.source = remembered[t][j];
            d.strength = 0;
            d.shortTermWeight = 0;
            d.longTermWeight = 0;
        }
}

// The brain.

oldBrain::oldBrain(oldCreature* creature) : creature(creature) {}

uint8_t oldBrain::version() const {
    return creature->getGenome()->getVersion();
}

// The smallest neuron count for a lobe by its position in the brain; 0 leaves the size from the
// gene as it is.
uint32_t oldBrain::minimumLobeSize(uint8_t version, size_t lobe) {
    switch (lobe) {
    case 1: return version == 1 ? 15 : 17;
    case 2:
    case 4:
    case 7: return 40;
    case 3:
    case 6: return 16;
    case 5: return 32;
    default: return 0;
    }
}

// Appends a lobe for each lobe gene expressed now, then fixes sizes and allocates neurons. A
// lobe's index is its order of expression, and rules, tags and instincts refer to lobes by that
// index. Call it before init(), which connects the neurons made here.
void oldBrain::expressGenes() {
    // The exact type is compared because other gene classes share the gene base; only then is the
    // downcast valid.
    for (const std::unique_ptr<gene>& g : creature->getGenome()->genes)
        if (creature->geneExpressesNow(*g) && typeid(*g) == typeid(oldBrainLobeGene))
            lobes.push_back(std::make_unique<oldLobe>(this, static_cast<oldBrainLobeGene*>(g.get())));
    uint32_t perceptionSize = 0;
    for (size_t i = 1; i < lobes.size(); i++) {
        // A lobe of an earlier stage that was never connected keeps the neurons it has, so the
        // loci bound to them stay valid.
        if (!lobes[i]->initialised && lobes[i]->neurons.empty())
            lobes[i]->ensureSize(minimumLobeSize(version(), i));
        if (lobes[i]->gene->perceptible != 0)
            perceptionSize += lobes[i]->width * lobes[i]->height;
    }
    // Lobe 0 is sized last because it needs one neuron for each neuron of the perceptible lobes,
    // whose own sizes must be final first.
    if (!lobes.empty() && !lobes[0]->initialised && lobes[0]->neurons.empty())
        lobes[0]->ensureSize(perceptionSize);
    for (const std::unique_ptr<oldLobe>& lobe : lobes)
        if (!lobe->initialised && lobe->neurons.empty())
            lobe->init();
}

// Connects the lobes not yet connected, works out the processing order, tags the perception
// neurons and runs a first tick. It can run again after later genes are expressed; lobes already
// connected keep their dendrites.
void oldBrain::init() {
    for (const std::unique_ptr<oldLobe>& lobe : lobes)
        if (!lobe->initialised)
            lobe->connectDendrites();
    processingOrder.clear();
    // Lobes without dendrites go first, then perceptible lobes with dendrites, then the rest, each
    // group in index order. Lobes that only supply input are thus up to date before the lobes that
    // read them.
    for (int group = 0; group < 3; group++)
        for (size_t i = 0; i < lobes.size(); i++) {
            const bool hasDendrites = lobes[i]->dendriteCount() != 0;
            const bool perceptible = lobes[i]->gene->perceptible != 0;
            const int lobeGroup = !hasDendrites ? 0 : perceptible ? 1 : 2;
            if (lobeGroup == group)
                processingOrder.push_back(i);
        }
    if (!lobes.empty()) {
        std::vector<oldNeuron>& perception = lobes[0]->neurons;
        size_t offset = 0;
        for (size_t i = 1; i < lobes.size(); i++) {
            const uint8_t perceptible = lobes[i]->gene->perceptible;
            // Marks the perception neurons that mirror this lobe with its index. If lobe 1 has 16
            // neurons and is perceptible, and lobe 2 has 40 with tagging, perception neurons 16 to
            // 55 get tag 2. Connection and migration use the tag to avoid reading one lobe twice
            // from the same neuron.
            if (perceptible == 2)
                for (size_t j = 0; j < lobes[i]->neurons.size() && offset + j < perception.size(); j++)
                    perception[offset + j].tag = static_cast<uint8_t>(i);
            if (perceptible == 1 || perceptible == 2)
                offset += lobes[i]->neurons.size();
        }
    }
    tick();
}

void oldBrain::tick() {
    for (size_t i : processingOrder) {
        // Just before lobe 0 ticks, the outputs of the perceptible lobes are laid end to end over
        // its neurons, in the same order that processInstinct uses for its offsets.
        if (i == 0) {
            std::vector<oldNeuron>& perception = lobes[0]->neurons;
            size_t at = 0;
            for (size_t l = 1; l < lobes.size() && at < perception.size(); l++) {
                if (lobes[l]->gene->perceptible == 0)
                    continue;
                for (const oldNeuron& n : lobes[l]->neurons) {
                    if (at >= perception.size())
                        break;
                    // Only raises the state, so an earlier, stronger signal persists: a state of
                    // 80 is not lowered by an output of 50.
                    if (n.output > perception[at].state)
                        perception[at].state = n.output;
                    at++;
                }
            }
        }
        lobes[i]->tick();
    }
    // Advanced after all lobes have run, so they share one tick number for their decay and
    // interval tests.
    ticks++;
}

// Wires an instinct straight into the dendrites: a concept neuron is made to read the perceived
// neurons, and a dendrite of the action's decision neuron is made to read that concept neuron.
// Unusable inputs are dropped with a message, and the instinct goes on with those that remain.
void oldBrain::processInstinct(const creatureInstinctGene& gene) {
    struct chosen {
        size_t lobe, was, neuron;
    };
    std::vector<chosen> pairs;
    for (unsigned int p = 0; p < 3; p++) {
        const size_t l = gene.lobes[p];
        if (l == 0)
            continue;
        if (l >= lobes.size()) {
            std::cout << "instinct: ignoring source lobe " << l << " because there is no such lobe"
                      << std::endl;
            continue;
        }
        size_t use = 0;
        if (lobes[l]->gene->perceptible != 0) {
            use = l;
        } else {
            // A lobe that is not perceptible is replaced by the first perceptible lobe that takes
            // it as a source for either dendrite type. The neuron number is carried over
            // unchanged. Lobe 0 is not searched, so 0 can mean that none was found.
            for (size_t b = 1; b < lobes.size() && use == 0; b++) {
                const oldBrainLobeGene& g = *lobes[b]->gene;
                if (g.perceptible != 0 && (g.dendrites[0].sourceLobe == l || g.dendrites[1].sourceLobe == l))
                    use = b;
            }
        }
        if (use == 0)
            std::cout << "instinct: ignoring source lobe " << l << " because it's not perceptible"
                      << std::endl;
        else
            pairs.push_back({use, l, gene.neurons[p]});
    }
    const size_t perceptionCount = lobes.empty() ? 0 : lobes[0]->neurons.size();
    std::vector<size_t> offsets;
    for (const chosen& c : pairs) {
        // Converts a lobe and neuron into an index in the perception lobe by adding the sizes of
        // the perceptible lobes before it. After perceptible lobes of 16 and 40 neurons, neuron 4
        // of lobe 3 is at 60.
        size_t offset = c.neuron;
        for (size_t b = 1; b < c.lobe; b++)
            if (lobes[b]->gene->perceptible != 0)
                offset += lobes[b]->neurons.size();
        if (offset >= perceptionCount)
            std::cout << "instinct: ignoring offset " << offset << " (was lobe " << c.was << ", now lobe "
                      << c.lobe << ", neu offset " << c.neuron << ")" << std::endl;
        else
            offsets.push_back(offset);
    }
    if (offsets.empty()) {
        std::cout << "instinct failed: no valid lobes" << std::endl;
        return;
    }
    // Lobes 6 and 8 are used below, so this one test covers both.
    if (lobes.size() < 9) {
        std::cout << "instinct failed: no concept lobe" << std::endl;
        return;
    }
    oldLobe& decisionLobe = *lobes[6];
    if (gene.action >= decisionLobe.neurons.size()) {
        std::cout << "instinct failed: action " << static_cast<int>(gene.action)
                  << " is beyond the decision lobe" << std::endl;
        return;
    }
    oldLobe& conceptLobe = *lobes[8];
    oldNeuron* conceptNeuron = nullptr;
    // Raising the limit step by step finds the neuron whose strongest type 0 dendrite is weakest,
    // so the least established concept is overwritten. If the strongest are 40 and 12, the second
    // neuron is chosen at limit 12. The dendrite count must equal the number of inputs, so that
    // none is left over.
    for (unsigned int limit = 0; limit < 256 && !conceptNeuron; limit++)
        for (oldNeuron& n : conceptLobe.neurons) {
            if (n.dendrites[0].size() != offsets.size())
                continue;
            if (std::all_of(n.dendrites[0].begin(), n.dendrites[0].end(),
                            [&](const oldDendrite& d) { return d.strength <= limit; })) {
                conceptNeuron = &n;
                break;
            }
        }
    if (!conceptNeuron) {
        std::cout << "instinct failed: no candidate concept neuron with " << offsets.size()
                  << " type 0 dendrites" << std::endl;
        return;
    }
    for (size_t l = 0; l < offsets.size(); l++) {
        oldDendrite& d = conceptNeuron->dendrites[0][l];
        d.source = &lobes[0]->neurons[offsets[l]];
        // Strength and both weights get the same level, so the long-term weight does not drift
        // straight away.
        d.strength = d.shortTermWeight = d.longTermWeight = gene.level;
    }
    std::vector<oldDendrite>& decisions =
        decisionLobe.neurons[gene.action].dendrites[gene.drive == 53 ? 1 : 0];
    // The weakest dendrite is replaced, the first one on a tie. At limit 255 any dendrite
    // qualifies, so the message below appears only when the neuron has none of this type; the
    // concept neuron has been rewired by then.
    for (unsigned int limit = 0; limit < 256; limit++)
        for (oldDendrite& d : decisions)
            if (d.strength <= limit) {
                d.source = conceptNeuron;
                d.strength = d.shortTermWeight = d.longTermWeight = gene.level;
                return;
            }
    std::cout << "instinct failed: no candidate decision dendrite (!) " << std::endl;
}
