// Builds agent packages shaped like the games' own agent files: an agent block with its scripts
// and dependencies, followed by the FILE blocks that carry the dependencies.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

/// One file the agent depends on, carried in a FILE block of its name.
struct PackageFile {
    std::string name;
    /// The PRAY file category: 1 a sound, 2 a sprite.
    int category = 2;
    std::string data;
    bool compressed = false;
};

struct AgentPackage {
    /// "DSAG" (Docking Station) or "AGNT" (Creatures 3).
    std::string type = "DSAG";
    std::string name;
    /// "Script 1" to "Script n": the first is the installation script and event scripts.
    std::vector<std::string> scripts;
    /// "Dependency 1" to "Dependency n", each with its FILE block.
    std::vector<PackageFile> files;
    /// Extra tags the games write that the engine does not read.
    std::string description = "A toy made by the tests.";
};

/// The PRAY file bytes: the agent block ("Agent Type" 0, "Agent Description", "Script Count",
/// "Script n", "Dependency Count", "Dependency n", "Dependency Category n"), then one FILE block
/// per file.
std::string agentPackageBytes(const AgentPackage& package);

/// A small c16 sprite of `frames` frames of 16 by 16 pixels in one colour.
std::string toySprite(int frames, uint16_t colour);
/// A short silent 16-bit mono WAV file.
std::string toySound();

} // namespace testsupport
