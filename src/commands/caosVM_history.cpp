// Creature history: scripts add events to a moniker's life, annotate them, name creatures and
// read everything back. The C1/C2 history commands keep nothing.
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "commands/monikerOperands.h"
#include "world/MonikerHistory.h"
#include "world/World.h"

#include <cstdint>
#include <source_location>
#include <string>

namespace {
// One event of a record by its 0-based number; a number outside the list fails the check
// naming the handler's line.
HistoryEvent& historyEvent(MonikerData& m, int32_t event,
                           std::source_location where = std::source_location::current()) {
    if (event < 0 || static_cast<uint32_t>(event) >= m.events.size()) [[unlikely]]
        throwCaosAssertion("event >= 0 && (unsigned int)event < m.events.size()", where.file_name(),
                           static_cast<int>(where.line()));
    return m.events[static_cast<size_t>(event)];
}

// The event operand and the moniker operand under it, both taken before either is checked.
struct eventOperands {
    std::string moniker;
    int32_t event;
};

eventOperands popEventOperands(caosVM& vm) {
    int32_t event = vm.popInt();
    return {vm.popString(), event};
}
} // namespace

// Commands that write.

/// HIST EVNT moniker type moniker1 moniker2: a new event, told to every agent with a script for
/// event 127.
void c_HIST_EVNT(caosVM& vm) {
    std::string moniker2 = vm.popString();
    std::string moniker1 = vm.popString();
    int32_t type = vm.popInt();
    std::string moniker = vm.popString();
    knownMoniker(moniker).addEvent(type, moniker1, moniker2);
}

/// HIST FOTO moniker event photo.
void c_HIST_FOTO(caosVM& vm) {
    std::string photo = vm.popString();
    auto [moniker, event] = popEventOperands(vm);
    historyEvent(knownMoniker(moniker), event).photo = photo;
}

/// HIST UTXT moniker event text.
void c_HIST_UTXT(caosVM& vm) {
    std::string text = vm.popString();
    auto [moniker, event] = popEventOperands(vm);
    historyEvent(knownMoniker(moniker), event).userText = text;
}

/// HIST NAME moniker name.
void c_HIST_NAME(caosVM& vm) {
    std::string name = vm.popString();
    std::string moniker = vm.popString();
    knownMoniker(moniker).name = name;
}

/// HIST WIPE moniker: the record must exist; it and its events stay.
void c_HIST_WIPE(caosVM& vm) {
    std::string moniker = vm.popString();
    knownMoniker(moniker);
}

// Expressions of a moniker.

/// HIST COUN moniker: the number of events; 0 for a moniker without record.
void v_HIST_COUN(caosVM& vm) {
    std::string moniker = vm.popString();
    int32_t count = 0;
    if (world.history.hasMoniker(moniker))
        count = static_cast<int32_t>(world.history.getMoniker(moniker).events.size());
    vm.setResult(caosVar(count));
}

void v_HIST_NAME(caosVM& vm) {
    vm.setResult(caosVar(knownMoniker(vm.popString()).name));
}

/// HIST GEND moniker: -1 until the creature hatches, then 1 male, 2 female.
void v_HIST_GEND(caosVM& vm) {
    vm.setResult(caosVar(knownMoniker(vm.popString()).gender));
}

/// HIST VARI moniker: the variant; 0 until the creature hatches, while the record holds -1.
void v_HIST_VARI(caosVM& vm) {
    int32_t variant = knownMoniker(vm.popString()).variant;
    vm.setResult(caosVar(variant < 0 ? 0 : variant));
}

void v_HIST_GNUS(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(knownMoniker(vm.popString()).genus)));
}

void v_HIST_MUTE(caosVM& vm) {
    vm.setResult(caosVar(knownMoniker(vm.popString()).mutations));
}

void v_HIST_CROS(caosVM& vm) {
    vm.setResult(caosVar(knownMoniker(vm.popString()).crossovers));
}

void v_HIST_WVET(caosVM& vm) {
    vm.setResult(caosVar(int32_t(knownMoniker(vm.popString()).warpVeteran ? 1 : 0)));
}

/// HIST FIND moniker type from: the first event after `from` of that type, else -1; from -1
/// searches from the first event.
void v_HIST_FIND(caosVM& vm) {
    int32_t from = vm.popInt();
    int32_t type = vm.popInt();
    MonikerData& m = knownMoniker(vm.popString());
    // Counted in 64 bits: from + 1 must not overflow at the top of the range.
    int64_t count = static_cast<int64_t>(m.events.size());
    int32_t found = -1;
    for (int64_t n = int64_t(from) + 1; n >= 0 && n < count; n++)
        if (m.events[static_cast<size_t>(n)].type == type) {
            found = static_cast<int32_t>(n);
            break;
        }
    vm.setResult(caosVar(found));
}

/// HIST FINR moniker type from: the last event before `from` of that type, else -1; from -1
/// stands for the number of events, and a `from` past it finds nothing.
void v_HIST_FINR(caosVM& vm) {
    int32_t from = vm.popInt();
    int32_t type = vm.popInt();
    MonikerData& m = knownMoniker(vm.popString());
    // Counted in 64 bits: from - 1 must not overflow at the bottom of the range.
    int64_t count = static_cast<int64_t>(m.events.size());
    int64_t start = (from == -1 ? count : int64_t(from)) - 1;
    int32_t found = -1;
    if (start < count)
        for (int64_t n = start; n >= 0; n--)
            if (m.events[static_cast<size_t>(n)].type == type) {
                found = static_cast<int32_t>(n);
                break;
            }
    vm.setResult(caosVar(found));
}

/// HIST NEXT moniker: no record is linked to another; always "".
void v_HIST_NEXT(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(std::string()));
}

/// HIST PREV moniker: always "".
void v_HIST_PREV(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(std::string()));
}

/// OOWW moniker: the record's status; 0 for a moniker without record.
void v_OOWW(caosVM& vm) {
    std::string moniker = vm.popString();
    int32_t status = 0;
    if (world.history.hasMoniker(moniker))
        status = world.history.getMoniker(moniker).getStatus();
    vm.setResult(caosVar(status));
}

// Expressions of one event: moniker and event number.

namespace {
HistoryEvent& operandEvent(caosVM& vm, std::source_location where = std::source_location::current()) {
    auto [moniker, event] = popEventOperands(vm);
    return historyEvent(knownMoniker(moniker, where), event, where);
}
} // namespace

void v_HIST_TYPE(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).type));
}

void v_HIST_MON1(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).monikers[0]));
}

void v_HIST_MON2(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).monikers[1]));
}

void v_HIST_WTIK(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(operandEvent(vm).worldTick)));
}

/// HIST RTIM moniker event: seconds since 1970, as a 32-bit integer.
void v_HIST_RTIM(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(operandEvent(vm).realTime)));
}

/// HIST TAGE moniker event: the creature's age in ticks then; -1 when the owner was no creature.
void v_HIST_TAGE(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).tickAge));
}

void v_HIST_CAGE(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).lifeStage));
}

void v_HIST_FOTO(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).photo));
}

void v_HIST_UTXT(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).userText));
}

void v_HIST_NETU(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).networkUser));
}

void v_HIST_WNAM(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).worldName));
}

void v_HIST_WUID(caosVM& vm) {
    vm.setResult(caosVar(operandEvent(vm).worldUniqueId));
}

// The C1/C2 commands: the agent must exist, nothing is kept.

/// EVNT object.
void c_EVNT(caosVM& vm) {
    liveAgent(vm.popAgent(), "object");
}

/// RMEV object.
void c_RMEV(caosVM& vm) {
    liveAgent(vm.popAgent(), "object");
}

void c_DDE_DIED(caosVM&) {}
void c_DDE_LIVE(caosVM&) {}
void c_DDE_NEGG(caosVM&) {}
