// The agent commands' tests: CAOS run through the real compiler and dispatch in a clean world,
// with or without an owner, and agents made in C++ to act on.
#pragma once

#include "worldFixture.h"

#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace worldtest {

class AgentCommandsTest : public WorldTest {
protected:
    /// Compiles `text` in the game's dialect, installs its event scripts and runs its
    /// installation script to its end on a machine of `owner` (none when null). Gives what
    /// the script wrote, or "### EXCEPTION: " and the error message.
    static std::string run(const std::string& text, const std::shared_ptr<Agent>& owner = nullptr) {
        std::ostringstream out;
        try {
            caosCompiler compiler(engine.gametype, "test.cos");
            std::istringstream in(text);
            compiler.parse(in);
            compiler.installScripts();
            caosVM vm{AgentRef(owner.get())};
            vm.setOutputStream(&out);
            try {
                vm.runEntirely(compiler.installer);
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

    /// `run` in another game.
    std::string runIn(const std::string& game, const std::string& text,
                      const std::shared_ptr<Agent>& owner = nullptr) {
        useGame(game);
        return run(text, owner);
    }

    struct ScriptCase {
        const char* game;
        const char* script;
        /// The output, or the error message up to " thrown from".
        const char* expected;
    };
    /// Runs each script without an owner and compares its output.
    void expect(const std::vector<ScriptCase>& cases) {
        for (const ScriptCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.game << ": " << c.script);
            EXPECT_EQ(condition(runIn(c.game, c.script)), c.expected);
        }
    }

    /// The part of an error message before " thrown from", so tests need not name lines.
    static std::string condition(const std::string& output) {
        return output.substr(0, output.find(" thrown from"));
    }
};

} // namespace worldtest
