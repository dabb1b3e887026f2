// The engine object: game type, settings and everything the world reads of the platform.
#pragma once

#include "Camera.h"
#include "caosVar.h"

#include <map>
#include <memory>
#include <string>

class AudioBackend;
class Backend;

class Engine {
public:
    /// Seeds the process-wide random generator from the clock.
    Engine();

    /// Game type and CAOS dialect name: "c1", "c2", "c3", "cv" or "sm".
    std::string gametype;
    /// Engine generation: 1 for c1, 2 for c2, 3 for the c2e games; 0 until start-up sets it.
    int version = 0;
    /// Sea-Monkeys mode: sprites come from bmp files and planes compare as signed numbers.
    bool bmpsprites = false;
    /// Two-letter language code for catalogues and word lists.
    std::string language = "en";
    std::string gamename;

    /// EAME variables: they live for the whole run and are never saved.
    std::map<caosVar, caosVar, caosVarCompare> eamevariables;

    /// Draw the world on every tick.
    bool displayrendering = true;
    /// Run ticks without waiting for the tick interval.
    bool fastspeed = false;
    /// Draw once at the end of the next tick, then clear.
    bool displayrefresh = false;
    /// Ends the main loop when set.
    bool stoprequested = false;

    /// The installed render backend; null before start-up.
    std::shared_ptr<Backend> backend;
    /// The installed audio backend; never null after start-up.
    std::shared_ptr<AudioBackend> audio;
    /// The view in the window, alive for the whole run.
    std::shared_ptr<MainCamera> camera = std::make_shared<MainCamera>();
};

extern Engine engine;
