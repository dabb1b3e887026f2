// The null audio backend's clip lookup.
#include "backends/null/NullAudioBackend.h"

#include "world/World.h"

std::shared_ptr<AudioSource> NullAudioBackend::loadClip(const std::string& name) {
    if (world.findDataFile("Sounds/" + name + ".wav").empty())
        return nullptr;
    return std::make_shared<NullAudioSource>();
}
