// The hatchery's C2 sprite, taken only when it holds every frame the hatchery uses.
#include "backends/qtgui/omelette.h"

#include "images/imageGallery.h"
#include "world/World.h"

std::shared_ptr<creaturesImage> openOmelette() {
    std::shared_ptr<creaturesImage> sprite = world.gallery.openImageFile("Applet Data/Omelette.s16", ik_s16);
    if (!sprite || sprite->numframes() < omeletteFrameCount)
        return nullptr;
    return sprite;
}
