// Readers of COB files, the agent packages of C1 (fixed layout) and C2 (typed blocks after "cob2").
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// A whole C1 package, read from the stream's position; throws `creaturesException` when any field,
/// count or string runs past the end of the data.
class c1CobFile {
public:
    /// `name` is the file's display name, used only in messages.
    c1CobFile(std::istream& in, const std::string& name);

    std::string name;
    uint16_t quantityAvailable;
    /// Only the low 16 bits of the stored 32-bit value.
    uint16_t quantityUsed;
    uint32_t expirationMonth, expirationDay, expirationYear;
    std::vector<std::string> objectScripts;
    std::vector<std::string> installScripts;
    uint32_t pictureWidth, pictureHeight;
    /// One palette index per pixel, bottom row first.
    std::vector<uint8_t> picture;
};

class c2CobFile;

/// One block of a C2 package: its type, size and where its data lies; the data is read on demand.
class c2CobBlock {
public:
    c2CobBlock(c2CobFile& parent, std::string type, uint32_t size, uint64_t offset)
        : parent(parent), type(std::move(type)), size(size), offset(offset) {}

    const std::string& getType() const { return type; }
    uint32_t getSize() const { return size; }
    /// File offset of the block's data.
    uint64_t getOffset() const { return offset; }
    bool isLoaded() const { return loaded; }
    /// The data; empty unless loaded.
    const std::vector<uint8_t>& getBuffer() const { return data; }
    c2CobFile& getParent() const { return parent; }

    /// Reads the data; throws when it runs past the end of the file.
    void load();
    void free();

    /// Throws `creaturesException` with the message, the file name, the block type and the offset.
    [[noreturn]] void fail(std::string_view message, uint64_t fileOffset) const;

private:
    c2CobFile& parent;
    std::string type;
    uint32_t size;
    uint64_t offset;
    bool loaded = false;
    std::vector<uint8_t> data;
};

/// A C2 package: checks the magic and lists the block headers; keeps its stream for loading blocks.
class c2CobFile {
public:
    /// `name` is the file's display name, used only in messages.
    c2CobFile(std::unique_ptr<std::istream> stream, std::string name);
    /// Opens the file at `path`; throws "couldn't open COB file" when it cannot.
    static std::unique_ptr<c2CobFile> open(const std::filesystem::path& path);
    c2CobFile(const c2CobFile&) = delete;
    c2CobFile& operator=(const c2CobFile&) = delete;

    std::vector<std::unique_ptr<c2CobBlock>>& getBlocks() { return blocks; }
    std::istream& getStream() { return *stream; }
    const std::string& getName() const { return name; }
    uint64_t getFileSize() const { return fileSize; }

private:
    std::unique_ptr<std::istream> stream;
    std::string name;
    uint64_t fileSize;
    std::vector<std::unique_ptr<c2CobBlock>> blocks;
};

/// The decoded "agnt" block: the agent's scripts, dependencies and thumbnail.
class c2CobAgentBlock {
public:
    explicit c2CobAgentBlock(c2CobBlock& block);

    uint16_t quantityremaining;
    uint32_t lastusage;
    uint32_t reuseinterval;
    uint8_t usebyday, usebymonth;
    uint16_t usebyyear;
    std::string name, description, installscript, removescript;
    std::vector<std::string> script;
    /// Per dependency: its file type (0 sprite, 1 sound) and its file name, lower-cased.
    std::vector<uint16_t> deptype;
    std::vector<std::string> dep;
    uint16_t thumbnailwidth, thumbnailheight;
    /// 16-bit 5-6-5 pixels, row by row, unconverted.
    std::vector<uint16_t> thumbnail;
};

/// The decoded "auth" block.
class c2CobAuthorBlock {
public:
    explicit c2CobAuthorBlock(c2CobBlock& block);

    uint8_t daycreated, monthcreated;
    uint16_t yearcreated;
    uint8_t version, revision;
    std::string authorname, authoremail, authorurl, authorcomments;
};

/// The decoded "file" block: a dependency file carried in the package.
class c2CobFileBlock {
public:
    explicit c2CobFileBlock(c2CobBlock& block);

    /// 0 sprite, 1 sound.
    uint16_t filetype;
    uint32_t filesize;
    /// Lower-cased.
    std::string filename;

    /// The file's `filesize` bytes inside the block's data, loading the block when needed; valid
    /// while the block stays loaded.
    const uint8_t* getFileContents();

private:
    c2CobBlock& block;
    /// Where the contents start in the block's data.
    uint32_t contentsOffset;
};
