// The image base class: frame storage, the palette query and the transparency test.
#include "images/creaturesImage.h"

#include "fileformats/creaturesException.h"

#include <fmt/format.h>

creaturesImage::creaturesImage(std::string imageName) : name(std::move(imageName)) {}

creaturesImage::creaturesImage(std::string imageName, imageFormat format,
                               std::vector<std::vector<uint8_t>> frameBuffers,
                               std::vector<uint16_t> frameWidths, std::vector<uint16_t> frameHeights)
    : widths(std::move(frameWidths)), heights(std::move(frameHeights)), buffers(std::move(frameBuffers)),
      m_format(format), name(std::move(imageName)) {
    if (buffers.size() != widths.size() || buffers.size() != heights.size())
        throw creaturesException(
            "Internal error: Tried to construct a creaturesImage but number of frames doesn't match");
    // Drawing and hit tests trust the frame sizes, so a buffer of the wrong size is refused here.
    size_t pixelSize = PixelFormat(format).bytesPerPixel();
    for (size_t i = 0; i < buffers.size(); i++) {
        if (buffers[i].size() != size_t(widths[i]) * heights[i] * pixelSize)
            throw creaturesException(fmt::format("Internal error: Tried to construct a creaturesImage but "
                                                 "frame {} of '{}' has {} bytes for {}x{} "
                                                 "pixels",
                                                 i, name, buffers[i].size(), widths[i], heights[i]));
    }
    m_numframes = static_cast<uint32_t>(buffers.size());
}

creaturesImage::~creaturesImage() = default;

const uint8_t* creaturesImage::getCustomPalette() const {
    throw creaturesException(
        "Internal error: Tried to get a custom palette of a sprite which doesn't support that.");
}

bool creaturesImage::transparentAt(unsigned frame, unsigned x, unsigned y) const {
    size_t index = size_t(y) * widths[frame] + x;
    const std::vector<uint8_t>& pixels = buffers[frame];
    switch (m_format) {
    case if_16bit_555:
    case if_16bit_565: return pixels[2 * index] == 0 && pixels[2 * index + 1] == 0;
    case if_8bit: return !hasCustomPalette() && pixels[index] == 0;
    default: return false;
    }
}
