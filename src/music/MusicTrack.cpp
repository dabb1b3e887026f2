// Track playback: building a track from its declaration, scheduling waves and mixing them.
#include "music/MusicTrack.h"

#include "fileformats/creaturesException.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Builds a playable track from parsed declaration nodes and renders it as 16-bit stereo.
// MusicTrack::init creates the layers, which in turn create voices, effects and decoded waves;
// expressions stay in the file's nodes and are evaluated again as playback goes on. For a buffer,
// updateLayers must run before mix with the matching frame count: layers append wave instances to
// the track's scheduled list, and mix consumes them and advances the track's position. Start times
// are in frames, while wave lengths, wave positions and fade counters are in single values, two
// per frame.
std::atomic<uint32_t> musicRandomState{1};

[[noreturn]] void throwWithDump(const std::string& message, const MNGNode& node) {
    throw MNGFileException(message + node.dump());
}

/// A build-time setting: the expression evaluated with no context.
float settingValue(MNGNode& node) {
    // The cast is unchecked, so the caller must have tested the node's type first. With no context
    // a setting may use constants, arithmetic and random numbers, but a variable throws.
    return evaluateMNGExpression(static_cast<MNGExpressionContainer&>(node).expression.get(), nullptr,
                                 nullptr, nullptr);
}

// Builds a separate effect object for the layer or voice that names it. The caller passes whether
// it already has one, because a second effect is an error, as is a name the file does not define.
std::shared_ptr<MusicEffect> effectFor(MNGFile& file, MNGEffectNode& node, bool haveOne) {
    if (haveOne)
        throw MNGFileException(std::string("got effect '") + node.name + "' but we already have one!");
    auto found = file.effects.find(node.name);
    if (found == file.effects.end())
        throw MNGFileException(std::string("couldn't find effect '") + node.name + "'");
    return std::make_shared<MusicEffect>(*found->second);
}

/// Float seconds to whole frames, truncated toward zero and kept in 32 bits.
uint32_t framesOf(float seconds) {
    // Going through a signed 64-bit integer keeps negative times defined: at 22050 frames per
    // second, -0.5 s is -11025, stored as 4294956271. Added to a 32-bit start time, that wraps
    // around and moves it 11025 frames earlier.
    return static_cast<uint32_t>(static_cast<int64_t>(seconds * static_cast<float>(musicFrameRate)));
}

} // namespace

// Returns 15 bits, 0 to 32767, taken from the upper half of the state. From a state of 1 the first
// draw is 16838.
int musicRandomNumber() {
    // The classic linear congruential step; a compare-and-swap loop keeps draws from the
    // audio and main threads from tearing the state.
    uint32_t state = musicRandomState.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed exchange loads the other thread's new state into `state`, so the next step is
    // computed from that and two threads do not consume the same step.
    do {
        next = state * 1103515245u + 12345u;
    } while (!musicRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7fff);
}

// The same seed repeats the same sequence of draws, provided that they are made in the same order.
void seedMusicRandom(uint32_t seed) {
    musicRandomState.store(seed, std::memory_order_relaxed);
}

// Evaluates the tree recursively. Callers pass at most one of stage, voice and layer, and that
// choice decides which variables can be read; with all three null, a variable throws. The
// expression itself must not be null.
float evaluateMNGExpression(MNGExpression* expression, MusicStage* stage, MusicVoice* voice,
                            MusicLayer* layer) {
    if (auto* constant = dynamic_cast<MNGConstantNode*>(expression))
        return constant->value;
    if (auto* binary = dynamic_cast<MNGBinaryExpression*>(expression)) {
        // Both operands are evaluated before the operator is known, left first, which fixes the
        // order in which nested random nodes draw.
        const float left = evaluateMNGExpression(binary->left.get(), stage, voice, layer);
        const float right = evaluateMNGExpression(binary->right.get(), stage, voice, layer);
        if (dynamic_cast<MNGAddNode*>(expression))
            return left + right;
        if (dynamic_cast<MNGSubtractNode*>(expression))
            return left - right;
        if (dynamic_cast<MNGMultiplyNode*>(expression))
            return left * right;
        if (dynamic_cast<MNGDivideNode*>(expression))
            return left / right;
        // The left operand is a point in time and the right one the period: 1 and 4 give a quarter
        // turn, so the sine is 1 and the cosine about 0.
        if (dynamic_cast<MNGSineWaveNode*>(expression))
            return static_cast<float>(std::sin(2.0 * M_PI * static_cast<double>(left / right)));
        if (dynamic_cast<MNGCosineWaveNode*>(expression))
            return static_cast<float>(std::cos(2.0 * M_PI * static_cast<double>(left / right)));
        // Scales the draw from left to right, both ends included: with 2 and 6, a draw of 0 gives
        // 2 and a draw of 32767 gives 6.
        if (dynamic_cast<MNGRandomNode*>(expression))
            return static_cast<float>(musicRandomNumber()) / 32767.0f * (right - left) + left;
    }
    if (auto* variable = dynamic_cast<MNGVariableNode*>(expression)) {
        const std::string text = variable->dump();
        if (!stage && !voice && !layer)
            throw MNGFileException(std::string("couldn't evaluate expression ") + text);
        switch (variable->kind) {
        case MNGVariableKind::named:
            if (stage)
                throw MNGFileException(std::string("expression ") + text + " invalid in Stage");
            // A voice has no variables of its own and reads those of its layer. A name not seen
            // before is created with the value 0 rather than reported.
            return (voice ? voice->layer : *layer).getVariable(variable->name);
        // This kind, like volume and pan below, reads a field of the layer, so it works only in an
        // expression evaluated for a layer.
        case MNGVariableKind::interval:
            if (stage)
                throw MNGFileException(std::string("expression ") + text + " invalid in Stage");
            if (voice)
                throw MNGFileException(text + " not evaluatable in Voice yet");
            return layer->interval;
        case MNGVariableKind::volume:
            if (stage)
                throw MNGFileException(text + " not evaluatable in Stage yet");
            if (voice)
                throw MNGFileException(text + " not evaluatable in Voice yet");
            return layer->volume;
        case MNGVariableKind::pan:
            if (stage)
                throw MNGFileException(text + " not evaluatable in Stage yet");
            if (voice)
                throw MNGFileException(std::string("expression ") + text + " invalid in Voice");
            return layer->pan;
        }
    }
    // Reached by a node type that none of the cases above handles.
    throwWithDump("couldn't evaluate expression ", *expression);
}

// Decodes a mono sample into interleaved stereo floats, keeping the 16-bit scale. The index comes
// from the file and is checked against the sample table before use.
MusicWave::MusicWave(MNGFile& file, MNGWaveNode& node) {
    if (node.sampleIndex < 0 || static_cast<size_t>(node.sampleIndex) >= file.samples.size())
        throw MNGFileException("sample not present");
    const MNGSample& sample = file.samples[static_cast<size_t>(node.sampleIndex)];
    // Two floats per 16-bit value: the byte length counts the values twice over. An odd
    // trailing byte is no whole value, so the wave is one value shorter.
    length = static_cast<uint32_t>(std::max<int32_t>(sample.length, 0)) & ~1u;
    data = std::make_unique<float[]>(length);
    // Two bytes, low byte first, make one value that is written to the left and right slots. A
    // sample of 7 bytes gives a length of 6: three values, six floats, three frames.
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        const auto value = static_cast<int16_t>(sample.data[i] | (sample.data[i + 1] << 8));
        data[i] = value;
        data[i + 1] = value;
    }
}

// Keeps borrowed pointers to the expressions, so the nodes must outlive the stage. A setting given
// twice keeps the later one, and a child of another type is rejected.
MusicStage::MusicStage(MNGStageNode& node) : declaration(node) {
    for (auto& child : node.children) {
        MNGExpression* expression = nullptr;
        if (auto* container = dynamic_cast<MNGExpressionContainer*>(child.get()))
            expression = container->expression.get();
        if (dynamic_cast<MNGPanNode*>(child.get()))
            pan = expression;
        else if (dynamic_cast<MNGEffectVolumeNode*>(child.get()))
            volume = expression;
        else if (dynamic_cast<MNGDelayNode*>(child.get()))
            delay = expression;
        else if (dynamic_cast<MNGTempoDelayNode*>(child.get()))
            tempoDelay = expression;
        else
            throwWithDump("unexpected node in Stage: ", *child);
    }
}

// Returns a changed copy of the waves, but also moves the start times in the caller's list. The
// next stage of an effect therefore adds its delay to the earlier ones, while volume and pan do
// not build up from stage to stage.
std::vector<MusicWaveInstance> MusicStage::apply(std::vector<MusicWaveInstance>& waves, float beatLength) {
    // The settings are evaluated once per call, so a random pan or delay is shared by the waves of
    // this call and drawn anew on the next.
    const float stagePan = pan ? evaluateMNGExpression(pan, this, nullptr, nullptr) : 0.0f;
    const float stageVolume = volume ? evaluateMNGExpression(volume, this, nullptr, nullptr) : 1.0f;
    float stageDelay = delay ? evaluateMNGExpression(delay, this, nullptr, nullptr) : 0.0f;
    if (tempoDelay)
        stageDelay += evaluateMNGExpression(tempoDelay, this, nullptr, nullptr) * beatLength;
    const uint32_t shift = framesOf(stageDelay);
    std::vector<MusicWaveInstance> out;
    out.reserve(waves.size());
    for (MusicWaveInstance& w : waves) {
        // With delays of 0.5 s and 0.25 s at 22050 frames per second, the first stage's copy
        // starts 11025 frames late and the second's 16537, because each shift is truncated
        // separately.
        w.start += shift;
        MusicWaveInstance copy = w;
        copy.position = 0;
        copy.volume = stageVolume * w.volume;
        // A zero pan counts as unset and yields to the other one. Two nonzero pans are averaged,
        // so 0.4 and 0.8 give 0.6.
        if (w.pan == 0.0f)
            copy.pan = stagePan;
        else if (stagePan == 0.0f)
            copy.pan = w.pan;
        else
            copy.pan = (w.pan + stagePan) * 0.5f;
        out.push_back(copy);
    }
    return out;
}

MusicEffect::MusicEffect(MNGEffectDecNode& node) : declaration(node) {
    for (auto& child : node.children) {
        auto* stage = dynamic_cast<MNGStageNode*>(child.get());
        if (!stage)
            throwWithDump("unexpected node in Stage: ", *child);
        stages.push_back(std::make_shared<MusicStage>(*stage));
    }
}

// Joins the output of the stages, so three stages turn two waves into six. The originals are not
// added: the plain sound is heard only if a stage passes it on, and an effect without stages gives
// nothing.
std::vector<MusicWaveInstance> MusicEffect::apply(std::vector<MusicWaveInstance>& waves, float beatLength) {
    std::vector<MusicWaveInstance> out;
    for (auto& stage : stages) {
        std::vector<MusicWaveInstance> part = stage->apply(waves, beatLength);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

MusicLayer::MusicLayer(MusicTrack& track) : track(track) {
    // These two exist before the declaration is read, so expressions find them without declaring
    // them; a declaration of the same name overwrites the value.
    variables["Mood"] = 1.0f;
    variables["Threat"] = 0.5f;
}

float& MusicLayer::getVariable(const std::string& name) {
    return variables[name];
}

void MusicLayer::declareVariable(MNGVariableDecNode& node) {
    // Evaluated without a context, so an initial value cannot refer to another variable.
    getVariable(node.name) = evaluateMNGExpression(node.initialValue.get(), nullptr, nullptr, nullptr);
}

// Assignments run in the order written, and a later one sees what an earlier one stored. Children
// that are not assignments are skipped.
void MusicLayer::runUpdateBlock() {
    if (!updateBlock)
        return;
    for (auto& child : updateBlock->children) {
        auto* assignment = dynamic_cast<MNGAssignmentNode*>(child.get());
        if (!assignment)
            continue;
        const float x = evaluateMNGExpression(assignment->expression.get(), nullptr, nullptr, this);
        switch (assignment->variable->kind) {
        case MNGVariableKind::interval: interval = x; break;
        case MNGVariableKind::volume: volume = x; break;
        case MNGVariableKind::pan: pan = x; break;
        case MNGVariableKind::named: getVariable(assignment->variable->name) = x; break;
        }
    }
}

MusicAleotoricLayer::MusicAleotoricLayer(MNGAleotoricLayerNode& node, MusicTrack& track)
    : MusicLayer(track), declaration(node) {}

// Sorts the declaration's children into settings, voices and an optional effect. Voices receive a
// reference to this layer, so it must stay alive while they are used.
void MusicAleotoricLayer::init() {
    for (auto& child : declaration.children) {
        MNGNode* node = child.get();
        if (auto* effectNode = dynamic_cast<MNGEffectNode*>(node))
            effect = effectFor(track.file, *effectNode, effect != nullptr);
        else if (auto* voiceNode = dynamic_cast<MNGVoiceNode*>(node))
            voices.push_back(std::make_shared<MusicVoice>(*this, *voiceNode));
        else if (auto* update = dynamic_cast<MNGUpdateNode*>(node))
            updateBlock = update;
        else if (dynamic_cast<MNGLayerVolumeNode*>(node))
            volume = settingValue(*node);
        else if (dynamic_cast<MNGUpdateRateNode*>(node))
            updateRate = settingValue(*node);
        else if (dynamic_cast<MNGBeatSynchNode*>(node))
            beatSynch = settingValue(*node);
        else if (dynamic_cast<MNGIntervalNode*>(node))
            interval = settingValue(*node);
        else if (auto* variable = dynamic_cast<MNGVariableDecNode*>(node))
            declareVariable(*variable);
        else
            throwWithDump("unexpected node in AleotoricLayer: ", *node);
    }
    // Run after the loop so that the block sees all variables and settings, wherever they stand in
    // the declaration.
    runUpdateBlock();
}

void MusicAleotoricLayer::update(uint32_t frames) {
    // `next` is the frame at which the layer plays again. Nothing happens until it falls within
    // the coming buffer or exactly at its end; in that last case mix keeps the wave for later.
    if (next > track.position + frames)
        return;
    const float baseVolume = track.volume * volume;
    std::vector<MusicWaveInstance> collected;
    for (auto& voice : voices) {
        // A voice whose conditions fail takes up no time. If all of them fail, `next` stays where
        // it is and they are tried again on the following update.
        if (!voice->conditionsHold())
            continue;
        if (voice->wave) {
            // The instance points into the wave's data without owning it, so the voice must live
            // as long as the scheduled entry.
            MusicWaveInstance instance{next, voice->wave->length, 0, voice->wave->data.get(), baseVolume,
                                       pan};
            if (voice->effect) {
                std::vector<MusicWaveInstance> one{instance};
                std::vector<MusicWaveInstance> applied = voice->effect->apply(one, track.beatLength);
                collected.insert(collected.end(), applied.begin(), applied.end());
            } else {
                collected.push_back(instance);
            }
        }
        // Must come before the step below, because it computes the voice interval that the step
        // uses.
        voice->runUpdateBlock();
        // The sum is in seconds. A voice interval of 1.5, a layer interval of 0.5 and a beatSynch
        // of 2 with a beat length of 0.5 give 3 s, or 66150 frames at 22050 per second. As `next`
        // moves inside the loop, the voices follow one another instead of starting together.
        const float step =
            (voice->interval + interval + beatSynch * track.beatLength) * static_cast<float>(musicFrameRate) +
            static_cast<float>(next);
        next = static_cast<uint32_t>(static_cast<int64_t>(step));
    }
    // The layer's effect works on what the voices' own effects have already produced.
    if (effect)
        collected = effect->apply(collected, track.beatLength);
    track.scheduled.insert(track.scheduled.end(), collected.begin(), collected.end());
    // Run last, so the values it sets apply from the layer's next pass.
    runUpdateBlock();
}

MusicLoopLayer::MusicLoopLayer(MNGLoopLayerNode& node, MusicTrack& track)
    : MusicLayer(track), declaration(node) {}

void MusicLoopLayer::init() {
    for (auto& child : declaration.children) {
        MNGNode* node = child.get();
        if (auto* waveNode = dynamic_cast<MNGWaveNode*>(node))
            wave = std::make_shared<MusicWave>(track.file, *waveNode);
        else if (dynamic_cast<MNGUpdateRateNode*>(node))
            updateRate = settingValue(*node);
        else if (auto* variable = dynamic_cast<MNGVariableDecNode*>(node))
            declareVariable(*variable);
        else if (auto* update = dynamic_cast<MNGUpdateNode*>(node))
            updateBlock = update;
        else
            throwWithDump("unexpected node in LoopLayer: ", *node);
    }
    // As in the other layer type, the block first runs once all the children have been read.
    runUpdateBlock();
}

void MusicLoopLayer::update(uint32_t frames) {
    // A layer without a wave stays silent. Otherwise at most one repetition is scheduled per call,
    // once its start is due.
    if (!wave || next > track.position + frames)
        return;
    track.scheduled.push_back({next, wave->length, 0, wave->data.get(), track.volume * volume, pan});
    // The length counts values, so half of it is the duration in frames, and the next repetition
    // begins exactly where this one ends.
    next += wave->length / 2;
    // With a rate of 1 and a counter starting at 0, the first repetition gives 1, which is not
    // above 1. The second gives 2, runs the block and goes back to 1, and from then on the block
    // runs at each repetition.
    updateCounter =
        static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(updateCounter) + updateRate));
    if (static_cast<float>(updateCounter) > 1.0f) {
        runUpdateBlock();
        updateCounter = static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(updateCounter) - 1.0f));
    }
}

// Collects what the voice needs without evaluating anything: the interval is kept as an expression
// and computed when the voice plays. Conditions add up, while a second effect is an error. The
// node must outlive the voice, which borrows pointers from it.
MusicVoice::MusicVoice(MusicLayer& layer, MNGVoiceNode& node) : declaration(node), layer(layer) {
    for (auto& child : node.children) {
        MNGNode* n = child.get();
        if (auto* waveNode = dynamic_cast<MNGWaveNode*>(n))
            wave = std::make_shared<MusicWave>(layer.track.file, *waveNode);
        else if (auto* intervalNode = dynamic_cast<MNGIntervalNode*>(n))
            intervalExpression = intervalNode->expression.get();
        else if (auto* condition = dynamic_cast<MNGConditionNode*>(n))
            conditions.push_back(condition);
        else if (auto* update = dynamic_cast<MNGUpdateNode*>(n))
            updateBlock = update;
        else if (auto* effectNode = dynamic_cast<MNGEffectNode*>(n))
            effect = effectFor(layer.track.file, *effectNode, effect != nullptr);
        else
            throwWithDump("unexpected node in Voice: ", *n);
    }
}

// The conditions must all hold, with both limits included, so a range of 0.5 to 1 accepts 0.5. A
// voice without conditions may play whenever its layer is due.
bool MusicVoice::conditionsHold() {
    for (MNGConditionNode* condition : conditions) {
        const float x = evaluateMNGExpression(condition->variable.get(), nullptr, this, nullptr);
        if (x < condition->minimum || x > condition->maximum)
            return false;
    }
    return true;
}

void MusicVoice::runUpdateBlock() {
    // Evaluated before the block, so an assignment to the interval in the block has the last word.
    if (intervalExpression)
        interval = evaluateMNGExpression(intervalExpression, nullptr, this, nullptr);
    if (!updateBlock)
        return;
    for (auto& child : updateBlock->children) {
        auto* assignment = dynamic_cast<MNGAssignmentNode*>(child.get());
        if (!assignment)
            continue;
        const float x = evaluateMNGExpression(assignment->expression.get(), nullptr, this, nullptr);
        switch (assignment->variable->kind) {
        // Written to the layer, so voices later in the same pass already see the new value in
        // their conditions.
        case MNGVariableKind::named: layer.getVariable(assignment->variable->name) = x; break;
        case MNGVariableKind::interval: interval = x; break;
        case MNGVariableKind::volume: volume = x; break;
        // This can happen during playback; the manager's render then catches the exception and
        // silences the track.
        case MNGVariableKind::pan: throw MNGFileException("panic: attempt to set Pan inside Voice update");
        }
    }
}

// Only stores the references. init must be called before playback, as it creates the layers and
// reads the fade lengths.
MusicTrack::MusicTrack(MNGFile& file, MNGTrackDecNode& declaration) : declaration(declaration), file(file) {}

// Layers are initialised as they are met, possibly before the track's volume or beat length has
// been read. That works because they use those two only when updating. An exception leaves the
// track partly built, so it must not be started.
void MusicTrack::init() {
    for (auto& child : declaration.children) {
        MNGNode* node = child.get();
        if (auto* aleotoric = dynamic_cast<MNGAleotoricLayerNode*>(node)) {
            auto layer = std::make_shared<MusicAleotoricLayer>(*aleotoric, *this);
            layer->init();
            layers.push_back(layer);
        } else if (auto* loop = dynamic_cast<MNGLoopLayerNode*>(node)) {
            auto layer = std::make_shared<MusicLoopLayer>(*loop, *this);
            layer->init();
            layers.push_back(layer);
        } else if (dynamic_cast<MNGFadeInNode*>(node)) {
            fadeInLength = settingValue(*node);
        } else if (dynamic_cast<MNGFadeOutNode*>(node)) {
            fadeOutLength = settingValue(*node);
        } else if (dynamic_cast<MNGBeatLengthNode*>(node)) {
            beatLength = settingValue(*node);
        } else if (dynamic_cast<MNGLayerVolumeNode*>(node)) {
            volume = settingValue(*node);
        } else {
            throwWithDump("unexpected node in Track: ", *node);
        }
    }
}

// The doubling turns frames into values, the unit of the fade counters: 2 s at 22050 frames per
// second is 88200.
float MusicTrack::fadeInTotal() const {
    return fadeInLength * static_cast<float>(musicFrameRate) * 2.0f;
}

float MusicTrack::fadeOutTotal() const {
    return fadeOutLength * static_cast<float>(musicFrameRate) * 2.0f;
}

// Does nothing if a fade-in is already running. A running fade-out is reversed from its present
// level, so the volume does not jump; with no fade running, it begins from silence.
void MusicTrack::startFadeIn() {
    if (fadeInCounter != 0)
        return;
    if (fadeOutCounter != 0) {
        const float total = fadeOutTotal();
        // A fade-out of no length is silent at once: the fade-in starts from silence.
        const float remaining = total > 0.0f ? static_cast<float>(fadeOutCounter) / total : 0.0f;
        fadeOutCounter = 0;
        // Suppose 44100 of 176400 values of a fade-out remain: the level is 0.25. A fade-in of
        // 88200 values then starts with 66150 left, which mix also turns into a level of 0.25.
        fadeInCounter = static_cast<uint32_t>(
            static_cast<int64_t>((1.0 - static_cast<double>(remaining)) * fadeInTotal()));
    } else {
        fadeInCounter = static_cast<uint32_t>(static_cast<int64_t>(fadeInTotal()));
    }
}

// Mirrors startFadeIn: a fade-in that is a quarter done, with 0.75 of its values left, becomes a
// fade-out with a quarter of its values left. Calling it again during a fade-out changes nothing.
void MusicTrack::startFadeOut() {
    if (fadeOutCounter != 0)
        return;
    if (fadeInCounter != 0) {
        const float total = fadeInTotal();
        const float left = static_cast<float>(fadeInCounter) / total;
        fadeInCounter = 0;
        fadeOutCounter =
            static_cast<uint32_t>(static_cast<int64_t>((1.0 - static_cast<double>(left)) * fadeOutTotal()));
    } else {
        fadeOutCounter = static_cast<uint32_t>(static_cast<int64_t>(fadeOutTotal()));
    }
    // Zero means that no fade-out is running, and mix would then play at full level, so even a
    // fade-out of no length needs a counter of 1.
    if (fadeOutCounter == 0)
        fadeOutCounter = 1;
}

void MusicTrack::updateLayers(uint32_t frames) {
    for (auto& layer : layers)
        layer->update(frames);
}

// Adds the scheduled waves into a float buffer, applies the fade and writes 16-bit values. Each
// call moves the track's position and fade on, so pieces must be mixed in order; the even piece
// size keeps left and right paired.
void MusicTrack::mix(int16_t* buffer, size_t count) {
    // The largest buffer the audio library asks for is a few thousand values; a larger one is
    // mixed in pieces so the accumulator stays on the stack.
    constexpr size_t chunk = 16384;
    while (count > chunk) {
        mix(buffer, chunk);
        buffer += chunk;
        count -= chunk;
    }
    float accumulator[chunk];
    std::fill(accumulator, accumulator + count, 0.0f);
    const uint32_t frames = static_cast<uint32_t>(count / 2);
    // Waves still needed are moved to the front of the list in place. `kept` never passes `i`, so
    // no entry is overwritten before it has been read.
    size_t kept = 0;
    for (size_t i = 0; i < scheduled.size(); i++) {
        MusicWaveInstance w = scheduled[i];
        size_t j = 0;
        // At position 1000 with 512 frames, a start of 1600 lies beyond this buffer and waits,
        // while a start of 1200 skips 200 frames, or 400 values. A wave already under way, or
        // scheduled late, continues from its own position at the start of the buffer.
        if (w.start > position) {
            if (w.start - position >= frames) {
                scheduled[kept++] = w;
                continue;
            }
            j = static_cast<size_t>(w.start - position) * 2;
        }
        // Pan 0 leaves both sides at the wave's volume; -1 doubles the left and mutes the right,
        // and 1 does the reverse.
        const float left = w.volume * (1.0f - w.pan), right = w.volume * (1.0f + w.pan);
        while (j < count && w.position < w.length) {
            accumulator[j++] += w.data[w.position++] * left;
            if (j >= count || w.position >= w.length)
                break;
            accumulator[j++] += w.data[w.position++] * right;
        }
        // An unfinished wave is stored with its advanced position, from which the next buffer
        // resumes.
        if (w.position < w.length)
            scheduled[kept++] = w;
    }
    scheduled.resize(kept);

    // One gain serves the whole piece, taken from the counter before it is reduced, so a fade
    // moves in steps of one call. The start methods clear the opposite counter, so only one fade
    // runs at a time.
    float gain = 0.3f;
    if (fadeInCounter > 0) {
        const uint32_t r = fadeInCounter;
        gain = static_cast<float>(0.3 * (1.0 - static_cast<double>(static_cast<float>(r) / fadeInTotal())));
        fadeInCounter = r < count ? 0 : r - static_cast<uint32_t>(count);
    } else if (fadeOutCounter > 0) {
        const uint32_t r = fadeOutCounter;
        const float total = fadeOutTotal();
        // A fade-out of no length is silence at once, and stays silent.
        gain = total > 0.0f ? 0.3f * (static_cast<float>(r) / total) : 0.0f;
        // Stops at 1 instead of 0, because 0 would end the fade-out and bring the track back at
        // full level.
        fadeOutCounter = r > count ? r - static_cast<uint32_t>(count) : 1;
    }
    for (size_t i = 0; i < count; i++) {
        // Many loud waves at once saturate instead of wrapping; a NaN gives silence.
        const float value = accumulator[i] * gain;
        buffer[i] = value == value ? static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f)) : 0;
    }
    // Moved only after mixing, since the start times above are measured from the beginning of this
    // buffer.
    position += frames;
}
