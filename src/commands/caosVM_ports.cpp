// The PRT: commands: making and removing agent ports, wiring them together and sending
// signals along the wires.
//
// Port ids are the 32 bits of the CAOS integer taken as unsigned, so -1 is the id 4294967295.
// Ports are always looked up, never indexed: asking for a port that does not exist must not
// make one. The checks below are written out so that their text is the message a script sees.
#include "caos/caosException.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "world/Agent.h"
#include "world/AgentPort.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
uint32_t popPortId(caosVM& vm) {
    return static_cast<uint32_t>(vm.popInt());
}
} // namespace

/// PRT: INEW adds an input port to TARG, not connected.
void c_PRT_INEW(caosVM& vm) {
    int32_t messageNumber = vm.popInt();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    std::string description = vm.popString();
    std::string name = vm.popString();
    uint32_t id = popPortId(vm);
    Agent* targ = &liveTarg(vm);
    caos_assert(targ->inports.find(id) == targ->inports.end());
    targ->inports.emplace(
        id, std::make_shared<InputPort>(x, y, std::move(name), std::move(description), messageNumber));
}

/// PRT: ONEW adds an output port to TARG, with no connections.
void c_PRT_ONEW(caosVM& vm) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    std::string description = vm.popString();
    std::string name = vm.popString();
    uint32_t id = popPortId(vm);
    Agent* targ = &liveTarg(vm);
    caos_assert(targ->outports.find(id) == targ->outports.end());
    targ->outports.emplace(id, std::make_shared<OutputPort>(x, y, std::move(name), std::move(description)));
}

/// PRT: IZAP removes an input port of TARG, taking its link off the source's output port.
void c_PRT_IZAP(caosVM& vm) {
    const int32_t signedId = vm.popInt();
    const uint32_t id = static_cast<uint32_t>(signedId);
    Agent* targ = &liveTarg(vm);
    caos_assert(targ->inports.find(id) != targ->inports.end());
    InputPort& port = *targ->inports.find(id)->second;
    if (Agent* source = port.source.alive()) {
        if (OutputPort* output = findOutputPort(*source, port.sourcePort)) {
            std::vector<PortConnection>& links = output->connections;
            // A negative id is not matched against the links' unsigned ids: it is refused as
            // soon as there is a link to compare it with, and the port stays.
            if (signedId < 0 && !links.empty())
                throw caosException("Comparison of signed negative integer to unsigned integer");
            auto link = std::find(links.begin(), links.end(), PortConnection{AgentRef(targ), id});
            if (link != links.end())
                links.erase(link);
        }
    }
    targ->inports.erase(id);
}

/// PRT: OZAP removes an output port of TARG, emptying the source of every input it fed.
void c_PRT_OZAP(caosVM& vm) {
    uint32_t id = popPortId(vm);
    Agent* targ = &liveTarg(vm);
    caos_assert(targ->outports.find(id) != targ->outports.end());
    targ->outports.find(id)->second->disconnectAll();
    targ->outports.erase(id);
}

/// PRT: JOIN connects an output port of the source to an input port of the destination. An
/// input port has one source: a connection it already has is broken first, so that its old
/// source no longer feeds it.
void c_PRT_JOIN(caosVM& vm) {
    uint32_t inputport = popPortId(vm);
    AgentRef destRef = vm.popAgent();
    Agent* dest = &liveAgent(destRef, "dest");
    uint32_t outputport = popPortId(vm);
    AgentRef sourceRef = vm.popAgent();
    Agent* source = &liveAgent(sourceRef, "source");
    caos_assert(source->outports.find(outputport) != source->outports.end());
    caos_assert(dest->inports.find(inputport) != dest->inports.end());
    dest->inports.find(inputport)->second->disconnect(*dest, inputport);
    source->join(outputport, destRef, inputport);
}

/// PRT: KRAK breaks the connections of one of the agent's ports; a missing port is no error.
void c_PRT_KRAK(caosVM& vm) {
    uint32_t id = popPortId(vm);
    int32_t inOrOut = vm.popInt();
    AgentRef agentRef = vm.popAgent();
    Agent& agent = liveAgent(agentRef, "agent");
    if (inOrOut != 0) {
        if (OutputPort* output = findOutputPort(agent, id))
            output->disconnectAll();
    } else if (InputPort* input = findInputPort(agent, id)) {
        input->disconnect(agent, id);
    }
}

/// PRT: SEND queues the data on every input port connected to TARG's output port, as the
/// input port's event with FROM TARG, _P1_ the data and _P2_ 0. Links whose agent has been
/// killed or no longer has the input port are dropped.
void c_PRT_SEND(caosVM& vm) {
    caosVar data = vm.popValue();
    uint32_t id = popPortId(vm);
    Agent* targ = &liveTarg(vm);
    caos_assert(targ->outports.find(id) != targ->outports.end());
    std::vector<PortConnection>& links = targ->outports.find(id)->second->connections;
    const AgentRef sender(targ);
    // Queueing runs no script, so nothing here can kill an agent or change the list.
    for (size_t i = 0; i < links.size();) {
        InputPort* input = linkedInputPort(links[i]);
        if (!input) {
            links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        links[i].dest.alive()->queueScript(static_cast<uint16_t>(input->messageNumber), sender, data,
                                           caosVar(int32_t(0)));
        i++;
    }
}

/// PRT: BANG takes its operand and does nothing more.
void c_PRT_BANG(caosVM& vm) {
    vm.popInt();
}

/// PRT: FRMA gives the agent feeding TARG's input port; none when the port is missing, not
/// connected or its source has been killed.
void v_PRT_FRMA(caosVM& vm) {
    uint32_t id = popPortId(vm);
    const InputPort* input = findInputPort(liveTarg(vm), id);
    vm.setResult(caosVar(AgentRef(input ? input->source.alive() : nullptr)));
}

/// PRT: FROM gives the id of the output port feeding TARG's input port, -1 when the port is
/// missing or its source is gone.
void v_PRT_FROM(caosVM& vm) {
    uint32_t id = popPortId(vm);
    const InputPort* input = findInputPort(liveTarg(vm), id);
    if (input && !input->source.isNull())
        vm.setResult(caosVar(static_cast<int32_t>(input->sourcePort)));
    else
        vm.setResult(caosVar(int32_t(-1)));
}

/// PRT: ITOT gives the number of TARG's input ports.
void v_PRT_ITOT(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(liveTarg(vm).inports.size())));
}

/// PRT: OTOT gives the number of TARG's output ports.
void v_PRT_OTOT(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(liveTarg(vm).outports.size())));
}

/// PRT: NAME gives the name of one of the agent's ports, "" when it has no such port.
void v_PRT_NAME(caosVM& vm) {
    uint32_t id = popPortId(vm);
    int32_t inOrOut = vm.popInt();
    AgentRef agentRef = vm.popAgent();
    const Agent& agent = liveAgent(agentRef, "agent");
    const AgentPort* port = nullptr;
    if (inOrOut != 0)
        port = findOutputPort(agent, id);
    else
        port = findInputPort(agent, id);
    vm.setResult(caosVar(port ? port->name : std::string()));
}
