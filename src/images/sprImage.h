// Reader of .spr sprite files: 8-bit frames on the engine palette.
#pragma once

#include "images/creaturesImage.h"

#include <istream>
#include <string>

class sprImage : public creaturesImage {
public:
    /// Reads a whole .spr file; the stream must be at the start of the file.
    sprImage(std::istream& in, const std::string& name);
};
