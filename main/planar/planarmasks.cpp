// In-plane, occlusion and roto masks and the planar pattern: see the header.
#include "planar/planarmasks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/tab.h"
#include "image/imgbuffer.h"
#include "planar/pose/cornermap.h"
#include "planar/planarrun.h"
#include "planar/zautomask.h"
#include "planar/zsampler.h"
#include "planar/zwarp.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/vidudaplanar.h"

namespace {

// Turns mask outlines, nearer planar trackers and roto splines into one-channel weight images and
// multiplies them into sampled pictures. BuildPlanarPattern runs the main chain: it samples the
// frame around the quad, applies alpha, occluders and roto mattes while still in frame pixels,
// warps the quad to a w x h rectangle and then multiplies in the automatic mask. The in-plane
// masks are not part of its result, so GetPlanarMeanColor and TileMask multiply them in
// themselves. The one piece of shared state is the outline function, without which BuildRotoMask
// returns null.
constexpr int kFirst = 2, kMinus = 4, kBig = 1 << 30;

PlanarRotoOutlineFn gRotoOutline = nullptr;

// One in-plane mask: its vertices (s, t pairs) and corner flags.
struct InPlaneMask {
  std::vector<double> xy;
  std::vector<unsigned char> corners;
  bool minus = false;
};

std::vector<InPlaneMask> ReadInPlaneMasks(QilI* scene, int t) {
  std::vector<InPlaneMask> masks;
  // The shorter list sets the count, so each index is valid in both.
  const int n = std::min(scene->ListCount(t, TrkF::PlanarMaskVerts), scene->ListCount(t, TrkF::PlanarMaskFlags));
  for (int i = 0; i < n; ++i) {
    Point p;
    char flag = 0;
    scene->Get(DT_POINT, &p, sizeof p, A_TRACKER, t, TrkF::PlanarMaskVerts, i);
    scene->Get(DT_CHAR, &flag, 1, A_TRACKER, t, TrkF::PlanarMaskFlags, i);
    // The first vertex opens a mask even without the kFirst bit, so back() below has an element.
    // The minus bit counts only on an opening vertex. Flags 7, 1, 0, 2, 0 give a minus mask of
    // three vertices with corners 1, 1, 0, then a plus mask of two.
    if (masks.empty() || (flag & kFirst)) {
      masks.emplace_back();
      masks.back().minus = (flag & kMinus) != 0;
    }
    masks.back().xy.push_back(p.x);
    masks.back().xy.push_back(p.y);
    masks.back().corners.push_back((flag & 1) ? 1 : 0);
  }
  return masks;
}

void Fill(ZImage* mask, float v) {
  for (int y = 0; y < mask->hei; ++y) std::fill(mask->Row(y, 0), mask->Row(y, 0) + mask->wid, v);
}

// The run's frame size of the tracker's shot; false without one.
bool FrameSize(QilI* scene, int t, int* w, int* h) {
  PlanarRun run;
  if (!run.Init(scene, t)) return false;
  *w = run.width, *h = run.height;
  return true;
}

// The corners' pixel box (inclusive), clamped to +-2^30; false when no
// corner is finite.
bool CornerBox(const double uv[8], int w, int h, int box[4]) {
  double lo[2] = {kBig, kBig}, hi[2] = {-kBig, -kBig};
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    // Maps -1..1 across the frame to the index of the nearest pixel centre: with w = 100, a
    // coordinate of 0.25 gives 1.25 * 50 - 0.5 = column 62.
    const double c = std::nearbyint((1 + uv[2 * k]) * 0.5 * w - 0.5);
    const double r = std::nearbyint((1 + uv[2 * k + 1]) * 0.5 * h - 0.5);
    // A corner with one bad coordinate is dropped whole; the box then spans the remaining corners.
    if (!std::isfinite(c) || !std::isfinite(r)) continue;
    any = true;
    lo[0] = std::min(lo[0], c), hi[0] = std::max(hi[0], c);
    lo[1] = std::min(lo[1], r), hi[1] = std::max(hi[1], r);
  }
  for (int ax = 0; ax < 2; ++ax) {
    // The clamp comes before the cast because converting an out-of-range double to int is
    // undefined. The limit of 2^30 also leaves callers room to add their margins without overflow.
    box[ax] = (int)std::clamp(lo[ax], (double)-kBig, (double)kBig);
    box[2 + ax] = (int)std::clamp(hi[ax], (double)-kBig, (double)kBig);
  }
  return any;
}

void Records(const Vector rec[4], double corners[12]) {
  for (int k = 0; k < 4; ++k) corners[3 * k] = rec[k].x, corners[3 * k + 1] = rec[k].y, corners[3 * k + 2] = rec[k].z;
}

// A one-channel mask of 1.0 over r, placed there in a w x h frame.
ZImage* FrameMask(const ZRect& r, int w, int h) {
  // r excludes x1 and y1, so the plain difference is the size.
  ZImage* mask = ZImageNew(r.x1 - r.x0, r.y1 - r.y0, 1);
  if (!mask) return nullptr;
  Fill(mask, 1.0f);
  mask->xorg = r.x0, mask->yorg = r.y0;
  mask->srcwid = w, mask->srchei = h;
  return mask;
}

// Multiplies `part` (placed inside r's mask by its origin) into `whole`.
void MultiplyPlaced(ZImage* whole, const ZImage* part) {
  // There is no bounds check: part must lie wholly inside whole. That holds because
  // BuildOccluderMask clips to the same r the product is made from. With whole at x origin 100 and
  // part at 130, writing starts at column 30; pixels outside part keep their value.
  for (int y = 0; y < part->hei; ++y) {
    float* d = whole->Row(y + part->yorg - whole->yorg, 0) + (part->xorg - whole->xorg);
    const float* s = part->Row(y, 0);
    for (int x = 0; x < part->wid; ++x) d[x] *= s[x];
  }
}

// The enable track of a spline (frames with the state in the top bit): on
// at f when the last entry at or before f has the bit.
bool SplineEnabled(QilI* scene, int spline, int f) {
  // The loop stops at the first entry past f, so the entries must be in ascending frame order.
  // With on at 10 and off at 20, frame 9 gives false, 15 true and 20 false.
  if (scene->GetSafeType(A_SPLINE, spline, SplF::Enables) != DT_LIS) return false;
  const int n = scene->GetCount(A_SPLINE, spline, SplF::Enables);
  bool on = false;
  for (int i = 0; i < n; ++i) {
    uint32_t e = 0;
    scene->Get(DT_ENABLE, &e, sizeof e, A_SPLINE, spline, SplF::Enables, i);
    if (EnableFrame(e) > f) break;
    on = EnableState(e);
  }
  return on;
}

int IntOr(QilI* s, int fallback, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : fallback;
}

}  // namespace

void SetPlanarRotoOutline(PlanarRotoOutlineFn fn) { gRotoOutline = fn; }

ZImage* BuildInPlaneMask(QilI* scene, int t, int w, int h, ZRect* rect) {
  // Without masks the caller gets null and the whole pattern as rect, and the same if the
  // allocation fails, so null has to be read as "no limit".
  const std::vector<InPlaneMask> masks = ReadInPlaneMasks(scene, t);
  if (masks.empty()) {
    *rect = {0, 0, w - 1, h - 1};
    return nullptr;
  }
  // One pass over the mask: its start value, and zeros in the padding.
  ZImage* mask = ZImageNewUncleared(w, h, 1);
  if (!mask) {
    *rect = {0, 0, w - 1, h - 1};
    return nullptr;
  }
  ZBox box = kZBoxEmpty;
  // The first mask decides the background: a leading minus mask cuts from a full pattern, a
  // leading plus mask adds to an empty one. The box follows suit, starting as the whole pattern or
  // as empty and then being passed to each outline drawn.
  const float start = masks.front().minus ? 1.0f : 0.0f;
  for (int y = 0; y < h; ++y) {
    float* row = mask->Row(y, 0);
    std::fill(row, row + w, start);
    std::fill(row + w, row + mask->cstride, 0.0f);
  }
  if (masks.front().minus) box = {0, 0, w - 1, h - 1};
  const double aspect = scene->GetPlanarMainAspect(t);
  for (const InPlaneMask& m : masks)
    ZRenderPlaneOutline((int)m.corners.size(), m.xy.data(), m.corners.data(), m.minus ? -1 : 1, 2, mask, aspect,
                        &box);
  *rect = {box.x0, box.y0, box.x1, box.y1};
  return mask;
}

ZImage* BuildOccluderMask(QilI* scene, int o, int f, const ZRect& r) {
  int w, h;
  if (!FrameSize(scene, o, &w, &h)) return nullptr;
  Vector rec[4];
  double uv[8];
  int is3D = 0;
  scene->GetPlanarCorners(o, f, rec, &is3D, uv);
  // This box includes its last pixel while r does not, hence the + 1 on the far sides below:
  // columns 10 to 19 become 10 to 20 exclusive.
  int box[4];
  if (!CornerBox(uv, w, h, box)) return nullptr;
  // Only the overlap with r is ever used, however far the occluder reaches.
  const ZRect part = {std::max(box[0], r.x0), std::max(box[1], r.y0), std::min(box[2] + 1, r.x1),
                      std::min(box[3] + 1, r.y1)};
  if (part.x0 >= part.x1 || part.y0 >= part.y1) return nullptr;
  // The mask starts at 1, meaning visible, and the occluder is drawn into it as a cut. Signs are
  // therefore the reverse of BuildInPlaneMask: plus masks draw with -1, minus masks with 1.
  ZImage* mask = FrameMask(part, w, h);
  if (!mask) return nullptr;
  double quad[12];
  Records(rec, quad);
  const double aspect = scene->GetPlanarMainAspect(o);
  const std::vector<InPlaneMask> masks = ReadInPlaneMasks(scene, o);
  // An occluder without masks, or whose first mask is a minus, covers its whole unit square, so
  // that is cut first. The minus masks then open holes in it, which is why this must precede the
  // loop.
  if (masks.empty() || masks.front().minus) {
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const unsigned char sharp[4] = {1, 1, 1, 1};
    ZRenderQuadSpline(4, square, sharp, -1, quad, is3D, aspect, 2, mask);
  }
  for (const InPlaneMask& m : masks)
    ZRenderQuadSpline((int)m.corners.size(), m.xy.data(), m.corners.data(), m.minus ? 1 : -1, quad, is3D, aspect,
                      2, mask);
  return mask;
}

ZImage* ApplyOcclusionMasks(ZImage* picture, QilI* scene, int t, int f, const ZRect& r) {
  // A tracker whose layer field is not set to a long counts as layer 0.
  int64_t layer = 0;
  if (scene->GetSafeType(A_TRACKER, t, TrkF::PlanarLayer) == DT_LONG)
    scene->Get(DT_LONG, &layer, sizeof layer, A_TRACKER, t, TrkF::PlanarLayer);
  Tab<TrackerAccess::PlanarLayerEntry> layers;
  scene->ListPlanarLayers(scene->GetInt(A_TRACKER, t, TrkF::Owner), &layers);
  ZImage* product = nullptr;
  for (int i = 0; i < layers.Count(); ++i) {
    const int o = layers[i].tracker;
    // The comparison is strict, so trackers on the same layer do not occlude each other.
    if (o == t || layers[i].layer <= layer || !(scene->GetKeyFlags(o, f) & kTrkValid)) continue;
    ZImage* part = BuildOccluderMask(scene, o, f, r);
    if (!part) continue;
    // The product is made only once an occluder really overlaps r; otherwise it stays null and the
    // picture passes through unchanged. It starts at 1 and is multiplied, so a pixel cut by one
    // occluder stays cut whatever the others hold.
    if (!product) product = FrameMask(r, part->srcwid, part->srchei);
    if (product) MultiplyPlaced(product, part);
    ZImageFree(part);
  }
  if (product && picture)
    QM_ASSERT(picture->wid == product->wid && picture->hei == product->hei &&
              (picture->nchan == 1 || picture->nchan == 3 || picture->cstride == product->cstride));
  return ZCombineMask(picture, product);
}

ZImage* BuildRotoMask(QilI* scene, int shot, int f, const ZRect& r) {
  if (!gRotoOutline || r.x0 >= r.x1 || r.y0 >= r.y1) return nullptr;
  ZImage* mask = nullptr;
  const int n = scene->GetSafeCount(A_SPLINE);
  double aspect = scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                      ? scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                      : 16.0 / 9;
  for (int sp = 0; sp < n; ++sp) {
    // The fallbacks are chosen to fail the tests: a spline without a shot reads as -2 and one
    // without an object as 0, so neither is taken for a matte.
    if (IntOr(scene, -2, A_SPLINE, sp, SplF::Shot) != shot || IntOr(scene, 0, A_SPLINE, sp, SplF::Object) != -1)
      continue;
    const int layerType = IntOr(scene, 0, A_SPLINE, sp, SplF::LayerType);
    if (IntOr(scene, 0, A_SPLINE, sp, SplF::Ignored) || layerType == 1 || layerType == 2) continue;
    if (!SplineEnabled(scene, sp, f)) continue;
    const std::vector<ZPoint> outline = gRotoOutline(scene, sp, f, 0.001);
    if (outline.empty()) continue;
    // Waiting for the first usable outline means a shot with no active matte returns null instead
    // of an image of ones.
    if (!mask) {
      int w = 0, h = 0;
      PlanarShotSize(scene, shot, &w, &h);
      if (!(mask = FrameMask(r, w, h))) return nullptr;
    }
    ZRenderRotoSpline(outline, 2, mask, aspect);
  }
  return mask;
}

ZImage* BuildPlanarPattern(QilI* scene, int t, int f, int w, int h, int rgb) {
  PlanarRun run;
  if (!run.Init(scene, t)) return nullptr;
  Vector rec[4];
  double uv[8];
  int is3D = 0;
  scene->GetPlanarCorners(t, f, rec, &is3D, uv);
  double corners[12];
  Records(rec, corners);
  // If either size is not positive, both are replaced by the size derived from the corners.
  if (!(w > 0 && h > 0)) ZWarpSize(run.width, run.height, corners, is3D, &w, &h, run.aspect, 1.0);
  if (w < 2 || h < 2) return nullptr;
  int box[4];
  if (!CornerBox(uv, run.width, run.height, box)) return nullptr;
  // Four spare pixels on each side; the far sides add 5 because the box is inclusive and the
  // rectangle is not. Columns 10 to 19 become 6 to 24 exclusive, 18 wide.
  ZRect rect = {box[0] - 4, box[1] - 4, box[2] + 5, box[3] + 5};
  ImgBuffer* img = PlanarGetFrame(scene, run.shot, f);
  if (!img) return nullptr;
  ZImage* sample = ZSampleImage(img, rgb ? kZChanRGB : run.channel, &rect);
  if (sample && run.alphaPolarity) sample = ZApplyAlphaMask(sample, img, rect, run.alphaPolarity);
  // The alpha mask still reads the frame, so the release has to follow it.
  img->Release();
  if (!sample) return nullptr;
  // These masks are laid out in frame pixels over rect and so must go in before the warp. Each
  // call returns the picture to go on with, so sample is reassigned every time.
  sample = ApplyOcclusionMasks(sample, scene, t, f, rect);
  sample = ZCombineMask(sample, BuildRotoMask(scene, run.shot, f, rect));
  // A packed view: each warped point reads its corners once for all
  // channels; a picture too large to pack is read as it is.
  ZSampler* s = ZMakePackedSampler(sample);
  if (!s && (s = ZMakeSampler(sample))) ZPickSampler(s);
  ZImage* pattern = s ? ZWarp(nullptr, s, corners, is3D, w, h, ZRect{0, 0, w - 1, h - 1}) : nullptr;
  std::free(s);
  ZImageFree(sample);
  // The automatic mask is made at w x h, in the rectified pattern, so it can only be applied after
  // the warp.
  if (pattern && run.autoMask) {
    if (ZImage* automask = ZMakeAutoMask(&run, f, w, h)) {
      ZMultiplyWeight(pattern, automask);
      ZImageFree(automask);
    }
  }
  return pattern;
}

int GetPlanarMeanColor(QilI* scene, int t, int f, double rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  ZImage* p = BuildPlanarPattern(scene, t, f, 0, 0, 1);
  if (!p) return 0;
  ZRect unused;
  if (ZImage* m = BuildInPlaneMask(scene, t, p->wid, p->hei, &unused)) {
    ZMultiplyWeight(p, m);
    ZImageFree(m);
  }
  QM_ASSERT(p->nchan == 2 || p->nchan == 4);
  double sum[3] = {0, 0, 0}, weight = 0;
  for (int y = 0; y < p->hei; ++y)
    for (int x = 0; x < p->wid; ++x) {
      // Channel 0 is the weight. A two-channel pattern feeds its single value to all three sums,
      // giving a grey.
      const double wgt = p->Row(y, 0)[x];
      weight += wgt;
      for (int c = 0; c < 3; ++c) sum[c] += wgt * p->Row(y, p->nchan == 4 ? c + 1 : 1)[x];
    }
  const double white = p->white;
  ZImageFree(p);
  // Weights 1 and 0.5 on values 200 and 80 with white 255 give 240 / (1.5 * 255), about 0.63. If
  // everything is masked out, the division is skipped and the colour stays 0, though the function
  // still returns 1.
  for (int c = 0; c < 3; ++c) rgb[c] = weight != 0 ? sum[c] / (weight * white) : sum[c];
  return 1;
}

namespace {

bool TileImage(QilI* scene, int t, int f, int w, int h, PlanarTilePicture* out) {
  ZImage* p = BuildPlanarPattern(scene, t, f, w, h, 1);
  if (!p) return false;
  out->w = w, out->h = h;
  out->planes = p->nchan == 4 ? 3 : 1;
  out->scale = p->white > 0 ? p->white : 1;
  // The planes lie one after another without the weight channel: for w = 4 and h = 3, row 2 of
  // plane 1 starts at (3 + 2) * 4 = 20.
  out->values.assign((size_t)out->planes * w * h, 0.0f);
  for (int c = 0; c < out->planes; ++c)
    for (int y = 0; y < h; ++y) std::copy(p->Row(y, c + 1), p->Row(y, c + 1) + w, &out->values[((size_t)c * h + y) * w]);
  ZImageFree(p);
  return true;
}

bool TileMask(QilI* scene, int t, int f, int w, int h, std::vector<float>* out) {
  // Only the weight is read here, so the tracker's own channel is enough and RGB is not asked for.
  ZImage* p = BuildPlanarPattern(scene, t, f, w, h, 0);
  if (!p) return false;
  ZRect unused;
  if (ZImage* m = BuildInPlaneMask(scene, t, w, h, &unused)) {
    ZMultiplyWeight(p, m);
    ZImageFree(m);
  }
  out->assign((size_t)w * h, 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (*out)[(size_t)y * w + x] = std::clamp(p->Row(y, 0)[x], 0.0f, 1.0f);
  ZImageFree(p);
  return true;
}

}  // namespace

void InstallPlanarTiles() { InstallPlanarTileHooks({TileImage, TileMask}); }
