// Sound commands: clips played from agents, voices and speech, room and metaroom music, the
// music track, muting, and the test tone.
#include "commands/SineStream.h"

#include "backends/AudioBackend.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "commands/caosVM_camera.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "music/MusicManager.h"
#include "world/Agent.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"
#include "world/World.h"

#include <cmath>
#include <numbers>

SineStream::SineStream(int32_t frequency, bool stereo, int32_t amplitude)
    : period(44100.0 / static_cast<double>(frequency)), stereo(stereo), amplitude(amplitude) {}

size_t SineStream::produce(int16_t* buffer, size_t bytes) {
    const int32_t frames = static_cast<int32_t>(bytes >> (stereo ? 2 : 1));
    for (int32_t i = 0; i < frames; i++) {
        phase += 1.0 / period;
        if (phase > 1.0)
            phase -= 1.0;
        const int32_t value = static_cast<int32_t>(std::sin(phase * std::numbers::pi * 2) * amplitude);
        *buffer++ = static_cast<int16_t>(value);
        if (stereo)
            *buffer++ = static_cast<int16_t>(value);
    }
    return bytes;
}

namespace {
/// Plays the clip on TARG: SNDE uncontrolled, SNDC controlled, SNDL controlled and looping.
/// Only SNDL plays while TARG is off screen.
void playOnTarg(caosVM& vm, bool controlled, bool loop) {
    std::string name = vm.popString();
    Agent& targ = liveTarg(vm);
    if (!loop && !agentOnScreen(targ))
        return;
    targ.playAudio(name, controlled, loop);
}

/// The metaroom at the point; none fails the check "r".
MetaRoom& musicMetaRoom(int32_t x, int32_t y) {
    MetaRoom* r = world.map.metaRoomAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    caos_assert(r);
    return *r;
}

/// The room at the point; none fails the check "r".
Room& musicRoom(int32_t x, int32_t y) {
    std::shared_ptr<Room> r = world.map.roomAt(static_cast<float>(x), static_cast<float>(y));
    caos_assert(r);
    return *r;
}
} // namespace

/// SNDE sound: plays the clip once at TARG when TARG is on screen (also SNDV).
void c_SNDE(caosVM& vm) {
    playOnTarg(vm, false, false);
}

/// SNDC sound: plays the clip once as TARG's controlled sound when TARG is on screen.
void c_SNDC(caosVM& vm) {
    playOnTarg(vm, true, false);
}

/// SNDL sound: loops the clip as TARG's controlled sound.
void c_SNDL(caosVM& vm) {
    playOnTarg(vm, true, true);
}

/// STPC: releases TARG's controlled sound.
void c_STPC(caosVM& vm) {
    liveTarg(vm).sound.reset();
}

/// FADE: fades TARG's controlled sound out; it stays TARG's sound.
void c_FADE(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    if (targ.sound)
        targ.sound->fadeOut();
}

/// PLDS sound: needs TARG; loads nothing.
void c_PLDS(caosVM& vm) {
    vm.popString();
    liveTarg(vm);
}

/// MIDI file: no effect.
void c_MIDI(caosVM& vm) {
    vm.popString();
}

/// MMSC x y track: the music of the metaroom at the point.
void c_MMSC(caosVM& vm) {
    std::string track = vm.popString();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    musicMetaRoom(x, y).music = std::move(track);
}

/// MMSC x y (string): the music of the metaroom at the point.
void v_MMSC(caosVM& vm) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    vm.setResult(caosVar(musicMetaRoom(x, y).music));
}

/// RMSC x y track: the music of the room at the point.
void c_RMSC(caosVM& vm) {
    std::string track = vm.popString();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    musicRoom(x, y).music = std::move(track);
}

/// RMSC x y (string): the music of the room at the point.
void v_RMSC(caosVM& vm) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    vm.setResult(caosVar(musicRoom(x, y).music));
}

/// STRK latency track: plays the track now; room and metaroom music wait latency seconds.
void c_STRK(caosVM& vm) {
    std::string track = vm.popString();
    int32_t latency = vm.popInt();
    musicManager.playTrack(track, static_cast<uint32_t>(latency));
}

/// VOIS voice: TARG's voice from the catalogue tag.
void c_VOIS(caosVM& vm) {
    std::string voice = vm.popString();
    liveTarg(vm).setVoice(voice);
}

/// VOIC genus gender age: TARG gets the default voice whatever the numbers.
void c_VOIC(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    liveTarg(vm).setVoice("DefaultVoice");
}

/// SEZZ text: TARG speaks the text.
void c_SEZZ(caosVM& vm) {
    std::string text = vm.popString();
    liveTarg(vm).speak(text);
}

/// VOLM type volume: no effect.
void c_VOLM(caosVM& vm) {
    vm.popInt();
    vm.popInt();
}

/// VOLM type (integer): always 0.
void v_VOLM(caosVM& vm) {
    vm.popInt();
    vm.setResult(caosVar(0));
}

/// MUTE andmask eormask (integer): bit 0 of eormask toggles the sound mute flag; bit 0 of
/// andmask reports it. The music bit is not kept.
void v_MUTE(caosVM& vm) {
    int32_t eormask = vm.popInt();
    int32_t andmask = vm.popInt();
    int32_t result = 0;
    if (AudioBackend* audio = engine.audio.get()) {
        if (eormask & 1)
            audio->setMute(!audio->isMuted());
        result = (andmask & 1) && audio->isMuted() ? 1 : 0;
    }
    vm.setResult(caosVar(result));
}

/// DBG: SINE frequency stereo track amplitude: a test tone from a new source on TARG, or
/// through the background-music source for track 2.
void c_DBG_SINE(caosVM& vm) {
    int32_t amplitude = vm.popInt();
    int32_t track = vm.popInt();
    int32_t stereo = vm.popInt();
    int32_t frequency = vm.popInt();
    std::shared_ptr<AudioSource> source;
    if (track != 2) {
        Agent& targ = liveTarg(vm);
        if (targ.sound)
            targ.sound->stop();
        targ.sound = engine.audio ? engine.audio->newSource() : nullptr;
        source = targ.sound;
    } else if (engine.audio) {
        source = engine.audio->getBGMSource();
    }
    if (!source)
        throw creaturesException("Audio is unavailable");
    source->setStream(std::make_shared<SineStream>(frequency, stereo != 0, amplitude));
    if (track != 2)
        source->setFixedPosition(track == 0);
    source->play();
}

/// DBG: SBGM: stops the background-music source.
void c_DBG_SBGM(caosVM&) {
    if (!engine.audio)
        return;
    if (std::shared_ptr<AudioSource> bgm = engine.audio->getBGMSource())
        bgm->stop();
}
