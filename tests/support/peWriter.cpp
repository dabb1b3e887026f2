// Minimal PE writer for tests: DOS header, PE header, one section, a resource directory tree.
#include "support/peWriter.h"

#include "support/bytes.h"

#include <map>

namespace testsupport {

namespace {
// Builds in memory a PE file whose single section holds a three-level resource tree, and makes two
// kinds of payload that can go into it. The layout pass gives each directory, data entry and
// payload its offset in the section; the writing pass then fills them in, since a parent stores
// the offsets of children that lie after it. The headers go in front, padded so that the section
// starts at its fixed file offset. The positions returned with the bytes let a caller patch a
// chosen field.
constexpr size_t peHeaderOffset = 0x40;
constexpr uint16_t optionalHeaderSize = 224;
constexpr size_t sectionDataOffset = 0x200;
constexpr uint32_t sectionAddress = 0x1000;

// Sixteen bytes, ending in a zero count of named entries and the count of numbered ones; the
// layout adds 8 more per entry.
std::string directoryHeader(size_t entries) {
    return std::string(12, '\0') + le16(0) + le16(static_cast<uint16_t>(entries));
}
} // namespace

PeImage buildPe(const std::vector<PeResourceEntry>& resources, const std::string& sectionName) {
    // type -> name -> language -> index into resources
    std::map<uint32_t, std::map<uint32_t, std::map<uint32_t, size_t>>> tree;
    // Ordered maps list the entries of each directory by ascending number, as the PE format
    // requires.
    for (size_t i = 0; i < resources.size(); i++)
        tree[resources[i].type][resources[i].name][resources[i].language] = i;

    // Lay the section out: root, name directories, language directories, data entries, data.
    size_t offset = 16 + 8 * tree.size();
    // With one resource of 5 bytes the root ends at 24, the name directory at 48, the language
    // directory at 72 and the data entry at 88, where the data starts.
    std::map<uint32_t, size_t> nameDirectories;
    for (auto& [type, names] : tree) {
        nameDirectories[type] = offset;
        offset += 16 + 8 * names.size();
    }
    std::map<std::pair<uint32_t, uint32_t>, size_t> languageDirectories;
    for (auto& [type, names] : tree)
        for (auto& [name, languages] : names) {
            languageDirectories[{type, name}] = offset;
            offset += 16 + 8 * languages.size();
        }
    std::vector<size_t> dataEntries(resources.size());
    for (auto& [type, names] : tree)
        for (auto& [name, languages] : names)
            for (auto& [language, index] : languages) {
                dataEntries[index] = offset;
                offset += 16;
            }
    std::vector<size_t> dataOffsets(resources.size());
    for (size_t i = 0; i < resources.size(); i++) {
        // Rounding up to a multiple of 4 keeps the next data aligned: 5 bytes take (5 + 3) & ~3 =
        // 8, while the data entry still records 5.
        dataOffsets[i] = offset;
        offset += (resources[i].data.size() + 3) & ~size_t(3);
    }

    std::string section(offset, '\0');
    auto put = [&](size_t at, const std::string& bytes) { section.replace(at, bytes.size(), bytes); };
    put(0, directoryHeader(tree.size()));
    size_t entry = 16;
    for (auto& [type, names] : tree) {
        // The high bit marks the offset as that of a further directory; language entries leave it
        // clear because they point at data entries.
        put(entry, le32(type) + le32(0x80000000u | static_cast<uint32_t>(nameDirectories[type])));
        entry += 8;
        size_t nameEntry = nameDirectories[type];
        put(nameEntry, directoryHeader(names.size()));
        nameEntry += 16;
        for (auto& [name, languages] : names) {
            size_t languageDirectory = languageDirectories[{type, name}];
            put(nameEntry, le32(name) + le32(0x80000000u | static_cast<uint32_t>(languageDirectory)));
            nameEntry += 8;
            put(languageDirectory, directoryHeader(languages.size()));
            size_t languageEntry = languageDirectory + 16;
            for (auto& [language, index] : languages) {
                put(languageEntry, le32(language) + le32(static_cast<uint32_t>(dataEntries[index])));
                languageEntry += 8;
            }
        }
    }
    for (size_t i = 0; i < resources.size(); i++) {
        // Directories hold offsets from the section start, but a data entry holds a virtual
        // address: data at offset 88 is stored as 0x1058.
        put(dataEntries[i], le32(sectionAddress + static_cast<uint32_t>(dataOffsets[i])) +
                                le32(static_cast<uint32_t>(resources[i].data.size())) + le32(0) + le32(0));
        put(dataOffsets[i], resources[i].data);
    }

    PeImage image;
    std::string& out = image.bytes;
    // 2 + 58 bytes put the PE header's offset at 0x3c, where the format looks for it, and end the
    // DOS header at 0x40.
    out = "MZ" + std::string(58, '\0') + le32(peHeaderOffset);
    out += std::string("PE\0\0", 4) + le16(0x14c) + le16(1) + std::string(12, '\0') +
           le16(optionalHeaderSize) + le16(0x0102);
    out += std::string(optionalHeaderSize, '\0');
    image.sectionHeader = out.size();
    // The field is exactly 8 bytes: longer names are cut, shorter ones padded with zeros.
    std::string name = sectionName.substr(0, 8);
    name.resize(8, '\0');
    out += name + le32(static_cast<uint32_t>(section.size())) + le32(sectionAddress) +
           le32(static_cast<uint32_t>(section.size())) + le32(sectionDataOffset) + std::string(16, '\0');
    out.resize(sectionDataOffset, '\0');
    out += section;

    image.peHeader = peHeaderOffset;
    image.sectionData = sectionDataOffset;
    image.sectionAddress = sectionAddress;
    for (size_t dataEntry : dataEntries)
        image.dataEntries.push_back(sectionDataOffset + dataEntry);
    return image;
}

// Always writes 16 entries: strings past the sixteenth are dropped, and an empty one is just a
// zero length. Each byte becomes one 16-bit character, read as unsigned so that values above 0x7f
// are not sign-extended.
std::string stringTableData(const std::vector<std::string>& strings) {
    std::string out;
    for (size_t i = 0; i < 16; i++) {
        std::string text = i < strings.size() ? strings[i] : "";
        out += le16(static_cast<uint16_t>(text.size()));
        for (unsigned char c : text)
            out += le16(c);
    }
    return out;
}

std::string bitmapResourceData(int32_t width, int32_t height) {
    std::string out = le32(40) + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) +
                      le16(1) + le16(8) + le32(0) + le32(0) + le32(0) + le32(0) + le32(256) + le32(0);
    for (int i = 0; i < 256; i++)
        out += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2), '\0'};
    // Rows are padded with zeros to a multiple of 4 bytes, so a width of 5 gives a stride of 8.
    size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
    for (int32_t y = 0; y < height; y++)
        for (size_t x = 0; x < stride; x++)
            out += static_cast<char>(x < static_cast<size_t>(width) ? (x + y) & 0xff : 0);
    return out;
}

} // namespace testsupport
