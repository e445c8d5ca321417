/*
 * Steps a shuffled two-generator state and derives doubles and 32-bit words from it. The Program
 * functions share TheShuffledRandom behind one mutex; the others step the caller's state without
 * locking.
 */
#include "core/random.h"

#include "core/base/assert.h"

#include <mutex>

namespace {

// 1 + (2147483563 - 1) / 32: maps an output onto a table slot.
constexpr int32_t kSlotDivisor = 67108862;
// Outputs wrap into 1 .. 2147483562.
constexpr int32_t kOutputWrap = 2147483562;

}  // namespace

constinit ShuffledRandomState TheShuffledRandom = ShuffledRandomProgramStart();

namespace {
std::mutex& ProgramRandomLock() {
  // Built on first call, so static initialisers elsewhere can already draw.
  static std::mutex lock;
  return lock;
}
}  // namespace

double ProgramRandomDouble() {
  std::lock_guard<std::mutex> guard(ProgramRandomLock());
  return ShuffledRandomDouble(&TheShuffledRandom);
}

void ProgramRandomDoubles(double* out, int count) {
  std::lock_guard<std::mutex> guard(ProgramRandomLock());
  for (int i = 0; i < count; ++i) out[i] = ShuffledRandomDouble(&TheShuffledRandom);
}

ProgramRandomHold::ProgramRandomHold() { ProgramRandomLock().lock(); }
ProgramRandomHold::~ProgramRandomHold() { ProgramRandomLock().unlock(); }
// Takes no lock: the constructor holds the non-recursive mutex, so calling ProgramRandomDouble on
// this thread meanwhile would deadlock.
double ProgramRandomHold::Next() { return ShuffledRandomDouble(&TheShuffledRandom); }

void ProgramRandomSeed(int32_t seed) {
  std::lock_guard<std::mutex> guard(ProgramRandomLock());
  ShuffledRandomSeed(&TheShuffledRandom, seed);
}

void ShuffledRandomSeed(ShuffledRandomState* state, int32_t seed) { state->Seed(seed); }

int32_t ShuffledRandom(ShuffledRandomState* state) {
  state->s1 = ShuffledRandomStep1(state->s1);
  state->s2 = ShuffledRandomStep2(state->s2);
  // The previous output picks the slot: 1 gives 0, 2147483562 gives 31.
  const int32_t j = state->y / kSlotDivisor;
  QM_ASSERT(j >= 0 && j < SHUFFLE);
  // The slot must be read before s1 refills it.
  state->y = state->table[j] - state->s2;
  state->table[j] = state->s1;
  // A difference of 0 becomes 2147483562.
  if (state->y < 1) state->y += kOutputWrap;
  return state->y;
}

uint32_t RRand48::Bip() {
  // Separate statements fix which draw comes first; a single expression would leave that order
  // unspecified.
  const uint32_t high = static_cast<uint32_t>(ShuffledRandom(this)) >> 15;
  const uint32_t low = static_cast<uint32_t>(ShuffledRandom(this)) >> 15;
  return high << 16 | low;
}

double ShuffledRandomDouble(ShuffledRandomState* state) {
  return ShuffledRandom(state) * (1.0 / 2147483648.0);
}
