// Reader of .blk background files: 16-bit pictures stored in 128 x 128 blocks.
#pragma once

#include "images/creaturesImage.h"

#include <istream>
#include <string>

class blkImage : public creaturesImage {
public:
    /// Reads a whole .blk file into one frame; the stream must be at the start of the file.
    blkImage(std::istream& in, const std::string& name);

    static constexpr unsigned blockSize = 128;
};
