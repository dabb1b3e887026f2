// The test tone of the sound debugging commands: a sine wave as a sample stream.
#pragma once

#include "backends/AudioBackend.h"

#include <cstdint>

/// A sine tone of 16-bit samples at 44100 Hz, mono or with every sample written twice.
class SineStream : public AudioStreamBase {
public:
    SineStream(int32_t frequency, bool stereo, int32_t amplitude);

    bool isStereo() const override { return stereo; }
    int bitsPerSample() const override { return 16; }
    int sampleRate() const override { return 44100; }
    int latency() const override { return 1000; }
    /// Fills the whole buffer, one frame after another; gives `bytes`.
    size_t produce(int16_t* buffer, size_t bytes) override;
    bool isActive() const override { return true; }

    /// Samples per cycle.
    double period;
    /// The position in the cycle, 0 to 1; it moves on before each sample is taken.
    double phase = 0;
    bool stereo;
    /// The peak value; beyond 32767 the samples wrap round in 16 bits.
    int32_t amplitude;
};
