// INST, SLOW, LOCK, UNLK, STOP and JECT, run as CAOS.
#include "caos/caosCompiler.h"
#include "caos/languageTest.h"

namespace {
class ScriptControl : public LanguageTest {
protected:
    std::shared_ptr<script> compile(const std::string& dialect, const std::string& text) {
        useDialect(dialect);
        caosCompiler compiler(dialect, "test.cos");
        std::istringstream in(text);
        compiler.parse(in);
        return compiler.installer;
    }
};
} // namespace

TEST_F(ScriptControl, StopAndJect) {
    expectOutputs({
        {"c3", "outs \"a\" stop outs \"b\"", "a"},
        {"c1", "outs \"a\" stop outs \"b\"", "a"},
        {"c3", "ject \"thing.cos\" 7 outs \"y\"", "y"},
    });
}

TEST_F(ScriptControl, InstantModeSpendsNoTimeSlice) {
    // Each c3 command costs one unit: under INST the commands take nothing from the slice
    // of 1 that firing gives; SLOW itself is the first to pay again.
    auto s = compile("c3", "inst outs \"a\" outs \"b\" slow outs \"c\" outs \"d\"");
    caosVM vm{AgentRef()};
    std::ostringstream out;
    vm.setOutputStream(&out);
    ASSERT_TRUE(vm.fireScript(s, false));
    vm.setOutputStream(&out); // firing resets the machine
    vm.tick();
    EXPECT_EQ(out.str(), "ab");
    EXPECT_FALSE(vm.inst);
    vm.timeslice = 1;
    vm.tick();
    EXPECT_EQ(out.str(), "abc");
    vm.timeslice = 1;
    vm.tick();
    EXPECT_EQ(out.str(), "abcd");
    vm.setOutputStream(nullptr);
}

TEST_F(ScriptControl, LockKeepsNewScriptsOut) {
    auto locking = compile("c3", "lock outs \"a\" unlk outs \"b\"");
    auto other = compile("c3", "outs \"x\"");
    caosVM vm{AgentRef()};
    ASSERT_TRUE(vm.fireScript(locking, false));
    vm.tick(); // LOCK, and the slice is spent
    EXPECT_TRUE(vm.lock);
    EXPECT_FALSE(vm.fireScript(other, false));
    EXPECT_EQ(vm.currentscript, locking);
    vm.timeslice = 2;
    vm.tick(); // OUTS, UNLK
    EXPECT_FALSE(vm.lock);
    EXPECT_TRUE(vm.fireScript(other, false));
}
