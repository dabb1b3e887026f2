// The scriptorium: installing, removing and finding event scripts.
#include "caos/Scriptorium.h"

#include "caos/caosScript.h"

// Keeps scripts in a two-level map, by packed classifier and then by event. Adding and removing
// touch one exact classifier, while lookups fall back to wider ones through `lookup` and `find`.
void Scriptorium::addScript(unsigned char family, unsigned char genus, uint16_t species, uint16_t event,
                            std::shared_ptr<script> s) {
    scripts[classifierKey(family, genus, species)][event] = std::move(s);
}

void Scriptorium::delScript(unsigned char family, unsigned char genus, uint16_t species, uint16_t event) {
    auto it = scripts.find(classifierKey(family, genus, species));
    if (it == scripts.end())
        return;
    // Erasing an event that isn't there does nothing; a classifier left without events is then
    // dropped.
    it->second.erase(event);
    if (it->second.empty())
        scripts.erase(it);
}

// The result points into the map, so it holds only until that script's entry is erased.
const std::shared_ptr<script>* Scriptorium::find(uint32_t key, uint16_t event) const {
    auto it = scripts.find(key);
    if (it == scripts.end())
        return nullptr;
    auto found = it->second.find(event);
    return found == it->second.end() ? nullptr : &found->second;
}

const std::shared_ptr<script>* Scriptorium::lookup(unsigned char family, unsigned char genus,
                                                   uint16_t species, uint16_t event) const {
    // Narrowest first, so the most specific script wins: 2, 13, 5 tries (2, 13, 5), (2, 13, 0),
    // (2, 0, 0), (0, 0, 0).
    const uint32_t keys[] = {
        classifierKey(family, genus, species),
        classifierKey(family, genus, 0),
        classifierKey(family, 0, 0),
        classifierKey(0, 0, 0),
    };
    for (uint32_t key : keys) {
        if (auto* s = find(key, event))
            return s;
    }
    return nullptr;
}

std::shared_ptr<script> Scriptorium::getScript(unsigned char family, unsigned char genus, uint16_t species,
                                               uint16_t event) const {
    const std::shared_ptr<script>* s = lookup(family, genus, species, event);
    return s ? *s : nullptr;
}
