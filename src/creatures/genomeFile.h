// Genomes: the genome file of all three generations, its common gene header, the gene kinds
// with their bodies, the writer and the genetic notes.
//
// File layout (single unsigned bytes unless said otherwise):
//
//   magic    "dna" and a version digit "1".."3"; a C1 genome may instead start straight
//            with its first gene tag "gene" (version 1)
//   genes    one record after another:
//              "gene", type, subtype, sequence number, generation, switch-on stage,
//              flags (bit i = flag i), mutability weighting (versions 2 and 3),
//              variant (version 3), then the body of the kind
//            the receptor, emitter and reaction genes of an organ follow it as whole records
//   end      "gend"
//
// Bodies are raw bytes; 16-bit values are big-endian except the facial expression number.
//
// Genetic notes, a companion stream (16-bit values little-endian, a text is a 16-bit length
// and that many bytes):
//
//   version 3 only  a value (ignored), a count N, N records of four values and 19 texts
//                   (all skipped), then values skipped up to and including one equal to 2
//   count           M notes, each: type, subtype (low bytes used), 4 bytes of which the first
//                   is the sequence number, the caption text, the rich text
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class genomeFile;

/// The genetic notes of one gene, empty unless a notes stream was read into its genome.
struct geneNote {
    std::string caption;
    std::string richText;
};

/// One gene: the header every kind shares, and the body of its kind.
class gene {
public:
    explicit gene(uint8_t version) : version(version) {}
    virtual uint8_t type() const = 0;
    virtual uint8_t subtype() const = 0;
    /// Writes the body in the layout of the gene's version.
    virtual void write(std::ostream& out) const = 0;
    /// Reads the body; the stream is in byte mode.
    virtual void read(std::istream& in) = 0;
    virtual ~gene() = default;
    /// The display name, such as "Receptor".
    virtual const char* name() const = 0;
    /// The category name, such as "Biochemistry".
    virtual const char* typeName() const = 0;

    /// Reads the header fields after type and subtype, then the body.
    void readHeader(std::istream& in);
    /// Sets the eight flags from a flag byte, bit 0 first.
    void unpackFlags(uint8_t flagByte);
    /// The flag byte of the eight flags, bit 0 first.
    uint8_t packFlags() const;

    /// The genome's version: it chooses the header and body layouts.
    uint8_t version;
    geneNote note;
    uint8_t sequenceNumber = 0;
    /// Bit 3 male only, bit 4 female only, bit 5 dormant; the others are carried.
    bool flags[8] = {true, true, true, false, false, false, false, false};
    uint8_t generation = 0;
    /// The life stage (0-6) at which the gene is expressed.
    int switchOnStage = 0;
    uint8_t mutabilityWeighting = 255;
    uint8_t variant = 0;
};

/// A body organ (type 3) or a brain organ (type 0 subtype 1), with the receptor, emitter and
/// reaction genes attached to it.
class organGene : public gene {
public:
    organGene(uint8_t version, bool brain) : gene(version), brain(brain) {}
    uint8_t type() const override { return brain ? 0 : 3; }
    uint8_t subtype() const override { return brain ? 1 : 0; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Organ"; }
    const char* typeName() const override { return brain ? "Brain" : "Biochemistry"; }

    bool brain;
    uint8_t clockRate = 0;
    /// The rate at which long-term life force follows short-term life force.
    uint8_t damageRate = 0;
    uint8_t lifeForce = 0;
    /// The initial phase of the organ clock.
    uint8_t clockStart = 0;
    uint8_t zeroEnergyDamage = 0;
    std::vector<std::unique_ptr<gene>> attached;
};

class brainGene : public gene {
public:
    using gene::gene;
    uint8_t type() const override { return 0; }
    const char* typeName() const override { return "Brain"; }
};

/// A C1/C2 rule: 8 bytes in version 1, 12 in version 2, always held in 12.
using oldRule = std::array<uint8_t, 12>;

/// One of the two dendrite types of a C1/C2 lobe.
struct oldDendriteInfo {
    uint8_t sourceLobe, minCount, maxCount, countDistribution, spread;
    uint8_t minLongTermWeight, maxLongTermWeight, minStrength, maxStrength;
    /// 0 none, 1 single, 2 group.
    uint8_t migrationType;
    uint8_t susceptibilityRelaxRate, shortTermRelaxRate, longTermGainInterval, strengthGainInterval;
    oldRule strengthGainRule;
    uint8_t strengthLossInterval;
    oldRule strengthLossRule, susceptibilityRule, reinforcementRule;
    /// Version 2 only.
    oldRule feedbackRule, memoRule;
    uint8_t version;
};

class oldBrainLobeGene : public brainGene {
public:
    using brainGene::brainGene;
    uint8_t subtype() const override { return 0; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Lobe"; }

    uint8_t x = 0, y = 0, width = 0, height = 0;
    /// 0 no, 1 yes, 2 yes with tagging.
    uint8_t perceptible = 0;
    uint8_t threshold = 0, leakage = 0, restState = 0, inputGain = 0;
    oldRule lobeRule{};
    /// Bit 0: winner takes all.
    uint8_t lobeFlags = 0;
    oldDendriteInfo dendrites[2]{};
};

class c2eBrainLobeGene : public brainGene {
public:
    using brainGene::brainGene;
    uint8_t subtype() const override { return 0; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Lobe"; }

    std::array<uint8_t, 4> id{};
    uint16_t updateTime = 0;
    uint16_t x = 0, y = 0;
    /// In neurons; a 0 counts as 1.
    uint8_t width = 0, height = 0;
    std::array<uint8_t, 3> colour{};
    uint8_t carried = 0;
    uint8_t tissue = 0;
    uint8_t initRuleAlways = 0;
    std::array<uint8_t, 7> spare{};
    std::array<uint8_t, 48> initRule{}, updateRule{};
};

class c2eBrainTractGene : public brainGene {
public:
    using brainGene::brainGene;
    uint8_t subtype() const override { return 2; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Tract"; }

    uint16_t updateTime = 0;
    std::array<uint8_t, 4> sourceLobe{};
    uint16_t sourceLower = 0, sourceUpper = 0, sourceConnections = 0;
    std::array<uint8_t, 4> destinationLobe{};
    uint16_t destinationLower = 0, destinationUpper = 0, destinationConnections = 0;
    uint8_t migrates = 0;
    uint8_t randomConnections = 0;
    uint8_t sourceVariable = 0, destinationVariable = 0;
    uint8_t initRuleAlways = 0;
    std::array<uint8_t, 5> spare{};
    std::array<uint8_t, 48> initRule{}, updateRule{};
};

class bioGene : public gene {
public:
    using gene::gene;
    uint8_t type() const override { return 1; }
    const char* typeName() const override { return "Biochemistry"; }
};

class bioReceptorGene : public bioGene {
public:
    using bioGene::bioGene;
    uint8_t subtype() const override { return 0; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Receptor"; }

    uint8_t organ = 0, tissue = 0, locus = 0, chemical = 0, threshold = 0, nominal = 0, gain = 0;
    bool inverted = false, digital = false;
};

class bioEmitterGene : public bioGene {
public:
    using bioGene::bioGene;
    uint8_t subtype() const override { return 1; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Emitter"; }

    uint8_t organ = 0, tissue = 0, locus = 0, chemical = 0, threshold = 0, rate = 0, gain = 0;
    /// Clear the locus after reading it.
    bool clear = false;
    bool digital = false, invert = false;
};

class bioReactionGene : public bioGene {
public:
    using bioGene::bioGene;
    uint8_t subtype() const override { return 2; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Reaction"; }

    /// Reactant 1, reactant 2, product 1, product 2.
    std::array<uint8_t, 4> reactant{}, quantity{};
    uint8_t rate = 0;
};

class bioHalfLivesGene : public bioGene {
public:
    using bioGene::bioGene;
    uint8_t subtype() const override { return 3; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Half-Life"; }

    /// One half-life code per chemical.
    std::array<uint8_t, 256> halflife{};
};

class bioInitialConcentrationGene : public bioGene {
public:
    using bioGene::bioGene;
    uint8_t subtype() const override { return 4; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Initial Concentration"; }

    uint8_t chemical = 0, quantity = 0;
};

class bioNeuroEmitterGene : public bioGene {
public:
    using bioGene::bioGene;
    uint8_t subtype() const override { return 5; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Neuro Emitter"; }

    std::array<uint8_t, 3> lobes{}, neurons{};
    uint8_t rate = 0;
    std::array<uint8_t, 4> chemical{}, quantity{};
};

class creatureGene : public gene {
public:
    using gene::gene;
    uint8_t type() const override { return 2; }
    const char* typeName() const override { return "Creature"; }
};

class creatureStimulusGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 0; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Stimulus"; }

    uint8_t stimulus = 0;
    /// Scaled by 1/124 where it is used.
    uint8_t significance = 0;
    /// Carried and written back.
    std::array<uint8_t, 2> extra{};
    bool flag0 = false, flag1 = false;
    bool modulatedBySleep = false;
    /// The "silent" flags of the four drive entries.
    bool silent[4] = {false, false, false, false};
    /// 255 = no entry.
    std::array<uint8_t, 4> drives{}, amounts{};
};

class creatureGenusGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 1; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Genus"; }

    /// 0 Norn, 1 Grendel, 2 Ettin, 3 Geat; the agent's genus is this + 1.
    uint8_t genus = 0;
    std::string mum, dad;
};

class creatureAppearanceGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 2; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Appearance"; }

    /// The body region.
    uint8_t part = 0;
    /// The variant of the body region's sprites.
    uint8_t breed = 0;
    /// Versions 2 and 3 only.
    uint8_t species = 0;
};

class creaturePoseGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 3; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Pose"; }

    uint8_t poseNumber = 0;
    /// 15 bytes in versions 1 and 2, 16 in version 3, as stored.
    std::string pose;
};

class creatureGaitGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 4; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Gait"; }

    uint8_t gait = 0;
    std::array<uint8_t, 8> poses{};
};

class creatureInstinctGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 5; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Instinct"; }

    /// Lobe tissue number + 1; 255 = none.
    std::array<uint8_t, 3> lobes{}, neurons{};
    uint8_t action = 0, drive = 0;
    /// 128 is neutral.
    uint8_t level = 0;
};

class creaturePigmentGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 6; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Pigment"; }

    /// 0 red, 1 green, 2 blue.
    uint8_t pigment = 0;
    uint8_t amount = 0;
};

class creaturePigmentBleedGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 7; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Pigment Bleed"; }

    uint8_t rotation = 0, swap = 0;
};

class creatureFacialExpressionGene : public creatureGene {
public:
    using creatureGene::creatureGene;
    uint8_t subtype() const override { return 8; }
    void write(std::ostream& out) const override;
    void read(std::istream& in) override;
    const char* name() const override { return "Facial Expression"; }

    /// The only little-endian value of a genome.
    uint16_t expressionNumber = 0;
    uint8_t weight = 0;
    std::array<uint8_t, 4> drives{}, amounts{};
};

/// A genome: its version and its genes in file order (attached genes live in their organs).
class genomeFile {
public:
    /// 1 C1, 2 C2, 3 the c2e games.
    uint8_t getVersion() const { return version; }

    /// Reads one gene record and places it; null at the end tag. Only the reader uses it.
    gene* nextGene(std::istream& in);

    /// The n-th gene (counting from 1) of the main list with that type and subtype, or null;
    /// genes attached to organs are not counted.
    gene* getGene(uint8_t type, uint8_t subtype, unsigned int n);
    /// The notes of the first gene with that type, subtype and sequence number, searching the
    /// main list and each organ's attached genes right after the organ; null when absent.
    geneNote* findNotes(uint8_t type, uint8_t subtype, uint8_t sequenceNumber);
    /// Reads a genetic notes stream into the notes of the genes; notes of genes this genome
    /// lacks are read and dropped. Throws genomeException when a version 3 stream ends early.
    void readNotes(std::istream& in);

    uint8_t version = 0;
    std::vector<std::unique_ptr<gene>> genes;
    /// The organ that receptors, emitters and reactions attach to while reading.
    organGene* currentOrgan = nullptr;
};

/// Reads a whole genome from a stream in byte mode into an empty genome; throws
/// genomeException.
std::istream& readGenome(std::istream& in, genomeFile& genome);
inline std::istream& operator>>(std::istream& in, genomeFile& genome) {
    return readGenome(in, genome);
}

/// Writes the genome: "dna" and the version digit, every gene of the main list as a record
/// (organs followed by their attached genes), then "gend". It reads back into the same genes.
std::ostream& writeGenome(std::ostream& out, const genomeFile& genome);
inline std::ostream& operator<<(std::ostream& out, const genomeFile& genome) {
    return writeGenome(out, genome);
}
/// Writes one gene record: tag, type, subtype, the header fields of the gene's version, body.
void writeGene(std::ostream& out, const gene& g);
