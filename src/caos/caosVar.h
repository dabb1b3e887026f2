// The CAOS value type, byte strings and the elements of the virtual machine's stacks.
#pragma once

#include "caos/AgentRef.h"
#include "caos/Vector.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

/// A float truncated toward zero to an int; NaN gives 0 and values beyond the int range
/// saturate, so no conversion is ever undefined.
inline int32_t truncateToInt(float value) {
    if (value > -2147483648.0f && value < 2147483648.0f) [[likely]]
        return static_cast<int32_t>(value);
    if (std::isnan(value))
        return 0;
    return value < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

/// A pointer as the C library prints it ("%p"), for debug dumps.
std::string pointerText(const void* p);

/// The most bytes a string a script builds may hold: 64 MiB, far beyond any real script, yet
/// small enough that a runaway (a string doubled in a loop) ends with a script error long
/// before it takes the machine's memory. Strings read whole from files (catalogue entries,
/// script literals) are bounded by their files and not held to it.
constexpr size_t maxStringLength = size_t(64) << 20;

/// Throws caosException "<command> would make a string of <length> bytes, longer than the
/// 67108864 bytes a string may hold".
[[noreturn]] void throwStringTooLong(const char* command, uint64_t length);

/// Called by every command that builds a string before it allocates: throws when `length`
/// bytes plus `added` more would pass `maxStringLength`. No sum here can overflow.
inline void checkStringLength(const char* command, size_t length, size_t added) {
    if (length > maxStringLength || added > maxStringLength - length) [[unlikely]] {
        constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
        throwStringTooLong(command, added > most - length ? most : uint64_t(length) + added);
    }
}

class StackItem;

/// One CAOS value: exactly one of int, float, agent, string, null or vector.
/// A default value is the int 0; null is only ever set explicitly.
///
/// A hand-made tagged union rather than a std::variant: the virtual machine copies and
/// moves values on every op, and for the numeric kinds and null that is now a test of
/// the tag and a copy of eight bytes. Only strings and agent references (and the byte
/// strings that StackItem keeps here) take the out-of-line path.
class caosVar {
public:
    caosVar() noexcept { setBits(int32_t(0)); }
    caosVar(int32_t v) noexcept { setBits(v); }
    caosVar(float v) noexcept { setBits(v); }
    caosVar(const Vector<float>& v) noexcept { setBits(v); }
    caosVar(const std::string& v) : kind(kString) { new (&payload.s) std::string(v); }
    caosVar(std::string&& v) noexcept : kind(kString) { new (&payload.s) std::string(std::move(v)); }
    caosVar(const char* v) : kind(kString) { new (&payload.s) std::string(v); }
    caosVar(const AgentRef& v) noexcept : kind(kAgent) { new (&payload.a) AgentRef(v); }
    /// The empty value (CAOSNULL); it compares with nothing, so events never pass it for
    /// a parameter they do not have.
    static caosVar null() noexcept {
        caosVar v;
        v.kind = kNull;
        return v;
    }

    caosVar(const caosVar& other) {
        if (other.isPlain()) [[likely]]
            copyBits(other);
        else
            constructFrom(other);
    }
    caosVar(caosVar&& other) noexcept {
        if (other.isPlain()) [[likely]]
            copyBits(other);
        else
            constructFrom(std::move(other));
    }
    caosVar& operator=(const caosVar& other) {
        if (isPlain() && other.isPlain()) [[likely]]
            copyBits(other);
        else
            assignFrom(other);
        return *this;
    }
    caosVar& operator=(caosVar&& other) noexcept {
        if (isPlain() && other.isPlain()) [[likely]]
            copyBits(other);
        else
            assignFrom(std::move(other));
        return *this;
    }
    ~caosVar() {
        if (!isPlain()) [[unlikely]]
            destroy();
    }

    void setInt(int32_t v) { setPlain(v); }
    void setFloat(float v) { setPlain(v); }
    void setString(const std::string& v) { *this = caosVar(v); }
    void setVector(const Vector<float>& v) { setPlain(v); }
    void setAgent(Agent* agent) { *this = caosVar(AgentRef(agent)); }
    void setAgent(const AgentRef& ref) { *this = caosVar(ref); }
    void reset() {
        if (!isPlain()) [[unlikely]]
            destroy();
        kind = kNull;
    }

    caosVarType getType() const {
        static constexpr caosVarType codes[] = {CAOSINT, CAOSFLOAT, CAOSVEC, CAOSNULL, CAOSSTR, CAOSAGENT};
        return codes[kind];
    }
    bool isEmpty() const { return kind == kNull; }
    bool hasInt() const { return kind == kInt; }
    bool hasFloat() const { return kind == kFloat; }
    bool hasAgent() const { return kind == kAgent; }
    bool hasString() const { return kind == kString; }
    bool hasVector() const { return kind == kVector; }
    /// True for int, float and vector: the kinds that read as numbers.
    bool hasDecimal() const { return kind <= kVector; }

    int32_t getInt() const {
        if (kind == kInt) [[likely]]
            return payload.i;
        return convertToInt();
    }
    float getFloat() const {
        if (kind == kFloat)
            return payload.f;
        if (kind == kInt)
            return static_cast<float>(payload.i);
        return convertToFloat();
    }
    const std::string& getString() const {
        if (kind != kString) [[unlikely]]
            wrongType(kString);
        return payload.s;
    }
    std::string& getString() {
        if (kind != kString) [[unlikely]]
            wrongType(kString);
        return payload.s;
    }
    const Vector<float>& getVector() const {
        if (kind != kVector) [[unlikely]]
            wrongType(kVector);
        return payload.v;
    }
    /// The agent, or an empty pointer for an empty reference (and for the int 0 in c2).
    std::shared_ptr<Agent> getAgent() const;
    /// The stored reference itself; throws like `getAgent`.
    AgentRef getAgentRef() const;

    bool operator==(const caosVar& other) const;
    bool operator<(const caosVar& other) const;
    bool operator>(const caosVar& other) const;

    /// Debug text such as "Int 5 " or "String \"a\" ".
    std::string dump() const;

private:
    friend class StackItem;

    // The tags. The plain kinds come first so that one comparison tells them from the
    // kinds that own something; `bytes` is StackItem's and never seen through caosVar.
    enum kindTag : uint8_t { kInt, kFloat, kVector, kNull, kString, kAgent, kBytes };

    union storage {
        storage() noexcept {}
        ~storage() {}
        uint64_t bits; // the whole word of a plain kind
        int32_t i;
        float f;
        Vector<float> v;
        std::string s;
        AgentRef a;
        bytestring b;
    };
    static_assert(sizeof(Vector<float>) == 8);
    static_assert(sizeof(AgentRef) <= sizeof(std::string), "an agent reference must not make values bigger");

    explicit caosVar(bytestring&& b) noexcept : kind(kBytes) { new (&payload.b) bytestring(std::move(b)); }

    bool isPlain() const { return kind <= kNull; }
    // The eight bytes of a plain kind are copied whole, whichever member is set: always
    // as the integer word, never through memcpy, whose stores the compiler must assume may
    // change anything (such as the ends of the stacks) and so reload it all.
    void copyBits(const caosVar& other) {
        kind = other.kind;
        payload.bits = other.payload.bits;
    }
    // A plain kind is written as one eight-byte word, unused bytes zero: a later copy
    // reads the word whole, and a word pieced together from narrower stores would make
    // the processor wait for them.
    template <typename T>
    void setBits(kindTag k, const T& v) {
        static_assert(sizeof(T) <= 8 && std::is_trivially_copyable_v<T>);
        uint64_t word = 0;
        std::memcpy(&word, &v, sizeof(T));
        kind = k;
        payload.bits = word;
    }
    void setBits(int32_t v) { setBits(kInt, v); }
    void setBits(float v) { setBits(kFloat, v); }
    void setBits(const Vector<float>& v) { setBits(kVector, v); }
    template <typename T>
    void setPlain(const T& v) {
        if (!isPlain()) [[unlikely]]
            destroy();
        setBits(v);
    }

    // The out-of-line paths of the kinds that own something.
    void constructFrom(const caosVar& other);
    void constructFrom(caosVar&& other) noexcept;
    void assignFrom(const caosVar& other);
    void assignFrom(caosVar&& other) noexcept;
    void destroy() noexcept;

    int32_t convertToInt() const;
    float convertToFloat() const;
    [[noreturn]] void wrongType(kindTag expected) const;

    kindTag kind;
    storage payload;
};

/// Orders map keys: by type code first, then by value, so int 5 and float 5.0 are different keys.
/// NaN floats sort after every other float and equal to each other, so they never break a map.
struct caosVarCompare {
    bool operator()(const caosVar& a, const caosVar& b) const;
};

/// One element of the virtual machine's value and auxiliary stacks: a value or a byte
/// string. The byte string lives in the value's own storage under a tag of its own, so a
/// stack element is exactly as cheap to move and pop as the value it holds.
class StackItem {
public:
    StackItem(const caosVar& v) : value(v) {}
    StackItem(caosVar&& v) noexcept : value(std::move(v)) {}
    StackItem(const bytestring& b) : value(bytestring(b)) {}
    StackItem(bytestring&& b) noexcept : value(std::move(b)) {}
    /// Builds the value in place from a caosVar constructor's arguments.
    template <typename... Args>
    explicit StackItem(std::in_place_t, Args&&... args) : value(std::forward<Args>(args)...) {}

    bool isBytestring() const { return value.kind == caosVar::kBytes; }
    /// Throws badParamException for a byte string.
    const caosVar& getCaosVar() const {
        if (isBytestring()) [[unlikely]]
            throwBadParam();
        return value;
    }
    caosVar& getCaosVar() {
        if (isBytestring()) [[unlikely]]
            throwBadParam();
        return value;
    }
    /// Throws badParamException for a value.
    bytestring& getBytestring() {
        if (!isBytestring()) [[unlikely]]
            throwBadParam();
        return value.payload.b;
    }

    std::string dump() const;

private:
    [[noreturn]] static void throwBadParam();

    caosVar value;
};
