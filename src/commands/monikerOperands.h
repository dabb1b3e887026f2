// The moniker operand of the genome and history commands: a moniker that must have a record
// in the world's history. The failure names the handler's own file and line, as a check
// written in the handler would.
#pragma once

#include "caos/caosException.h"
#include "world/MonikerHistory.h"
#include "world/World.h"

#include <source_location>
#include <string>

/// The record of the moniker; a moniker without one fails the check that names the history.
inline MonikerData& knownMoniker(const std::string& moniker,
                                 std::source_location where = std::source_location::current()) {
    if (!world.history.hasMoniker(moniker)) [[unlikely]]
        throwCaosAssertion("world.history->hasMoniker(moniker)", where.file_name(),
                           static_cast<int>(where.line()));
    return world.history.getMoniker(moniker);
}
