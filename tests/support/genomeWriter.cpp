// Genome files byte by byte.
#include "support/genomeWriter.h"

namespace testsupport {

// Builds gene records and wraps them into a genome file. The birth, genus and appearance functions
// prepare a body and pass it down to `geneRecord`, which lays out the header for the version. The
// tag and shared fields take 10 bytes; version 2 adds one byte and version 3 two, giving 11 and
// 12.
std::string geneRecord(int version, int type, int subtype, const std::string& body, int sequence, int flags) {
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

std::string genomeBytes(int version, const std::string& records) {
    return "dna" + std::string(1, static_cast<char>('0' + version)) + records + "gend";
}

std::string birthGeneRecord(int version, int type, int subtype, const std::string& body) {
    std::string out = geneRecord(version, type, subtype, body, 1, 0);
    // Four tag bytes, type, subtype, sequence and generation come first, so the stage sits at
    // offset 8. The version-dependent fields follow it and do not move it.
    out[8] = '\0'; // the switch-on stage
    return out;
}

std::string genusGeneRecord(int version, uint8_t genus) {
    // With the genus byte and two monikers, the body is 1 + 2 x 32 = 65 bytes in version 3 and 9
    // in the others.
    size_t field = version == 3 ? 32 : 4;
    std::string body(1, static_cast<char>(genus));
    body += std::string(2 * field, '\0'); // the parents' monikers
    return birthGeneRecord(version, 2, 1, body);
}

std::string appearanceGeneRecord(int version, uint8_t region, uint8_t variant, uint8_t species) {
    std::string body{static_cast<char>(region), static_cast<char>(variant)};
    if (version > 1)
        body += static_cast<char>(species);
    return birthGeneRecord(version, 2, 2, body);
}

} // namespace testsupport
