// Test support: WAV files of 16-bit PCM samples.
#include "support/wavWriter.h"

namespace testsupport {

namespace {
// Builds a WAV file in memory: little-endian helpers append numbers and tags, wavFile puts the
// header before the samples, and squareWave makes mono samples.
void wavU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void wavU32(std::vector<uint8_t>& out, uint32_t v) {
    wavU16(out, static_cast<uint16_t>(v & 0xFFFF));
    wavU16(out, static_cast<uint16_t>(v >> 16));
}

void wavTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(tag[i]));
}
} // namespace

std::vector<uint8_t> wavFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    wavTag(out, "RIFF");
    // The size leaves out the tag and the size field itself, 8 of the 44 header bytes: 100 samples
    // give 200 data bytes and 236 here.
    wavU32(out, 36 + dataBytes);
    wavTag(out, "WAVE");
    wavTag(out, "fmt ");
    wavU32(out, 16);
    wavU16(out, 1); // PCM
    wavU16(out, channels);
    wavU32(out, rate);
    // Bytes per second: 22050 Hz in mono gives 44100.
    wavU32(out, rate * channels * 2);
    wavU16(out, static_cast<uint16_t>(channels * 2));
    wavU16(out, 16);
    wavTag(out, "data");
    wavU32(out, dataBytes);
    for (int16_t s : samples)
        wavU16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<int16_t> squareWave(size_t frames, int16_t amplitude) {
    std::vector<int16_t> out(frames);
    // i / 50 is 0 for frames 0 to 49 and 1 for 50 to 99, so the sign flips there.
    for (size_t i = 0; i < frames; i++)
        out[i] = (i / 50) % 2 == 0 ? amplitude : static_cast<int16_t>(-amplitude);
    return out;
}

} // namespace testsupport
