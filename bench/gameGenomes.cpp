// Genomes generated to a game genome's size for the benchmarks.
#include "gameGenomes.h"

#include <array>
#include <string>

namespace benchgenomes {

namespace {

/// A rule of 6 to 12 lines of the implemented opcodes on readable operands.
std::array<uint8_t, 48> randomRule(GeneBytes& b) {
    // Both tables hold single bytes, so sizeof gives the number of entries, and the draws below
    // adapt when an entry is added or removed.
    static const uint8_t opcodes[] = {2,  3,  4,  6,  7,  12, 16, 17, 19, 22, 23, 24, 25,
                                      31, 32, 33, 34, 35, 44, 45, 51, 63, 64, 68, 43};
    static const uint8_t types[] = {0, 1, 2, 3, 4, 7, 9, 10, 11, 12, 13, 14};
    // The 48 bytes are 16 slots of three: opcode, operand type, operand value. At most 12 are
    // filled, so at least the last 12 bytes stay 0.
    std::array<uint8_t, 48> bytes{};
    const unsigned int lines = 6 + b.next(7);
    for (unsigned int i = 0; i < lines; i++) {
        bytes[i * 3] = opcodes[b.next(sizeof(opcodes))];
        bytes[i * 3 + 1] = types[b.next(sizeof(types))];
        // The value's range depends on the type just written, so the type has to be stored first.
        // Types 1 to 4 get a value below 7, the others one below 248. For i = 2 the type is byte 7
        // and its value byte 8.
        bytes[i * 3 + 2] = b.next(bytes[i * 3 + 1] >= 1 && bytes[i * 3 + 1] <= 4 ? 7 : 248);
    }
    return bytes;
}

std::array<uint8_t, 4> lobeId(const char* id) {
    // Copies exactly four characters and no terminator, so an id must be at least four characters
    // long.
    return {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
}

/// 14 lobes, then 20 tracts between them.
void addBrainGenes(genomeFile& genome, GeneBytes& b) {
    struct lobeShape {
        const char* id;
        uint8_t width, height;
    };
    // The sizes add up to 1,000 neurons, 640 of them in comb (32 by 20), and the brain benchmark
    // reports an error for any other total. The smallest lobe, situ, has 9 neurons, which is why
    // creatureGenome draws its neuron numbers below 9: they exist whichever lobe is drawn.
    const lobeShape lobes[] = {{"driv", 20, 1},  {"visn", 40, 1}, {"smel", 40, 1}, {"attn", 40, 1},
                               {"decn", 14, 1},  {"verb", 14, 1}, {"noun", 40, 1}, {"resp", 20, 1},
                               {"stim", 40, 1},  {"situ", 9, 1},  {"detl", 11, 1}, {"forf", 36, 1},
                               {"comb", 32, 20}, {"mood", 36, 1}};
    // Lobes are numbered 0 to 13 in table order. The neuroemitters and instincts of creatureGenome
    // draw from the same 14 numbers, so adding or removing a lobe means changing those draws too.
    uint8_t tissue = 0;
    for (const lobeShape& l : lobes) {
        auto g = std::make_unique<c2eBrainLobeGene>(3);
        g->id = lobeId(l.id);
        g->width = l.width;
        g->height = l.height;
        g->updateTime = static_cast<uint16_t>(1 + b.next(20));
        g->tissue = tissue++;
        g->initRule = randomRule(b);
        g->updateRule = randomRule(b);
        genome.genes.push_back(std::move(g));
    }
    struct tractShape {
        const char* from;
        const char* to;
        uint16_t sourceCount, destCount;
        bool migrates;
    };
    // Each name must match an id in the lobe table above. The five migrating rows are the ones
    // with a destCount of 0; the others ask for one connection at each end.
    const tractShape tracts[] = {
        {"visn", "comb", 8, 0, true},  {"noun", "comb", 8, 0, true},  {"driv", "comb", 8, 0, true},
        {"stim", "comb", 8, 0, true},  {"comb", "attn", 1, 1, false}, {"comb", "decn", 1, 0, true},
        {"driv", "resp", 1, 1, false}, {"mood", "decn", 1, 1, false}, {"situ", "detl", 1, 1, false},
        {"forf", "attn", 1, 1, false}, {"smel", "attn", 1, 1, false}, {"verb", "decn", 1, 1, false},
        {"resp", "mood", 1, 1, false}, {"stim", "verb", 1, 1, false}, {"noun", "attn", 1, 1, false},
        {"visn", "attn", 1, 1, false}, {"detl", "forf", 1, 1, false}, {"smel", "noun", 1, 1, false},
        {"driv", "mood", 1, 1, false}, {"situ", "decn", 1, 1, false},
    };
    for (const tractShape& t : tracts) {
        auto g = std::make_unique<c2eBrainTractGene>(3);
        g->updateTime = static_cast<uint16_t>(1 + b.next(20));
        g->sourceLobe = lobeId(t.from);
        // The largest lobe has 640 neurons, so an upper bound of 65535 leaves none of them out, at
        // this end or at the destination.
        g->sourceUpper = 65535;
        g->sourceConnections = t.sourceCount;
        g->destinationLobe = lobeId(t.to);
        g->destinationUpper = 65535;
        g->destinationConnections = t.destCount;
        g->migrates = t.migrates;
        g->sourceVariable = b.next(8);
        g->destinationVariable = b.next(8);
        g->initRule = randomRule(b);
        g->updateRule = randomRule(b);
        genome.genes.push_back(std::move(g));
    }
}

/// Body organs, each with its reactions, receptors and emitters attached in that order.
void addOrganGenes(genomeFile& genome, GeneBytes& b, int organs, int reactions, int receptors, int emitters) {
    for (int organIndex = 0; organIndex < organs; organIndex++) {
        auto organ = std::make_unique<organGene>(3, false);
        organ->clockRate = static_cast<uint8_t>(128 + b.next(128));
        organ->lifeForce = static_cast<uint8_t>(128 + b.next(128));
        organ->damageRate = b.next(8);
        organ->zeroEnergyDamage = b.next(16);
        // Reactions go in before the receptors because a receptor with organ 3 refers to the
        // newest reaction. As all of them are attached by then, that is the organ's last one: the
        // fifth when there are five.
        for (int i = 0; i < reactions; i++) {
            auto r = std::make_unique<bioReactionGene>(3);
            for (int k = 0; k < 4; k++) {
                // One slot in four is left at 0 and the rest name a chemical from 1 to 200. The
                // second draw happens only for a filled slot, so the number of draws varies from
                // reaction to reaction.
                r->reactant[k] = static_cast<uint8_t>(b.next(4) == 0 ? 0 : 1 + b.next(200));
                r->quantity[k] = static_cast<uint8_t>(1 + b.next(4));
            }
            r->rate = b.next();
            organ->attached.push_back(std::move(r));
        }
        for (int i = 0; i < receptors; i++) {
            auto r = std::make_unique<bioReceptorGene>(3);
            switch (b.next(4)) {
            case 0: // an organ locus
                r->organ = 2;
                r->tissue = 0;
                r->locus = b.next(3);
                break;
            case 1: // the newest reaction's rate
                // Tissue and locus keep the gene's defaults here, unlike in the other cases.
                r->organ = 3;
                break;
            case 2: // a drive
                r->organ = 1;
                r->tissue = 5;
                r->locus = b.next(20);
                break;
            default:
                r->organ = 1;
                r->tissue = 1;
                r->locus = b.next(32);
                break;
            }
            r->chemical = static_cast<uint8_t>(1 + b.next(200));
            r->threshold = b.next();
            r->nominal = b.next();
            r->gain = b.next();
            r->digital = b.next(2) == 0;
            r->inverted = b.next(2) == 0;
            organ->attached.push_back(std::move(r));
        }
        for (int i = 0; i < emitters; i++) {
            auto e = std::make_unique<bioEmitterGene>(3);
            e->organ = 1;
            e->tissue = b.next(2) == 0 ? 1 : 4;
            // The locus range follows the tissue chosen on the line before: 0 to 31 for tissue 1,
            // 0 to 13 for tissue 4.
            e->locus = e->tissue == 1 ? b.next(32) : b.next(14);
            e->chemical = static_cast<uint8_t>(1 + b.next(200));
            e->threshold = b.next();
            e->gain = b.next();
            e->rate = b.next(4);
            e->digital = b.next(2) == 0;
            organ->attached.push_back(std::move(e));
        }
        // The organ is handed over last, since the move leaves the local pointer empty and nothing
        // more could be attached through it.
        genome.genes.push_back(std::move(organ));
    }
}

/// `count` initial concentrations, a full one of chemical 35 (energy) and the half-lives.
void addChemistryGenes(genomeFile& genome, GeneBytes& b, int count) {
    // Chemicals are drawn independently, so the same one can turn up more than once.
    for (int i = 0; i < count; i++) {
        auto c = std::make_unique<bioInitialConcentrationGene>(3);
        c->chemical = static_cast<uint8_t>(1 + b.next(200));
        c->quantity = b.next();
        genome.genes.push_back(std::move(c));
    }
    // Added after the random concentrations, one of which may also have drawn chemical 35, so the
    // full amount is the later entry in the list.
    auto energy = std::make_unique<bioInitialConcentrationGene>(3);
    energy->chemical = 35;
    energy->quantity = 255;
    genome.genes.push_back(std::move(energy));
    auto lives = std::make_unique<bioHalfLivesGene>(3);
    for (uint8_t& h : lives->halflife)
        h = b.next();
    genome.genes.push_back(std::move(lives));
}

/// Adds the gene switched on from birth, or from stage 1 to 3 when `later`.
template <class Gene>
Gene& addGene(genomeFile& genome, GeneBytes& b, bool later = false) {
    auto g = std::make_unique<Gene>(3);
    // The reference is taken before the pointer is moved away. It stays good while the genome
    // keeps the gene, even when the list grows, because growing moves the pointers and not the
    // genes. Callers use it to fill in the gene after it has been added.
    Gene& added = *g;
    // The stage is drawn only when `later` is set, so a gene present from birth uses up no value
    // of the sequence.
    g->switchOnStage = later ? 1 + b.next(3) : 0;
    genome.genes.push_back(std::move(g));
    return added;
}

/// A drive number below 20 or, one time in three, no entry (255).
uint8_t driveOrNone(GeneBytes& b) {
    return b.next(3) == 0 ? 255 : b.next(20);
}

} // namespace

// Lobes and tracts only, without organs or chemistry. The generator starts from a fixed number and
// is passed by reference through the helpers, so an extra or reordered draw shifts the values of
// the genes after it.
std::shared_ptr<genomeFile> brainGenome() {
    auto genome = std::make_shared<genomeFile>();
    genome->version = 3;
    GeneBytes b{4242};
    addBrainGenes(*genome, b);
    return genome;
}

// Has no brain genes. Each of the 40 organs carries 5 + 8 + 6 = 19 attached genes, which makes 800
// with the organs themselves; 30 random concentrations, the energy and the half-lives bring
// geneCount to 832.
std::shared_ptr<genomeFile> biochemistryGenome() {
    auto genome = std::make_shared<genomeFile>();
    genome->version = 3;
    GeneBytes b{12345};
    addOrganGenes(*genome, b, 40, 5, 8, 6);
    addChemistryGenes(*genome, b, 30);
    return genome;
}

// A whole creature: looks, brain, organs, chemistry and behaviour, 545 genes by geneCount. The
// breed goes only into the appearance genes and affects no draw, so genomes of two breeds are
// otherwise the same.
std::shared_ptr<genomeFile> creatureGenome(uint8_t breed) {
    auto genome = std::make_shared<genomeFile>();
    genome->version = 3;
    GeneBytes b{2718};
    addGene<creatureGenusGene>(*genome, b).genus = 0;
    for (uint8_t region = 0; region < 5; region++) {
        auto& appearance = addGene<creatureAppearanceGene>(*genome, b);
        appearance.part = region;
        appearance.breed = breed;
        appearance.species = 0;
    }
    // Off neutral, so that the body's sprites are tinted.
    const uint8_t pigments[3] = {150, 110, 135};
    for (uint8_t p = 0; p < 3; p++) {
        auto& pigment = addGene<creaturePigmentGene>(*genome, b);
        pigment.pigment = p;
        pigment.amount = pigments[p];
    }
    auto& bleed = addGene<creaturePigmentBleedGene>(*genome, b);
    bleed.rotation = 128;
    bleed.swap = 140;

    addBrainGenes(*genome, b);
    // The flag is true here and false for the body organs of addOrganGenes. This organ gets fixed
    // values and no attached genes.
    auto brainOrgan = std::make_unique<organGene>(3, true);
    brainOrgan->clockRate = 200;
    brainOrgan->lifeForce = 255;
    genome->genes.push_back(std::move(brainOrgan));
    addOrganGenes(*genome, b, 18, 3, 5, 3);
    addChemistryGenes(*genome, b, 30);
    for (int i = 0; i < 4; i++) {
        auto& emitter = addGene<bioNeuroEmitterGene>(*genome, b);
        for (size_t k = 0; k < 3; k++) {
            // These are plain lobe numbers from 0 to 13, while the instincts below store the
            // number plus 1.
            emitter.lobes[k] = b.next(14);
            emitter.neurons[k] = b.next(9);
        }
        emitter.rate = b.next();
        for (size_t k = 0; k < 4; k++) {
            emitter.chemical[k] = static_cast<uint8_t>(1 + b.next(200));
            emitter.quantity[k] = b.next();
        }
    }

    for (int i = 0; i < 60; i++) {
        // The last of every twelve stimuli (11, 23, 35, 47 and 59) switches on after birth.
        // Instincts do the same for one in ten and poses for one in 25.
        auto& stimulus = addGene<creatureStimulusGene>(*genome, b, i % 12 == 11);
        stimulus.stimulus = static_cast<uint8_t>(i);
        stimulus.significance = b.next();
        stimulus.modulatedBySleep = b.next(2) == 0;
        for (size_t k = 0; k < 4; k++) {
            stimulus.drives[k] = driveOrNone(b);
            stimulus.amounts[k] = b.next();
            stimulus.silent[k] = b.next(4) == 0;
        }
    }
    for (int i = 0; i < 60; i++) {
        auto& instinct = addGene<creatureInstinctGene>(*genome, b, i % 10 == 9);
        for (size_t k = 0; k < 3; k++) {
            // Lobe tissue + 1, or no lobe.
            instinct.lobes[k] = b.next(3) == 0 ? 255 : static_cast<uint8_t>(1 + b.next(14));
            instinct.neurons[k] = b.next(9);
        }
        instinct.action = b.next(14);
        instinct.drive = b.next(20);
        instinct.level = b.next();
    }
    // Six characters, matching the draw below 6 in the loop; a longer string needs a larger limit
    // there.
    static const char poseChars[] = "0123?X";
    for (int i = 0; i < 100; i++) {
        auto& pose = addGene<creaturePoseGene>(*genome, b, i % 25 == 24);
        pose.poseNumber = static_cast<uint8_t>(i);
        // The first character has its own set of seven, the only one that includes '!'. With the
        // 15 that follow, a pose is 16 characters long.
        pose.pose = std::string(1, "0123?!X"[b.next(7)]);
        for (int k = 0; k < 15; k++)
            pose.pose += poseChars[b.next(6)];
    }
    for (uint8_t i = 0; i < 16; i++) {
        auto& gait = addGene<creatureGaitGene>(*genome, b);
        gait.gait = i;
        // Four to eight poses, then the 0 that ends the cycle.
        const unsigned int steps = 4 + b.next(5);
        for (unsigned int k = 0; k < steps; k++)
            gait.poses[k] = static_cast<uint8_t>(1 + b.next(99));
    }
    for (uint16_t i = 0; i < 12; i++) {
        auto& face = addGene<creatureFacialExpressionGene>(*genome, b);
        face.expressionNumber = i;
        face.weight = b.next();
        for (size_t k = 0; k < 4; k++) {
            // Each of the four slots draws its drive separately, so an expression can name a drive
            // twice or have no drive at all.
            face.drives[k] = driveOrNone(b);
            face.amounts[k] = b.next();
        }
    }
    return genome;
}

size_t geneCount(const genomeFile& genome) {
    size_t count = 0;
    for (const std::unique_ptr<gene>& g : genome.genes) {
        count++;
        // Attached genes are held by their organ and not by the genome's own list, so they are
        // added here. For other genes the cast gives null and they count as one.
        if (auto* organ = dynamic_cast<const organGene*>(g.get()))
            count += organ->attached.size();
    }
    return count;
}

} // namespace benchgenomes
