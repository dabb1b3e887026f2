// The null audio backend: no output; clips that exist load as silent sources.
#pragma once

#include "backends/AudioBackend.h"
#include "backends/SkeletonAudioSource.h"

/// A silent source that keeps its state.
class NullAudioSource : public SkeletonAudioSource {};

class NullAudioBackend : public AudioBackend {
public:
    /// Clears the mute flag.
    void init() override { muted = false; }
    void shutdown() override {}
    void setViewpointCenter(float, float) override {}
    void setMute(bool m) override { muted = m; }
    bool isMuted() override { return muted; }
    std::shared_ptr<AudioSource> newSource() override { return nullptr; }
    std::shared_ptr<AudioSource> getBGMSource() override { return nullptr; }
    /// A silent source when the clip's file exists, so callers see the same found and
    /// missing clips as with real sound.
    std::shared_ptr<AudioSource> loadClip(const std::string& name) override;

private:
    bool muted = false;
};
