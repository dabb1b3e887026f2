// The MNG music file reader.
//
// Layout (every integer 32 bits, little-endian, signed):
//   0         sample count c
//   4         script offset: where the scrambled script text starts
//   8         unused
//   12 + 8i   position of sample i, for i < c; the integer at 12 is also where the script
//             ends, and must be there even when c is 0
//   16 + 8i   unused
// Sample block at position P:
//   P         n, the length of a block that is skipped
//   P + 4     n bytes, skipped;  P + 4 + n: 4 bytes, skipped
//   P + 8 + n data length L in bytes
//   P + 12 + n  L bytes of signed 16-bit little-endian mono PCM at 22050 frames per second
// The script text is scrambled with a running one-byte key (see descramble).
#include "music/MNGFile.h"

#include "fileformats/creaturesException.h"
#include "music/mngLexer.h"

#include <cctype>
#include <cstdio>
#include <fmt/format.h>
#include <new>

namespace {

/// Reports a header field that points outside the file (or is otherwise impossible).
[[noreturn]] void failMng(const std::string& file, const std::string& what) {
    throw MNGFileException(fmt::format("MNG file {}: {}", file, what));
}

/// Clears the parser's file when the parse ends, however it ends.
struct currentFileScope {
    explicit currentFileScope(MNGFile* file) { mngCurrentFile = file; }
    ~currentFileScope() { mngCurrentFile = nullptr; }
    currentFileScope(const currentFileScope&) = delete;
    currentFileScope& operator=(const currentFileScope&) = delete;
};

} // namespace

MNGFile::MNGFile(const std::string& path) : name(path) {
    stream = std::make_unique<mmapifstream>(path);
    if (!stream->mappedBase())
        throw MNGFileException("open failed");
    readHeader();

    // the one extra byte holds the zero that ends the text for the lexer
    script.reset(new (std::nothrow) char[static_cast<size_t>(scriptLength) + 1]);
    if (!script)
        throw MNGFileException("malloc failed");
    const auto* base = static_cast<const unsigned char*>(stream->mappedBase());
    std::copy(base + scriptOffset, base + scriptEnd, script.get());
    script[scriptLength] = '\0';
    descramble(script.get(), scriptLength);

    {
        currentFileScope scope(this);
        mngSetInput(script.get());
        mngParse();
    }

    MNGPostProcessContext context;
    context.file = this;
    for (auto& [key, effect] : effects)
        effect->postProcess(context);
    for (auto& [key, track] : tracks)
        track->postProcess(context);
}

MNGFile::~MNGFile() = default;

// Every offset and length is checked against the mapped size before anything is read at it,
// so a damaged header gives an error instead of a read outside the mapping.
void MNGFile::readHeader() {
    const auto* base = static_cast<const unsigned char*>(stream->mappedBase());
    const int64_t size = static_cast<int64_t>(stream->fileSize());
    auto read32 = [&](int64_t at) {
        return static_cast<int32_t>(uint32_t(base[at]) | uint32_t(base[at + 1]) << 8 |
                                    uint32_t(base[at + 2]) << 16 | uint32_t(base[at + 3]) << 24);
    };
    auto inside = [&](int64_t at, int64_t length) { return at >= 0 && length >= 0 && at + length <= size; };

    if (!inside(0, 16))
        failMng(name, fmt::format("the header needs 16 bytes, the file has {}", size));
    numSamples = read32(0);
    scriptOffset = read32(4);
    scriptEnd = read32(12);
    if (numSamples < 0)
        failMng(name, fmt::format("sample count {} is negative", numSamples));
    if (numSamples > 0 && !inside(12, 8 * int64_t(numSamples) - 4))
        failMng(name, fmt::format("sample table of {} samples runs past the end of the file (size {})",
                                  numSamples, size));
    if (!inside(scriptOffset, 0))
        failMng(name, fmt::format("script offset {} lies outside the file (size {})", scriptOffset, size));
    if (scriptEnd < scriptOffset)
        failMng(name, fmt::format("script end {} lies before the script offset {}", scriptEnd, scriptOffset));
    if (!inside(scriptEnd, 0))
        failMng(name, fmt::format("script end {} lies outside the file (size {})", scriptEnd, size));
    scriptLength = scriptEnd - scriptOffset;

    samples.reserve(static_cast<size_t>(numSamples));
    for (int32_t i = 0; i < numSamples; i++) {
        const int64_t position = read32(12 + 8 * int64_t(i));
        if (!inside(position, 4))
            failMng(name,
                    fmt::format("sample {} position {} lies outside the file (size {})", i, position, size));
        const int64_t blockLength = read32(position);
        if (blockLength < 0)
            failMng(name, fmt::format("sample {} block length {} is negative", i, blockLength));
        if (!inside(position + 8 + blockLength, 4))
            failMng(name, fmt::format("sample {} block length {} runs past the end of the file (size {})", i,
                                      blockLength, size));
        const int32_t dataLength = read32(position + 8 + blockLength);
        if (!inside(position + 12 + blockLength, dataLength))
            failMng(name, fmt::format("sample {} data length {} runs past the end of the file (size {})", i,
                                      dataLength, size));
        samples.push_back({base + position + 12 + blockLength, dataLength});
    }
}

void MNGFile::addEffect(MNGEffectDecNode* node) {
    effects[node->name].reset(node);
}

void MNGFile::addTrack(MNGTrackDecNode* node) {
    std::string key = node->name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    tracks[key].reset(node);
}

void MNGFile::addVariable(MNGVariableDecNode* node) {
    variables[node->name].reset(node);
}

int32_t MNGFile::getSampleForName(const std::string& waveName) {
    auto found = sampleIndices.find(waveName);
    if (found != sampleIndices.end())
        return found->second;
    if (static_cast<size_t>(nextSample) >= samples.size())
        throw MNGFileException("ran out of samples");
    sampleIndices[waveName] = nextSample;
    return nextSample++;
}

// The key starts at 0x05 and grows by 0xC1 after every byte, wrapping at 256.
void MNGFile::descramble(char* buffer, int32_t length) {
    unsigned char key = 0x05;
    for (int32_t i = 0; i < length; i++) {
        buffer[i] = static_cast<char>(static_cast<unsigned char>(buffer[i]) ^ key);
        key = static_cast<unsigned char>(key + 0xC1);
    }
}

std::string MNGFile::dump() const {
    std::string text;
    for (const auto& [key, effect] : effects)
        text += key + " " + effect->dump() + "\n";
    for (const auto& [key, track] : tracks)
        text += key + " " + track->dump() + "\n";
    return text;
}

void MNGFile::dumpSamples() const {
    for (const MNGSample& sample : samples)
        std::printf("Position: \"%p\" Length: %i\n", static_cast<const void*>(sample.data), sample.length);
}
