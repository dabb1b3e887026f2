// The render target interface: a surface that the world is drawn into.
#pragma once

#include <cstdint>
#include <memory>

class creaturesImage;

/// A window or off-screen surface. Targets other than the window's are made and released
/// by their backend (`Backend::newRenderTarget`, `Backend::freeRenderTarget`).
class RenderTarget {
public:
    /// Draws one frame with its top-left corner at (x, y). Pixel value 0 is transparent unless
    /// `background` is set; with `trans` the frame is blended, `transparency` 0 opaque and 255
    /// invisible; `mirror` flips it horizontally.
    virtual void renderImage(const std::shared_ptr<creaturesImage>& image, unsigned frame, int32_t x,
                             int32_t y, bool trans, uint8_t transparency, bool mirror, bool background) = 0;
    /// An antialiased line including both end points; the colour reads 0xRRGGBBAA.
    virtual void renderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) = 0;
    /// Copies the whole of `source`, scaled, into the rectangle (x, y, width, height). The
    /// source comes from the same backend.
    virtual void blitRenderTarget(RenderTarget* source, int32_t x, int32_t y, int32_t width,
                                  int32_t height) = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    /// Fills the target with opaque black.
    virtual void renderClear() = 0;
    /// Ends a frame: the window's target shows it; off-screen targets do nothing.
    virtual void renderDone() = 0;
    /// Whether everything drawn into the target is thrown away unseen, as by the null
    /// backend's. Drawing the world into it then leaves out what only makes pixels and keeps
    /// what scripts can observe.
    virtual bool drawsNothing() const { return false; }
    virtual ~RenderTarget();
};
