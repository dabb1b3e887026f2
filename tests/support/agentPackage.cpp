// Agent packages for tests and benchmarks.
#include "support/agentPackage.h"

#include "support/bytes.h"
#include "support/imageWriters.h"
#include "support/prayWriter.h"

namespace testsupport {

// Collects the agent block's tags, encodes them as the first block and appends one FILE block per
// dependency, so the agent block comes before the files it names. The counts and the numbered tags
// are taken from the same vectors and therefore agree; numbering starts at 1, so `files[0]`
// becomes "Dependency 1". The toy sprite and sound supply small contents for such files.
std::string agentPackageBytes(const AgentPackage& package) {
    PrayTags tags;
    tags.integers.emplace_back("Agent Type", 0);
    tags.strings.emplace_back("Agent Description", package.description);
    tags.integers.emplace_back("Script Count", static_cast<uint32_t>(package.scripts.size()));
    for (size_t i = 0; i < package.scripts.size(); i++)
        tags.strings.emplace_back("Script " + std::to_string(i + 1), package.scripts[i]);
    tags.integers.emplace_back("Dependency Count", static_cast<uint32_t>(package.files.size()));
    for (size_t i = 0; i < package.files.size(); i++) {
        std::string n = std::to_string(i + 1);
        tags.strings.emplace_back("Dependency " + n, package.files[i].name);
        tags.integers.emplace_back("Dependency Category " + n,
                                   static_cast<uint32_t>(package.files[i].category));
    }
    std::vector<std::string> blocks = {prayBlockBytes(package.type, package.name, prayTagData(tags), true)};
    for (const PackageFile& file : package.files)
        blocks.push_back(prayBlockBytes("FILE", file.name, file.data, file.compressed));
    return prayFileBytes(blocks);
}

std::string toySprite(int frames, uint16_t colour) {
    std::vector<Frame16> list;
    for (int i = 0; i < frames; i++)
        list.push_back(Frame16{16, 16, std::vector<uint16_t>(16 * 16, colour)});
    // A `colour` of 0 gives fully transparent frames, because `c16File` encodes zero pixels as
    // transparent runs.
    std::vector<uint8_t> bytes = c16File(list);
    return std::string(bytes.begin(), bytes.end());
}

std::string toySound() {
    // 2205 samples at 22050 a second last a tenth of a second. At two bytes each they take 4410
    // bytes, and the RIFF size 36 + 4410 = 4446 leaves out the file's first eight bytes.
    const uint32_t samples = 2205, dataSize = samples * 2;
    std::string out = "RIFF" + le32(36 + dataSize) + "WAVEfmt " + le32(16);
    out += le16(1) + le16(1) + le32(22050) + le32(44100) + le16(2) + le16(16);
    out += "data" + le32(dataSize) + std::string(dataSize, '\0');
    return out;
}

} // namespace testsupport
