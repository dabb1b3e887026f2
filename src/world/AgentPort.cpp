// Agent ports: the port records, their links and `Agent::join`.
#include "world/AgentPort.h"

#include "world/Agent.h"

#include <algorithm>
#include <utility>

// Builds the port records and keeps the two halves of a connection in step. A join adds a link to
// the output's list and writes the source agent and output id into the input; the disconnect
// functions find the far port by its id and undo both halves. A connected input has to be
// disconnected before it is joined again, since a join overwrites its source without touching the
// old output's list.
AgentPort::AgentPort(int32_t x, int32_t y, std::string name, std::string description)
    : name(std::move(name)), description(std::move(description)), x(x), y(y) {}

InputPort::InputPort(int32_t x, int32_t y, std::string name, std::string description, int32_t messageNumber)
    : AgentPort(x, y, std::move(name), std::move(description)), messageNumber(messageNumber) {}

OutputPort::OutputPort(int32_t x, int32_t y, std::string name, std::string description)
    : AgentPort(x, y, std::move(name), std::move(description)) {}

InputPort* findInputPort(const Agent& agent, uint32_t id) {
    auto found = agent.inports.find(id);
    return found == agent.inports.end() ? nullptr : found->second.get();
}

OutputPort* findOutputPort(const Agent& agent, uint32_t id) {
    auto found = agent.outports.find(id);
    return found == agent.outports.end() ? nullptr : found->second.get();
}

InputPort* linkedInputPort(const PortConnection& link) {
    const Agent* dest = link.dest.alive();
    return dest ? findInputPort(*dest, link.inputId) : nullptr;
}

void InputPort::disconnect(Agent& owner, uint32_t id) {
    // The output port is found through the source, so this has to come before the source is
    // cleared.
    if (const Agent* from = source.alive())
        if (OutputPort* output = findOutputPort(*from, sourcePort))
            output->removeConnection(AgentRef(&owner), id);
    source.clear();
}

void OutputPort::removeConnection(const AgentRef& agent, uint32_t inputId) {
    const PortConnection unwanted{agent, inputId};
    // Equality needs a live agent, so an empty reference removes nothing. If the same pair was
    // joined twice, both links go at once.
    std::erase(connections, unwanted);
}

void OutputPort::disconnectAll() {
    // The inputs are cleared directly: calling their disconnect would erase from this list while
    // it is being walked.
    for (const PortConnection& link : connections)
        if (InputPort* input = linkedInputPort(link))
            input->source.clear();
    connections.clear();
}

bool Agent::join(uint32_t outputId, const AgentRef& dest, uint32_t inputId) {
    OutputPort* output = findOutputPort(*this, outputId);
    Agent* destAgent = dest.alive();
    InputPort* input = destAgent ? findInputPort(*destAgent, inputId) : nullptr;
    // Both ends are checked before either is changed, so a failed join leaves no half connection.
    if (!output || !input)
        return false;
    output->connections.push_back(PortConnection{AgentRef(destAgent), inputId});
    input->source = AgentRef(this);
    input->sourcePort = outputId;
    return true;
}
