// Reader of .s16 sprite files: plain 16-bit frames.
#pragma once

#include "images/creaturesImage.h"

#include <istream>
#include <string>

class s16Image : public creaturesImage {
public:
    /// Reads a whole .s16 (or .photo) file; the stream must be at the start of the file.
    s16Image(std::istream& in, const std::string& name);
};
