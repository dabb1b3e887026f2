// The CAOS network port's cost to the main loop: one `service` pass with idle connections open,
// and a request answered while they wait.
#include "backends/sdl/NetworkPort.h"
#include "network/networkClient.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

/// A port with `idle` connections accepted that send nothing, kept open for the whole run.
struct PortWithIdlePeers {
    int answered = 0;
    NetworkPort port{[this](const std::string&) {
                         answered++;
                         return std::string("1");
                     },
                     std::cerr};
    std::vector<std::unique_ptr<TestClient>> idle;

    explicit PortWithIdlePeers(int count) {
        port.timeLimit = std::chrono::hours(1);
        port.open();
        for (int i = 0; i < count; i++)
            idle.push_back(std::make_unique<TestClient>(port.port()));
        while (port.openConnections() < size_t(count))
            port.service();
    }
};

void BM_PortPassWithIdleConnections(benchmark::State& state) {
    PortWithIdlePeers peers(int(state.range(0)));
    for (auto _ : state)
        peers.port.service();
    if (peers.port.openConnections() != size_t(state.range(0)))
        state.SkipWithError("an idle connection was closed");
}
BENCHMARK(BM_PortPassWithIdleConnections)->Arg(0)->Arg(10)->Arg(200);

void BM_PortRequestAmongIdleConnections(benchmark::State& state) {
    PortWithIdlePeers peers(int(state.range(0)));
    for (auto _ : state) {
        TestClient client(peers.port.port());
        client.send("outv 1\nrscr\n");
        int before = peers.answered;
        while (peers.answered == before)
            peers.port.service();
        if (client.readAll() != "1")
            state.SkipWithError("wrong reply");
    }
}
// A fixed count, so that the connections left in TIME_WAIT do not use up the local ports.
BENCHMARK(BM_PortRequestAmongIdleConnections)->Arg(0)->Arg(10)->Arg(200)->Iterations(1000);

} // namespace

BENCHMARK_MAIN();
