// The engine's shared random generator: the arithmetic procedures draw
// their random numbers and colours from it. It starts seeded with a fixed
// seed, so every run draws the same sequence until a procedure reseeds it
// from the clock. Engine thread only.
#pragma once

#include "core/random.h"

constexpr int32_t kEngineRandomSeed = 843943632;

extern RRand48 EngineRandom;
