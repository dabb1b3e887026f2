// The world's index of the PRAY blocks in the data directories, and the PRAY install directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// One block of an indexed PRAY file; its data and tags are read from the file when first asked for.
class prayBlock {
public:
    prayBlock(std::string filename, std::string type, std::string name, bool isCompressed);

    /// Reads the block's data into `buffer` unless already done. A failed read throws and leaves the
    /// block unloaded, so the next request tries again.
    void load();
    /// Loads the block, then reads its tags into `integerValues` and `stringValues` unless already done.
    void parseTags();

    bool isLoaded = false;
    bool tagsParsed = false;
    /// The block's data, inflated; empty until loaded.
    std::vector<unsigned char> buffer;
    bool isCompressed;
    /// Path of the PRAY file that holds the block.
    std::string filename;
    std::string type;
    /// UTF-8.
    std::string name;
    std::map<std::string, std::string> stringValues;
    std::map<std::string, uint32_t> integerValues;
};

class prayManager {
public:
    /// The list of data directories to scan; it must outlive the manager.
    explicit prayManager(const std::vector<std::filesystem::path>& dataDirectories);

    /// Block name to block. Names are unique: the block met first keeps its name.
    std::map<std::string, std::unique_ptr<prayBlock>> blocks;

    /// Rebuilds `blocks` from the "My Agents/" directory of every data directory, first to last,
    /// taking the files whose extension is listed in the catalogue tag "Pray System File Extensions".
    /// A file that fails to load is reported on the error stream and skipped.
    void update();
    /// Adds the blocks of one PRAY file whose names are not known yet; throws `creaturesException`
    /// and adds nothing when the file cannot be opened or read.
    void addFile(const std::filesystem::path& path);

private:
    const std::vector<std::filesystem::path>& dataDirectories;
};

/// The data subdirectory, with its trailing "/", that a file block of this type installs into;
/// empty for a type with no directory.
std::string prayInstallDirectory(int type);
