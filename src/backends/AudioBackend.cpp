// The shared parts of the audio interfaces.
#include "backends/AudioBackend.h"

AudioStreamBase::~AudioStreamBase() = default;

AudioSource::~AudioSource() = default;

void AudioSource::setStream(AudioStreamBase* stream) {
    setStream(std::shared_ptr<AudioStreamBase>(stream));
}

AudioBackend::~AudioBackend() = default;
