// The global engine object: construction, backend registration, the command line and the user's directories.
#include "engine/Engine.h"

#include "backends/AudioBackend.h"
#include "backends/Backend.h"
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "engine/platform.h"
#include "fileformats/creaturesException.h"
#include "fileformats/directoryIndex.h"
#include "fileformats/peFile.h"
#include "world/Random.h"
#include "world/SFCFile.h"
#include "world/World.h"

#include <algorithm>
#include <chrono>
#include <cxxopts.hpp>
#include <fmt/format.h>
#include <fstream>
#include <iostream>

// Takes the program from its command line to a running world, then drives that world tick by tick.
// Backends have to be registered by name first, because readCommandLine offers those names as
// choices and startUp picks one of each kind before emptying both maps. readCommandLine leaves its
// settings in the engine and the data directories in the world, and startUp works from them. After
// that, runTick asks tickDue whether to advance and draw, while msUntilNextTick works out the
// remaining wait from the same lasttick. shutDown ends the world before the audio and display
// backends.
Engine engine;

Engine::Engine() {
    std::vector<std::string> languages = userPreferredLanguages();
    // With no preferred language reported, the member keeps the value it already had.
    if (!languages.empty())
        language = languages.front();
    auto now = std::chrono::system_clock::now().time_since_epoch();
    seedRandom(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    // The null backends are registered first, so any backend added later replaces them as the
    // preferred one.
    addBackend("null", std::make_shared<NullBackend>());
    addAudioBackend("null", std::make_shared<NullAudioBackend>());
}

Engine::~Engine() = default;

// Reduces locale names to bare language codes, in order of preference and without duplicates.
std::vector<std::string> userPreferredLanguages() {
    std::vector<std::string> languages;
    for (std::string name : platform::preferredLanguageNames()) {
        // Each pass cuts at the first such separator: "en_GB.UTF-8" becomes "en_GB.UTF", then
        // "en". A name without the separator stays whole, because substr accepts npos as a length.
        for (char separator : {'-', '_', '.'})
            name = name.substr(0, name.find(separator));
        // The C locale names no language. The test comes after the cutting, so "C.UTF-8" is
        // dropped too.
        if (name == "C" || std::find(languages.begin(), languages.end(), name) != languages.end())
            continue;
        languages.push_back(name);
    }
    return languages;
}

std::string buildDate() {
    return __DATE__ " " __TIME__;
}

// The backend registered last becomes the default choice, which the command line can still
// override. Registering a name again replaces its earlier entry.
void Engine::addBackend(const std::string& name, std::shared_ptr<Backend> b) {
    preferredbackend = name;
    possiblebackends[name] = std::move(b);
}

void Engine::addAudioBackend(const std::string& name, std::shared_ptr<AudioBackend> b) {
    preferredaudiobackend = name;
    possibleaudiobackends[name] = std::move(b);
}

// The backend must already be initialised, as its clock is read at once. That reading gives the
// first world.race a starting point.
void Engine::installBackend(std::shared_ptr<Backend> b) {
    backend = std::move(b);
    lastupdateend = backend->ticks();
}

void Engine::printVersion() {
    std::cout << "bramvel development build" << std::endl;
}

namespace {
template <typename Map>
std::string registeredNames(const Map& backends) {
    std::string names;
    for (const auto& [name, b] : backends)
        names += (names.empty() ? "" : ", ") + name;
    return names;
}
} // namespace

// Returns false when help or the version was printed and there is nothing to start. Options bound
// to a member write straight into it during parsing, so an option that is not given leaves the
// member's default. Bad paths or names throw creaturesException.
bool Engine::readCommandLine(int argc, char** argv) {
    cxxopts::Options options("bramvel");
    cxxopts::OptionAdder add = options.add_options();
    add("h,help", "Display help on command-line options");
    add("V,version", "Display bramvel version");
    add("s,silent", "Disable all sounds");
    add("l,language", "Select the language; default is '" + language + "'",
        cxxopts::value<std::string>(language));
    add("k,backend",
        "Select the backend (options: " + registeredNames(possiblebackends) + "); default is " +
            preferredbackend,
        cxxopts::value<std::string>(preferredbackend));
    add("o,audiobackend",
        "Select the audio backend (options: " + registeredNames(possibleaudiobackends) + "); default is " +
            preferredaudiobackend,
        cxxopts::value<std::string>(preferredaudiobackend));
    // Data and bootstrap paths are collected from every occurrence below, not through a list
    // option, which would split a path at its commas.
    add("d,data-path", "Sets or adds a path to a data directory", cxxopts::value<std::string>());
    add("b,bootstrap", "Sets or adds a path or COS file to bootstrap from", cxxopts::value<std::string>());
    add("g,gametype",
        "Set the game type (options: c1, c2, c3, cv, sm); if unspecified the engine will try to detect it "
        "automatically or fall back to c3",
        cxxopts::value<std::string>(gametype));
    add("m,gamename", "Set the game name", cxxopts::value<std::string>(gamename));
    add("n,norun", "Don't run the game, just execute scripts");
    add("a,autokill", "Enable autokill");
    add("autostop", "Enable autostop (or disable it, for CV)");

    cxxopts::ParseResult result = options.parse(argc, argv);

    soundenabled = result.count("silent") == 0;
    norun = result.count("norun") != 0;

    if (result.count("help")) {
        std::cout << options.help() << std::endl;
        return false;
    }
    if (result.count("version")) {
        printVersion();
        return false;
    }

    if (result.count("autokill"))
        world.autoKill = true;
    if (result.count("autostop"))
        world.autoStop = true;

    // These are gathered separately so that an empty list can be told apart and given a fallback
    // before any path is checked.
    std::vector<std::string> datapaths;
    for (const cxxopts::KeyValue& argument : result.arguments()) {
        if (argument.key() == "data-path")
            datapaths.push_back(argument.value());
        else if (argument.key() == "bootstrap")
            bootstrapfiles.push_back(argument.value());
    }

    // The platform's folder picker comes first and ./data second. Either result still goes through
    // the existence check below, so a missing ./data ends in an exception.
    if (datapaths.empty()) {
        if (std::optional<std::filesystem::path> chosen = platform::pickDataFolder()) {
            datapaths.push_back(chosen->string());
        } else {
            std::cout
                << "Warning: No data path specified, trying default of './data', see --help if you need "
                   "to specify one."
                << std::endl;
            datapaths.push_back("./data");
        }
    }

    for (const std::string& path : datapaths) {
        if (!std::filesystem::exists(path))
            throw creaturesException("data path '" + path + "' doesn't exist");
        // Start-up moves into the program's directory; a path given relative to where the
        // user started the program must keep naming the same directory.
        world.dataDirectories.push_back(std::filesystem::absolute(path));
    }
    // An empty argument is passed on unchanged, and the existence tests in startUp then turn it
    // down: with a warning for version 3, with an exception for C1 and C2.
    for (std::string& path : bootstrapfiles) {
        if (!path.empty())
            path = std::filesystem::absolute(path).string();
    }

    // The name becomes a single directory name in userDataDirectory, so separators and characters
    // that Windows forbids in file names are refused. An empty name passes here and gets its
    // default in startUp.
    for (char c : std::string("\\/:*?\"<>|")) {
        if (gamename.find(c) != std::string::npos)
            throw creaturesException(std::string("The character ") + c + " is not valid in a gamename.");
    }
    return true;
}

// This directory is only looked up and never created; if it is missing, the exception ends the
// attempt.
std::filesystem::path Engine::myDocumentsDirectory() {
    std::filesystem::path documents = platform::documentsDirectory();
    if (!std::filesystem::is_directory(documents))
        throw creaturesException("Windows reported that your My Documents folder is at '" +
                                 documents.string() + "' but there's no directory there!");
    return documents;
}

namespace {
/// Creates the directory when nothing is there; throws `message` when a file is in the way.
void ensureDirectory(const std::filesystem::path& directory, const std::string& message) {
    // create_directory makes one level only, so the parent must exist already. The directory index
    // is told of the new entry because it did not come from a scan.
    if (!std::filesystem::exists(directory)) {
        std::filesystem::create_directory(directory);
        directoryIndex().noteChanged(directory);
    } else if (!std::filesystem::is_directory(directory))
        throw creaturesException(message);
}
} // namespace

// Creates "My Games" and then the game's own directory inside it, in that order because each step
// makes a single level. gamename must be settled before the call, since it is the last part of the
// path.
std::filesystem::path Engine::userDataDirectory() {
    std::filesystem::path base = myDocumentsDirectory().string() + "/My Games";
    ensureDirectory(base, "Your bramvel data directory " + base.string() +
                              " is a file, not a directory. That's bad.");
    std::filesystem::path dir = base.string() + "/" + gamename;
    ensureDirectory(dir, "Your bramvel game data directory " + dir.string() +
                             " is a file, not a directory. That's bad.");
    return dir;
}

namespace {
/// A file in the data directories that marks a game, in the order they are tried; c3 is
/// what is left.
struct GameMarker {
    // Looked up through world.findDataFile; a non-empty result counts as found.
    const char* file;
    // Must be one of the names that startUp's version chain accepts, or start-up throws.
    const char* gametype;
    // Completes the console line that begins with the missing-gametype warning.
    const char* found;
};
// The first match wins, so data directories holding both Creatures.exe and Creatures2.exe are
// taken as c1.
const GameMarker gameMarkers[] = {
    {"Creatures.exe", "c1", "found Creatures.exe, assuming C1 (c1)"},
    {"Creatures2.exe", "c2", "found Creatures2.exe, assuming C2 (c2)"},
    {"Sea-Monkeys.ico", "sm", "found Sea-Monkeys.ico, assuming Sea-Monkeys (sm)"},
    {"about.exe", "cv", "found about.exe, assuming CA, CP or CV (cv)"},
};
} // namespace

// Returns true when the world is ready for runTick. With norun it returns false after the scripts
// have run and everything has been shut down. Other failures throw. The order matters: the game
// type settles the name, the name settles the user's directory, and the catalogues are read once
// that directory is in the list.
bool Engine::startUp() {
    if (gametype.empty()) {
        std::cout << "Warning: No gametype specified, ";
        const char* found = "assuming C3/DS (c3)";
        gametype = "c3";
        // The user's own directory is not in the list yet, so detection sees just the directories
        // that readCommandLine added.
        for (const GameMarker& marker : gameMarkers) {
            if (!world.findDataFile(marker.file).empty()) {
                found = marker.found;
                gametype = marker.gametype;
                break;
            }
        }
        std::cout << found << ", see --help if you need to specify one." << std::endl;
    }

    // Fills in only an empty name, so one given on the command line is kept.
    auto defaultName = [this](const char* name) {
        if (gamename.empty())
            gamename = name;
    };
    if (gametype == "c1") {
        version = 1;
        defaultName("Creatures 1");
    } else if (gametype == "c2") {
        version = 2;
        defaultName("Creatures 2");
    } else if (gametype == "c3") {
        version = 3;
        // Both games run as version 3; the Docking Station icon in the data decides which name,
        // and so which user directory, is used.
        if (gamename.empty())
            gamename = world.findDataFile("Docking Station.ico").empty() ? "Creatures 3" : "Docking Station";
    } else if (gametype == "cv") {
        version = 3;
        defaultName("Creatures Village");
        // Inverts the flag instead of setting it, so --autostop has the opposite effect here from
        // the other games.
        world.autoStop = !world.autoStop;
    } else if (gametype == "sm") {
        version = 3;
        defaultName("Sea-Monkeys");
        bmpsprites = true;
    } else {
        throw creaturesException("unknown gametype '" + gametype + "'!");
    }

    // Goes in after the command line's directories, and creates the directory if needed.
    world.dataDirectories.push_back(userDataDirectory());

    std::cout << "* Reading catalogue files..." << std::endl;
    world.readCatalogueDirs();
    std::cout << "* Initial setup..." << std::endl;
    world.setUp();
    if (version > 2) {
        std::cout << "* Reading PRAY files..." << std::endl;
        world.praymanager.update();
    }

    // The games find their own files next to the program.
    std::string self = platform::programPath();
    // "/opt/bramvel/bramvel" gives "/opt/bramvel". For "/bramvel" the slash is at 0 and the cut
    // would be empty, so the root is named outright. A failed change of directory does not stop
    // start-up.
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
        std::error_code ignored;
        std::filesystem::current_path(slash == 0 ? "/" : self.substr(0, slash), ignored);
    } else {
        std::cerr << "Warning: Setting working directory to " << self << " failed.";
    }

    // Scripts alone need no display, so this overrides even a backend named on the command line.
    if (norun)
        preferredbackend = "null";
    if (preferredbackend != "null")
        std::cout << "* Initialising backend " << preferredbackend << "..." << std::endl;
    auto chosen = possiblebackends.find(preferredbackend);
    if (chosen == possiblebackends.end())
        throw creaturesException("No such backend " + preferredbackend);
    // init must come before installBackend, which reads the backend's clock.
    chosen->second->init();
    installBackend(chosen->second);
    // Drops the unused backends; the chosen one lives on through the engine's own pointer. The
    // iterator is invalid from here on.
    possiblebackends.clear();

    if (norun || !soundenabled)
        preferredaudiobackend = "null";
    if (preferredaudiobackend != "null")
        std::cout << "* Initialising audio backend " << preferredaudiobackend << "..." << std::endl;
    auto chosenAudio = possibleaudiobackends.find(preferredaudiobackend);
    if (chosenAudio == possibleaudiobackends.end())
        throw creaturesException("No such audio backend " + preferredaudiobackend);
    // Sound is optional: a creaturesException from the audio backend falls back to the null one,
    // whereas one from the display backend above leaves startUp. audio is set only once init has
    // succeeded.
    try {
        chosenAudio->second->init();
        audio = chosenAudio->second;
    } catch (const creaturesException& e) {
        std::cerr << "* Couldn't initialize backend " << preferredaudiobackend << ": " << e.what()
                  << std::endl
                  << "* Continuing without sound." << std::endl;
        audio = std::make_shared<NullAudioBackend>();
        audio->init();
    }
    possibleaudiobackends.clear();

    // A result of -1 means there is no port to report.
    int port = backend->networkInit();
    if (port != -1)
        std::cout << "Listening for connections on port " << port << "." << std::endl;

    // The user's directory counts too: one data path makes two entries and sets the variable,
    // while two data paths make three and do not.
    if (world.dataDirectories.size() < 3)
        eamevariables[caosVar(std::string("engine_no_auxiliary_bootstrap_1"))] = caosVar(1);

    loadClassicGameData();

    std::cout << "* Executing initial scripts..." << std::endl;
    if (bootstrapfiles.empty()) {
        world.runInitialBootstrap();
    } else {
        // C1 and C2 take exactly one file, either a .cos script or a saved world.
        if (version < 3 && bootstrapfiles.size() != 1)
            throw creaturesException("multiple bootstrap files provided in C1/C2 mode");
        for (const std::string& path : bootstrapfiles) {
            // Version 3 runs every path as a script or script directory, and C1/C2 do so for .cos
            // files. Any other C1/C2 file is read as a saved world and built from that.
            if (version > 2 || std::filesystem::path(path).extension() == ".cos") {
                if (!std::filesystem::exists(path)) {
                    std::cerr << "Warning: Couldn't find a specified script directory (trying " << path
                              << ")!" << std::endl;
                    // A missing script path is skipped with a warning. If nothing else supplies a
                    // metaroom, the check after the loop still stops a normal run.
                    continue;
                }
                world.runBootstrap(path);
            } else {
                if (!std::filesystem::exists(path) || std::filesystem::is_directory(path))
                    throw creaturesException("non-existant bootstrap file provided in C1/C2 mode");
                std::ifstream in(path, std::ios::binary);
                SFCFile sfc;
                sfc.read(in);
                sfc.buildWorld();
            }
        }
    }

    // A run without metarooms has nowhere to take place, but norun may execute scripts that make
    // none. The backends are already up by now, so they are shut down before the throw.
    if (!norun && world.map.getMetaRoomCount() == 0) {
        shutDown();
        throw creaturesException("No metarooms found in given bootstrap directories or files");
    }

    std::cout << "* Done startup." << std::endl;

    if (norun) {
        std::cout << "Told not to run the world, so stopping now." << std::endl;
        shutDown();
        return false;
    }
    return true;
}

// The pointers are tested because shutdown can come before startUp has chosen either backend.
void Engine::shutDown() {
    world.shutdown();
    if (audio)
        audio->shutdown();
    if (backend)
        backend->shutdown();
}

// Returns true when a tick was due and a frame was handled, even if the world is paused and did
// not advance. False means it was too early; events are still pumped, so input does not wait for
// the next tick.
bool Engine::runTick() {
    // SIGINT and SIGTERM end the run as QUIT does, between two ticks: the world's next tick
    // sees the request and stops the loop. A paused world does not tick, so then the loop
    // stops here; shutDown tears the world down either way.
    if (platform::stopSignalled()) {
        world.quitRequested = true;
        if (world.ticksPaused)
            stoprequested = true;
    }
    backend->handleEvents();
    if (tickDue()) {
        if (!world.ticksPaused)
            advanceWorld();
        renderFrame();
        pumpEvents();
        scrollFromKeys();
        return true;
    }
    pumpEvents();
    return false;
}

// The interval must be exceeded, not just reached: with lasttick 1000 and an interval of 50, 1050
// is too early and 1051 is due.
bool Engine::tickDue() {
    if (fastspeed)
        return true;
    uint32_t now = backend->ticks();
    // A clock still at 0 could not exceed lasttick plus a positive interval, so it counts as due
    // outright.
    if (now == 0)
        return true;
    return now > lasttick + world.tickInterval;
}

void Engine::advanceWorld() {
    // Taken before the tick runs, so the interval is measured from start to start and a slow tick
    // does not push the next one back by its own length.
    lasttick = backend->ticks();
    world.tick();
    audio->update();
    if (version == 1 && world.tickCount % 70 == 0)
        playBackgroundTune();

    // A ring of recent durations; the index wraps, so the newest overwrites the oldest.
    ticktimes[ticktimeindex] = backend->ticks() - lasttick;
    ticktimeindex = (ticktimeindex + 1) % ticktimes.size();
    // BUZZ may have stored 0 (or less); the interval divides as at least 1.
    const float interval = float(std::max<uint32_t>(world.tickInterval, 1));
    float pace = 0;
    for (uint32_t duration : ticktimes)
        pace += float(duration) / interval;
    // The average share of the interval spent in a tick: durations of 25 throughout against an
    // interval of 50 give 0.5, and above 1 the ticks take longer than their interval.
    world.pace = pace / float(ticktimes.size());

    // Measured from the end of one tick to the end of the next, so it includes the drawing, event
    // handling and waiting in between, unlike the durations above.
    world.race = backend->ticks() - lastupdateend;
    lastupdateend = backend->ticks();
}

void Engine::playBackgroundTune() {
    // The tunes are heard wherever the camera goes; C1 installs may lack some of them, and a
    // missing one plays nothing.
    std::string name = fmt::format("MU{:02d}", randomNumber() % 28 + 1);
    if (std::shared_ptr<AudioSource> tune = world.playAudio(name, AgentRef(), false, false, true))
        tune->setVolume(0.4f);
}

// displayrefresh asks for a single frame while continuous rendering is off, so it is cleared as
// soon as it is honoured.
void Engine::renderFrame() {
    if (!displayrendering && !displayrefresh)
        return;
    displayrefresh = false;
    // A backend that renders itself is only asked for a frame; for the others the view is drawn
    // here and now.
    if (backend->selfRender())
        backend->requestRender();
    else
        drawMainView();
}

int Engine::msUntilNextTick() {
    if (fastspeed)
        return 0;
    // lasttick stands still during a pause, so the sum below would soon stay at 0 and leave no
    // wait at all; a whole interval is given instead.
    if (world.ticksPaused)
        return int(world.tickInterval);
    // The difference is read as signed so that an overdue tick shows as negative and becomes 0.
    // With lasttick 1000 and an interval of 50, a clock at 1030 leaves 20, and one at 1100 gives
    // -50 and so 0.
    int32_t left = int32_t(lasttick + world.tickInterval - backend->ticks());
    return left < 0 ? 0 : left;
}

void Engine::drawMainView() {
    world.drawMainView();
}
