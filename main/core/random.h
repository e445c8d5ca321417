// The program's reproducible pseudo-random generator: L'Ecuyer's combination
// of two multiplicative congruential generators with a Bays-Durham shuffle
// table (L'Ecuyer, CACM 31 (1988) 742-751; the shuffled form of Press et
// al., Numerical Recipes, ran2), returning the raw integer instead of a
// fraction. Every user holds a record of its own, so sequences repeat from
// run to run. A record has no lock.
#pragma once

#include <cstdint>

constexpr int SHUFFLE = 32;

// The seed that a zero seed stands for. The program-wide state starts from
// it too.
constexpr int32_t kShuffledRandomDefaultSeed = static_cast<int32_t>(0xC01DDEA1u);
// The second fixed seed: s1 of the program-wide state at start.
constexpr int32_t kShuffledRandomProgramSeed = 0x2545F491;

struct RRand48 {
  int32_t s1;  // state of generator 1 (modulus 2147483563)
  int32_t s2;  // state of generator 2 (modulus 2147483399)
  int32_t y;   // the last output; selects the next table slot
  int32_t table[SHUFFLE];

  // s2 = seed (kShuffledRandomDefaultSeed for 0; a negative seed is used as
  // it is), then 40 steps of generator 1 from the seed, the last 32 filling
  // the table from slot 31 down to 0; s1 = generator 1's final state;
  // y = table[0].
  constexpr void Seed(int32_t seed);
  // One 32-bit word from two successive draws: the high 16 bits of the
  // first draw's 31, then the high 16 of the second's (the low bits of a
  // multiplicative generator are its weakest). The creator identity check
  // writes such words and later verifies them, so the combination is fixed.
  uint32_t Bip();
};

using ShuffledRandomState = RRand48;

// Steps of the two generators by Schrage's method, in 32-bit arithmetic.
constexpr int32_t ShuffledRandomStep1(int32_t a) {
  const int32_t k = a / 53668;
  a = 40014 * (a - k * 53668) - 12211 * k;
  return a < 0 ? a + 2147483563 : a;
}
constexpr int32_t ShuffledRandomStep2(int32_t b) {
  const int32_t k = b / 52774;
  b = 40692 * (b - k * 52774) - 3791 * k;
  return b < 0 ? b + 2147483399 : b;
}

constexpr void RRand48::Seed(int32_t seed) {
  if (seed == 0) seed = kShuffledRandomDefaultSeed;
  s2 = seed;
  int32_t a = seed;
  for (int i = 39; i >= 0; --i) {
    a = ShuffledRandomStep1(a);
    table[i % SHUFFLE] = a;
  }
  s1 = a;
  y = table[0];
}

// Seeds state as RRand48::Seed does.
void ShuffledRandomSeed(ShuffledRandomState* state, int32_t seed);

// One step: an integer in 1 .. 2147483562. Asserts "j >= 0 && j < SHUFFLE"
// on a state whose last output lies outside that range (an overwritten one).
int32_t ShuffledRandom(ShuffledRandomState* state);

// One step scaled by 2⁻³¹: a double in (0, 1).
double ShuffledRandomDouble(ShuffledRandomState* state);

// The state the program-wide generator starts in: seeded with the default
// seed, then s1 replaced by kShuffledRandomProgramSeed. Users that must start
// the same sequence (the erratic-tracker detector) copy it.
constexpr RRand48 ShuffledRandomProgramStart() {
  RRand48 state{};
  state.Seed(kShuffledRandomDefaultSeed);
  state.s1 = kShuffledRandomProgramSeed;
  return state;
}

// The program-wide state, constant-initialised before start-up; its users
// step it themselves, on the main thread.
extern ShuffledRandomState TheShuffledRandom;

// One draw of TheShuffledRandom under the generator's lock: the main thread,
// the solve thread and the thread that evaluates the phase graph all draw
// from it, and an unguarded step could hand two of them the same value or
// overwrite the shuffle table's slot pointer.
double ProgramRandomDouble();
// The next `count` values of the same sequence under one hold of the lock,
// as that many ProgramRandomDouble calls would give them.
void ProgramRandomDoubles(double* out, int count);
// The generator's lock held for a run of draws one caller makes in a row;
// Next gives the values as that many ProgramRandomDouble calls would.
// Draw nothing else from the program's generator while one is alive.
class ProgramRandomHold {
 public:
  ProgramRandomHold();
  ~ProgramRandomHold();
  ProgramRandomHold(const ProgramRandomHold&) = delete;
  ProgramRandomHold& operator=(const ProgramRandomHold&) = delete;
  double Next();
};
// Seeds TheShuffledRandom under the same lock.
void ProgramRandomSeed(int32_t seed);
