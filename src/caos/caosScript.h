// A compiled CAOS script: bytecode, constants, byte strings and source information.
#pragma once

#include "caos/bytecode.h"
#include "caos/caosVar.h"
#include "caos/fusedOps.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Dialect;

/// Length and line of one source token, for error reports.
struct tokenLocation {
    uint16_t length;
    uint16_t line;
};

/// One compiled script, always held through a shared pointer. Built by the compiler,
/// linked once, then read-only and shared by the scriptorium and running machines.
class script {
public:
    /// An installation or removal script: classifier and event are -1.
    script(const Dialect* dialect, const std::string& filename);
    /// An event script.
    script(const Dialect* dialect, const std::string& filename, int family, int genus, int species,
           int event);

    bool linked = false;
    /// Unresolved jump targets; entry 0 is reserved. Jumps refer to entry i by the id -i.
    std::vector<int32_t> relocations;
    /// SUBR labels: a negative value is a relocation id for a label used before its SUBR.
    std::map<std::string, int32_t> gsubLabels;
    std::array<uint8_t, 100> varRemap;
    uint8_t nextVar = 0;
    std::vector<caosOp> ops; // ops[0] is always a NOP
    std::vector<caosVar> consts;
    std::vector<bytestring> bytestrs;
    /// Every token's canonical text followed by one blank; shared by all scripts of one source.
    std::shared_ptr<std::string> code;
    std::shared_ptr<std::vector<tokenLocation>> tokenInfo;
    int family, genus, species, event;
    const Dialect* dialect;
    std::string filename;

    /// Past either end (compared unsigned) gives a DIE op with argument -1.
    caosOp getOp(int index) const {
        if (static_cast<uint32_t>(index) >= ops.size())
            return caosOp(CAOS_OP_DIE, -1, -1);
        return ops[static_cast<uint32_t>(index)];
    }
    const caosVar& getConstant(int index) const;
    const bytestring& getBytestr(int index) const;
    int opCount() const { return static_cast<int>(ops.size()); }
    /// What the machine runs of a linked script: one entry per op (fusedOps.h). Built the first
    /// time it is asked for, as most of the scripts a game installs seldom or never run.
    const std::vector<fusedOp>& fusedForm() const {
        if (fused.size() != ops.size())
            fused = fuseOps(*this);
        return fused;
    }

    int newRelocation();
    /// Points relocation `id` at the op emitted next.
    void fixRelocation(int id) { fixRelocation(id, opCount()); }
    /// Sets relocation `id` to an address, or to another relocation's id meaning "wherever that goes".
    void fixRelocation(int id, int target);
    /// The stored value of a SUBR label, creating a relocation for a label not seen yet.
    int getLabel(const std::string& name);
    /// The variable slot of VAn, handed out densely in order of first use.
    int mapVA(int n);

    /// Appends STOP, resolves every relocation and patches the jumps.
    void link();
    /// "Relocations:", the entries, "Code:", then one line per op.
    std::string dump() const;

private:
    void init();

    mutable std::vector<fusedOp> fused;
};
