// The sample Norn's genes: its body's appearance, poses and walk, its biochemistry and brain,
// and the chemical names and graphing groups that the catalogue gives the grapher.
#pragma once

#include <string>

namespace sample {

/// The genome file of the sample Norn (c3, version 3).
std::string nornGenome();

/// A catalogue file naming the chemicals the sample Norn's genes use ("chemical_names") and
/// sorting them into graphing groups ("chemical graphing groups" and one "chemical graphing
/// group N" per group).
std::string chemicalCatalogue();

} // namespace sample
