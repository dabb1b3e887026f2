// Installing agents and their files from the world's PRAY block index, and walking the index.
#pragma once

#include <string>

/// Makes sure the file `name` of a PRAY file category is present below the user data directory,
/// writing it from the "FILE" block of that name when `install` is set. True when the file is
/// there afterwards (in test mode: when it is there or a block would provide it). A category
/// without an install directory is a failed check; a name that is not one plain file name
/// gives false.
bool installPrayFile(const std::string& name, int category, bool install);

/// Checks, and with `install` installs, the dependencies of an agent block in order: 0 when
/// all are met; -2 without "Dependency Count"; -2 - n without "Dependency n"; -2 - n - count
/// without "Dependency Category n"; n when dependency n is neither present nor provided.
int installPrayDependencies(const std::string& blockName, bool install);

/// The name of the next block of `type` after the block `last` in name order (backwards
/// unless `forward`), wrapping round the ends when `wrap`; empty when there is none.
std::string prayNeighbourBlock(const std::string& type, const std::string& last, bool forward, bool wrap);
