// Genomes: magics, gene headers by version, body sizes of every gene kind, organ
// attachments, broken files, the writer, the gene lookups and the genetic notes.
#include "creatures/genomeFile.h"
#include "fileformats/creaturesException.h"
#include "fileformats/prayFileReader.h"
#include "support/genomeWriter.h"
#include "support/prayWriter.h"
#include "support/tempDir.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {
/// The shared byte builder, under the short names these tests use.
std::string record(int version, int type, int subtype, const std::string& body, int sequence = 1,
                   int flags = 0x07) {
    // The builder also fills in header fields this signature leaves out. The header tests below
    // expect generation 2 and stage 3, and mutability 0x80 and variant 5 where the version stores
    // them.
    return testsupport::geneRecord(version, type, subtype, body, sequence, flags);
}

// The default fill is nonzero, so a field that should hold it cannot be confused with a zeroed
// one.
std::string bytes(size_t count, char fill = '\x11') {
    return std::string(count, fill);
}

// Puts the version's magic in front of the records and the closing "gend" behind them, so callers
// pass only gene records. Tests that need a file without a magic join the strings themselves.
std::string genome(int version, const std::string& records) {
    return testsupport::genomeBytes(version, records);
}

// The stream must not skip whitespace. Gene bytes may equal a space or newline, and a formatted
// character read would drop them and shift every later field. Reading errors leave here as
// exceptions.
genomeFile read(const std::string& data) {
    genomeFile g;
    std::istringstream in(data);
    in >> std::noskipws;
    in >> g;
    return g;
}

/// Every type and subtype pair with its body size in versions 1, 2 and 3: a body organ first,
/// so that the receptor, emitter and reaction after it attach to it.
struct GeneKind {
    // Sizes count the body alone, without the gene header, and are indexed by version - 1.
    int type, subtype;
    size_t size[3];
};
// The order matters to the tests. Entry 0 is the organ and entries 1 to 3 attach to it, so of the
// 19 kinds 16 end up in the main gene list and the fifth entry is the second gene there.
const GeneKind geneKinds[] = {
    {3, 0, {5, 5, 5}},       {1, 0, {8, 8, 8}}, {1, 1, {8, 8, 8}},       {1, 2, {9, 9, 9}},
    {1, 3, {256, 256, 256}}, {1, 4, {2, 2, 2}}, {1, 5, {15, 15, 15}},    {2, 0, {13, 13, 13}},
    {2, 1, {9, 9, 65}},      {2, 2, {2, 3, 3}}, {2, 3, {16, 16, 17}},    {2, 4, {9, 9, 9}},
    {2, 5, {9, 9, 9}},       {2, 6, {2, 2, 2}}, {2, 7, {2, 2, 2}},       {2, 8, {11, 11, 11}},
    {0, 0, {112, 196, 121}}, {0, 1, {5, 5, 5}}, {0, 2, {128, 128, 128}},
};

/// A body of the kind with bytes that differ from their neighbours, holding only what the
/// writer keeps: flag bytes with just their kept bits, monikers ended by zero bytes.
std::string patternBody(int version, const GeneKind& kind, int seed) {
    // Neighbouring bytes differ by 7, so a field read one byte off shows up. With seed 1 the body
    // starts 32, 39, 46. The special cases below then replace bytes that would not survive a round
    // trip.
    size_t size = kind.size[version - 1];
    std::string body;
    for (size_t i = 0; i < size; i++)
        body += static_cast<char>(seed * 31 + static_cast<int>(i) * 7 + 1);
    if (kind.type == 1 && kind.subtype == 0)
        body[7] = '\x02'; // digital
    if (kind.type == 1 && kind.subtype == 1)
        body[7] = '\x05'; // clear and invert
    if (kind.type == 2 && kind.subtype == 0)
        body[4] = '\xa5'; // bits 0, 2, 5 and 7; bit 3 has no flag
    // The whole body is rebuilt as one byte and two moniker fields: 1 + 4 + 4 = 9 bytes, or 1 + 32
    // + 32 = 65 in version 3. The first moniker is padded with zeros and the second fills its
    // field with no zero at all, so both ways of ending are covered.
    if (kind.type == 2 && kind.subtype == 1) {
        size_t field = version == 3 ? 32 : 4;
        std::string mum = "mum", dad(field, 'd');
        body = std::string(1, static_cast<char>(seed)) + mum + std::string(field - mum.size(), '\0') + dad;
    }
    return body;
}

/// A genome of the version holding every kind once, each with its own sequence number and
/// flag byte.
std::string everyKind(int version, int seed = 0) {
    // Sequence numbers run from 1 to 19 in table order and also vary the body seed. Flags are cut
    // to one byte: with seed 0, sequence 7 gives 259 & 0xff = 3.
    std::string records;
    int sequence = 1;
    for (const GeneKind& kind : geneKinds) {
        records += record(version, kind.type, kind.subtype, patternBody(version, kind, seed + sequence),
                          sequence, (sequence * 37 + seed) & 0xff);
        sequence++;
    }
    return genome(version, records);
}

std::string written(const genomeFile& g) {
    std::ostringstream out;
    out << g;
    return out.str();
}

// Writes a single gene without the genome's magic or end tag, so the result can be compared
// directly with a record.
std::string writtenGene(const gene& g) {
    std::ostringstream out;
    writeGene(out, g);
    return out.str();
}

// Only genomeException becomes text. An exception of another type passes through and fails the
// calling test, which the prefix test at the end relies on.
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
    const auto& kinds = geneKinds;
    for (int version = 1; version <= 3; version++) {
        std::string records;
        // Each record gets the exact size for its version, since nothing in a record states its
        // body length.
        for (const GeneKind& k : kinds)
            records += record(version, k.type, k.subtype, bytes(k.size[version - 1]));
        // A body of the wrong size would misplace the next tag.
        genomeFile g = read(genome(version, records));
        EXPECT_EQ(g.getVersion(), version);
        ASSERT_EQ(g.genes.size(), 16u) << "version " << version; // three genes attach to the organ
        auto* organ = dynamic_cast<organGene*>(g.genes[0].get());
        ASSERT_NE(organ, nullptr);
        EXPECT_EQ(organ->attached.size(), 3u);
        // Two indexes run side by side, one over the main list and one over the kind table. At i =
        // 1 the table index jumps from 1 to 4, and from then on both advance together until i = 15
        // meets entry 18.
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
        // Flags 0x38 are binary 00111000, so bits 3, 4 and 5 are set and the default low three are
        // clear. The body bytes 0x09 and 0x2a are chemical 9 and quantity 42.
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
        // Version 1 headers have no mutability byte and the gene keeps 255. The variant byte
        // exists only in version 3 and is otherwise 0.
        EXPECT_EQ(conc->mutabilityWeighting, version > 1 ? 0x80 : 255);
        EXPECT_EQ(conc->variant, version == 3 ? 5 : 0);
        EXPECT_STREQ(conc->name(), "Initial Concentration");
        EXPECT_STREQ(conc->typeName(), "Biochemistry");
    }
}

TEST(Genome, AC1GenomeMayStartWithItsFirstGene) {
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // A to D are hex digits. The explicit length of 9 keeps the zero bytes, at which a plain C
    // string would end.
    std::string genes = record(1, 2, 1,
                               std::string("\x01"
                                           "ABCD"
                                           "EF\0\0",
                                           9)) +
                        record(1, 1, 4, "\x01\x02");
    // With no magic the first four bytes are already the tag of the first gene, so the reader has
    // to take them as that gene's start and assume version 1.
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
    // The lobe's two-byte numbers have the high byte first: 01 02 is 258, 00 03 is 3 and 01 04 is
    // 260. Width and height take one byte each, and 109 filler bytes complete the 121.
    std::string lobeBody =
        std::string("driv") + std::string("\x01\x02\x00\x03\x01\x04\x00\x05", 8) + bytes(121 - 12);
    std::string poseBody = std::string("\x07") + "0123456789abcdef";
    // This number has its low byte first, unlike those of the lobe: 34 12 reads as 0x1234. One
    // weight byte and 8 more bytes make up the 11.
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
    // In version 1 a receptor with no organ before it is legal and stays in the main list. From
    // version 2 on the same record is an error.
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
    // Both attachments end in a flag byte of 0xff, so every flag they know must come out true.
    // Their sixth byte is 6, which the rate and the nominal value are checked against.
    genomeFile g = read(genome(2, record(2, 3, 0, bytes(5)) + record(2, 0, 1, bytes(5)) +
                                      record(2, 1, 1, std::string("\x01\x02\x03\x04\x05\x06\x07\xff", 8)) +
                                      record(2, 1, 0, std::string("\x01\x02\x03\x04\x05\x06\x07\xff", 8))));
    ASSERT_EQ(g.genes.size(), 2u);
    auto* body = dynamic_cast<organGene*>(g.genes[0].get());
    auto* brain = dynamic_cast<organGene*>(g.genes[1].get());
    ASSERT_TRUE(body && brain);
    // Body and brain organs share one class. The brain member tells them apart and decides the
    // reported type and subtype.
    EXPECT_FALSE(body->brain);
    EXPECT_TRUE(brain->brain);
    EXPECT_STREQ(brain->typeName(), "Brain");
    EXPECT_EQ(brain->type(), 0);
    EXPECT_EQ(brain->subtype(), 1);
    // Reading a brain organ must not make it the target for later attachments. If it did, the
    // emitter and receptor would land here.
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
    // The expected text depends on how far reading gets: the genome magic, its version digit, the
    // first three letters of a gene tag, the fourth letter, then the type and subtype. In the last
    // case the organ needs 5 bytes and has 3, so it swallows "ge" from "gend" and the next tag
    // starts with "nd".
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
    // No organ was read, so there is nothing for a receptor to attach to.
    EXPECT_EQ(g.currentOrgan, nullptr);
}

namespace {
/// Two gene lists alike in kind, order, header fields, bodies and attachments.
void expectSameGenes(const std::vector<std::unique_ptr<gene>>& a,
                     const std::vector<std::unique_ptr<gene>>& b) {
    // A fatal assertion returns from this function only, and the calling test goes on. It has to
    // stop here because the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        SCOPED_TRACE(testing::Message() << "gene " << i);
        const gene& x = *a[i];
        const gene& y = *b[i];
        EXPECT_EQ(x.type(), y.type());
        EXPECT_EQ(x.subtype(), y.subtype());
        EXPECT_EQ(x.version, y.version);
        EXPECT_EQ(x.sequenceNumber, y.sequenceNumber);
        EXPECT_EQ(x.generation, y.generation);
        EXPECT_EQ(x.switchOnStage, y.switchOnStage);
        EXPECT_EQ(x.packFlags(), y.packFlags());
        EXPECT_EQ(x.mutabilityWeighting, y.mutabilityWeighting);
        EXPECT_EQ(x.variant, y.variant);
        auto* organX = dynamic_cast<const organGene*>(&x);
        auto* organY = dynamic_cast<const organGene*>(&y);
        // Either both genes are organs or neither is. Stopping on a mismatch keeps the organ
        // branch from using a null pointer.
        ASSERT_EQ(organX == nullptr, organY == nullptr);
        if (organX) {
            EXPECT_EQ(organX->brain, organY->brain);
            EXPECT_EQ(organX->clockRate, organY->clockRate);
            EXPECT_EQ(organX->zeroEnergyDamage, organY->zeroEnergyDamage);
            // Attached genes get the same full comparison, including their order.
            expectSameGenes(organX->attached, organY->attached);
        } else {
            // Comparing written bytes covers the body fields of every other kind without naming
            // them. A field the writer drops would not be noticed here.
            EXPECT_EQ(writtenGene(x), writtenGene(y));
        }
    }
}

/// A deterministic stream of bytes for made-up genomes.
struct ByteSource {
    // The whole sequence follows from this seed, so a failing genome comes back the same on every
    // run.
    uint32_t state;
    uint8_t next() {
        // A linear congruential step in which unsigned overflow wraps modulo 2^32. The byte comes
        // from bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps. Starting from 12345, the first byte is 220.
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    }
    std::string take(size_t n) {
        std::string out;
        for (size_t i = 0; i < n; i++)
            out += static_cast<char>(next());
        return out;
    }
};

/// A genome of random kinds with random header and body bytes, flags with bits the writer
/// drops and monikers with bytes after their zero among them; receptors, emitters and
/// reactions only where the version lets them stand.
std::string madeUpGenome(int version, ByteSource& source) {
    std::string records;
    bool organSeen = false;
    // Gives 0 to 23 attempts, so empty genomes occur too. It is an upper limit, because
    // attachments that may not stand are skipped. A first byte of 220 gives 220 % 24 = 4.
    size_t count = source.next() % 24;
    for (size_t i = 0; i < count; i++) {
        const GeneKind& kind = geneKinds[source.next() % std::size(geneKinds)];
        bool attaches = kind.type == 1 && kind.subtype <= 2;
        // From version 2 on, an attachment before any body organ would make the reader throw, and
        // these genomes must be readable.
        if (attaches && !organSeen && version > 1)
            continue;
        // Only type 3 counts. The brain organ is type 0 and does not take attachments, so it
        // cannot make a later receptor legal.
        organSeen = organSeen || (kind.type == 3);
        // The header is put together by hand so that sequence, generation, stage and flags are all
        // random. Each draw has its own statement, which fixes the order in which bytes leave the
        // source.
        records += "gene" + std::string(1, static_cast<char>(kind.type)) +
                   std::string(1, static_cast<char>(kind.subtype)) + source.take(4);
        if (version > 1)
            records += source.take(1);
        if (version == 3)
            records += source.take(1);
        records += source.take(kind.size[version - 1]);
    }
    return genome(version, records);
}
} // namespace

TEST(GenomeWriter, EveryKindIsWrittenBackByteForByte) {
    for (int version = 1; version <= 3; version++) {
        SCOPED_TRACE(version);
        for (int seed : {0, 5}) {
            // Byte equality can hold because the pattern bodies contain only what the writer
            // keeps, and because the attachments directly follow their organ, where the writer
            // puts them as well.
            std::string data = everyKind(version, seed);
            genomeFile g = read(data);
            ASSERT_EQ(g.genes.size(), 16u);
            EXPECT_EQ(written(g), data);
        }
    }
}

TEST(GenomeWriter, WhatIsWrittenReadsBackAlike) {
    // Headers and bodies of any bytes, C1 receptors without an organ, attachments after a
    // brain organ (written after the body organ they joined) and a C1 file without a magic.
    std::vector<std::pair<int, std::string>> genomes;
    ByteSource source{12345};
    for (int round = 0; round < 40; round++)
        for (int version = 1; version <= 3; version++)
            genomes.emplace_back(version, madeUpGenome(version, source));
    // The receptor stands after the brain organ here but is written after the body organ, so the
    // output is in a different order from the input.
    std::string afterBrain = record(2, 3, 0, bytes(5)) + record(2, 0, 1, bytes(5, '\x22')) +
                             record(2, 1, 0, bytes(8, '\x33')) + record(2, 2, 6, "\x01\x02");
    genomes.emplace_back(2, genome(2, afterBrain));
    genomes.emplace_back(1, record(1, 1, 1, bytes(8, '\xff')) + record(1, 3, 0, bytes(5)) +
                                record(1, 1, 2, bytes(9)) + "gend");

    for (const auto& [version, data] : genomes) {
        SCOPED_TRACE(testing::Message() << "version " << version << ", " << data.size() << " bytes");
        genomeFile first = read(data);
        // The output is not compared with the input, since dropped flag bits, bytes after a
        // moniker's zero, moved attachments or an added magic may make them differ. What must hold
        // is that the output reads back to the same genes and is written again unchanged.
        std::string out = written(first);
        genomeFile second = read(out);
        EXPECT_EQ(second.getVersion(), version);
        EXPECT_EQ(out.substr(0, 4), std::string("dna") + static_cast<char>('0' + version));
        expectSameGenes(first.genes, second.genes);
        EXPECT_EQ(written(second), out);
    }
}

TEST(GenomeWriter, LayoutsOfTheVersions) {
    struct Case {
        const char* what;
        int version, type, subtype;
        // The two bodies are equal unless the writer drops bits from the input.
        std::string body, writtenBody;
        // May be empty when comparing the written bytes is enough.
        std::function<void(const gene&)> check;
    };
    std::string lobe = std::string("driv") + std::string("\x01\x02\x00\x03\x01\x04\x00\x05", 8) + bytes(109);
    // Nine bytes: the genus 0, "ABC" with its zero, and "WXYZ", which fills its field without one.
    // The length must be given because the very first byte is zero.
    std::string v1Genus = std::string("\x00"
                                      "ABC\0"
                                      "WXYZ",
                                      9);
    // 1 + 4 + 28 + 32 = 65 bytes.
    std::string v3Genus = std::string("\x03") + "norn" + std::string(28, '\0') + std::string(32, 'q');
    // Works on a copy, so the body used as input keeps its 0xff.
    auto flagsOf = [](const std::string& body, size_t at, char flags) {
        std::string out = body;
        out[at] = flags;
        return out;
    };
    // Used for the receptor and the emitter, which both have 8 bytes with the flags last. The
    // receptor keeps two flag bits (0x03) and the emitter three (0x07).
    std::string receptor = "\x01\x02\x03\x04\x05\x06\x07\xff";
    // The flag byte is at index 4. Bit 3 has no meaning to the gene, so 0xff is written back as
    // 0xf7.
    std::string stimulus("\x09\x7c\x01\x02\xff\x01\x02\x03\x04\xff\x00\x05\x06", 13);
    const Case cases[] = {
        {"update time 0x01 0x02", 3, 0, 0, lobe, lobe,
         [](const gene& g) {
             // A cast to a reference throws when the gene has the wrong class, so no null check is
             // needed in these lambdas.
             auto& l = dynamic_cast<const c2eBrainLobeGene&>(g);
             EXPECT_EQ(l.updateTime, 258);
             EXPECT_EQ(l.y, 260);
         }},
        {"C1 genus body of 9 bytes", 1, 2, 1, v1Genus, v1Genus,
         [](const gene& g) {
             auto& genus = dynamic_cast<const creatureGenusGene&>(g);
             EXPECT_EQ(genus.mum, "ABC");
             EXPECT_EQ(genus.dad, "WXYZ");
         }},
        {"C2 genus body of 9 bytes", 2, 2, 1, v1Genus, v1Genus, nullptr},
        {"c2e genus body of 65 bytes", 3, 2, 1, v3Genus, v3Genus,
         [](const gene& g) {
             auto& genus = dynamic_cast<const creatureGenusGene&>(g);
             EXPECT_EQ(genus.genus, 3);
             EXPECT_EQ(genus.mum, "norn");
             EXPECT_EQ(genus.dad, std::string(32, 'q'));
         }},
        {"C1 pose body of 16 bytes", 1, 2, 3, std::string("\x04") + "abcdefghijklmno",
         std::string("\x04") + "abcdefghijklmno",
         [](const gene& g) { EXPECT_EQ(dynamic_cast<const creaturePoseGene&>(g).pose, "abcdefghijklmno"); }},
        {"C2 pose body of 16 bytes", 2, 2, 3, std::string("\x04") + "abcdefghijklmno",
         std::string("\x04") + "abcdefghijklmno", nullptr},
        {"c2e pose body of 17 bytes", 3, 2, 3, std::string("\x04") + "abcdefghijklmnop",
         std::string("\x04") + "abcdefghijklmnop",
         [](const gene& g) { EXPECT_EQ(dynamic_cast<const creaturePoseGene&>(g).pose, "abcdefghijklmnop"); }},
        {"C1 lobe with rules of 8 bytes", 1, 0, 0, bytes(112, '\x5a'), bytes(112, '\x5a'), nullptr},
        {"C2 lobe with rules of 12 bytes", 2, 0, 0, bytes(196, '\x5a'), bytes(196, '\x5a'), nullptr},
        {"receptor flags 0xff", 1, 1, 0, receptor, flagsOf(receptor, 7, '\x03'),
         [](const gene& g) {
             auto& r = dynamic_cast<const bioReceptorGene&>(g);
             EXPECT_TRUE(r.inverted && r.digital);
         }},
        {"emitter flags 0xff", 1, 1, 1, receptor, flagsOf(receptor, 7, '\x07'), nullptr},
        {"stimulus flags 0xff", 3, 2, 0, stimulus, flagsOf(stimulus, 4, '\xf7'),
         [](const gene& g) {
             auto& s = dynamic_cast<const creatureStimulusGene&>(g);
             EXPECT_TRUE(s.modulatedBySleep && s.flag0 && s.flag1 && s.silent[3]);
         }},
        {"little-endian expression number", 2, 2, 8, std::string("\x34\x12\x09") + bytes(8),
         std::string("\x34\x12\x09") + bytes(8),
         [](const gene& g) {
             EXPECT_EQ(dynamic_cast<const creatureFacialExpressionGene&>(g).expressionNumber, 0x1234);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A trailing gene shows that the body took exactly its bytes.
        std::string trailing = record(c.version, 1, 4, "\x01\x02");
        genomeFile g = read(genome(c.version, record(c.version, c.type, c.subtype, c.body) + trailing));
        ASSERT_EQ(g.genes.size(), 2u);
        // The expected record uses the same default header, so this compares header and body
        // together.
        EXPECT_EQ(writtenGene(*g.genes[0]), record(c.version, c.type, c.subtype, c.writtenBody));
        EXPECT_EQ(writtenGene(*g.genes[1]), trailing);
        // Calling an empty std::function would throw, and several cases pass nullptr.
        if (c.check)
            c.check(*g.genes[0]);
    }
}

TEST(GenomeWriter, MonikersAreCutOrPaddedToTheirField) {
    struct Case {
        int version;
        // The moniker as set on the gene, and the exact bytes expected in its field.
        std::string mum, field;
    };
    const Case cases[] = {
        {1, "abc", std::string("abc\0", 4)},
        {1, "", std::string(4, '\0')},
        {2, "abcdefg", "abcd"},
        {3, "001-abcd", std::string("001-abcd") + std::string(24, '\0')},
        {3, std::string(40, 'm'), std::string(32, 'm')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mum);
        // The gene is built in memory, not read, which is how its moniker can be longer than the
        // field.
        creatureGenusGene genus(static_cast<uint8_t>(c.version));
        genus.genus = 1;
        genus.mum = c.mum;
        genus.dad = "dad";
        // "dad" is padded to the same field width: 3 + 1 = 4 bytes, or 3 + 29 = 32 in version 3.
        std::string body = std::string("\x01") + c.field + "dad" + std::string(c.version == 3 ? 29 : 1, '\0');
        std::string out = writtenGene(genus);
        // The comparisons add 1 or 0, giving headers of 10, 11 and 12 bytes for versions 1, 2 and
        // 3.
        size_t header = 10 + (c.version > 1) + (c.version == 3);
        ASSERT_EQ(out.size(), header + body.size());
        EXPECT_EQ(out.substr(header), body);
    }
}

TEST(GenomeWriter, FlagsArePackedBitZeroFirst) {
    bioInitialConcentrationGene g(2);
    const bool defaults[8] = {true, true, true, false, false, false, false, false};
    EXPECT_TRUE(std::equal(std::begin(defaults), std::end(defaults), std::begin(g.flags)));
    EXPECT_EQ(g.packFlags(), 0x07);
    // One gene is reused for all values, so unpacking must also clear bits left from the value
    // before: after 0x01, the value 0x08 has to turn bit 0 off. As an example, 0xa5 sets bits 0,
    // 2, 5 and 7.
    for (int value : {0x00, 0x01, 0x08, 0x10, 0x20, 0x80, 0xa5, 0xff}) {
        g.unpackFlags(static_cast<uint8_t>(value));
        for (int bit = 0; bit < 8; bit++)
            EXPECT_EQ(g.flags[bit], ((value >> bit) & 1) != 0) << value << " bit " << bit;
        EXPECT_EQ(g.packFlags(), value);
    }
}

TEST(GenomeLookups, GetGeneCountsOnlyTheMainList) {
    // C1: a receptor before any organ stays in the main list; those after an organ attach.
    std::string receptor = std::string("\x01\x02\x03\x04\x05\x06\x07\x00", 8);
    std::string pose = std::string("\x01") + bytes(15);
    // The main list becomes receptor 1, pose 2, organ 3 and pose 6. Receptors 4 and 5 go into the
    // organ.
    genomeFile g = read(genome(1, record(1, 1, 0, receptor, 1) + record(1, 2, 3, pose, 2) +
                                      record(1, 3, 0, bytes(5), 3) + record(1, 1, 0, receptor, 4) +
                                      record(1, 1, 0, receptor, 5) + record(1, 2, 3, pose, 6)));
    ASSERT_EQ(g.genes.size(), 4u);
    struct Case {
        int type, subtype;
        // Counts from 1 among genes of the same type and subtype. The second pose is sequence 6,
        // while 0 or a number past the last match finds nothing.
        unsigned int n;
        int sequence; // 0: none
    };
    const Case cases[] = {
        {1, 0, 1, 1}, {1, 0, 2, 0}, {1, 0, 3, 0}, {2, 3, 1, 2}, {2, 3, 2, 6},
        {2, 3, 3, 0}, {2, 3, 0, 0}, {1, 0, 0, 0}, {3, 0, 1, 3}, {2, 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.subtype << " n " << c.n);
        gene* found = g.getGene(static_cast<uint8_t>(c.type), static_cast<uint8_t>(c.subtype), c.n);
        if (c.sequence == 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->sequenceNumber, c.sequence);
        }
    }
}

TEST(GenomeLookups, FindNotesLooksInsideOrgansRightAfterThem) {
    std::string receptor = std::string("\x01\x02\x03\x04\x05\x06\x07\x00", 8);
    // C1: receptor 9 in the main list, then two organs each carrying a receptor 7, and a
    // receptor 9 attached to the second.
    genomeFile g = read(genome(1, record(1, 1, 0, receptor, 9) + record(1, 3, 0, bytes(5), 1) +
                                      record(1, 1, 0, receptor, 7) + record(1, 3, 0, bytes(5), 2) +
                                      record(1, 1, 0, receptor, 7) + record(1, 1, 0, receptor, 9)));
    ASSERT_EQ(g.genes.size(), 3u);
    auto& first = dynamic_cast<organGene&>(*g.genes[1]);
    auto& second = dynamic_cast<organGene&>(*g.genes[2]);
    ASSERT_EQ(second.attached.size(), 2u);
    // Comparing addresses proves which gene was found, which matters because two genes share each
    // receptor number.
    EXPECT_EQ(g.findNotes(1, 0, 9), &g.genes[0]->note);
    // Both organs carry a receptor 7, and the one in the earlier organ wins.
    EXPECT_EQ(g.findNotes(1, 0, 7), &first.attached[0]->note);
    EXPECT_EQ(g.findNotes(3, 0, 2), &second.note);
    // Type, subtype and sequence number must all match. Sequence 7 exists, but only on receptors,
    // so neither an organ nor an emitter is found.
    EXPECT_EQ(g.findNotes(3, 0, 7), nullptr);
    EXPECT_EQ(g.findNotes(1, 1, 7), nullptr);
}

namespace {
// Low byte first, so 0x1234 becomes 34 12. Anything above 16 bits is cut off.
std::string le16(unsigned int value) {
    return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}

// A text is its two-byte length and then its bytes, with no closing zero: "Pose" is 04 00 followed
// by the four letters.
std::string noteString(const std::string& text) {
    return le16(static_cast<unsigned int>(text.size())) + text;
}

/// One note of a notes stream; type and subtype may carry high bytes, which are ignored.
std::string noteBytes(unsigned int type, unsigned int subtype, int sequence, const std::string& caption,
                      const std::string& richText) {
    // Eight fixed bytes come before the two texts: type, subtype, one sequence byte and three more
    // bytes. A note with "Pose" and "kept" therefore takes 8 + 6 + 6 = 20 bytes.
    return le16(type) + le16(subtype) + static_cast<char>(sequence) + std::string("\x05\x06\x07") +
           noteString(caption) + noteString(richText);
}

/// The first section of a version 3 notes stream: `records` records of four values and 19
/// texts, then a few values before the 2 that ends it.
std::string notesPreamble(unsigned int records) {
    std::string out = le16(0x1234) + le16(records);
    for (unsigned int r = 0; r < records; r++) {
        // The second value is itself a 2, so a reader that looked for the end marker without first
        // stepping over the records would stop too early.
        out += le16(1) + le16(2) + le16(3) + le16(r);
        // Text lengths cycle through 0 to 3, so empty texts are covered and the records can only
        // be skipped by following the lengths.
        for (int t = 0; t < 19; t++)
            out += noteString(std::string(static_cast<size_t>(t % 4), static_cast<char>('a' + t)));
    }
    // 0x0200 contains a byte 2 but is not the value 2. The reader must compare whole two-byte
    // values.
    return out + le16(7) + le16(0x0200) + le16(2);
}

/// A genome with notes to find: an organ (sequence 1) carrying a receptor (4), and a pose (2).
std::string notedGenome(int version) {
    std::string receptor = std::string("\x01\x02\x03\x04\x05\x06\x07\x00", 8);
    // The pose body is 16 bytes up to version 2 and 17 in version 3. A wrong size would misplace
    // the tag that follows.
    std::string pose = std::string("\x01") + bytes(version == 3 ? 16 : 15);
    return genome(version, record(version, 3, 0, bytes(5), 1) + record(version, 1, 0, receptor, 4) +
                               record(version, 2, 3, pose, 2));
}

/// Reads the notes into the genome and gives what it printed.
std::string readNotesInto(genomeFile& g, const std::string& notes) {
    std::istringstream in(notes);
    testing::internal::CaptureStdout();
    try {
        g.readNotes(in);
    } catch (...) {
        // The capture has to end before the exception goes on, because googletest allows only one
        // stdout capture at a time and the next call would abort.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(GenomeNotes, NotesReachTheirGenesAndTheOthersAreDropped) {
    for (int version = 1; version <= 3; version++) {
        SCOPED_TRACE(version);
        genomeFile g = read(notedGenome(version));
        // Only the low byte of type and subtype counts, so 0x0102 and 0x0503 mean type 2, subtype
        // 3: the pose. Its text is 9 bytes long with a zero after "rich", and what follows the
        // zero is dropped. The note without a gene comes second to show that those after it still
        // arrive.
        std::string notes = le16(4) + noteBytes(0x0102, 0x0503, 2, "Pose two", std::string("rich\0junk", 9)) +
                            noteBytes(2, 3, 9, "absent", "no gene has it") +
                            noteBytes(1, 0, 4, "Receptor", "") +
                            noteBytes(3, 0, 1, std::string("Organ\0x", 7), "body");
        std::string printed = readNotesInto(g, (version == 3 ? notesPreamble(2) : "") + notes);
        // The printed number is the record count of the first section, not the four notes in the
        // list.
        EXPECT_EQ(printed, version == 3 ? "we have 2 notes\n" : "");
        auto& organ = dynamic_cast<organGene&>(*g.genes[0]);
        EXPECT_EQ(g.genes[1]->note.caption, "Pose two");
        EXPECT_EQ(g.genes[1]->note.richText, "rich");
        EXPECT_EQ(organ.attached[0]->note.caption, "Receptor");
        EXPECT_EQ(organ.attached[0]->note.richText, "");
        EXPECT_EQ(organ.note.caption, "Organ");
        EXPECT_EQ(organ.note.richText, "body");
    }
}

TEST(GenomeNotes, AVersion3StreamMustReachTheValue2) {
    genomeFile g = read(notedGenome(3));
    std::string preamble = notesPreamble(2);
    // Every cut before the last byte of the 2, and a section that never has one.
    std::vector<std::string> streams;
    // The longest cut ends between the two bytes of the closing 2, so even half of the marker is
    // not accepted.
    for (size_t length = 0; length < preamble.size(); length++)
        streams.push_back(preamble.substr(0, length));
    // No records, then 5 and 0x0102. The last value has 2 as its low byte only, and must not pass
    // for the marker.
    streams.push_back(le16(0) + le16(0) + le16(5) + le16(0x0102));
    for (const std::string& stream : streams) {
        SCOPED_TRACE(stream.size());
        try {
            readNotesInto(g, stream);
            ADD_FAILURE() << "no error";
        } catch (genomeException& e) {
            EXPECT_STREQ(e.what(), "c3 gno loading broke ... second magic not present");
        }
    }
    // The uncut section followed by an empty notes list is accepted, which shows that the errors
    // above came from the cuts.
    EXPECT_EQ(readNotesInto(g, preamble + le16(0)), "we have 2 notes\n");
}

TEST(GenomeNotes, ANotesListCutShortKeepsTheNotesBeforeTheCut) {
    genomeFile g = read(notedGenome(2));
    std::string notes = le16(2) + noteBytes(2, 3, 2, "Pose", "kept") + noteBytes(3, 0, 1, "Organ", "cut");
    // Dropping two bytes leaves "c" of the last text, although its length says 3. Reading ends
    // without an error, and that note is not applied at all: even its complete caption stays off
    // the organ.
    EXPECT_NO_THROW(readNotesInto(g, notes.substr(0, notes.size() - 2)));
    EXPECT_EQ(g.genes[1]->note.caption, "Pose");
    EXPECT_EQ(g.genes[0]->note.caption, "");
}

TEST(GenomeFiles, AGenomeInACompressedPrayBlockReadsLikeTheGenFile) {
    std::string data = everyKind(3, 9);
    testsupport::TempDir dir("genome");
    std::filesystem::create_directories(dir.path / "Genetics");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the genome is loaded.
    std::ofstream(dir.path / "Genetics" / "norn.gen", std::ios::binary) << data;
    world.dataDirectories = {dir.path};
    std::shared_ptr<genomeFile> fromFile = world.loadGenomeFile("norn");
    // The world is shared by all tests, so the directory list is cleared before the first
    // assertion, which could leave the test early.
    world.dataDirectories.clear();
    ASSERT_NE(fromFile, nullptr);

    std::istringstream prayStream(
        testsupport::prayFileBytes({testsupport::prayBlockBytes("GENE", "norn.genetics", data, true)}));
    prayFileReader pray(prayStream, "norn.agents");
    // Without this check the test could pass on a plain block and never go through decompression.
    ASSERT_TRUE(pray.getBlockIsCompressed(0));
    std::vector<unsigned char> raw = pray.getBlockRawData(0);
    genomeFile fromPray = read(std::string(raw.begin(), raw.end()));

    EXPECT_EQ(fromPray.getVersion(), fromFile->getVersion());
    expectSameGenes(fromPray.genes, fromFile->genes);
    EXPECT_EQ(written(fromPray), data);
    EXPECT_EQ(written(*fromFile), data);
}

TEST(GenomeFiles, EveryPrefixOfAGenomeFailsWithAGenomeError) {
    // Which error appears depends on where the cut falls, so any of these texts is accepted. A
    // missing error or another text fails.
    const std::set<std::string> errors = {
        "bad majic for genome", "unsupported genome version in majic",
        "bad majic for a gene", "bad majic at stage2 for a gene",
        "genefactory failed",   "reaction/emitter/receptor without an attached organ"};
    std::vector<std::string> whole = {everyKind(1), everyKind(2), everyKind(3),
                                      everyKind(1).substr(4)}; // a C1 file without its magic
    for (const std::string& data : whole) {
        // The uncut genome must read cleanly first, otherwise a failing prefix would prove
        // nothing.
        ASSERT_EQ(errorOf(data), "no error");
        // Stops one byte short of the full size. Even "gen" without its final "d" must fail, since
        // only the complete end tag closes a genome.
        for (size_t length = 0; length < data.size(); length++) {
            std::string error = errorOf(data.substr(0, length));
            EXPECT_TRUE(errors.count(error)) << length << " of " << data.size() << ": " << error;
        }
    }
}
