// Coverage masks of planar trackers: see the header.
#include "planar/zmask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/imgbuffer.h"
#include "planar/zmask_pvt.h"

namespace zmask_pvt {

bool UsePlain = false;

void AddRunPlain(float* m, int n, float w) {
  for (int x = 0; x < n; ++x) m[x] = std::min(std::max(m[x] + w, 0.0f), 1.0f);
}

void AlphaRowPlain(const uint8_t* a, float* m, int n, bool invert) {
  const float k = 1.0f / 255;
  for (int x = 0; x < n; ++x) m[x] = (float)(invert ? 255 - a[x] : a[x]) * k;
}

}  // namespace zmask_pvt

namespace {

ZOutlineMaker TheOutlineMaker = nullptr;

// The closed polygon through the points: repeats and non-finite points
// dropped, back to the first point at the end.
std::vector<ZPoint> PolygonOutline(int n, const double* xy) {
  std::vector<ZPoint> out;
  for (int i = 0; i < n; ++i) {
    const ZPoint p = {xy[2 * i], xy[2 * i + 1]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!out.empty() && out.back().x == p.x && out.back().y == p.y) continue;
    out.push_back(p);
  }
  while (out.size() > 1 && out.back().x == out[0].x && out.back().y == out[0].y) out.pop_back();
  if (!out.empty()) out.push_back(out[0]);
  return out;
}

// One list of sub-pixel x crossings per sub-row, sorted ascending once every
// edge is in: a stable sort keeps equal crossings in the order they came,
// as inserting each after its equals would, without the quadratic cost of
// an outline that crosses a row many times.
typedef std::vector<std::vector<double>> Crossings;

void Insert(std::vector<double>* list, double x) {
  if (std::isfinite(x)) list->push_back(x);
}

// The crossings of edge p -> q with the sub-rows 0 .. R - 1; a sub-row
// through the edge's first point counts, one through its last does not.
void AddEdge(Crossings* rows, ZPoint p, ZPoint q) {
  // An edge of no length (an outline of one point) on a whole sub-row would
  // add a pair of equal crossings: one sub-sample covered.
  if (p.x == q.x && p.y == q.y) return;
  const double R = (double)rows->size();
  auto xAt = [&](double j) { return p.x + (j - p.y) * (q.x - p.x) / (q.y - p.y); };
  if (q.y > p.y) {
    if (!(q.y > std::ceil(p.y))) return;
    const double end = std::min(q.y, R);
    for (double j = std::max(std::ceil(p.y), 0.0); j < end; ++j) Insert(&(*rows)[(size_t)j], xAt(j));
  } else if (q.y < p.y) {
    if (!(std::floor(p.y) > q.y)) return;
    const double end = std::max(q.y, -0.5);
    for (double j = std::min(std::floor(p.y), R - 1); j > end; --j) Insert(&(*rows)[(size_t)j], xAt(j));
  } else if (q.y == p.y) {
    const double j = std::nearbyint(q.y);
    if (j == q.y && j >= 0 && j < R) {
      Insert(&(*rows)[(size_t)j], p.x);
      Insert(&(*rows)[(size_t)j], q.x);
    }
  }
}

Crossings OutlineCrossings(const std::vector<ZPoint>& pts, int subRows) {
  Crossings rows((size_t)subRows);
  for (size_t i = 1; i < pts.size(); ++i) AddEdge(&rows, pts[i - 1], pts[i]);
  for (std::vector<double>& list : rows) std::stable_sort(list.begin(), list.end());
  return rows;
}

// Fills mask rows from the crossing lists: each pair of crossings covers the
// sub-samples between them, rounded to whole sub-columns.
class ZMaskGenTask : public ParallelTask {
public:
  const Crossings* rows = nullptr;
  ZImage* mask = nullptr;
  int sign = 1, s = 2, ss = 4, ssm1 = 3, lastSub = 0;
  double subWeight = 0;  // sign / ss^2
  float rowWeight = 0;   // sign / ss: a full pixel row of sub-samples
  std::vector<ZBox> boxes;

  void Run(int first, int count, int threadIndex) override {
    QM_ASSERT(threadIndex >= 0 && (size_t)threadIndex < boxes.size());
    ZBox* box = &boxes[(size_t)threadIndex];
    for (int i = first; i < first + count; ++i) {
      float* m = mask->Row(i, 0);
      for (int j = i * ss; j < i * ss + ss; ++j) {
        const std::vector<double>& list = (*rows)[(size_t)j];
        for (size_t k = 0; k + 1 < list.size(); k += 2) Span(m, list[k], list[k + 1], i, box);
      }
    }
  }

private:
  static float Clamp01(double v) { return (float)std::min(std::max(v, 0.0), 1.0); }

  void Span(float* m, double c0, double c1, int row, ZBox* box) const {
    // Crossings are finite but may lie far outside the mask.
    const double ra = std::min(std::max(std::nearbyint(c0), 0.0), lastSub + 1.0);
    const double rb = std::min(std::nearbyint(c1), (double)lastSub);
    if (rb < ra) return;
    const int a = (int)ra, b = (int)rb;
    const int p = a >> s, q = b >> s;
    if (p == q) {
      m[p] = Clamp01(m[p] + subWeight * (b - a + 1));
    } else {
      m[p] = Clamp01(m[p] + subWeight * (ss - (a & ssm1)));
      if (zmask_pvt::UsePlain) zmask_pvt::AddRunPlain(m + p + 1, q - p - 1, rowWeight);
      else zmask_pvt::AddRunAvx(m + p + 1, q - p - 1, rowWeight);
      m[q] = Clamp01(m[q] + subWeight * ((b & ssm1) + 1));
    }
    if (sign > 0) {
      box->x0 = std::min(box->x0, p), box->x1 = std::max(box->x1, q);
      box->y0 = std::min(box->y0, row), box->y1 = std::max(box->y1, row);
    }
  }
};

void ClearMask(ZImage* mask) {
  std::memset(mask->data, 0, sizeof(float) * (size_t)mask->lstride * (size_t)mask->hei);
}

// Rasterises an outline already in the mask's sub-pixel coordinates;
// widens *box by the covered pixels when given.
void FillOutline(const std::vector<ZPoint>& sub, int sign, int s, ZImage* mask, ZBox* box) {
  QM_ASSERT(mask->nchan == 1);
  QM_ASSERT(s >= 0 && s <= 4);
  if (sign == 0) {
    ClearMask(mask);
    sign = 1;
    if (box) *box = kZBoxEmpty;
  }
  const int ss = 1 << s;
  const Crossings rows = OutlineCrossings(sub, mask->hei * ss);
  ZMaskGenTask task;
  task.rows = &rows;
  task.mask = mask;
  task.sign = sign, task.s = s, task.ss = ss, task.ssm1 = ss - 1, task.lastSub = mask->wid * ss - 1;
  task.subWeight = (double)sign / (ss * ss);
  task.rowWeight = (float)sign / ss;
  task.boxes.assign((size_t)(ThePool && ThePool->threads > 0 ? ThePool->threads : 1), kZBoxEmpty);
  ParallelPool::Run(ThePool, &task, 0, mask->hei, 2);
  if (!box) return;
  for (const ZBox& b : task.boxes) {
    box->x0 = std::min(box->x0, b.x0), box->y0 = std::min(box->y0, b.y0);
    box->x1 = std::max(box->x1, b.x1), box->y1 = std::max(box->y1, b.y1);
  }
}

// The outline through plane-unit points shaped at the plane's aspect, as
// (u, v) plane units again.
std::vector<ZPoint> PlaneOutline(int n, const double* xy, const unsigned char* corners, double aspect) {
  std::vector<double> shaped(2 * (size_t)std::max(n, 0));
  for (int i = 0; i < n; ++i) shaped[2 * i] = xy[2 * i], shaped[2 * i + 1] = xy[2 * i + 1] / aspect;
  std::vector<ZPoint> out = ZMakeOutline(n, shaped.data(), corners, 0.001);
  for (ZPoint& p : out) p.y *= aspect;
  return out;
}

// Frame coordinates (-1 to 1) to the mask's sub-pixel coordinates.
ZPoint FrameToSub(double x, double y, const ZImage* mask, int ss) {
  return {((x + 1) * 0.5 * mask->srcwid - 0.5 - mask->xorg) * ss,
          ((y + 1) * 0.5 * mask->srchei - 0.5 - mask->yorg) * ss};
}

// Rows of the alpha plane into a mask, direct or inverted.
class ZPAlphaTask : public ParallelTask {
public:
  ImgBuffer* frame = nullptr;
  ZRect rect = {0, 0, 0, 0};
  int polarity = 1;
  ZImage* mask = nullptr;

  void Run(int first, int count, int) override {
    const int w = mask->wid;
    std::vector<uint8_t> row((size_t)((w + 63) & ~63));
    for (int r = first; r < first + count; ++r) {
      frame->GetAlphaRow(rect.x0, rect.y0 + r, w, row.data());
      float* m = mask->Row(r, 0);
      if (zmask_pvt::UsePlain) zmask_pvt::AlphaRowPlain(row.data(), m, w, polarity == 2);
      else zmask_pvt::AlphaRowAvx(row.data(), m, w, polarity == 2);
      std::fill(m + w, m + mask->cstride, 0.0f);
    }
  }
};

}  // namespace

void ZSetOutlineMaker(ZOutlineMaker maker) { TheOutlineMaker = maker; }

std::vector<ZPoint> ZMakeOutline(int n, const double* xy, const unsigned char* corners, double tolerance) {
  if (n <= 0) return {};
  if (TheOutlineMaker) return TheOutlineMaker(n, xy, corners, tolerance);
  return PolygonOutline(n, xy);
}

ZImage* ZRenderPlaneOutline(int n, const double* xy, const unsigned char* corners, int sign, int s, ZImage* mask,
                            double aspect, ZBox* box) {
  const int ss = 1 << s;
  std::vector<ZPoint> sub = PlaneOutline(n, xy, corners, aspect);
  for (ZPoint& p : sub) p = {p.x * mask->wid * ss, p.y * mask->hei * ss};
  FillOutline(sub, sign, s, mask, box);
  return mask;
}

ZImage* ZRenderQuadSpline(int n, const double* xy, const unsigned char* corners, int sign, const double quad[12],
                          int perspective, double aspect, int s, ZImage* mask) {
  const int ss = 1 << s;
  std::vector<ZPoint> sub = PlaneOutline(n, xy, corners, aspect);
  for (ZPoint& p : sub) {
    double P[3];
    for (int c = 0; c < 3; ++c) {
      const double A = quad[c] + p.x * (quad[3 + c] - quad[c]);
      const double B = quad[6 + c] + p.x * (quad[9 + c] - quad[6 + c]);
      P[c] = A + p.y * (B - A);
    }
    if (perspective) {
      if (P[2] == 0) P[0] = P[1] = 0;
      else P[0] /= P[2], P[1] /= P[2];
    }
    p = FrameToSub(P[0], P[1], mask, ss);
  }
  FillOutline(sub, sign, s, mask, nullptr);
  return mask;
}

ZImage* ZRenderRotoSpline(const std::vector<ZPoint>& outline, int s, ZImage* mask, double aspect) {
  const int ss = 1 << s;
  std::vector<ZPoint> sub(outline.size());
  for (size_t i = 0; i < outline.size(); ++i) sub[i] = FrameToSub(outline[i].x / aspect, outline[i].y, mask, ss);
  FillOutline(sub, -1, s, mask, nullptr);
  return mask;
}

ZImage* ZAlphaMask(ImgBuffer* frame, const ZRect& rect, int polarity) {
  if (frame->GetAlphaFormat() != kAlphaPlane) return nullptr;
  if (!(0 <= rect.x0 && rect.x0 < rect.x1 && rect.x1 <= frame->Wid() && 0 <= rect.y0 && rect.y0 < rect.y1 &&
        rect.y1 <= frame->Hei()))
    return nullptr;
  ZImage* mask = ZImageNewUncleared(rect.x1 - rect.x0, rect.y1 - rect.y0, 1);
  if (!mask) return nullptr;
  mask->xorg = rect.x0, mask->yorg = rect.y0;
  mask->srcwid = frame->Wid(), mask->srchei = frame->Hei();
  ZPAlphaTask task;
  task.frame = frame, task.rect = rect, task.polarity = polarity, task.mask = mask;
  ParallelPool::Run(ThePool, &task, 0, mask->hei, 4);
  return mask;
}

ZImage* ZAddWeightChannel(const ZImage* img, const ZImage* zmsk) {
  const int w = img->wid, h = img->hei, nc = img->nchan;
  QM_ASSERT(w == zmsk->wid && h == zmsk->hei);
  QM_ASSERT(nc == 1 || nc == 3);
  QM_ASSERT(zmsk->nchan == 1);
  ZImage* out = ZImageNewUncleared(w, h, nc + 1);
  if (!out) return nullptr;
  const size_t run = sizeof(float) * (size_t)out->cstride;
  for (int y = 0; y < h; ++y) {
    std::memcpy(out->Row(y, 0), zmsk->Row(y, 0), run);
    for (int c = 0; c < nc; ++c) std::memcpy(out->Row(y, c + 1), img->Row(y, c), run);
  }
  out->maxval = img->maxval, out->white = img->white;
  out->xorg = img->xorg, out->yorg = img->yorg;
  out->srcwid = img->srcwid, out->srchei = img->srchei;
  return out;
}

namespace {

class MultiplyWeightRows : public ParallelTask {
public:
  MultiplyWeightRows(ZImage* d, const ZImage* s) : dst(d), src(s) {}
  void Run(int first, int count, int) override {
    for (int y = first; y < first + count; ++y) {
      float* d = dst->Row(y, 0);
      const float* m = src->Row(y, 0);
      for (int x = 0; x < dst->cstride; ++x) d[x] *= m[x];
    }
  }
  ZImage* dst;
  const ZImage* src;
};

}  // namespace

void ZMultiplyWeight(ZImage* zdst, const ZImage* zsrc) {
  const int wid = zdst->wid, hei = zdst->hei;
  if (wid <= 0 || hei <= 0) return;
  QM_ASSERT(wid == zsrc->wid && hei == zsrc->hei && zdst->cstride == zsrc->cstride);
  MultiplyWeightRows task(zdst, zsrc);
  // Small masks stay on the caller: a range costs more than their rows.
  ParallelPool::Run(ThePool, &task, 0, hei, std::max(8, 16384 / zdst->cstride));
}

ZImage* ZCombineMask(ZImage* picture, ZImage* mask) {
  if (!mask) return picture;
  if (!picture) return mask;
  if (picture->nchan == 1 || picture->nchan == 3) {
    if (ZImage* out = ZAddWeightChannel(picture, mask)) {
      ZImageFree(picture);
      picture = out;
    }
  } else {
    ZMultiplyWeight(picture, mask);
  }
  ZImageFree(mask);
  return picture;
}

ZImage* ZApplyAlphaMask(ZImage* img, ImgBuffer* frame, const ZRect& rect, int polarity) {
  if (!img || !frame) return img;
  return ZCombineMask(img, ZAlphaMask(frame, rect, polarity));
}
