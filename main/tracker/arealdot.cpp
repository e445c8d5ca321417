/*
 * Estimates how the picture moves between two frames as a coarse grid of motion vectors, one per
 * cell. ComputeArealMap reads the mode and extents from the camera's configuration, fetches both
 * frames and lays out the cells. If trackers are valid in both frames, each cell takes the motion
 * of the nearest one; otherwise a block around the cell centre in frame A is searched for in a
 * window of frame B, coarse to fine or on a single level. The result goes to the caller or into
 * the shot's list of maps, and the image buffers live in a workspace that can be reused between
 * calls.
 */
#include "tracker/arealdot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/imgbuffer.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/arealsad_pvt.h"
#include "tracker/blipaxs.h"

namespace {

// Rounds up to a multiple of m: 130 with m 16 gives 145 / 16 * 16 = 144.
int RoundUpTo(int v, int m) { return m <= 1 ? v : (v + m - 1) / m * m; }
int Rint(double v) { return static_cast<int>(std::rint(v)); }

// A tracker's position as the pairs compare them: (u * aspect, v).
struct TrackerPair {
  // Scaling u by the aspect makes distances count alike in both directions when the nearest
  // tracker is sought.
  double ua, va, ub, vb;
};

// Takes a private copy of the frame's pixels, so the image buffer can be released before
// returning. False means the shot has no images or the frame could not be had.
bool FetchRgb(QilI* scene, int shot, int frame, Rgb8* out) {
  ShotImages* images = scene->GetShotImages(shot);
  ImgBuffer* buffer = images ? images->GetFrame(frame, 0) : nullptr;
  if (!buffer) return false;
  out->Resize(buffer->Wid(), buffer->Hei(), 4);
  for (int y = 0; y < out->h; ++y) buffer->GetRow8(0, y, out->w, out->Row(y));
  buffer->Release();
  return true;
}

void Copy(const Rgb8& from, int x0, int y0, int w, int h, Rgb8* to) {
  to->Resize(w, h, 16);
  for (int y = 0; y < h; ++y) std::memcpy(to->Row(y), from.Row(y0 + y) + 3 * x0, static_cast<size_t>(3) * w);
}

// Each output byte the truncated mean of a 2 x 2 square.
void Halve(const Rgb8& from, Rgb8* to) {
  // An odd last column or row is dropped. Bytes 10, 11, 12 and 14 sum to 47 and give 11.
  to->Resize(from.w / 2, from.h / 2, 16);
  for (int y = 0; y < to->h; ++y) {
    const uint8_t* a = from.Row(2 * y);
    const uint8_t* b = from.Row(2 * y + 1);
    uint8_t* o = to->Row(y);
    for (int x = 0; x < to->w; ++x, a += 6, b += 6, o += 3)
      for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((a[c] + a[c + 3] + b[c] + b[c + 3]) >> 2);
  }
}

void Pyramid(std::vector<Rgb8>* levels, int count) {
  // Level 0 must be filled beforehand. The vector only grows, so the buffers of an earlier, deeper
  // pyramid stay allocated.
  if (static_cast<int>(levels->size()) < count) levels->resize(count);
  for (int l = 1; l < count; ++l) Halve((*levels)[l - 1], &(*levels)[l]);
}

// The cut window: centred on (cx, cy), ww x wh, clipped to the frame.
struct Window {
  int x, y, w, h;
};
// Clipping shortens the window instead of shifting it: cx 10 with ww 40 gives x 0 and w 30.
// Callers must therefore test that the block still fits.
Window CutWindow(int cx, int cy, int ww, int wh, int W, int H) {
  const int x0 = std::max(0, cx - ww / 2), y0 = std::max(0, cy - wh / 2);
  const int x1 = std::min(W, cx - ww / 2 + ww), y1 = std::min(H, cy - wh / 2 + wh);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool BlockInside(int ox, int oy, int bw, int bh, int W, int H) {
  // The upper bounds are strict: a block that ends exactly at W or H is refused too.
  return bw > 0 && bh > 0 && ox >= 0 && oy >= 0 && ox + bw < W && oy + bh < H;
}

// Mode 2: a pyramid of P levels, a full search on the coarsest, 7 x 7
// refinements on the finer ones. Displacement in pixels.
bool MatchPyramid(ArealWorkspace* ws, double xc, double yc, double ex, double ey, double aspect, double* dx,
                  double* dy) {
  const Rgb8& A = ws->frameA;
  const int W = A.w, H = A.h;
  const ArealPyramidShape shape = PyramidShapeFor(W, H, aspect);
  const int P = shape.levels, q = 1 << (P - 1), bw = shape.bw, bh = shape.bh;
  // Maps -1..1 to pixel centres, hence the half pixel: in a frame 100 wide, -0.99 lands on pixel 0
  // and 0.99 on pixel 99.
  const int cx = Rint((xc + 1) / 2 * W - 0.5), cy = Rint((yc + 1) / 2 * H - 0.5);
  const int ox = cx - bw / 2, oy = cy - bh / 2;
  if (!BlockInside(ox, oy, bw, bh, W, H)) return false;
  // Sizes are rounded to multiples of q so that an unclipped window halves evenly down to the
  // coarsest level.
  const Window win = CutWindow(cx, cy, RoundUpTo(Rint(W * ex) + bw, q), RoundUpTo(Rint(H * ey) + bh, q), W, H);
  if (win.w < bw || win.h < bh) return false;
  ws->blockLevels.resize(std::max<size_t>(ws->blockLevels.size(), P));
  ws->windowLevels.resize(std::max<size_t>(ws->windowLevels.size(), P));
  Copy(A, ox, oy, bw, bh, &ws->blockLevels[0]);
  Copy(ws->frameB, win.x, win.y, win.w, win.h, &ws->windowLevels[0]);
  Pyramid(&ws->blockLevels, P);
  Pyramid(&ws->windowLevels, P);
  const Rgb8& bc = ws->blockLevels[P - 1];
  const Rgb8& wc = ws->windowLevels[P - 1];
  int bx = 0, by = 0;
  // Offsets count from the window's corner. A window no larger than the block leaves none to try,
  // so the match returns 0 and the cell fails.
  if (!MatchRgbBlock(bc, wc, 0, 0, wc.w - bc.w, wc.h - bc.h, &bx, &by)) return false;
  for (int l = P - 2; l >= 0; --l) {
    const Rgb8& b = ws->blockLevels[l];
    const Rgb8& w = ws->windowLevels[l];
    // One pixel on the coarser level is two here, so the search covers twice the offset, three
    // either way: bx 10 gives 17 to 23, cut to what the window holds.
    const int sx = 2 * bx - 3, sy = 2 * by - 3;
    const int x0 = std::max(0, sx), y0 = std::max(0, sy);
    const int x1 = std::min(sx + 6, w.w - b.w - 1), y1 = std::min(sy + 6, w.h - b.h - 1);
    if (x1 < x0 || y1 < y0) return false;
    if (!MatchRgbBlock(b, w, x0, y0, x1 - x0 + 1, y1 - y0 + 1, &bx, &by)) return false;
  }
  *dx = win.x + bx - ox;
  *dy = win.y + by - oy;
  return true;
}

// Mode 3: one level, block and extents from the configuration.
bool MatchSingle(ArealWorkspace* ws, double xc, double yc, double ex, double ey, double xfer, double yfer,
                 double* dx, double* dy) {
  const Rgb8& A = ws->frameA;
  const int W = A.w, H = A.h;
  // A zero xfer or yfer gives an empty block, which BlockInside refuses.
  const int bw = RoundUpTo(Rint(W * xfer), 16), bh = Rint(H * yfer);
  const int cx = Rint((xc + 1) / 2 * W - 0.5), cy = Rint((yc + 1) / 2 * H - 0.5);
  const int ox = cx - bw / 2, oy = cy - bh / 2;
  if (!BlockInside(ox, oy, bw, bh, W, H)) return false;
  // The window exceeds the block by the search extent, half on each side. With a block 96 wide and
  // an extent of 192 it is 288 wide, so in an unclipped window offset 96 means no motion.
  const Window win = CutWindow(cx, cy, bw + RoundUpTo(Rint(W * ex), 16), bh + RoundUpTo(Rint(H * ey), 16), W, H);
  if (win.w < bw || win.h < bh) return false;
  ws->blockLevels.resize(std::max<size_t>(ws->blockLevels.size(), 1));
  ws->windowLevels.resize(std::max<size_t>(ws->windowLevels.size(), 1));
  Copy(A, ox, oy, bw, bh, &ws->blockLevels[0]);
  Copy(ws->frameB, win.x, win.y, win.w, win.h, &ws->windowLevels[0]);
  int bx = 0, by = 0;
  const Rgb8& b = ws->blockLevels[0];
  const Rgb8& w = ws->windowLevels[0];
  if (!MatchRgbBlock(b, w, 0, 0, w.w - b.w, w.h - b.h, &bx, &by)) return false;
  *dx = win.x + bx - ox;
  *dy = win.y + by - oy;
  return true;
}

void CollectPairs(QilI* scene, int shotB, int frameB, int shotA, int frameA, double aspect,
                  std::vector<TrackerPair>* pairs) {
  Scene* db = scene;
  auto valid = [&](int t, int f, double* u, double* v) { return (scene->GetPos2D(t, f, u, v) & 4) != 0; };
  auto add = [&](int ta, int tb) {
    double ua, va, ub, vb;
    // A tracker counts only if it is valid in both frames. The A position comes first, so b minus
    // a is the motion from A to B.
    if (valid(ta, frameA, &ua, &va) && valid(tb, frameB, &ub, &vb)) pairs->push_back({ua * aspect, va, ub * aspect, vb});
  };
  const int trackers = scene->TrackerCount();
  auto shotOf = [&](int t) { return db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot); };
  // Within one shot a tracker is paired with itself at the two frames; between two shots it is
  // paired with its Opposite.
  if (shotA == shotB) {
    for (int o = 0, n = db->GetSafeCount(A_OBJ); o < n; ++o) {
      if (db->GetInt(A_OBJ, o, ObjF::Shot) != shotA || db->GetSafeType(A_OBJ, o, ObjF::Trackers) != DT_LIS) continue;
      for (int i = 0, m = db->GetCount(A_OBJ, o, ObjF::Trackers); i < m; ++i) {
        int t = -1;
        db->Get(DT_INT, &t, 4, A_OBJ, o, ObjF::Trackers, i);
        if (t >= 0 && t < trackers && db->GetInt(A_TRACKER, t, TrkF::Show)) add(t, t);
      }
    }
    return;
  }
  for (int t = 0; t < trackers; ++t) {
    const int p = db->GetInt(A_TRACKER, t, TrkF::Opposite);
    if (p < 0 || p >= trackers || shotOf(t) != shotA || shotOf(p) != shotB) continue;
    add(t, p);
  }
  for (int t = 0; t < trackers; ++t) {  // links made from the other eye's side
    const int p = db->GetInt(A_TRACKER, t, TrkF::Opposite);
    if (p < 0 || p >= trackers || shotOf(t) != shotB || shotOf(p) != shotA) continue;
    // If 3 in shot A and 7 in shot B name each other, the first loop has added them; only links
    // that 7 alone holds are added here.
    if (db->GetInt(A_TRACKER, p, TrkF::Opposite) == t) continue;  // counted above
    add(p, t);
  }
}

// A caller's out takes the map in place of the scene, which is then left unwritten. The result is
// false in each case so that failing paths can return it directly; the successful path ignores it.
bool Finish(QilI* scene, int shotB, int frameB, ArealMap* out, const ArealGrid& grid) {
  const ArealMap map = ToArealMap(grid);
  if (out)
    *out = map;
  else if (frameB >= 0)
    scene->Set(DT_AREALMAP, &map, sizeof map, A_SHOT, shotB, ShotF::ArealMaps, frameB);
  return false;
}

}  // namespace

ArealPyramidShape PyramidShapeFor(int W, int H, double aspect) {
  // Each halving of the nominal block width adds a level, and the coarsest block is 16 pixels wide
  // whatever the frame. W 1920 gives 144, halved to 18 in three steps, so 4 levels and a block of
  // 128.
  int s = Rint(W * 0.075), P = 1;
  while (s > 23) s /= 2, ++P;
  return {P, 8 << P, RoundUpTo(Rint(H * 0.075 * aspect), 1 << (P - 1))};
}

// dx and dy are written only on success. The mode 2 search ignores xfer and yfer, the other one
// ignores aspect.
bool EstimateCellMotion(ArealWorkspace* ws, int mode, double xc, double yc, double ex, double ey, double aspect,
                        double xfer, double yfer, double* dx, double* dy) {
  return mode == 2 ? MatchPyramid(ws, xc, yc, ex, ey, aspect, dx, dy)
                   : MatchSingle(ws, xc, yc, ex, ey, xfer, yfer, dx, dy);
}

void Rgb8::Resize(int width, int height, int rowMultiple) {
  w = width;
  h = height;
  // Rows are padded to whole multiples of pixels: a width of 10 with a multiple of 4 gives 12
  // pixels, or 36 bytes.
  stride = 3 * RoundUpTo(std::max(width, 1), rowMultiple);
  const size_t need = static_cast<size_t>(stride) * std::max(height, 1);
  // The storage only grows and old bytes are not cleared, so callers must write each row they mean
  // to read.
  if (px.size() < need) px.resize(need);
}

ArealGrid DefaultArealGrid() {
  ArealGrid g;
  // Cleared as raw bytes, since ToArealMap copies the grid byte for byte. A refFrame of -1 remains
  // in maps that could not be computed.
  std::memset(&g, 0, sizeof g);
  g.refFrame = -1;
  g.cols = 10;
  g.rows = 5;
  return g;
}

// A plain byte copy, as is FromArealMap: the two types must keep the same size and layout, or
// fields are lost or read beyond the end.
ArealMap ToArealMap(const ArealGrid& grid) {
  ArealMap map;
  std::memcpy(&map, &grid, sizeof map);
  return map;
}

ArealGrid FromArealMap(const ArealMap& map) {
  ArealGrid grid;
  std::memcpy(&grid, &map, sizeof grid);
  return grid;
}

double CameraConfigNumber(QilI* scene, int shot, const char* key) {
  const int cam = scene->GetShotCamera(shot);
  // Without a camera the number reads 0, which ComputeArealMap takes as a mode that computes
  // nothing.
  if (cam < 0) return 0;
  const uint32_t config = static_cast<uint32_t>(scene->GetInt(A_OBJ, cam, ObjF::AutoTrackConfig));
  return ConfigTable::GetNumber(config, ConfigCode(key));
}

int MatchRgbBlock(BlipKernelKind kind, const Rgb8& block, const Rgb8& window, int x0, int y0, int nx, int ny,
                  int* bestX, int* bestY) {
  // Nothing has been tried, so bestX and bestY stay as they were.
  if (nx <= 0 || ny <= 0) return 0;
  const bool vector = (kind == kBlipKernelAvx2 || kind == kBlipKernelBest) && BlipKernelAvailable(kBlipKernelAvx2);
  const auto sum = vector ? RgbBlockSadAvx2 : RgbBlockSadPlain;
  int64_t best = INT64_MAX;
  const int n = 3 * block.w;
  for (int dy = y0; dy < y0 + ny; ++dy)
    for (int dx = x0; dx < x0 + nx; ++dx) {
      const int64_t sad = sum(block.Row(0), block.stride, window.Row(dy) + 3 * dx, window.stride, n, block.h, best);
      // Strictly smaller, so among equal sums the first offset in row order wins.
      if (sad < best) {
        best = sad;
        *bestX = dx;
        *bestY = dy;
      }
    }
  // 1 means the best offset lies inside the searched range, 2 that it lies on the rim, where a
  // better one may be just outside. A range under three offsets wide or high can only give 2.
  const bool inside = *bestX > x0 && *bestX < x0 + nx - 1 && *bestY > y0 && *bestY < y0 + ny - 1;
  return inside ? 1 : 2;
}

int MatchRgbBlock(const Rgb8& block, const Rgb8& window, int x0, int y0, int nx, int ny, int* bestX, int* bestY) {
  return MatchRgbBlock(gBlipKernel, block, window, x0, y0, nx, ny, bestX, bestY);
}

bool ComputeArealMap(QilI* scene, int shotB, int frameB, int shotA, int frameA, ArealMap* out, ArealWorkspace* ws) {
  Scene* db = scene;
  const int mode = Rint(CameraConfigNumber(scene, shotA, "mest"));
  // Other modes leave the scene untouched; only a caller's out receives the empty grid.
  if (mode != 2 && mode != 3) {
    if (out) *out = ToArealMap(DefaultArealGrid());
    return false;
  }
  if (frameA < 0 || frameB < 0) return Finish(scene, shotB, frameB, out, DefaultArealGrid());
  const bool stereo = shotA != shotB;
  // A camera exists at this point, since without one the mode would have read 0 and returned
  // above.
  const int cam = scene->GetShotCamera(shotA);
  const uint32_t config = static_cast<uint32_t>(db->GetInt(A_OBJ, cam, ObjF::AutoTrackConfig));
  auto value = [](uint32_t c, const char* key) { return ConfigTable::GetNumber(c, ConfigCode(key)); };
  const double aspect =
      0.5 * (db->GetDouble(A_SHOT, shotA, ShotF::ImageAspect) + db->GetDouble(A_SHOT, shotB, ShotF::ImageAspect));
  ArealGrid grid = DefaultArealGrid();
  double ex, ey;
  if (mode == 2) {
    grid.cols = 10;
    grid.rows = 5;
    const uint32_t c = stereo ? ConfigCode("ster") : config;
    ex = value(c, "schx");
    ey = stereo ? value(c, "schy") : ex * aspect;
  } else {
    // Configuration files are outside input: a grid the map cannot hold is
    // refused rather than asserted on.
    const int cols = Rint(value(config, "xgrd")), rows = Rint(value(config, "ygrd"));
    // Widened before multiplying, because 100000 x 100000 cells would overflow 32 bits.
    if (cols < 1 || rows < 1 || cols * int64_t{rows} > kArealMax) {
      BlipLog("Areal map: a %d x %d grid is outside 1 to %d cells", cols, rows, kArealMax);
      return Finish(scene, shotB, frameB, out, DefaultArealGrid());
    }
    grid.cols = cols;
    grid.rows = rows;
    const uint32_t c = stereo ? ConfigCode("rdst") : config;
    ex = value(c, "schx");
    ey = value(c, "schy");
  }
  ArealWorkspace local;
  // A caller's workspace keeps its buffers for the next call; the local one is freed on return.
  ArealWorkspace* w = ws ? ws : &local;
  if (!FetchRgb(scene, shotA, frameA, &w->frameA) || !FetchRgb(scene, shotB, frameB, &w->frameB) ||
      w->frameA.w != w->frameB.w || w->frameA.h != w->frameB.h)
    return Finish(scene, shotB, frameB, out, DefaultArealGrid());
  const int W = w->frameA.w, H = w->frameA.h;
  // The cells leave a margin of half the extent on each side. With ex 0.2 and 10 columns, cw is
  // 0.18 and the centres run from -0.81 to 0.81.
  const double cw = (2 - ex) / grid.cols, ch = (2 - ey) / grid.rows;
  grid.refFrame = frameA;
  grid.u0 = static_cast<float>(-1 + ex / 2 + cw / 2);
  grid.v0 = static_cast<float>(-1 + ey / 2 + ch / 2);
  grid.cellW = static_cast<float>(cw);
  grid.cellH = static_cast<float>(ch);
  grid.invW = static_cast<float>(1 / cw);
  grid.invH = static_cast<float>(1 / ch);

  std::vector<TrackerPair> pairs;
  CollectPairs(scene, shotB, frameB, shotA, frameA, aspect, &pairs);
  const double xfer = value(config, "xfer"), yfer = value(config, "yfer");
  int estimated = 0;
  for (int r = 0, k = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.cols; ++c, ++k) {
      const double xc = grid.u0 + c * cw, yc = grid.v0 + r * ch;
      double du = 0, dv = 0;
      bool got = false;
      // A single pair is enough to settle all cells, and no image search is made then.
      if (!pairs.empty()) {
        const TrackerPair* nearest = &pairs[0];
        double best = INFINITY;
        for (const TrackerPair& p : pairs) {
          const double d = (p.ua - xc * aspect) * (p.ua - xc * aspect) + (p.va - yc) * (p.va - yc);
          if (d < best) best = d, nearest = &p;
        }
        // Stored in the linker's units: u back in plain normalised terms.
        du = (nearest->ub - nearest->ua) / aspect;
        dv = nearest->vb - nearest->va;
        got = true;
      } else {
        double px, py;
        got = EstimateCellMotion(w, mode, xc, yc, ex, ey, aspect, xfer, yfer, &px, &py);
        // The frame is 2 units wide, so 96 pixels of 1920 become 0.1. A failed cell keeps zero
        // motion.
        if (got) du = 2 * px / W, dv = 2 * py / H;
      }
      grid.d[k][0] = static_cast<float>(du);
      grid.d[k][1] = static_cast<float>(dv);
      estimated += got;
    }
  // An incomplete map is handed over as well; the return value tells whether each cell got an
  // estimate.
  Finish(scene, shotB, frameB, out, grid);
  return estimated == grid.cols * grid.rows;
}
