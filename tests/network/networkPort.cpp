// The CAOS network port, spoken to by real TCP clients on the loopback interface.
#include "backends/sdl/NetworkPort.h"
#include "fileformats/creaturesException.h"
#include "network/networkClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

/// A port whose runner records each request and answers "got <request size>".
struct PortFixture : testing::Test {
    std::vector<std::string> requests;
    std::ostringstream log;
    NetworkPort port{[this](const std::string& request) {
                         requests.push_back(request);
                         return "got " + std::to_string(request.size());
                     },
                     log};

    void SetUp() override {
        port.timeLimit = 300ms;
        port.open();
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

TEST_F(PortFixture, EndSequenceSplitAcrossReadsIsFound) {
    TestClient client(port.port());
    std::thread sender([&] {
        client.send("outs 1\nrs");
        std::this_thread::sleep_for(50ms);
        client.send("cr\nouts 2\n");
    });
    port.service();
    sender.join();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "outs 1\nrscr\n");
}

TEST_F(PortFixture, EveryPendingConnectionIsServedInOnePassInOrder) {
    TestClient first(port.port()), second(port.port()), third(port.port());
    first.send("a\nrscr\n");
    second.send("bb\nrscr\n");
    third.send("ccc\nrscr\n");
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

TEST_F(PortFixture, SilentPeerIsDroppedAfterTheTimeLimitAndTheNextIsServed) {
    TestClient silent(port.port());
    TestClient next(port.port());
    next.send("x\nrscr\n");
    auto start = std::chrono::steady_clock::now();
    port.service();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(requests, std::vector<std::string>{"x\nrscr\n"});
    EXPECT_EQ(silent.readAll(), "");
    EXPECT_EQ(next.readAll(), "got 7");
    EXPECT_NE(log.str().find("Warning: no complete CAOS request within 300 ms, connection closed."),
              std::string::npos)
        << log.str();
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
