// The CAOS value type, byte strings and the elements of the virtual machine's stacks.
#pragma once

#include "AgentRef.h"
#include "Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct nulltype_tag {
    bool operator==(const nulltype_tag&) const { return true; }
};

/// Poses and animations written in square brackets in CAOS source.
using bytestring = std::vector<unsigned char>;

/// The CAOS type codes reported by `caosVar::getType`.
enum caosVarType : int {
    CAOSNULL = 0,
    CAOSAGENT = 1,
    CAOSINT = 2,
    CAOSFLOAT = 3,
    CAOSSTR = 4,
    CAOSVEC = 5,
};

/// Converts a float to an int the CAOS way: halves round away from zero.
/// NaN gives 0 and values outside the 32-bit range saturate.
int32_t roundToCaosInt(float value);

/// One CAOS value: exactly one of int, float, agent, string, null or vector.
/// A default value is the int 0; null is only ever set explicitly.
class caosVar {
public:
    // Alternative order matters: it is the order of the variant's index.
    using storage = std::variant<int32_t, float, AgentRef, std::string, nulltype_tag, Vector<float>>;

    caosVar() : value(int32_t(0)) {}
    caosVar(int32_t v) : value(v) {}
    caosVar(float v) : value(v) {}
    caosVar(const std::string& v) : value(v) {}
    caosVar(std::string&& v) : value(std::move(v)) {}
    caosVar(const char* v) : value(std::string(v)) {}
    caosVar(const AgentRef& v) : value(v) {}
    caosVar(const Vector<float>& v) : value(v) {}

    void setInt(int32_t v) { value = v; }
    void setFloat(float v) { value = v; }
    void setString(const std::string& v) { value = v; }
    void setVector(const Vector<float>& v) { value = v; }
    void setAgent(Agent* agent) { value = AgentRef(agent); }
    void setAgent(const AgentRef& ref) { value = ref; }
    void reset() { value = nulltype_tag{}; }

    caosVarType getType() const;
    bool isEmpty() const { return std::holds_alternative<nulltype_tag>(value); }
    bool hasInt() const { return std::holds_alternative<int32_t>(value); }
    bool hasFloat() const { return std::holds_alternative<float>(value); }
    bool hasAgent() const { return std::holds_alternative<AgentRef>(value); }
    bool hasString() const { return std::holds_alternative<std::string>(value); }
    bool hasVector() const { return std::holds_alternative<Vector<float>>(value); }
    /// True for int, float and vector: the kinds that read as numbers.
    bool hasDecimal() const { return hasInt() || hasFloat() || hasVector(); }

    int32_t getInt() const {
        if (auto* i = std::get_if<int32_t>(&value))
            return *i;
        return convertToInt();
    }
    float getFloat() const;
    const std::string& getString() const;
    std::string& getString();
    const Vector<float>& getVector() const;
    /// The agent, or an empty pointer for an empty reference (and for the int 0 in c2).
    std::shared_ptr<Agent> getAgent() const;
    /// The stored reference itself; throws like `getAgent`.
    AgentRef getAgentRef() const;

    bool operator==(const caosVar& other) const;
    bool operator<(const caosVar& other) const;
    bool operator>(const caosVar& other) const;

    /// Debug text such as "Int 5 " or "String \"a\" ".
    std::string dump() const;

    const storage& raw() const { return value; }

private:
    int32_t convertToInt() const;
    storage value;
};

/// Orders map keys: by type code first, then by value, so int 5 and float 5.0 are different keys.
/// NaN floats sort after every other float and equal to each other, so they never break a map.
struct caosVarCompare {
    bool operator()(const caosVar& a, const caosVar& b) const;
};

/// One element of the virtual machine's value and auxiliary stacks: a value or a byte
/// string. Kept flat (a value beside a rarely used byte-string pointer) so that moving
/// and popping the usual value costs no more than the value itself.
class StackItem {
public:
    StackItem(const caosVar& v) : value(v) {}
    StackItem(caosVar&& v) : value(std::move(v)) {}
    StackItem(const bytestring& b) : bytes(std::make_unique<bytestring>(b)) {}
    StackItem(bytestring&& b) : bytes(std::make_unique<bytestring>(std::move(b))) {}
    /// Builds the value in place from a caosVar constructor's arguments.
    template <typename... Args>
    explicit StackItem(std::in_place_t, Args&&... args) : value(std::forward<Args>(args)...) {}
    StackItem(const StackItem& other)
        : value(other.value), bytes(other.bytes ? std::make_unique<bytestring>(*other.bytes) : nullptr) {}
    StackItem(StackItem&&) noexcept = default;
    StackItem& operator=(const StackItem& other) {
        if (this != &other) {
            value = other.value;
            bytes = other.bytes ? std::make_unique<bytestring>(*other.bytes) : nullptr;
        }
        return *this;
    }
    StackItem& operator=(StackItem&&) noexcept = default;

    bool isBytestring() const { return bytes != nullptr; }
    /// Throws badParamException for a byte string.
    const caosVar& getCaosVar() const {
        if (bytes) [[unlikely]]
            throwBadParam();
        return value;
    }
    caosVar& getCaosVar() {
        if (bytes) [[unlikely]]
            throwBadParam();
        return value;
    }
    /// Throws badParamException for a value.
    bytestring& getBytestring() {
        if (!bytes) [[unlikely]]
            throwBadParam();
        return *bytes;
    }

    std::string dump() const;

private:
    [[noreturn]] static void throwBadParam();

    caosVar value; // unused while `bytes` is set
    std::unique_ptr<bytestring> bytes;
};
