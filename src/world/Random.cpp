// A linear congruential generator with the classic 15-bit rand() output.
#include "world/Random.h"

namespace {
constinit uint32_t state = 1;
}

int randomNumber() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
}

void seedRandom(uint32_t seed) {
    state = seed;
}

int32_t randomBetween(int32_t a, int32_t b) {
    // The difference and its absolute value wrap around as CAOS ints do; the range, one more
    // than that, does not, so that bounds 2^31 - 1 or more apart still give a number between
    // them rather than below the lower one.
    int32_t lo = a < b ? a : b;
    int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    uint32_t magnitude =
        difference < 0 ? 0u - static_cast<uint32_t>(difference) : static_cast<uint32_t>(difference);
    double range = static_cast<double>(magnitude) + 1.0;
    auto offset = static_cast<int64_t>(range * (randomNumber() * (1.0 / 32768.0)));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(lo) + offset));
}
