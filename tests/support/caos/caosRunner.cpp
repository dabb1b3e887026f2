// Test support: the compile, install and run sequence every CAOS source goes through.
#include "support/caos/caosRunner.h"

#include "caos/AgentRef.h"
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"

#include <exception>
#include <sstream>

// Compiles CAOS text and either runs it or lists it, turning standard exceptions into text that
// starts with a fixed marker. Both paths go through `compile`, which sets the global engine's
// dialect first. That setting stays in force after the call, until another dialect is chosen.
void useDialect(const std::string& dialect) {
    engine.gametype = dialect;
    engine.version = dialect == "c1" ? 1 : dialect == "c2" ? 2 : 3;
}

namespace {
std::unique_ptr<caosCompiler> compile(const std::string& dialect, const std::string& text) {
    useDialect(dialect);
    auto compiler = std::make_unique<caosCompiler>(dialect, "test.cos");
    std::istringstream in(text);
    compiler->parse(in);
    return compiler;
}
} // namespace

std::string runCaos(const std::string& dialect, const std::string& text) {
    std::ostringstream out;
    try {
        auto compiler = compile(dialect, text);
        // Event scripts are installed before the installation script runs, so they are in place
        // for whatever it triggers.
        compiler->installScripts();
        caosVM vm{AgentRef()};
        vm.setOutputStream(&out);
        // The machine holds a pointer to the local `out`. It is detached on success and on failure
        // alike, and the rethrow lets the outer handler build the message.
        try {
            vm.runEntirely(compiler->installer);
        } catch (...) {
            vm.setOutputStream(nullptr);
            throw;
        }
        vm.setOutputStream(nullptr);
    } catch (std::exception& e) {
        return std::string("### EXCEPTION: ") + e.what();
    }
    return out.str();
}

// Compiles without installing or running anything, so just compile and listing errors can show up
// here.
std::string listCaos(const std::string& dialect, const std::string& text) {
    try {
        return compile(dialect, text)->installer->dump();
    } catch (std::exception& e) {
        return std::string("### EXCEPTION: ") + e.what();
    }
}
