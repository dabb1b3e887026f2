// The global engine object: construction, backend registration, the command line and the user's directories.
#include "Engine.h"

#include "Random.h"
#include "World.h"
#include "backends/AudioBackend.h"
#include "backends/Backend.h"
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "fileformats/creaturesException.h"
#include "fileformats/peFile.h"
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cxxopts.hpp>
#include <iostream>

// Sets up the one global engine: its language, random seed, table of backends, and settings read
// from the command line. The constructor fills in defaults and registers the null backends, later
// registrations take over as preferred, and readCommandLine then writes the user's choices over
// those same members. It also hands the data directories to the world, so it has to run before
// anything that needs them. The game name it checks becomes the last part of the directory that
// userDataDirectory returns.
Engine engine;

Engine::Engine() {
    std::vector<std::string> languages = userPreferredLanguages();
    // With no usable system language, the member keeps the value it had before this constructor
    // body ran.
    if (!languages.empty())
        language = languages.front();
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits of the microsecond count, the part that changes fastest, so
    // two starts moments apart get different seeds. The value wraps round about every 71 minutes.
    seedRandom(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    // Registered first, so that a backend added later replaces it as the preferred one.
    addBackend("null", std::make_shared<NullBackend>());
    addAudioBackend("null", std::make_shared<NullAudioBackend>());
}

Engine::~Engine() = default;

std::vector<std::string> userPreferredLanguages() {
    std::vector<std::string> languages;
    for (std::string name : platform::preferredLanguageNames()) {
        // Cuts the name at each separator in turn; when one is absent, find gives npos and substr
        // keeps the whole name. "en_GB.UTF-8" becomes "en_GB.UTF", then "en".
        for (char separator : {'-', '_', '.'})
            name = name.substr(0, name.find(separator));
        // "C" is the locale without a language; "C.UTF-8" is also cut down to it. Skipping repeats
        // keeps the first place of each language, so "en_GB, en_US, fr" gives "en, fr".
        if (name == "C" || std::find(languages.begin(), languages.end(), name) != languages.end())
            continue;
        languages.push_back(name);
    }
    return languages;
}

void Engine::addBackend(const std::string& name, std::shared_ptr<Backend> b) {
    // The latest registration wins, so register before readCommandLine: a later call would
    // overwrite the user's -k choice. Reusing a name replaces the earlier entry.
    preferredbackend = name;
    possiblebackends[name] = std::move(b);
}

void Engine::addAudioBackend(const std::string& name, std::shared_ptr<AudioBackend> b) {
    preferredaudiobackend = name;
    possibleaudiobackends[name] = std::move(b);
}

void Engine::installBackend(std::shared_ptr<Backend> b) {
    backend = std::move(b);
    // Reads the clock through the member, since `b` is empty after the move. Ticks are counted by
    // the backend, so the old time means nothing once another one is installed; `b` must not be
    // null.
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

// Returns false when help or the version was printed and the caller should not go on to start the
// game. Bad options, missing data paths and a bad game name leave as exceptions.
bool Engine::readCommandLine(int argc, char** argv) {
    cxxopts::Options options("bramvel");
    // Data paths and bootstrap paths are collected from every occurrence in order, not through
    // a list option, which would split a path at its commas.
    options.add_options()                                                    //
        ("h,help", "Display help on command-line options")                   //
        ("V,version", "Display bramvel version")                             //
        ("s,silent", "Disable all sounds")                                   //
        ("l,language", "Select the language; default is '" + language + "'", //
         cxxopts::value<std::string>(language))                              //
        ("k,backend",
         "Select the backend (options: " + registeredNames(possiblebackends) + "); default is " +
             preferredbackend,
         cxxopts::value<std::string>(preferredbackend)) //
        ("o,audiobackend",
         "Select the audio backend (options: " + registeredNames(possibleaudiobackends) + "); default is " +
             preferredaudiobackend,
         cxxopts::value<std::string>(preferredaudiobackend))                                                //
        ("d,data-path", "Sets or adds a path to a data directory", cxxopts::value<std::string>())           //
        ("b,bootstrap", "Sets or adds a path or COS file to bootstrap from", cxxopts::value<std::string>()) //
        ("g,gametype",
         "Set the game type (options: c1, c2, c3, cv, sm); if unspecified the engine will try to detect it "
         "automatically or fall back to c3",
         cxxopts::value<std::string>(gametype))                                    //
        ("m,gamename", "Set the game name", cxxopts::value<std::string>(gamename)) //
        ("n,norun", "Don't run the game, just execute scripts")                    //
        ("a,autokill", "Enable autokill")                                          //
        ("autostop", "Enable autostop (or disable it, for CV)");

    // Options bound to a member are stored during this call; a member whose option is absent keeps
    // its value.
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

    // -a and --autostop set the world's autokill and autostop flags once the world has them.

    std::vector<std::string> datapaths;
    // The key is the long name even when the short form was typed, so -d and --data-path both
    // match.
    for (const cxxopts::KeyValue& argument : result.arguments()) {
        if (argument.key() == "data-path")
            datapaths.push_back(argument.value());
        else if (argument.key() == "bootstrap")
            bootstrapfiles.push_back(argument.value());
    }

    if (datapaths.empty()) {
        // Asked only when no path was given; an empty result falls back to ./data, which must pass
        // the same existence check below.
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
    for (std::string& path : bootstrapfiles) {
        // An empty argument stays empty rather than being resolved against the current directory.
        if (!path.empty())
            path = std::filesystem::absolute(path).string();
    }

    // The game name becomes a directory name in userDataDirectory, so characters that Windows
    // forbids in file names, path separators among them, are refused on every platform: "a:b"
    // throws.
    for (char c : std::string("\\/:*?\"<>|")) {
        if (gamename.find(c) != std::string::npos)
            throw creaturesException(std::string("The character ") + c + " is not valid in a gamename.");
    }
    return true;
}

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
    // Creates a single level only, so the parent must already exist.
    if (!std::filesystem::exists(directory))
        std::filesystem::create_directory(directory);
    else if (!std::filesystem::is_directory(directory))
        throw creaturesException(message);
}
} // namespace

// Works from the outside in: the documents directory must exist, then "My Games" is made, then the
// game's own directory inside it.
std::filesystem::path Engine::userDataDirectory() {
    std::filesystem::path base = myDocumentsDirectory().string() + "/My Games";
    ensureDirectory(base, "Your bramvel data directory " + base.string() +
                              " is a file, not a directory. That's bad.");
    std::filesystem::path dir = base.string() + "/" + gamename;
    ensureDirectory(dir, "Your bramvel game data directory " + dir.string() +
                             " is a file, not a directory. That's bad.");
    return dir;
}
