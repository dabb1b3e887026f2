// The genome reader: magics, gene headers by version, body sizes of every gene kind,
// organ attachments and broken files.
#include "creatures/genomeFile.h"
#include "fileformats/creaturesException.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
/// One gene record: tag, type, subtype, the header fields of the version, then the body.
std::string record(int version, int type, int subtype, const std::string& body, int sequence = 1,
                   int flags = 0x07) {
    std::string out = "gene";
    out += static_cast<char>(type);
    out += static_cast<char>(subtype);
    out += static_cast<char>(sequence);
    out += '\x02'; // generation
    out += '\x03'; // switch-on stage
    out += static_cast<char>(flags);
    if (version > 1)
        out += '\x80'; // mutability weighting
    if (version == 3)
        out += '\x05'; // variant
    return out + body;
}

std::string bytes(size_t count, char fill = '\x11') {
    return std::string(count, fill);
}

std::string genome(int version, const std::string& records) {
    return "dna" + std::string(1, static_cast<char>('0' + version)) + records + "gend";
}

genomeFile read(const std::string& data) {
    genomeFile g;
    std::istringstream in(data);
    in >> std::noskipws;
    in >> g;
    return g;
}

std::string errorOf(const std::string& data) {
    try {
        read(data);
    } catch (genomeException& e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(Genome, EveryGeneKindReadsItsWholeBody) {
    struct Kind {
        int type, subtype;
        size_t size[3]; // body bytes in versions 1, 2, 3
    };
    const Kind kinds[] = {
        {3, 0, {5, 5, 5}},       {1, 0, {8, 8, 8}}, {1, 1, {8, 8, 8}},       {1, 2, {9, 9, 9}},
        {1, 3, {256, 256, 256}}, {1, 4, {2, 2, 2}}, {1, 5, {15, 15, 15}},    {2, 0, {13, 13, 13}},
        {2, 1, {9, 9, 65}},      {2, 2, {2, 3, 3}}, {2, 3, {16, 16, 17}},    {2, 4, {9, 9, 9}},
        {2, 5, {9, 9, 9}},       {2, 6, {2, 2, 2}}, {2, 7, {2, 2, 2}},       {2, 8, {11, 11, 11}},
        {0, 0, {112, 196, 121}}, {0, 1, {5, 5, 5}}, {0, 2, {128, 128, 128}},
    };
    for (int version = 1; version <= 3; version++) {
        std::string records;
        for (const Kind& k : kinds)
            records += record(version, k.type, k.subtype, bytes(k.size[version - 1]));
        // A body of the wrong size would misplace the next tag.
        genomeFile g = read(genome(version, records));
        EXPECT_EQ(g.getVersion(), version);
        ASSERT_EQ(g.genes.size(), 16u) << "version " << version; // three genes attach to the organ
        auto* organ = dynamic_cast<organGene*>(g.genes[0].get());
        ASSERT_NE(organ, nullptr);
        EXPECT_EQ(organ->attached.size(), 3u);
        for (size_t i = 0, kind = 0; i < g.genes.size(); i++, kind++) {
            if (kind == 1)
                kind = 4; // the attached receptor, emitter and reaction
            EXPECT_EQ(g.genes[i]->type(), kinds[kind].type);
            EXPECT_EQ(g.genes[i]->subtype(), kinds[kind].subtype);
            EXPECT_EQ(g.genes[i]->version, version);
        }
    }
}

TEST(Genome, HeadersGrowWithTheVersion) {
    for (int version = 1; version <= 3; version++) {
        SCOPED_TRACE(version);
        genomeFile g = read(genome(version, record(version, 1, 4, "\x09\x2a", 7, 0x38)));
        ASSERT_EQ(g.genes.size(), 1u);
        auto* conc = dynamic_cast<bioInitialConcentrationGene*>(g.genes[0].get());
        ASSERT_NE(conc, nullptr);
        EXPECT_EQ(conc->chemical, 9);
        EXPECT_EQ(conc->quantity, 42);
        EXPECT_EQ(conc->sequenceNumber, 7);
        EXPECT_EQ(conc->generation, 2);
        EXPECT_EQ(conc->switchOnStage, 3);
        EXPECT_EQ(conc->flags[3] && conc->flags[4] && conc->flags[5], true);
        EXPECT_FALSE(conc->flags[0]);
        EXPECT_EQ(conc->mutabilityWeighting, version > 1 ? 0x80 : 255);
        EXPECT_EQ(conc->variant, version == 3 ? 5 : 0);
        EXPECT_STREQ(conc->name(), "Initial Concentration");
        EXPECT_STREQ(conc->typeName(), "Biochemistry");
    }
}

TEST(Genome, AC1GenomeMayStartWithItsFirstGene) {
    std::string genes = record(1, 2, 1,
                               std::string("\x01"
                                           "ABCD"
                                           "EF\0\0",
                                           9)) +
                        record(1, 1, 4, "\x01\x02");
    genomeFile plain = read(genes + "gend");
    genomeFile tagged = read("dna1" + genes + "gend");
    for (const genomeFile* g : {&plain, &tagged}) {
        EXPECT_EQ(g->getVersion(), 1);
        ASSERT_EQ(g->genes.size(), 2u);
        auto* genus = dynamic_cast<creatureGenusGene*>(g->genes[0].get());
        ASSERT_NE(genus, nullptr);
        EXPECT_EQ(genus->genus, 1);
        EXPECT_EQ(genus->mum, "ABCD");
        EXPECT_EQ(genus->dad, "EF");
    }
}

TEST(Genome, FieldsOfTheVersionSpecificLayouts) {
    std::string mum = "mother-moniker";
    // Each body starts as a std::string, not "literal" + std::string: GCC 12 at -O3 reports
    // a false -Wrestrict overlap for the latter (GCC bug 105329).
    std::string genusBody =
        std::string("\x02") + mum + std::string(32 - mum.size(), '\0') + std::string(32, 'd');
    std::string lobeBody =
        std::string("driv") + std::string("\x01\x02\x00\x03\x01\x04\x00\x05", 8) + bytes(121 - 12);
    std::string poseBody = std::string("\x07") + "0123456789abcdef";
    std::string faceBody = std::string("\x34\x12\x09") + bytes(8);
    genomeFile g = read(genome(3, record(3, 2, 1, genusBody) + record(3, 0, 0, lobeBody) +
                                      record(3, 2, 3, poseBody) + record(3, 2, 8, faceBody)));
    ASSERT_EQ(g.genes.size(), 4u);
    auto* genus = dynamic_cast<creatureGenusGene*>(g.genes[0].get());
    auto* lobe = dynamic_cast<c2eBrainLobeGene*>(g.genes[1].get());
    auto* pose = dynamic_cast<creaturePoseGene*>(g.genes[2].get());
    auto* face = dynamic_cast<creatureFacialExpressionGene*>(g.genes[3].get());
    ASSERT_TRUE(genus && lobe && pose && face);
    EXPECT_EQ(genus->genus, 2);
    EXPECT_EQ(genus->mum, mum);
    EXPECT_EQ(genus->dad, std::string(32, 'd'));
    EXPECT_EQ(std::string(lobe->id.begin(), lobe->id.end()), "driv");
    EXPECT_EQ(lobe->updateTime, 258);
    EXPECT_EQ(lobe->x, 3);
    EXPECT_EQ(lobe->y, 260);
    EXPECT_EQ(lobe->width, 0);
    EXPECT_EQ(lobe->height, 5);
    EXPECT_EQ(pose->poseNumber, 7);
    EXPECT_EQ(pose->pose, "0123456789abcdef");
    EXPECT_EQ(face->expressionNumber, 0x1234);
    EXPECT_EQ(face->weight, 9);
}

TEST(Genome, ReceptorsNeedAnOrganAfterC1) {
    std::string receptor = record(1, 1, 0, bytes(8));
    genomeFile c1 = read(genome(1, receptor));
    ASSERT_EQ(c1.genes.size(), 1u);
    EXPECT_EQ(c1.genes[0]->name(), std::string("Receptor"));
    EXPECT_EQ(errorOf(genome(2, record(2, 1, 0, bytes(8)))),
              "reaction/emitter/receptor without an attached organ");
    EXPECT_EQ(errorOf(genome(3, record(3, 1, 2, bytes(9)))),
              "reaction/emitter/receptor without an attached organ");
}

TEST(Genome, AttachmentsAfterABrainOrganJoinTheBodyOrganBeforeIt) {
    genomeFile g = read(genome(2, record(2, 3, 0, bytes(5)) + record(2, 0, 1, bytes(5)) +
                                      record(2, 1, 1, std::string("\x01\x02\x03\x04\x05\x06\x07\xff", 8)) +
                                      record(2, 1, 0, std::string("\x01\x02\x03\x04\x05\x06\x07\xff", 8))));
    ASSERT_EQ(g.genes.size(), 2u);
    auto* body = dynamic_cast<organGene*>(g.genes[0].get());
    auto* brain = dynamic_cast<organGene*>(g.genes[1].get());
    ASSERT_TRUE(body && brain);
    EXPECT_FALSE(body->brain);
    EXPECT_TRUE(brain->brain);
    EXPECT_STREQ(brain->typeName(), "Brain");
    EXPECT_EQ(brain->type(), 0);
    EXPECT_EQ(brain->subtype(), 1);
    EXPECT_TRUE(brain->attached.empty());
    ASSERT_EQ(body->attached.size(), 2u);
    auto* emitter = dynamic_cast<bioEmitterGene*>(body->attached[0].get());
    auto* receptor = dynamic_cast<bioReceptorGene*>(body->attached[1].get());
    ASSERT_TRUE(emitter && receptor);
    EXPECT_EQ(emitter->rate, 6);
    EXPECT_TRUE(emitter->clear && emitter->digital && emitter->invert);
    EXPECT_EQ(receptor->nominal, 6);
    EXPECT_TRUE(receptor->inverted && receptor->digital);
}

TEST(Genome, BrokenFilesSayWhatIsWrong) {
    struct Case {
        std::string data;
        const char* error;
    };
    const Case cases[] = {
        {"", "bad majic for genome"},
        {"dn", "bad majic for genome"},
        {"abc1gend", "bad majic for genome"},
        {"genx", "bad majic for genome"},
        {"dna0gend", "unsupported genome version in majic"},
        {"dna4gend", "unsupported genome version in majic"},
        {"dna3", "bad majic for a gene"},
        {"dna3xyz", "bad majic for a gene"},
        {"dna3genx", "bad majic at stage2 for a gene"},
        {genome(3, record(3, 1, 9, "")), "genefactory failed"},
        {genome(3, record(3, 4, 0, "")), "genefactory failed"},
        {"dna3" + record(3, 3, 0, bytes(3)) + "gend", "bad majic for a gene"}, // a body cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.data), c.error) << c.data;
}

TEST(Genome, AnEmptyGenomeHasNoGenes) {
    genomeFile g = read("dna3gend");
    EXPECT_EQ(g.getVersion(), 3);
    EXPECT_TRUE(g.genes.empty());
    EXPECT_EQ(g.currentOrgan, nullptr);
}
