// The one process-wide pseudo-random generator. It lives with the world, whose unique ids,
// monikers and genome choices draw from it; the CAOS random-number commands draw from it too.
#pragma once

#include <cstdint>

/// A whole number from 0 to 32767. Scripts, unique ids, monikers and genome
/// choices all draw from this one generator and scale a draw as value / 32768.
int randomNumber();
/// Restarts the sequence; the engine seeds it once from the clock.
void seedRandom(uint32_t seed);
/// A whole number from the lower to the higher of two bounds (given in either order):
/// the lower bound plus the range scaled by one draw, so ranges beyond 32768 values give
/// only 32768 of them.
int32_t randomBetween(int32_t a, int32_t b);
