// The bramvel program's entry point: banner, backends, command line, start-up, main loop, shutdown.
#include "backends/AudioBackend.h"
#include "backends/Backend.h"
#include "backends/qtgui/QtBackend.h"
#include "backends/sdl/SDLBackend.h"
#include "backends/sdl/SDLMixerBackend.h"
#include "engine/Engine.h"
#include "engine/platform.h"

#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    try {
        std::cout << "bramvel (development build), built " << buildDate() << "\n"
                  << "An engine for the Creatures games.\n"
                  << std::endl;

        // The last registration is the default: the Qt window, then SDL_mixer for sound.
        engine.addBackend("sdl", std::make_shared<SDLBackend>());
        engine.addBackend("qt", std::make_shared<QtBackend>());
        engine.addAudioBackend("sdlmixer", std::make_shared<SDLMixerBackend>());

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
        // Only the sound output is closed: its mixing thread would otherwise go on calling the
        // music hook while the program's objects are destroyed on the way out.
        if (engine.audio)
            engine.audio->shutdown();
        platform::showFatalError("bramvel - Fatal exception encountered:", e.what());
        return 1;
    }
}
