// The bramvel program's entry point: banner, backends, command line, start-up, main loop, shutdown.
#include "backends/Backend.h"
#include "backends/sdl/SDLBackend.h"
#include "engine/Engine.h"
#include "engine/platform.h"

#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    try {
        std::cout << "bramvel (development build), built " __DATE__ " " __TIME__ "\n"
                  << "An engine for the Creatures games.\n"
                  << std::endl;

        // The last registration is the default. This build has no Qt window and no SDL_mixer
        // sound, so the SDL window is the default backend and sound is off unless a later
        // build registers an audio backend here.
        engine.addBackend("sdl", std::make_shared<SDLBackend>());

        if (!engine.readCommandLine(argc, argv))
            return 1;
        // From here on Ctrl-C and SIGTERM let the main loop stop and shut the engine down.
        platform::catchStopSignals();
        if (!engine.startUp())
            return 0;
        int result = engine.backend->run(argc, argv);
        engine.shutDown();
        return result;
    } catch (const std::exception& e) {
        platform::showFatalError("bramvel - Fatal exception encountered:", e.what());
        return 1;
    }
}
