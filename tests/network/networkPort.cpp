// The CAOS network port, spoken to by real TCP clients on the loopback interface.
#include "backends/sdl/NetworkPort.h"
#include "fileformats/creaturesException.h"
#include "network/networkClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

/// A port whose runner records each request and answers "got <request size>", followed by
/// `bigReply` for a request that starts with "big".
struct PortFixture : testing::Test {
    std::vector<std::string> requests;
    std::string bigReply;
    std::ostringstream log;
    NetworkPort port{[this](const std::string& request) {
                         requests.push_back(request);
                         std::string reply = "got " + std::to_string(request.size());
                         return request.starts_with("big") ? reply + bigReply : reply;
                     },
                     log};

    void SetUp() override {
        port.timeLimit = 300ms;
        port.open();
    }

    /// Calls `service` until `done` holds, pausing a millisecond between calls; the number of
    /// calls it took, or -1 when `done` still failed after `limit`.
    int servedUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (int calls = 1;; calls++) {
            port.service();
            if (done())
                return calls;
            if (std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(1ms);
        }
    }
};

} // namespace

TEST_F(PortFixture, ListensOnTheFirstFreePortOfTheRangeOnLoopbackOnly) {
    EXPECT_GE(port.port(), 20001);
    EXPECT_LE(port.port(), 20050);
    NetworkPort second{[](const std::string&) { return std::string(); }, log};
    EXPECT_EQ(second.open(), port.port() + 1) << "a second engine takes the next port";

    // Find the listening socket's address by connecting and asking the peer's name.
    TestClient client(port.port());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(getpeername(client.socket, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(PortFixture, FailsWhenEveryPortOfTheRangeIsTaken) {
    NetworkPort other{[](const std::string&) { return std::string(); }, log};
    try {
        other.open(port.port(), port.port());
        FAIL() << "opened a port that is taken";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "Failed to open a port to listen on.");
    }
    EXPECT_FALSE(other.isOpen());
}

TEST_F(PortFixture, RequestEndsAtTheFirstEndSequenceAndGetsTheReply) {
    TestClient client(port.port());
    client.send("outs \"hi\"\nrscr\nouts \"not part of it\"\n");
    port.service();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "outs \"hi\"\nrscr\n");
    EXPECT_EQ(client.readAll(), "got 15");
}

TEST_F(PortFixture, RequestWithoutTheEndSequenceIsServedWhenThePeerStopsSending) {
    for (const char* sent : {"outs \"x\"\nRSCR\n", "rscr", ""}) {
        SCOPED_TRACE(sent);
        requests.clear();
        TestClient client(port.port());
        client.send(sent);
        client.stopSending();
        port.service();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], sent);
        EXPECT_EQ(client.readAll(), "got " + std::to_string(std::string(sent).size()));
    }
}

TEST_F(PortFixture, RequestSplitAcrossPassesIsKeptAndRunOnce) {
    // The split falls inside the end sequence, so it is found across the two reads too.
    TestClient client(port.port());
    client.send("outs 1\nrs");
    port.service();
    EXPECT_TRUE(requests.empty()) << "half a request is not run";
    EXPECT_EQ(port.openConnections(), 1u);
    EXPECT_FALSE(client.hasEnded());

    client.send("cr\nouts 2\n");
    port.service();
    port.service();
    EXPECT_EQ(requests, std::vector<std::string>{"outs 1\nrscr\n"});
    EXPECT_EQ(client.readAll(), "got 12");
    port.service();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(port.openConnections(), 0u);
}

// A pass spends a few milliseconds at most, so on a busy machine the three may take more than
// one pass; they are still served in the order they connected.
TEST_F(PortFixture, EveryPendingConnectionIsServedInOrder) {
    TestClient first(port.port()), second(port.port()), third(port.port());
    first.send("a\nrscr\n");
    second.send("bb\nrscr\n");
    third.send("ccc\nrscr\n");
    for (int pass = 0; pass < 100 && requests.size() < 3; pass++)
        port.service();
    EXPECT_EQ(requests, (std::vector<std::string>{"a\nrscr\n", "bb\nrscr\n", "ccc\nrscr\n"}));
    EXPECT_EQ(first.readAll(), "got 7");
    EXPECT_EQ(third.readAll(), "got 9");
}

TEST_F(PortFixture, ServingWithNothingPendingReturnsAtOnce) {
    auto start = std::chrono::steady_clock::now();
    port.service();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_TRUE(requests.empty());
}

TEST_F(PortFixture, PeerThatIsNot127001IsRefusedWithAConsoleLine) {
    TestClient stranger(port.port(), "127.0.0.2");
    stranger.send("outs \"hi\"\nrscr\n");
    port.service();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(log.str(), "Someone tried connecting via non-localhost address! IP: 127.0.0.2\n");
    EXPECT_EQ(stranger.readAll(), "");
}

TEST_F(PortFixture, SilentOrHalfSentPeerIsClosedUnansweredAfterTheTimeLimitWhileOthersAreServed) {
    port.timeLimit = 50ms;
    for (const char* sent : {"", "outs 1\nrs"}) {
        SCOPED_TRACE(sent);
        requests.clear();
        log.str("");
        auto start = std::chrono::steady_clock::now();
        TestClient slow(port.port());
        slow.send(sent);
        TestClient next(port.port());
        next.send("x\nrscr\n");

        port.service();
        EXPECT_EQ(requests, std::vector<std::string>{"x\nrscr\n"})
            << "served without waiting for the slow one";
        EXPECT_EQ(next.readAll(), "got 7");
        EXPECT_FALSE(slow.hasEnded());

        ASSERT_NE(servedUntil([&] { return slow.hasEnded(); }), -1) << "the slow peer is never closed";
        EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms) << "closed before its time was up";
        EXPECT_EQ(slow.readAll(), "");
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(port.openConnections(), 0u);
        EXPECT_EQ(log.str(), "Warning: no more of the CAOS request within 50 ms, connection closed after " +
                                 std::to_string(std::string(sent).size()) + " bytes.\n");
    }
}

TEST_F(PortFixture, RequestArrivingSlowlyButSteadilyIsServedWhole) {
    // Each piece comes well within the limit of the one before; the whole takes several limits.
    port.timeLimit = 300ms;
    TestClient client(port.port());
    std::string sent;
    std::thread sender([&] {
        for (int i = 0; i < 12; i++) {
            std::string piece = "outv " + std::to_string(i) + "\n";
            client.send(piece);
            sent += piece;
            std::this_thread::sleep_for(100ms);
        }
        client.send("rscr\n");
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(servedUntil([&] { return !requests.empty(); }, 20s), -1);
    auto took = std::chrono::steady_clock::now() - start;
    sender.join();
    ASSERT_EQ(requests.size(), 1u) << log.str();
    EXPECT_EQ(requests[0], sent + "rscr\n");
    EXPECT_GE(took, 1000ms) << "the request took several time limits to arrive";
    EXPECT_EQ(client.readAll(), "got " + std::to_string(requests[0].size()));
    EXPECT_EQ(log.str(), "");
}

TEST_F(PortFixture, TenIdleConnectionsDoNotHoldUpARequestOnAnEleventh) {
    port.timeLimit = 10s;
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 10; i++)
        idle.push_back(std::make_unique<TestClient>(port.port()));
    port.service();
    EXPECT_TRUE(requests.empty());

    TestClient client(port.port());
    client.send("outv 1\nrscr\n");
    // Every call moves at least one connection on, so eleven calls reach the eleventh.
    int calls = servedUntil([&] { return !requests.empty(); });
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 11);
    EXPECT_EQ(client.readAll(), "got 12");
    EXPECT_EQ(requests, std::vector<std::string>{"outv 1\nrscr\n"});
    EXPECT_EQ(port.openConnections(), 10u) << "the idle ones wait on for their requests";
    for (const auto& waiting : idle)
        EXPECT_FALSE(waiting->hasEnded());

    // An idle one that speaks up later is served like any other.
    idle[4]->send("late\nrscr\n");
    EXPECT_NE(servedUntil([&] { return requests.size() == 2; }), -1);
    EXPECT_EQ(idle[4]->readAll(), "got 10");
    EXPECT_EQ(port.openConnections(), 9u);
}

namespace {

/// A reply of `size` bytes that shows where a byte of it lies, so that a lost or repeated
/// stretch cannot go unnoticed.
std::string numberedReply(size_t size) {
    std::string reply;
    reply.reserve(size + 16);
    for (size_t i = 0; reply.size() < size; i++)
        reply += std::to_string(i) + ",";
    reply.resize(size);
    return reply;
}

/// Reads from the client up to `limit` bytes, or until the server closes, `piece` bytes at a
/// time with a pause after each.
std::string readSteadily(const TestClient& client, size_t limit, size_t piece,
                         std::chrono::milliseconds pause) {
    std::string got;
    std::vector<char> buffer(piece);
    while (got.size() < limit) {
        ssize_t n = recv(client.socket, buffer.data(), std::min(piece, limit - got.size()), 0);
        if (n <= 0)
            break;
        got.append(buffer.data(), size_t(n));
        std::this_thread::sleep_for(pause);
    }
    return got;
}

} // namespace

TEST_F(PortFixture, LongReplyReadSlowlyButSteadilyArrivesWhole) {
    port.timeLimit = 500ms;
    // Far more than the socket buffers of both ends hold, so most of it waits in the port.
    bigReply = numberedReply(32 * 1024 * 1024);
    const std::string fullReply = "got 9" + bigReply;
    TestClient reader(port.port());
    reader.send("big\nrscr\n");
    std::string got;
    std::chrono::steady_clock::duration took{};
    std::thread client([&] {
        auto start = std::chrono::steady_clock::now();
        got = readSteadily(reader, fullReply.size() + 1, 64 * 1024, 3ms);
        took = std::chrono::steady_clock::now() - start;
    });
    EXPECT_NE(servedUntil([&] { return !requests.empty() && port.openConnections() == 0; }, 120s), -1);
    client.join();
    EXPECT_EQ(requests, std::vector<std::string>{"big\nrscr\n"});
    EXPECT_EQ(got.size(), fullReply.size());
    EXPECT_TRUE(got == fullReply) << "the reply arrived changed";
    EXPECT_GE(took, 1000ms) << "reading took two time limits at least";
    EXPECT_EQ(log.str(), "");
}

TEST_F(PortFixture, ReplyThatThePeerStopsReadingIsDroppedAfterTheLimitWithALineWithoutHoldingOthers) {
    port.timeLimit = 1s;
    bigReply = numberedReply(32 * 1024 * 1024);
    const std::string fullReply = "got 9" + bigReply;
    TestClient reader(port.port());
    reader.send("big\nrscr\n");
    port.service();
    EXPECT_EQ(requests, std::vector<std::string>{"big\nrscr\n"});
    EXPECT_EQ(port.openConnections(), 1u);
    // The peer takes the first megabyte, which the port goes on sending, then stops reading.
    std::string got;
    std::atomic<bool> read{false};
    std::thread client([&] {
        got = readSteadily(reader, 1024 * 1024, 64 * 1024, 0ms);
        read = true;
    });
    EXPECT_NE(servedUntil([&] { return read.load(); }), -1);
    client.join();
    ASSERT_EQ(got.size(), 1024u * 1024);
    auto stopped = std::chrono::steady_clock::now();

    TestClient other(port.port());
    other.send("x\nrscr\n");
    ASSERT_NE(servedUntil([&] { return requests.size() == 2; }), -1);
    EXPECT_EQ(other.readAll(), "got 7");
    EXPECT_EQ(port.openConnections(), 1u) << "the unread reply is still being sent";

    ASSERT_NE(servedUntil([&] { return port.openConnections() == 0; }), -1);
    // The port may have handed over its last bytes just before the reading stopped.
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, 900ms) << "dropped before the limit";
    EXPECT_EQ(requests.size(), 2u) << "a request runs once however long its reply takes";
    // What the port had handed over before it gave up still arrives, then the end.
    got += reader.readAll(20s);
    EXPECT_TRUE(fullReply.starts_with(got)) << got.substr(0, 20);
    EXPECT_LT(got.size(), fullReply.size());
    EXPECT_EQ(log.str(),
              "Warning: nothing more of the CAOS reply taken within 1000 ms, connection closed after " +
                  std::to_string(got.size()) + " of " + std::to_string(fullReply.size()) + " bytes.\n");
}

TEST_F(PortFixture, ConnectionsBeyondTheOpenLimitAreClosedAtOnce) {
    port.timeLimit = 10s;
    std::vector<std::unique_ptr<TestClient>> idle;
    for (size_t i = 0; i < NetworkPort::maxOpenConnections; i++)
        idle.push_back(std::make_unique<TestClient>(port.port()));
    ASSERT_NE(servedUntil([&] { return port.openConnections() == NetworkPort::maxOpenConnections; }), -1);

    TestClient turnedAway(port.port());
    turnedAway.send("x\nrscr\n");
    EXPECT_NE(servedUntil([&] { return turnedAway.hasEnded(); }), -1);
    EXPECT_EQ(port.openConnections(), NetworkPort::maxOpenConnections);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(idle.front()->hasEnded());
    EXPECT_FALSE(idle.back()->hasEnded());

    // Once one of them has gone, a new peer is served again.
    idle.front()->stopSending();
    ASSERT_NE(servedUntil([&] { return requests.size() == 1; }), -1);
    EXPECT_EQ(requests[0], "");
    TestClient next(port.port());
    next.send("y\nrscr\n");
    ASSERT_NE(servedUntil([&] { return requests.size() == 2; }), -1);
    EXPECT_EQ(next.readAll(), "got 7");
}

TEST_F(PortFixture, ClosingThePortClosesItsOpenConnectionsUnanswered) {
    TestClient half(port.port());
    half.send("outs 1\n");
    TestClient idle(port.port());
    port.service();
    EXPECT_EQ(port.openConnections(), 2u);
    port.close();
    EXPECT_EQ(port.openConnections(), 0u);
    EXPECT_EQ(half.readAll(), "");
    EXPECT_EQ(idle.readAll(), "");
    EXPECT_TRUE(requests.empty());
}

TEST_F(PortFixture, OversizedRequestIsClosedUnanswered) {
    port.sizeLimit = 1000;
    TestClient client(port.port());
    client.send(std::string(1500, ' '));
    port.service();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(client.readAll(), "");
    EXPECT_NE(log.str().find("longer than 1000 bytes"), std::string::npos) << log.str();
}

TEST_F(PortFixture, ClosedPortServesNothingAndRefusesConnections) {
    int number = port.port();
    port.close();
    EXPECT_EQ(port.port(), -1);
    port.service();
    EXPECT_THROW(TestClient{number}, std::runtime_error);
}
