// Camera parts: a sprite part that shows a remote view of the world under its frame.
#pragma once

#include "world/CompoundPart.h"

#include <cstdint>
#include <memory>
#include <string>

class PartCamera;

/// Shows its camera's view (view width x view height of the world, scaled to camera width x
/// camera height on screen) in the main window, with its sprite frame over it.
class CameraPart : public SpritePart {
public:
    CameraPart(Agent* owner, unsigned int id, const std::string& spritefile, uint32_t firstimage, int32_t x,
               int32_t y, int32_t z, uint32_t viewwidth, uint32_t viewheight, uint32_t camerawidth,
               uint32_t cameraheight);
    ~CameraPart() override;

    /// The camera's view first (only into the main window), then the sprite frame over it.
    void partRender(RenderTarget* target, int32_t x, int32_t y) override;
    /// Animates the part, then lets its camera follow the agent it tracks.
    void tick() override;

    /// The size of the world area the camera shows.
    uint32_t viewwidth, viewheight;
    /// The size on screen the view is drawn into.
    uint32_t camerawidth, cameraheight;
    /// Its view is `viewwidth` x `viewheight`; CAOS cameras may share it.
    std::shared_ptr<PartCamera> camera;
};
