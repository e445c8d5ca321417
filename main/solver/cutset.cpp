/*
 * Turns a preference text into groups of packed pairs, then uses them to choose between an untiled
 * layout (0) and the preferred tile size. ParseCutset gathers pairs in one local group, and
 * CloseGroup hands that group's buffer to the table, whose destructor frees it. ChooseTileSize
 * only reads the table, so parsing comes first.
 */
#include "solver/cutset.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/str.h"

namespace {

const char kDefaultCutset[] =
    "(6) 50/80 100/100 120/120 450/160 1200/180 "
    "(7) 50/80 90/100 120/120 450/160 950/180 "
    "(12) 50/80 70/100 120/120 300/160 700/180 "
    "(13) 50/100 90/120 300/160 550/180 "
    "(24) 50/120 220/140 450/160 500/180 950/220 1300/240 1800/280";

// An optionally signed decimal integer at *p, as "%d" reads it; values
// beyond an int saturate. Advances *p; false when no digit follows.
bool ReadInt(const char** p, int* out) {
  const char* s = *p;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  if (*s < '0' || *s > '9') return false;
  long long v = 0;
  // Surplus digits are consumed but no longer added, so v cannot overflow. "-2147483648" still
  // gives exactly INT_MIN, because the sign is applied before the clamp.
  for (; *s >= '0' && *s <= '9'; ++s)
    if (v <= INT_MAX) v = v * 10 + (*s - '0');
  if (neg) v = -v;
  *out = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
  *p = s;
  return true;
}

void AddPair(CutsetGroup* g, int a, int b) {
  if (g->count == g->capacity) {
    // Grows from 0 to 4, 9, then 16 pairs; the 32 guarantees progress from an empty group.
    const int cap = g->capacity + (3 * g->capacity + 32) / 8;
    void* grown = std::realloc(g->pairs, sizeof(uint64_t) * static_cast<size_t>(cap));
    while (!grown && OutOfMemory())
      grown = std::realloc(g->pairs, sizeof(uint64_t) * static_cast<size_t>(cap));
    QM_ASSERT(grown != nullptr);
    g->pairs = static_cast<uint64_t*>(grown);
    g->capacity = cap;
  }
  // Going through uint32_t keeps a negative a from sign-extending into b's half.
  g->pairs[g->count++] =
      static_cast<uint32_t>(a) + (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32);
}

// Appends an open group that has pairs; frees one that has none.
void CloseGroup(CutsetTable* table, CutsetGroup* open) {
  // The table takes over the buffer here, so the reset below must drop the pointer before the next
  // group starts.
  if (open->count > 0)
    table->groups.Add(*open);
  else
    std::free(open->pairs);
  *open = CutsetGroup{};
}

}  // namespace

CutsetTable::~CutsetTable() {
  for (int i = 0; i < groups.Count(); ++i) std::free(groups[i].pairs);
}

void ParseCutset(const char* text, CutsetTable* table, int* timingOn) {
  if (!text || std::strlen(text) < 2) text = kDefaultCutset;
  const Str source(text);
  Str token;
  bool isOpen = false;
  CutsetGroup open{};
  for (int at = token.NextToken(source, 0); at >= 0; at = token.NextToken(source, at)) {
    const char* t = token.Text();
    const char* p = t + 1;
    int a = 0, b = 0;
    if (t[0] == '(' && ReadInt(&p, &a)) {
      if (isOpen) CloseGroup(table, &open);
      open.key = a;
      isOpen = true;
      continue;
    }
    p = t;
    // "450/160" stops at the slash, steps over it and reads 160. Pairs ahead of the first header
    // are ignored.
    if (isOpen && std::strchr(t, '/') && ReadInt(&p, &a) && *p == '/' && (++p, ReadInt(&p, &b))) {
      AddPair(&open, a, b);
      continue;
    }
    if (t[0] == '*') *timingOn = 1;
  }
  if (isOpen) CloseGroup(table, &open);
}

int ChooseTileSize(const CutsetTable& table, int prefSize, int blockUnknowns, int nblk,
                   int points) {
  if (prefSize == 0) return 0;
  if (table.groups.Count() == 0) return prefSize;
  int best = 0;
  long long bestDist = -1;
  for (int g = 0; g < table.groups.Count(); ++g) {
    // Widened first, since a saturated key minus blockUnknowns could overflow an int.
    const long long d = std::llabs(static_cast<long long>(table.groups[g].key) - blockUnknowns);
    if (bestDist < 0 || d < bestDist) {
      best = g;
      bestDist = d;
    }
  }
  const CutsetGroup& group = table.groups[best];
  if (group.count == 0) return prefSize;
  int pick = group.count - 1;  // no pair's block count above nblk: the last
  // Stops at the first larger block count, so pairs should ascend. With key 6 and nblk 110, 120
  // stops it and 100/100 is picked: 100 points give prefSize, 99 give 0.
  for (int i = 0; i < group.count; ++i)
    if (CutsetPairBlocks(group.pairs[i]) > nblk) {
      pick = i > 0 ? i - 1 : 0;
      break;
    }
  return points >= CutsetPairPoints(group.pairs[pick]) ? prefSize : 0;
}
