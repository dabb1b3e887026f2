// The image base class: frame storage, the palette query and the transparency test.
#include "images/creaturesImage.h"

#include "fileformats/creaturesException.h"
#include "fileformats/pageMemory.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

const uint8_t& frameView::at(size_t i) const {
    if (i >= length)
        throw std::out_of_range(fmt::format("frame byte {} of {}", i, length));
    return bytes[i];
}

bool operator==(frameView a, frameView b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

creaturesImage::creaturesImage(std::string imageName) : name(std::move(imageName)) {}

creaturesImage::creaturesImage(std::string imageName, imageFormat format,
                               std::vector<std::vector<uint8_t>> buffers, std::vector<uint16_t> frameWidths,
                               std::vector<uint16_t> frameHeights)
    : widths(std::move(frameWidths)), heights(std::move(frameHeights)), m_format(format),
      name(std::move(imageName)) {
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
    // The frames are already in memory, so none can be over any budget.
    allocateFrames(UINT64_MAX);
    for (size_t i = 0; i < buffers.size(); i++)
        std::copy(buffers[i].begin(), buffers[i].end(), framePixels(unsigned(i)));
    m_numframes = static_cast<uint32_t>(buffers.size());
}

creaturesImage::~creaturesImage() = default;

namespace {
constexpr size_t frameAlignment = 16;
/// Unused bytes after every frame in builds that can watch them, so that a write past a
/// frame's end is reported even when another frame follows.
constexpr size_t frameRedzone = bytePoisoning ? 32 : 0;
} // namespace

creaturesImage::frameLayout creaturesImage::layOutFrames(imageFormat format,
                                                         const std::vector<uint16_t>& widths,
                                                         const std::vector<uint16_t>& heights,
                                                         uint64_t budget) {
    const size_t pixelSize = PixelFormat(format).bytesPerPixel();
    const size_t count = widths.size();
    std::vector<size_t> sizes(count);
    std::vector<size_t> offsets(count);
    size_t total = 0;
    uint64_t decoded = 0;
    size_t placed = 0;
    for (; placed < count; placed++) {
        sizes[placed] = size_t(widths[placed]) * heights[placed] * pixelSize;
        if (sizes[placed] > budget - decoded)
            break;
        decoded += sizes[placed];
        offsets[placed] = total;
        total = (total + sizes[placed] + frameRedzone + frameAlignment - 1) / frameAlignment * frameAlignment;
    }
    // Frames without memory point at the end, where any write is out of bounds.
    for (size_t i = placed; i < count; i++) {
        offsets[i] = total;
        sizes[i] = 0;
    }

    frameLayout layout{pixelBlock(total), std::move(offsets)};
    if (bytePoisoning) {
        for (size_t i = 0; i < placed; i++) {
            size_t end = layout.offsets[i] + sizes[i];
            size_t next = i + 1 < placed ? layout.offsets[i + 1] : layout.block.size();
            poisonBytes(layout.block.data() + end, next - end);
        }
    }
    return layout;
}

void creaturesImage::adoptFrames(frameLayout&& layout) {
    pixels = std::move(layout.block);
    offsets = std::move(layout.offsets);
}

const uint8_t* creaturesImage::getCustomPalette() const {
    throw creaturesException(
        "Internal error: Tried to get a custom palette of a sprite which doesn't support that.");
}

bool creaturesImage::transparentAt(unsigned frame, unsigned x, unsigned y) const {
    size_t index = size_t(y) * widths[frame] + x;
    const uint8_t* bytes = data(frame).data();
    switch (m_format) {
    case if_16bit_555:
    case if_16bit_565: return bytes[2 * index] == 0 && bytes[2 * index + 1] == 0;
    case if_8bit: return !hasCustomPalette() && bytes[index] == 0;
    default: return false;
    }
}
