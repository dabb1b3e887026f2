// Input from SDL's event queue through the engine's pump to agents' event scripts, run in CAOS.
#include "backends/sdlFixture.h"
#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/World.h"

#include <sstream>

namespace {

// Checks which event scripts an agent runs, and with which parameters, when hand-built SDL events
// enter the queue. SetUp compiles one printing script per event number and creates the agent that
// runs them; deliver then carries one event through pump and world ticks and hands back the
// printed text. The engine and world are globals, so TearDown empties what SetUp filled before the
// SDL backend shuts down.
struct SDLInputTest : SDLFixture {
    std::shared_ptr<Agent> agent;

    void SetUp() override {
        SDLFixture::SetUp();
        engine.gametype = "c3";
        engine.version = 3;
        // The fixture owns the backend as a plain member, so this pointer's deleter does nothing.
        engine.backend = std::shared_ptr<Backend>(&backend, [](Backend*) {});
        // Each script prints its event number, _P1_ and _P2_, one line each.
        std::string scripts;
        for (int event : {73, 75, 76, 77, 78, 79, 123})
            scripts += "scrp 2 2 0 " + std::to_string(event) + " dbg: outv " + std::to_string(event) +
                       " dbg: outv _p1_ dbg: outv _p2_ endm ";
        caosCompiler compiler("c3", "input.cos");
        std::istringstream in(scripts);
        compiler.parse(in);
        compiler.installScripts();
        agent = std::make_shared<Agent>(2, 2, 1);
        agent->finishInit();
    }
    void TearDown() override {
        agent.reset();
        world.shutdown();
        world.scriptEventQueue.clear();
        world.scriptorium = std::make_unique<Scriptorium>();
        world.variables.clear();
        engine.backend.reset();
        engine.stoprequested = false;
        engine.gametype.clear();
        engine.version = 0;
        SDLFixture::TearDown();
    }

    /// Pushes one SDL event, pumps and ticks until the script is done; what the agent's script printed, one
    /// line per value.
    std::string deliver(SDL_Event event) {
        EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        testing::internal::CaptureStdout();
        engine.pumpEvents();
        // The script may take more than one time slice.
        for (int tick = 0; tick < 5; tick++)
            world.tick();
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(SDLInputTest, SDLEventsRunTheAgentsInputScriptsWithTheirParameters) {
    agent->imsk = 1 | 4 | 8 | 16 | 32 | 64;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // SDL numbers this scancode 79, but the script receives 39: keys are translated on the way.
    key.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    EXPECT_EQ(deliver(key), "73\n39\n0\n");

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    EXPECT_EQ(deliver(motion), "75\n30.000000\n40.000000\n");

    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    // Buttons are renumbered too: SDL's right button 3 arrives as 2, and its middle button 2 as 4.
    press.button.button = SDL_BUTTON_RIGHT;
    EXPECT_EQ(deliver(press), "76\n2\n0\n");
    press.type = SDL_MOUSEBUTTONUP;
    press.button.button = SDL_BUTTON_MIDDLE;
    EXPECT_EQ(deliver(press), "77\n4\n0\n");

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    EXPECT_EQ(deliver(wheel), "78\n-120\n0\n");
    // Only the direction counts, with its sign reversed: -2 gives 120, not 240.
    wheel.wheel.y = -2;
    EXPECT_EQ(deliver(wheel), "78\n120\n0\n");

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // These two UTF-8 bytes are U+00E9, 233, which as a signed byte is 233 - 256 = -23.
    std::strcpy(text.text.text, "\xc3\xa9");
    EXPECT_EQ(deliver(text), "79\n-23\n0\n");
}

TEST_F(SDLInputTest, WindowResizeReachesAgentsWithoutAnInputMask) {
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_RESIZED;
    resize.window.data1 = 640;
    resize.window.data2 = 480;
    // The script gets zeros, not the new size, which has to be read from the render target.
    EXPECT_EQ(deliver(resize), "123\n0\n0\n");
    EXPECT_EQ(backend.getMainRenderTarget()->getWidth(), 640u);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_EQ(deliver(key), "") << "a key needs the input mask";
}
