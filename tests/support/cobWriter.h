// Builds C1 and C2 COB agent packages byte by byte for tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct C1Cob {
    uint16_t version = 1;
    uint16_t quantityAvailable = 0;
    uint32_t expirationMonth = 0, expirationDay = 0, expirationYear = 0;
    std::vector<std::string> objectScripts;
    std::vector<std::string> installScripts;
    uint32_t quantityUsed = 0;
    uint32_t pictureWidth = 0, pictureHeight = 0;
    /// pictureWidth x pictureHeight bytes.
    std::string picture;
    std::string name;
};
/// A C1 string: a length byte (255 and a 16-bit length for long texts), then the bytes.
std::string c1CobString(const std::string& text);
std::string c1CobBytes(const C1Cob& cob);

struct C2Agent {
    uint16_t quantityRemaining = 0;
    uint32_t lastUsage = 0, reuseInterval = 0;
    uint8_t useByDay = 0, useByMonth = 0;
    uint16_t useByYear = 0;
    std::string name, description, installScript, removeScript;
    std::vector<std::string> scripts;
    std::vector<std::pair<uint16_t, std::string>> dependencies;
    uint16_t thumbnailWidth = 0, thumbnailHeight = 0;
    std::vector<uint16_t> thumbnail;
};
struct C2Author {
    uint8_t day = 0, month = 0;
    uint16_t year = 0;
    uint8_t version = 0, revision = 0;
    std::string name, email, url, comments;
};
std::string c2AgentBlockData(const C2Agent& agent);
std::string c2AuthorBlockData(const C2Author& author);
std::string c2FileBlockData(uint16_t fileType, const std::string& name, const std::string& contents);
/// Type, size and data.
std::string c2CobBlockBytes(const std::string& type, const std::string& data);
/// "cob2" followed by the blocks.
std::string c2CobBytes(const std::vector<std::string>& blocks);

} // namespace testsupport
