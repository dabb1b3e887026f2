// framespill: writes every frame of a sprite or background file as a PNG image.
//
//   framespill FILE     (FILE ending .spr, .s16, .photo, .c16 or .blk, any case)
//
// The frames go to STEM/STEM_000.png, STEM/STEM_001.png, ... under the current directory,
// STEM being the file name without its extension. The room backgrounds of the first two
// games (464 .spr or 928 .s16 tiles of 144 x 150 pixels) are joined into one picture first.
// Failures are reported on the error stream with exit code 1; the whole file is read before
// anything is written, and a failed run removes what it wrote.
#include "fileformats/quoted.h"
#include "fileformats/streams.h"
#include "images/blkImage.h"
#include "images/c16Image.h"
#include "images/creaturesImage.h"
#include "images/s16Image.h"
#include "images/sprImage.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The games' 8-bit palette, red, green and blue as 6-bit values.
const uint8_t spritePalette[256][3] = {
    {0x00, 0x00, 0x00}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f},
    {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f},
    {0x3f, 0x3f, 0x3f}, {0x04, 0x02, 0x02}, {0x05, 0x06, 0x0a}, {0x06, 0x0a, 0x04}, {0x06, 0x09, 0x0c},
    {0x0b, 0x04, 0x02}, {0x0a, 0x06, 0x09}, {0x0d, 0x0a, 0x04}, {0x0c, 0x0b, 0x0c}, {0x06, 0x07, 0x11},
    {0x05, 0x0d, 0x15}, {0x06, 0x0f, 0x18}, {0x09, 0x07, 0x11}, {0x0b, 0x0d, 0x12}, {0x0b, 0x0e, 0x1a},
    {0x07, 0x10, 0x07}, {0x07, 0x10, 0x0a}, {0x0d, 0x12, 0x06}, {0x0d, 0x12, 0x0b}, {0x0f, 0x18, 0x06},
    {0x0f, 0x18, 0x0a}, {0x06, 0x10, 0x17}, {0x07, 0x10, 0x19}, {0x0d, 0x11, 0x14}, {0x0b, 0x13, 0x1a},
    {0x0e, 0x18, 0x13}, {0x0f, 0x18, 0x1c}, {0x12, 0x06, 0x02}, {0x12, 0x07, 0x09}, {0x14, 0x0b, 0x04},
    {0x12, 0x0d, 0x0b}, {0x1a, 0x06, 0x03}, {0x1b, 0x07, 0x09}, {0x1b, 0x0c, 0x04}, {0x1a, 0x0d, 0x09},
    {0x12, 0x0e, 0x12}, {0x12, 0x0e, 0x1a}, {0x1a, 0x0d, 0x12}, {0x1d, 0x0d, 0x1a}, {0x14, 0x12, 0x05},
    {0x14, 0x12, 0x0c}, {0x14, 0x19, 0x06}, {0x13, 0x1a, 0x0b}, {0x1c, 0x12, 0x05}, {0x1b, 0x13, 0x0b},
    {0x1c, 0x19, 0x05}, {0x1d, 0x19, 0x0c}, {0x13, 0x13, 0x13}, {0x13, 0x15, 0x1b}, {0x15, 0x19, 0x14},
    {0x15, 0x19, 0x1c}, {0x1a, 0x15, 0x13}, {0x1a, 0x16, 0x1a}, {0x1c, 0x1a, 0x14}, {0x1b, 0x1b, 0x1b},
    {0x0c, 0x0f, 0x21}, {0x0e, 0x17, 0x24}, {0x10, 0x0f, 0x21}, {0x13, 0x16, 0x23}, {0x12, 0x16, 0x2c},
    {0x14, 0x1a, 0x23}, {0x12, 0x1b, 0x2b}, {0x19, 0x16, 0x22}, {0x19, 0x17, 0x2b}, {0x1b, 0x1c, 0x23},
    {0x1b, 0x1d, 0x2a}, {0x13, 0x17, 0x31}, {0x14, 0x1d, 0x32}, {0x17, 0x1c, 0x3b}, {0x1a, 0x1e, 0x33},
    {0x19, 0x1e, 0x3d}, {0x1a, 0x23, 0x0d}, {0x17, 0x21, 0x13}, {0x17, 0x20, 0x1a}, {0x1b, 0x23, 0x13},
    {0x1d, 0x22, 0x1c}, {0x1e, 0x29, 0x13}, {0x1e, 0x29, 0x1a}, {0x16, 0x20, 0x23}, {0x17, 0x20, 0x2e},
    {0x1c, 0x21, 0x25}, {0x1d, 0x22, 0x2b}, {0x1f, 0x29, 0x23}, {0x1e, 0x29, 0x2c}, {0x16, 0x21, 0x33},
    {0x16, 0x24, 0x39}, {0x16, 0x29, 0x3c}, {0x1c, 0x22, 0x33}, {0x1d, 0x22, 0x3f}, {0x1e, 0x28, 0x36},
    {0x1c, 0x29, 0x3b}, {0x23, 0x06, 0x04}, {0x24, 0x07, 0x09}, {0x22, 0x0d, 0x04}, {0x23, 0x0d, 0x0a},
    {0x2b, 0x06, 0x04}, {0x2b, 0x07, 0x08}, {0x2a, 0x0c, 0x04}, {0x2b, 0x0c, 0x0a}, {0x26, 0x0d, 0x12},
    {0x23, 0x13, 0x05}, {0x23, 0x14, 0x0a}, {0x24, 0x1a, 0x05}, {0x24, 0x1a, 0x0c}, {0x2b, 0x14, 0x05},
    {0x2a, 0x15, 0x0a}, {0x2c, 0x1a, 0x05}, {0x2b, 0x1b, 0x0b}, {0x22, 0x15, 0x12}, {0x22, 0x16, 0x1b},
    {0x23, 0x1b, 0x13}, {0x22, 0x1d, 0x1b}, {0x2b, 0x14, 0x12}, {0x2c, 0x15, 0x19}, {0x2a, 0x1d, 0x12},
    {0x2b, 0x1d, 0x1a}, {0x34, 0x0b, 0x07}, {0x35, 0x0d, 0x12}, {0x32, 0x15, 0x05}, {0x32, 0x15, 0x0a},
    {0x33, 0x1a, 0x05}, {0x33, 0x1c, 0x0b}, {0x3a, 0x14, 0x05}, {0x3a, 0x14, 0x0b}, {0x3a, 0x1d, 0x05},
    {0x3a, 0x1d, 0x0a}, {0x33, 0x14, 0x12}, {0x33, 0x15, 0x19}, {0x33, 0x1d, 0x12}, {0x32, 0x1d, 0x1a},
    {0x3a, 0x14, 0x14}, {0x3b, 0x16, 0x18}, {0x3c, 0x1c, 0x12}, {0x3b, 0x1c, 0x1c}, {0x24, 0x0f, 0x21},
    {0x23, 0x14, 0x21}, {0x21, 0x1e, 0x24}, {0x21, 0x1e, 0x2a}, {0x2a, 0x1e, 0x22}, {0x29, 0x1f, 0x29},
    {0x20, 0x1f, 0x31}, {0x34, 0x0c, 0x20}, {0x36, 0x1c, 0x22}, {0x3b, 0x1d, 0x33}, {0x29, 0x22, 0x0b},
    {0x25, 0x21, 0x14}, {0x24, 0x22, 0x1c}, {0x22, 0x2b, 0x14}, {0x23, 0x2b, 0x1b}, {0x2c, 0x22, 0x14},
    {0x2b, 0x23, 0x1b}, {0x2d, 0x29, 0x14}, {0x2d, 0x2a, 0x1c}, {0x27, 0x31, 0x0f}, {0x29, 0x34, 0x17},
    {0x34, 0x22, 0x06}, {0x34, 0x22, 0x0c}, {0x35, 0x2a, 0x05}, {0x34, 0x2a, 0x0b}, {0x3c, 0x23, 0x05},
    {0x3b, 0x23, 0x0b}, {0x3d, 0x2b, 0x05}, {0x3d, 0x2b, 0x0c}, {0x33, 0x23, 0x13}, {0x32, 0x25, 0x1a},
    {0x34, 0x2a, 0x14}, {0x34, 0x2a, 0x1c}, {0x3b, 0x24, 0x12}, {0x3b, 0x24, 0x19}, {0x3c, 0x2b, 0x13},
    {0x3b, 0x2c, 0x1b}, {0x34, 0x31, 0x0e}, {0x3d, 0x33, 0x03}, {0x3e, 0x33, 0x0c}, {0x3f, 0x3c, 0x03},
    {0x3f, 0x3b, 0x0b}, {0x35, 0x31, 0x14}, {0x35, 0x31, 0x1c}, {0x32, 0x3d, 0x14}, {0x33, 0x3d, 0x1b},
    {0x3e, 0x32, 0x13}, {0x3d, 0x33, 0x1b}, {0x3e, 0x3b, 0x13}, {0x3f, 0x3a, 0x1c}, {0x23, 0x22, 0x24},
    {0x23, 0x24, 0x2b}, {0x24, 0x2a, 0x24}, {0x25, 0x2a, 0x2d}, {0x2a, 0x24, 0x23}, {0x29, 0x26, 0x2c},
    {0x2c, 0x2a, 0x24}, {0x2b, 0x2a, 0x2d}, {0x22, 0x25, 0x33}, {0x21, 0x26, 0x3e}, {0x25, 0x29, 0x34},
    {0x24, 0x2a, 0x3f}, {0x28, 0x27, 0x31}, {0x2b, 0x2b, 0x33}, {0x29, 0x2e, 0x3d}, {0x2a, 0x32, 0x2a},
    {0x26, 0x31, 0x31}, {0x2c, 0x30, 0x34}, {0x2a, 0x31, 0x3f}, {0x2c, 0x3a, 0x31}, {0x2e, 0x39, 0x3a},
    {0x33, 0x24, 0x24}, {0x32, 0x26, 0x29}, {0x33, 0x2c, 0x23}, {0x32, 0x2c, 0x2c}, {0x3b, 0x24, 0x23},
    {0x3b, 0x24, 0x29}, {0x3a, 0x2d, 0x22}, {0x3a, 0x2d, 0x2a}, {0x31, 0x2e, 0x32}, {0x31, 0x2f, 0x38},
    {0x3d, 0x2b, 0x33}, {0x35, 0x32, 0x24}, {0x34, 0x32, 0x2c}, {0x33, 0x3c, 0x22}, {0x33, 0x39, 0x2c},
    {0x3c, 0x33, 0x24}, {0x3b, 0x34, 0x2b}, {0x3e, 0x3a, 0x24}, {0x3e, 0x3b, 0x2c}, {0x35, 0x32, 0x33},
    {0x32, 0x32, 0x3a}, {0x35, 0x39, 0x33}, {0x36, 0x3a, 0x39}, {0x39, 0x35, 0x34}, {0x38, 0x34, 0x38},
    {0x3c, 0x3a, 0x34}, {0x3d, 0x3d, 0x3b}, {0x3f, 0x3f, 0x3f}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f},
    {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f}, {0x3f, 0x3f, 0x3f},
    {0x3f, 0x3f, 0x3f},
};

/// Whether the case-insensitive regular expression occurs anywhere in the text.
bool matchesPattern(const std::string& text, const std::string& pattern) {
    // The search accepts a match anywhere, so callers anchor their patterns with `$`. Ignoring
    // case lets ".S16" match "\\.(s16|photo)$".
    return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript | std::regex::icase));
}

/// Joins the 144 x 150 tiles of an old room background: `tileRows` tiles high and 58 wide,
/// filled column by column.
std::unique_ptr<creaturesImage> joinBackground(const creaturesImage& tiles, unsigned tileRows) {
    // The caller must already have checked that there are 58 * tileRows frames of this size;
    // nothing is checked here before the tiles are read.
    constexpr unsigned tileWidth = 144, tileHeight = 150, tileColumns = 58;
    const size_t pixelSize = PixelFormat(tiles.format()).bytesPerPixel();
    const size_t lineBytes = tileWidth * pixelSize;
    // The width is 144 * 58 = 8352 and the height 1200 for 8 rows or 2400 for 16, so both fit the
    // 16-bit sizes passed to the image below.
    const size_t width = tileWidth * tileColumns, height = size_t(tileHeight) * tileRows;
    std::vector<uint8_t> picture(width * height * pixelSize);
    for (unsigned k = 0; k < tileColumns; k++) {
        for (unsigned r = 0; r < tileRows; r++) {
            // Tiles run down each column before moving right. With 8 rows, column 2 and row 3 take
            // tile 3 + 8 * 2 = 19, whose top left corner lands at x = 288, y = 450.
            const uint8_t* tile = tiles.data(r + tileRows * k).data();
            // A tile's lines are contiguous in the tile but a whole picture width apart in the
            // result, so they are copied one by one. For tile 19 the first line starts at pixel
            // 450 * 8352 + 288 = 3758688, which is then multiplied by the pixel size.
            for (unsigned y = 0; y < tileHeight; y++)
                std::memcpy(picture.data() + ((tileHeight * r + y) * width + tileWidth * k) * pixelSize,
                            tile + y * lineBytes, lineBytes);
        }
    }
    std::vector<std::vector<uint8_t>> buffers;
    buffers.push_back(std::move(picture));
    // The result is an image with a single frame under the old name and format, so the rest of the
    // run treats it like any other sprite.
    return std::make_unique<creaturesImage>(tiles.getName(), tiles.format(), std::move(buffers),
                                            std::vector<uint16_t>{uint16_t(width)},
                                            std::vector<uint16_t>{uint16_t(height)});
}

// An image without frames passes, so callers test the frame count as well.
bool allFramesAre(const creaturesImage& image, unsigned width, unsigned height) {
    for (unsigned i = 0; i < image.numframes(); i++) {
        if (image.width(i) != width || image.height(i) != height)
            return false;
    }
    return true;
}

// `setupFailed` means libpng's structures could not be made and the file was not touched; after
// `libraryError` it may hold part of an image.
enum class pngResult { written, setupFailed, libraryError };

/// Writes one PNG. libpng leaves by longjmp on an error, so this frame holds nothing that
/// needs a destructor: the caller owns the pixels and the row pointers.
pngResult writePng(FILE* file, png_uint_32 width, png_uint_32 height, int colourType,
                   const png_color_8* significant, const png_color* palette, png_bytepp rows) {
    // With null handlers libpng uses its default ones: an error prints its message and then jumps
    // to the `setjmp` point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return pngResult::setupFailed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return pngResult::setupFailed;
    }
    // `setjmp` returns 0 when first passed and non-zero when libpng jumps back, so an error in any
    // call below ends up here. It has to come before those calls, and `png` and `info` must not be
    // reassigned between it and the jump, or their values could not be relied on here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return pngResult::libraryError;
    }
    png_init_io(png, file);
    // Each sample has 8 bits: one byte per pixel for a palette image, three for RGB.
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Records how many bits of each sample carry information, since the 16-bit formats have fewer
    // than 8 per colour.
    if (significant)
        png_set_sBIT(png, info, significant);
    // Reads 256 entries, so the caller's table must be that long.
    if (palette)
        png_set_PLTE(png, info, palette, 256);
    // The header, significant bits and palette must all be set before this call writes them; the
    // image data and the closing chunk follow in that order.
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return pngResult::written;
}

/// Writes frame `i` to `path`; false after a reported failure.
bool writeFrame(const creaturesImage& image, unsigned i, const std::string& path) {
    const unsigned width = image.width(i), height = image.height(i);
    const PixelFormat format = image.format();
    std::vector<uint8_t> rgb;
    // One pointer per line, into `rgb` or into the image's own pixels. Both outlive the call to
    // `writePng`, which does not copy them.
    std::vector<png_bytep> rows(height);
    png_color_8 significant{};
    std::vector<png_color> palette;

    if (format.is16bit()) {
        const frameView pixels = image.data(i);
        // The product is widened to `size_t` before multiplying, so it is not computed in 32 bits.
        rgb.resize(size_t(width) * height * 3);
        for (size_t p = 0; p < size_t(width) * height; p++) {
            // The low byte comes first in the frame: the bytes 0x34, 0x12 make the pixel 0x1234.
            // `scale` then gives its three colour values according to the image's format.
            rgb8 c = format.scale(static_cast<uint16_t>(pixels[2 * p] | (pixels[2 * p + 1] << 8)));
            rgb[3 * p] = c.r;
            rgb[3 * p + 1] = c.g;
            rgb[3 * p + 2] = c.b;
        }
        for (unsigned y = 0; y < height; y++)
            rows[y] = rgb.data() + size_t(3) * width * y;
        significant.red = 5;
        // Red and blue are 5 bits wide, but the width of green depends on the format, so it is
        // asked for.
        significant.green = static_cast<png_byte>(format.greenBits());
        significant.blue = 5;
    } else if (format.format() == if_8bit) {
        // libpng only reads the rows it is given
        auto* pixels = const_cast<uint8_t*>(image.data(i).data());
        // The pixels already are palette indexes of one byte each, so the lines are used in place
        // without a copy.
        for (unsigned y = 0; y < height; y++)
            rows[y] = pixels + size_t(width) * y;
        palette.resize(256);
        // Widens 6-bit values to 8 bits by a shift: 0x3f becomes 0xfc and 0x20 becomes 0x80.
        for (unsigned c = 0; c < 256; c++)
            palette[c] = {png_byte(spritePalette[c][0] << 2), png_byte(spritePalette[c][1] << 2),
                          png_byte(spritePalette[c][2] << 2)};
    } else {
        // Refused before the file is opened, so an unsupported format leaves no empty file behind.
        std::cerr << "creaturesImage: expected 8-bit or 16-bit" << std::endl;
        return false;
    }

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::cerr << "Couldn't open output file " << quoted(path) << ": " << std::strerror(errno)
                  << std::endl;
        return false;
    }
    // Exactly one of the two optional tables is passed: significant bits for RGB, or the palette
    // for 8-bit images.
    pngResult result = writePng(
        file, width, height, format.is16bit() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
        format.is16bit() ? &significant : nullptr, palette.empty() ? nullptr : palette.data(), rows.data());
    // Closing comes before the result is looked at, so the file is closed on every path. It also
    // flushes buffered data, so a full disk may show up only here, after libpng has reported
    // success.
    bool closed = std::fclose(file) == 0;
    switch (result) {
    case pngResult::setupFailed: std::cerr << "Couldn't set up the PNG writer" << std::endl; return false;
    case pngResult::libraryError: std::cout << "error during png creation\n" << std::flush; return false;
    case pngResult::written: break;
    }
    if (!closed) {
        std::cerr << "Couldn't write output file " << quoted(path) << std::endl;
        return false;
    }
    return true;
}

/// Undoes a failed run: removes the output directory if this run made it, otherwise only the
/// frames this run added to it, so nothing that was there before the run is ever removed.
class frameOutputGuard {
public:
    // `madeDirectory` decides how much the destructor may remove, so it must be true only when
    // this very run created the directory.
    frameOutputGuard(fs::path directory, bool madeDirectory)
        : directory(std::move(directory)), madeDirectory(madeDirectory) {}
    // Runs on each early return and on an exception. The file-system calls take an error code, so
    // they report a failed removal there instead of throwing from a destructor.
    ~frameOutputGuard() {
        if (kept)
            return;
        std::error_code ec;
        if (madeDirectory)
            fs::remove_all(directory, ec);
        else
            for (const std::string& path : added)
                fs::remove(path, ec);
    }
    // Not copyable, since a copy that was not told to keep the output would delete it when
    // destroyed.
    frameOutputGuard(const frameOutputGuard&) = delete;
    frameOutputGuard& operator=(const frameOutputGuard&) = delete;

    /// Notes a frame about to be written, unless a file of that name is already there.
    void adding(const std::string& path) {
        std::error_code ec;
        // Must be asked before the frame is opened, because afterwards the file always exists. The
        // link itself is examined, not its target, so a dangling link also counts as already
        // there. In a directory made by this run nothing is noted, as the whole directory goes.
        if (!madeDirectory && !fs::exists(fs::symlink_status(path, ec)))
            added.push_back(path);
    }
    // To be called only once every frame is written; from then on the destructor does nothing.
    void keep() { kept = true; }

private:
    fs::path directory;
    bool madeDirectory;
    std::vector<std::string> added;
    bool kept = false;
};

int run(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "syntax: framespill filename" << std::endl;
        return 1;
    }
    const fs::path input = argv[1];
    std::error_code ec;
    // The overload with an error code turns a path that cannot be examined into a plain "doesn't
    // exist" message instead of an exception.
    if (!fs::exists(fs::status(input, ec))) {
        std::cerr << "File " << quoted(input.string()) << " doesn't exist" << std::endl;
        return 1;
    }

    // The extension keeps its dot, which the patterns below expect: "norn.spr" gives ".spr" and
    // the stem "norn".
    const std::string extension = input.extension().string();
    const std::string stem = input.stem().string();
    mmapifstream in(input.string());
    // The image is built before the output directory is made, so a reader that throws on a damaged
    // file leaves nothing to clean up. The stem becomes the image's name.
    std::unique_ptr<creaturesImage> image;
    if (matchesPattern(extension, "\\.spr$"))
        image = std::make_unique<sprImage>(in, stem);
    else if (matchesPattern(extension, "\\.(s16|photo)$"))
        image = std::make_unique<s16Image>(in, stem);
    else if (matchesPattern(extension, "\\.c16$"))
        image = std::make_unique<c16Image>(in, stem);
    else if (matchesPattern(extension, "\\.blk$"))
        image = std::make_unique<blkImage>(in, stem);
    else {
        std::cerr << "File " << quoted(input.string()) << " doesn't have known sprite extension" << std::endl;
        return 1;
    }

    std::error_code dirError;
    // Returns false both on failure and when the directory is already there. The next check tells
    // these apart, and an existing directory is accepted and added to.
    const bool madeDirectory = fs::create_directory(stem, dirError);
    if (!madeDirectory && !fs::is_directory(stem)) {
        // If nothing exists under the name, the system's reason is thrown and `main` prints it. If
        // something other than a directory has the name, the plain message below is given.
        if (dirError && !fs::exists(stem))
            throw fs::filesystem_error("cannot create directory", stem, dirError);
        std::cerr << "Couldn't create output directory " << quoted(stem) << std::endl;
        return 1;
    }
    // From here on, leaving the function in any way but through `keep` undoes the output.
    frameOutputGuard guard(stem, madeDirectory);

    // The extension, the count of 58 * 8 = 464 (or 58 * 16 = 928 for .s16) and every tile size
    // must agree before joining. Anything else, such as a .spr with 464 smaller frames, is written
    // frame by frame.
    if (matchesPattern(extension, "\\.spr$") && image->numframes() == 464 && allFramesAre(*image, 144, 150))
        image = joinBackground(*image, 8);
    else if (matchesPattern(extension, "\\.s16$") && image->numframes() == 928 &&
             allFramesAre(*image, 144, 150))
        image = joinBackground(*image, 16);

    for (unsigned i = 0; i < image->numframes(); i++) {
        // Pads to at least three digits: frame 7 ends in "_007" and frame 1000 in "_1000".
        std::string path = (fs::path(stem) / fmt::format("{}_{:03}.png", stem, i)).string();
        fmt::print("{}\n", path);
        // Flushed at once, so the path appears before any error message about that frame on the
        // other stream.
        std::fflush(stdout);
        // Has to precede `writeFrame`, which creates the file; a frame that fails halfway is
        // thereby noted and removed too.
        guard.adding(path);
        if (!writeFrame(*image, i, path))
            return 1;
    }
    guard.keep();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Bad input and file-system failures end the run with their message, never an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // Pushes out the pending progress output first, so the error message comes after it.
        std::cout << std::flush;
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
