// The image gallery: lookup by extension, the weak cache, the charset font and tinting.
#include "images/imageGallery.h"

#include "fileformats/creaturesException.h"
#include "fileformats/streams.h"
#include "images/blkImage.h"
#include "images/bmpImage.h"
#include "images/c16Image.h"
#include "images/charsetDta.h"
#include "images/s16Image.h"
#include "images/sprImage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iostream>

// Turns a name into a finished image. A sprite lookup goes from the weak cache to the file finder,
// then through one shared read buffer into the image class for that file kind, whose constructor
// does the decoding. The cache answers only while somebody else still holds the image, and only
// named sprites and images added by hand enter it. The font and tinted copies are built fresh and
// stay outside it. Tinting lays out the copy's frames first, then maps each non-zero pixel through
// tables that fill as colours turn up.
imageGallery::imageGallery(DataFileFinder finder, BmpSpritesSetting bmpSpritesSetting)
    : findDataFile(std::move(finder)), bmpSprites(std::move(bmpSpritesSetting)) {}

std::shared_ptr<creaturesImage> imageGallery::openImageFile(const std::string& relativePath, imageKind kind) {
    std::string path = findDataFile(relativePath);
    if (path.empty())
        return nullptr;
    if (!fileBytes.read(path))
        return nullptr;
    // The stream only views fileBytes, which the next call overwrites, so an image class has to
    // finish with it inside its constructor.
    spanstream in(fileBytes.data(), fileBytes.size());
    std::string name = std::filesystem::path(path).stem().string();
    switch (kind) {
    case ik_blk: return std::make_shared<blkImage>(in, name);
    case ik_s16: return std::make_shared<s16Image>(in, name);
    case ik_c16: return std::make_shared<c16Image>(in, name);
    case ik_spr: return std::make_shared<sprImage>(in, name);
    case ik_bmp: return std::make_shared<bmpImage>(in, name);
    }
    // Reached only by a kind outside the enumerators, which then looks the same to the caller as a
    // file that was not found.
    return nullptr;
}

std::shared_ptr<creaturesImage> imageGallery::getImage(const std::string& name, bool background) {
    if (name.empty())
        return nullptr;
    if (!background) {
        // An expired entry fails to lock and falls through to a fresh load, which overwrites it
        // below.
        auto cached = cache.find(name);
        if (cached != cache.end()) {
            if (auto image = cached->second.lock())
                return image;
        }
    }

    std::shared_ptr<creaturesImage> image;
    // Checked after the cache, so an image added by hand under a name with a slash can still be
    // found. Two dots are refused anywhere, even in "a..b".
    bool safeName = name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
    if (safeName) {
        std::string base = (background ? "Backgrounds/" : "Images/") + name;
        // Each kind is tried in every data directory before the next kind.
        if (bmpSprites && bmpSprites()) {
            // In this mode there is no fallback: without a .bmp the lookup fails even if a .s16 of
            // that name exists.
            image = openImageFile(base + ".bmp", ik_bmp);
        } else if (background) {
            image = openImageFile(base + ".blk", ik_blk);
        } else {
            image = openImageFile(base + ".s16", ik_s16);
            if (!image)
                image = openImageFile(base + ".c16", ik_c16);
            if (!image)
                image = openImageFile(base + ".spr", ik_spr);
        }
    }
    // A failure is not remembered, so the next call for the same name searches the directories
    // again.
    if (!image) {
        std::cerr << "imageGallery couldn't find the sprite '" << name << "'" << std::endl;
        return nullptr;
    }
    // The key is the bare name without its directory, so a background stored here would be handed
    // out for a sprite of the same name.
    if (!background)
        cache[name] = image;
    return image;
}

std::shared_ptr<creaturesImage> imageGallery::getCharsetDta(imageFormat format, unsigned, unsigned colour,
                                                            unsigned) {
    // CHARSET.DTA is looked for only when EuroCharset.dta is nowhere; a EuroCharset.dta that is
    // found but cannot be opened gives null.
    std::string path = findDataFile("Images/EuroCharset.dta");
    if (path.empty())
        path = findDataFile("Images/CHARSET.DTA");
    if (path.empty())
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::string bytes = readWholeStream(in);
    std::string name = std::filesystem::path(path).stem().string();
    // The font is a view into bytes, which must stay alive and unchanged until the last glyph is
    // read. A file of the wrong size throws here, before the format is looked at.
    charsetDta font(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);

    if (format == if_16bit_555)
        throw creaturesException("Unimplemented format if_16bit_555 when loading charset.dta");
    if (format == if_16bit_565)
        throw creaturesException("Unimplemented format if_16bit_565 when loading charset.dta");

    unsigned count = font.glyphCount();
    std::vector<std::vector<uint8_t>> buffers(count);
    std::vector<uint16_t> widths(count), heights(count);
    for (unsigned i = 0; i < count; i++) {
        std::vector<uint8_t> glyph = font.glyphPixels(i);
        widths[i] = static_cast<uint16_t>(font.glyphWidth(i));
        heights[i] = static_cast<uint16_t>(font.glyphHeight(i));
        if (format == if_8bit) {
            // Any non-zero glyph byte becomes the low byte of the colour, so a colour of 0 makes
            // set and unset pixels identical.
            for (uint8_t& pixel : glyph)
                pixel = pixel ? static_cast<uint8_t>(colour & 255) : 0;
            buffers[i] = std::move(glyph);
        } else {
            // The buffer starts zeroed, so skipped pixels stay black. Bytes are stored blue,
            // green, red: colour 0x00102030 is written as 10 20 30, which is red 0x30.
            std::vector<uint8_t> pixels(glyph.size() * 3);
            for (size_t p = 0; p < glyph.size(); p++) {
                if (!glyph[p])
                    continue;
                pixels[3 * p] = static_cast<uint8_t>((colour >> 16) & 255);
                pixels[3 * p + 1] = static_cast<uint8_t>((colour >> 8) & 255);
                pixels[3 * p + 2] = static_cast<uint8_t>(colour & 255);
            }
            buffers[i] = std::move(pixels);
        }
    }
    return std::make_shared<creaturesImage>(name, format, std::move(buffers), std::move(widths),
                                            std::move(heights));
}

namespace {
/// The five tint values, each 0 to 255; 128 changes nothing.
struct tintValues {
    int red, green, blue, rotation, swap;
};

/// Tinting as the games do it, one pixel value of the format at a time. Red and blue out
/// depend only on red and blue in, green out on red and green in; each output field is worked
/// out once per pair of input fields that the image holds, then looked up.
template <imageFormat F>
class pixelTint {
public:
    // The weights depend on the distance from 128, so 64 and 192 act alike. At 128 the pair is 0
    // and 127, at 255 it is 127 and 0, and at 0 it is 128 and -1. The second weight is computed
    // from the first, so the members must stay declared in this order.
    explicit pixelTint(const tintValues& t)
        : values(t), s1(std::abs(t.swap - 128)), s2(127 - s1), q1(std::abs(t.rotation - 128)), q2(127 - q1) {
        redBlue.fill(unknown);
        greens.fill(unknown);
    }

    /// The tinted value of a pixel that is not transparent (not 0).
    uint16_t operator()(uint16_t value) {
        // The tables are sized for 5-bit red and blue and 6-bit green; the 555 format leaves half
        // of the green table unused. The two results occupy separate bits, so a plain OR joins
        // them.
        const PixelFormat::Fields f = format.split(value);
        uint16_t& rb = redBlue[f.r * 32 + f.b];
        if (rb == unknown)
            rb = redAndBlue(f.r, f.b);
        uint16_t& g = greens[f.r * 64 + f.g];
        if (g == unknown)
            g = greenOf(f.r, f.g);
        const uint16_t tinted = rb | g;
        return tinted ? tinted : 0x0821; // a tinted pixel must never turn transparent
    }

private:
    static constexpr PixelFormat format{F};
    // No field or pair of fields packs to all ones.
    static constexpr uint16_t unknown = 0xFFFF;

    // The clamp matters at the low end: a weight of -1 can make a sum negative, and the cast alone
    // would wrap that to a bright value.
    static uint8_t mix(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

    /// The widened fields of the pixel with the tint added, each held to 0..255.
    std::array<int, 3> tinted(unsigned r, unsigned g, unsigned b) const {
        const rgb8 c = format.widen(format.pack({r, g, b}));
        return {std::clamp(c.r + values.red - 128, 0, 255), std::clamp(c.g + values.green - 128, 0, 255),
                std::clamp(c.b + values.blue - 128, 0, 255)};
    }
    // 127, not 128, in the weights: even neutral weights scale a component by 127/128, as the
    // games do.
    uint16_t redAndBlue(unsigned r, unsigned b) const {
        // With swap at 128 a red field of 10 widens to 80, 127 * 80 / 128 gives 79, and narrowing
        // drops it to 9.
        const auto [R, G, B] = tinted(r, 0, b);
        return format.narrow({mix((s1 * B + s2 * R) / 128), 0, mix((s1 * R + s2 * B) / 128)});
    }
    uint16_t greenOf(unsigned r, unsigned g) const {
        // Red is tinted before it is mixed in. With rotation 192 the weights are 64 and 63, so red
        // 200 and green 40 give 119, a 565 green field of 29.
        const auto [R, G, B] = tinted(r, g, 0);
        return format.narrow({0, mix((q1 * R + q2 * G) / 128), 0});
    }

    tintValues values;
    int s1, s2, q1, q2;
    std::array<uint16_t, 32 * 32> redBlue;
    std::array<uint16_t, 32 * 64> greens;
};

/// A tinted copy of a 16-bit image, made straight into the copy's own frames.
class tintedImage : public creaturesImage {
public:
    tintedImage(const creaturesImage& source, const tintValues& values) : creaturesImage(source.getName()) {
        // Format, widths and heights must be in place before allocateFrames, which sizes the block
        // from them. The source already fits in memory, so no budget applies.
        m_format = source.format();
        widths.reserve(source.numframes());
        heights.reserve(source.numframes());
        for (unsigned i = 0; i < source.numframes(); i++) {
            widths.push_back(source.width(i));
            heights.push_back(source.height(i));
        }
        allocateFrames(UINT64_MAX);
        if (m_format == if_16bit_565)
            tintFrames<if_16bit_565>(source, values);
        else
            tintFrames<if_16bit_555>(source, values);
        m_numframes = source.numframes();
    }

private:
    template <imageFormat F>
    void tintFrames(const creaturesImage& source, const tintValues& values) {
        // One object serves all the frames, so colours worked out for one frame are reused in the
        // next.
        pixelTint<F> tint(values);
        for (unsigned i = 0; i < source.numframes(); i++) {
            const frameView from = source.data(i);
            uint8_t* to = framePixels(i);
            for (size_t p = 0; p + 1 < from.size(); p += 2) {
                // Pixels are little-endian in memory whatever the processor's order.
                uint16_t value;
                std::memcpy(&value, from.data() + p, 2);
                if constexpr (std::endian::native == std::endian::big)
                    value = static_cast<uint16_t>(value >> 8 | value << 8);
                // Zero marks a transparent pixel and is copied unchanged; it reads the same in
                // either byte order, so it needs no swap back.
                if (value != 0) {
                    value = tint(value);
                    if constexpr (std::endian::native == std::endian::big)
                        value = static_cast<uint16_t>(value >> 8 | value << 8);
                }
                std::memcpy(to + p, &value, 2);
            }
        }
    }
};
} // namespace

std::shared_ptr<creaturesImage> imageGallery::tint(const std::shared_ptr<creaturesImage>& image, int red,
                                                   int green, int blue, int rotation, int swap) {
    // The image must not be null. The format is tested before the neutral shortcut, so an 8-bit
    // image throws even with all values at 128.
    PixelFormat format = image->format();
    if (!format.is16bit())
        throw creaturesException(fmt::format(
            "Internal error: Tried to tint a sprite \"{}\" which doesn't support that.", image->getName()));
    auto byte = [](int v) { return std::clamp(v, 0, 255); };
    red = byte(red);
    green = byte(green);
    blue = byte(blue);
    rotation = byte(rotation);
    swap = byte(swap);
    // This shortcut is not just for speed: the neutral weights would still darken the copy
    // slightly. The caller gets the same shared object, not a copy.
    if (red == 128 && green == 128 && blue == 128 && rotation == 128 && swap == 128)
        return image;
    return std::make_shared<tintedImage>(*image, tintValues{red, green, blue, rotation, swap});
}

// The cache takes no ownership, so the caller must keep the image alive. While it lives, getImage
// returns it for that sprite name without looking for a file, and a second image of that name is
// refused; once it has expired the name is free again.
void imageGallery::addImage(const std::shared_ptr<creaturesImage>& image) {
    if (!image)
        throw creaturesException("Can't add null image");
    if (image->getName().empty())
        throw creaturesException("Can't add image with no name");
    auto cached = cache.find(image->getName());
    if (cached != cache.end() && !cached->second.expired())
        throw creaturesException(fmt::format("Can't add image '{}' which already exists", image->getName()));
    cache[image->getName()] = image;
}
