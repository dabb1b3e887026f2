// The engine's share of the older games' data: loading the C1 palette and the C1/C2 vocabulary.
#include "backends/Backend.h"
#include "engine/Engine.h"
#include "engine/classicGameData.h"
#include "fileformats/creaturesException.h"
#include "fileformats/peFile.h"
#include "world/World.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {
/// A data file that exists and is no directory.
bool isDataFile(const std::string& path) {
    // With an error code passed in, a failed lookup doesn't throw: exists() gives false and the
    // path counts as not found.
    std::error_code error;
    return !path.empty() && fs::exists(path, error) && !fs::is_directory(path, error);
}
} // namespace

// Needs the data paths set and, for C1, an installed backend, which is dereferenced here. A
// missing C1 palette throws and ends start-up; C2 word-list trouble only prints a warning. Other
// game types pass through untouched.
void Engine::loadClassicGameData() {
    if (gametype == "c1") {
        std::string path = world.findDataFile("Palettes/palette.dta");
        if (!isDataFile(path))
            throw creaturesException("Couldn't find C1 palette data!");
        std::ifstream in(path, std::ios::binary);
        std::array<uint8_t, 768> colours = readC1Palette(in);
        // A short palette still lets the game start, its missing colours black; say so.
        std::error_code error;
        uintmax_t size = fs::file_size(path, error);
        // When the size query fails, its result means nothing, so the error is checked first.
        if (!error && size < colours.size())
            std::cout << "Warning: the C1 palette " << path << " holds " << size << " of its "
                      << colours.size() << " bytes; the missing colours are black." << std::endl;
        palette = std::make_unique<uint8_t[]>(colours.size());
        std::copy(colours.begin(), colours.end(), palette.get());
        backend->setPalette(palette.get());
        wordtranslations = c1WordTranslations(language);
    } else if (gametype == "c2") {
        std::string path = world.findDataFile("Creatures2.exe");
        if (!isDataFile(path)) {
            std::cout << "Warning: Couldn't load word list (couldn't find Creatures2.exe)!" << std::endl;
            return;
        }
        try {
            exefile = std::make_unique<peFile>(peFile::open(path));
        } catch (creaturesException& e) {
            std::cout << "Warning: Couldn't load word list (" << e.what() << ")!" << std::endl;
            return;
        }
        std::vector<std::string> english = readExeWordList(*exefile, c2EnglishWordList);
        wordlist.clear();
        wordtranslations.clear();
        // No value comes back for "en" or an unlisted language, which leaves the list empty for
        // the fallback below.
        if (std::optional<uint32_t> localised = c2WordListLanguage(language))
            wordlist = readExeWordList(*exefile, *localised);
        // Also reached when the localised read failed. With no translations stored, translateWord
        // then hands back each word unchanged.
        if (wordlist.empty()) {
            wordlist = english;
            return;
        }
        // Words pair up by position, so both lists must keep the same order; the shorter one sets
        // the end.
        for (size_t i = 0; i < std::min(english.size(), wordlist.size()); i++)
            wordtranslations[english[i]] = wordlist[i];
    }
}

std::vector<std::string> Engine::readExeWordList(peFile& file, uint32_t language) {
    // The leading :: is needed, as the plain name would find this two-argument member instead of
    // the free function.
    return ::readExeWordList(file, language, std::cout);
}

std::string Engine::translateWord(const std::string& word) const {
    // Uses find because operator[] would insert missing words and can't be called on a const map.
    auto found = wordtranslations.find(word);
    return found == wordtranslations.end() ? word : found->second;
}
