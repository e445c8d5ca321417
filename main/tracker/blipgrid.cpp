#include "tracker/blipgrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"

namespace {

// Beyond any distance two points of a sane image can have; larger radii
// come from broken settings and are refused.
constexpr float kMaxRadius = 1e6f;
// A cell's extent over its index step (2), less one part in two thousand.
constexpr double kRingReach = 2 * (1 - 1.0 / 2048);

template <typename T>
T* GrowTo(T* p, int64_t count) {
  return static_cast<T*>(RetryRealloc(p, static_cast<size_t>(count) * sizeof(T)));
}

// Zeroed cells and flags: fresh pages from the system need no clearing,
// and a new grid touches only the cells it fills.
template <typename T>
T* Zeroed(int64_t count) {
  const size_t bytes = static_cast<size_t>(count) * sizeof(T);
  void* p = std::calloc(static_cast<size_t>(count), sizeof(T));
  if (!p) p = std::memset(RetryMalloc(bytes), 0, bytes);
  return static_cast<T*>(p);
}

// The cells with an overflow block, flagged in the second half of the
// flag array, so freeing reads the flags instead of every cell.
void FreeCells(BlipGridCell* cells, const uint8_t* flags, int count) {
  if (!cells) return;
  const uint8_t* owners = flags + count;
  for (int i = 0; i < count; ++i)
    if (owners[i]) std::free(cells[i].overflow);
  std::free(cells);
}

bool DirectionNear(int a, int b) {
  const int d = (a - b) & 31;
  return d <= 1 || d == 31;
}

}  // namespace

bool BlipKindMatches(int want, uint16_t have) {
  if (want == -1) return true;
  const uint16_t w = static_cast<uint16_t>(want);
  if (w == have) return true;
  if (!(w & 0x2000) || !(have & 0x2000)) return false;
  return DirectionNear(w & 31, have & 31) && DirectionNear((w >> 5) & 31, (have >> 5) & 31);
}

void FreeBlipGridStorage(BlipGridStorage* storage) {
  FreeCells(storage->cells, storage->occupied, storage->cellCount);
  std::free(storage->occupied);
  std::free(storage->items);
  *storage = BlipGridStorage{};
}

void BlipGrid::Init(int n, int imageW, int imageH, BlipGridStorage* storage, double gridAspect) {
  Free();
  if (storage) {
    items = storage->items;
    itemCap = storage->itemCap;
    storage->items = nullptr;
    storage->itemCap = 0;
  }
  if (n > itemCap) {
    items = GrowTo(items, n);
    itemCap = n;
  }
  announced = std::max(n, 0);
  added = 0;
  aspect = gridAspect > 0 ? gridAspect : 1;
  invAspect = 1 / aspect;
  const int s = imageW < 1000 ? 8 : 12;
  cols = std::max(1, imageW / s);
  rows = std::max(1, imageH / s);
  invCols = 1.0 / cols;
  invRows = 1.0 / rows;
  const int need = cols * rows;
  if (storage && storage->cells && storage->cellCount >= need) {
    cells = storage->cells;
    occupied = storage->occupied;
    cellCount = storage->cellCount;
    storage->cells = nullptr;
    storage->occupied = nullptr;
    storage->cellCount = 0;
    std::memset(occupied, 0, static_cast<size_t>(need));
  } else {
    if (storage) FreeBlipGridStorage(storage);
    cells = Zeroed<BlipGridCell>(need);
    occupied = Zeroed<uint8_t>(2 * int64_t{need});
    cellCount = need;
  }
  ownsCells = true;
}

void BlipGrid::Add(uint16_t kind, int16_t object, float u, float v) {
  if (added >= itemCap) {
    const int more = std::max(256, itemCap * 3 / 8);
    items = GrowTo(items, int64_t{itemCap} + more);
    itemCap += more;
  }
  const int number = added++;
  items[number] = {u, v, uint32_t{kind} | (uint32_t{static_cast<uint16_t>(object)} << 16)};
  const double fc = (u + 1.0) * 0.5 * cols, fr = (v + 1.0) * 0.5 * rows;
  if (!(fc >= 0 && fr >= 0 && fc < cols && fr < rows)) return;
  const int index = static_cast<int>(fr) * cols + static_cast<int>(fc);
  BlipGridCell& cell = cells[index];
  if (!occupied[index]) {
    occupied[index] = 1;
    cell.total = cell.flushed = 0;
  }
  cell.inl[cell.total - cell.flushed] = number;
  if (++cell.total % 4 != 0) return;
  if (cell.overflowCap < cell.total) {
    occupied[cellCount + index] = 1;
    cell.overflow = GrowTo(cell.overflow, cell.total);
    cell.overflowCap = cell.total;
  }
  std::memcpy(cell.overflow + cell.flushed, cell.inl, sizeof cell.inl);
  cell.flushed = cell.total;
}

float BlipGrid::Bound() const { return found == wantK ? outDists[wantK - 1] : radius2; }

// The ring of cells at Chebyshev distance h, clipped to the grid: the top
// row left to right, the right column down, the bottom row right to left,
// the left column up.
void BlipGrid::ScanRing(int64_t c0, int64_t r0, int64_t h) {
  const int64_t lastC = cols - 1, lastR = rows - 1;
  // Most cells of a ring are empty: they are passed over here, without the
  // call and its bounds checks (the ranges are already clipped).
  auto scan = [this](int64_t c, int64_t r) {
    if (occupied[r * cols + c]) ScanCell(c, r);
  };
  if (r0 - h >= 0 && r0 - h <= lastR)
    for (int64_t c = std::max<int64_t>(c0 - h, 0); c <= std::min(c0 + h - 1, lastC); ++c) scan(c, r0 - h);
  if (c0 + h >= 0 && c0 + h <= lastC)
    for (int64_t r = std::max<int64_t>(r0 - h, 0); r <= std::min(r0 + h - 1, lastR); ++r) scan(c0 + h, r);
  if (r0 + h >= 0 && r0 + h <= lastR)
    for (int64_t c = std::min(c0 + h, lastC); c >= std::max<int64_t>(c0 - h + 1, 0); --c) scan(c, r0 + h);
  if (c0 - h >= 0 && c0 - h <= lastC)
    for (int64_t r = std::min(r0 + h, lastR); r >= std::max<int64_t>(r0 - h + 1, 0); --r) scan(c0 - h, r);
}

void BlipGrid::ScanCell(int64_t c, int64_t r) {
  if (c < 0 || r < 0 || c >= cols || r >= rows || !occupied[r * cols + c]) return;
  const BlipGridCell& cell = cells[r * cols + c];
  for (int k = 0; k < cell.total; ++k) {
    const int number = k < cell.flushed ? cell.overflow[k] : cell.inl[k - cell.flushed];
    const BlipGridItem& it = items[number];
    if (static_cast<int16_t>(it.word >> 16) != wantObj) continue;
    if (!BlipKindMatches(wantKind, static_cast<uint16_t>(it.word))) continue;
    const float du = it.u - qu, dv = static_cast<float>((it.v - qv) * invAspect);
    const float d2 = du * du + dv * dv;
    if (d2 > Bound()) continue;
    // Insert, the displaced entries moving down; ties keep scan order.
    float pd = d2;
    int pi = number;
    for (int h = 0; h < found; ++h)
      if (outDists[h] > pd) {
        std::swap(outDists[h], pd);
        std::swap(outItems[h], pi);
      }
    if (found < wantK) {
      outDists[found] = pd;
      outItems[found] = pi;
      ++found;
    }
  }
}

int BlipGrid::FindNearest(int kind, int16_t object, float u, float v, int* itemsOut, float* dists, float radius,
                          int k) {
  if (!(radius >= 0 && radius <= kMaxRadius) || k < 1 || k > 64 || !cells) return 0;
  wantKind = kind;
  wantObj = object;
  qu = u;
  qv = v;
  radius2 = radius * radius;
  wantK = k;
  found = 0;
  outItems = itemsOut;
  outDists = dists;

  const double fc = (u + 1.0) * 0.5 / invCols, fr = (v + 1.0) * 0.5 / invRows;
  if (!std::isfinite(fc) || !std::isfinite(fr)) return 0;
  const double cc = std::trunc(fc), rr = std::trunc(fr);
  // Cell indexes in 64 bits: a query far outside the image is legal.
  const int64_t c0 = static_cast<int64_t>(std::clamp(cc, -1e12, 1e12));
  const int64_t r0 = static_cast<int64_t>(std::clamp(rr, -1e12, 1e12));
  ScanCell(c0, r0);
  // The nearest a point of ring h can lie: a cell is 2 / cols across and
  // 2 / rows down (times the aspect's inverse), so twice `steps`. Shrunk a
  // little, so that no rounding of an item's distance can bring it inside
  // the bound, and less the rounding of the cell positions (1 + u), which
  // near the image centre outweighs a query's distance to a cell edge; never
  // below `steps`, so the search stops no later than it always did.
  const double fx = fc - cc, fy = fr - rr;
  const double g0 = std::min(invCols * std::min(fx, 1 - fx), invAspect * invRows * std::min(fy, 1 - fy));
  const double step = std::min(invCols, invRows * invAspect);
  const double placing = 0x1p-50 * std::max(std::abs(u) + 2.0, (std::abs(v) + 2.0) * invAspect);
  // Rings that do not reach the grid hold nothing: start at the first that
  // does, with the bound it would have grown to.
  const int64_t distC = c0 < 0 ? -c0 : (c0 >= cols ? c0 - (cols - 1) : 0);
  const int64_t distR = r0 < 0 ? -r0 : (r0 >= rows ? r0 - (rows - 1) : 0);
  for (int64_t h = std::max<int64_t>(1, std::max(distC, distR));; ++h) {
    const double steps = g0 + static_cast<double>(h - 1) * step;
    const double g = std::max(steps, kRingReach * steps - placing);
    if (Bound() < g * g) break;
    // The ring lies wholly outside the grid: nothing further can be found.
    if (c0 - h < 0 && c0 + h >= cols && r0 - h < 0 && r0 + h >= rows) break;
    ScanRing(c0, r0, h);
  }
  for (int i = 0; i < found; ++i) dists[i] = std::sqrt(dists[i]);
  return found;
}

void BlipGrid::Free() {
  std::free(items);
  items = nullptr;
  itemCap = 0;
  if (ownsCells) {
    FreeCells(cells, occupied, cellCount);
    std::free(occupied);
  }
  cells = nullptr;
  occupied = nullptr;
  cellCount = 0;
  ownsCells = false;
  added = announced = 0;
}

void BlipGrid::Keep(BlipGridStorage* storage) {
  FreeBlipGridStorage(storage);
  storage->cells = cells;
  storage->occupied = occupied;
  storage->cellCount = cellCount;
  storage->items = items;
  storage->itemCap = itemCap;
  cells = nullptr;
  occupied = nullptr;
  cellCount = 0;
  items = nullptr;
  itemCap = 0;
  ownsCells = false;
  added = announced = 0;
}
