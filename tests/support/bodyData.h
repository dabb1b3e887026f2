// Writers of creature body files: body-part sprites and ".att" body data, one part or a whole
// body at a time, for tests and sample data.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

/// The name of a body-part file without extension: the part letter, '0' + species + 4 for a
/// female, '0' + stage, and the variant as '0' + variant in C1 ("c1") or 'a' + variant
/// in the other games.
std::string bodyPartName(char letter, const std::string& gametype, int species, bool female, int variant,
                         int stage);

/// The text of a body data file: one line per entry, its numbers separated by single spaces.
std::string attText(const std::vector<std::vector<int>>& lines);
/// Writes "Body Data/<name>.att" under the data directory.
void writeAttFile(const std::filesystem::path& dataDir, const std::string& name,
                  const std::vector<std::vector<int>>& lines);
/// Writes "Images/<name>" as the game's sprite kind (".spr" in c1, ".s16" in c2, ".c16"
/// otherwise) with `frames` opaque frames of width x height.
void writeBodySprite(const std::filesystem::path& dataDir, const std::string& gametype,
                     const std::string& name, unsigned frames, unsigned width, unsigned height);

/// The points every frame of the generated body gives a part (x, y pairs from point 0),
/// by part letter 'a' to 'q'. A standing body made from them is 53 pixels high: its feet's
/// point 1 is 38 below the body's top and the head reaches 15 above it.
std::vector<int> generatedBodyPoints(char letter);

/// Writes a whole body of parts 'a' to 'q' for one species, sex, variant and life stage into
/// the data directory: each part's sprite under its own sex (enough frames for every pose,
/// two expressions of the head and two body frame sets), and its body data under the male
/// name with 16 lines of `generatedBodyPoints`.
void writeCreatureBody(const std::filesystem::path& dataDir, const std::string& gametype, int species,
                       int variant, int stage, bool female = false);

/// Writes `count` files into "Images/" named as the c2e games' body-part sprites of the breeds
/// from `firstVariant` on: every part, species and sex at every life stage of one breed before
/// the next, as a game's Images folder holds them. Their bytes are no sprite: they are there
/// to be listed, not read.
void writeBodyPartStandIns(const std::filesystem::path& dataDir, int firstVariant, int count);

} // namespace testsupport
