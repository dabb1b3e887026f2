// The store of installed event scripts, keyed by agent classifier and event number. It lives
// with the language, whose compiler installs into it; the world looks its scripts up here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class script;

/// Event scripts by classifier (family, genus, species) and event number. A script is
/// shared: replacing or deleting it does not disturb a machine still running it.
class Scriptorium {
public:
    /// Stores the script, replacing any script installed under the same classifier and event.
    void addScript(unsigned char family, unsigned char genus, uint16_t species, uint16_t event,
                   std::shared_ptr<script> s);
    /// Removes the script installed under exactly this classifier and event, if there is one.
    void delScript(unsigned char family, unsigned char genus, uint16_t species, uint16_t event);
    /// The script for the event under (family, genus, species), else (family, genus, 0), else
    /// (family, 0, 0), else (0, 0, 0); null when none of them has one. Never changes the store.
    std::shared_ptr<script> getScript(unsigned char family, unsigned char genus, uint16_t species,
                                      uint16_t event) const;
    /// Whether `getScript` would find one; it copies no script pointer.
    bool hasScript(unsigned char family, unsigned char genus, uint16_t species, uint16_t event) const {
        return lookup(family, genus, species, event) != nullptr;
    }

private:
    // family in bits 0-7, genus in bits 8-15, species in bits 16-31
    static uint32_t classifierKey(unsigned char family, unsigned char genus, uint16_t species) {
        return static_cast<uint32_t>(family) | static_cast<uint32_t>(genus) << 8 |
               static_cast<uint32_t>(species) << 16;
    }
    const std::shared_ptr<script>* find(uint32_t key, uint16_t event) const;
    // The script `getScript` gives, in place; null for none.
    const std::shared_ptr<script>* lookup(unsigned char family, unsigned char genus, uint16_t species,
                                          uint16_t event) const;

    // A classifier's entry exists only while it holds at least one script.
    std::map<uint32_t, std::map<uint16_t, std::shared_ptr<script>>> scripts;
};
