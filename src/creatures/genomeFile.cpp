// The genome reader: the container, the gene header, the gene factory and the gene bodies.
#include "creatures/genomeFile.h"

#include "fileformats/creaturesException.h"

#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string>

namespace {
// A read past the end gives 0xFF; the tag read after a cut-short body then fails, which
// reports the damage. Genes are read a byte at a time, so the byte comes straight from the
// stream's buffer: the stream's own get() costs several times as much. The stream's state is
// left to the tag and magic reads, which are what fail.
uint8_t byte(std::istream& in) {
    // sbumpc returns an int, and its end-of-file value of -1 narrows to 0xFF, so a caller cannot
    // tell it from a stored 0xFF.
    return static_cast<uint8_t>(in.rdbuf()->sbumpc());
}

uint16_t bigEndian16(std::istream& in) {
    // The high byte gets a statement of its own because C++ does not fix the order in which the
    // two sides of an | are evaluated. Bytes 0x01 and 0x2C give 300.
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
    // Clearing first leaves zeros in the places that the shorter version 1 rule does not fill.
    out.fill(0);
    size_t size = version == 1 ? 8 : 12;
    for (size_t i = 0; i < size; i++)
        out[i] = byte(in);
}

// A text field of fixed size, cut at its first zero byte.
std::string fixedText(std::istream& in, size_t size) {
    std::string text;
    bool ended = false;
    // The loop runs over the whole field even after the zero byte, so that the stream stands at
    // the start of the next field.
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

// Packs the flags with the first one in bit 0, the inverse of reading them with bit(). {true,
// false, true} gives 5. The result is one byte, so a ninth flag would be lost.
uint8_t flagBits(std::initializer_list<bool> flags) {
    unsigned int packed = 0, n = 0;
    for (bool f : flags)
        packed |= static_cast<unsigned int>(f) << n++;
    return static_cast<uint8_t>(packed);
}

// Only the low eight bits are written, whatever the size of the value passed in.
void writeByte(std::ostream& out, unsigned int value) {
    out.put(static_cast<char>(static_cast<uint8_t>(value)));
}

void writeBigEndian16(std::ostream& out, uint16_t value) {
    writeByte(out, value >> 8);
    writeByte(out, value & 0xff);
}

template <size_t N>
void writeBytes(std::ostream& out, const std::array<uint8_t, N>& data) {
    for (uint8_t b : data)
        writeByte(out, b);
}

void writeRule(std::ostream& out, const oldRule& data, uint8_t version) {
    // Must choose the same sizes as rule(), or everything after the rule would be read back out of
    // place.
    size_t size = version == 1 ? 8 : 12;
    for (size_t i = 0; i < size; i++)
        writeByte(out, data[i]);
}

// Exactly `size` bytes: the text cut to the field, then zero bytes.
void writeFixedText(std::ostream& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; i++)
        writeByte(out, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// A notes value; 0xFFFF once the stream has run out, which then fails.
uint16_t noteValue(std::istream& in) {
    // Notes are low byte first, unlike the 16-bit fields read by bigEndian16: 0x34 then 0x12 gives
    // 0x1234. They are read with get(), which does set the stream's state at the end, and the
    // loops over notes rely on that to stop.
    uint16_t low = static_cast<uint8_t>(in.get());
    return static_cast<uint16_t>(low | static_cast<uint8_t>(in.get()) << 8);
}

// A notes text, cut at its first zero byte. Only the bytes the stream holds are stored, so a
// corrupt length allocates nothing beyond them.
std::string noteText(std::istream& in) {
    uint16_t length = noteValue(in);
    std::string text;
    bool ended = false;
    // Bytes after a zero byte are still consumed, so the next value starts in the right place. The
    // test of the stream ends the loop early when the length claims more than is there.
    for (uint16_t i = 0; i < length && in; i++) {
        int c = in.get();
        if (c == 0 || c == std::char_traits<char>::eof())
            ended = true;
        if (!ended)
            text += static_cast<char>(c);
    }
    return text;
}

// The first section of a version 3 notes stream: its reads may not meet the end of the stream.
void ensureNotesGoOn(std::istream& in) {
    // peek() looks for the end without consuming anything, so this can be called before each value
    // or text.
    if (!in || in.peek() == std::char_traits<char>::eof())
        throw genomeException("c3 gno loading broke ... second magic not present");
}

// Chooses the class from type and subtype and hands it the version, which its read and write use
// to decide on field sizes. Only type 0, subtype 0 gives a different class by version. A pair
// without a case breaks out of the switch and reaches the throw, since the length of an unknown
// body cannot be known and the reader could not step over it.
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

// Works out the version from the first four bytes, then has nextGene append genes to the genome
// until the end tag. The version must be set before the loop because nextGene passes it to each
// gene it makes. Any damage is reported by a genomeException, and the genes read up to then stay
// in the genome.
std::istream& readGenome(std::istream& in, genomeFile& genome) {
    std::streampos start = in.tellg();
    char magic[3] = {};
    in.read(magic, 3);
    if (in && std::memcmp(magic, "gen", 3) == 0) {
        if (in.get() != 'e')
            throw genomeException("bad majic for genome");
        // A C1 genome without a magic: its first gene is read from its own tag.
        genome.version = 1;
        // The four bytes just read are the tag of the first gene, so the stream goes back for
        // nextGene to read them again. This form therefore needs a stream that can seek.
        in.seekg(start);
    } else if (in && std::memcmp(magic, "dna", 3) == 0) {
        int digit = in.get();
        // End of file comes back from get() as a negative number and is refused here as well.
        if (digit < '1' || digit > '3')
            throw genomeException("unsupported genome version in majic");
        genome.version = static_cast<uint8_t>(digit - '0');
    } else {
        throw genomeException("bad majic for genome");
    }

    // Starts without an organ, so that a receptor, emitter or reaction at the front of the file is
    // not attached to one left from earlier use.
    genome.currentOrgan = nullptr;
    while (genome.nextGene(in))
        ;
    genome.currentOrgan = nullptr;
    return in;
}

// Reads one gene, stores it and returns a pointer that the genome still owns, or null at the end
// tag. Both tags begin with "gen", and the fourth byte tells "gene" from "gend". Since byte()
// leaves the stream's state alone, a body cut short by the end of the file is noticed by the tag
// read of the following call.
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
    // Taken before the moves below, which leave made empty.
    gene* g = made.get();
    const bool attaches = type == 1 && subtype <= 2; // receptors, emitters and reactions
    if (attaches) {
        // An organ that has been read takes the gene in any version. Without one, version 1 keeps
        // it as a gene of its own, while later versions treat it as an error.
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
    // The gene is stored before its header and body are read, so a gene cut short is already in
    // the genome when the next tag fails.
    g->readHeader(in);
    return g;
}

// Reads what follows type and subtype, then calls the gene's own read for the body. The header
// grows with the version: four bytes in version 1, five in version 2 and six in version 3.
// writeGene must keep the same order and the same conditions.
void gene::readHeader(std::istream& in) {
    sequenceNumber = byte(in);
    generation = byte(in);
    switchOnStage = byte(in);
    unpackFlags(byte(in));
    if (version > 1)
        mutabilityWeighting = byte(in);
    if (version == 3)
        variant = byte(in);
    read(in);
}

// flags[0] is bit 0 and flags[7] is bit 7; packFlags puts them back in the same places, so the
// byte survives reading and writing unchanged.
void gene::unpackFlags(uint8_t flagByte) {
    for (int i = 0; i < 8; i++)
        flags[i] = bit(flagByte, i);
}

uint8_t gene::packFlags() const {
    return flagBits({flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], flags[6], flags[7]});
}

// Reads only the organ's own five bytes. The genes attached to it are separate genes in the file,
// which nextGene adds as it meets them.
void organGene::read(std::istream& in) {
    clockRate = byte(in);
    damageRate = byte(in);
    lifeForce = byte(in);
    clockStart = byte(in);
    zeroEnergyDamage = byte(in);
}

// The body's length depends on the version through the rules. Before the dendrites come 18 bytes
// in version 1 and 22 in version 2; each dendrite block then takes 47 or 87, version 2 having
// longer rules and two more of them.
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
        // Version 1 has no such rules on disk, so they are set to zeros rather than left as they
        // were.
        d.feedbackRule.fill(0);
        d.memoRule.fill(0);
        if (version == 2) {
            rule(in, d.feedbackRule, version);
            rule(in, d.memoRule, version);
        }
    }
}

// The fields are read strictly in file order and there is no length or marker between them, so one
// read too many or too few shifts all that follow. The 16-bit fields are high byte first.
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

// Source and destination are laid out alike: the lobe's id bytes, then lower bound, upper bound
// and number of connections as 16-bit values. write repeats this order field by field.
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
    // Two bits of this byte are kept. The others are dropped and come out as 0 when the gene is
    // written.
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
    // The bit numbers must agree with the order of the list that write passes to flagBits: clear,
    // digital, invert.
    clear = bit(f, 0);
    digital = bit(f, 1);
    invert = bit(f, 2);
}

void bioReactionGene::read(std::istream& in) {
    // Quantity and reactant alternate in the file, four pairs in all, so the two arrays cannot be
    // read one after the other.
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

// The body is 15 bytes: three pairs of lobe and neuron, the rate, then four pairs of chemical and
// quantity. The rate stands between the two groups.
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
    // The silent flags sit in the upper half of the byte, in bits 4 to 7. A byte of 0x14 has bits
    // 2 and 4 set, so it sets modulatedBySleep and silent[0].
    for (int i = 0; i < 4; i++)
        silent[i] = bit(f, 4 + i);
    for (size_t i = 0; i < 4; i++) {
        drives[i] = byte(in);
        amounts[i] = byte(in);
    }
}

void creatureGenusGene::read(std::istream& in) {
    genus = byte(in);
    // The width of both names depends on the version. Each field is read in full even when its
    // text is shorter, which is what puts dad in the right place.
    size_t field = version == 3 ? 32 : 4;
    mum = fixedText(in, field);
    dad = fixedText(in, field);
}

void creatureAppearanceGene::read(std::istream& in) {
    part = byte(in);
    breed = byte(in);
    // Version 1 has no species byte; reading one would take the first byte of the next tag.
    if (version > 1)
        species = byte(in);
}

void creaturePoseGene::read(std::istream& in) {
    poseNumber = byte(in);
    // All bytes of the pose are kept, zeros included, so unlike the text from fixedText it always
    // has 15 or 16 characters after a read. The clear() is needed because the loop appends.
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
    // Here all the lobes come first and then all the neurons, not in pairs as in
    // bioNeuroEmitterGene.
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
    // This number is low byte first, unlike the 16-bit fields of the version 3 brain genes: 0x2C
    // then 0x01 gives 300. The low byte is read in its own statement to fix the order of the two
    // reads.
    uint16_t low = byte(in);
    expressionNumber = static_cast<uint16_t>(low | byte(in) << 8);
    weight = byte(in);
    for (size_t i = 0; i < 4; i++) {
        drives[i] = byte(in);
        amounts[i] = byte(in);
    }
}

// Writing.

std::ostream& writeGenome(std::ostream& out, const genomeFile& genome) {
    // The magic with its version digit is written in all cases, so a version 1 genome that was
    // read without one comes out beginning with "dna1", which readGenome also accepts.
    out.write("dna", 3);
    writeByte(out, '0' + genome.version);
    for (const std::unique_ptr<gene>& g : genome.genes)
        writeGene(out, *g);
    out.write("gend", 4);
    return out;
}

// Writes the tag, type and subtype that nextGene reads, then the header in the order of
// readHeader, then the body. The optional bytes follow the gene's own version, while the magic
// follows the genome's, so the two have to agree for the result to be readable.
void writeGene(std::ostream& out, const gene& g) {
    out.write("gene", 4);
    writeByte(out, g.type());
    writeByte(out, g.subtype());
    writeByte(out, g.sequenceNumber);
    writeByte(out, g.generation);
    writeByte(out, static_cast<unsigned int>(g.switchOnStage));
    writeByte(out, g.packFlags());
    if (g.version > 1)
        writeByte(out, g.mutabilityWeighting);
    if (g.version == 3)
        writeByte(out, g.variant);
    g.write(out);
}

void organGene::write(std::ostream& out) const {
    writeByte(out, clockRate);
    writeByte(out, damageRate);
    writeByte(out, lifeForce);
    writeByte(out, clockStart);
    writeByte(out, zeroEnergyDamage);
    // Attached genes must directly follow their organ, since nextGene ties them to the last body
    // organ it has read. One that stood behind some other gene in the source file moves up here,
    // but still joins the same organ.
    for (const std::unique_ptr<gene>& g : attached)
        writeGene(out, *g);
}

void oldBrainLobeGene::write(std::ostream& out) const {
    // The order of this list is the order in the file, so it must match read, not the order in
    // which the members are declared.
    for (uint8_t b : {x, y, width, height, perceptible, threshold, leakage, restState, inputGain})
        writeByte(out, b);
    writeRule(out, lobeRule, version);
    writeByte(out, lobeFlags);
    for (const oldDendriteInfo& d : dendrites) {
        for (uint8_t b :
             {d.sourceLobe, d.minCount, d.maxCount, d.countDistribution, d.spread, d.minLongTermWeight,
              d.maxLongTermWeight, d.minStrength, d.maxStrength, d.migrationType, d.susceptibilityRelaxRate,
              d.shortTermRelaxRate, d.longTermGainInterval, d.strengthGainInterval})
            writeByte(out, b);
        writeRule(out, d.strengthGainRule, version);
        writeByte(out, d.strengthLossInterval);
        writeRule(out, d.strengthLossRule, version);
        writeRule(out, d.susceptibilityRule, version);
        writeRule(out, d.reinforcementRule, version);
        // The same condition as in read; without it a version 1 dendrite would gain two rules that
        // the reader does not expect.
        if (version == 2) {
            writeRule(out, d.feedbackRule, version);
            writeRule(out, d.memoRule, version);
        }
    }
}

void c2eBrainLobeGene::write(std::ostream& out) const {
    writeBytes(out, id);
    writeBigEndian16(out, updateTime);
    writeBigEndian16(out, x);
    writeBigEndian16(out, y);
    writeByte(out, width);
    writeByte(out, height);
    writeBytes(out, colour);
    writeByte(out, carried);
    writeByte(out, tissue);
    writeByte(out, initRuleAlways);
    writeBytes(out, spare);
    writeBytes(out, initRule);
    writeBytes(out, updateRule);
}

void c2eBrainTractGene::write(std::ostream& out) const {
    writeBigEndian16(out, updateTime);
    writeBytes(out, sourceLobe);
    writeBigEndian16(out, sourceLower);
    writeBigEndian16(out, sourceUpper);
    writeBigEndian16(out, sourceConnections);
    writeBytes(out, destinationLobe);
    writeBigEndian16(out, destinationLower);
    writeBigEndian16(out, destinationUpper);
    writeBigEndian16(out, destinationConnections);
    for (uint8_t b : {migrates, randomConnections, sourceVariable, destinationVariable, initRuleAlways})
        writeByte(out, b);
    writeBytes(out, spare);
    writeBytes(out, initRule);
    writeBytes(out, updateRule);
}

void bioReceptorGene::write(std::ostream& out) const {
    for (uint8_t b : {organ, tissue, locus, chemical, threshold, nominal, gain})
        writeByte(out, b);
    // The order sets the bits: inverted goes to bit 0 and digital to bit 1, as read takes them.
    writeByte(out, flagBits({inverted, digital}));
}

void bioEmitterGene::write(std::ostream& out) const {
    for (uint8_t b : {organ, tissue, locus, chemical, threshold, rate, gain})
        writeByte(out, b);
    writeByte(out, flagBits({clear, digital, invert}));
}

void bioReactionGene::write(std::ostream& out) const {
    for (size_t i = 0; i < 4; i++) {
        writeByte(out, quantity[i]);
        writeByte(out, reactant[i]);
    }
    writeByte(out, rate);
}

void bioHalfLivesGene::write(std::ostream& out) const {
    writeBytes(out, halflife);
}

void bioInitialConcentrationGene::write(std::ostream& out) const {
    writeByte(out, chemical);
    writeByte(out, quantity);
}

void bioNeuroEmitterGene::write(std::ostream& out) const {
    for (size_t i = 0; i < 3; i++) {
        writeByte(out, lobes[i]);
        writeByte(out, neurons[i]);
    }
    writeByte(out, rate);
    for (size_t i = 0; i < 4; i++) {
        writeByte(out, chemical[i]);
        writeByte(out, quantity[i]);
    }
}

void creatureStimulusGene::write(std::ostream& out) const {
    writeByte(out, stimulus);
    writeByte(out, significance);
    writeBytes(out, extra);
    // Bit 3 has no flag of its own and is written as 0.
    writeByte(out,
              flagBits({flag0, flag1, modulatedBySleep, false, silent[0], silent[1], silent[2], silent[3]}));
    for (size_t i = 0; i < 4; i++) {
        writeByte(out, drives[i]);
        writeByte(out, amounts[i]);
    }
}

void creatureGenusGene::write(std::ostream& out) const {
    writeByte(out, genus);
    size_t field = version == 3 ? 32 : 4;
    // A name that fills the field is written without a zero byte at the end, and fixedText reads
    // it back whole because it also stops at the field's size. A longer one is cut.
    writeFixedText(out, mum, field);
    writeFixedText(out, dad, field);
}

void creatureAppearanceGene::write(std::ostream& out) const {
    writeByte(out, part);
    writeByte(out, breed);
    if (version > 1)
        writeByte(out, species);
}

void creaturePoseGene::write(std::ostream& out) const {
    writeByte(out, poseNumber);
    // The length comes from the string's size, not from a zero byte, so zeros inside a pose are
    // kept. A shorter pose is padded with zeros.
    writeFixedText(out, pose, version == 3 ? 16 : 15);
}

void creatureGaitGene::write(std::ostream& out) const {
    writeByte(out, gait);
    writeBytes(out, poses);
}

void creatureInstinctGene::write(std::ostream& out) const {
    writeBytes(out, lobes);
    writeBytes(out, neurons);
    writeByte(out, action);
    writeByte(out, drive);
    writeByte(out, level);
}

void creaturePigmentGene::write(std::ostream& out) const {
    writeByte(out, pigment);
    writeByte(out, amount);
}

void creaturePigmentBleedGene::write(std::ostream& out) const {
    writeByte(out, rotation);
    writeByte(out, swap);
}

void creatureFacialExpressionGene::write(std::ostream& out) const {
    // Low byte first, as read expects; writeBigEndian16 would swap the two.
    writeByte(out, expressionNumber & 0xff);
    writeByte(out, expressionNumber >> 8);
    writeByte(out, weight);
    for (size_t i = 0; i < 4; i++) {
        writeByte(out, drives[i]);
        writeByte(out, amounts[i]);
    }
}

// Lookups and notes.

gene* genomeFile::getGene(uint8_t type, uint8_t subtype, unsigned int n) {
    // n counts from 1, and only genes that match both type and subtype are counted, because &&
    // stops before the increment for the rest. With n of 0, or more than there are, the result is
    // null. Genes attached to an organ are not searched.
    unsigned int seen = 0;
    for (const std::unique_ptr<gene>& g : genes)
        if (g->type() == type && g->subtype() == subtype && ++seen == n)
            return g.get();
    return nullptr;
}

// Finds the note of the first gene with this type, subtype and sequence number, looking at an
// organ itself before the genes attached to it. If several genes share all three, the later ones
// are not reached. The pointer refers into the gene, so it is valid only as long as the gene is.
geneNote* genomeFile::findNotes(uint8_t type, uint8_t subtype, uint8_t sequenceNumber) {
    auto matches = [&](const gene& g) {
        return g.type() == type && g.subtype() == subtype && g.sequenceNumber == sequenceNumber;
    };
    for (const std::unique_ptr<gene>& g : genes) {
        if (matches(*g))
            return &g->note;
        if (auto* organ = dynamic_cast<organGene*>(g.get()))
            for (const std::unique_ptr<gene>& a : organ->attached)
                if (matches(*a))
                    return &a->note;
    }
    return nullptr;
}

// Call this after readGenome: the version decides the layout and the genes must be there to
// receive their notes. A version 3 stream has an opening section that is read past and thrown
// away, and running out there throws. The notes proper have the same form in all versions.
void genomeFile::readNotes(std::istream& in) {
    if (version == 3) {
        ensureNotesGoOn(in);
        noteValue(in);
        ensureNotesGoOn(in);
        uint16_t count = noteValue(in);
        std::cout << "we have " << count << " notes" << std::endl;
        for (uint16_t i = 0; i < count; i++) {
            // Four values and 19 texts make up one entry of the opening section. They are consumed
            // only to keep the position right.
            for (int value = 0; value < 4; value++) {
                ensureNotesGoOn(in);
                noteValue(in);
            }
            for (int text = 0; text < 19; text++) {
                ensureNotesGoOn(in);
                // The inner call reads the length first, and ignore then skips that many bytes.
                in.ignore(noteValue(in));
            }
        }
        uint16_t value;
        // Steps forward two bytes at a time until the value 2 has been consumed, which leaves the
        // stream at the count of notes. If there is no such value, ensureNotesGoOn throws at the
        // end, so the loop cannot run forever.
        do {
            ensureNotesGoOn(in);
            value = noteValue(in);
        } while (value != 2);
    }

    // A stream that runs out here ends the notes: those read so far are kept.
    uint16_t count = noteValue(in);
    for (uint16_t i = 0; i < count && in; i++) {
        auto type = static_cast<uint8_t>(noteValue(in));
        auto subtype = static_cast<uint8_t>(noteValue(in));
        // All four bytes must be consumed, but only the first is used, as the gene's sequence
        // number.
        char reference[4] = {};
        in.read(reference, 4);
        std::string caption = noteText(in);
        std::string richText = noteText(in);
        // Checked before the gene is looked up, so a note whose reading failed is not stored in
        // part.
        if (!in)
            break;
        // A note that matches no gene is dropped without a message. If two notes name the same
        // gene, the later one replaces the earlier.
        if (geneNote* note = findNotes(type, subtype, static_cast<uint8_t>(reference[0]))) {
            note->caption = std::move(caption);
            note->richText = std::move(richText);
        }
    }
}
