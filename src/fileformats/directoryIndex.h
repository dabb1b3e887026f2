// The directory index: each directory the lookups touch is listed once and kept in memory, so
// that single-file lookups (misses above all) and wildcard listings need no listing of their own.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Listings of directories, keyed by path, answering the case-insensitive lookups of
/// fileLookup.h from memory. It stays true in three ways:
/// - the engine reports every file or directory it writes, creates or removes
///   (`noteChanged`), and the listing is updated at once;
/// - a name not found under its own spelling, and every wildcard listing, first compare the
///   directory's modification time with the one it had when listed, and list it again when it
///   moved. During a world tick (`beginTick` to `endTick`) each directory is checked so at most
///   once; outside ticks (start-up, tools, between ticks) on every such lookup. A listing taken
///   within the time stamps' granularity of the directory's last change is not final: every
///   check lists it again, so a change in that same instant is not missed;
/// - a name found is confirmed with one status query of its path (what the exact test always
///   cost); when it has gone, the directories on its way are listed again and the lookup is
///   answered afresh, so a file removed outside the engine is never given out.
/// A wildcard listing may still hold a file removed outside the engine since the directory was
/// last checked, until the next check. Main thread only.
class DirectoryIndex {
public:
    /// `relative` below `directory`: the exact name when it exists, otherwise the name found
    /// component by component without regard to ASCII case, the byte-smallest spelling when
    /// several match. Empty when there is none.
    std::string findIgnoringCase(const std::filesystem::path& directory, const std::string& relative);
    /// The paths (`directory` joined with the name as listed) of the entries whose lower-cased
    /// names match `lowerWildcard`, in byte order of the lower-cased names; of names differing
    /// only in case, the byte-largest spelling. Empty for a missing directory; throws the
    /// file-system error for one that exists but cannot be listed.
    std::vector<std::string> matching(const std::filesystem::path& directory, std::string_view lowerWildcard);

    /// The engine wrote, created or removed `path`: its directory's listing (and those of
    /// directories above it that were made with it) take it in or drop it now.
    void noteChanged(const std::filesystem::path& path);
    /// A world tick begins: until `endTick`, each directory's modification time is checked at
    /// most once.
    void beginTick() {
        tick++;
        inTick = true;
    }
    void endTick() { inTick = false; }

    /// How many times a directory has been listed; lets a benchmark check that its lookups were
    /// answered from memory.
    uint64_t listingsRead() const { return reads; }

private:
    struct Spelling {
        std::string name;
        /// False for a symbolic link to nothing: such a name is not an exact match.
        bool exists;
    };
    struct Listing {
        enum class State { missing, listed, unlistable };
        State state = State::missing;
        /// Lower-cased name to every spelling of it, in byte order.
        std::map<std::string, std::vector<Spelling>, std::less<>> byLowerName;
        /// Why a directory that exists could not be listed.
        std::exception_ptr error;
        std::filesystem::file_time_type modified{};
        /// Whether a change after the listing is sure to move `modified`.
        bool final = false;
        uint64_t checkedTick = 0;

        const Spelling* exactly(const std::string& lowerName, std::string_view name) const;
        void add(const std::string& name, bool exists);
        /// Whether `name` was there.
        bool remove(const std::string& name);
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct Step {
        std::string spelling;
        bool exact;
    };

    /// The listing of `directory`, read now when it never was or when `reread` (then `fresh`).
    Listing& listingOf(const std::string& directory, bool reread, bool& fresh);
    void read(Listing& listing, const std::string& directory);
    /// Lists the directory again when it may have changed since it was listed; true when it did.
    bool refresh(Listing& listing, const std::string& directory);
    bool isDirectory(const std::string& directory, bool reread);
    /// The spelling of `name` in `directory`, exact or ignoring case; empty when there is none.
    Step find(const std::string& directory, std::string_view name, bool reread);
    /// `findIgnoringCase` for a relative name, from the listings as they are, or with every
    /// directory on the way listed afresh when `reread`.
    std::string walk(const std::filesystem::path& directory, const std::string& name, bool reread);

    std::unordered_map<std::string, Listing, KeyHash, std::equal_to<>> listings;
    uint64_t tick = 0;
    bool inTick = false;
    uint64_t reads = 0;
};

/// The process-wide index that the lookups of fileLookup.h use.
DirectoryIndex& directoryIndex();

/// Marks a world tick for the process-wide index while it lives.
class DirectoryIndexTick {
public:
    DirectoryIndexTick() { directoryIndex().beginTick(); }
    ~DirectoryIndexTick() { directoryIndex().endTick(); }
    DirectoryIndexTick(const DirectoryIndexTick&) = delete;
    DirectoryIndexTick& operator=(const DirectoryIndexTick&) = delete;
};
