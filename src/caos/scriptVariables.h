// VA00..VA99: the script variables of a virtual machine.
#pragma once

#include "caos/caosVar.h"

#include <algorithm>

/// The hundred script variables, every one int 0 after `clear`. Clearing touches only the
/// slots reached since the last clear: compiled scripts number their slots densely from 0,
/// so a machine remembers how far up it has been reached and a script that uses a few
/// variables (or none) costs that few to clear, however often a machine is reset.
///
/// Every slot at or above `reached` holds int 0. Any changeable access counts as reaching
/// the slot, reads through `operator[]` included; only the const accessors do not.
class scriptVariables {
public:
    static constexpr int count = 100;

    caosVar& operator[](int index) {
        reached = std::max(reached, index + 1);
        return slots[index];
    }
    const caosVar& operator[](int index) const { return slots[index]; }

    /// Every slot int 0 again.
    void clear() {
        for (int i = 0; i < reached; i++)
            slots[i].setInt(0);
        reached = 0;
    }

    // Iteration over all hundred, for dumps and tests; the changeable one reaches them all.
    caosVar* begin() {
        reached = count;
        return slots;
    }
    caosVar* end() { return slots + count; }
    const caosVar* begin() const { return slots; }
    const caosVar* end() const { return slots + count; }

private:
    int reached = 0; // slots from here on hold int 0; first, beside the machine's other fields
    caosVar slots[count];
};
