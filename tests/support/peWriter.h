// Builds minimal Windows program files with a resource section, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PeResourceEntry {
    uint32_t type;
    uint32_t name;
    uint32_t language;
    std::string data;
};

/// A built program file and where its parts lie, so that tests can break it on purpose.
struct PeImage {
    std::string bytes;
    /// File offset of the PE signature.
    size_t peHeader;
    /// File offset of the one section header.
    size_t sectionHeader;
    /// File offset of the section's data (the root resource directory for ".rsrc").
    size_t sectionData;
    /// Virtual address of the section.
    uint32_t sectionAddress;
    /// File offsets of the resource data entries, in the order of `resources`.
    std::vector<size_t> dataEntries;
};

/// A program file with one section named `sectionName` holding a resource directory of the resources.
PeImage buildPe(const std::vector<PeResourceEntry>& resources, const std::string& sectionName = ".rsrc");

/// A string-table block: 16 entries of a 16-bit length and 16-bit characters; missing entries are empty.
std::string stringTableData(const std::vector<std::string>& strings);

/// An 8-bit bitmap as resources store it: a 40-byte info header, a 256-colour palette and the rows.
std::string bitmapResourceData(int32_t width, int32_t height);

} // namespace testsupport
