// The shared parts of the backend interfaces.
#include "Backend.h"

#include "fileformats/creaturesException.h"

int Backend::run(int, char**) {
    // Stands in until the engine's common run loop is built.
    throw creaturesException("the engine's run loop is not available yet");
}

Backend::~Backend() = default;

RenderTarget::~RenderTarget() = default;
