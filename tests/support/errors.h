// The text of the error that a call throws, for tests that check error messages.
#pragma once

#include "fileformats/creaturesException.h"

#include <string>

/// Calls `call` and returns the text of the exception of type E that it throws, or
/// "no error" when it throws none.
template <typename E = creaturesException, typename F>
std::string errorOf(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}
