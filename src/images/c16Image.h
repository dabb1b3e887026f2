// Reader of .c16 sprite files: run-length-encoded 16-bit frames.
#pragma once

#include "images/creaturesImage.h"

#include <istream>
#include <string>

class c16Image : public creaturesImage {
public:
    /// Reads a whole .c16 file; the stream must be at the start of the file.
    c16Image(std::istream& in, const std::string& name);
};
