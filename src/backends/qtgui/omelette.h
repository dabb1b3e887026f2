// The hatchery's C2 sprite: eggs, decorations and hover highlights in one s16 file.
#pragma once

#include <cstdint>
#include <memory>

class creaturesImage;

/// Frames the hatchery reads from the sprite: eggs 0 to 9, decorations 18 to 21 and the 48
/// pictures 22 to 69.
constexpr uint32_t omeletteFrameCount = 70;

/// "Applet Data/Omelette.s16" from the data directories; null when it is missing, the s16
/// reader refuses it, or it holds fewer than `omeletteFrameCount` frames, so that a short file
/// counts as missing and no frame beyond it is ever asked for.
std::shared_ptr<creaturesImage> openOmelette();
