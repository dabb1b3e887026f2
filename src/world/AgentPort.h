// Agent ports: the numbered inputs and outputs by which c2e agents are wired together, and
// the connections that run from an output port to the input ports it feeds.
//
// A connection is kept on both sides: a link in the output port's list, and the source agent
// and output id recorded in the input port. Agents refer to each other only through AgentRef,
// so a killed agent's ports and links stay where they are and its references read as empty;
// every walk over links looks the far agent and its port up again and passes over a link
// whose agent or port has gone.
#pragma once

#include "caos/AgentRef.h"

#include <cstdint>
#include <string>
#include <vector>

class Agent;

/// What input and output ports share.
class AgentPort {
public:
    AgentPort(int32_t x, int32_t y, std::string name, std::string description);

    std::string name;
    /// Stored for whoever shows ports to the player; no command reads it.
    std::string description;
    /// The position relative to the agent's top-left corner, where wires are drawn from and to.
    int32_t x, y;
};

/// A port that receives signals: each arrives as an event script of the port's agent.
class InputPort : public AgentPort {
public:
    InputPort(int32_t x, int32_t y, std::string name, std::string description, int32_t messageNumber);

    /// The event queued on the port's agent when a signal arrives; used as it is, with no
    /// message mapping.
    int32_t messageNumber;
    /// The agent whose output port feeds this one; empty when not connected.
    AgentRef source;
    /// The id of that output port. Breaking the connection leaves it as it was.
    uint32_t sourcePort = 0;

    /// Breaks this port's connection, `owner` being the port's agent and `id` its id: the
    /// links to it are taken off the source's output port, when the source and that port still
    /// exist, and the source is emptied whether or not they do.
    void disconnect(Agent& owner, uint32_t id);
};

/// One link of an output port: the agent fed and the id of its input port.
struct PortConnection {
    AgentRef dest;
    uint32_t inputId;

    /// The same live agent and the same input id: a link to a killed agent equals no link.
    bool operator==(const PortConnection& other) const {
        const Agent* agent = dest.alive();
        return agent && agent == other.dest.alive() && inputId == other.inputId;
    }
};

/// A port that sends signals to every input port connected to it.
class OutputPort : public AgentPort {
public:
    OutputPort(int32_t x, int32_t y, std::string name, std::string description);

    /// In the order they were made; an input port may be listed by one output only.
    std::vector<PortConnection> connections;

    /// Removes every link equal to {agent, input id}.
    void removeConnection(const AgentRef& agent, uint32_t inputId);
    /// Breaks every connection: empties the source of each input port fed that still exists,
    /// then empties the list.
    void disconnectAll();
};

/// The agent's input port with this id, or null; a missing port is never made.
InputPort* findInputPort(const Agent& agent, uint32_t id);
/// The agent's output port with this id, or null; a missing port is never made.
OutputPort* findOutputPort(const Agent& agent, uint32_t id);
/// The input port a link leads to, or null when its agent has been killed or has no such port.
InputPort* linkedInputPort(const PortConnection& link);
