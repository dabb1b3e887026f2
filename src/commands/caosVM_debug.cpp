// Debug commands: assertions, console output, op traces, the time slice, script listings,
// the command documentation and agent lookups.
#include "caos/Scriptorium.h"
#include "caos/caosVM.h"
#include "caos/dialect.h"
#include "commands/agentOperands.h"
#include "world/Agent.h"
#include "world/World.h"

#include <iostream>
#include <ostream>
#include <string>

// The assertions are compiled as a jump over the command: the handlers run only when the
// assertion fails.
void c_DBG_ASRT(caosVM&) {
    throw caosException("DBG: ASRT condition failed");
}

void c_DBG_ASRF(caosVM&) {
    throw caosException("DBG ASRF condition succeeded");
}

void c_DBG_FAIL(caosVM&) {
    throw caosException("DBG: FAIL reached");
}

void c_DBG_CPRO(caosVM&) {}

void c_DBG_MALLOC(caosVM&) {}

void c_DBG_PROF(caosVM&) {}

/// DBG: OUTS (and DBGM): the text and a line break on the console.
void c_DBG_OUTS(caosVM& vm) {
    std::cout << vm.popString() << std::endl;
}

/// DBG: OUTV (and DBGV): the number as OUTV writes it, and a line break, on the console.
void c_DBG_OUTV(caosVM& vm) {
    caosVar value = vm.popValue();
    std::cout << caosNumberText(value) << std::endl;
}

void c_DBUG(caosVM& vm) {
    vm.inst = true;
    c_DBG_OUTV(vm);
}

void c_DBG_TRACE(caosVM& vm) {
    int32_t level = vm.popInt();
    std::cerr << "trace: " << level << std::endl;
    vm.trace = level < 0 ? 0 : level;
}

/// DBG: TSLC (command): what is left of this tick's time slice.
void c_DBG_TSLC(caosVM& vm) {
    vm.timeslice = vm.popInt();
}

void v_DBG_TSLC(caosVM& vm) {
    vm.setResult(caosVar(vm.timeslice));
}

/// DBG: STOK: the token as a string.
void v_DBG_STOK(caosVM& vm) {
    vm.setResult(caosVar(vm.popString()));
}

/// DBG: DUMP: the running script's listing on the error stream.
void c_DBG_DUMP(caosVM& vm) {
    std::cerr << vm.currentscript->dump();
}

/// DBG: DISA: the listing of an event script, found with the usual fallback.
void c_DBG_DISA(caosVM& vm) {
    int32_t event = vm.popInt();
    int32_t species = vm.popInt();
    int32_t genus = vm.popInt();
    int32_t family = vm.popInt();
    std::shared_ptr<script> s =
        world.scriptorium->getScript(static_cast<unsigned char>(family), static_cast<unsigned char>(genus),
                                     static_cast<uint16_t>(species), static_cast<uint16_t>(event));
    std::ostream* outputstream = vm.outputstream;
    caos_assert(outputstream);
    if (!s) {
        *outputstream << "no such script" << std::endl;
        return;
    }
    if (s->family != family || s->genus != genus || s->species != species)
        *outputstream << "warning: search resulted in script from " << s->family << ", " << s->genus << ", "
                      << s->species << " script" << std::endl;
    *outputstream << s->dump();
}

/// MANN: the documentation of every command and expression of the running dialect with
/// this name.
void c_MANN(caosVM& vm) {
    std::string name = vm.popString();
    std::ostream* outputstream = vm.outputstream;
    caos_assert(outputstream);
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const Dialect* dialect = vm.currentscript->dialect;
    bool found = false;
    for (int i = 0; i < dialect->count(); i++) {
        const cmdinfo& entry = dialect->entry(i);
        if (name != entry.fullName)
            continue;
        found = true;
        // The table's documentation already ends with a line break.
        if (entry.documentation)
            *outputstream << entry.documentation;
        else
            *outputstream << "no documentation for " << name << "\n\n";
    }
    if (!found)
        *outputstream << "didn't find " << name << "\n";
}

/// AGNT: the agent with the unique id; null for 0, an unknown id and a deleted agent.
void v_AGNT(caosVM& vm) {
    int32_t id = vm.popInt();
    vm.setResult(caosVar(AgentRef(world.lookupUniqueId(id))));
}

void v_DBG_IDNT(caosVM& vm) {
    const Agent* agent = vm.popAgent().alive();
    vm.setResult(caosVar(agent ? agent->identify() : std::string("(null)")));
}

/// DBG: SIZO: the sizes of the engine's main types and the number of pooled machines.
void v_DBG_SIZO(caosVM& vm) {
    std::string text;
    text += "sizeof(caosVM) = " + std::to_string(sizeof(caosVM)) + "\n";
    text += "sizeof(caosVar) = " + std::to_string(sizeof(caosVar)) + "\n";
    text += "sizeof(Agent) = " + std::to_string(sizeof(Agent)) + "\n";
    text += "sizeof(std::string) = " + std::to_string(sizeof(std::string)) + "\n";
    text += "sizeof(AgentRef) = " + std::to_string(sizeof(AgentRef)) + "\n";
    text += "sizeof(Vector<float>) = " + std::to_string(sizeof(Vector<float>)) + "\n";
    text += "This build of bramvel does not have allocation profiling enabled.\n";
    text += "caosVMs in pool: " + std::to_string(world.vmPool.size()) + "\n";
    vm.setResult(caosVar(std::move(text)));
}

/// UNID: TARG's unique id, handed out on the first request.
void v_UNID(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).getUNID()));
}

/// UNID of C2: TARG itself.
void v_UNID_c2(caosVM& vm) {
    vm.setResult(caosVar(vm.targ));
}
