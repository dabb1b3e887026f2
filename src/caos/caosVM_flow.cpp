// Flow-control commands: the block delimiters the compiler emits, REPS, RETN and the
// enumerations of what an agent sees and touches.
#include "Agent.h"
#include "Perception.h"
#include "World.h"
#include "caosVM.h"

namespace {

struct classifier {
    int32_t family, genus, species;
};

/// Takes species, genus and family, checking each as it is taken.
classifier popClassifier(caosVM& vm) {
    int32_t species = vm.popInt();
    caos_assert(species >= 0);
    caos_assert(species <= 65535);
    int32_t genus = vm.popInt();
    caos_assert(genus >= 0);
    caos_assert(genus <= 255);
    int32_t family = vm.popInt();
    caos_assert(family >= 0);
    caos_assert(family <= 255);
    return classifier{family, genus, species};
}

bool matches(const classifier& c, const Agent& a) {
    return (c.family == 0 || c.family == a.family) && (c.genus == 0 || c.genus == a.genus) &&
           (c.species == 0 || c.species == a.species);
}

/// The agent an enumeration looks from: OWNR, or TARG in a script without an owner.
AgentRef enumerationSubject(caosVM& vm) {
    return vm.owner ? vm.owner : vm.targ;
}

/// Leaves the null that ends the loop, then the agents; ENUMPOP takes them last first.
void pushEnumeration(caosVM& vm, const std::vector<std::shared_ptr<Agent>>& agents) {
    caosVar end;
    end.reset();
    vm.push(std::move(end));
    for (const std::shared_ptr<Agent>& agent : agents)
        vm.push(caosVar(AgentRef(agent)));
}

} // namespace

/// REPS: leaves count + 1 for the loop's DECJNZ, which stops when it takes 1.
void c_REPS(caosVM& vm) {
    int32_t count = vm.popInt();
    vm.setResult(caosVar(static_cast<int32_t>(static_cast<uint32_t>(count) + 1u)));
}

/// RETN: back to the op after the GSUB, with the value stack the GSUB saved; whatever the
/// subroutine left is dropped.
void c_RETN(caosVM& vm) {
    if (vm.callStack.empty())
        throw creaturesException("RETN with an empty callstack");
    callStackItem& frame = vm.callStack.back();
    vm.nip = frame.nip;
    vm.valueStack = std::move(frame.valueStack);
    vm.callStack.pop_back();
}

// The block delimiters do nothing when they run: the compiler has turned the structure
// into jumps, and the entries only carry the statements' time-slice cost.
void c_DOIF(caosVM&) {}
void c_ELIF(caosVM&) {}
void c_ELSE(caosVM&) {}
void c_ENDI(caosVM&) {}
void c_LOOP(caosVM&) {}
void c_UNTL(caosVM&) {}
void c_REPE(caosVM&) {}
// The compiler never emits these three: EVER becomes a jump, GSUB the GSUB op and SUBR a
// STOP before the label.
void c_EVER(caosVM&) {}
void c_GSUB(caosVM&) {}
void c_SUBR(caosVM&) {}

/// NEXT: runs before every ENUMPOP, so each visit, and the code after the loop, starts with
/// TARG as OWNR.
void c_NEXT(caosVM& vm) {
    vm.targ = vm.owner;
}

/// ESEE family genus species: the matching agents that OWNR (or TARG) can see.
void c_ESEE(caosVM& vm) {
    classifier c = popClassifier(vm);
    AgentRef seeing = enumerationSubject(vm);
    valid_agent(seeing);
    pushEnumeration(vm, visibleAgents(*seeing.lock(), c.family, c.genus, c.species));
}

/// ETCH family genus species: the matching agents that touch OWNR (or TARG).
void c_ETCH(caosVM& vm) {
    classifier c = popClassifier(vm);
    AgentRef touching = enumerationSubject(vm);
    valid_agent(touching);
    std::shared_ptr<Agent> toucher = touching.lock();
    std::vector<std::shared_ptr<Agent>> found;
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (agent && agent != toucher && matches(c, *agent) && agentsTouching(*toucher, *agent))
            found.push_back(agent);
    }
    pushEnumeration(vm, found);
}
