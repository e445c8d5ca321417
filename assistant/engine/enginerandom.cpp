#include "assistant/engine/enginerandom.h"

constinit RRand48 EngineRandom = [] {
  RRand48 r{};
  r.Seed(kEngineRandomSeed);
  return r;
}();
