// An MNG music file: its sample table and its parsed, post-processed script.
#pragma once

#include "fileformats/streams.h"
#include "music/MNGNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// One sample of the file: signed 16-bit mono PCM inside the file's mapping.
struct MNGSample {
    const unsigned char* data;
    /// In bytes.
    int32_t length;
};

/// One MNG file opened for reading. The mapping stays open while the object lives, because
/// the samples point into it. Only one file may be under construction at a time: the parser
/// hands its declarations to the file being read.
class MNGFile {
public:
    /// Maps the file, reads the header and sample table, descrambles and parses the script and
    /// binds its variables. Throws MNGFileException, or the creaturesException of a variable that
    /// cannot be bound.
    explicit MNGFile(const std::string& path);
    ~MNGFile();
    MNGFile(const MNGFile&) = delete;
    MNGFile& operator=(const MNGFile&) = delete;

    void addEffect(MNGEffectDecNode* node);
    /// Keyed by the name in lower case.
    void addTrack(MNGTrackDecNode* node);
    void addVariable(MNGVariableDecNode* node);
    /// The sample of a wave name: the one it was given before, else the next unused one.
    int32_t getSampleForName(const std::string& name);

    /// Scrambles or descrambles (the same operation) `length` bytes in place.
    static void descramble(char* buffer, int32_t length);

    /// Every declaration as "key dump\n", effects first, each group in key order.
    std::string dump() const;
    /// Prints the sample list to standard output.
    void dumpSamples() const;

    std::unique_ptr<mmapifstream> stream;
    std::string name;
    int32_t numSamples = 0, scriptOffset = 0, scriptLength = 0, scriptEnd = 0;
    int32_t nextSample = 0;
    /// File-level variable declarations; kept, but they have no effect on the music.
    std::map<std::string, std::unique_ptr<MNGVariableDecNode>> variables;
    /// The descrambled script, scriptLength bytes and a terminating zero.
    std::unique_ptr<char[]> script;
    std::map<std::string, int32_t> sampleIndices;
    std::vector<MNGSample> samples;
    std::map<std::string, std::unique_ptr<MNGEffectDecNode>> effects;
    std::map<std::string, std::unique_ptr<MNGTrackDecNode>> tracks;

private:
    void readHeader();
};
