// The bootstrap and the world's data lookup over its data directories: bootstrap scripts,
// data files, the user directory, catalogue directories and classifier categories.
#include "world/World.h"

#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"
#include "fileformats/fileLookup.h"
#include "world/SFCFile.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Turns the ordered list of data directories into a populated world and answers lookups against
// the same list. runInitialBootstrap either loads Eden.sfc, when engine.version is below 3, or
// gathers stage directories and hands them to runBootstrap, which passes single files to
// runScriptFile. A script's failure ends there as a message on stderr, while missing start-up data
// throws to the caller. Directory order matters: the front one supplies Eden.sfc and the back one
// is the user's. For later games findCategory depends on the catalogue that readCatalogueDirs
// fills.
bool isDirectory(const fs::path& path) {
    std::error_code ec;
    // With the error code, a missing or unreadable path gives false instead of throwing.
    return fs::is_directory(path, ec);
}

// The old games' fixed categories.
int oldCategory(unsigned char family, unsigned char genus, uint16_t species) {
    // Each family has its own offset: family 3 genus 4 gives 29, family 4 genus 4 gives 39. A
    // genus out of range gives -1.
    switch (family) {
    case 2:
        // Only here does the species count: 2 1 1 gives 1, but 2 1 2 gives -1.
        if (genus == 1)
            return species == 1 ? 1 : -1;
        return genus >= 2 && genus <= 25 ? genus : -1;
    case 3: return genus <= 9 ? genus + 25 : -1;
    case 4: return genus <= 4 ? genus + 35 : -1;
    default: return -1;
    }
}

// The whole file; one that cannot be read is an error, never an empty script.
std::string readScriptText(const fs::path& path) {
    if (isDirectory(path))
        throw creaturesException("it is a directory, not a script file");
    std::ifstream in(path);
    if (!in.is_open())
        throw creaturesException("the file could not be opened for reading");
    std::ostringstream text;
    // An empty file inserts nothing and sets only the fail bit of text, so the result is still an
    // empty string.
    text << in.rdbuf();
    if (in.bad())
        throw creaturesException("the file could not be read");
    return text.str();
}
} // namespace

// A path that is no directory, even a missing one, goes to runScriptFile, which reports the
// failure. Subdirectories are not entered.
void World::runBootstrap(const fs::path& path) {
    if (!isDirectory(path)) {
        runScriptFile(path);
        return;
    }
    std::vector<fs::path> scripts;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        // Only the lower-case extension counts.
        if (!entry.is_directory() && entry.path().extension() == ".cos")
            scripts.push_back(entry.path());
    // Directory iteration has no fixed order. Sorting is by text, so "10.cos" runs before "9.cos".
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& script : scripts)
        runScriptFile(script);
}

// Catching here keeps one broken script from stopping those after it.
void World::runScriptFile(const fs::path& path) {
    try {
        std::istringstream in(readScriptText(path));
        caosCompiler compiler(engine.gametype, path.string());
        compiler.parse(in);
        // A new VM for each file, so no VM state carries over to the next script.
        caosVM vm{AgentRef()};
        // Installed before the installation script runs, so they stay when it fails.
        compiler.installScripts();
        vm.runEntirely(compiler.installer);
    } catch (creaturesException& e) {
        std::cerr << "exec of \"" << path.string() << "\" failed due to exception " << e.describe()
                  << std::endl;
    } catch (std::exception& e) {
        std::cerr << "exec of \"" << path.string() << "\" failed due to exception " << e.what() << std::endl;
    }
    std::cout.flush();
    std::cerr.flush();
}

void World::runInitialBootstrap() {
    if (engine.version < 3) {
        if (dataDirectories.empty())
            throw creaturesException("C1/2 can't run without data directories!");
        // The saved world comes from the first data directory, not the user's.
        fs::path eden = dataDirectories.front() / "Eden.sfc";
        std::error_code ec;
        // A failed existence check counts as a missing file and ends in the same exception.
        if (!fs::exists(eden, ec) || isDirectory(eden))
            throw creaturesException("couldn't find file Eden.sfc, required for C1/2");
        std::ifstream in(eden, std::ios::binary);
        SFCFile sfc;
        sfc.read(in);
        sfc.buildWorld();
        return;
    }

    // Stages of one name from several data directories all run, in data-directory order.
    std::multimap<std::string, fs::path> stages;
    // All stages are collected before the first one runs, so names sort across directories: "010
    // A" from the second directory runs before "020 B" from the first.
    for (const fs::path& directory : dataDirectories) {
        fs::path bootstrap = directory / "Bootstrap";
        // Iterating a missing directory would throw, so a data directory without this one is
        // passed over.
        if (!isDirectory(bootstrap))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(bootstrap)) {
            std::string name = entry.path().filename().string();
            // Loose files are ignored, and the two excluded names must match exactly, case
            // included.
            if (entry.is_directory() && name != "000 Switcher" && name != "Startup")
                stages.emplace(name, entry.path());
        }
    }
    for (const auto& [name, stage] : stages)
        runBootstrap(stage);
}

std::string World::findDataFile(const std::string& name) const {
    return findFileInDataDirectories(dataDirectories, name);
}

std::vector<std::string> World::findDataFiles(const std::string& subdirectory,
                                              const std::string& wildcard) const {
    return findFilesInDataDirectories(dataDirectories, subdirectory, wildcard);
}

std::string World::getUserDataDirectory() const {
    // Calling back() on an empty vector is undefined, hence the check first.
    if (dataDirectories.empty())
        throw creaturesException("Can't get user data directory when there are no data directories");
    return dataDirectories.back().string();
}

void World::readCatalogueDirs() {
    // The language is taken at the time of reading, so engine.language must be set beforehand.
    for (const fs::path& directory : dataDirectories) {
        fs::path catalogueDirectory = directory / "Catalogue";
        if (isDirectory(catalogueDirectory))
            catalogue.readDirectory(catalogueDirectory, engine.language);
    }
}

// The result for later games is a zero-based position in the tag's entries, or -1 when nothing
// matches.
int World::findCategory(unsigned char family, unsigned char genus, uint16_t species) const {
    if (engine.version < 3)
        return oldCategory(family, genus, species);
    if (!catalogue.hasTag("Agent Classifiers"))
        return -1;
    // For 2 13 5 the accepted entries are "2 13 5", "2 13 0" and "2 0 0".
    const std::string exact = fmt::format("{} {} {}", int(family), int(genus), int(species));
    const std::string byGenus = fmt::format("{} {} 0", int(family), int(genus));
    const std::string byFamily = fmt::format("{} 0 0", int(family));
    const std::vector<std::string>& entries = catalogue.getTag("Agent Classifiers");
    // The order of the entries decides, not how specific they are.
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i] == exact || entries[i] == byGenus || entries[i] == byFamily)
            return static_cast<int>(i);
    return -1;
}
