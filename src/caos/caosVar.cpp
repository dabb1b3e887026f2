// caosVar conversions, comparisons and debug text; AgentRef and StackItem.
#include "caos/caosVar.h"

#include "caos/caosException.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/World.h"

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <iostream>
#include <limits>

// Implements the tagged value that scripts work on, with its copying, conversion, ordering and
// debug text, and the weak agent reference it can hold. The kind tag says which payload member is
// live, so construction, destruction and every getter go by it, and the tag and payload must
// change together. Assignment ends in the construct functions, after destroying any payload that
// owns resources. Conversions and comparisons throw on kinds they can't handle, and the comparison
// errors build their text with dump().
int32_t roundToCaosInt(float value) {
    // NaN fails both range tests below, and casting it to an integer is undefined, so it has to
    // leave here as 0.
    if (std::isnan(value))
        return 0;
    // Rounding half away from zero is what std::round does; clamp before converting.
    double rounded = std::round(static_cast<double>(value));
    // The comparison is done in double, which holds 2147483647 exactly where float can't. An input
    // of 3e9 gives 2147483647.
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

namespace {
// The wrongCaosVarTypeException texts, one row per getter, indexed by the found kind tag
// (int, float, vector, null, string, agent). Every message is a literal, so the exception
// never has to copy it.
#define WRONG_TYPE(expected, found) "Wrong caosVar type: Expected " expected ", got " found
// The order of the entries must follow the kind tags' numbering, because the getters index a row
// directly with kind. Adjacent literals join into one text, such as "Wrong caosVar type: Expected
// int, got float".
#define WRONG_TYPE_ROW(expected)                                                                             \
    {                                                                                                        \
        WRONG_TYPE(expected, "int"), WRONG_TYPE(expected, "float"), WRONG_TYPE(expected, "Vector<float>"),   \
            WRONG_TYPE(expected, "nulltype_tag"), WRONG_TYPE(expected, "std::string"),                       \
            WRONG_TYPE(expected, "AgentRef")                                                                 \
    }

constexpr const char* wrongInt[] = WRONG_TYPE_ROW("int");
constexpr const char* wrongFloat[] = WRONG_TYPE_ROW("float");
constexpr const char* wrongString[] = WRONG_TYPE_ROW("std::string");
constexpr const char* wrongAgent[] = WRONG_TYPE_ROW("AgentRef");
constexpr const char* wrongVector[] = WRONG_TYPE_ROW("Vector<float>");
} // namespace

// Placement new treats the payload as raw storage, so this value must not hold a live string,
// agent or byte string when called, or that object would leak.
void caosVar::constructFrom(const caosVar& other) {
    switch (other.kind) {
    case kString: new (&payload.s) std::string(other.payload.s); break;
    case kAgent: new (&payload.a) AgentRef(other.payload.a); break;
    case kBytes: new (&payload.b) bytestring(other.payload.b); break;
    default: payload.bits = other.payload.bits; break;
    }
    // Set last: a copy that throws leaves nothing for the destructor to free.
    kind = other.kind;
}

// The source keeps its kind: its moved-from string, agent or byte string is still an object that
// its own destructor must end.
void caosVar::constructFrom(caosVar&& other) noexcept {
    kind = other.kind;
    switch (other.kind) {
    case kString: new (&payload.s) std::string(std::move(other.payload.s)); break;
    case kAgent: new (&payload.a) AgentRef(std::move(other.payload.a)); break;
    case kBytes: new (&payload.b) bytestring(std::move(other.payload.b)); break;
    default: payload.bits = other.payload.bits; break;
    }
}

void caosVar::assignFrom(const caosVar& other) {
    if (this == &other)
        return;
    // With equal kinds the live member can be assigned in place, which lets a string reuse its
    // buffer.
    if (kind == other.kind) {
        switch (kind) {
        case kString: payload.s = other.payload.s; return;
        case kAgent: payload.a = other.payload.a; return;
        case kBytes: payload.b = other.payload.b; return;
        default: break;
        }
    }
    // Copy first, so a copy that throws leaves this value as it was.
    caosVar copy(other);
    *this = std::move(copy);
}

void caosVar::assignFrom(caosVar&& other) noexcept {
    // Without this test a self-move would destroy the payload and then read from it.
    if (this == &other)
        return;
    if (!isPlain())
        destroy();
    constructFrom(std::move(other));
}

void caosVar::destroy() noexcept {
    switch (kind) {
    case kString: payload.s.~basic_string(); break;
    case kAgent: payload.a.~AgentRef(); break;
    case kBytes: payload.b.~vector(); break;
    default: break;
    }
    // The null tag marks the payload as raw storage again, so a second destroy() does nothing and
    // constructFrom may build over it.
    kind = kNull;
}

void caosVar::wrongType(kindTag expected) const {
    // Only two tables are reachable here: any expected kind other than string reports a vector.
    const char* const* row = expected == kString ? wrongString : wrongVector;
    throw wrongCaosVarTypeException(row[kind]);
}

int32_t caosVar::convertToInt() const {
    switch (kind) {
    case kInt: return payload.i;
    case kFloat: return roundToCaosInt(payload.f);
    // A vector counts as its length, so (3, 4) gives 5. It goes through truncateToInt, not the
    // rounding used for floats.
    case kVector: return truncateToInt(payload.v.getMagnitude());
    default: throw wrongCaosVarTypeException(wrongInt[kind]);
    }
}

float caosVar::convertToFloat() const {
    switch (kind) {
    case kFloat: return payload.f;
    // Above 16777216 a float can't hold every integer: 16777217 becomes 16777216.
    case kInt: return static_cast<float>(payload.i);
    case kVector: return payload.v.getMagnitude();
    default: throw wrongCaosVarTypeException(wrongFloat[kind]);
    }
}

AgentRef caosVar::getAgentRef() const {
    if (kind == kAgent)
        return payload.a;
    if (kind == kInt) {
        // C2 scripts use 0 for "no agent"; C1 and the c2e games do not.
        if (engine.version == 2 && payload.i == 0)
            return AgentRef();
        throw wrongCaosVarTypeException("Wrong caosVar type: Expected agent, got int");
    }
    throw wrongCaosVarTypeException(wrongAgent[kind]);
}

std::shared_ptr<Agent> caosVar::getAgent() const {
    return getAgentRef().lock();
}

bool caosVar::operator==(const caosVar& other) const {
    // Two ints are compared before the float path, which would find 16777216 and 16777217 equal.
    if (hasInt() && other.hasInt())
        return payload.i == other.payload.i;
    if (hasDecimal() && other.hasDecimal())
        return getFloat() == other.getFloat();
    if (hasString() && other.hasString())
        return payload.s == other.payload.s;
    if (hasAgent() && other.hasAgent())
        return payload.a == other.payload.a;
    // The id may stand on either side, so both operands are searched for each role. From version 3
    // on, an int against an agent falls through to the throw.
    if (engine.version < 3) {
        // The old games compare agents with their unique ids.
        const caosVar* id = hasInt() ? this : (other.hasInt() ? &other : nullptr);
        const caosVar* agent = hasAgent() ? this : (other.hasAgent() ? &other : nullptr);
        if (id && agent) {
            std::shared_ptr<Agent> named = world.lookupUniqueId(id->payload.i);
            return named.get() == agent->payload.a.alive();
        }
    }
    throw caosException("caosVar operator == couldn't compare " + dump() + "and " + other.dump());
}

bool caosVar::operator<(const caosVar& other) const {
    if (hasDecimal() && other.hasDecimal())
        return getFloat() < other.getFloat();
    if (hasString() && other.hasString())
        return payload.s < other.payload.s;
    throw caosException("caosVar operator < couldn't compare " + dump() + "and " + other.dump());
}

bool caosVar::operator>(const caosVar& other) const {
    if (hasDecimal() && other.hasDecimal())
        return getFloat() > other.getFloat();
    // Greater-than is written as less-than with the operands swapped.
    if (hasString() && other.hasString())
        return other.payload.s < payload.s;
    throw caosException("caosVar operator > couldn't compare " + dump() + "and " + other.dump());
}

bool caosVarCompare::operator()(const caosVar& a, const caosVar& b) const {
    caosVarType ta = a.getType(), tb = b.getType();
    // Ordering by type first keeps mixed pairs away from operator<, which throws for a string
    // against a number.
    if (ta != tb)
        return ta < tb;
    if (a.hasDecimal()) {
        float fa = a.getFloat(), fb = b.getFloat();
        bool nanA = std::isnan(fa), nanB = std::isnan(fb);
        // NaN sorts after every number and ties with other NaNs: (1, NaN) is true, (NaN, 1) and
        // (NaN, NaN) are false. A plain < would make NaN tie with every number and break the
        // strict ordering that sorted containers need.
        if (nanA || nanB)
            return !nanA && nanB;
        return fa < fb;
    }
    return a < b;
}

void throwStringTooLong(const char* command, uint64_t length) {
    throw caosException(
        fmt::format("{} would make a string of {} bytes, longer than the {} bytes a string may hold", command,
                    length, maxStringLength));
}

std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

// The comparison errors rely on the trailing space, as in "couldn't compare Int 3 and String "a"".
std::string caosVar::dump() const {
    switch (kind) {
    case kInt: return fmt::format("Int {} ", payload.i);
    case kFloat: return fmt::format("Float {:f} ", payload.f);
    case kAgent: return "Agent " + pointerText(payload.a.alive()) + " ";
    case kString: return "String \"" + payload.s + "\" ";
    case kVector: return fmt::format("Vector ({:f}, {:f})", payload.v.x, payload.v.y);
    default: return "[bad caosVar!] ";
    }
}

void AgentRef::set(Agent* target) {
    if (!target || target->isDying()) {
        clear();
        return;
    }
    // An equal address isn't enough: a new agent may occupy the memory of a dead one, and the
    // expired reference must then be replaced.
    if (target == agent && !ref.expired())
        return; // refers to it already
    std::weak_ptr<Agent> owned = target->weak_from_this();
    // weak_from_this() is empty for an agent no shared_ptr owns. Throwing before the assignments
    // leaves the reference unchanged.
    if (owned.expired())
        throw std::bad_weak_ptr();
    ref = std::move(owned);
    agent = target;
    // This points into the agent itself, so it may be read only while the agent object still
    // exists.
    dying = &target->dying;
}

void AgentRef::dump() const {
    std::cerr << "AgentRef " << pointerText(this) << " pointing to " << pointerText(get()) << std::endl;
}

void StackItem::throwBadParam() {
    throw badParamException();
}

std::string StackItem::dump() const {
    // Byte strings are listed here because caosVar::dump() has only its fallback text for them.
    // Bytes 1 and 255 give "[ 1 255 ]".
    if (!isBytestring())
        return value.dump();
    std::string out = "[ ";
    for (unsigned char b : value.payload.b)
        out += fmt::format("{} ", b);
    return out + "]";
}
