// A weak reference to an agent that treats a dying agent as gone. It lives with the CAOS
// values, which hold agents through it; the agents themselves belong to the world.
#pragma once

#include <memory>

class Agent;

/// Never keeps its agent alive. Empty when never set, when the agent has been
/// destroyed, or (for everything but `get`) when the agent is dying.
class AgentRef {
public:
    AgentRef() = default;
    AgentRef(Agent* agent) { set(agent); }
    AgentRef(const std::shared_ptr<Agent>& agent) { set(agent.get()); }

    /// A null or dying agent empties the reference; an agent not yet owned by a
    /// shared pointer throws std::bad_weak_ptr.
    void set(Agent* agent);
    void clear() { ref.reset(); }

    std::shared_ptr<Agent> lock() const;
    bool isNull() const { return !lock(); }
    /// The agent while its object exists, dying or not.
    Agent* get() const;
    explicit operator bool() const { return !isNull(); }
    Agent* operator->() const { return get(); }

    bool operator==(const AgentRef& other) const { return lock() == other.lock(); }
    bool operator==(const Agent* agent) const { return lock().get() == agent; }

    /// Writes "AgentRef <self> pointing to <agent>" to the error stream.
    void dump() const;

private:
    std::weak_ptr<Agent> ref;
};
