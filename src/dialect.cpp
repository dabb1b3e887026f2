// Dialect lookup by binary search over a constant sorted table.
#include "dialect.h"

#include <cstring>

Dialect::Dialect(const cmdinfo* table, std::string name)
    : cmds(table), cmdcount(0), dialectName(std::move(name)) {
    while (cmds[cmdcount].key)
        cmdcount++;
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
