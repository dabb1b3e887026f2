// Camera parts: their view of the world and their sprite frame.
#include "world/CameraPart.h"

#include "backends/Backend.h"
#include "engine/Engine.h"
#include "world/Camera.h"
#include "world/World.h"

CameraPart::CameraPart(Agent* owner, unsigned int partid, const std::string& spritefile, uint32_t firstimage,
                       int32_t partx, int32_t party, int32_t z, uint32_t vw, uint32_t vh, uint32_t cw,
                       uint32_t ch)
    : SpritePart(owner, partid, spritefile, firstimage, partx, party, z), viewwidth(vw), viewheight(vh),
      camerawidth(cw), cameraheight(ch),
      camera(std::make_shared<PartCamera>(static_cast<int32_t>(vw), static_cast<int32_t>(vh))) {}

CameraPart::~CameraPart() = default;

void CameraPart::partRender(RenderTarget* target, int32_t px, int32_t py) {
    // Only the main window shows camera views, so a view inside a view is never drawn and
    // drawing cannot recurse.
    Backend* backend = engine.backend.get();
    if (backend && camera && target == backend->getMainRenderTarget()) {
        const int64_t left = int64_t(px) + x, top = int64_t(py) + y;
        const bool onTarget = left + camerawidth >= 0 && top + cameraheight >= 0 &&
                              left < target->getWidth() && top < target->getHeight();
        if (onTarget) {
            // A backend without off-screen targets (the null one) shows only the frame.
            if (RenderTarget* view =
                    backend->newRenderTarget(static_cast<int>(viewwidth), static_cast<int>(viewheight))) {
                try {
                    world.drawWorld(*camera, *view);
                } catch (...) {
                    backend->freeRenderTarget(view);
                    throw;
                }
                target->blitRenderTarget(view, static_cast<int32_t>(left), static_cast<int32_t>(top),
                                         static_cast<int32_t>(camerawidth),
                                         static_cast<int32_t>(cameraheight));
                backend->freeRenderTarget(view);
            }
        }
    }
    SpritePart::partRender(target, px, py);
}

void CameraPart::tick() {
    SpritePart::tick();
    camera->tick();
}
