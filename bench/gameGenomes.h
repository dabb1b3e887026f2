// Genomes generated to a game genome's size for the benchmarks: a c2e brain, organs with
// their reactions, receptors and emitters, and a whole creature's genome that hatches.
#pragma once

#include "creatures/genomeFile.h"

#include <cstdint>
#include <memory>

namespace benchgenomes {

/// A small deterministic generator for the genes' bytes.
struct GeneBytes {
    uint32_t state;
    uint8_t next(unsigned int below = 256) {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(((state >> 16) & 0x7FFF) % below);
    }
};

/// A brain of about 1,000 neurons in 14 lobes and some 4,500 dendrites in 20 tracts, six of
/// them migrating, with rules of 6 to 12 lines.
std::shared_ptr<genomeFile> brainGenome();

/// 40 organs, each with 8 receptors, 6 emitters and 5 reactions (760 genes in all), 31
/// initial concentrations and a half-lives gene.
std::shared_ptr<genomeFile> biochemistryGenome();

/// A Norn's whole genome of 545 genes, as a game genome is made: a genus, the appearance of
/// every body region (species 0 and `breed`), pigments, the brain of `brainGenome`, 18
/// organs each with 3 reactions, 5 receptors and 3 emitters, initial concentrations,
/// half-lives, neuro-emitters, 60 stimuli, 60 instincts, 100 poses, 16 gaits and 12 facial
/// expressions. A few genes switch on at later life stages, as in the games' genomes.
std::shared_ptr<genomeFile> creatureGenome(uint8_t breed);

/// The genes of the genome, those attached to organs included.
size_t geneCount(const genomeFile& genome);

} // namespace benchgenomes
