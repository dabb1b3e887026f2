// Virtual machine throughput: a bare op loop and the SETV/ADDV loop of compiled CAOS.
#include "caosVM.h"
#include "dialect.h"

#include <benchmark/benchmark.h>

namespace {
const Dialect& c3() {
    return *findDialect("c3");
}

int entry(const char* key) {
    return c3().cmdIndex(c3().find(key));
}

// setv va00 0 reps <count> addv va00 1 repe, as the compiler emits it for c3.
std::shared_ptr<script> addvLoop(int count) {
    auto s = std::make_shared<script>(&c3(), "bench");
    auto emit = [&](caosOpcode code, int arg) { s->ops.emplace_back(code, arg); };
    auto variableCommand = [&](const char* cmd, int value) {
        emit(CAOS_OP_CONSTINT, s->mapVA(0));
        emit(CAOS_OP_PUSH_AUX, 0);
        emit(CAOS_OP_CMD, entry("expr vaxx"));
        emit(CAOS_OP_CONSTINT, value);
        emit(CAOS_OP_CMD, entry(cmd));
        emit(CAOS_OP_RESTORE_AUX, 1);
        emit(CAOS_OP_CMD_SAVE, entry("expr vaxx"));
        emit(CAOS_OP_YIELD, 1);
    };
    variableCommand("cmd setv", 0);
    emit(CAOS_OP_CONSTINT, count);
    emit(CAOS_OP_CMD, entry("cmd reps"));
    emit(CAOS_OP_YIELD, 1);
    int jump = s->opCount();
    emit(CAOS_OP_JMP, 0);
    int body = s->opCount();
    variableCommand("cmd addv", 1);
    s->ops[static_cast<size_t>(jump)].setArgument(s->opCount());
    emit(CAOS_OP_DECJNZ, body);
    emit(CAOS_OP_CMD, entry("cmd repe"));
    emit(CAOS_OP_YIELD, 1);
    s->link();
    return s;
}

// Iterations per run: just under the op limit of one runEntirely.
constexpr int loopCount = 100000;

void VM_AddvLoop(benchmark::State& state) {
    caosVM vm{AgentRef()};
    auto s = addvLoop(loopCount);
    int64_t ops = 0, iterations = 0;
    for (auto _ : state) {
        vm.runEntirely(s);
        ops += vm.runops;
        iterations += loopCount;
    }
    // The script's own STOP clears VA00, so check the op count instead: every pass of
    // the body is 9 ops, and the rest of the script 17.
    if (vm.runops != 17 + 9 * loopCount)
        state.SkipWithError("the loop ran the wrong number of ops");
    state.counters["ops"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
    state.counters["loop iterations"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}
BENCHMARK(VM_AddvLoop)->Unit(benchmark::kMillisecond);

// A counted loop whose body is one op: NOP, or CMD of the c3 table's "new:" keyword, whose
// handler is the empty one, through the real dispatch.
void VM_DecjnzLoop(benchmark::State& state) {
    caosVM vm{AgentRef()};
    const Dialect* c3 = findDialect("c3");
    auto s = std::make_shared<script>(c3, "bench");
    s->ops.emplace_back(CAOS_OP_CONSTINT, 400000);
    if (state.range(0))
        s->ops.emplace_back(CAOS_OP_CMD, c3->cmdIndex(c3->find("cmd new:")));
    else
        s->ops.emplace_back(CAOS_OP_NOP, 0);
    s->ops.emplace_back(CAOS_OP_DECJNZ, 2);
    s->link();
    int64_t ops = 0;
    for (auto _ : state) {
        vm.runEntirely(s);
        ops += vm.runops;
    }
    state.counters["ops"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
}
BENCHMARK(VM_DecjnzLoop)->ArgName("cmd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
