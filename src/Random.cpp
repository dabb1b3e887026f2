// A linear congruential generator with the classic 15-bit rand() output.
#include "Random.h"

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
