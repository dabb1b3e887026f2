// The world command tests' helpers: CAOS run on the world's machines with an owner and TARG
// chosen by the test, and a data directory of the test's own.
#pragma once

#include "world/worldFixture.h"

#include "support/tempDir.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace worldtest {

/// Compiles `text` in the game's dialect, installs its event scripts and runs its installation
/// script on a machine from the world's pool owned by `owner`, with TARG `targ` (the owner when
/// null). Gives what the script wrote to `out` (a stream of its own when null), or
/// "### EXCEPTION: " + the error message. With `lend` false the machine has no output stream.
/// `it` is the script's _IT_.
inline std::string runOnWorld(const std::string& text, Agent* owner = nullptr, Agent* targ = nullptr,
                              bool lend = true, Agent* it = nullptr) {
    std::ostringstream out;
    caosVM* vm = world.takeVM(owner);
    if (targ)
        vm->setTarg(AgentRef(targ));
    vm->_it_ = AgentRef(it);
    std::string result;
    try {
        caosCompiler compiler(engine.gametype, "test.cos");
        std::istringstream in(text);
        compiler.parse(in);
        compiler.installScripts();
        if (lend)
            vm->setOutputStream(&out);
        vm->runEntirely(compiler.installer);
        result = out.str();
    } catch (std::exception& e) {
        result = std::string("### EXCEPTION: ") + e.what();
    }
    vm->setOutputStream(nullptr);
    world.returnVM(vm);
    return result;
}

inline bool startsWith(const std::string& text, const std::string& prefix) {
    return text.starts_with(prefix);
}

/// One script and what it writes, or the start of its error message after "### EXCEPTION: ".
struct commandCase {
    const char* text;
    const char* expected;
};

/// A world test with a data directory of its own (the user data directory).
class WorldCommandTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        world.dataDirectories = {dataDir.path};
    }

    /// Runs every case without owner and compares its output exactly.
    static void expectOutputs(std::initializer_list<commandCase> cases, Agent* owner = nullptr) {
        for (const commandCase& c : cases)
            EXPECT_EQ(runOnWorld(c.text, owner), c.expected) << c.text;
    }

    /// Runs every case and checks the error message starts with the expected text.
    static void expectErrors(std::initializer_list<commandCase> cases, Agent* owner = nullptr) {
        for (const commandCase& c : cases) {
            std::string out = runOnWorld(c.text, owner);
            std::string want = std::string("### EXCEPTION: ") + c.expected;
            EXPECT_EQ(out.substr(0, want.size()), want) << c.text << "\n  gave: " << out;
        }
    }

    /// Writes a file below the data directory, making its directories.
    void writeFile(const std::filesystem::path& relative, const std::string& content) {
        std::filesystem::path path = dataDir.path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::TempDir dataDir{"worldcmd"};
};

} // namespace worldtest
