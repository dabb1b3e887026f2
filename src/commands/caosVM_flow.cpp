// Flow-control commands: the block delimiters the compiler emits, REPS, RETN, the
// enumerations, CALL and the CAOS expression.
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "world/Agent.h"
#include "world/Perception.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <exception>
#include <sstream>

namespace {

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
    pushEnumeration(vm, visibleAgents(*seeing.alive(), c.family, c.genus, c.species));
}

/// ETCH family genus species: the matching agents that touch OWNR (or TARG).
void c_ETCH(caosVM& vm) {
    classifier c = popClassifier(vm);
    AgentRef touching = enumerationSubject(vm);
    valid_agent(touching);
    Agent* toucher = touching.alive();
    std::vector<std::shared_ptr<Agent>> found;
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (agent && agent.get() != toucher && c.matches(*agent) && agentsTouching(*toucher, *agent))
            found.push_back(agent);
    }
    pushEnumeration(vm, found);
}

// The enumerations leave a null and then the agents to visit; ENUMPOP takes them from the
// top, so they are visited in the reverse of the order they are pushed here.

/// ENUM: every agent of the classifier, in the order of the world's agent list.
void c_ENUM(caosVM& vm) {
    classifier c = popClassifier(vm);
    std::vector<std::shared_ptr<Agent>> found;
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (agent && c.matches(*agent))
            found.push_back(agent);
    }
    pushEnumeration(vm, found);
}

/// EPAS: the matching passengers of OWNR, which must be a vehicle, in the vehicle's order.
void c_EPAS(caosVM& vm) {
    classifier c = popClassifier(vm);
    Agent* owner = vm.owner.alive();
    caos_assert(owner);
    auto* v = dynamic_cast<Vehicle*>(owner);
    caos_assert(v);
    std::vector<std::shared_ptr<Agent>> found;
    for (const AgentRef& passenger : v->passengers) {
        std::shared_ptr<Agent> agent = passenger.lock();
        if (agent && c.matches(*agent))
            found.push_back(agent);
    }
    pushEnumeration(vm, found);
}

/// ECON: no agents are connected in this engine, so the body never runs.
void c_ECON(caosVM& vm) {
    AgentRef agent = vm.popAgent();
    valid_agent(agent);
    pushEnumeration(vm, {});
}

/// CALL: runs an event script of OWNR on a machine of its own; the caller waits on the
/// owner's machine stack until it ends.
void c_CALL(caosVM& vm) {
    caosVar p2 = vm.popValue();
    caosVar p1 = vm.popValue();
    int32_t script_no = vm.popInt();
    Agent& owner = liveOwner(vm);
    caos_assert(script_no >= 0 && script_no < 65536);

    std::shared_ptr<script> s = owner.findScript(static_cast<uint16_t>(script_no));
    if (!s)
        return;
    caosVM* callee = world.takeVM(&owner);
    callee->trace = vm.trace;
    callee->fireScript(s, false);
    callee->inst = vm.inst;
    callee->setParams(p1, p2);
    owner.pushVM(callee);
    vm.stop_loop = true;
}

namespace {
/// Hands a borrowed machine back to the world's pool however the handler ends.
class pooledVM {
public:
    pooledVM() : machine(world.takeVM(nullptr)) {}
    ~pooledVM() { world.returnVM(machine); }
    pooledVM(const pooledVM&) = delete;
    pooledVM& operator=(const pooledVM&) = delete;
    caosVM* operator->() const { return machine; }

private:
    caosVM* machine;
};
} // namespace

/// CAOS: compiles the text and runs it on a machine of its own; the result is what it wrote.
/// Nothing comes back to the caller but the output and, after a failure, the report.
void v_CAOS(caosVM& vm) {
    varParam report(vm);
    int32_t catches = vm.popInt();
    int32_t throws = vm.popInt();
    std::string commands = vm.popString();
    caosVar p2 = vm.popValue();
    caosVar p1 = vm.popValue();
    int32_t stateTransfer = vm.popInt();
    int32_t inlined = vm.popInt();

    caosCompiler compiler("c3", "CAOS command");
    pooledVM runner;
    if (inlined) {
        runner->targ = vm.targ;
        runner->_it_ = vm._it_;
        runner->part = vm.part;
        runner->owner = vm.owner;
    }
    if (stateTransfer)
        runner->owner = vm.owner;
    runner->setParams(p1, p2);

    std::ostringstream out;
    try {
        std::istringstream in(commands);
        compiler.parse(in);
        if (inlined && vm.currentscript) {
            for (int n = 0; n < 100; n++)
                runner->var[compiler.installer->mapVA(n)] = vm.var[vm.currentscript->mapVA(n)];
        }
        compiler.installScripts();
        // The stream is lent: FILE OOPE or OCLO in the text only detach it. It gathers the
        // result, so the text may write no more than a string may hold.
        runner->setOutputStream(&out, true);
        runner->runEntirely(compiler.installer);
        runner->setOutputStream(nullptr);
    } catch (std::exception& e) {
        runner->setOutputStream(nullptr);
        if (throws && !catches)
            throw;
        *report = caosVar(std::string(e.what()));
        vm.setResult(caosVar(std::string("###")));
        return;
    }
    vm.setResult(caosVar(out.str()));
}
