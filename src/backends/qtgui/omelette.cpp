// The hatchery's C2 sprite, taken only when it holds every frame the hatchery uses.
#include "backends/qtgui/omelette.h"

#include "images/creaturesImage.h"
#include "images/imageGallery.h"
#include "world/World.h"

#include <exception>

std::shared_ptr<creaturesImage> openOmelette() {
    std::shared_ptr<creaturesImage> sprite;
    try {
        sprite = world.gallery.openImageFile("Applet Data/Omelette.s16", ik_s16);
    } catch (const std::exception&) {
        // A sprite the reader refuses is no sprite: the nest stays empty.
        return nullptr;
    }
    // A short sprite would have the hatchery read frames past its end: it counts as missing.
    if (!sprite || sprite->numframes() < omeletteFrameCount || !PixelFormat(sprite->format()).is16bit())
        return nullptr;
    return sprite;
}
