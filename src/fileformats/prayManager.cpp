// The world's PRAY block index: scanning "My Agents/", and loading blocks on demand.
#include "fileformats/prayManager.h"

#include "fileformats/Catalogue.h"
#include "fileformats/creaturesException.h"
#include "fileformats/fileLookup.h"
#include "fileformats/prayFileReader.h"
#include "fileformats/windowedifstream.h"

#include <algorithm>
#include <iostream>
#include <tuple>

namespace fs = std::filesystem;

namespace {
const char* const extensionsTag = "Pray System File Extensions";

// Read through a window rather than a file buffer: indexing seeks to every block header, and on a
// file stream each seek and position query costs a system call.
std::unique_ptr<windowedifstream> openPrayFile(const std::string& path) {
    auto in = std::make_unique<windowedifstream>(path);
    if (in->fail())
        throw creaturesException("couldn't open PRAY file \"" + path + "\"");
    return in;
}

size_t findBlock(prayFileReader& reader, const prayBlock& block) {
    for (size_t i = 0; i < reader.getBlockCount(); i++)
        if (reader.getBlockType(i) == block.type && reader.getBlockName(i) == block.name)
            return i;
    throw creaturesException("Couldn't load " + block.type + " block '" + block.name + "' from file '" +
                             block.filename + "'");
}
} // namespace

prayBlock::prayBlock(std::string filename, std::string type, std::string name, bool isCompressed)
    : isCompressed(isCompressed), filename(std::move(filename)), type(std::move(type)),
      name(std::move(name)) {}

void prayBlock::load() {
    if (isLoaded)
        return;
    auto in = openPrayFile(filename);
    prayFileReader reader(*in, filename);
    buffer = reader.getBlockRawData(findBlock(reader, *this));
    isLoaded = true;
}

void prayBlock::parseTags() {
    load();
    if (tagsParsed)
        return;
    auto in = openPrayFile(filename);
    prayFileReader reader(*in, filename);
    auto tags = reader.getBlockTags(findBlock(reader, *this));
    integerValues = std::move(tags.first);
    stringValues = std::move(tags.second);
    tagsParsed = true;
}

prayManager::prayManager(const std::vector<fs::path>& dataDirectories) : dataDirectories(dataDirectories) {}

void prayManager::update() {
    blocks.clear();
    if (!catalogue.hasTag(extensionsTag)) {
        std::cout << "Warning: Catalogue tag \"" << extensionsTag
                  << "\" wasn't found, so no PRAY files will be loaded." << std::endl;
        return;
    }
    const std::vector<std::string>& extensions = catalogue.getTag(extensionsTag);

    for (const fs::path& dataDirectory : dataDirectories) {
        // The games' data came from a file system that ignores case; "My agents" is the same directory.
        fs::path directory = findFileIgnoringCase(dataDirectory, "My Agents");
        std::error_code ec;
        if (directory.empty() || !fs::is_directory(directory, ec))
            continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(directory))
            files.push_back(entry.path());
        // In byte order, so that which of two blocks of one name wins never depends on the file system.
        std::sort(files.begin(), files.end());

        for (const fs::path& file : files) {
            std::string extension = file.extension().string();
            if (!extension.empty())
                extension.erase(0, 1);
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                continue;
            try {
                addFile(file);
            } catch (creaturesException& e) {
                std::cerr << "PRAY file \"" << file.string() << "\" failed to load: " << e.what()
                          << std::endl;
            }
        }
    }
}

void prayManager::addFile(const fs::path& path) {
    auto in = openPrayFile(path.string());
    prayFileReader reader(*in, path.string());
    // Every name is read before any block is added, so a file that fails adds nothing.
    std::vector<std::tuple<std::string, std::string, bool>> found;
    for (size_t i = 0; i < reader.getBlockCount(); i++)
        found.emplace_back(reader.getBlockType(i), reader.getBlockName(i), reader.getBlockIsCompressed(i));
    for (auto& [type, name, compressed] : found)
        if (blocks.find(name) == blocks.end())
            blocks.emplace(name, std::make_unique<prayBlock>(path.string(), type, name, compressed));
}

std::string prayInstallDirectory(int type) {
    switch (type) {
    case 1: return "Sounds/";
    case 2: return "Images/";
    case 3: return "Genetics/";
    case 4: return "Body Data/";
    case 5: return "Overlay Data/";
    case 6: return "Backgrounds/";
    case 7: return "Catalogue/";
    case 10: return "My Creatures/";
    case 11: return "My Agents/";
    default: return {};
    }
}
