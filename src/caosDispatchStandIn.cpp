// A dispatch that knows only the empty handler, until the command tables are built.
#include "caosDispatch.h"

#include "caosException.h"

#include <fmt/format.h>

void dispatchCAOS(caosVM&, int number) {
    if (number == 2)
        return;
    throw caosException(fmt::format("Unknown dispatchCAOS index: {}", number));
}
