// Operands that handlers take about agents: TARG, OWNR and agent operands checked to be
// alive, and classifiers checked as they are taken. Their errors name the handler's own file
// and line, as a check written in the handler would.
#pragma once

#include "caos/caosException.h"
#include "caos/caosVM.h"
#include "world/Agent.h"

#include <cstdint>
#include <memory>
#include <source_location>

// Each gives the living agent the reference holds, and throws the invalid-agent error naming
// the operand ("targ", "owner", "agent") when it holds none. The agent is not held: a handler
// that may destroy it (by killing it, running CAOS or tearing down the world) keeps it with
// `shared_from_this()` for as long as it uses it.

inline Agent& liveAgent(const AgentRef& agent, const char* name = "agent",
                        std::source_location where = std::source_location::current()) {
    Agent* living = agent.alive();
    if (!living) [[unlikely]]
        throwInvalidAgent(name, where.file_name(), static_cast<int>(where.line()));
    return *living;
}

inline Agent& liveTarg(const caosVM& vm, std::source_location where = std::source_location::current()) {
    return liveAgent(vm.targ, "targ", where);
}

inline Agent& liveOwner(const caosVM& vm, std::source_location where = std::source_location::current()) {
    return liveAgent(vm.owner, "owner", where);
}

/// A family, genus and species; 0 in any of them matches every agent.
struct classifier {
    int32_t family, genus, species;

    bool matches(const Agent& a) const {
        return (family == 0 || family == a.family) && (genus == 0 || genus == a.genus) &&
               (species == 0 || species == a.species);
    }
};

/// Family, genus and species operands, taken species first and each checked as soon as it
/// is taken, so a bad species is reported before a bad genus or family.
inline classifier popClassifier(caosVM& vm, std::source_location where = std::source_location::current()) {
    auto check = [&where](bool ok, const char* condition) {
        if (!ok)
            throwCaosAssertion(condition, where.file_name(), static_cast<int>(where.line()));
    };
    classifier c;
    c.species = vm.popInt();
    check(c.species >= 0, "species >= 0");
    check(c.species <= 65535, "species <= 65535");
    c.genus = vm.popInt();
    check(c.genus >= 0, "genus >= 0");
    check(c.genus <= 255, "genus <= 255");
    c.family = vm.popInt();
    check(c.family >= 0, "family >= 0");
    check(c.family <= 255, "family <= 255");
    return c;
}
