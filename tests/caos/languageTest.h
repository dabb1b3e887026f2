// Shared by the language tests: CAOS run through the real compiler and machine, tables of
// cases, and a fixture that puts back the engine state the scripts change.
#pragma once

#include "caos/bytecode.h"
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "support/caos/caosRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

/// The ops of a linked script, joined by ", ".
inline std::string listing(const script& s) {
    std::string out;
    for (const caosOp& op : s.ops) {
        if (!out.empty())
            out += ", ";
        out += dumpOp(s.dialect, op.word);
    }
    return out;
}

/// Compiles `text` and runs its installation script on `vm`.
inline void runCompiled(caosVM& vm, const std::string& dialect, const std::string& text) {
    useDialect(dialect);
    caosCompiler compiler(dialect, "test.cos");
    std::istringstream in(text);
    compiler.parse(in);
    vm.runEntirely(compiler.installer);
}

/// One script and what it writes, or the text its error starts with after "### EXCEPTION: ".
struct caosCase {
    const char* dialect;
    const char* text;
    const char* expected;
};

/// Restores the game type, version, language and EAME variables after each test.
class LanguageTest : public testing::Test {
protected:
    void TearDown() override {
        engine.gametype = savedGametype;
        engine.version = savedVersion;
        engine.language = savedLanguage;
        engine.eamevariables.clear();
    }

    /// Runs every case and compares its output exactly.
    static void expectOutputs(std::initializer_list<caosCase> cases) {
        for (const caosCase& c : cases)
            EXPECT_EQ(runCaos(c.dialect, c.text), c.expected) << c.dialect << ": " << c.text;
    }

    /// Runs every case and checks that it fails with a message starting with the expected text
    /// (checks name the handler's source line after it).
    static void expectErrors(std::initializer_list<caosCase> cases) {
        for (const caosCase& c : cases) {
            std::string out = runCaos(c.dialect, c.text);
            std::string want = std::string("### EXCEPTION: ") + c.expected;
            EXPECT_EQ(out.substr(0, want.size()), want) << c.dialect << ": " << c.text;
        }
    }

    /// Compiles `text` and runs its installation script on `vm`, which the test prepares and
    /// inspects itself.
    static void runOn(caosVM& vm, const std::string& dialect, const std::string& text) {
        runCompiled(vm, dialect, text);
    }

private:
    std::string savedGametype = engine.gametype;
    int savedVersion = engine.version;
    std::string savedLanguage = engine.language;
};
