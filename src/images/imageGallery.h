// The image gallery: loads images by name, shares live ones, makes the font and tinted copies.
#pragma once

#include "fileformats/streams.h"
#include "images/creaturesImage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

/// Image file kinds, numbered as `imageGallery::openImageFile` takes them.
enum imageKind : unsigned { ik_blk = 0, ik_s16 = 1, ik_c16 = 2, ik_spr = 3, ik_bmp = 4 };

/// The one place images are loaded. It keeps only weak references, so an image lives
/// exactly as long as something holds it. Main thread only.
class imageGallery {
public:
    /// Path of a file given relative to a data directory ("Images/x.c16"), or "" when it is nowhere.
    using DataFileFinder = std::function<std::string(const std::string&)>;
    /// Whether every sprite and background is a BMP file (Sea-Monkeys mode).
    using BmpSpritesSetting = std::function<bool()>;

    /// `findDataFile` and `bmpSprites` are asked on every load, so they may follow the owner's
    /// settings as they change.
    explicit imageGallery(DataFileFinder findDataFile, BmpSpritesSetting bmpSprites = {});

    /// A sprite from "Images/" or, with `background`, a picture from "Backgrounds/"; the name
    /// has no directory and no extension. Null, with a line on the error stream, when no file
    /// is found. Names holding "/", "\" or ".." are refused the same way, so scripts cannot
    /// reach outside the data directories. Backgrounds are read afresh on every call.
    std::shared_ptr<creaturesImage> getImage(const std::string& name, bool background = false);

    /// The bitmap font, one frame of 12 rows per glyph, set pixels in `colour`: a palette
    /// index for `if_8bit`, 0x00BBGGRR for `if_24bit`. Null when there is no font file.
    /// The second and fourth values are not used.
    std::shared_ptr<creaturesImage> getCharsetDta(imageFormat format, unsigned, unsigned colour, unsigned);

    /// A recoloured copy of a 16-bit image; each value runs from 0 to 255 (values outside are
    /// clamped) and 128 changes nothing, so all five at 128 give the image itself.
    std::shared_ptr<creaturesImage> tint(const std::shared_ptr<creaturesImage>& image, int red, int green,
                                         int blue, int rotation, int swap);

    /// Records an image made elsewhere under its name.
    void addImage(const std::shared_ptr<creaturesImage>& image);

    /// The file found in the data directories, read by the reader of its kind; null when no
    /// file was found or it could not be read or is empty. The image is named after the
    /// file's stem.
    std::shared_ptr<creaturesImage> openImageFile(const std::string& relativePath, imageKind kind);

private:
    DataFileFinder findDataFile;
    BmpSpritesSetting bmpSprites;
    /// Never keeps an image alive; expired entries stay until the name is loaded again.
    std::map<std::string, std::weak_ptr<creaturesImage>> cache;
    /// Every image file is read into this one buffer, which the readers copy out of; it
    /// stays as large as the largest file read.
    fileReadBuffer fileBytes;
};
