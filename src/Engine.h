// The engine object: game type, settings and everything the world reads of the platform.
#pragma once

#include "backends/BackendEvent.h"
#include "caosVar.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Backend;
class peFile;

class Engine {
public:
    /// Seeds the process-wide random generator from the clock.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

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
    /// Held flags of the keys W, A, S, D.
    std::array<bool, 4> wasdkeys{};
    /// The C1 palette: 256 red, green, blue triples; null in the other games.
    std::unique_ptr<uint8_t[]> palette;
    /// English vocabulary word to its localised form.
    std::map<std::string, std::string> wordtranslations;
    /// The C2 game's program file, read for its word list; null when not found.
    std::unique_ptr<peFile> exefile;
    /// The vocabulary word list of the old games.
    std::vector<std::string> wordlist;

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
};

extern Engine engine;
