// C1 and C2 COB writers for tests.
#include "support/cobWriter.h"

#include "support/bytes.h"

namespace testsupport {

// Serialises C1 and C2 packages by appending fields in file order, all numbers little-endian. C1
// texts carry their length in front, while C2 texts end with a zero byte. A C2 file is put
// together in two steps: a data function builds the contents, `c2CobBlockBytes` adds type and
// size, and `c2CobBytes` joins the blocks.
std::string c1CobString(const std::string& text) {
    // 254 is the longest length that fits the short form, as 255 marks the long one. A text of 300
    // bytes starts with ff 2c 01; the long form holds up to 65535.
    if (text.size() < 255)
        return std::string(1, static_cast<char>(text.size())) + text;
    return std::string(1, '\xff') + le16(static_cast<uint16_t>(text.size())) + text;
}

std::string c1CobBytes(const C1Cob& cob) {
    // Both script counts stand in the header, ahead of any script, so the object scripts must come
    // first and the install scripts second for a reader to split them.
    std::string out = le16(cob.version) + le16(cob.quantityAvailable) + le32(cob.expirationMonth) +
                      le32(cob.expirationDay) + le32(cob.expirationYear) +
                      le16(static_cast<uint16_t>(cob.objectScripts.size())) +
                      le16(static_cast<uint16_t>(cob.installScripts.size())) + le32(cob.quantityUsed);
    for (const std::string& script : cob.objectScripts)
        out += c1CobString(script);
    for (const std::string& script : cob.installScripts)
        out += c1CobString(script);
    // The picture bytes go out as given, so their number has to match width times height or the
    // name after them is read from the wrong place.
    out += le32(cob.pictureWidth) + le32(cob.pictureHeight) + le16(0) + cob.picture;
    return out + c1CobString(cob.name);
}

namespace {
// The terminator is the only mark of the end, so a text with a zero byte inside would appear to
// end early.
std::string cString(const std::string& text) {
    return text + std::string(1, '\0');
}
} // namespace

std::string c2AgentBlockData(const C2Agent& agent) {
    std::string out = le16(agent.quantityRemaining) + le32(agent.lastUsage) + le32(agent.reuseInterval);
    out += static_cast<char>(agent.useByDay);
    out += static_cast<char>(agent.useByMonth);
    out += le16(agent.useByYear) + std::string(12, '\0');
    out += cString(agent.name) + cString(agent.description) + cString(agent.installScript) +
           cString(agent.removeScript);
    // The count tells a reader how many terminated strings follow before the dependency count.
    out += le16(static_cast<uint16_t>(agent.scripts.size()));
    for (const std::string& script : agent.scripts)
        out += cString(script);
    out += le16(static_cast<uint16_t>(agent.dependencies.size()));
    for (const auto& [type, name] : agent.dependencies)
        out += le16(type) + cString(name);
    // Width and height are written independently of the pixel vector, so the caller keeps the two
    // in step.
    out += le16(agent.thumbnailWidth) + le16(agent.thumbnailHeight);
    for (uint16_t pixel : agent.thumbnail)
        out += le16(pixel);
    return out;
}

std::string c2AuthorBlockData(const C2Author& author) {
    std::string out;
    out += static_cast<char>(author.day);
    out += static_cast<char>(author.month);
    out += le16(author.year);
    out += static_cast<char>(author.version);
    out += static_cast<char>(author.revision);
    return out + cString(author.name) + cString(author.email) + cString(author.url) +
           cString(author.comments);
}

std::string c2FileBlockData(uint16_t fileType, const std::string& name, const std::string& contents) {
    // The size covers the contents alone, without the name and its terminator.
    return le16(fileType) + le32(0) + le32(static_cast<uint32_t>(contents.size())) + cString(name) + contents;
}

std::string c2CobBlockBytes(const std::string& type, const std::string& data) {
    // The size excludes the type and the size field itself: a four-letter type with 10 data bytes
    // gives a block of 18 bytes.
    return type + le32(static_cast<uint32_t>(data.size())) + data;
}

std::string c2CobBytes(const std::vector<std::string>& blocks) {
    std::string out = "cob2";
    for (const std::string& block : blocks)
        out += block;
    return out;
}

} // namespace testsupport
