// Genome slots and monikers: loading genomes into agents' slots, moving them between slots,
// and translating between slots, monikers and agents. Cloning, crossing and deleting take and
// test their operands and change nothing.
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "commands/monikerOperands.h"
#include "creatures/genomeFile.h"
#include "fileformats/creaturesException.h"
#include "world/Agent.h"
#include "world/World.h"

#include <memory>
#include <string>

/// GENE CLON dest_agent dest_slot src_agent src_slot: tests both agents.
void c_GENE_CLON(caosVM& vm) {
    vm.popInt();
    liveAgent(vm.popAgent(), "src_agent");
    vm.popInt();
    liveAgent(vm.popAgent(), "dest_agent");
}

/// GENE CROS child child_slot mum mum_slot dad dad_slot and four mutation figures: tests the
/// three agents.
void c_GENE_CROS(caosVM& vm) {
    for (int figure = 0; figure < 4; figure++)
        vm.popInt();
    vm.popInt();
    liveAgent(vm.popAgent(), "dad_agent");
    vm.popInt();
    liveAgent(vm.popAgent(), "mum_agent");
    vm.popInt();
    liveAgent(vm.popAgent(), "dest_agent");
}

/// GENE KILL agent slot: tests the agent; the slot keeps its genome.
void c_GENE_KILL(caosVM& vm) {
    vm.popInt();
    liveAgent(vm.popAgent(), "agent");
}

/// GENE LOAD agent slot gene_file: a c2e genome from "Genetics/" into the slot, under a new
/// moniker owned by the agent.
void c_GENE_LOAD(caosVM& vm) {
    std::string geneFile = vm.popString();
    auto slot = static_cast<unsigned int>(vm.popInt());
    Agent& agent = liveAgent(vm.popAgent(), "agent");

    std::string path;
    std::shared_ptr<genomeFile> p = world.loadGenomeFile(geneFile, &path);
    if (!p)
        throw creaturesException(std::string("failed to find genome file '") + geneFile + "'");
    caos_assert(p->getVersion() == 3);

    agent.genome_slots[slot] = p;
    world.newMonikerForGenome(p, path, AgentRef(&agent));
}

/// GENE MOVE dest_agent dest_slot src_agent src_slot: the genome changes slot, and the
/// receiving agent becomes the owner of its moniker.
void c_GENE_MOVE(caosVM& vm) {
    auto srcSlot = static_cast<unsigned int>(vm.popInt());
    Agent* src_agent = &liveAgent(vm.popAgent(), "src_agent");
    auto destSlot = static_cast<unsigned int>(vm.popInt());
    Agent* dest_agent = &liveAgent(vm.popAgent(), "dest_agent");

    auto i = src_agent->genome_slots.find(srcSlot);
    caos_assert(i != src_agent->genome_slots.end());
    // Onto itself: storing the genome and then erasing the source slot would lose it.
    if (src_agent == dest_agent && srcSlot == destSlot)
        return;

    std::shared_ptr<genomeFile> genome = i->second;
    std::string moniker = world.history.findMonikerOfGenome(genome);
    dest_agent->genome_slots[destSlot] = genome;
    src_agent->genome_slots.erase(i);
    world.history.getMoniker(moniker).setOwner(AgentRef(dest_agent));
}

/// NEW: GENE mum dad destination: the variable gets mum; dad is read and not used.
void c_NEW_GENE(caosVM& vm) {
    varParam destination(vm);
    vm.popInt();
    int32_t mum = vm.popInt();
    *destination = caosVar(mum);
}

/// GTOS slot: the moniker of the genome in TARG's slot; "" for an empty slot or a genome
/// without a record.
void v_GTOS(caosVM& vm) {
    auto slot = static_cast<unsigned int>(vm.popInt());
    Agent& targ = liveTarg(vm);
    auto i = targ.genome_slots.find(slot);
    if (i == targ.genome_slots.end()) {
        vm.setResult(caosVar(std::string()));
        return;
    }
    vm.setResult(caosVar(world.history.findMonikerOfGenome(i->second)));
}

/// MTOA moniker: the owner of a known moniker; null when it is gone or was never set.
void v_MTOA(caosVM& vm) {
    std::string moniker = vm.popString();
    MonikerData& record = knownMoniker(moniker);
    vm.setResult(caosVar(record.owner));
}

/// MTOC moniker: the owner of the moniker while it exists, else null; an unknown moniker is
/// no failure here.
void v_MTOC(caosVM& vm) {
    std::string moniker = vm.popString();
    AgentRef result;
    if (world.history.hasMoniker(moniker))
        result = world.history.getMoniker(moniker).owner;
    vm.setResult(caosVar(result));
}
