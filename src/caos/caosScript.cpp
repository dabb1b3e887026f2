// The script container: relocations, labels, variable slots and linking.
#include "caos/caosScript.h"

#include "caos/caosException.h"

#include <fmt/format.h>

script::script(const Dialect* d, const std::string& name)
    : family(-1), genus(-1), species(-1), event(-1), dialect(d), filename(name) {
    init();
}

script::script(const Dialect* d, const std::string& name, int f, int g, int s, int e)
    : family(f), genus(g), species(s), event(e), dialect(d), filename(name) {
    init();
}

void script::init() {
    // Entry 0 is a filler because its id, -0, could not be told from op index 0; real ids start at
    // -1.
    relocations.push_back(0);
    // 255 marks a VA without a slot; the 100 entries yield slots 0 to 99 at most, so no slot
    // collides with it.
    varRemap.fill(255);
    ops.emplace_back(CAOS_OP_NOP, 0, -1);
    code = std::make_shared<std::string>();
}

// The DIE op that getOp gives past either end carries -1, so running it ends in this error.
const caosVar& script::getConstant(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= consts.size())
        throw caosException(fmt::format("Internal error: const {} out of range", index));
    return consts[static_cast<size_t>(index)];
}

const bytestring& script::getBytestr(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= bytestrs.size())
        throw caosException(fmt::format("Internal error: const {} out of range", index));
    return bytestrs[static_cast<size_t>(index)];
}

int script::newRelocation() {
    relocations.push_back(0);
    return -static_cast<int>(relocations.size() - 1);
}

void script::fixRelocation(int id, int target) {
    int entry = -id;
    // A chain that comes back to this entry would never resolve.
    for (int next = target; next < 0; next = relocations.at(static_cast<size_t>(-next))) {
        if (-next == entry)
            throw creaturesException("relocation loop found");
    }
    relocations.at(static_cast<size_t>(entry)) = target;
}

int script::getLabel(const std::string& name) {
    auto it = gsubLabels.find(name);
    if (it != gsubLabels.end())
        return it->second;
    int id = newRelocation();
    // Storing the id makes later uses of the label share one relocation.
    gsubLabels[name] = id;
    return id;
}

// If VA05 is used first and VA02 next, they get slots 0 and 1. Numbers outside 0 to 99 throw from
// at().
int script::mapVA(int n) {
    uint8_t& slot = varRemap.at(static_cast<size_t>(n));
    if (slot == 255)
        slot = nextVar++;
    return slot;
}

void script::link() {
    // STOP goes in before the patching, so a label fixed after the last op has an op to land on.
    ops.emplace_back(CAOS_OP_STOP, 0, -1);
    for (size_t i = 1; i < relocations.size(); i++) {
        int32_t value = relocations[i];
        // If entry 1 holds -2 and entry 2 holds 7, both become 7; fixRelocation's loop check lets
        // this walk end.
        while (value < 0)
            value = relocations[static_cast<size_t>(-value)];
        relocations[i] = value;
    }
    for (caosOp& op : ops) {
        // Arguments from 0 up are already op indexes and stay as they are.
        if (op.isJump() && op.argument() < 0)
            op.setArgument(relocations.at(static_cast<size_t>(-op.argument())));
    }
    relocations.clear();
    linked = true;
}

std::string script::dump() const {
    std::string out = "Relocations:\n";
    // After link() this section is empty, as the entries are cleared there.
    for (size_t i = 1; i < relocations.size(); i++)
        out += fmt::format("{:08d} -> {:08d}\n", i, relocations[i]);
    out += "Code:\n";
    for (size_t i = 0; i < ops.size(); i++)
        out += fmt::format("{:08d}: {}\n", i, dumpOp(dialect, ops[i].word));
    return out;
}
