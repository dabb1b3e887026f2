// Where a creature's brain meets the world: attention, the brain step and the scripts it
// starts, stimuli, and the instincts a dreaming c2e creature replays.
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "creatures/oldBrain.h"
#include "world/Agent.h"
#include "world/CompoundPart.h"
#include "world/Perception.h"
#include "world/World.h"

#include <cmath>

namespace {

constexpr uint32_t attrInvisibleToCreatures = 16;

/// Agents with the invisible bit are never seen; the others by line of sight.
bool creatureSees(Agent* looker, Agent* target) {
    if (target->attr & attrInvisibleToCreatures)
        return false;
    return looker && agentCanSee(*looker, *target);
}

// The attention code measures from centres, so half of this width is added to an agent's x. An
// agent without a part 0 counts as a point at its x.
float partZeroWidth(Agent* a) {
    CompoundPart* p = a->part(0);
    return p ? static_cast<float>(p->getWidth()) : 0.0f;
}

} // namespace

// Slot i belongs to category i. The first pass empties the slots whose agent no longer qualifies,
// the second gathers candidates for the empty slots alone, so a chosen agent that stays in view is
// never swapped for another. Without a parent nothing is seen and every slot ends its first pass
// empty.
void Creature::chooseAttentionAgents() {
    const size_t categories = chosenAgents.size();
    for (size_t i = 0; i < categories; i++) {
        Agent* chosen = chosenAgents[i].alive();
        if (!chosen || chosen->category != static_cast<int32_t>(i) || !creatureSees(parent, chosen))
            chosenAgents[i] = AgentRef();
    }
    if (categories == 0)
        return;
    std::vector<std::vector<AgentRef>> candidates(categories);
    for (const std::shared_ptr<Agent>& a : world.agents) {
        if (!a || a->category < 0 || static_cast<size_t>(a->category) >= categories)
            continue;
        const auto category = static_cast<size_t>(a->category);
        // A filled slot needs no candidates, and testing this first also saves the line-of-sight
        // check for its whole category.
        if (chosenAgents[category] || a->isDying())
            continue;
        if (creatureSees(parent, a.get()))
            candidates[category].push_back(AgentRef(a));
    }
    // An empty candidate list is passed on too, so every override of chooseCandidate must cope
    // with one.
    for (size_t i = 0; i < categories; i++)
        if (!chosenAgents[i])
            chosenAgents[i] = chooseCandidate(static_cast<unsigned int>(i), candidates[i]);
}

// The clearing comes before the test on ticks, so a sleeper loses its focus at once and not up to
// three ticks later. A dreaming creature is cleared as well but still gets its step.
bool Creature::brainStepDue() {
    if (asleep) {
        attention = -1;
        decision = -1;
        focus = AgentRef();
        if (!dreaming)
            return false;
    }
    return ticks % 4 == 0;
}

// C1 and C2.

void oldCreature::tickBrain() {
    if (!brainStepDue())
        return;
    chooseAttentionAgents();
    brain->tick();
    const AgentRef oldFocus = focus;
    const int oldDecision = decision;
    // An attention of -1 or past the last category leaves the focus on its former agent.
    if (attention >= 0 && static_cast<size_t>(attention) < chosenAgents.size())
        focus = chosenAgents[static_cast<size_t>(attention)];
    if (zombie || !parent)
        return;
    // Latencies count brain steps, not world ticks: a latency of 5 blocks its script for five
    // steps, about 20 ticks, and the sixth may queue it. Locus i starts script 64 + i, and here
    // only while no script runs.
    for (unsigned int i = 0; i < 8; i++) {
        if (latencies[i] > 0)
            latencies[i]--;
        else if (parent->noRunningScript() && involuntaryLoci[i] != 0)
            parent->queueScript(static_cast<uint16_t>(64 + i));
    }
    // Without a decision there is no decision script to start.
    if (decision >= 0 && (parent->noRunningScript() || !(focus == oldFocus) || decision != oldDecision))
        parent->queueScript(static_cast<uint16_t>(16 + decision));
}

// The c2e games.

int c2eCreature::neuronForActionScript(unsigned int script) const {
    // Searching from the end makes the last duplicate win: in a table 0, 1, 1 script 1 gives index
    // 2. The test comes before the decrement, so an empty table ends at once without wrapping the
    // unsigned index.
    for (size_t i = actionScriptToNeuron.size(); i-- > 0;)
        if (actionScriptToNeuron[i] == static_cast<int>(script))
            return static_cast<int>(i);
    return -1;
}

void c2eCreature::tickBrain() {
    if (!brainStepDue())
        return;
    // A dream takes the whole step: one instinct at most, no agents chosen and no scripts queued.
    // processInstinct ticks the brain itself.
    if (dreaming) {
        processInstinct();
        return;
    }
    if (c2eLobe* driv = brain->lobeById("driv"))
        for (unsigned int i = 0; i < 20 && i < driv->getNoNeurons(); i++)
            driv->setNeuronInput(i, drives[i]);
    // This has to precede the vision inputs, which are read from the chosen agents.
    chooseAttentionAgents();
    if (c2eLobe* visn = brain->lobeById("visn"); visn && parent) {
        const float range = parent->range.getFloat();
        // A range of 0 would put infinities into the lobe: those inputs keep their value.
        if (range != 0.0f && std::isfinite(range)) {
            const float ownCentre = parent->x + partZeroWidth(parent) / 2.0f;
            // Neuron i gets the signed distance between centres as a share of the range, negative
            // to the left. With own centre 120, seen centre 310 and range 400 the input is 0.475.
            // Categories without an agent get no new input.
            for (unsigned int i = 0; i < visn->getNoNeurons() && i < chosenAgents.size(); i++)
                if (Agent* seen = chosenAgents[i].alive())
                    visn->setNeuronInput(i, ((seen->x + partZeroWidth(seen) / 2.0f) - ownCentre) / range);
        }
    }
    // Nothing feeds the smell lobe yet.
    brain->tick();

    // Both are saved before the lobes' winners replace them, as the script choice below depends on
    // whether either changed.
    const AgentRef oldFocus = focus;
    const int oldDecision = decision;
    if (c2eLobe* attn = brain->lobeById("attn"))
        attention = static_cast<int>(attn->getSpareNeuron());
    if (c2eLobe* decn = brain->lobeById("decn")) {
        // A spare neuron past the catalogue's table leaves the decision as it was.
        const unsigned int spare = decn->getSpareNeuron();
        if (spare < actionScriptToNeuron.size())
            decision = actionScriptToNeuron[spare];
    }
    if (attention >= 0 && static_cast<size_t>(attention) < chosenAgents.size())
        focus = chosenAgents[static_cast<size_t>(attention)];
    if (zombie || !parent)
        return;
    // An unchanged decision on the same focus does not interrupt a running script. Decision 3
    // queues script 19, or 35 when the focus is a living creature agent; a focus that has gone
    // counts as no creature.
    if (decision >= 0 && (parent->noRunningScript() || !(focus == oldFocus) || decision != oldDecision)) {
        Agent* attended = focus.alive();
        const bool atCreature = attended && dynamic_cast<CreatureAgent*>(attended);
        parent->queueScript(static_cast<uint16_t>((atCreature ? 32 : 16) + decision));
    }
    // Unlike the C1 and C2 step, this one does not wait for the running script to end.
    for (unsigned int i = 0; i < 8; i++) {
        if (latencies[i] > 0)
            latencies[i]--;
        else if (involuntaryLoci[i] > 0.0f)
            parent->queueScript(static_cast<uint16_t>(64 + i));
    }
}

void c2eCreature::applyStimulus(unsigned int stimulus, float strength) {
    creatureStimulusGene* found = nullptr;
    for (const std::unique_ptr<gene>& g : genome->genes) {
        auto* s = dynamic_cast<creatureStimulusGene*>(g.get());
        if (s && s->stimulus == stimulus) {
            found = s;
            break;
        }
    }
    // While the creature sleeps, only genes with modulatedBySleep set have an effect.
    if (!found || (!found->modulatedBySleep && asleep))
        return;
    const float k = strength == 0.0f ? 1.0f : strength;
    c2eStimulus record;
    // The byte maps to about -1 at 0, 0 at 124 and 1 at 248, then is scaled: byte 186 at strength
    // 2 gives 1.0. A drive of 255 leaves the entry at -1, which the effects skip.
    for (unsigned int i = 0; i < 4; i++)
        if (found->drives[i] != 255)
            record.setupDrive(i, found->drives[i],
                              (static_cast<float>(found->amounts[i]) * 0.008064516f - 1.0f) * k,
                              strength == 0.0f || found->silent[i]);
    applyStimulusEffects(record);
}

void c2eCreature::applyStimulusEffects(const c2eStimulus& stimulus) {
    if (c2eLobe* verb = brain->lobeById("verb");
        verb && stimulus.verbNeuron >= 0 &&
        static_cast<unsigned int>(stimulus.verbNeuron) < verb->getNoNeurons())
        verb->setNeuronInput(static_cast<unsigned int>(stimulus.verbNeuron), stimulus.verbAmount);
    if (c2eLobe* noun = brain->lobeById("noun");
        noun && stimulus.nounNeuron >= 0 &&
        static_cast<unsigned int>(stimulus.nounNeuron) < noun->getNoNeurons())
        noun->setNeuronInput(static_cast<unsigned int>(stimulus.nounNeuron), stimulus.nounAmount);
    c2eLobe* resp = brain->lobeById("resp");
    for (unsigned int i = 0; i < 4; i++) {
        const int32_t drive = stimulus.drives[i];
        if (drive < 0)
            continue;
        // A drive is changed through its chemical, 148 above its number. The modulo keeps large
        // gene bytes inside the 256 chemicals: drive 108 lands on chemical 0, which never changes.
        adjustChemical(static_cast<unsigned int>(drive + 148) % 256, stimulus.amounts[i]);
        if (!stimulus.silent[i] && resp && static_cast<unsigned int>(drive) < resp->getNoNeurons())
            resp->setNeuronInput(static_cast<unsigned int>(drive), stimulus.amounts[i]);
    }
}

// Everything is checked before the first wipe, so an unusable instinct leaves lobes and chemicals
// untouched. It has already left the queue by then and is not tried again.
bool c2eCreature::processInstinct() {
    if (unprocessedInstincts.empty())
        return false;
    creatureInstinctGene* instinct = unprocessedInstincts.front();
    unprocessedInstincts.pop_front();
    const int v = neuronForActionScript(instinct->action);
    if (v < 0)
        return false;
    c2eLobe* resp = brain->lobeById("resp");
    c2eLobe* verb = brain->lobeById("verb");
    if (!resp || !verb || static_cast<unsigned int>(v) >= verb->getNoNeurons() ||
        instinct->drive >= resp->getNoNeurons())
        return false;
    c2eLobe* sources[3] = {nullptr, nullptr, nullptr};
    for (unsigned int i = 0; i < 3; i++) {
        if (instinct->lobes[i] == 255)
            continue;
        // Lobe bytes count from 1: byte 3 means tissue 2.
        sources[i] = brain->lobeByTissue(static_cast<unsigned int>(instinct->lobes[i]) - 1);
        if (!sources[i] || instinct->neurons[i] >= sources[i]->getNoNeurons())
            return false;
    }
    auto wipeAll = [this] {
        for (const auto& [id, lobe] : brain->getLobes())
            lobe->wipe();
    };
    // Wiping before and after keeps earlier activity out of the dream and the dream out of the
    // next brain step.
    wipeAll();
    // Chemical 212 is up for the first brain tick only, 213 for the two that follow; both end at
    // 0, whatever they held before.
    chemicals[212] = 1.0f;
    chemicals[213] = 0.0f;
    brain->tick();
    chemicals[212] = 0.0f;
    chemicals[213] = 1.0f;
    c2eLobe* visn = brain->lobeById("visn");
    for (unsigned int i = 0; i < 3; i++) {
        if (instinct->lobes[i] == 3 && visn && instinct->neurons[i] < visn->getNoNeurons())
            visn->setNeuronInput(instinct->neurons[i], 0.1f);
        if (sources[i])
            sources[i]->setNeuronInput(instinct->neurons[i], 1.0f);
    }
    verb->setNeuronInput(static_cast<unsigned int>(v), 1.0f);
    brain->tick();
    // The level byte is centred on 128: 0 gives -1, 192 gives 0.5 and 255 just under 1. It goes in
    // only after a tick with the situation and the action.
    resp->setNeuronInput(instinct->drive, (static_cast<float>(instinct->level) - 128.0f) * 0.0078125f);
    brain->tick();
    chemicals[213] = 0.0f;
    wipeAll();
    return true;
}
