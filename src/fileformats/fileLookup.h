// Data-file lookup: existence tests, single files found without regard to letter case,
// and wildcard listings of one directory. The last two are answered from the process-wide
// directory index (directoryIndex.h), which lists each directory once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// True when anything (file, directory or other) exists at the path; a failing query counts as absent.
bool fileExists(const std::string& path);
bool pathExists(const std::filesystem::path& path);

/// The names of a directory's entries in byte order, so nothing depends on the file system's order.
std::vector<std::string> sortedNames(const std::filesystem::path& directory);

/// ASCII letters A-Z become a-z; every other byte stays.
std::string toLowerCase(std::string text);
/// The path with only its last component lower-cased.
std::filesystem::path lowerCaseFileName(const std::filesystem::path& path);
/// Whether the whole name matches the wildcard: "*" matches any run of bytes, "?" any one byte,
/// every other byte only itself (compared as written). Never recurses, and takes at most
/// name length x wildcard length steps, whatever the pattern.
bool wildcardMatches(std::string_view name, std::string_view wildcard);

/// The paths, spelt as on disk, of the directory's entries (subdirectories included) whose names match
/// the wildcard without regard to ASCII case, in byte order of the lower-cased names; of names that
/// differ only in case, the byte-largest spelling. A missing directory gives an empty list; one that
/// exists but cannot be listed throws the file-system error.
std::vector<std::string> findFilesByWildcard(const std::string& directory, const std::string& wildcard);

/// The path of `relative` below `directory`: the exact name when it exists, otherwise the name found
/// component by component without regard to ASCII case (the byte-smallest spelling when several
/// match). Empty when there is none.
std::string findFileIgnoringCase(const std::filesystem::path& directory, const std::string& relative);

/// The first data directory, from the last back to the first, that holds `name`; empty when none does.
std::string findFileInDataDirectories(const std::vector<std::filesystem::path>& dataDirectories,
                                      const std::string& name);
/// Every match of `wildcard` in `subdirectory` of each data directory, the last directory's first.
std::vector<std::string> findFilesInDataDirectories(const std::vector<std::filesystem::path>& dataDirectories,
                                                    const std::string& subdirectory,
                                                    const std::string& wildcard);
