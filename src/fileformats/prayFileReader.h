// Reader of PRAY files, the c2e games' agent packages of named, typed and optionally compressed blocks.
#pragma once

#include "fileformats/ByteReader.h"

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Indexes the blocks of a PRAY file when built; names, data and tags are read only when asked for.
/// Every error is a `creaturesException` naming the file and the block's header offset; a failed
/// query leaves the reader usable for other blocks.
class prayFileReader {
public:
    using tagMaps = std::pair<std::map<std::string, uint32_t>, std::map<std::string, std::string>>;

    /// The stream must stay open while the reader is used; `name` is used only in messages.
    prayFileReader(std::istream& in, std::string name);

    size_t getBlockCount() const { return blockOffsets.size(); }
    /// The four type characters, up to the first zero byte. Indexes must be below `getBlockCount`.
    std::string getBlockType(size_t index);
    /// The block name, as UTF-8.
    std::string getBlockName(size_t index);
    bool getBlockIsCompressed(size_t index);
    /// The block's data, inflated when it is stored compressed.
    std::vector<unsigned char> getBlockRawData(size_t index);
    /// The block's integer and string tags, names and strings as UTF-8.
    tagMaps getBlockTags(size_t index);

private:
    struct blockSizes {
        uint32_t compressedSize, size, flags;
    };
    blockSizes readSizes(size_t index);
    [[noreturn]] void fail(std::string_view message, uint64_t offset) const;
    [[noreturn]] void failBlock(std::string_view message, size_t index, const std::string& blockName) const;
    std::string toUtf8(const std::string& text, std::string_view what, size_t index) const;

    ByteReader reader;
    std::vector<uint64_t> blockOffsets;
};

/// One PRAY string: a 32-bit length, then that many bytes. A length running past the end of the
/// stream fails the stream; nothing beyond what the stream delivers is allocated.
std::string readPrayString(std::istream& in);
