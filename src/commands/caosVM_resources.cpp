// PRAY resource commands: installing agents and files from PRAY blocks, browsing and reading the
// block index, and the PRAY and NET: commands that only give fixed answers.
#include "commands/prayInstall.h"

#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "fileformats/directoryIndex.h"
#include "fileformats/prayManager.h"
#include "world/World.h"

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using prayBlockIndex = std::map<std::string, std::unique_ptr<prayBlock>>;

/// A name that stands for exactly one file inside its directory: not empty, not "." or "..",
/// and free of separators, drive colons and zero bytes.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos;
}

/// The agent block an install works on, its tags parsed; a missing block is a failed check.
prayBlock& agentBlock(const std::string& name, const char* file, int line) {
    prayBlockIndex::iterator i = world.praymanager.blocks.find(name);
    if (i == world.praymanager.blocks.end())
        throwCaosAssertion("i != world.praymanager->blocks.end()", file, line);
    i->second->parseTags();
    return *i->second;
}

/// Writes the block's data to the path; false when the file cannot be created or fully written.
bool writeBlockData(const prayBlock& block, const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(block.buffer.data()),
              static_cast<std::streamsize>(block.buffer.size()));
    out.close();
    return !out.fail();
}

/// A machine from the world's pool for an installation script, handed back on every way out.
class installMachine {
public:
    installMachine() : machine(world.takeVM(nullptr)) {}
    ~installMachine() { world.returnVM(machine); }
    installMachine(const installMachine&) = delete;
    installMachine& operator=(const installMachine&) = delete;
    caosVM* operator->() const { return machine; }

private:
    caosVM* machine;
};

} // namespace

bool installPrayFile(const std::string& name, int category, bool install) {
    std::string directory = prayInstallDirectory(category);
    caos_assert(!directory.empty());

    // The install directory itself is made even in test mode; its parents must exist.
    // Without its trailing "/", so that a file in the way is seen as one.
    fs::path dir = fs::path(world.getUserDataDirectory()) / fs::path(directory).parent_path();
    if (!fs::exists(dir)) {
        fs::create_directory(dir);
        directoryIndex().noteChanged(dir);
    }
    caos_assert(fs::exists(dir) && fs::is_directory(dir));

    if (!isPlainFileName(name))
        return false;
    fs::path target = dir / name;
    if (fs::exists(target))
        return true;
    if (!world.findDataFile(directory + name).empty())
        return true;

    prayBlockIndex::iterator i = world.praymanager.blocks.find(name);
    if (i == world.praymanager.blocks.end()) {
        std::cout << "PRAY FILE: couldn't find block " << name << std::endl;
        return false;
    }
    prayBlock& block = *i->second;
    if (block.type != "FILE") {
        std::cout << "PRAY FILE: block " << name << " is " << block.type << " not FILE" << std::endl;
        return false;
    }
    if (!install)
        return true;

    block.load();
    bool written = writeBlockData(block, target);
    if (!written) {
        // A half-written file would pass for an installed one next time.
        std::error_code ignored;
        fs::remove(target, ignored);
    }
    directoryIndex().noteChanged(target);
    if (!written)
        return false;
    if (category == 7)
        catalogue.addFile(target);
    return true;
}

int installPrayDependencies(const std::string& blockName, bool install) {
    prayBlock& block = agentBlock(blockName, __FILE__, __LINE__);
    const auto& integers = block.integerValues;
    const auto& strings = block.stringValues;

    auto j = integers.find("Agent Type");
    if (j != integers.end())
        caos_assert(j->second == 0);

    auto countTag = integers.find("Dependency Count");
    if (countTag == integers.end())
        return -2;
    int32_t nodeps = static_cast<int32_t>(countTag->second);
    caos_assert(nodeps >= 0);

    for (int32_t n = 1; n <= nodeps; n++) {
        auto categoryTag = integers.find(fmt::format("Dependency Category {}", n));
        if (categoryTag == integers.end())
            return -2 - n - nodeps;
        int32_t depcat = static_cast<int32_t>(categoryTag->second);
        caos_assert(depcat >= 0 && depcat <= 11);
        auto nameTag = strings.find(fmt::format("Dependency {}", n));
        if (nameTag == strings.end())
            return -2 - n;
        if (!installPrayFile(nameTag->second, depcat, install))
            return n;
    }
    return 0;
}

std::string prayNeighbourBlock(const std::string& type, const std::string& last, bool forward, bool wrap) {
    const prayBlockIndex& blocks = world.praymanager.blocks;
    const prayBlock* first = nullptr;
    bool lastVisited = false;
    auto visit = [&](const prayBlock& block) -> bool {
        if (block.type != type)
            return false;
        if (lastVisited)
            return true;
        if (!first)
            first = &block;
        if (block.name == last)
            lastVisited = true;
        return false;
    };
    if (forward) {
        for (auto i = blocks.begin(); i != blocks.end(); ++i)
            if (visit(*i->second))
                return i->second->name;
    } else {
        for (auto i = blocks.rbegin(); i != blocks.rend(); ++i)
            if (visit(*i->second))
                return i->second->name;
    }
    if (!first)
        return "";
    if (lastVisited && !wrap)
        return "";
    return first->name;
}

// Installing.

/// PRAY FILE (integer) name category install: 0 when the file is present afterwards, else 1.
void v_PRAY_FILE(caosVM& vm) {
    int32_t install = vm.popInt();
    int32_t category = vm.popInt();
    // The table declares a number here, but the games pass the file name.
    std::string name = vm.popString();
    vm.setResult(caosVar(installPrayFile(name, category, install != 0) ? 0 : 1));
}

/// PRAY DEPS (integer) agent install: the dependency code of the agent block.
void v_PRAY_DEPS(caosVM& vm) {
    int32_t install = vm.popInt();
    std::string name = vm.popString();
    vm.setResult(caosVar(installPrayDependencies(name, install != 0)));
}

/// PRAY INJT (integer) agent install report: installs the dependencies, then compiles each
/// "Script n" tag with a compiler of its own and runs its installation script. 0 done; -1 a
/// script tag missing; -2 a script failed; -3 a dependency code or no "Script Count".
void v_PRAY_INJT(caosVM& vm) {
    varParam report(vm);
    bool install = vm.popInt() != 0;
    std::string name = vm.popString();

    int code = installPrayDependencies(name, install);
    if (code != 0) {
        *report = caosVar(code);
        vm.setResult(caosVar(-3));
        return;
    }

    prayBlock& block = agentBlock(name, __FILE__, __LINE__);
    auto countTag = block.integerValues.find("Script Count");
    if (countTag == block.integerValues.end()) {
        vm.setResult(caosVar(-3));
        return;
    }
    int32_t noscripts = static_cast<int32_t>(countTag->second);
    caos_assert(noscripts >= 0);

    for (int32_t n = 1; n <= noscripts; n++) {
        std::string key = fmt::format("Script {}", n);
        auto scriptTag = block.stringValues.find(key);
        if (scriptTag == block.stringValues.end()) {
            *report = caosVar(key);
            vm.setResult(caosVar(-1));
            return;
        }
        if (!install)
            continue;
        std::string scriptName = name + " - PRAY " + key;
        try {
            installMachine machine;
            caosCompiler compiler(engine.gametype, scriptName);
            std::istringstream in(scriptTag->second);
            compiler.parse(in);
            compiler.installScripts();
            machine->resetCore();
            machine->runEntirely(compiler.installer);
        } catch (const caosException& e) {
            std::cerr << "PRAY INJT caught exception trying to inject " << scriptName << ": " << e.describe()
                      << std::endl;
            *report = caosVar(key + " error: " + e.what());
            vm.setResult(caosVar(-2));
            return;
        } catch (const std::exception& e) {
            std::cerr << "PRAY INJT caught exception trying to inject " << scriptName << ": " << e.what()
                      << std::endl;
            *report = caosVar(key + " error: " + e.what());
            vm.setResult(caosVar(-2));
            return;
        }
    }
    vm.setResult(caosVar(0));
}

// Reading the index.

namespace {

/// The block of an AGTI or AGTS lookup, tags parsed; a missing block is a failed check.
prayBlock& taggedBlock(const std::string& name, int line) {
    return agentBlock(name, __FILE__, line);
}

} // namespace

/// PRAY AGTI (integer) resource tag default: the integer tag, else the default.
void v_PRAY_AGTI(caosVM& vm) {
    int32_t fallback = vm.popInt();
    std::string tag = vm.popString();
    std::string resource = vm.popString();
    prayBlock& block = taggedBlock(resource, __LINE__);
    auto i = block.integerValues.find(tag);
    vm.setResult(caosVar(i == block.integerValues.end() ? fallback : static_cast<int32_t>(i->second)));
}

/// PRAY AGTS (string) resource tag default: the string tag, else the default.
void v_PRAY_AGTS(caosVM& vm) {
    std::string fallback = vm.popString();
    std::string tag = vm.popString();
    std::string resource = vm.popString();
    prayBlock& block = taggedBlock(resource, __LINE__);
    auto i = block.stringValues.find(tag);
    vm.setResult(caosVar(i == block.stringValues.end() ? fallback : i->second));
}

/// PRAY COUN (integer) type: the number of blocks of the type.
void v_PRAY_COUN(caosVM& vm) {
    std::string type = vm.popString();
    int32_t count = 0;
    for (const auto& entry : world.praymanager.blocks)
        if (entry.second->type == type)
            count++;
    vm.setResult(caosVar(count));
}

/// PRAY TEST (integer) resource: 0 no such block, 1 loaded, 2 on disk, 3 on disk compressed.
void v_PRAY_TEST(caosVM& vm) {
    std::string name = vm.popString();
    auto i = world.praymanager.blocks.find(name);
    int32_t answer = 0;
    if (i != world.praymanager.blocks.end())
        answer = i->second->isLoaded ? 1 : i->second->isCompressed ? 3 : 2;
    vm.setResult(caosVar(answer));
}

namespace {

void neighbourBlock(caosVM& vm, bool forward, bool wrap) {
    std::string last = vm.popString();
    std::string type = vm.popString();
    vm.setResult(caosVar(prayNeighbourBlock(type, last, forward, wrap)));
}

} // namespace

/// PRAY NEXT (string) type last: the block of the type after last, wrapping round.
void v_PRAY_NEXT(caosVM& vm) {
    neighbourBlock(vm, true, true);
}

/// PRAY PREV (string) type last: the block of the type before last, wrapping round.
void v_PRAY_PREV(caosVM& vm) {
    neighbourBlock(vm, false, true);
}

/// PRAY FORE (string) type last: the block of the type after last, or "".
void v_PRAY_FORE(caosVM& vm) {
    neighbourBlock(vm, true, false);
}

/// PRAY BACK (string) type last: the block of the type before last, or "".
void v_PRAY_BACK(caosVM& vm) {
    neighbourBlock(vm, false, false);
}

/// PRAY REFR: rebuilds the block index from the PRAY files; every block starts unloaded again.
void c_PRAY_REFR(caosVM&) {
    world.praymanager.update();
}

/// PRAY GARB force: blocks stay in memory once loaded.
void c_PRAY_GARB(caosVM& vm) {
    vm.popInt();
}

// Fixed answers: the engine neither exports, imports, deletes nor writes PRAY files.

/// PRAY EXPO (integer) chunk: always 0.
void v_PRAY_EXPO(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(0));
}

/// PRAY IMPO (integer) moniker actually_do_it keep_file: always 4.
void v_PRAY_IMPO(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popString();
    vm.setResult(caosVar(4));
}

/// PRAY KILL (integer) resource: always 0; no file is deleted.
void v_PRAY_KILL(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(0));
}

/// PRAY MAKE (integer) journal_spot journal_name pray_spot pray_name report: always 1.
void v_PRAY_MAKE(caosVM& vm) {
    varParam report(vm);
    vm.popString();
    vm.popInt();
    vm.popString();
    vm.popInt();
    *report = caosVar(std::string("hat u"));
    vm.setResult(caosVar(1));
}

/// NET: MAKE (integer) journal_spot journal_name user report: always 1.
void v_NET_MAKE(caosVM& vm) {
    varParam report(vm);
    vm.popString();
    // The table declares a number here, but the games pass the journal name.
    vm.popString();
    vm.popInt();
    *report = caosVar(std::string("Networking unsupported."));
    vm.setResult(caosVar(1));
}
