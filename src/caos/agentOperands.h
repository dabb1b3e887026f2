// The agents that handlers act on, checked to be alive: TARG, OWNR and agent operands.
#pragma once

#include "Agent.h"
#include "caosVM.h"

#include <memory>

// Each throws the invalid-agent error naming the operand ("targ", "owner", "agent") when
// the reference holds no living agent.

inline std::shared_ptr<Agent> liveTarg(const caosVM& vm) {
    const AgentRef& targ = vm.targ;
    valid_agent(targ);
    return targ.lock();
}

inline std::shared_ptr<Agent> liveOwner(const caosVM& vm) {
    const AgentRef& owner = vm.owner;
    valid_agent(owner);
    return owner.lock();
}

inline std::shared_ptr<Agent> liveAgent(const AgentRef& agent) {
    valid_agent(agent);
    return agent.lock();
}
