// bundlespill: unpacks a PRAY file into a directory named after it: PRAY source text listing every
// block, one ".cos" file per script tag of the agent-like blocks and one data file per other block.
#include "fileformats/prayFileReader.h"
#include "fileformats/quoted.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

/// Block types written as "group" entries with their tags; every other block is written "inline".
const std::array<const char*, 11> groupBlockTypes = {"AGNT", "DSAG", "MACH", "HAND", "LIVE", "MONK",
                                                     "EXPC", "DSEX", "SFAM", "EGGS", "DFAM"};

/// A name from the file made into a plain file name: separators (and the zero byte, which would cut
/// the name short) become "_", so that every written file lies directly in the output directory.
std::string safeFileName(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            c = '_';
    return name;
}

bool isGroupBlock(const std::string& type) {
    return std::any_of(groupBlockTypes.begin(), groupBlockTypes.end(),
                       [&](const char* group) { return type == group; });
}

bool isScriptTag(const std::string& tag) {
    return tag.compare(0, 7, "Script ") == 0 || tag.compare(0, 13, "Remove script") == 0;
}

class bundleSpiller {
public:
    explicit bundleSpiller(fs::path directory) : directory(std::move(directory)) {}

    /// Writes one file of the bundle; a file that cannot be written is reported and marks the run failed.
    template <typename Bytes>
    void writeFile(const std::string& fileName, const Bytes& bytes) {
        fs::path path = directory / fileName;
        std::cout << "Writing " << quoted(path.string()) << std::endl;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "Couldn't write file " << quoted(path.string()) << std::endl;
            failed = true;
        }
    }

    fs::path directory;
    bool failed = false;
};

int spill(const std::string& input) {
    std::error_code ec;
    if (!fs::exists(input, ec)) {
        std::cerr << "input file doesn't exist!" << std::endl;
        return 1;
    }
    fs::path directory = fs::path(input).stem();
    if (fs::exists(fs::symlink_status(directory, ec))) {
        std::cerr << "Output directory " << quoted(directory.string()) << " already exists" << std::endl;
        return 1;
    }
    if (!fs::create_directory(directory)) {
        std::cerr << "Couldn't create output directory " << quoted(directory.string()) << std::endl;
        return 1;
    }

    fs::path sourcePath = directory / (directory.string() + ".txt");
    std::ofstream source(sourcePath);
    std::cout << "Writing \"" << sourcePath.string() << "\"" << std::endl;
    source << "(- bundlespill-generated PRAY file from '" << input << "' -)\n";
    source << "\n";
    source << "\"en-GB\"\n";

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "Error opening file " << quoted(input) << std::endl;
        return 1;
    }
    prayFileReader reader(in, input);
    bundleSpiller spiller(directory);

    for (size_t i = 0; i < reader.getBlockCount(); i++) {
        std::string type = reader.getBlockType(i);
        std::string name = reader.getBlockName(i);
        if (isGroupBlock(type)) {
            source << "\ngroup " << type << " \"" << name << "\"\n";
            auto [integers, strings] = reader.getBlockTags(i);
            for (const auto& [tag, value] : integers)
                source << "\"" << tag << "\" " << value << "\n";
            for (const auto& [tag, value] : strings) {
                if (isScriptTag(tag)) {
                    std::string fileName = safeFileName(name + " - " + tag + ".cos");
                    spiller.writeFile(fileName, value);
                    source << "\"" << tag << "\" @ \"" << fileName << "\"\n";
                } else {
                    source << "\"" << tag << "\" \"" << value << "\"\n";
                }
            }
        } else {
            std::string fileName = safeFileName(name);
            source << "\ninline " << type << " \"" << name << "\" \"" << fileName << "\"\n";
            spiller.writeFile(fileName, reader.getBlockRawData(i));
        }
    }

    source.close();
    if (!source) {
        std::cerr << "Couldn't write file " << quoted(sourcePath.string()) << std::endl;
        return 1;
    }
    return spiller.failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "syntax: bundlespill filename" << std::endl;
        return 1;
    }
    try {
        return spill(argv[1]);
    } catch (std::exception& e) {
        // A reader's error (a damaged bundle) or a file-system error ends the run with its message.
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
