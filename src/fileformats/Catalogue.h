// Catalogue files, the games' tables of named text, and the process-wide catalogue they are read into.
#pragma once

#include <filesystem>
#include <istream>
#include <map>
#include <string>
#include <vector>

/// Tag name to its list of strings, in file order. A later definition of a tag replaces the earlier.
class Catalogue {
public:
    bool hasTag(const std::string& tag) const { return data.find(tag) != data.end(); }
    /// The tag's strings; callers test `hasTag` first (a missing tag throws `creaturesException`).
    const std::vector<std::string>& getTag(const std::string& tag) const;

    /// Reads one catalogue file; a syntax error is reported on the error stream and ends that file
    /// only, keeping the tags read before it. A file that cannot be opened adds nothing.
    void addFile(const std::filesystem::path& path);
    /// Reads the directory's ".catalogue" files for one language, in byte order of their names:
    /// "name-xx.catalogue" only for language xx, and "name.catalogue" unless "name-<language>.catalogue"
    /// stands beside it.
    void readDirectory(const std::filesystem::path& directory, const std::string& language);
    /// Parses the whole stream; throws `catalogueException` on a syntax error.
    void parseStream(std::istream& in);
    /// The override flag and the declared count of an ARRAY are accepted and not used.
    void setTag(const std::string& name, bool override, int count, std::vector<std::string> values);
    void reset() { data.clear(); }

    /// The first string of "Agent Help <family> <genus> <species>", or empty.
    std::string getAgentHelp(int family, int genus, int species) const;
    /// The first existing tag of tag + " f g s", then with species 0, genus 0 and family 0, or empty.
    std::string findWildcardTag(const std::string& tag, int family, int genus, int species) const;

private:
    std::map<std::string, std::vector<std::string>> data;
};

/// The single catalogue of the running engine.
extern Catalogue catalogue;
