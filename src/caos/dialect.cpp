// Dialect lookup by binary search over a constant sorted table.
#include "caos/dialect.h"

#include "commands/caosHandlers.h"

#include <cstring>

namespace {
caosHandler handlerOrNull(int number) {
    return number >= 1 && number <= caosDispatchCount ? caosHandlerFor(number) : nullptr;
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
}

namespace {
// strcmp order: unsigned bytes, a proper prefix first.
int compareKey(const char* entryKey, std::string_view key) {
    size_t len = std::strlen(entryKey);
    int c = std::memcmp(entryKey, key.data(), len < key.size() ? len : key.size());
    if (c != 0)
        return c;
    return len < key.size() ? -1 : (len > key.size() ? 1 : 0);
}
} // namespace

const cmdinfo* Dialect::find(std::string_view key) const {
    int lo = 0, hi = cmdcount;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = compareKey(cmds[mid].key, key);
        if (c == 0)
            return &cmds[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}
