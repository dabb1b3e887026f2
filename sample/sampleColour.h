// Colours of the sample world's pictures: 8-bit components and their 565 pixels.
#pragma once

#include "support/imageWriters.h"

#include <algorithm>
#include <cstdint>

namespace sample {

struct RGB {
    double r, g, b;
};

/// A 565 pixel from 8-bit components, each clamped to 0..255.
inline uint16_t colour(double r, double g, double b) {
    auto c = [](double v, int bits) { return unsigned(std::clamp(v, 0.0, 255.0)) >> (8 - bits); };
    return testsupport::rgb565(c(r, 5), c(g, 6), c(b, 5));
}

inline uint16_t colour(RGB c) {
    return colour(c.r, c.g, c.b);
}

/// The colour with each component multiplied by `f`.
inline RGB shaded(RGB c, double f) {
    return {c.r * f, c.g * f, c.b * f};
}

} // namespace sample
