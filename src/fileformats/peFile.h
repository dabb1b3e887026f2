// Reader of the resources inside a Windows program file (string tables and bitmaps of the old games).
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// One resource: where its bytes lie in the file and, once fetched, the bytes.
class peResource {
public:
    peResource(uint32_t offset, uint32_t size) : offset(offset), size(size) {}

    uint32_t offset;
    uint32_t size;
    /// The resource's bytes; empty until `peFile::getResource` has fetched them.
    std::vector<uint8_t> data;

    /// The strings of a string-table resource: each a 16-bit length and that many 16-bit characters,
    /// narrowed to their low byte. A full block gives 16 strings, the absent ones empty.
    std::vector<std::string> parseStrings() const;

private:
    friend class peFile;
    bool fetched = false;
};

/// A program file's sections and its resources by type, language and name id; the file stays open
/// for fetching resource bytes. Named entries keep their raw id (top bit set).
class peFile {
public:
    /// `name` is the file's display name, used only in messages. Throws `creaturesException` when the
    /// file is not a PE file or its headers or resource directory point outside it.
    peFile(std::unique_ptr<std::istream> stream, std::string name);
    /// Opens the file at `path`; throws "couldn't open PE file" when it cannot.
    static peFile open(const std::filesystem::path& path);

    /// The resource, its bytes read from the file on the first request; null when there is none.
    peResource* getResource(uint32_t type, uint32_t language, uint32_t name);

private:
    struct section {
        uint32_t virtualAddress, rawOffset, rawSize;
    };
    void walkResourceDirectory(uint64_t offset, int level);
    [[noreturn]] void fail(const std::string& reason) const;

    std::unique_ptr<std::istream> stream;
    std::string name;
    uint64_t fileSize = 0;
    std::map<std::string, section> sections;
    std::map<std::pair<uint32_t, uint32_t>, std::map<uint32_t, peResource>> resources;

    // State of the resource directory walk.
    section resourceSection{};
    uint32_t currentType = 0, currentName = 0, currentLanguage = 0;
    uint64_t entriesLeft = 0;
};

/// "Cursor", "Bitmap", "String" and the other standard resource type names; "Unknown" for the rest.
std::string resourceTypeName(uint32_t type);
