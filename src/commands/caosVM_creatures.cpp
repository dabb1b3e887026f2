// Creature commands: creating creatures and choosing the selected one, the C1/C2 BABY value,
// and the commands that only require TARG to be a creature and do nothing else.
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "creatures/CompoundCreature.h"
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/SkeletalCreature.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/Agent.h"
#include "world/Random.h"
#include "world/World.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Creation.

namespace {
/// The sex operand made definite: 0 becomes 1 or 2 with equal chance; anything but 1 or 2
/// then fails.
int32_t definiteSex(int32_t sex) {
    if (sex == 0)
        sex = 1 + static_cast<int32_t>(2.0 * (randomNumber() / 32768.0));
    caos_assert(sex == 1 || sex == 2);
    return sex;
}

/// The genome slot creation hatches from; an empty slot fails.
std::map<unsigned int, std::shared_ptr<genomeFile>>::iterator geneSlot(Agent* gene_agent, int32_t slot) {
    auto i = gene_agent->genome_slots.find(static_cast<unsigned int>(slot));
    caos_assert(i != gene_agent->genome_slots.end());
    return i;
}

/// Enters the new body into the world. A skeletal body loads its parts as it enters, after it
/// is in the world; when that fails it leaves again, so that no creature without a body stays
/// behind, and the error goes on.
void enterWorld(Agent& body) {
    try {
        body.finishInit();
    } catch (...) {
        body.kill();
        throw;
    }
}

/// Gives the new body its model, enters it into the world and records it as the maker of the
/// genome's moniker; the slot it came from is emptied and TARG becomes the creature. A model
/// that fails to build or attach leaves the body out of the world and the slot as it was.
template <class Body>
void hatchFromSlot(caosVM& vm, const std::shared_ptr<Body>& body, Agent* gene_agent,
                   std::map<unsigned int, std::shared_ptr<genomeFile>>::iterator slot, int32_t sex,
                   int32_t variant) {
    std::shared_ptr<genomeFile> genome = slot->second;
    body->attachCreature(
        std::make_unique<c2eCreature>(genome, sex == 2, static_cast<uint8_t>(variant), body.get()));
    enterWorld(*body);
    world.history.getMoniker(world.history.findMonikerOfGenome(genome)).setBorn(AgentRef(body));
    gene_agent->genome_slots.erase(slot);
    vm.setTarg(AgentRef(body));
}
} // namespace

/// NEWC family gene_agent gene_slot sex variant (and the c2e NEW: CREA): a skeletal creature
/// hatched at once from the genome in the slot.
void c_NEWC(caosVM& vm) {
    int32_t variant = vm.popInt();
    int32_t sex = vm.popInt();
    int32_t slot = vm.popInt();
    Agent* gene_agent = &liveAgent(vm.popAgent(), "gene_agent");
    int32_t family = vm.popInt();
    auto i = geneSlot(gene_agent, slot);
    sex = definiteSex(sex);
    auto body = std::make_shared<SkeletalCreature>(static_cast<unsigned char>(family));
    hatchFromSlot(vm, body, gene_agent, i, sex, variant);
}

/// NEW: CRAG family gene_agent gene_slot sex variant sprite_file image_count first_image plane:
/// a creature whose body is a compound agent.
void c_NEW_CRAG(caosVM& vm) {
    int32_t plane = vm.popInt();
    int32_t firstImage = vm.popInt();
    int32_t imageCount = vm.popInt(); // read, and limits nothing
    std::string spriteFile = vm.popString();
    int32_t variant = vm.popInt();
    int32_t sex = vm.popInt();
    int32_t slot = vm.popInt();
    Agent* gene_agent = &liveAgent(vm.popAgent(), "gene_agent");
    int32_t family = vm.popInt();
    auto i = geneSlot(gene_agent, slot);
    sex = definiteSex(sex);
    auto body = std::make_shared<CompoundCreature>(static_cast<unsigned char>(family), plane, spriteFile,
                                                   static_cast<uint32_t>(firstImage),
                                                   static_cast<uint32_t>(imageCount));
    hatchFromSlot(vm, body, gene_agent, i, sex, variant);
}

/// NEW: CREA moniker sex (C1/C2): a creature hatched from a genome file found by the four
/// characters of the moniker, under a moniker of its own.
void c_NEW_CREA_c1_c2(caosVM& vm) {
    int32_t sex = vm.popInt();
    int32_t moniker = vm.popInt();
    caos_assert(moniker != 0);
    // The four bytes of the number, least significant first.
    std::string name;
    for (int shift = 0; shift < 32; shift += 8)
        name += static_cast<char>((static_cast<uint32_t>(moniker) >> shift) & 0xff);

    std::string path;
    std::shared_ptr<genomeFile> genome = world.loadGenomeFile(name, &path);
    if (!genome)
        throw creaturesException(std::string("failed to find genome file '") + name + "'");
    caos_assert(genome->getVersion() == engine.version);
    sex = definiteSex(sex);
    auto body = hatchOldCreature(genome, sex == 2, path);
    vm.setTarg(AgentRef(body));
}

// Birth and selection.

/// BORN: the TARG creature's birth: its record becomes hatched and its age starts counting.
void c_BORN(caosVM& vm) {
    vm.targCreature()->registerBirth();
}

/// NORN creature: selects the creature; null clears the selection.
void c_NORN(caosVM& vm) {
    world.setSelectedCreature(vm.popAgent());
}

/// NORN: the selected creature, null when none; a variable in C1/C2.
void v_NORN(caosVM& vm) {
    vm.push(caosVar(world.selectedCreature));
}

/// SETV NORN creature (C1/C2): selects it as the command does.
void s_NORN(caosVM& vm) {
    world.setSelectedCreature(vm.popAgent());
}

/// BABY (C1/C2): TARG's value, of whatever type it holds.
void v_BABY(caosVM& vm) {
    vm.push(liveTarg(vm).baby);
}

/// SETV BABY value: stored unchanged.
void s_BABY(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    targ.baby = vm.popValue();
}

/// CREA agent: 1 for an agent that carries a creature, else 0.
void v_CREA(caosVM& vm) {
    AgentRef agent = vm.popAgent();
    vm.setResult(caosVar(int32_t(dynamic_cast<CreatureAgent*>(agent.alive()) ? 1 : 0)));
}

// Commands that only require TARG to be a creature.

void c_DONE(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_SAYN(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_SNEZ(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_TOUC(caosVM& vm) {
    vm.targCreatureAgent();
}

void c_VOCB(caosVM& vm) {
    vm.targCreatureAgent();
}
