// Genome files byte by byte: gene records with the header of each version, and the whole file
// around them.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

/// One gene record: tag, type, subtype, the header fields of the version (sequence number,
/// generation 2, switch-on stage 3, flags, then the mutability weighting from version 2 on
/// and the variant in version 3), then the body.
std::string geneRecord(int version, int type, int subtype, const std::string& body, int sequence = 1,
                       int flags = 0x07);
/// A genome file: "dna" and the version digit, the records, then "gend".
std::string genomeBytes(int version, const std::string& records);
/// A gene record switched on from birth (stage 0) with no flags set, as the genes that make a
/// creature what it is are.
std::string birthGeneRecord(int version, int type, int subtype, const std::string& body);
/// A genus gene record switched on from birth: the genus (0 Norn ... 3 Geat) and empty
/// parent monikers of the version's width.
std::string genusGeneRecord(int version, uint8_t genus);
/// An appearance gene record switched on from birth: the body region (0 head, 1 body, 2 legs,
/// 3 arms, 4 tail), the variant and, from version 2 on, the species.
std::string appearanceGeneRecord(int version, uint8_t region, uint8_t variant, uint8_t species);

} // namespace testsupport
