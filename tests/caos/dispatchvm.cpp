// The numbered dispatch on a real machine: the empty handler and the range check.
#include "caos/caosDispatch.h"
#include "caos/caosException.h"
#include "caos/caosVM.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string errorOf(caosVM& vm, int number) {
    try {
        dispatchCAOS(vm, number);
    } catch (const caosException& e) {
        return e.what();
    }
    return "no exception";
}
} // namespace

TEST(DispatchVM, EmptyHandlerDoesNothingAndOutOfRangeIsRefused) {
    caosVM vm{AgentRef()};
    vm.valueStack.push_back(caosVar(5));
    dispatchCAOS(vm, 2);
    EXPECT_EQ(vm.valueStack.size(), 1u);
    EXPECT_EQ(errorOf(vm, 0), "Unknown dispatchCAOS index: 0");
    EXPECT_EQ(errorOf(vm, 823), "Unknown dispatchCAOS index: 823");
    EXPECT_EQ(vm.valueStack.size(), 1u);
}
