// BlipGrid: the exact k-nearest search among a few thousand points in
// normalised image coordinates, restricted to items of one object and a
// matching kind, through a uniform grid of 8- or 12-pixel cells. Built
// fresh for every frame (or frame pair); a caller that keeps a
// BlipGridStorage reuses the allocations for the next grid of the same
// image size.
#pragma once

#include <cstdint>

struct BlipGridItem {
  float u, v;
  uint32_t word;  // kind in the low 16 bits, object in the high 16
};

// Up to four item numbers inline; each time the count reaches a multiple
// of four they move to the end of the overflow array.
struct BlipGridCell {
  int32_t inl[4];
  int32_t* overflow = nullptr;
  int32_t overflowCap = 0;
  int32_t total = 0;
  int32_t flushed = 0;
};

// What a caller keeps between grids of one image size.
struct BlipGridStorage {
  BlipGridCell* cells = nullptr;
  uint8_t* occupied = nullptr;  // cellCount flags, then cellCount overflow owners
  int32_t cellCount = 0;
  BlipGridItem* items = nullptr;
  int32_t itemCap = 0;
};
void FreeBlipGridStorage(BlipGridStorage* storage);

// Whether an item of kind `have` answers a query for kind `want` (-1 any):
// equal words, or two corner kinds whose two 5-bit direction codes each
// differ by at most 1 modulo 32.
bool BlipKindMatches(int want, uint16_t have);

class BlipGrid {
public:
  BlipGrid() = default;
  ~BlipGrid() { Free(); }
  BlipGrid(const BlipGrid&) = delete;
  BlipGrid& operator=(const BlipGrid&) = delete;

  // n items announced for an imageW x imageH image of `aspect` (width /
  // height). With a storage its allocations are taken over (the storage is
  // emptied). An image less than one cell wide or high gets one column or
  // row.
  void Init(int n, int imageW, int imageH, BlipGridStorage* storage, double aspect);
  // Stores the next item (its number is the count so far); one outside
  // the image is stored but never found.
  void Add(uint16_t kind, int16_t object, float u, float v);
  // The up to k nearest items of `object` whose kind matches `kind` (-1
  // any) within `radius` (half image widths, vertical differences divided
  // by the aspect; an item exactly at the radius counts), nearest first;
  // equal distances keep scan order. Returns the count. A NaN, negative
  // or unbounded radius, or k outside 1..64, finds nothing.
  int FindNearest(int kind, int16_t object, float u, float v, int* items, float* dists, float radius, int k);
  // Frees everything the grid owns.
  void Free();
  // Moves the allocations into `storage` for the next grid.
  void Keep(BlipGridStorage* storage);

  int Count() const { return added; }
  int Columns() const { return cols; }
  int Rows() const { return rows; }

private:
  void ScanCell(int64_t c, int64_t r);
  void ScanRing(int64_t c0, int64_t r0, int64_t h);
  float Bound() const;

  BlipGridItem* items = nullptr;
  int32_t itemCap = 0;
  int32_t announced = 0;
  int32_t added = 0;
  double aspect = 1, invAspect = 1;
  int32_t cols = 1, rows = 1;
  double invCols = 1, invRows = 1;
  BlipGridCell* cells = nullptr;
  // Per cell, whether this grid added to it: a cell not marked is empty
  // whatever it holds from an earlier grid, so a new grid clears only the
  // flags, and the searches pass over empty cells in one dense array.
  // After the cellCount flags, cellCount more mark the cells that own an
  // overflow block, so freeing reads those instead of every cell.
  uint8_t* occupied = nullptr;
  int32_t cellCount = 0;
  bool ownsCells = false;
  // The search in progress.
  int wantKind = -1;
  int16_t wantObj = -1;
  float qu = 0, qv = 0;
  float radius2 = 0;
  int wantK = 0, found = 0;
  int* outItems = nullptr;
  float* outDists = nullptr;
};
