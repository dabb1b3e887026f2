// The sample Norn's body: a sprite and a body data file for each of its fourteen parts.
#pragma once

#include "sampleColour.h"

#include <filesystem>

namespace sample {

/// The fill colour of a body part by its letter ('a' head to 'n' tail tip), as its side facing
/// the viewer is drawn; its outline is a darker shade of it.
RGB nornPartColour(char letter);

/// Writes the Norn's body-part sprites, male and female alike, and the body data, for species
/// 0, variant 0, life stage 0 of c3: each part drawn in its own colour for four views (facing
/// right, left, the viewer, away) in four poses each, the head also with its eyes closed.
void writeNornBody(const std::filesystem::path& dataDir);

} // namespace sample
