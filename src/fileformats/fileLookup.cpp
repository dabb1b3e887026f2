// Data-file lookup over the file system. The games' data came from a file system that ignores
// letter case, so every lookup here can find a name whatever its case on disk.
#include "fileformats/fileLookup.h"

#include "fileformats/directoryIndex.h"

#include <algorithm>

namespace fs = std::filesystem;

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool fileExists(const std::string& path) {
    return pathExists(fs::path(path));
}

std::string toLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

fs::path lowerCaseFileName(const fs::path& path) {
    return path.parent_path() / toLowerCase(path.filename().string());
}

bool wildcardMatches(std::string_view name, std::string_view wildcard) {
    // Greedy matching that remembers only the latest star: when a literal stretch fails, that
    // star takes one more byte and the stretch after it is tried again. Earlier stars never
    // need to be revisited, since the latest one can absorb whatever they would have taken.
    size_t n = 0, w = 0;
    size_t star = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (w < wildcard.size() && wildcard[w] == '*') {
            star = w++;
            starName = n;
        } else if (w < wildcard.size() && (wildcard[w] == '?' || wildcard[w] == name[n])) {
            w++;
            n++;
        } else if (star != std::string_view::npos) {
            w = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (w < wildcard.size() && wildcard[w] == '*')
        w++;
    return w == wildcard.size();
}

std::vector<std::string> sortedNames(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> findFilesByWildcard(const std::string& directory, const std::string& wildcard) {
    return directoryIndex().matching(fs::path(directory).lexically_normal(), toLowerCase(wildcard));
}

std::string findFileIgnoringCase(const fs::path& directory, const std::string& relative) {
    return directoryIndex().findIgnoringCase(directory, relative);
}

namespace {
// Names of data files come from scripts and data files: they may not climb out of the data
// directories, nor name a place outside them.
bool staysInsideDataDirectory(const std::string& name) {
    fs::path path(name);
    if (path.has_root_path())
        return false;
    for (const fs::path& part : path) {
        if (part == "..")
            return false;
    }
    return true;
}
} // namespace

std::string findFileInDataDirectories(const std::vector<fs::path>& dataDirectories, const std::string& name) {
    if (!staysInsideDataDirectory(name))
        return {};
    for (auto dir = dataDirectories.rbegin(); dir != dataDirectories.rend(); ++dir) {
        std::string found = findFileIgnoringCase(*dir, name);
        if (!found.empty())
            return found;
    }
    return {};
}

std::vector<std::string> findFilesInDataDirectories(const std::vector<fs::path>& dataDirectories,
                                                    const std::string& subdirectory,
                                                    const std::string& wildcard) {
    std::vector<std::string> found;
    if (!staysInsideDataDirectory(subdirectory))
        return found;
    for (auto dir = dataDirectories.rbegin(); dir != dataDirectories.rend(); ++dir) {
        std::string subdir = findFileIgnoringCase(*dir, subdirectory);
        if (subdir.empty())
            continue;
        std::vector<std::string> matches = findFilesByWildcard(subdir, wildcard);
        found.insert(found.end(), matches.begin(), matches.end());
    }
    return found;
}
