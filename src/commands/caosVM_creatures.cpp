// The creature commands: creating creatures and choosing the selected one, the C1/C2 BABY
// value, life state and faculties, body and face, stimuli, drive sway and urges, chemicals,
// drives, loci and organs, attention and approach. TARG is the creature unless a command names
// another one; most commands of the old games and the social acts only test their operands and
// agents.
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
#include "world/Perception.h"
#include "world/Random.h"
#include "world/World.h"

#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <source_location>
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

namespace {

/// A check whose condition text is written out rather than taken from the code, for the texts
/// that formatting would change.
void creatureCheck(bool ok, const char* condition,
                   std::source_location where = std::source_location::current()) {
    if (!ok) [[unlikely]]
        throwCaosAssertion(condition, where.file_name(), static_cast<int>(where.line()));
}

/// The invalid-agent error naming the operand exactly as given, dots included.
[[noreturn]] void invalidCreatureOperand(const char* name,
                                         std::source_location where = std::source_location::current()) {
    const char* file = where.file_name();
    if (const char* slash = std::strrchr(file, '/'))
        file = slash + 1;
    throw invalidAgentException(
        fmt::format("Invalid agent handle: {} thrown from {}:{}", name, file, where.line()));
}

/// The c2e model of TARG, which must be one (an empty TARG fails the same check).
c2eCreature& targC2eCreature(caosVM& vm, std::source_location where = std::source_location::current()) {
    c2eCreature* c = asC2eCreature(vm.targ.alive());
    creatureCheck(c != nullptr, "c", where);
    return *c;
}

/// The C1 or C2 model of TARG, which must be one.
oldCreature& targOldCreature(caosVM& vm, std::source_location where = std::source_location::current()) {
    oldCreature* c = asOldCreature(vm.targ.alive());
    creatureCheck(c != nullptr, "c", where);
    return *c;
}

/// Takes `count` number operands that a command reads and does not use.
void popUnusedNumbers(caosVM& vm, int count) {
    for (int i = 0; i < count; i++)
        vm.popInt();
}

} // namespace

// Life state.

void c_AGES(caosVM& vm) {
    int32_t times = vm.popInt();
    caos_assert(times >= 0);
    Creature* c = vm.targCreature();
    for (int32_t i = 0; i < times; i++)
        c->advanceLifeStage();
}

void v_CAGE(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(vm.targCreature()->getLifeStage())));
}

void v_TAGE(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(vm.targCreature()->getAgeInTicks())));
}

void c_DEAD(caosVM& vm) {
    vm.targCreature()->die();
}

void v_DEAD(caosVM& vm) {
    const bool dead = !vm.targCreature()->isAlive();
    if (dead)
        vm.setResult(caosVar(engine.version < 3 ? 255 : 1));
    else
        vm.setResult(caosVar(0));
}

void c_ASLP(caosVM& vm) {
    int32_t asleep = vm.popInt();
    vm.targCreature()->setAsleep(asleep != 0);
}

void v_ASLP(caosVM& vm) {
    vm.setResult(caosVar(vm.targCreature()->isAsleep() ? 1 : 0));
}

void c_DREA(caosVM& vm) {
    int32_t dreaming = vm.popInt();
    vm.targCreature()->setDreaming(dreaming != 0);
}

/// The old games' dreaming: the creature starts to dream (falling asleep first) and works
/// through its queued instincts as its model does while dreaming; max is not used.
void c_DREA_c1_c2(caosVM& vm) {
    vm.popInt();
    targOldCreature(vm).setDreaming(true);
}

void v_DREA(caosVM& vm) {
    vm.setResult(caosVar(vm.targCreature()->isDreaming() ? 1 : 0));
}

void c_ZOMB(caosVM& vm) {
    int32_t zombie = vm.popInt();
    vm.targCreature()->setZombie(zombie != 0);
}

void v_ZOMB(caosVM& vm) {
    vm.setResult(caosVar(vm.targCreature()->isZombie() ? 1 : 0));
}

void v_INS(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(vm.targCreature()->getUnprocessedInstincts().size())));
}

// Faculties, and the commands that only make sure TARG is a creature.

void c_SOUL(caosVM& vm) {
    vm.popInt(); // on
    int32_t part = vm.popInt();
    caos_assert(part >= 0 && part <= 8);
    vm.targCreature();
}

void v_SOUL(caosVM& vm) {
    int32_t part = vm.popInt();
    caos_assert(part >= 0 && part <= 8);
    vm.targCreature();
    vm.setResult(caosVar(1));
}

void c_MIND(caosVM& vm) {
    vm.popInt();
    targC2eCreature(vm);
}

void v_MIND(caosVM& vm) {
    targC2eCreature(vm);
    vm.setResult(caosVar(1));
}

void c_MOTR(caosVM& vm) {
    vm.popInt();
    targC2eCreature(vm);
}

void v_MOTR(caosVM& vm) {
    targC2eCreature(vm);
    vm.setResult(caosVar(1));
}

void c_UNCS(caosVM& vm) {
    vm.popInt();
    vm.targCreature();
}

void v_UNCS(caosVM& vm) {
    vm.targCreature();
    vm.setResult(caosVar(0));
}

void c_DOIN(caosVM& vm) {
    vm.popInt();
    vm.targCreature();
}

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

void v_MONK(caosVM& vm) {
    targOldCreature(vm);
    vm.setResult(caosVar(0));
}

void c_STRE(caosVM&) {}

void c_RSET(caosVM&) {}

// Body, face and movement.

void c_DIRN(caosVM& vm) {
    int32_t direction = vm.popInt();
    caos_assert(direction >= 0 && direction <= 3);
    vm.targCreatureAgent()->setFaceCode(direction);
}

void v_DIRN(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(vm.targCreatureAgent()->getFaceCode())));
}

namespace {
/// TARG as a skeletal body: an empty TARG and any other agent fail checks of their own.
SkeletalCreature& targSkeletal(caosVM& vm, std::source_location where = std::source_location::current()) {
    Agent* targ = vm.targ.alive();
    creatureCheck(targ != nullptr, "targ", where);
    auto* c = dynamic_cast<SkeletalCreature*>(targ);
    creatureCheck(c != nullptr, "c", where);
    return *c;
}
} // namespace

/// Moves the creature so that point 0 of its down foot lands on (x, y).
void c_MVFT(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    SkeletalCreature& c = targSkeletal(vm);
    const unsigned int foot = c.downFoot();
    c.moveTo(x - static_cast<float>(c.attachPointX(foot, 0)),
             y - static_cast<float>(c.attachPointY(foot, 0)));
}

void v_FACE_INT(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(targSkeletal(vm).facePose())));
}

void v_FACE_STRING(caosVM& vm) {
    vm.setResult(caosVar(targSkeletal(vm).faceSpriteName()));
}

void c_FACE(caosVM& vm) {
    vm.popInt();
    targSkeletal(vm);
}

void c_WALK(caosVM& vm) {
    vm.targCreatureAgent()->startWalking();
}

void c_STEP(caosVM& vm) {
    vm.popInt();
    targC2eCreature(vm);
}

void v_LIMB(caosVM& vm) {
    popUnusedNumbers(vm, 5);
    vm.targCreature();
    vm.setResult(caosVar(std::string()));
}

// The appearance commands take their operands and leave the body as its genes drew it; the
// expressions among them give fixed answers.

void c_BODY(caosVM& vm) {
    popUnusedNumbers(vm, 2);
}

void v_BODY(caosVM& vm) {
    vm.popInt();
    vm.setResult(caosVar(-1));
}

void v_BRED(caosVM& vm) {
    vm.popInt();
    vm.setResult(caosVar(0));
}

void v_BVAR(caosVM& vm) {
    vm.setResult(caosVar(0));
}

void c_EXPR(caosVM& vm) {
    popUnusedNumbers(vm, 2);
}

void v_EXPR(caosVM& vm) {
    vm.setResult(caosVar(0));
}

void c_HAIR(caosVM& vm) {
    vm.popInt();
}

void c_NUDE(caosVM&) {}

void c_DYED(caosVM& vm) {
    popUnusedNumbers(vm, 4);
}

void c_SWAP(caosVM& vm) {
    popUnusedNumbers(vm, 3);
}

void c_TNTC(caosVM& vm) {
    popUnusedNumbers(vm, 3);
}

void c_TNTO(caosVM& vm) {
    popUnusedNumbers(vm, 4);
}

void c_WEAR(caosVM& vm) {
    popUnusedNumbers(vm, 3);
}

void v_WEAR(caosVM& vm) {
    popUnusedNumbers(vm, 2);
    vm.setResult(caosVar(-1));
}

void v_HEDX(caosVM& vm) {
    vm.popInt();
    vm.setResult(caosVar(0.0f));
}

void v_HEDY(caosVM& vm) {
    vm.popInt();
    vm.setResult(caosVar(0.0f));
}

void v_MTHX(caosVM& vm) {
    vm.setResult(caosVar(0.0f));
}

void v_MTHY(caosVM& vm) {
    vm.setResult(caosVar(0.0f));
}

void v_DFTX(caosVM& vm) {
    vm.setResult(caosVar(0.0f));
}

void v_DFTY(caosVM& vm) {
    vm.setResult(caosVar(0.0f));
}

void v_UFTX(caosVM& vm) {
    vm.setResult(caosVar(0.0f));
}

void v_UFTY(caosVM& vm) {
    vm.setResult(caosVar(0.0f));
}

// Stimuli. Only STIM WRIT reaches a creature; the broadcast forms take their operands and
// deliver nothing.

void c_STIM_SHOU(caosVM& vm) {
    vm.popFloat();
    vm.popInt();
}

void c_STIM_SIGN(caosVM& vm) {
    vm.popFloat();
    vm.popInt();
}

void c_STIM_TACT(caosVM& vm) {
    vm.popFloat();
    vm.popInt();
}

void c_STIM_WRIT(caosVM& vm) {
    float strength = vm.popFloat();
    int32_t stimulus = vm.popInt();
    AgentRef creature = vm.popAgent();
    valid_agent(creature);
    if (c2eCreature* c = asC2eCreature(creature.alive()))
        c->applyStimulus(static_cast<unsigned int>(stimulus), strength);
}

namespace {
/// The twelve numbers of an old game's stimulus: significance, input, intensity, features
/// and four chemicals with their amounts.
constexpr int oldStimulusOperands = 12;
} // namespace

void c_STIM_FROM(caosVM& vm) {
    popUnusedNumbers(vm, oldStimulusOperands);
    if (!vm.from.getAgent())
        invalidCreatureOperand("from.getAgent()");
}

void c_STIM_SHOU_c1_c2(caosVM& vm) {
    popUnusedNumbers(vm, oldStimulusOperands);
}

void c_STIM_SIGN_c1_c2(caosVM& vm) {
    popUnusedNumbers(vm, oldStimulusOperands);
}

void c_STIM_TACT_c1_c2(caosVM& vm) {
    popUnusedNumbers(vm, oldStimulusOperands);
}

void c_STIM_WRIT_c1_c2(caosVM& vm) {
    popUnusedNumbers(vm, oldStimulusOperands);
    vm.popAgent();
}

void c_STM_SHOU(caosVM& vm) {
    vm.popInt();
}

void c_STM_SIGN(caosVM& vm) {
    vm.popInt();
}

void c_STM_TACT(caosVM& vm) {
    vm.popInt();
}

void c_STM_WRIT(caosVM& vm) {
    int32_t stimulus = vm.popInt();
    AgentRef object = vm.popAgent();
    valid_agent(object);
    if (oldCreature* c = asOldCreature(object.alive()))
        c->applyStimulus(static_cast<unsigned int>(stimulus), 1.0f);
}

// Drive sway, urges and orders. URGE SIGN is the one that reaches creatures.

namespace {
/// The eight operands of a sway: four drives, each with its adjustment.
void popSwayDrives(caosVM& vm) {
    for (int i = 0; i < 4; i++) {
        vm.popFloat();
        vm.popInt();
    }
}

/// The three operands of a broadcast urge, with the owner it comes from.
struct urgeOperands {
    float nounStim;
    int32_t verb;
    float verbStim;
};

urgeOperands popUrge(caosVM& vm) {
    urgeOperands u{};
    u.verbStim = vm.popFloat();
    u.verb = vm.popInt();
    u.nounStim = vm.popFloat();
    return u;
}
} // namespace

void c_SWAY_SHOU(caosVM& vm) {
    popSwayDrives(vm);
    valid_agent(vm.owner);
}

void c_SWAY_SIGN(caosVM& vm) {
    popSwayDrives(vm);
    valid_agent(vm.owner);
}

void c_SWAY_TACT(caosVM& vm) {
    popSwayDrives(vm);
    valid_agent(vm.owner);
}

void c_SWAY_WRIT(caosVM& vm) {
    popSwayDrives(vm);
    AgentRef creature = vm.popAgent();
    valid_agent(creature);
    valid_agent(vm.owner);
}

void c_URGE_SHOU(caosVM& vm) {
    popUrge(vm);
    valid_agent(vm.owner);
}

/// Every c2e creature OWNR can see is urged to the verb, with OWNR's category as the noun.
void c_URGE_SIGN(caosVM& vm) {
    urgeOperands u = popUrge(vm);
    valid_agent(vm.owner);
    std::shared_ptr<Agent> owner = vm.owner.lock();
    if (owner->category == -1)
        return;
    c2eStimulus urge;
    urge.nounNeuron = owner->category;
    urge.nounAmount = u.nounStim;
    urge.verbNeuron = u.verb;
    urge.verbAmount = u.verbStim;
    for (const std::shared_ptr<Agent>& seen : visibleAgents(*owner, 0, 0, 0))
        if (c2eCreature* c = asC2eCreature(seen.get()))
            c->applyStimulusEffects(urge);
}

void c_URGE_TACT(caosVM& vm) {
    popUrge(vm);
    valid_agent(vm.owner);
}

void c_URGE_WRIT(caosVM& vm) {
    popUrge(vm);
    vm.popInt(); // noun
    vm.popAgent();
}

void c_ORDR_SHOU(caosVM& vm) {
    vm.popString();
    valid_agent(vm.targ);
}

void c_ORDR_SIGN(caosVM& vm) {
    vm.popString();
    valid_agent(vm.targ);
}

void c_ORDR_TACT(caosVM& vm) {
    vm.popString();
    valid_agent(vm.targ);
}

void c_ORDR_WRIT(caosVM& vm) {
    vm.popString();
    AgentRef creature = vm.popAgent();
    valid_agent(creature);
    valid_agent(vm.targ);
}

// Chemicals, drives, loci and organs. The statements leave a TARG of the other kind alone; the
// expressions need the kind their dialect knows.

void c_CHEM(caosVM& vm) {
    float adjust = vm.popFloat();
    int32_t chemical_id = vm.popInt();
    caos_assert(chemical_id >= 0 && chemical_id < 256);
    valid_agent(vm.targ);
    if (c2eCreature* c = asC2eCreature(vm.targ.alive()))
        c->adjustChemical(static_cast<unsigned int>(chemical_id), adjust);
}

/// Adds the amount's low byte, so a negative amount adds 256 less its size and never lowers.
void c_CHEM_c1_c2(caosVM& vm) {
    int32_t amount = vm.popInt();
    int32_t chemical_id = vm.popInt();
    caos_assert(chemical_id >= 0 && chemical_id < 256);
    valid_agent(vm.targ);
    if (oldCreature* c = asOldCreature(vm.targ.alive()))
        c->addChemical(static_cast<unsigned int>(chemical_id), static_cast<uint8_t>(amount));
}

void v_CHEM(caosVM& vm) {
    int32_t chemical_id = vm.popInt();
    caos_assert(chemical_id >= 0 && chemical_id < 256);
    valid_agent(vm.targ);
    vm.setResult(caosVar(targC2eCreature(vm).getChemical(static_cast<unsigned int>(chemical_id))));
}

void v_CHEM_c1_c2(caosVM& vm) {
    int32_t chemical_id = vm.popInt();
    caos_assert(chemical_id >= 0 && chemical_id < 256);
    valid_agent(vm.targ);
    uint8_t level = targOldCreature(vm).getChemical(static_cast<unsigned int>(chemical_id));
    vm.setResult(caosVar(static_cast<int32_t>(level)));
}

void c_DRIV(caosVM& vm) {
    float adjust = vm.popFloat();
    int32_t drive_id = vm.popInt();
    caos_assert(drive_id >= 0 && drive_id < 20);
    valid_agent(vm.targ);
    if (c2eCreature* c = asC2eCreature(vm.targ.alive()))
        c->adjustDrive(static_cast<unsigned int>(drive_id), adjust);
}

void v_DRIV(caosVM& vm) {
    int32_t drive_id = vm.popInt();
    caos_assert(drive_id >= 0 && drive_id < 20);
    vm.setResult(caosVar(targC2eCreature(vm).getDrive(static_cast<unsigned int>(drive_id))));
}

void v_DRIV_c1_c2(caosVM& vm) {
    // Unsigned, so a negative drive fails the same test.
    auto drive = static_cast<uint32_t>(vm.popInt());
    caos_assert(drive < 16);
    vm.setResult(caosVar(static_cast<int32_t>(targOldCreature(vm).getDrive(drive))));
}

void v_DRV(caosVM& vm) {
    vm.targCreature();
    vm.setResult(caosVar(0));
}

namespace {
/// The locus the four LOCI operands address; type 0 is a receptor, any other an emitter.
float& targLocus(caosVM& vm, int32_t type, int32_t organ, int32_t tissue, int32_t id,
                 std::source_location where = std::source_location::current()) {
    c2eCreature& c = targC2eCreature(vm, where);
    float* f = c.getLocusPointer(type == 0, organ & 0xFF, tissue & 0xFF, id & 0xFF);
    creatureCheck(f != nullptr, "f", where);
    return *f;
}
} // namespace

void c_LOCI(caosVM& vm) {
    float value = vm.popFloat();
    int32_t id = vm.popInt();
    int32_t tissue = vm.popInt();
    int32_t organ = vm.popInt();
    int32_t type = vm.popInt();
    targLocus(vm, type, organ, tissue, id) = value;
}

void v_LOCI(caosVM& vm) {
    int32_t id = vm.popInt();
    int32_t tissue = vm.popInt();
    int32_t organ = vm.popInt();
    int32_t type = vm.popInt();
    vm.setResult(caosVar(targLocus(vm, type, organ, tissue, id)));
}

namespace {
/// TARG's organ of that number, or null when it has none of that number.
c2eOrgan* targOrgan(caosVM& vm, int32_t organ, std::source_location where = std::source_location::current()) {
    c2eCreature& c = targC2eCreature(vm, where);
    if (organ < 0 || static_cast<size_t>(organ) >= c.organs.size())
        return nullptr;
    return c.organs[static_cast<size_t>(organ)].get();
}
} // namespace

void v_ORGF(caosVM& vm) {
    int32_t value = vm.popInt();
    int32_t organ = vm.popInt();
    c2eOrgan* o = targOrgan(vm, organ);
    float result = -1.0f;
    if (o) {
        switch (value) {
        case 0: result = o->clockRate; break;
        // An organ born without life force has none to lose: 0, not a division by zero.
        case 1:
            result = o->initialLifeForce == 0.0f ? 0.0f : o->shortTermLifeForce / o->initialLifeForce;
            break;
        case 2: result = o->repairRate; break;
        case 3: result = o->injury; break;
        case 4: result = o->initialLifeForce; break;
        case 5: result = o->shortTermLifeForce; break;
        case 6: result = o->longTermLifeForce; break;
        case 7: result = o->damageRate; break;
        case 8: result = o->energyCost; break;
        case 9: result = o->zeroEnergyDamage; break;
        default: break;
        }
    }
    vm.setResult(caosVar(result));
}

void v_ORGI(caosVM& vm) {
    int32_t value = vm.popInt();
    int32_t organ = vm.popInt();
    c2eOrgan* o = targOrgan(vm, organ);
    if (o && value >= 0 && value <= 2) {
        size_t count = value == 0   ? o->receptors.size()
                       : value == 1 ? o->emitters.size()
                                    : o->reactions.size();
        vm.setResult(caosVar(static_cast<int32_t>(count)));
    } else {
        vm.setResult(caosVar(-1.0f));
    }
}

void v_ORGN(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(targC2eCreature(vm).organs.size())));
}

void c_INJR(caosVM& vm) {
    popUnusedNumbers(vm, 2);
    valid_agent(vm.targ);
}

// Attention, approach and the social acts.

/// Keeps APPR's script waiting while its creature heads for the IT agent: the walk is started
/// afresh at every question, and the wait ends when the two touch or either is gone.
class blockUntilApproached : public blockCond {
public:
    blockUntilApproached(AgentRef creature, AgentRef it, CreatureAgent* creatureAgent)
        : creature(std::move(creature)), it(std::move(it)), creatureAgent(creatureAgent) {}

    bool stillBlocking() override {
        Agent* walker = creature.alive();
        if (!walker)
            return false;
        Agent* target = it.alive();
        if (!target)
            return false;
        if (agentsTouching(*walker, *target))
            return false;
        creatureAgent->startApproach(it);
        return true;
    }

private:
    AgentRef creature;
    AgentRef it;
    /// Used only while `creature` is live, so it never outlives its agent.
    CreatureAgent* creatureAgent;
};

void c_APPR(caosVM& vm) {
    CreatureAgent* c = vm.targCreatureAgent();
    vm.startBlocking(std::make_unique<blockUntilApproached>(vm.targ, vm._it_, c));
}

void v__IT_(caosVM& vm) {
    valid_agent(vm.owner);
    creatureCheck(dynamic_cast<CreatureAgent*>(vm.owner.alive()) != nullptr,
                  "dynamic_cast<CreatureAgent *>(owner.get())");
    vm.setResult(caosVar(vm._it_));
}

void v_IITT(caosVM& vm) {
    vm.setResult(caosVar(vm.targCreature()->getFocus()));
}

void v_ATTN(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(vm.targCreature()->getAttention())));
}

void v_DECN(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(vm.targCreature()->getDecision())));
}

void v_SEEN(caosVM& vm) {
    int32_t category = vm.popInt();
    Creature* c = vm.targCreature();
    creatureCheck(category >= 0, "category >= 0");
    creatureCheck(static_cast<unsigned int>(category) < c->getNoCategories(),
                  "(unsigned int)category < c->getNoCategories()");
    vm.setResult(caosVar(c->getChosenAgentForCategory(static_cast<unsigned int>(category))));
}

void v_BYIT(caosVM& vm) {
    vm.targCreature();
    Agent* targ = vm.targ.alive();
    Agent* it = vm._it_.alive();
    vm.setResult(caosVar(it && agentsTouching(*targ, *it) ? 1 : 0));
}

/// Holds one involuntary action back for a random number of brain steps. Each creature has
/// eight actions; another action number sets nothing.
void c_LTCY(caosVM& vm) {
    int32_t max = vm.popInt();
    caos_assert(max >= 0 && max <= 255);
    int32_t min = vm.popInt();
    caos_assert(min >= 0 && min <= 255);
    int32_t action = vm.popInt();
    auto value = static_cast<uint32_t>(randomBetween(min, max));
    Creature* c = vm.targCreature();
    if (action < 0 || action > 7)
        return;
    auto slot = static_cast<unsigned int>(action);
    if (auto* modern = dynamic_cast<c2eCreature*>(c))
        modern->involuntaryLatency(slot) = value;
    else if (auto* old = dynamic_cast<oldCreature*>(c))
        old->involuntaryLatency(slot) = value;
}

void c_FK(caosVM& vm) {
    vm.targCreature();
    Agent* it = vm._it_.alive();
    creatureCheck(it != nullptr, "_it_");
    creatureCheck(dynamic_cast<CreatureAgent*>(it) != nullptr, "t");
}

void c_LIKE(caosVM& vm) {
    AgentRef creature = vm.popAgent();
    valid_agent(creature);
    vm.targCreature();
}

void c_FORF(caosVM& vm) {
    AgentRef creature = vm.popAgent();
    valid_agent(creature);
    vm.targCreature();
}

void c_NOHH(caosVM& vm) {
    if (!vm.targ.alive())
        return;
    vm.targCreature();
}

void v_HHLD(caosVM& vm) {
    vm.setResult(caosVar(AgentRef()));
}

void c_SAY(caosVM& vm) {
    vm.popString();
    valid_agent(vm.targ);
}

void c_AIM(caosVM& vm) {
    vm.popInt();
}

void c_IMPT(caosVM& vm) {
    vm.popInt();
}

void c_TRIG(caosVM& vm) {
    popUnusedNumbers(vm, 3);
    valid_agent(vm.targ);
}
