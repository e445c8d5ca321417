// The method cutset: for a camera-block size and a number of camera blocks,
// from how many points on the reduced system is worth cutting into tiles.
// It comes from a preference text of groups, each a header "(N)" (N: the
// unknowns of a camera block) followed by pairs "a/b" (from a camera blocks
// on, tiles pay from b points on); a "*" token asks for the step's timing
// table. Text shorter than two characters means the built-in table.
#pragma once

#include <cstdint>

#include "core/base/tab.h"

struct CutsetGroup {
  int key;          // unknowns of a camera block
  int count;        // pairs used
  int capacity;     // pairs allocated
  uint64_t* pairs;  // a + b * 2^32 each, in text order
};

// The groups in text order. Owns the pair lists.
class CutsetTable {
 public:
  CutsetTable() = default;
  ~CutsetTable();
  CutsetTable(const CutsetTable&) = delete;
  CutsetTable& operator=(const CutsetTable&) = delete;

  Tab<CutsetGroup> groups;
};

inline int CutsetPairBlocks(uint64_t pair) { return static_cast<int>(static_cast<uint32_t>(pair)); }
inline int CutsetPairPoints(uint64_t pair) {
  return static_cast<int>(static_cast<uint32_t>(pair >> 32));
}

// Appends the groups of `text` (the built-in ones when it is null or shorter
// than two characters) to `table`, never clearing it; sets *timingOn to 1
// when a token begins with "*". Tokens that fit no rule are ignored, and a
// group without pairs is dropped.
void ParseCutset(const char* text, CutsetTable* table, int* timingOn);

// The tile size for a layout: 0 (untiled) or prefSize. blockUnknowns: the
// unknowns of the first camera block (0 without blocks); nblk: the camera
// blocks; points: the points of the layout. The group nearest to
// blockUnknowns wins (the earlier one on a tie); its pair is the last one
// whose block count is not above nblk (the first pair when all are above).
int ChooseTileSize(const CutsetTable& table, int prefSize, int blockUnknowns, int nblk, int points);
