// The number rules of the CAOS arithmetic commands, shared by their handlers and by the
// virtual machine's fused ops, which must give exactly what the handlers give.
#pragma once

#include "caos/caosVar.h"

#include <cstdint>

/// CAOS ints wrap around.
inline int32_t wrapToInt(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

/// Both ints below 2^23 in magnitude: their sum or difference is exact in single precision,
/// so the integer result is what the float arithmetic would give.
inline bool exactInFloat(int32_t a, int32_t b) {
    constexpr uint32_t half = 1u << 23;
    return static_cast<uint32_t>(a) + half < 2 * half && static_cast<uint32_t>(b) + half < 2 * half;
}

/// "The value as a float" of the arithmetic commands: a float as it is, anything else by its
/// int reading, so a vector counts as its truncated length.
inline float valueAsFloat(const caosVar& value) {
    return value.hasFloat() ? value.getFloat() : static_cast<float>(value.getInt());
}

/// ADDV (or, with `subtract`, SUBV) of an int or float variable: an int variable takes the
/// float result truncated, so it stays an int (two ints that are exact in single precision
/// are added as ints, which gives the same); a float variable the float result. False, with
/// the variable untouched, for a variable of any other kind.
template <bool subtract>
inline bool addToNumber(caosVar& var, const caosVar& value) {
    if (var.hasInt()) {
        int32_t a = var.getInt();
        if (value.hasInt() && exactInFloat(a, value.getInt())) [[likely]] {
            var.setInt(subtract ? a - value.getInt() : a + value.getInt());
            return true;
        }
        float f = static_cast<float>(a);
        var.setInt(truncateToInt(subtract ? f - valueAsFloat(value) : f + valueAsFloat(value)));
        return true;
    }
    if (var.hasFloat()) {
        float f = var.getFloat();
        var.setFloat(subtract ? f - valueAsFloat(value) : f + valueAsFloat(value));
        return true;
    }
    return false;
}
