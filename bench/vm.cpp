// Virtual machine throughput: a bare op loop and the SETV/ADDV loop of compiled CAOS.
#include "caosVM.h"
#include "dialect.h"

#include <benchmark/benchmark.h>

namespace {
// Handlers as the variable commands write them, reached through the bench's own dispatch
// (the real ones are not written yet).
void v_VAxx(caosVM& vm) {
    int32_t slot = vm.popInt();
    vm.push(vm.var[slot]);
}
void s_VAxx(caosVM& vm) {
    int32_t slot = vm.popInt();
    vm.var[slot] = vm.popValue();
}
void c_SETV(caosVM& vm) {
    caosVar value = vm.popValue();
    varParam v(vm);
    v.value = std::move(value);
}
void c_ADDV(caosVM& vm) {
    caosVar addend = vm.popValue();
    varParam v(vm);
    if (v->hasInt() && addend.hasInt())
        v->setInt(static_cast<int32_t>(static_cast<uint32_t>(v->getInt()) +
                                       static_cast<uint32_t>(addend.getInt())));
    else
        v->setFloat(v->getFloat() + addend.getFloat());
}

enum : int { nEmpty = 2, nADDV = 10, nREPS = 11, nSETV = 12, nVAxx = 20, nVAxxSet = 21 };

void c_REPS(caosVM& vm) {
    vm.setResult(caosVar(vm.popInt() + 1));
}

void benchDispatch(caosVM& vm, int number) {
    switch (number) {
    case nEmpty: return;
    case nADDV: return c_ADDV(vm);
    case nREPS: return c_REPS(vm);
    case nSETV: return c_SETV(vm);
    case nVAxx: return v_VAxx(vm);
    case nVAxxSet: return s_VAxx(vm);
    }
}

const cmdArgType noArgs[] = {CI_END};
// Sorted by key, as every dialect table is.
const cmdinfo table[] = {
    {nADDV, nEmpty, "cmd addv", "c_ADDV", "addv", "ADDV", "", 2, -1, noArgs, CI_COMMAND, 1},
    {nEmpty, nEmpty, "cmd repe", "c_REPE", "repe", "REPE", "", 0, 0, noArgs, CI_COMMAND, 1},
    {nREPS, nEmpty, "cmd reps", "c_REPS", "reps", "REPS", "", 1, 0, noArgs, CI_COMMAND, 1},
    {nSETV, nEmpty, "cmd setv", "c_SETV", "setv", "SETV", "", 2, -1, noArgs, CI_COMMAND, 1},
    {nVAxx, nVAxxSet, "expr vaxx", "v_VAxx", "vaxx", "VAxx", "", 0, 0, noArgs, CI_VARIABLE, 0},
    {},
};
const Dialect dialect(table, "bench");

int entry(const char* key) {
    return dialect.cmdIndex(dialect.find(key));
}

// setv va00 0 reps <count> addv va00 1 repe, as the compiler emits it.
std::shared_ptr<script> addvLoop(int count) {
    auto s = std::make_shared<script>(&dialect, "bench");
    auto emit = [&](caosOpcode code, int arg) { s->ops.emplace_back(code, arg); };
    auto variableCommand = [&](const char* cmd, int value) {
        emit(CAOS_OP_CONSTINT, 0);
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
    vm.dispatcher = &benchDispatch;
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
