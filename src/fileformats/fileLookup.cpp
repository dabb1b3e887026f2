// Data-file lookup over the file system. The games' data came from a file system that ignores
// letter case, so every lookup here can find a name whatever its case on disk.
#include "fileformats/fileLookup.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

std::map<std::string, std::string> directoryListingCache;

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

void cacheDirectoryListing(const fs::path& directory) {
    // In byte order, so that of two names differing only in case the same one wins every time.
    for (const std::string& name : sortedNames(directory)) {
        fs::path entry = directory / name;
        directoryListingCache[lowerCaseFileName(entry).string()] = entry.string();
    }
}

std::vector<std::string> findFilesByWildcard(const std::string& directory, const std::string& wildcard) {
    directoryListingCache.clear();
    std::string lowerWildcard = toLowerCase(wildcard);
    std::string dir = fs::path(directory).lexically_normal().string();
    if (!pathExists(dir))
        return {};
    cacheDirectoryListing(dir);

    std::vector<std::string> found;
    for (auto it = directoryListingCache.lower_bound(dir); it != directoryListingCache.end(); ++it) {
        const std::string& key = it->first;
        if (key.size() < dir.size() || key.compare(0, dir.size(), dir) != 0)
            break;
        if (key.size() < dir.size() + 2)
            continue;
        std::string relative = toLowerCase(fs::path(key).lexically_relative(dir).string());
        if (wildcardMatches(relative, lowerWildcard))
            found.push_back(it->second);
    }
    return found;
}

std::string findFileIgnoringCase(const fs::path& directory, const std::string& relative) {
    fs::path name(relative);
    fs::path exact = directory / name;
    if (pathExists(exact))
        return exact.string();
    if (name.is_absolute())
        return {};

    fs::path current = directory;
    for (const fs::path& component : name) {
        if (component.empty())
            continue; // a trailing separator
        if (component == "." || component == ".." || pathExists(current / component)) {
            current /= component;
            continue;
        }
        std::string wanted = toLowerCase(component.string());
        std::optional<std::string> match;
        std::error_code ec;
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            std::string candidate = it->path().filename().string();
            if (toLowerCase(candidate) == wanted && (!match || candidate < *match))
                match = candidate;
        }
        if (ec || !match)
            return {};
        current /= *match;
    }
    return current.string();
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
