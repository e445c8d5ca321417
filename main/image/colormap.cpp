// ColorMap: the record, its shaper curves and the pixel mappings.
#include "image/colormap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "image/colormap_pvt.h"
#include "platform/dialog.h"

namespace {

// Points this close to the diagonal make an identity curve: half of a
// 16-bit step.
constexpr double kIdentityTolerance = 1.0 / 131072;

// Rounds to the nearest word and clamps; the negated test sends a NaN to 0 along with negative
// values. 0.25 gives 16384 (from 16383.75).
uint16_t ToWord(double v) {
  const double scaled = std::nearbyint(v * 65535.0);
  if (!(scaled > 0)) return 0;
  return scaled >= 65535 ? 65535 : static_cast<uint16_t>(scaled);
}

// Needs at least one point, which Build checks first. The end points must be exactly (0,0) and
// (1,1); at the inner ones x and y may differ by the tolerance.
bool IsIdentity(const std::vector<double>& xs, const std::vector<double>& ys) {
  const size_t n = xs.size();
  if (xs[0] != 0 || xs[n - 1] != 1 || ys[0] != 0 || ys[n - 1] != 1) return false;
  if (n == 2) return true;
  for (size_t i = 0; i < n; ++i)
    if (std::fabs(xs[i] - ys[i]) > kIdentityTolerance) return false;
  return true;
}

// The weights add up to 65536, so for 16-bit a and b and w up to 65536 the sum peaks at 65535 x
// 65536 and stays within 32 bits. Callers shift the result right by 16.
inline uint32_t Lerp16(uint32_t a, uint32_t b, uint32_t w) { return a * (65536 - w) + b * w; }

// One axis of the float lookup; a NaN counts as 0.
inline void AxisFloat(double v, int limit, int* index, int* next, double* weight) {
  if (!(v > 0)) v = 0;
  if (v >= 1) {
    *index = *next = limit;
    *weight = 0;
    return;
  }
  // With 33 cells (limit 32), v = 0.4 gives s = 12.8: index 12, next 13, weight 0.8.
  const double s = v * limit;
  *index = static_cast<int>(s);
  *next = std::min(*index + 1, limit);
  *weight = s - *index;
}

}  // namespace

// Fills the table segment by segment over the part of the curve inside 0..1, then extends it flat
// to both ends.
ColorMapCurve* ColorMapCurve::Build(const std::vector<double>& xs, const std::vector<double>& ys) {
  const size_t n = xs.size();
  if (n != ys.size() || n < 2 || IsIdentity(xs, ys)) return nullptr;
  auto* curve = new ColorMapCurve;
  curve->x = xs;
  curve->y = ys;
  std::memset(curve->table, 0, sizeof(curve->table));
  long lowest = 65536, highest = -1;
  for (size_t i = 1; i < n; ++i) {
    double x0 = xs[i - 1], y0 = ys[i - 1];
    const double x1 = xs[i], y1 = ys[i];
    if (x1 < 0 || x0 > 1) continue;
    if (x0 < 0) {
      // Moves the start of a segment that begins below 0 onto 0: from (-0.5, 0) to (0.5, 1) it
      // becomes (0, 0.5). x1 is at least 0 here, so the divisor is positive.
      y0 += (0 - x0) * (y1 - y0) / (x1 - x0);
      x0 = 0;
    }
    const double yEnd = x1 > 1 ? y0 + (1 - x0) * (y1 - y0) / (x1 - x0) : y1;
    const long lo = std::lround(x0 * 65535), hi = std::lround(std::min(x1, 1.0) * 65535);
    lowest = std::min(lowest, lo);
    highest = std::max(highest, hi);
    if (hi < lo) continue;  // falling positions write nothing
    const long span = hi - lo;
    // Both ends are written, so neighbouring segments share an entry and the later one wins. Where
    // two points share a position, the start of the following segment replaces the earlier output.
    for (long j = 0; j <= span; ++j) {
      const double t = span ? static_cast<double>(j) / span : 0;
      curve->table[lo + j] = ToWord(y0 + (yEnd - y0) * t);
    }
  }
  if (lowest > highest) {
    delete curve;
    return nullptr;
  }
  for (long v = 0; v < lowest; ++v) curve->table[v] = curve->table[lowest];
  for (long v = highest + 1; v < 65536; ++v) curve->table[v] = curve->table[highest];
  return curve;
}

// Binary search over the points, so the positions must not fall. With (0,0), (0.5,0.2), (1,1) and
// v = 0.75 the search ends on the last interval: 0.2 + 0.25 x 0.8 / 0.5 = 0.6.
double ColorMapCurve::Eval(double v) const {
  const size_t n = x.size();
  if (v <= x[0]) return y[0];
  if (v >= x[n - 1]) return y[n - 1];
  // x[lo] < v < x[hi] throughout, so the final interval has a width.
  size_t lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (x[mid] == v) return y[mid];
    if (x[mid] < v)
      lo = mid;
    else
      hi = mid;
  }
  return y[lo] + (v - x[lo]) * (y[hi] - y[lo]) / (x[hi] - x[lo]);
}

ColorMap::~ColorMap() {
  delete[] cube16;
  delete[] cubeF;
  for (ColorMapCurve* c : curves) delete c;
}

int ColorMap::Release(ColorMap* map) {
  // The acquire-release order makes other threads' earlier use of the map complete before the
  // delete. The count is kept in a local because the map may be gone by the return.
  const int left = map->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left <= 0) delete map;
  return left;
}

// Needs nR, nG and nB set beforehand, and drops an earlier table. 33 cells along each axis make
// 35937 cells.
void ColorMap::AllocCube() {
  delete[] cube16;
  delete[] cubeF;
  const size_t cells = static_cast<size_t>(nR) * nG * nB;
  cube16 = new uint16_t[cells * 4]();
  cubeF = new float[cells * 3]();
  limits[0] = nR - 1;
  limits[1] = nG - 1;
  limits[2] = nB - 1;
  cursor[0] = cursor[1] = cursor[2] = 0;
}

// The float cell keeps the value as read while the 16-bit one is clamped to 0..1, so outputs
// beyond that range survive only in ApplyFloat.
void ColorMap::AddCubePoint(const float point[3]) {
  const size_t cell = CellOf(cursor[0], cursor[1], cursor[2]);
  for (int c = 0; c < 3; ++c) {
    cubeF[cell * 3 + c] = point[c];
    cube16[cell * 4 + c] = ToWord(std::clamp(static_cast<double>(point[c]), 0.0, 1.0));
  }
  cube16[cell * 4 + 3] = 0;
  const int sizes[3] = {nR, nG, nB};
  // The axes from fastest to slowest in the file.
  const int order[2][3] = {{0, 1, 2}, {2, 1, 0}};
  // Counts like an odometer: an axis that wraps to 0 carries into the next. In a 2 x 2 x 2 table
  // with red fastest the points go to (0,0,0), (1,0,0), (0,1,0), (1,1,0), (0,0,1).
  for (int axis : order[blueFastest ? 1 : 0]) {
    if (++cursor[axis] < sizes[axis]) break;
    cursor[axis] = 0;
  }
}

void ColorMap::Apply16(const uint16_t* in, uint16_t* out, int count) const {
  // Members in locals and results stored last, as in ApplyFloat.
  const uint16_t* const shapers[3] = {curves[0] ? curves[0]->table : nullptr, curves[1] ? curves[1]->table : nullptr,
                                      curves[2] ? curves[2]->table : nullptr};
  const bool shaped = HasCurves();
  const uint16_t* const cells = cube16;
  const uint32_t lr = limits[0], lg = limits[1], lb = limits[2];
  // Distances in words between neighbours along each axis; with 33 cells an axis, red steps by 33
  // x 33 x 4 = 4356 and green by 132.
  const size_t dr = static_cast<size_t>(nG) * nB * 4, dg = static_cast<size_t>(nB) * 4, db = 4;
  // The vector form reads both neighbours along every axis, which only a
  // table of two cells or more along each has.
  if (cells && nR >= 2 && nG >= 2 && nB >= 2 && (ProcessorFeatures() & PF_AVX2)) {
    const Map16Args args{{shapers[0], shapers[1], shapers[2]}, cells, {lr, lg, lb}, dr, dg};
    Apply16Avx2(args, in, out, count);
    return;
  }
  for (int p = 0; p < count; ++p, in += 4, out += 4) {
    uint32_t vr = in[0], vg = in[1], vb = in[2];
    if (shaped) {
      if (shapers[0]) vr = shapers[0][vr];
      if (shapers[1]) vg = shapers[1][vg];
      if (shapers[2]) vb = shapers[2][vb];
    }
    if (!cells) {
      out[0] = static_cast<uint16_t>(vr);
      out[1] = static_cast<uint16_t>(vg);
      out[2] = static_cast<uint16_t>(vb);
      continue;
    }
    uint32_t ir, wr, ig, wg, ib, wb;
    Axis16(vr, lr, &ir, &wr);
    Axis16(vg, lg, &ig, &wg);
    Axis16(vb, lb, &ib, &wb);
    const uint16_t* base = cells + ir * dr + ig * dg + ib * db;
    auto component = [&](int c) {
      const uint16_t* k = base + c;
      // Along red for the four (green, blue) corners, then green, then blue.
      const uint32_t a00 = Lerp16(k[0], k[dr], wr) >> 16;
      const uint32_t a01 = Lerp16(k[db], k[dr + db], wr) >> 16;
      const uint32_t a10 = Lerp16(k[dg], k[dr + dg], wr) >> 16;
      const uint32_t a11 = Lerp16(k[dg + db], k[dr + dg + db], wr) >> 16;
      // The shift drops the fraction at every stage: halfway between 0 and 65535 gives 32767.
      const uint32_t b0 = Lerp16(a00, a10, wg) >> 16;
      const uint32_t b1 = Lerp16(a01, a11, wg) >> 16;
      return static_cast<uint16_t>(Lerp16(b0, b1, wb) >> 16);
    };
    const uint16_t r = component(0), g = component(1), b = component(2), fourth = base[3];
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = fourth;
  }
}

void ColorMap::ApplyFloat(const float* in, float* out, int count) const {
  // Members copied to locals: stores to `out` could otherwise alias them
  // (the build does not assume strict aliasing) and force reloads.
  const ColorMapCurve* const shapers[3] = {curves[0], curves[1], curves[2]};
  const bool shaped = HasCurves();
  const float* const cells = cubeF;
  const int lr = limits[0], lg = limits[1], lb = limits[2];
  const size_t sr = static_cast<size_t>(nG) * nB * 3, sg = static_cast<size_t>(nB) * 3;
  for (int p = 0; p < count; ++p, in += 3, out += 3) {
    // Three scalars, not an array: a wide reload of narrow stores stalls.
    auto shape = [&](int c) {
      const double v = std::isnan(in[c]) ? 0.0 : in[c];
      return shaped && shapers[c] ? shapers[c]->Eval(v) : v;
    };
    // All three channels are read before out is written, which lets out be in.
    const double vr = shape(0), vg = shape(1), vb = shape(2);
    if (!cells) {
      // Without a table nothing is clamped: 1.5 stays 1.5 when the channel has no curve.
      out[0] = static_cast<float>(vr);
      out[1] = static_cast<float>(vg);
      out[2] = static_cast<float>(vb);
      continue;
    }
    int r0, r1, g0, g1, b0, b1;
    double wr, wg, wb;
    AxisFloat(vr, lr, &r0, &r1, &wr);
    AxisFloat(vg, lg, &g0, &g1, &wg);
    AxisFloat(vb, lb, &b0, &b1, &wb);
    // The eight corners from the base cell and one step along each axis
    // (no step at the table's far edge).
    const float* k000 = cells + r0 * sr + g0 * sg + static_cast<size_t>(b0) * 3;
    // At the far edge next equals index, the step is 0 and the corners coincide, so nothing past
    // the table is read.
    const size_t dr = (r1 - r0) * sr, dg = (g1 - g0) * sg, db = static_cast<size_t>(b1 - b0) * 3;
    const float *k100 = k000 + dr, *k010 = k000 + dg, *k110 = k100 + dg;
    const float *k001 = k000 + db, *k101 = k100 + db, *k011 = k010 + db, *k111 = k110 + db;
    float result[3];
    for (int c = 0; c < 3; ++c) {
      // Red is blended first, giving four values, then green, then blue. For a red step from 0.2
      // to 0.6, weight 0.25 gives 0.3.
      const double a0 = k000[c] + (k100[c] - k000[c]) * wr, a1 = k010[c] + (k110[c] - k010[c]) * wr;
      const double a2 = k001[c] + (k101[c] - k001[c]) * wr, a3 = k011[c] + (k111[c] - k011[c]) * wr;
      const double e0 = a0 + (a1 - a0) * wg, e1 = a2 + (a3 - a2) * wg;
      result[c] = static_cast<float>(e0 + (e1 - e0) * wb);
    }
    out[0] = result[0];
    out[1] = result[1];
    out[2] = result[2];
  }
}

void ShowColorMapError(const char* text) { MessageBox(MainWindow, text, "Quillmere", MB_OK | MB_ICONWARNING); }
