// Reader of resources in Portable Executable files.
//
// Layout read (little-endian):
//   0     2  "MZ"
//   60    4  offset p of the PE header
//   p     4  "PE\0\0"
//   p+4   20 file header: 2 machine, 2 section count, 12 unused, 2 optional header size, 2 flags
//   then the optional header, then 40-byte section headers: 8 name, 4 virtual size,
//         4 virtual address, 4 raw data size, 4 raw data offset, 16 unused
// Resource section ".rsrc", a three-level tree (type, name, language):
//   directory: 12 unused, 2 named entry count, 2 id entry count, then 8-byte entries
//   entry:     4 id (top bit set: a named entry), 4 offset in the section (top bit set: a subdirectory)
//   data entry (level 3): 4 data address (virtual), 4 size
#include "fileformats/peFile.h"

#include "fileformats/ByteReader.h"
#include "fileformats/creaturesException.h"

#include <fmt/format.h>
#include <fstream>

namespace {
constexpr uint64_t directoryHeaderSize = 16;
constexpr uint64_t entrySize = 8;
} // namespace

std::vector<std::string> peResource::parseStrings() const {
    std::vector<std::string> strings;
    size_t units = data.size() / 2;
    auto unit = [&](size_t i) { return static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units;) {
        uint16_t length = unit(i++);
        std::string text;
        for (uint16_t n = 0; n < length && i < units; n++)
            text += static_cast<char>(unit(i++) & 0xff);
        strings.push_back(std::move(text));
    }
    return strings;
}

void peFile::fail(const std::string& reason) const {
    throw creaturesException("couldn't understand PE file \"" + name + "\" (" + reason + ")");
}

peFile::peFile(std::unique_ptr<std::istream> in, std::string displayName)
    : stream(std::move(in)), name(std::move(displayName)) {
    ByteReader reader(*stream, name);
    fileSize = reader.size();
    if (fileSize < 64 || reader.string(2) != "MZ")
        fail("not a PE file?");
    reader.seek(60);
    uint32_t header = reader.u32le();
    if (header == 0)
        fail("DOS program?");
    if (uint64_t(header) + 24 > fileSize)
        fail("corrupt?");
    reader.seek(header);
    if (reader.string(4) != std::string("PE\0\0", 4))
        fail("corrupt?");

    reader.skip(2);
    uint16_t sectionCount = reader.u16le();
    reader.skip(12);
    uint16_t optionalHeaderSize = reader.u16le();
    reader.skip(2);
    uint64_t sectionTable = reader.tell() + optionalHeaderSize;
    if (sectionTable + uint64_t(sectionCount) * 40 > fileSize)
        fail(fmt::format("section table at 0x{:x} runs past the end of the file", sectionTable));
    reader.seek(sectionTable);
    for (uint16_t i = 0; i < sectionCount; i++) {
        std::string sectionName = reader.string(8);
        sectionName = sectionName.substr(0, sectionName.find('\0'));
        reader.skip(4);
        section s;
        s.virtualAddress = reader.u32le();
        s.rawSize = reader.u32le();
        s.rawOffset = reader.u32le();
        reader.skip(16);
        sections[sectionName] = s;
    }

    auto rsrc = sections.find(".rsrc");
    if (rsrc == sections.end())
        return;
    resourceSection = rsrc->second;
    // Each entry takes 8 bytes of its own in a well-formed file; a directory tree that visits more entries
    // than that shares subdirectories and could otherwise make the walk take forever.
    entriesLeft = fileSize / entrySize;
    walkResourceDirectory(resourceSection.rawOffset, 0);
}

void peFile::walkResourceDirectory(uint64_t offset, int level) {
    ByteReader reader(*stream, name);
    if (offset + directoryHeaderSize > fileSize)
        fail(fmt::format("resource directory at 0x{:x} lies outside the file", offset));
    reader.seek(offset + 12);
    uint32_t count = uint32_t(reader.u16le()) + reader.u16le();
    if (offset + directoryHeaderSize + uint64_t(count) * entrySize > fileSize)
        fail(fmt::format("resource directory at 0x{:x} runs past the end of the file", offset));
    if (count > entriesLeft)
        fail(fmt::format("resource directory at 0x{:x} holds more entries than the file can", offset));
    entriesLeft -= count;

    for (uint32_t i = 0; i < count; i++) {
        uint64_t entry = offset + directoryHeaderSize + uint64_t(i) * entrySize;
        reader.seek(entry);
        uint32_t id = reader.u32le();
        uint32_t target = reader.u32le();
        if (level < 2) {
            (level == 0 ? currentType : currentName) = id;
            walkResourceDirectory(uint64_t(target & 0x7fffffff) + resourceSection.rawOffset, level + 1);
            continue;
        }
        currentLanguage = id;
        uint64_t dataEntry = uint64_t(resourceSection.rawOffset) + target;
        if (dataEntry + 8 > fileSize)
            fail(fmt::format("resource data entry at 0x{:x} lies outside the file", dataEntry));
        reader.seek(dataEntry);
        uint32_t address = reader.u32le();
        uint32_t size = reader.u32le();
        uint64_t fileOffset = uint64_t(address) + resourceSection.rawOffset - resourceSection.virtualAddress;
        if (address < resourceSection.virtualAddress || fileOffset + size > fileSize)
            fail(fmt::format("resource of {} bytes at address 0x{:x} lies outside the file", size, address));
        auto& byName = resources[{currentType, currentLanguage}];
        byName.insert_or_assign(currentName, peResource(static_cast<uint32_t>(fileOffset), size));
    }
}

peFile peFile::open(const std::filesystem::path& path) {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in)
        throw creaturesException("couldn't open PE file \"" + path.string() + "\"");
    return peFile(std::move(in), path.string());
}

peResource* peFile::getResource(uint32_t type, uint32_t language, uint32_t resourceName) {
    auto byName = resources.find({type, language});
    if (byName == resources.end())
        return nullptr;
    auto it = byName->second.find(resourceName);
    if (it == byName->second.end())
        return nullptr;
    peResource& resource = it->second;
    if (!resource.fetched) {
        // The index checked that the bytes lie inside the file.
        ByteReader reader(*stream, name);
        reader.seek(resource.offset);
        resource.data = reader.bytes(resource.size);
        resource.fetched = true;
    }
    return &resource;
}

std::string resourceTypeName(uint32_t type) {
    switch (type) {
    case 1: return "Cursor";
    case 2: return "Bitmap";
    case 3: return "Icon";
    case 4: return "Menu";
    case 5: return "Dialog";
    case 6: return "String";
    case 7: return "Fontdir";
    case 8: return "Font";
    case 9: return "Accelerator";
    case 10: return "RCData";
    case 11: return "MessageTable";
    case 16: return "Version";
    default: return "Unknown";
    }
}
