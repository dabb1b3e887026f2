// The engine's side of the network port: CAOS requests run in the game's dialect, and the SDL
// backend serving them from its per-pass housekeeping.
#include "backends/sdl/SDLBackend.h"
#include "caos/Scriptorium.h"
#include "engine/Engine.h"
#include "network/networkClient.h"
#include "world/World.h"

#include <gtest/gtest.h>

namespace {

// The engine and the world are globals that outlive a test. Setup picks the c3 dialect; teardown
// replaces the scriptorium, where a request may have installed scripts, and clears the game type
// and version.
struct EngineNetworkTest : testing::Test {
    void SetUp() override {
        engine.gametype = "c3";
        engine.version = 3;
    }
    void TearDown() override {
        world.scriptorium = std::make_unique<Scriptorium>();
        engine.gametype.clear();
        engine.version = 0;
    }
};

} // namespace

TEST_F(EngineNetworkTest, RequestsRunAsCaosAndAnswerWithTheirOutput) {
    struct Case {
        const char* request;
        std::string reply;
    };
    // rscr ends the part that runs, so the output of what follows it is missing from the last
    // reply.
    const Case cases[] = {
        {"outs \"hi\"\nrscr\n", "hi"},
        {"outv 1 outs \" \" outv 2.5\nrscr\n", "1 2.500000"},
        {"", ""},
        {"outs \"kept\"\nrscr\nouts \"never run\"\n", "kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine.runNetworkScript(c.request), c.reply) << c.request;
}

TEST_F(EngineNetworkTest, ErrorsComeBackAsExceptionTextsWithoutTheEarlierOutput) {
    std::string syntax = engine.runNetworkScript("outs \"a\" doif\nrscr\n");
    EXPECT_EQ(syntax.rfind("### EXCEPTION: ", 0), 0u) << syntax;
    EXPECT_GT(syntax.size(), std::string("### EXCEPTION: ").size()) << "the compiler's message follows";

    // The division by zero strikes after outs has already produced its text, which must not reach
    // the reply.
    std::string runtime = engine.runNetworkScript("outs \"lost\" setv va00 1 / 0\nrscr\n");
    EXPECT_EQ(runtime.rfind("### EXCEPTION: ", 0), 0u) << runtime;
    EXPECT_EQ(runtime.find("lost"), std::string::npos) << runtime;

    engine.gametype = "nonsense";
    EXPECT_EQ(engine.runNetworkScript("outs \"x\""), "### EXCEPTION: Unknown dialect nonsense");
}

TEST_F(EngineNetworkTest, EventScriptsOfARequestAreInstalled) {
    // Installing does not run the script, so its outs adds nothing to the reply.
    EXPECT_EQ(engine.runNetworkScript("scrp 2 3 4 9 outs \"x\" endm\nrscr\n"), "");
    auto installed = world.scriptorium->getScript(2, 3, 4, 9);
    ASSERT_NE(installed, nullptr);
}

TEST_F(EngineNetworkTest, RequestsAreCompiledInTheGamesDialect) {
    engine.gametype = "c1";
    engine.version = 1;
    EXPECT_EQ(engine.runNetworkScript("outs \"c1 too\"\nrscr\n"), "c1 too");
}

TEST_F(EngineNetworkTest, SDLBackendServesThePortOnEveryPassUntilShutDown) {
    SDLBackend backend;
    int port = backend.networkInit();
    EXPECT_GE(port, 20001);
    EXPECT_LE(port, 20050);

    TestClient client(port);
    client.send("outs \"hi\"\nrscr\n");
    // The client needs no thread of its own: the kernel completes the connection and buffers the
    // request before handleEvents() serves it. readAll() returns once the server closes and would
    // append a timeout mark otherwise, so the exact match also shows that the connection was
    // closed.
    backend.handleEvents();
    EXPECT_EQ(client.readAll(), "hi");

    TestClient broken(port);
    broken.send("outs \"a\" doif\nrscr\n");
    backend.handleEvents();
    EXPECT_EQ(broken.readAll().rfind("### EXCEPTION: ", 0), 0u);

    backend.shutdown();
    EXPECT_THROW(TestClient{port}, std::runtime_error);
}
