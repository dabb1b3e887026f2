// The engine object: game type, settings, backends, start-up and everything the world reads of the platform.
#pragma once

#include "backends/BackendEvent.h"
#include "caos/caosVar.h"
#include "world/Camera.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AudioBackend;
class Backend;
class peFile;

class Engine {
public:
    /// Seeds the process-wide random generator from the clock, takes the language from the
    /// user's preferences and registers the null backends.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Backend clock (ms) at the start of the last world update.
    uint32_t lasttick = 0;
    /// Durations (ms) of the last ten world updates, a ring.
    std::array<uint32_t, 10> ticktimes{};
    /// The ring slot written next, 0 to 9.
    uint32_t ticktimeindex = 0;
    /// Backend clock (ms) at the end of the previous world update.
    uint32_t lastupdateend = 0;
    /// Held flags of the keys W, A, S, D.
    std::array<bool, 4> wasdkeys{};
    /// The C1 palette: 256 red, green, blue triples; null in the other games.
    std::unique_ptr<uint8_t[]> palette;
    /// English vocabulary word to its localised form.
    std::map<std::string, std::string> wordtranslations;
    /// False with the silent option.
    bool soundenabled = true;
    /// Start up, run the bootstrap and stop without running the world.
    bool norun = false;
    /// Bootstrap files and directories from the command line, in order.
    std::vector<std::string> bootstrapfiles;
    /// Given on the command line, or the default of the game type.
    std::string gamename;
    /// Render backends by name; emptied once one is installed.
    std::map<std::string, std::shared_ptr<Backend>> possiblebackends;
    /// Audio backends by name; emptied once one is installed.
    std::map<std::string, std::shared_ptr<AudioBackend>> possibleaudiobackends;
    /// The render backend to start; every registration overwrites it.
    std::string preferredbackend = "null";
    /// The audio backend to start; every registration overwrites it.
    std::string preferredaudiobackend = "null";
    /// The C2 game's program file, read for its word list; null when not found.
    std::unique_ptr<peFile> exefile;

    /// EAME variables: they live for the whole run and are never saved.
    std::map<caosVar, caosVar, caosVarCompare> eamevariables;

    /// The installed render backend; null before start-up.
    std::shared_ptr<Backend> backend;
    /// The installed audio backend; never null after start-up.
    std::shared_ptr<AudioBackend> audio;
    /// The view in the window, alive for the whole run.
    std::shared_ptr<MainCamera> camera = std::make_shared<MainCamera>();
    /// The vocabulary word list of the old games.
    std::vector<std::string> wordlist;

    /// Ends the main loop when set.
    bool stoprequested = false;
    /// Draw the world on every tick.
    bool displayrendering = true;
    /// Run ticks without waiting for the tick interval.
    bool fastspeed = false;
    /// Draw once at the end of the next tick, then clear.
    bool displayrefresh = false;

    /// Engine generation: 1 for c1, 2 for c2, 3 for the c2e games; 0 until start-up sets it.
    int version = 0;
    /// Game type and CAOS dialect name: "c1", "c2", "c3", "cv" or "sm".
    std::string gametype;
    /// Sea-Monkeys mode: sprites come from bmp files and planes compare as signed numbers.
    bool bmpsprites = false;
    /// Two-letter language code for catalogues and word lists.
    std::string language = "en";

    /// Registers a render backend and makes it the preferred one.
    void addBackend(const std::string& name, std::shared_ptr<Backend> backend);
    /// Registers an audio backend and makes it the preferred one.
    void addAudioBackend(const std::string& name, std::shared_ptr<AudioBackend> backend);

    /// Reads the options and the data paths; false when the program should end with exit
    /// code 1 (help or version shown). Errors are thrown.
    bool readCommandLine(int argc, char** argv);
    /// Everything between the command line and the main loop; false when the program should
    /// end with exit code 0 (the norun option, after shutting down). Errors are thrown.
    bool startUp();
    /// Releases the world, then the audio backend, then the render backend.
    void shutDown();

    /// Makes the backend the engine's and starts the update timing from its clock.
    void installBackend(std::shared_ptr<Backend> backend);
    /// "My Games/" + the game name in the documents folder, created when missing.
    std::filesystem::path userDataDirectory();
    /// The user's documents folder; throws when there is no directory there.
    std::filesystem::path myDocumentsDirectory();
    void printVersion();
    /// The C1 palette and the old games' word lists.
    void loadClassicGameData();
    /// The C2 word list of one Windows language from the program file, or an empty list
    /// after a warning.
    std::vector<std::string> readExeWordList(peFile& file, uint32_t language);
    /// The localised form of a vocabulary word, or the word itself.
    std::string translateWord(const std::string& word) const;

    /// Compiles CAOS text in the game's dialect as "<network>", installs its event scripts and
    /// runs the rest; gives what it wrote, or "### EXCEPTION: " and the error's message.
    std::string runNetworkScript(const std::string& text);

    /// One pass of the main loop: the backend's housekeeping, then a world update, drawing
    /// and input when a tick is due, input alone otherwise. True when a tick was due.
    bool runTick();
    /// In fast-speed mode, with a backend without a clock, or once the clock has passed the
    /// last tick by more than the world's tick interval.
    bool tickDue();
    /// One world update, with the audio update and the timing figures PACE and RACE.
    void advanceWorld();
    /// C1's background tune: a random MU01 to MU28 at volume 0.4, following the camera.
    void playBackgroundTune();
    /// Draws when drawing is on or a single refresh was asked for.
    void renderFrame();
    /// Milliseconds until the next tick is due, never negative; the tick interval while the
    /// world is paused.
    int msUntilNextTick();
    /// Reads the backend's input events and hands them on.
    void pumpEvents();
    void handleKeyDown(int key);
    void handleKeyUp(int key);
    /// UTF-8 text typed by the player, delivered as one CP-1252 character.
    void handleTextInput(const std::string& text);
    void handleMouseMove(const BackendEvent& event);
    /// Button presses and releases, and the wheel.
    void handleMouseButton(const BackendEvent& event);
    void handleResize();
    /// Speeds the view up while arrow keys (or W, A, S, D) are held, and lets it glide to a
    /// stop after.
    void scrollFromKeys();
    /// Keyboard scrolling speed in pixels per tick, horizontal and vertical; kept between ticks.
    std::array<float, 2> scrollvelocity{};
    /// Draws the world with the main camera into the backend's main render target.
    void drawMainView();
};

/// The user's preferred interface languages, each cut to its language code ("en" of
/// "en_GB.UTF-8"), without "C" and without repeats.
std::vector<std::string> userPreferredLanguages();

/// When the program was built, as the compiler writes it ("Dec 18 2025 07:12:34"): the banner
/// and the About box both show it.
std::string buildDate();

extern Engine engine;
