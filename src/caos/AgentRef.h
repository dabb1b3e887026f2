// A weak reference to an agent that treats a dying agent as gone. It lives with the CAOS
// values, which hold agents through it; the agents themselves belong to the world.
#pragma once

#include <memory>

class Agent;

/// Never keeps its agent alive. Empty when never set, when the agent has been
/// destroyed, or (for everything but `get`) when the agent is dying.
///
/// Beside the weak pointer it keeps the agent's address and the address of the agent's
/// dying flag, both read only while the weak pointer says the agent still exists. So the
/// questions "is it there" and "which agent" are a few plain loads, with no atomic
/// operation and no strong reference taken; only `lock` takes one. The world runs on one
/// thread, so nothing can destroy the agent between the check and the use, as long as the
/// code in between does nothing that may destroy it itself (kill it, run CAOS, tear down
/// the world): code that does must hold the agent with `lock`.
class AgentRef {
public:
    AgentRef() = default;
    AgentRef(Agent* agent) { set(agent); }
    AgentRef(const std::shared_ptr<Agent>& agent) { set(agent.get()); }

    /// A null or dying agent empties the reference; an agent not yet owned by a
    /// shared pointer throws std::bad_weak_ptr.
    void set(Agent* agent);
    void clear() {
        ref.reset();
        agent = nullptr;
        dying = nullptr;
    }

    /// The agent while it exists and is not dying, else null. No strong reference: the
    /// pointer is good only until something may destroy the agent.
    Agent* alive() const { return ref.expired() || *dying ? nullptr : agent; }
    /// The agent, kept alive by the pointer, while it exists and is not dying.
    std::shared_ptr<Agent> lock() const { return alive() ? ref.lock() : nullptr; }
    bool isNull() const { return !alive(); }
    /// The agent while its object exists, dying or not.
    Agent* get() const { return ref.expired() ? nullptr : agent; }
    explicit operator bool() const { return alive() != nullptr; }
    Agent* operator->() const { return get(); }

    /// The address the reference was last set to, whether or not the agent still exists: for
    /// hints such as prefetching only, never to be followed.
    const void* address() const { return agent; }

    bool operator==(const AgentRef& other) const { return alive() == other.alive(); }
    bool operator==(const Agent* other) const { return alive() == other; }

    /// Writes "AgentRef <self> pointing to <agent>" to the error stream.
    void dump() const;

private:
    std::weak_ptr<Agent> ref;
    // Read only while `ref` has not expired.
    Agent* agent = nullptr;
    const bool* dying = nullptr;
};
