// The genome reader: the container, the gene header, the gene factory and the gene bodies.
#include "creatures/genomeFile.h"

#include "fileformats/creaturesException.h"

#include <cstring>

namespace {
// A read past the end gives 0xFF; the tag read after a cut-short body then fails, which
// reports the damage.
uint8_t byte(std::istream& in) {
    return static_cast<uint8_t>(in.get());
}

uint16_t bigEndian16(std::istream& in) {
    uint16_t high = byte(in);
    return static_cast<uint16_t>(high << 8 | byte(in));
}

template <size_t N>
void bytes(std::istream& in, std::array<uint8_t, N>& out) {
    for (uint8_t& b : out)
        b = byte(in);
}

// A rule takes 8 bytes on disk in version 1 and 12 in version 2.
void rule(std::istream& in, oldRule& out, uint8_t version) {
    out.fill(0);
    size_t size = version == 1 ? 8 : 12;
    for (size_t i = 0; i < size; i++)
        out[i] = byte(in);
}

// A text field of fixed size, cut at its first zero byte.
std::string fixedText(std::istream& in, size_t size) {
    std::string text;
    bool ended = false;
    for (size_t i = 0; i < size; i++) {
        char c = static_cast<char>(byte(in));
        if (c == 0)
            ended = true;
        if (!ended)
            text += c;
    }
    return text;
}

bool bit(uint8_t value, int n) {
    return (value >> n) & 1;
}

std::unique_ptr<gene> makeGene(uint8_t version, uint8_t type, uint8_t subtype) {
    switch (type) {
    case 0:
        switch (subtype) {
        case 0:
            if (version == 3)
                return std::make_unique<c2eBrainLobeGene>(version);
            return std::make_unique<oldBrainLobeGene>(version);
        case 1: return std::make_unique<organGene>(version, true);
        case 2: return std::make_unique<c2eBrainTractGene>(version);
        }
        break;
    case 1:
        switch (subtype) {
        case 0: return std::make_unique<bioReceptorGene>(version);
        case 1: return std::make_unique<bioEmitterGene>(version);
        case 2: return std::make_unique<bioReactionGene>(version);
        case 3: return std::make_unique<bioHalfLivesGene>(version);
        case 4: return std::make_unique<bioInitialConcentrationGene>(version);
        case 5: return std::make_unique<bioNeuroEmitterGene>(version);
        }
        break;
    case 2:
        switch (subtype) {
        case 0: return std::make_unique<creatureStimulusGene>(version);
        case 1: return std::make_unique<creatureGenusGene>(version);
        case 2: return std::make_unique<creatureAppearanceGene>(version);
        case 3: return std::make_unique<creaturePoseGene>(version);
        case 4: return std::make_unique<creatureGaitGene>(version);
        case 5: return std::make_unique<creatureInstinctGene>(version);
        case 6: return std::make_unique<creaturePigmentGene>(version);
        case 7: return std::make_unique<creaturePigmentBleedGene>(version);
        case 8: return std::make_unique<creatureFacialExpressionGene>(version);
        }
        break;
    case 3:
        if (subtype == 0)
            return std::make_unique<organGene>(version, false);
        break;
    }
    throw genomeException("genefactory failed");
}
} // namespace

std::istream& readGenome(std::istream& in, genomeFile& genome) {
    std::streampos start = in.tellg();
    char magic[3] = {};
    in.read(magic, 3);
    if (in && std::memcmp(magic, "gen", 3) == 0) {
        if (in.get() != 'e')
            throw genomeException("bad majic for genome");
        // A C1 genome without a magic: its first gene is read from its own tag.
        genome.version = 1;
        in.seekg(start);
    } else if (in && std::memcmp(magic, "dna", 3) == 0) {
        int digit = in.get();
        if (digit < '1' || digit > '3')
            throw genomeException("unsupported genome version in majic");
        genome.version = static_cast<uint8_t>(digit - '0');
    } else {
        throw genomeException("bad majic for genome");
    }

    genome.currentOrgan = nullptr;
    while (genome.nextGene(in))
        ;
    genome.currentOrgan = nullptr;
    return in;
}

gene* genomeFile::nextGene(std::istream& in) {
    char tag[3] = {};
    in.read(tag, 3);
    if (!in || std::memcmp(tag, "gen", 3) != 0)
        throw genomeException("bad majic for a gene");
    int kind = in.get();
    if (kind == 'd')
        return nullptr;
    if (kind != 'e')
        throw genomeException("bad majic at stage2 for a gene");

    uint8_t type = byte(in);
    uint8_t subtype = byte(in);
    std::unique_ptr<gene> made = makeGene(version, type, subtype);
    gene* g = made.get();
    const bool attaches = type == 1 && subtype <= 2; // receptors, emitters and reactions
    if (attaches) {
        if (currentOrgan)
            currentOrgan->attached.push_back(std::move(made));
        else if (version == 1)
            genes.push_back(std::move(made));
        else
            throw genomeException("reaction/emitter/receptor without an attached organ");
    } else {
        genes.push_back(std::move(made));
        // A brain organ never takes attachments: they join the body organ before it.
        if (type == 3)
            currentOrgan = static_cast<organGene*>(g);
    }
    g->readHeader(in);
    return g;
}

void gene::readHeader(std::istream& in) {
    sequenceNumber = byte(in);
    generation = byte(in);
    switchOnStage = byte(in);
    uint8_t flagByte = byte(in);
    for (int i = 0; i < 8; i++)
        flags[i] = bit(flagByte, i);
    if (version > 1)
        mutabilityWeighting = byte(in);
    if (version == 3)
        variant = byte(in);
    read(in);
}

void organGene::read(std::istream& in) {
    clockRate = byte(in);
    damageRate = byte(in);
    lifeForce = byte(in);
    clockStart = byte(in);
    zeroEnergyDamage = byte(in);
}

void oldBrainLobeGene::read(std::istream& in) {
    x = byte(in);
    y = byte(in);
    width = byte(in);
    height = byte(in);
    perceptible = byte(in);
    threshold = byte(in);
    leakage = byte(in);
    restState = byte(in);
    inputGain = byte(in);
    rule(in, lobeRule, version);
    lobeFlags = byte(in);
    for (oldDendriteInfo& d : dendrites) {
        d.version = version;
        d.sourceLobe = byte(in);
        d.minCount = byte(in);
        d.maxCount = byte(in);
        d.countDistribution = byte(in);
        d.spread = byte(in);
        d.minLongTermWeight = byte(in);
        d.maxLongTermWeight = byte(in);
        d.minStrength = byte(in);
        d.maxStrength = byte(in);
        d.migrationType = byte(in);
        d.susceptibilityRelaxRate = byte(in);
        d.shortTermRelaxRate = byte(in);
        d.longTermGainInterval = byte(in);
        d.strengthGainInterval = byte(in);
        rule(in, d.strengthGainRule, version);
        d.strengthLossInterval = byte(in);
        rule(in, d.strengthLossRule, version);
        rule(in, d.susceptibilityRule, version);
        rule(in, d.reinforcementRule, version);
        d.feedbackRule.fill(0);
        d.memoRule.fill(0);
        if (version == 2) {
            rule(in, d.feedbackRule, version);
            rule(in, d.memoRule, version);
        }
    }
}

void c2eBrainLobeGene::read(std::istream& in) {
    bytes(in, id);
    updateTime = bigEndian16(in);
    x = bigEndian16(in);
    y = bigEndian16(in);
    width = byte(in);
    height = byte(in);
    bytes(in, colour);
    carried = byte(in);
    tissue = byte(in);
    initRuleAlways = byte(in);
    bytes(in, spare);
    bytes(in, initRule);
    bytes(in, updateRule);
}

void c2eBrainTractGene::read(std::istream& in) {
    updateTime = bigEndian16(in);
    bytes(in, sourceLobe);
    sourceLower = bigEndian16(in);
    sourceUpper = bigEndian16(in);
    sourceConnections = bigEndian16(in);
    bytes(in, destinationLobe);
    destinationLower = bigEndian16(in);
    destinationUpper = bigEndian16(in);
    destinationConnections = bigEndian16(in);
    migrates = byte(in);
    randomConnections = byte(in);
    sourceVariable = byte(in);
    destinationVariable = byte(in);
    initRuleAlways = byte(in);
    bytes(in, spare);
    bytes(in, initRule);
    bytes(in, updateRule);
}

void bioReceptorGene::read(std::istream& in) {
    organ = byte(in);
    tissue = byte(in);
    locus = byte(in);
    chemical = byte(in);
    threshold = byte(in);
    nominal = byte(in);
    gain = byte(in);
    uint8_t f = byte(in);
    inverted = bit(f, 0);
    digital = bit(f, 1);
}

void bioEmitterGene::read(std::istream& in) {
    organ = byte(in);
    tissue = byte(in);
    locus = byte(in);
    chemical = byte(in);
    threshold = byte(in);
    rate = byte(in);
    gain = byte(in);
    uint8_t f = byte(in);
    clear = bit(f, 0);
    digital = bit(f, 1);
    invert = bit(f, 2);
}

void bioReactionGene::read(std::istream& in) {
    for (size_t i = 0; i < 4; i++) {
        quantity[i] = byte(in);
        reactant[i] = byte(in);
    }
    rate = byte(in);
}

void bioHalfLivesGene::read(std::istream& in) {
    bytes(in, halflife);
}

void bioInitialConcentrationGene::read(std::istream& in) {
    chemical = byte(in);
    quantity = byte(in);
}

void bioNeuroEmitterGene::read(std::istream& in) {
    for (size_t i = 0; i < 3; i++) {
        lobes[i] = byte(in);
        neurons[i] = byte(in);
    }
    rate = byte(in);
    for (size_t i = 0; i < 4; i++) {
        chemical[i] = byte(in);
        quantity[i] = byte(in);
    }
}

void creatureStimulusGene::read(std::istream& in) {
    stimulus = byte(in);
    significance = byte(in);
    bytes(in, extra);
    uint8_t f = byte(in);
    flag0 = bit(f, 0);
    flag1 = bit(f, 1);
    modulatedBySleep = bit(f, 2);
    for (int i = 0; i < 4; i++)
        silent[i] = bit(f, 4 + i);
    for (size_t i = 0; i < 4; i++) {
        drives[i] = byte(in);
        amounts[i] = byte(in);
    }
}

void creatureGenusGene::read(std::istream& in) {
    genus = byte(in);
    size_t field = version == 3 ? 32 : 4;
    mum = fixedText(in, field);
    dad = fixedText(in, field);
}

void creatureAppearanceGene::read(std::istream& in) {
    part = byte(in);
    breed = byte(in);
    if (version > 1)
        species = byte(in);
}

void creaturePoseGene::read(std::istream& in) {
    poseNumber = byte(in);
    size_t size = version == 3 ? 16 : 15;
    pose.clear();
    for (size_t i = 0; i < size; i++)
        pose += static_cast<char>(byte(in));
}

void creatureGaitGene::read(std::istream& in) {
    gait = byte(in);
    bytes(in, poses);
}

void creatureInstinctGene::read(std::istream& in) {
    bytes(in, lobes);
    bytes(in, neurons);
    action = byte(in);
    drive = byte(in);
    level = byte(in);
}

void creaturePigmentGene::read(std::istream& in) {
    pigment = byte(in);
    amount = byte(in);
}

void creaturePigmentBleedGene::read(std::istream& in) {
    rotation = byte(in);
    swap = byte(in);
}

void creatureFacialExpressionGene::read(std::istream& in) {
    uint16_t low = byte(in);
    expressionNumber = static_cast<uint16_t>(low | byte(in) << 8);
    weight = byte(in);
    for (size_t i = 0; i < 4; i++) {
        drives[i] = byte(in);
        amounts[i] = byte(in);
    }
}
