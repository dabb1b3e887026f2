// bundlespill: unpacks a PRAY file into a directory named after it: PRAY source text listing every
// block, one ".cos" file per script tag of the agent-like blocks and one data file per other block.
// The whole bundle is read before anything is written; a failed run removes the directory.
#include "fileformats/prayFileReader.h"
#include "fileformats/quoted.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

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

/// One file of the unpacked bundle, held in memory until the whole input has been read.
struct spillFile {
    std::string name;
    std::vector<unsigned char> bytes;
};

/// Everything a run writes, built from the input before anything touches the disk.
struct spillPlan {
    std::string source;
    std::vector<spillFile> files;
};

/// Reads every block of the bundle; throws the reader's error on a damaged file.
spillPlan readBundle(const std::string& input) {
    std::ifstream in(input, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("Error opening file ") + quoted(input));
    prayFileReader reader(in, input);

    spillPlan plan;
    std::ostringstream source;
    source << "(- bundlespill-generated PRAY file from '" << input << "' -)\n";
    source << "\n";
    source << "\"en-GB\"\n";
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
                    plan.files.push_back({fileName, std::vector<unsigned char>(value.begin(), value.end())});
                    source << "\"" << tag << "\" @ \"" << fileName << "\"\n";
                } else {
                    source << "\"" << tag << "\" \"" << value << "\"\n";
                }
            }
        } else {
            std::string fileName = safeFileName(name);
            source << "\ninline " << type << " \"" << name << "\" \"" << fileName << "\"\n";
            plan.files.push_back({fileName, reader.getBlockRawData(i)});
        }
    }
    plan.source = source.str();
    return plan;
}

/// Writes one file of the bundle; false after reporting a file that cannot be written.
bool writeFile(const fs::path& path, const std::string& text, const unsigned char* bytes, size_t size) {
    std::cout << "Writing " << text << std::endl;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::cerr << "Couldn't write file " << quoted(path.string()) << std::endl;
        return false;
    }
    return true;
}

/// Writes the plan into `directory`, going on past a file that fails; false if any failed.
bool writeBundle(const spillPlan& plan, const fs::path& directory) {
    fs::path sourcePath = directory / (directory.string() + ".txt");
    bool written = writeFile(sourcePath, std::string("\"") + sourcePath.string() + "\"",
                             reinterpret_cast<const unsigned char*>(plan.source.data()), plan.source.size());
    for (const spillFile& file : plan.files) {
        fs::path path = directory / file.name;
        written &= writeFile(path, quoted(path.string()), file.bytes.data(), file.bytes.size());
    }
    return written;
}

/// Removes the output directory of a failed run, so that a second run starts afresh.
class outputDirectoryGuard {
public:
    explicit outputDirectoryGuard(fs::path directory) : directory(std::move(directory)) {}
    ~outputDirectoryGuard() {
        if (!kept) {
            std::error_code ec;
            fs::remove_all(directory, ec);
        }
    }
    outputDirectoryGuard(const outputDirectoryGuard&) = delete;
    outputDirectoryGuard& operator=(const outputDirectoryGuard&) = delete;
    void keep() { kept = true; }

private:
    fs::path directory;
    bool kept = false;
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
    // The whole bundle is read first: a damaged one fails before the output directory exists.
    spillPlan plan = readBundle(input);
    if (!fs::create_directory(directory)) {
        std::cerr << "Couldn't create output directory " << quoted(directory.string()) << std::endl;
        return 1;
    }
    outputDirectoryGuard guard(directory);
    if (!writeBundle(plan, directory))
        return 1;
    guard.keep();
    return 0;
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
