// The directory index: listings read once, checked cheaply against the directory's modification
// time, and updated in place when the engine itself changes a directory.
#include "fileformats/directoryIndex.h"

#include "fileformats/fileLookup.h"

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;

namespace {
// A directory path that is its own key: no "." components, doubled or trailing separators.
bool isPlainKey(std::string_view text) {
    auto has = [text](std::string_view piece) { return text.find(piece) != std::string_view::npos; };
    return !text.empty() && text != "." && text.back() != '/' && !text.starts_with("./") &&
           !text.ends_with("/.") && !has("//") && !has("/./");
}

// Paths naming one directory share one key: "." components, doubled and trailing separators go.
// ".." stays, since where it leads depends on links that only the file system resolves.
std::string indexKey(std::string_view directory) {
    if (isPlainKey(directory))
        return std::string(directory);
    fs::path key;
    for (const fs::path& part : fs::path(directory))
        if (!part.empty() && part != ".")
            key /= part;
    if (key.empty() && !directory.empty())
        return ".";
    return key.string();
}

// `path` /= `component`, as a path would do it: a separator goes between unless `path` is empty
// or already ends in one.
void appendComponent(std::string& path, std::string_view component) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += component;
}

std::string joined(std::string path, std::string_view component) {
    appendComponent(path, component);
    return path;
}

// How long after a directory's last change a change may still leave its time stamp as it was.
// File systems that keep whole seconds (two on FAT) give stamps without a fraction; the others
// keep fine stamps that still move only with the system clock's coarse tick, a few milliseconds.
fs::file_time_type::duration settlingTime(fs::file_time_type modified) {
    using namespace std::chrono;
    if (modified.time_since_epoch() % seconds(1) == fs::file_time_type::duration::zero())
        return seconds(2);
    return milliseconds(100);
}
} // namespace

DirectoryIndex& directoryIndex() {
    static DirectoryIndex index;
    return index;
}

const DirectoryIndex::Spelling* DirectoryIndex::Listing::exactly(const std::string& lowerName,
                                                                 std::string_view name) const {
    auto spellings = byLowerName.find(lowerName);
    if (spellings == byLowerName.end())
        return nullptr;
    for (const Spelling& spelling : spellings->second)
        if (spelling.name == name)
            return &spelling;
    return nullptr;
}

void DirectoryIndex::Listing::add(const std::string& name, bool exists) {
    std::vector<Spelling>& spellings = byLowerName[toLowerCase(name)];
    auto at = std::lower_bound(spellings.begin(), spellings.end(), name,
                               [](const Spelling& s, const std::string& n) { return s.name < n; });
    if (at != spellings.end() && at->name == name)
        at->exists = exists;
    else
        spellings.insert(at, Spelling{name, exists});
}

bool DirectoryIndex::Listing::remove(const std::string& name) {
    auto spellings = byLowerName.find(toLowerCase(name));
    if (spellings == byLowerName.end())
        return false;
    std::vector<Spelling>& list = spellings->second;
    auto at = std::find_if(list.begin(), list.end(), [&name](const Spelling& s) { return s.name == name; });
    if (at == list.end())
        return false;
    list.erase(at);
    if (list.empty())
        byLowerName.erase(spellings);
    return true;
}

void DirectoryIndex::read(Listing& listing, const std::string& directory) {
    reads++;
    Listing fresh;
    fresh.checkedTick = tick;
    // The clock is read before the directory, so that whatever changes after the listing began
    // carries a later stamp once the listing is final.
    const fs::file_time_type started = fs::file_time_type::clock::now();
    std::error_code timeError;
    fresh.modified = fs::last_write_time(directory, timeError);
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            std::error_code ec;
            bool exists = !entry.is_symlink(ec) || fs::exists(entry.status(ec));
            fresh.add(entry.path().filename().string(), exists);
        }
        fresh.state = Listing::State::listed;
        fresh.final = !timeError && fresh.modified + settlingTime(fresh.modified) < started;
    } catch (const fs::filesystem_error&) {
        fresh.byLowerName.clear();
        if (pathExists(directory)) {
            fresh.state = Listing::State::unlistable;
            fresh.error = std::current_exception();
        } else {
            fresh.state = Listing::State::missing;
        }
    }
    listing = std::move(fresh);
}

DirectoryIndex::Listing& DirectoryIndex::listingOf(const std::string& directory, bool reread, bool& fresh) {
    std::string normalised;
    std::string_view key = directory;
    if (!isPlainKey(directory)) {
        normalised = indexKey(directory);
        key = normalised;
    }
    auto it = listings.find(key);
    fresh = it == listings.end() || reread;
    if (it == listings.end())
        it = listings.emplace(std::string(key), Listing{}).first;
    if (fresh)
        read(it->second, directory);
    return it->second;
}

bool DirectoryIndex::refresh(Listing& listing, const std::string& directory) {
    if (inTick && listing.checkedTick == tick)
        return false;
    listing.checkedTick = tick;
    if (listing.state == Listing::State::listed && listing.final) {
        std::error_code ec;
        if (fs::last_write_time(directory, ec) == listing.modified && !ec)
            return false;
    } else if (listing.state == Listing::State::missing && !pathExists(directory)) {
        return false;
    }
    read(listing, directory);
    return true;
}

bool DirectoryIndex::isDirectory(const std::string& directory, bool reread) {
    bool fresh = false;
    Listing& listing = listingOf(directory, reread, fresh);
    if (listing.state != Listing::State::listed && !fresh)
        refresh(listing, directory);
    switch (listing.state) {
    case Listing::State::listed: return true;
    case Listing::State::missing: return false;
    case Listing::State::unlistable: break;
    }
    std::error_code ec;
    return fs::is_directory(directory, ec);
}

DirectoryIndex::Step DirectoryIndex::find(const std::string& directory, std::string_view name, bool reread) {
    bool fresh = false;
    Listing& listing = listingOf(directory, reread, fresh);
    const std::string lowerName = toLowerCase(std::string(name));
    auto exactHere = [&] {
        // A directory that cannot be listed still answers for one exact name.
        if (listing.state != Listing::State::listed)
            return pathExists(joined(directory, name));
        const Spelling* spelling = listing.exactly(lowerName, name);
        return spelling && spelling->exists;
    };
    if (exactHere() || (!fresh && refresh(listing, directory) && exactHere()))
        return {std::string(name), true};
    if (listing.state != Listing::State::listed)
        return {};
    auto spellings = listing.byLowerName.find(lowerName);
    if (spellings == listing.byLowerName.end())
        return {};
    return {spellings->second.front().name, false};
}

std::string DirectoryIndex::walk(const fs::path& directory, const std::string& name, bool reread) {
    std::string current = directory.native();
    // Whether the name exists exactly as given, in which case it is given back as joined.
    bool exact = true;
    for (size_t start = 0; start < name.size();) {
        size_t end = std::min(name.find('/', start), name.size());
        std::string_view component(name.data() + start, end - start);
        start = end + 1;
        if (component.empty())
            continue; // a doubled or trailing separator
        if (component == "." || component == "..") {
            exact = exact && isDirectory(current, reread);
            appendComponent(current, component);
            continue;
        }
        Step step = find(current, component, reread);
        if (step.spelling.empty())
            return {};
        exact = exact && step.exact;
        appendComponent(current, step.spelling);
    }
    // A name ending in a separator (or no name at all) exists only as a directory.
    if (exact && (name.empty() || name.back() == '/'))
        exact = isDirectory(current, reread);
    return exact ? (directory / name).string() : current;
}

std::string DirectoryIndex::findIgnoringCase(const fs::path& directory, const std::string& relative) {
    // Absolute, as a path would say: it begins at the root.
    if (!relative.empty() && relative.front() == '/') {
        fs::path exact = directory / relative;
        return pathExists(exact) ? exact.string() : std::string();
    }
    std::string found = walk(directory, relative, false);
    std::error_code ec;
    if (found.empty() || fs::exists(fs::symlink_status(found, ec)))
        return found;
    // Removed behind the index's back: every directory on the way is listed again.
    return walk(directory, relative, true);
}

std::vector<std::string> DirectoryIndex::matching(const fs::path& directory, std::string_view lowerWildcard) {
    bool fresh = false;
    Listing& listing = listingOf(directory.native(), false, fresh);
    if (!fresh)
        refresh(listing, directory.native());
    if (listing.state == Listing::State::missing)
        return {};
    if (listing.state == Listing::State::unlistable)
        std::rethrow_exception(listing.error);

    // As the listing this index replaced did: when the directory is spelt with a trailing
    // separator, names of one byte are left out.
    const std::string& spelt = directory.native();
    const size_t shortest = !spelt.empty() && spelt.back() == fs::path::preferred_separator ? 2 : 1;
    std::vector<std::string> found;
    for (const auto& [lowerName, spellings] : listing.byLowerName)
        if (lowerName.size() >= shortest && wildcardMatches(lowerName, lowerWildcard))
            found.push_back((directory / spellings.back().name).string());
    return found;
}

void DirectoryIndex::noteChanged(const fs::path& path) {
    fs::path changed(indexKey(path.native()));
    // Read afresh on its next use, should it be a directory that was listed.
    listings.erase(changed.native());
    for (;;) {
        const std::string name = changed.filename().string();
        if (name.empty() || name == "." || name == "..")
            return;
        fs::path parent = changed.has_parent_path() ? changed.parent_path() : fs::path(".");
        auto it = listings.find(indexKey(parent.native()));
        if (it != listings.end()) {
            Listing& listing = it->second;
            if (listing.state != Listing::State::listed) {
                listings.erase(it);
            } else {
                const bool had = listing.remove(name);
                std::error_code ec;
                const bool there = fs::exists(fs::symlink_status(changed, ec));
                if (there)
                    listing.add(name, pathExists(changed));
                // Directories further up changed only when this one is new in its parent.
                if (had || !there)
                    return;
            }
        }
        changed = parent;
    }
}
