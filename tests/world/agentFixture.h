// A map fixture with agents: agents made in C++, placed by hand, and CAOS run with an owner
// and a target.
#pragma once

#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "support/caos/caosRunner.h"
#include "world/Agent.h"
#include "world/World.h"
#include "world/mapFixture.h"

#include <sstream>
#include <string>

class MapAgentTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        useDialect("c3");
    }
    void TearDown() override {
        world.shutdown();
        world.scriptEventQueue.clear();
        world.agentsByUniqueId.clear();
        MapTest::TearDown();
    }

    /// An agent in the world at (x, y); `tag` is what WALL reads back, so that CAOS can say
    /// which agent TARG is.
    static std::shared_ptr<Agent> spawn(unsigned char family, unsigned char genus, uint16_t species, float x,
                                        float y, int tag = 0) {
        auto agent = std::make_shared<Agent>(family, genus, species);
        agent->finishInit();
        agent->x = x;
        agent->y = y;
        agent->lastcollidedirection = tag;
        return agent;
    }

    /// Runs CAOS text with OWNR, TARG, _P1_ and _P2_ set; its output, or "### EXCEPTION: " and
    /// the error.
    static std::string runAs(const std::string& text, const AgentRef& owner, const AgentRef& targ,
                             const caosVar& p1 = caosVar(), const caosVar& p2 = caosVar(),
                             const std::string& dialect = "c3") {
        std::ostringstream out;
        try {
            useDialect(dialect);
            caosCompiler compiler(dialect, "test.cos");
            std::istringstream in(text);
            compiler.parse(in);
            caosVM vm{owner};
            vm.targ = targ;
            vm._p_[0] = p1;
            vm._p_[1] = p2;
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
};
