// The SDL_mixer audio backend: clips on mixing channels and the music hook.
#include "backends/sdl/SDLMixerBackend.h"

#include "fileformats/creaturesException.h"
#include "music/MusicManager.h"
#include "world/World.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <mutex>

namespace {
/// SDL_mixer's chunk volumes run from 0 to 128.
int chunkVolume(float volume) {
    return static_cast<int>(volume * static_cast<float>(MIX_MAX_VOLUME));
}
} // namespace

SDLMixerSource::SDLMixerSource(Mix_Chunk* clip) : clip(clip) {}

SDLMixerSource::~SDLMixerSource() {
    // Freeing the chunk halts every channel that still plays it.
    if (clip)
        Mix_FreeChunk(clip);
}

bool SDLMixerSource::ownsChannel() const {
    return clip && channel != -1 && Mix_GetChunk(channel) == clip;
}

int SDLMixerSource::getState() {
    if (!ownsChannel() || !Mix_Playing(channel))
        return stopped;
    return Mix_Paused(channel) ? paused : playing;
}

std::shared_ptr<AudioStreamBase> SDLMixerSource::getStream() {
    std::lock_guard<std::mutex> guard(musicManager.lock);
    return stream;
}

void SDLMixerSource::setStream(std::shared_ptr<AudioStreamBase> s) {
    {
        std::lock_guard<std::mutex> guard(musicManager.lock);
        std::swap(stream, s);
    }
    // The replaced stream goes here, outside the lock; the music hook keeps its own reference
    // while it produces, so a stream in use is freed only once the hook lets go of it.
}

void SDLMixerSource::play() {
    if (!clip)
        return;
    channel = Mix_PlayChannelTimed(-1, clip, looping ? -1 : 0, -1);
    if (channel != -1)
        Mix_UnregisterAllEffects(channel);
}

void SDLMixerSource::stop() {
    if (channel == -1)
        return;
    if (ownsChannel())
        Mix_HaltChannel(channel);
    channel = -1;
}

void SDLMixerSource::fadeOut() {
    if (ownsChannel())
        Mix_FadeOutChannel(channel, 500);
}

void SDLMixerSource::setVolume(float v) {
    volume = v;
    if (clip)
        Mix_VolumeChunk(clip, chunkVolume(v));
}

void SDLMixerSource::setMute(bool m) {
    muted = m;
    if (clip)
        Mix_VolumeChunk(clip, m ? 0 : chunkVolume(volume));
}

SDLMixerBackend::SDLMixerBackend() : bgmSource(std::make_shared<SDLMixerSource>()) {}

SDLMixerBackend::~SDLMixerBackend() {
    shutdown();
}

void SDLMixerBackend::init() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        throw creaturesException(std::string("SDL error during sound initialization: ") + SDL_GetError());
    if (Mix_OpenAudio(outputRate, AUDIO_S16SYS, outputChannels, 4096) < 0) {
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw creaturesException(std::string("SDL_mixer error during sound initialization: ") + error);
    }
    opened = true;
    Mix_HookMusic(musicHook, this);
    Mix_AllocateChannels(mixingChannels);
}

void SDLMixerBackend::shutdown() {
    if (!opened)
        return;
    opened = false;
    // Closing waits for the mixing thread; after it the hook is never called again.
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<AudioSource> SDLMixerBackend::newSource() {
    return std::make_shared<SDLMixerSource>();
}

std::shared_ptr<AudioSource> SDLMixerBackend::getBGMSource() {
    return bgmSource;
}

std::shared_ptr<AudioSource> SDLMixerBackend::loadClip(const std::string& name) {
    std::string path = world.findDataFile("Sounds/" + name + ".wav");
    if (path.empty())
        return nullptr;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file)
        return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
    if (!chunk)
        return nullptr;
    return std::make_shared<SDLMixerSource>(chunk);
}

void SDLMixerBackend::musicHook(void* context, uint8_t* output, int bytes) {
    if (bytes <= 0)
        return;
    static_cast<SDLMixerBackend*>(context)->mixMusic(reinterpret_cast<int16_t*>(output),
                                                     static_cast<size_t>(bytes) / 2);
}

void SDLMixerBackend::mixMusic(int16_t* output, size_t samples) {
    std::shared_ptr<AudioStreamBase> stream;
    {
        std::lock_guard<std::mutex> guard(musicManager.lock);
        stream = bgmSource->stream;
        if (!stream)
            return;
        mixBuffer.resize(samples);
        const int rate = stream->sampleRate() > 0 ? stream->sampleRate() : outputRate;
        const bool stereo = stream->isStereo();
        if (rate == outputRate && stereo) {
            stream->produce(mixBuffer.data(), samples * sizeof(int16_t));
        } else {
            // Output frame j takes the stream's frame j * rate / outputRate, and a mono
            // frame goes to both sides. Each buffer asks for just the frames it reads.
            const size_t frames = samples / outputChannels;
            const size_t width = stereo ? 2 : 1;
            const uint64_t r = static_cast<uint64_t>(rate);
            const size_t streamFrames =
                frames == 0 ? 0 : static_cast<size_t>((frames - 1) * r / outputRate) + 1;
            streamBuffer.resize(streamFrames * width);
            if (streamFrames > 0)
                stream->produce(streamBuffer.data(), streamBuffer.size() * sizeof(int16_t));
            for (size_t j = 0; j < frames; j++) {
                const size_t k = static_cast<size_t>(j * r / outputRate) * width;
                mixBuffer[2 * j] = streamBuffer[k];
                mixBuffer[2 * j + 1] = streamBuffer[k + width - 1];
            }
            // An odd last sample has no frame of its own.
            if (samples % outputChannels)
                mixBuffer[samples - 1] = 0;
        }
    }
    for (size_t i = 0; i < samples; i++) {
        const int32_t sum = int32_t(output[i]) + int32_t(mixBuffer[i]);
        output[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    // The stream reference goes last: the main thread may have replaced it meanwhile, and the
    // stream is then freed here.
}
