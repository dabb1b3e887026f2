// caosVar conversions, comparisons and debug text; AgentRef and StackItem.
#include "caosVar.h"

#include "Agent.h"
#include "Engine.h"
#include "World.h"
#include "caosException.h"

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <iostream>
#include <limits>

// Converts, compares and prints CAOS values, and resolves the agent references they may hold. The
// getters test which alternative is stored, convert between numeric kinds where that is allowed,
// and otherwise throw with a text picked by the alternative's index. The comparisons build on
// those getters, and the map ordering falls back on `operator<`. References to agents go through
// `AgentRef::lock`, so a dying agent reads as no agent in values and comparisons.
int32_t roundToCaosInt(float value) {
    if (std::isnan(value))
        return 0;
    // Rounding half away from zero is what std::round does; clamp before converting.
    double rounded = std::round(static_cast<double>(value));
    // A double holds both int limits exactly, whereas a float would round 2147483647 up to
    // 2147483648. An input of 3e9 therefore returns 2147483647 instead of reaching an undefined
    // cast.
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

namespace {
// Used for vector magnitudes, which drop their fraction: 2.9 gives 2, where `roundToCaosInt` would
// give 3.
int32_t truncateToInt(float value) {
    if (std::isnan(value))
        return 0;
    double t = std::trunc(static_cast<double>(value));
    if (t >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (t <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// The wrongCaosVarTypeException texts, one row per getter, indexed by the found alternative.
// Every message is a literal, so the exception never has to copy it.
#define WRONG_TYPE(expected, found) "Wrong caosVar type: Expected " expected ", got " found
// The columns must follow the order of the value's alternatives, since `wrongType` indexes a row
// with `value.index()`. Adding or moving an alternative means changing this row, `getType` and the
// switch in `dump` together.
#define WRONG_TYPE_ROW(expected)                                                                             \
    {                                                                                                        \
        WRONG_TYPE(expected, "int"), WRONG_TYPE(expected, "float"), WRONG_TYPE(expected, "AgentRef"),        \
            WRONG_TYPE(expected, "std::string"), WRONG_TYPE(expected, "nulltype_tag"),                       \
            WRONG_TYPE(expected, "Vector<float>")                                                            \
    }

constexpr const char* wrongInt[] = WRONG_TYPE_ROW("int");
constexpr const char* wrongFloat[] = WRONG_TYPE_ROW("float");
constexpr const char* wrongString[] = WRONG_TYPE_ROW("std::string");
constexpr const char* wrongAgent[] = WRONG_TYPE_ROW("AgentRef");
constexpr const char* wrongVector[] = WRONG_TYPE_ROW("Vector<float>");

[[noreturn]] void wrongType(const char* const (&row)[6], size_t found) {
    throw wrongCaosVarTypeException(row[found]);
}
} // namespace

caosVarType caosVar::getType() const {
    // Alternative order and type codes differ: an agent is alternative 2 but code 1, so the index
    // cannot be returned directly.
    static constexpr caosVarType codes[] = {CAOSINT, CAOSFLOAT, CAOSAGENT, CAOSSTR, CAOSNULL, CAOSVEC};
    return codes[value.index()];
}

// `getInt` answers for a stored int before coming here, so an int has no branch. A float rounds
// but a vector truncates: 2.5 gives 3, while the vector (1.5, 2), whose magnitude is also 2.5,
// gives 2.
int32_t caosVar::convertToInt() const {
    if (auto* f = std::get_if<float>(&value))
        return roundToCaosInt(*f);
    if (auto* v = std::get_if<Vector<float>>(&value))
        return truncateToInt(v->getMagnitude());
    wrongType(wrongInt, value.index());
}

float caosVar::getFloat() const {
    if (auto* f = std::get_if<float>(&value))
        return *f;
    // Ints beyond 16777216 may lose their low digits here: 16777217 becomes 16777216.
    if (auto* i = std::get_if<int32_t>(&value))
        return static_cast<float>(*i);
    if (auto* v = std::get_if<Vector<float>>(&value))
        return v->getMagnitude();
    wrongType(wrongFloat, value.index());
}

const std::string& caosVar::getString() const {
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    wrongType(wrongString, value.index());
}

// The reference is to the stored string itself, so a caller's changes alter this value in place.
std::string& caosVar::getString() {
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    wrongType(wrongString, value.index());
}

const Vector<float>& caosVar::getVector() const {
    if (auto* v = std::get_if<Vector<float>>(&value))
        return *v;
    wrongType(wrongVector, value.index());
}

AgentRef caosVar::getAgentRef() const {
    if (auto* a = std::get_if<AgentRef>(&value))
        return *a;
    if (auto* i = std::get_if<int32_t>(&value)) {
        // C2 scripts use 0 for "no agent"; C1 and the c2e games do not.
        if (engine.version == 2 && *i == 0)
            return AgentRef();
        throw wrongCaosVarTypeException("Wrong caosVar type: Expected agent, got int");
    }
    wrongType(wrongAgent, value.index());
}

// The returned pointer shares ownership, so the agent object stays in memory for as long as the
// caller holds it.
std::shared_ptr<Agent> caosVar::getAgent() const {
    return getAgentRef().lock();
}

bool caosVar::operator==(const caosVar& other) const {
    // Two ints are compared exactly, before the float path could merge large neighbours such as
    // 16777216 and 16777217.
    if (hasInt() && other.hasInt())
        return std::get<int32_t>(value) == std::get<int32_t>(other.value);
    // A vector takes part through its magnitude, so (3, 4) equals both the int 5 and the vector
    // (5, 0).
    if (hasDecimal() && other.hasDecimal())
        return getFloat() == other.getFloat();
    if (hasString() && other.hasString())
        return std::get<std::string>(value) == std::get<std::string>(other.value);
    if (hasAgent() && other.hasAgent())
        return std::get<AgentRef>(value) == std::get<AgentRef>(other.value);
    if (engine.version < 3) {
        // The old games compare agents with their unique ids.
        const caosVar* id = hasInt() ? this : (other.hasInt() ? &other : nullptr);
        const caosVar* agent = hasAgent() ? this : (other.hasAgent() ? &other : nullptr);
        // The int may stand on either side. The reference is locked first, so a dying agent counts
        // as null, and two null pointers compare equal.
        if (id && agent) {
            std::shared_ptr<Agent> named = world.lookupUniqueId(std::get<int32_t>(id->value));
            return named == std::get<AgentRef>(agent->value).lock();
        }
    }
    throw caosException("caosVar operator == couldn't compare " + dump() + "and " + other.dump());
}

bool caosVar::operator<(const caosVar& other) const {
    if (hasDecimal() && other.hasDecimal())
        return getFloat() < other.getFloat();
    if (hasString() && other.hasString())
        return std::get<std::string>(value) < std::get<std::string>(other.value);
    throw caosException("caosVar operator < couldn't compare " + dump() + "and " + other.dump());
}

bool caosVar::operator>(const caosVar& other) const {
    if (hasDecimal() && other.hasDecimal())
        return getFloat() > other.getFloat();
    if (hasString() && other.hasString())
        return std::get<std::string>(other.value) < std::get<std::string>(value);
    throw caosException("caosVar operator > couldn't compare " + dump() + "and " + other.dump());
}

// Vectors of equal magnitude count as the same key. Two agents or two nulls have no order, and
// comparing them reaches `operator<`, which throws.
bool caosVarCompare::operator()(const caosVar& a, const caosVar& b) const {
    caosVarType ta = a.getType(), tb = b.getType();
    if (ta != tb)
        return ta < tb;
    if (a.hasDecimal()) {
        float fa = a.getFloat(), fb = b.getFloat();
        bool nanA = std::isnan(fa), nanB = std::isnan(fb);
        // NaN against 1 gives false and 1 against NaN gives true, which puts NaN last; two NaNs
        // give false both ways and so are equal. A bare `<` would make NaN equivalent to every
        // float and break the ordering a map relies on.
        if (nanA || nanB)
            return !nanA && nanB;
        return fa < fb;
    }
    return a < b;
}

namespace {
std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}
} // namespace

std::string caosVar::dump() const {
    switch (value.index()) {
    case 0: return fmt::format("Int {} ", std::get<int32_t>(value));
    case 1: return fmt::format("Float {:f} ", std::get<float>(value));
    // The temporary from `lock` lives until the whole expression is done, so the address is taken
    // while the agent is held. A dying agent prints as a null pointer.
    case 2: return "Agent " + pointerText(std::get<AgentRef>(value).lock().get()) + " ";
    case 3: return "String \"" + std::get<std::string>(value) + "\" ";
    case 5: {
        const auto& v = std::get<Vector<float>>(value);
        return fmt::format("Vector ({:f}, {:f})", v.x, v.y);
    }
    default: return "[bad caosVar!] ";
    }
}

// The agent must already be owned by a shared pointer, which `shared_from_this` requires. A null
// or dying agent clears the reference.
void AgentRef::set(Agent* agent) {
    if (!agent || agent->isDying()) {
        ref.reset();
        return;
    }
    ref = agent->shared_from_this();
}

std::shared_ptr<Agent> AgentRef::lock() const {
    std::shared_ptr<Agent> agent = ref.lock();
    // An agent marked as dying is reported as gone even while something else still keeps the
    // object in memory.
    if (agent && agent->isDying())
        return nullptr;
    return agent;
}

// Unlike `lock`, this still returns a dying agent. The temporary owner is released on return, so
// the raw pointer does not keep the agent alive.
Agent* AgentRef::get() const {
    return ref.lock().get();
}

void AgentRef::dump() const {
    std::cerr << "AgentRef " << pointerText(this) << " pointing to " << pointerText(get()) << std::endl;
}

void StackItem::throwBadParam() {
    throw badParamException();
}

std::string StackItem::dump() const {
    if (!bytes)
        return value.dump();
    std::string out = "[ ";
    // The bytes print as numbers: 1 and 2 give "[ 1 2 ]", and an empty string gives "[ ]".
    for (unsigned char b : *bytes)
        out += fmt::format("{} ", b);
    return out + "]";
}
