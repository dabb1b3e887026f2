// Test support: WAV files of 16-bit PCM samples, built in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

/// A RIFF WAVE file: "fmt " (PCM, `channels`, `rate` Hz, 16 bits) and "data" holding the
/// interleaved samples, all little-endian.
std::vector<uint8_t> wavFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);

/// `frames` mono frames of a square wave of the amplitude, 50 frames high then 50 low.
std::vector<int16_t> squareWave(size_t frames, int16_t amplitude);

} // namespace testsupport
