// Catalogue reading, agent categories and the engine queries.
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/Agent.h"
#include "world/World.h"

#include <string>
#include <vector>

namespace {
// The string at `offset` of a tag's strings.
std::string tagString(const std::vector<std::string>& t, int32_t offset) {
    caos_assert(offset >= 0);
    caos_assert((unsigned int)offset < t.size());
    return t[static_cast<size_t>(offset)];
}
} // namespace

/// READ: a string of a catalogue tag, counted from 0.
void v_READ(caosVM& vm) {
    int32_t offset = vm.popInt();
    std::string tag = vm.popString();
    caos_assert(catalogue.hasTag(tag));
    vm.setResult(caosVar(tagString(catalogue.getTag(tag), offset)));
}

/// REAN: the number of strings of a tag, 0 for a missing one.
void v_REAN(caosVM& vm) {
    std::string tag = vm.popString();
    int32_t count = catalogue.hasTag(tag) ? static_cast<int32_t>(catalogue.getTag(tag).size()) : 0;
    vm.setResult(caosVar(count));
}

void v_REAQ(caosVM& vm) {
    std::string tag = vm.popString();
    vm.setResult(caosVar(int32_t(catalogue.hasTag(tag) ? 1 : 0)));
}

/// REAF: reads the catalogue again from scratch, so tags no file defines any more are gone.
void c_REAF(caosVM&) {
    catalogue.reset();
    world.readCatalogueDirs();
}

/// WILD: a string of the tag for the classifier, or of its fall-back with zeroed numbers.
void v_WILD(caosVM& vm) {
    int32_t offset = vm.popInt();
    std::string tag = vm.popString();
    int32_t species = vm.popInt();
    int32_t genus = vm.popInt();
    int32_t family = vm.popInt();
    std::string searchstring = catalogue.findWildcardTag(tag, family, genus, species);
    caos_assert(searchstring.size());
    vm.setResult(caosVar(tagString(catalogue.getTag(searchstring), offset)));
}

void v_CATA(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).category));
}

void v_CATI(caosVM& vm) {
    int32_t species = vm.popInt();
    int32_t genus = vm.popInt();
    int32_t family = vm.popInt();
    vm.setResult(caosVar(
        int32_t(world.findCategory(static_cast<unsigned char>(family), static_cast<unsigned char>(genus),
                                   static_cast<uint16_t>(species)))));
}

/// CATX: the name of a category; any number without one gives the empty string.
void v_CATX(caosVM& vm) {
    int32_t category = vm.popInt();
    caos_assert(catalogue.hasTag("Agent Categories"));
    const std::vector<std::string>& names = catalogue.getTag("Agent Categories");
    std::string name;
    if (category >= 0 && static_cast<size_t>(category) < names.size())
        name = names[static_cast<size_t>(category)];
    vm.setResult(caosVar(std::move(name)));
}

/// CATO: sets TARG's category; -1 derives it from the classifier again. Any other number is
/// taken as it is.
void c_CATO(caosVM& vm) {
    int32_t category = vm.popInt();
    Agent& targ = liveTarg(vm);
    if (category == -1)
        category = world.findCategory(targ.family, targ.genus, targ.species);
    targ.category = category;
}

void v_GNAM(caosVM& vm) {
    vm.setResult(caosVar(std::string(engine.gamename)));
}

/// MODU: the render backend and the audio backend the engine starts.
void v_MODU(caosVM& vm) {
    vm.setResult(caosVar(engine.preferredbackend + ", " + engine.preferredaudiobackend));
}

void v_UFOS(caosVM& vm) {
    vm.setResult(caosVar("some random platform"));
}

/// EGGL: with more norns than this in the world, eggs do not hatch.
void v_EGGL(caosVM& vm) {
    vm.setResult(caosVar(int32_t(16)));
}

/// HATL: with more norns than this in the world, the hatchery shuts down.
void v_HATL(caosVM& vm) {
    vm.setResult(caosVar(int32_t(12)));
}
