// A playing MNG track: its layers, voices, effects and waves, and the mixer that renders the
// waves they schedule into stereo 16-bit buffers under the track's fade.
#pragma once

#include "music/MNGFile.h"
#include "music/MNGNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MusicTrack;
class MusicLayer;
class MusicVoice;
class MusicStage;

/// Frames (stereo pairs) per second of the music.
constexpr uint32_t musicFrameRate = 22050;

/// A sample converted to stereo floats, once, when the wave is built.
class MusicWave {
public:
    /// Throws MNGFileException "sample not present" when the file has no such sample.
    MusicWave(MNGFile& file, MNGWaveNode& node);
    uint32_t start = 0;
    /// In values: two per frame.
    uint32_t length = 0;
    uint32_t position = 0;
    std::unique_ptr<float[]> data;
    float volume = 1.0f;
    float pan = 0.0f;
};

/// One scheduled play of a wave; the data is borrowed from the wave, which the track owns.
struct MusicWaveInstance {
    /// Frame on the track's clock.
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t position = 0;
    const float* data = nullptr;
    float volume = 1.0f;
    float pan = 0.0f;
};

/// One stage of an effect: a delay, pan and volume applied to every wave it is given.
class MusicStage {
public:
    explicit MusicStage(MNGStageNode& node);
    /// Moves the starts of `waves` by this stage's delay and gives the delayed copies.
    std::vector<MusicWaveInstance> apply(std::vector<MusicWaveInstance>& waves, float beatLength);

    MNGStageNode& declaration;
    MNGExpression* pan = nullptr;
    MNGExpression* volume = nullptr;
    MNGExpression* delay = nullptr;
    MNGExpression* tempoDelay = nullptr;
};

class MusicEffect {
public:
    explicit MusicEffect(MNGEffectDecNode& node);
    /// Stage by stage, one instance per input wave; the delays of successive stages add up.
    std::vector<MusicWaveInstance> apply(std::vector<MusicWaveInstance>& waves, float beatLength);

    MNGEffectDecNode& declaration;
    std::vector<std::shared_ptr<MusicStage>> stages;
};

/// What the two layer kinds share: their clock, variables and settings.
class MusicLayer : public std::enable_shared_from_this<MusicLayer> {
public:
    MusicLayer(MusicTrack& track);
    virtual ~MusicLayer() = default;
    MusicLayer(const MusicLayer&) = delete;
    MusicLayer& operator=(const MusicLayer&) = delete;
    /// Fires when the next firing position falls inside the `frames` frames about to be mixed.
    virtual void update(uint32_t frames) = 0;
    void runUpdateBlock();
    /// The variable of that name, created at 0 when absent.
    float& getVariable(const std::string& name);

    MNGUpdateNode* updateBlock = nullptr;
    MusicTrack& track;
    uint32_t next = 0;
    std::map<std::string, float> variables;
    float updateRate = 1.0f;
    float volume = 1.0f;
    float interval = 0.0f;
    float beatSynch = 0.0f;
    float pan = 0.0f;

protected:
    /// Shared by both layer kinds' walks: a variable declaration's initial value.
    void declareVariable(MNGVariableDecNode& node);
};

class MusicAleotoricLayer : public MusicLayer {
public:
    MusicAleotoricLayer(MNGAleotoricLayerNode& node, MusicTrack& track);
    void init();
    void update(uint32_t frames) override;

    MNGAleotoricLayerNode& declaration;
    std::shared_ptr<MusicEffect> effect;
    std::vector<std::shared_ptr<MusicVoice>> voices;
};

class MusicLoopLayer : public MusicLayer {
public:
    MusicLoopLayer(MNGLoopLayerNode& node, MusicTrack& track);
    void init();
    void update(uint32_t frames) override;

    MNGLoopLayerNode& declaration;
    uint32_t updateCounter = 0;
    std::shared_ptr<MusicWave> wave;
};

class MusicVoice {
public:
    MusicVoice(MusicLayer& layer, MNGVoiceNode& node);
    /// True when every condition's variable lies within its bounds (a NaN passes).
    bool conditionsHold();
    void runUpdateBlock();

    MNGVoiceNode& declaration;
    MNGUpdateNode* updateBlock = nullptr;
    MusicLayer& layer;
    std::shared_ptr<MusicWave> wave;
    std::shared_ptr<MusicEffect> effect;
    std::vector<MNGConditionNode*> conditions;
    MNGExpression* intervalExpression = nullptr;
    float interval = 0.0f;
    float volume = 1.0f;
};

/// A track declaration being played. Everything but building runs with the music lock held.
class MusicTrack {
public:
    MusicTrack(MNGFile& file, MNGTrackDecNode& declaration);
    virtual ~MusicTrack() = default;
    MusicTrack(const MusicTrack&) = delete;
    MusicTrack& operator=(const MusicTrack&) = delete;

    /// Builds the layers and reads the track's settings; throws MNGFileException.
    void init();
    void startFadeIn();
    void startFadeOut();
    bool isFadedOut() const { return fadeOutCounter == 1; }
    /// Lets every layer fire for the `frames` frames about to be mixed.
    void updateLayers(uint32_t frames);
    /// Renders `count` 16-bit values (left and right interleaved) and advances the clock.
    void mix(int16_t* buffer, size_t count);

    MNGTrackDecNode& declaration;
    MNGFile& file;
    std::vector<std::shared_ptr<MusicLayer>> layers;
    float fadeInLength = 1.0f;
    float fadeOutLength = 1.0f;
    float beatLength = 0.0f;
    float volume = 1.0f;
    /// Values left of a running fade-in; 0 when none runs.
    uint32_t fadeInCounter = 0;
    /// Values left of a running fade-out; 0 when none runs, 1 when it has finished.
    uint32_t fadeOutCounter = 0;
    /// Frames rendered so far.
    uint32_t position = 0;
    std::vector<MusicWaveInstance> scheduled;

private:
    float fadeInTotal() const;
    float fadeOutTotal() const;
};

/// The value of an MNG expression; at most one of the contexts is given.
float evaluateMNGExpression(MNGExpression* expression, MusicStage* stage, MusicVoice* voice,
                            MusicLayer* layer);

/// The mixing side's own 0-32767 generator, drawn by Random while tracks are built and rendered;
/// it never touches the generator of the world's scripts.
int musicRandomNumber();
/// Restarts the mixing side's generator (tests; the engine leaves the seed it starts with).
void seedMusicRandom(uint32_t seed);
