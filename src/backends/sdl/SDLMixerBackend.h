// The SDL_mixer audio backend: WAV clips on 50 mixing channels, and the background-music
// stream mixed into the output through SDL_mixer's music hook.
#pragma once

#include "backends/AudioBackend.h"
#include "backends/SkeletonAudioSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

/// A source that plays its clip, if it has one, on a free SDL_mixer channel. A source
/// without a clip only carries a stream (the background music, or a test tone).
class SDLMixerSource : public SkeletonAudioSource {
public:
    /// Takes ownership of the chunk (may be null); it is freed with the source.
    explicit SDLMixerSource(Mix_Chunk* clip = nullptr);
    ~SDLMixerSource() override;
    SDLMixerSource(const SDLMixerSource&) = delete;
    SDLMixerSource& operator=(const SDLMixerSource&) = delete;

    using SkeletonAudioSource::setStream;

    /// Playing or paused only while the channel still plays this source's own clip.
    int getState() override;
    /// Both read and exchange the stream under the stream lock, which the music hook holds
    /// while it reads the background-music source's stream.
    std::shared_ptr<AudioStreamBase> getStream() override;
    void setStream(std::shared_ptr<AudioStreamBase> s) override;
    void play() override;
    void stop() override;
    void fadeOut() override;
    void setVolume(float v) override;
    void setMute(bool m) override;

    /// The channel it was last started on; -1 when none.
    int getChannel() const { return channel; }

private:
    friend class SDLMixerBackend;

    /// True when the channel is set and SDL_mixer still has this source's clip on it: once
    /// the clip has ended, SDL_mixer may give the channel to another clip, which this
    /// source must leave alone.
    bool ownsChannel() const;

    Mix_Chunk* clip;
    int channel = -1;
};

/// Sound through SDL_mixer: 22050 Hz, 16-bit stereo, 4096-frame buffers, 50 channels.
class SDLMixerBackend : public AudioBackend {
public:
    /// The output the music hook mixes into.
    static constexpr int outputRate = 22050;
    static constexpr int outputChannels = 2;
    static constexpr int mixingChannels = 50;

    SDLMixerBackend();
    /// Closes the output if it is still open, so the hook never runs on a destroyed backend.
    ~SDLMixerBackend() override;
    SDLMixerBackend(const SDLMixerBackend&) = delete;
    SDLMixerBackend& operator=(const SDLMixerBackend&) = delete;

    /// Opens the output; throws `creaturesException` naming the SDL or SDL_mixer failure.
    void init() override;
    /// Closes the output. Safe to call when it is not open, and more than once.
    void shutdown() override;
    void setViewpointCenter(float, float) override {}
    void setMute(bool m) override { muted = m; }
    bool isMuted() override { return muted; }
    std::shared_ptr<AudioSource> newSource() override;
    std::shared_ptr<AudioSource> getBGMSource() override;
    std::shared_ptr<AudioSource> loadClip(const std::string& name) override;

    /// SDL_mixer's music hook (the context is the backend): mixes the background-music
    /// source's stream into `output` of `bytes` bytes of interleaved 16-bit stereo at the
    /// output rate, saturating. Without a stream the output is left as it is.
    static void musicHook(void* context, uint8_t* output, int bytes);

private:
    void mixMusic(int16_t* output, size_t samples);

    bool muted = false;
    std::shared_ptr<SDLMixerSource> bgmSource;
    /// Samples of the stream at the output's rate and channel count.
    std::vector<int16_t> mixBuffer;
    /// The stream's own samples, when its rate or channel count differs from the output's.
    std::vector<int16_t> streamBuffer;
    bool opened = false;
};
