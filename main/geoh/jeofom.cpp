// Match-error records and the probe window: see jeofom.h.
#include "geoh/jeofom.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "geoh/jeonode.h"

namespace {

JeoProbePattern* TheWindow = nullptr;
double TheWindowNorm = 0;

struct WindowMaker {
  WindowMaker() { MakeProbeWindow(); }
} MakeWindowAtStart;

// The bytes an aligned block of n T takes: whole cache lines.
template <typename T>
size_t AlignedBytes(size_t n) {
  return (n * sizeof(T) + 63) & ~size_t(63);
}

template <typename T>
T* AlignedZeroed(size_t n) {
  const size_t bytes = AlignedBytes<T>(n);
  if (bytes == 0) return nullptr;
  for (;;) {
    if (void* p = std::aligned_alloc(64, bytes)) {
      std::memset(p, 0, bytes);
      return static_cast<T*>(p);
    }
    if (!OutOfMemory()) return nullptr;
  }
}

// Sets the bit of every probe with a non-zero weight.
void CountValid(JeoFOM* f) {
  if (f->validCount != -1) return;
  // A set without probes has no bit words (and memset takes no null).
  if (f->validWords > 0) std::memset(f->validBits, 0, sizeof(uint64_t) * f->validWords);
  int n = 0;
  for (int i = 0; i < f->probeCount; ++i)
    if (f->terms[i].weight != 0) {
      f->validBits[i >> 6] |= uint64_t(1) << (i & 63);
      ++n;
    }
  f->validCount = n;
}

// Zeroes the probes of f named by the bits of `drop` in word w.
void Drop(JeoFOM* f, int w, uint64_t drop) {
  for (uint64_t left = drop; left; left &= left - 1) {
    const int i = w * 64 + __builtin_ctzll(left);
    f->terms[i] = JeoFOMTerm{0, 0};
    --f->validCount;
  }
  f->validBits[w] &= ~drop;
  f->summed = 0;
}

}  // namespace

void MakeProbeWindow() {
  if (TheWindow) return;
  TheWindow = JeoProbeNew(1);
  if (!TheWindow) return;
  const double c = 0.1480960979386122;  // pi / (2 * 7.5 * sqrt 2)
  double sum = 0;
  for (int y = 0; y < JEOPROBE_SIZE; ++y)
    for (int x = 0; x < JEOPROBE_SIZE; ++x) {
      const double r = std::sqrt((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5));
      const float w = (float)std::cos(c * r);
      TheWindow->data[y * TheWindow->lstride + x] = w;
      sum += w;
    }
  TheWindowNorm = 1 / sum;
}

const JeoProbePattern* ProbeWindow() { return TheWindow; }
double ProbeWindowNorm() { return TheWindowNorm; }

namespace {

// Records wait per thread in size classes of 4 << k terms; larger ones, and
// any beyond the byte limit, are freed.
constexpr int kRecordClasses = 13;
constexpr size_t kRecordBinBytes = size_t(8) << 20;

// The bytes of the two blocks a record of `capacity` terms holds.
size_t RecordBytes(int capacity) {
  return AlignedBytes<JeoFOMTerm>(capacity) + AlignedBytes<uint64_t>((capacity + 63) / 64);
}

void FreeRecord(JeoFOM* f) {
  std::free(f->terms);
  std::free(f->validBits);
  delete f;
}

// Set once the thread's bin is gone (a record deleted later in the
// thread's exit is freed).
thread_local bool tRecordBinGone = false;

struct RecordBin {
  std::vector<JeoFOM*> records[kRecordClasses];
  size_t bytes = 0;
  ~RecordBin() {
    tRecordBinGone = true;
    for (auto& c : records)
      for (JeoFOM* f : c) FreeRecord(f);
  }
};
thread_local RecordBin tRecordBin;

// The class of a record of n terms, -1 for none.
int RecordClass(int n) {
  for (int k = 0; k < kRecordClasses; ++k)
    if (n <= 4 << k) return k;
  return -1;
}

}  // namespace

JeoFOM* JeoFOM::New(int probeCount) {
  const int count = probeCount > 0 ? probeCount : 0;
  const int cls = count > 0 ? RecordClass(count) : -1;
  JeoFOM* f = nullptr;
  if (cls >= 0 && !tRecordBinGone && !tRecordBin.records[cls].empty()) {
    f = tRecordBin.records[cls].back();
    tRecordBin.records[cls].pop_back();
    tRecordBin.bytes -= RecordBytes(f->capacity);
    // As a new record: whatever the last user left is cleared, to the
    // allocation's rounding that a new one zeroes.
    const int capacity = f->capacity;
    JeoFOMTerm* terms = f->terms;
    uint64_t* bits = f->validBits;
    *f = JeoFOM{};
    f->capacity = capacity;
    f->terms = terms;
    f->validBits = bits;
    f->probeCount = count;
    f->validWords = (count + 63) / 64;
    std::memset(terms, 0, AlignedBytes<JeoFOMTerm>(count));
    std::memset(bits, 0, AlignedBytes<uint64_t>(f->validWords));
    return f;
  }
  f = new JeoFOM;
  const int capacity = cls >= 0 ? 4 << cls : count;
  f->probeCount = count;
  f->validWords = (f->probeCount + 63) / 64;
  f->terms = AlignedZeroed<JeoFOMTerm>(capacity);
  f->validBits = AlignedZeroed<uint64_t>((capacity + 63) / 64);
  f->capacity = capacity;
  if (f->probeCount && (!f->terms || !f->validBits)) f->probeCount = f->validWords = f->capacity = 0;
  return f;
}

void JeoFOM::Delete(JeoFOM* f) {
  if (!f) return;
  // A binned record is marked: deleting it again would hand it out twice.
  QM_ASSERT(f->probeCount >= 0);
  // New sizes a record of a class to the class exactly, one it failed to
  // allocate to 0.
  const int cls = f->capacity > 0 ? RecordClass(f->capacity) : -1;
  if (cls >= 0 && !tRecordBinGone && tRecordBin.bytes + RecordBytes(f->capacity) <= kRecordBinBytes) {
    f->probeCount = -1;
    tRecordBin.records[cls].push_back(f);
    tRecordBin.bytes += RecordBytes(f->capacity);
    return;
  }
  FreeRecord(f);
}

void JeoFOM::Sum(double out[2], JeoFOMTerm* scratch) {
  if (!summed) {
    double s = 0, w = 0;
    if (probeCount == 0) {
      s = prior * prior;
      w = 1;
    } else {
      int b = 1;
      while (b * 2 <= probeCount) b *= 2;
      // The first fold reads the terms themselves: no copy of them first.
      for (int j = 0; j < probeCount - b; ++j) {
        scratch[j].error = terms[j].error + terms[b + j].error;
        scratch[j].weight = terms[j].weight + terms[b + j].weight;
      }
      std::memcpy(scratch + (probeCount - b), terms + (probeCount - b), sizeof(JeoFOMTerm) * (2 * b - probeCount));
      while (b > 1) {
        b /= 2;
        for (int j = 0; j < b; ++j) {
          scratch[j].error += scratch[b + j].error;
          scratch[j].weight += scratch[b + j].weight;
        }
      }
      s = scratch[0].error;
      w = scratch[0].weight;
      if (prior != 0) {
        const double pw = w != 0 ? w / 4 : 1;
        s += prior * prior * pw * pw;
        w += pw * pw;
      }
    }
    sum = s;
    weightSum = w;
    summed = 1;
  }
  out[0] = sum;
  out[1] = weightSum;
}

int JeoFOM::MatchValidProbes(JeoFOM* a, JeoFOM* b) { return Match(a, b, true); }

int JeoFOM::DropMissingProbes(JeoFOM* a, JeoFOM* b) { return Match(a, b, false); }

int JeoFOM::Match(JeoFOM* a, JeoFOM* b, bool bothSides) {
  CountValid(a);
  CountValid(b);
  const int words = a->validWords < b->validWords ? a->validWords : b->validWords;
  if (a->validCount == b->validCount && a->validWords == b->validWords &&
      (words == 0 || std::memcmp(a->validBits, b->validBits, sizeof(uint64_t) * words) == 0))
    return 0;
  int result = 0;
  for (int w = 0; w < words; ++w) {
    const uint64_t x = a->validBits[w], y = b->validBits[w];
    if (x == y) continue;
    if (x & ~y) Drop(a, w, x & ~y), result |= 1;
    if (bothSides && (y & ~x)) Drop(b, w, y & ~x), result |= 2;
  }
  return result;
}

void JeoFOM::CopyFrom(const JeoFOM& o) {
  const int n = probeCount < o.probeCount ? probeCount : o.probeCount;
  if (n) std::memcpy(terms, o.terms, sizeof(JeoFOMTerm) * n);
  const int words = validWords < o.validWords ? validWords : o.validWords;
  if (words) std::memcpy(validBits, o.validBits, sizeof(uint64_t) * words);
  prior = o.prior;
  validCount = o.validCount;
  sum = o.sum;
  weightSum = o.weightSum;
  summed = o.summed;
}

void JeoFOMSet::Make(JeoFOMSet* set, const std::vector<JeoNode*>& nodes) {
  set->records.reserve(set->records.size() + nodes.size());
  for (JeoNode* n : nodes) set->records.push_back(JeoFOM::New(n->probeCount));
  set->summed = 0;
}

void JeoFOMSet::Free(JeoFOMSet* set) {
  for (JeoFOM* f : set->records) JeoFOM::Delete(f);
  set->records.clear();
  set->summed = 0;
}

void JeoFOMSet::Swap(JeoFOMSet& o) {
  records.swap(o.records);
  std::swap(total, o.total);
  std::swap(summed, o.summed);
}

void JeoFOMSet::CopyFrom(const JeoFOMSet& o) {
  for (size_t i = 0; i < records.size() && i < o.records.size(); ++i) records[i]->CopyFrom(*o.records[i]);
  total = o.total;
  summed = o.summed;
}
