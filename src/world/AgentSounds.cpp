// Agent sounds and speech: controlled and uncontrolled sounds placed and muted by the main
// camera, voices, and queued speech syllables.
#include "world/Agent.h"

#include "backends/AudioBackend.h"
#include "creatures/VoiceData.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/Camera.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/World.h"

#include <fmt/format.h>
#include <fstream>

namespace {
/// The centre of the main camera's view, the halves taken as unsigned integers.
void mainCameraCentre(float& x, float& y) {
    // With the camera at x 100 and a view 801 wide, the half is 400 and the centre x is 500.
    const MainCamera& camera = *engine.camera;
    x = static_cast<float>(camera.x + static_cast<int32_t>(static_cast<uint32_t>(camera.getWidth()) / 2));
    y = static_cast<float>(camera.y + static_cast<int32_t>(static_cast<uint32_t>(camera.getHeight()) / 2));
}
} // namespace

std::shared_ptr<AudioSource> Agent::playAudio(const std::string& name, bool controlled, bool loop) {
    // Only released: whether that stops it is the audio backend's matter.
    sound.reset();
    // A controlled sound comes back through this agent's reference: the world stores it in
    // `sound`. An uncontrolled one leaves `sound` empty, even if a controlled sound was held
    // before the call.
    return world.playAudio(name, AgentRef(this), controlled, loop, false);
}

// Puts the source at the agent's centre and mutes it when the main camera is too far away. Outside
// any metaroom only the position is set and the mute state stays as it was.
void Agent::updateAudio(const std::shared_ptr<AudioSource>& source) {
    const Point size = partSize();
    // The size is cut to whole numbers, so the halves below are whole too: a width of 75 gives 37.
    const auto width = static_cast<int32_t>(size.x), height = static_cast<int32_t>(size.y);
    MetaRoom* m = world.map.metaRoomAt(Map::truncateCoordinate(x), Map::truncateCoordinate(y));
    if (!m) {
        source->setPos(x + static_cast<float>(width / 2), y + static_cast<float>(height / 2),
                       static_cast<float>(zorder));
        return;
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float mw = static_cast<float>(m->width);
    float px = x;
    bool near = nearMainCamera(m, x, y, w, h);
    // In a wrapping metaroom 8000 wide, an agent at x 50 is not near a camera at 7900, but its
    // copy at 8050 is. The sound is then placed at the copy, beside the view rather than a whole
    // room away.
    if (!near && m->wraps) {
        // The copy of the agent on the far side of the seam may be the one in view.
        for (float candidate : {x - mw, x + mw}) {
            if (nearMainCamera(m, candidate, y, w, h)) {
                px = candidate;
                near = true;
                break;
            }
        }
    }
    // A source that is not near keeps its last position and is only muted.
    source->setMute(!near);
    if (near)
        source->setPos(px + static_cast<float>(width / 2), y + static_cast<float>(height / 2),
                       static_cast<float>(zorder));
}

// Tells whether a box lies within 500 of the camera's view, in the camera's own metaroom. For a
// view from x 1000 to 1800 and a box 100 wide, px may run from 500 to 2200, both included.
bool Agent::nearMainCamera(const MetaRoom* metaroom, float px, float py, float width, float height) {
    const MainCamera& camera = *engine.camera;
    if (!metaroom || metaroom != camera.getMetaRoom())
        return false;
    const float cx = static_cast<float>(camera.x), cy = static_cast<float>(camera.y);
    if (cx > px + 500.0f || px + width - 500.0f > cx + static_cast<float>(camera.getWidth()))
        return false;
    if (cy > py + 500.0f || py + height - 500.0f > cy + static_cast<float>(camera.getHeight()))
        return false;
    return true;
}

void Agent::setVoice(const std::string& name) {
    if (engine.version >= 3) {
        // From version 3 on the name itself goes to the voice data; earlier versions read a .vce
        // file, and a failure there throws before the old voice is replaced.
        voice = std::make_shared<VoiceData>(name);
        return;
    }
    std::string path = world.findDataFile(name + ".vce");
    if (path.empty())
        throw creaturesException(fmt::format("can't find {}.vce", name));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw creaturesException(fmt::format("can't open {}.vce", name));
    voice = std::make_shared<VoiceData>(in);
}

void Agent::speak(const std::string& sentence) {
    if (!voice)
        throw creaturesException("can't speak without voice");
    std::vector<unsigned> letters = voice->lettersOf(sentence);
    size_t position = 1;
    // Each syllable waits for the sum of the delays before it: delays of 3, 4 and 2 are queued as
    // 0, 3 and 7, or as 0, 6 and 14 from version 3 on. The count starts at 0 for each sentence,
    // whatever is still queued.
    uint32_t delay = 0;
    VoiceSyllable syllable;
    while (voice->nextSyllable(letters, position, syllable)) {
        queued_sounds.emplace_back(syllable.name, delay);
        delay += engine.version >= 3 ? syllable.delay * 2 : syllable.delay;
    }
}

void Agent::tickSpeech() {
    // The index moves on only past a waiting entry, because erasing one brings the next into its
    // place. A delay of 2 is counted down on two ticks and the syllable plays on the third.
    for (size_t i = 0; i < queued_sounds.size();) {
        if (queued_sounds[i].second > 0) {
            queued_sounds[i].second--;
            i++;
            continue;
        }
        // The name is moved out first because erasing destroys the entry. Erasing before playing
        // also means that a clip that throws is not tried again on the next tick.
        std::string name = std::move(queued_sounds[i].first);
        queued_sounds.erase(queued_sounds.begin() + static_cast<std::ptrdiff_t>(i));
        playAudio(name, false, false);
    }
}

std::shared_ptr<AudioSource> World::playAudio(const std::string& name, AgentRef agent, bool controlled,
                                              bool loop, bool followCamera) {
    // An empty name or a missing audio backend gives null without an error, so callers have to
    // expect null. A clip that fails to load does the same before version 3 and throws from then
    // on.
    if (name.empty() || !engine.audio)
        return nullptr;
    std::shared_ptr<AudioSource> source = engine.audio->loadClip(name);
    if (!source) {
        if (engine.version >= 3)
            throw creaturesException("failed to load audio clip " + name);
        return nullptr;
    }
    if (loop)
        source->setLooping(true);
    if (std::shared_ptr<Agent> owner = agent.lock()) {
        // Position and mute are set before play starts, so a distant sound is not heard for a
        // moment first.
        owner->updateAudio(source);
        // A controlled sound is held by its agent and not listed, so the world's sound tick passes
        // it by.
        if (controlled)
            owner->sound = source;
        else
            uncontrolledSounds.push_back({source, false});
    } else {
        // With no living agent the sound starts at the centre of the view. Only here does
        // followCamera count; sounds of agents are listed with false.
        float cx, cy;
        mainCameraCentre(cx, cy);
        source->setPos(cx, cy, 0.0f);
        uncontrolledSounds.push_back({source, followCamera});
    }
    source->play();
    return source;
}

void World::tickSounds() {
    float cx, cy;
    mainCameraCentre(cx, cy);
    if (engine.audio)
        engine.audio->setViewpointCenter(cx, cy);
    MetaRoom* cameraRoom = engine.camera->getMetaRoom();
    for (auto it = uncontrolledSounds.begin(); it != uncontrolledSounds.end();) {
        AudioSource* source = it->source.get();
        // A source that is no longer playing is dropped from the list, which releases the world's
        // hold on it.
        if (!source || source->getState() != AudioSource::playing) {
            it = uncontrolledSounds.erase(it);
            continue;
        }
        if (it->followCamera) {
            source->setPos(cx, cy, 0.0f);
        } else if (engine.version >= 3) {
            // Other uncontrolled sounds stay where they started. From version 3 on they are muted
            // while the camera is in another metaroom; in earlier versions they keep the mute
            // state they were given at the start.
            float sx, sy, plane;
            source->getPos(sx, sy, plane);
            source->setMute(map.metaRoomAt(Map::truncateCoordinate(sx), Map::truncateCoordinate(sy)) !=
                            cameraRoom);
        }
        ++it;
    }
}
