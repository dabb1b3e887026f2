// Dialects: a constant sorted table, the VM's call routes and a hash index of the keys.
#include "caos/dialect.h"

#include "commands/caosHandlers.h"

namespace {
// Turns a sorted command table into two lookups: call routes by entry index and a hash index by
// key. The constructor counts entries up to the null key, builds one route per entry, then files
// each entry's index in the slots. `find` hashes a word the same way and walks the same slots. A
// handler number outside 1 to `caosDispatchCount` resolves to null, which sends the call through
// `dispatchCAOS`.
caosHandler handlerOrNull(int number) {
    return number >= 1 && number <= caosDispatchCount ? caosHandlerFor(number) : nullptr;
}

// FNV-1a: keys are short, and the compiler looks one up for nearly every word it reads.
uint32_t hashKey(std::string_view key) {
    uint32_t h = 2166136261u;
    for (char c : key)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The terminator test inside the loop stops the read at the end of a shorter entry key.
bool keyEquals(const char* entryKey, std::string_view key) {
    for (size_t i = 0; i < key.size(); i++) {
        if (entryKey[i] == '\0' || entryKey[i] != key[i])
            return false;
    }
    return entryKey[key.size()] == '\0';
}
} // namespace

Dialect::Dialect(const cmdinfo* table, std::string name)
    : cmds(table), cmdcount(0), dialectName(std::move(name)) {
    while (cmds[cmdcount].key)
        cmdcount++;
    cmdroutes.reserve(static_cast<size_t>(cmdcount));
    for (int i = 0; i < cmdcount; i++) {
        const cmdinfo& e = cmds[i];
        bool checked = e.stackDelta < stackDeltaUnchecked - 1;
        cmdroutes.push_back({checked ? handlerOrNull(e.dispatchNumber) : nullptr,
                             checked ? handlerOrNull(e.setterNumber) : nullptr, e.stackDelta,
                             e.stackDelta - 2});
    }
    // Slots number at least twice the entries, so an empty one ends the walk for an absent key; 20
    // entries give 64 slots.
    size_t size = 16;
    while (size < static_cast<size_t>(cmdcount) * 2)
        size *= 2;
    slots.assign(size, -1);
    for (int i = 0; i < cmdcount; i++) {
        size_t slot = hashKey(cmds[i].key) & (size - 1);
        while (slots[slot] >= 0)
            slot = (slot + 1) & (size - 1);
        slots[slot] = i;
    }
}

const cmdinfo* Dialect::find(std::string_view key) const {
    size_t mask = slots.size() - 1;
    for (size_t slot = hashKey(key) & mask; slots[slot] >= 0; slot = (slot + 1) & mask) {
        const cmdinfo& e = cmds[slots[slot]];
        if (keyEquals(e.key, key))
            return &e;
    }
    return nullptr;
}
