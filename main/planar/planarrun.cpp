// The planar run record, its 2-D search set-up and the grid of candidate
// motions: see the header.
#include "planar/planarrun.h"

#include <algorithm>
#include <cmath>

#include "image/imgbuffer.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/predict.h"

namespace {

// Turns a tracker's stored settings into the numbers a planar fit needs and lays out the candidate
// motions to be tried. Init comes first and fixes the frame size and aspect; SetupSearch2D then
// derives corner offsets, tolerances, the search region and the grid, in that order, because later
// stages read what earlier ones wrote. Positions are in normalised image units, so turning an
// offset has to allow for the image aspect. GridPoint turns a flat index back into a motion, which
// lets threads share the grid as index ranges, and CornersInSearch rejects candidates outside a
// keyed region.
PlanarFrameSource gSource;

ImgBuffer* ShotFrame(QilI* scene, int shot, int frame) {
  ShotImages* images = scene->GetShotImages(shot);
  return images ? images->GetFrame(frame, 0) : nullptr;
}

bool ShotSize(QilI* scene, int shot, int* w, int* h) {
  ShotImages* images = scene->GetShotImages(shot);
  if (!images) return false;
  images->GetSize(w, h);
  return true;
}

int IntOr(QilI* s, int fallback, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : fallback;
}

double DoubleOr(QilI* s, double fallback, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_DBL ? s->GetDouble(table, row, field) : fallback;
}

// A preference step that is not a positive finite number (the spinners
// reach 0) would make the grid infinite.
double PositiveStep(int id, double floor) {
  const double v = PrefDouble(id);
  return std::isfinite(v) && v > floor ? v : floor;
}

// Both levels may be one and the same image, so the second is freed only when the pointers differ;
// otherwise the image would be freed twice.
void FreePair(ZImage** a, ZImage** b) {
  if (*b != *a) ZImageFree(*b);
  ZImageFree(*a);
  *a = *b = nullptr;
}

constexpr double kBig = 1e30;

}  // namespace

void SetPlanarFrameSource(const PlanarFrameSource& source) { gSource = source; }

// The outputs are zeroed first, so a shot without images gives 0 x 0 with false. A size below 1
// fails too, which keeps Init from dividing by a zero width.
bool PlanarShotSize(QilI* scene, int shot, int* w, int* h) {
  *w = *h = 0;
  const bool sized = gSource.size ? gSource.size(scene, shot, w, h) : ShotSize(scene, shot, w, h);
  return sized && *w >= 1 && *h >= 1;
}

ImgBuffer* PlanarGetFrame(QilI* scene, int shot, int frame) {
  return gSource.frame ? gSource.frame(scene, shot, frame) : ShotFrame(scene, shot, frame);
}

// Blends along the top edge (P), along the bottom edge (Q), then between the two. With level edges
// at y = -0.2 and 0.4 and nominal[1] = 0.25 the centre is at y = -0.05.
void PlanarCornersCentre(const double c[12], int homogeneous, const double nominal[2], double out[2]) {
  double p[3];
  for (int k = 0; k < 3; ++k) {
    const double P = c[k] + nominal[0] * (c[3 + k] - c[k]);
    const double Q = c[6 + k] + nominal[0] * (c[9 + k] - c[6 + k]);
    p[k] = P + nominal[1] * (Q - P);
  }
  if (!homogeneous) {
    out[0] = p[0], out[1] = p[1];
  } else if (p[2] == 0) {
    out[0] = out[1] = 0;
  } else {
    out[0] = p[0] / p[2], out[1] = p[1] / p[2];
  }
}

// One unit of x is A times as long on the picture as one unit of y, hence the A and 1 / A in the
// cross terms. With A = 2, a quarter turn takes (0.1, 0) to (0, 0.2), which is the same length on
// the picture.
void PlanarMoveOffset(double ox, double oy, double s, double a, double A, double* rx, double* ry) {
  const double c = std::cos(a), n = std::sin(a);
  *rx = s * (c * ox - n * oy / A);
  *ry = s * (n * A * ox + c * oy);
}

PlanarGridAxis PlanarPositionAxis(double extent, double step, double minSteps) {
  PlanarGridAxis axis;
  axis.step = step;
  const double k = extent * 0.5 / step;
  // The count is odd, so the middle point is the search centre itself: extent 0.1 at step 0.01
  // gives k = 5 and 11 points. A NaN k leaves one point, and the cap of 1e9 keeps 2k + 1 within
  // int32_t.
  if (minSteps < k && std::isfinite(k)) axis.count = (int32_t)(2 * std::nearbyint(std::min(k, 1e9)) + 1);
  return axis;
}

// An axis that is not searched comes back with count 1 and step 0, which also holds that motion
// still in the later fit, as Eval2D multiplies by the step. A position axis differs: it keeps its
// step.
PlanarGridAxis PlanarRangeAxis(double range, double step, double minSteps) {
  PlanarGridAxis axis;
  if (range == 0) return axis;
  const double k = range / step;
  if (!(minSteps < k) || !std::isfinite(k)) return axis;
  const double n = std::nearbyint(std::min(k, 1e9));
  axis.count = (int32_t)(2 * n + 1);
  // The step is stretched or shrunk so that the end points land exactly on the tolerance: range
  // 0.1 at step 0.03 gives n = 3, 7 points and a step of 0.0333.
  axis.step = range / n;
  return axis;
}

void PlanarCoarsenGrid(PlanarGridAxis axes[4]) {
  // The product is formed in double because four capped counts multiplied together would overflow
  // 64 bits.
  auto total = [&] {
    double n = 1;
    for (int i = 0; i < 4; ++i) n *= axes[i].count;
    return n;
  };
  // The loop ends because a product above the limit needs an axis of at least 18 points, and an
  // axis that long still shrinks.
  while (total() > (double)kPlanarMaxGridPoints) {
    int widest = 0;
    for (int i = 1; i < 4; ++i)
      if (axes[i].count > axes[widest].count) widest = i;
    // (count - 1) / 2 steps each way cover the same extent at twice the step.
    const int64_t half = (axes[widest].count - 1) / 2;
    // An odd half is rounded up and the step scaled to match, so the extent holds: 7 points have
    // half 3 and become 5 points at 1.5 times the step.
    axes[widest].count = (int32_t)(2 * ((half + 1) / 2) + 1);
    axes[widest].step *= (double)half / ((half + 1) / 2);
  }
}

PlanarRun::~PlanarRun() {
  delete[] kernH;
  delete[] kernV;
  FreePair(&maskHigh, &maskLow);
  FreePair(&refImage, &refLowSource);
  FreePair(&patternHigh, &patternLow);
  FreePair(&target, &targetLow);
}

// The settings are read before the frame size can fail, so a run that returns false still
// describes its tracker for the usage record.
bool PlanarRun::Init(QilI* s, int t) {
  scene = s;
  tracker = t;
  motionType = IntOr(s, 0, A_TRACKER, t, TrkF::PlanarMotion);
  is3D = motionType & 1;
  channel = IntOr(s, 0, A_TRACKER, t, TrkF::Channel);
  lighting = IntOr(s, 0, A_TRACKER, t, TrkF::PlanarLighting);
  detail = IntOr(s, 0, A_TRACKER, t, TrkF::PlanarDetail);
  autoMask = IntOr(s, 0, A_TRACKER, t, TrkF::PlanarAutoMask);
  alphaPolarity = IntOr(s, 0, A_TRACKER, t, TrkF::PlanarAlpha);
  const int object = IntOr(s, -1, A_TRACKER, t, TrkF::Owner);
  // The shot is reached from the tracker through its owner object and that object's host; an
  // object without an int host field stands as its own camera.
  camera = object >= 0 ? IntOr(s, object, A_OBJ, object, ObjF::Host) : -1;
  shot = camera >= 0 ? IntOr(s, 0, A_OBJ, camera, ObjF::Shot) : 0;
  aspect = DoubleOr(s, 16.0 / 9, A_SHOT, shot, ShotF::ImageAspect);
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 16.0 / 9;
  const Point c = s->GetPlanarCenter(t);
  centre[0] = c.x, centre[1] = c.y;
  margin = 4;
  refFrame = frame = -1;
  hasSearchKey = 0;
  scaleRange = 1;  // the set-up replaces it; 1 means no scale search
  rotTol = aspectTol = 0;
  if (!PlanarShotSize(s, shot, &width, &height)) return false;
  // The ratio of a pixel's width to its height: 720 x 576 shown at 4:3 gives 1.067. It must follow
  // the size check, since width is the divisor.
  pixelAspect = height * aspect / width;
  invAspect = 1 / aspect;
  return true;
}

// Scale and rotation come first and the stretch after them, so the stretch runs along the already
// turned top and bottom edges. With e = 1.2, h is 0.1: each end moves out by a tenth of the edge,
// which becomes 1.2 times as long.
void PlanarRun::MovedCorners(const double c[2], double s, double a, double e, double out[12]) const {
  double off[8];
  for (int k = 0; k < 4; ++k)
    PlanarMoveOffset(cornerOffset[2 * k], cornerOffset[2 * k + 1], s, a, aspect, &off[2 * k], &off[2 * k + 1]);
  if (e != 1) {
    // TR away from TL and BR away from BL, each pair about its midpoint.
    const double h = (e - 1) * 0.5;
    for (int pair = 0; pair < 2; ++pair) {
      double* p = off + 4 * pair;
      const double dx = p[2] - p[0], dy = p[3] - p[1];
      p[0] -= h * dx, p[1] -= h * dy;
      p[2] += h * dx, p[3] += h * dy;
    }
  }
  for (int k = 0; k < 4; ++k) {
    out[3 * k] = c[0] + off[2 * k];
    out[3 * k + 1] = c[1] + off[2 * k + 1];
    out[3 * k + 2] = 1;
  }
}

// Finds the centres at which the moved pattern touches the sides of the target box. A box from
// -0.5 to 0.5 and offsets of +-0.1 allow -0.4 to 0.4. If the pattern is larger than the box, lo
// exceeds hi, and taking both into the min and the max keeps the range in order.
void PlanarRun::GrowCentreRangeAspect(double range[4], double s, double a, double e) const {
  const double zero[2] = {0, 0};
  double moved[12];
  MovedCorners(zero, s, a, e, moved);
  double omin[2] = {kBig, kBig}, omax[2] = {-kBig, -kBig};
  for (int k = 0; k < 4; ++k)
    for (int ax = 0; ax < 2; ++ax) {
      omin[ax] = std::min(omin[ax], moved[3 * k + ax]);
      omax[ax] = std::max(omax[ax], moved[3 * k + ax]);
    }
  for (int ax = 0; ax < 2; ++ax) {
    const double lo = targetBox[ax] - omin[ax], hi = targetBox[2 + ax] - omax[ax];
    range[ax] = std::min({range[ax], lo, hi});
    range[2 + ax] = std::max({range[2 + ax], lo, hi});
  }
}

void PlanarRun::GrowCentreRange(double range[4], double s, double a) const {
  GrowCentreRangeAspect(range, s, a, 1);
  if (aspectTol != 0) {
    GrowCentreRangeAspect(range, s, a, 1 + aspectTol);
    GrowCentreRangeAspect(range, s, a, 1 / (1 + aspectTol));
  }
}

// Only ever widens targetBox, so the caller first sets it inside out with kBig. It reads
// searchCentre and cornerOffset, which must be set by then.
void PlanarRun::GrowTargetBox(const double half[2], double s, double a, double e) {
  double moved[12];
  MovedCorners(searchCentre, s, a, e, moved);
  for (int k = 0; k < 4; ++k)
    for (int ax = 0; ax < 2; ++ax) {
      targetBox[ax] = std::min(targetBox[ax], moved[3 * k + ax] - half[ax]);
      targetBox[2 + ax] = std::max(targetBox[2 + ax], moved[3 * k + ax] + half[ax]);
    }
}

bool PlanarRun::SearchKeyAt(int f) const { return scene->IsPlanarSearchKeyed(0, tracker, f); }

void PlanarRun::UseSearchKey(int f) {
  hasSearchKey = 1;
  static const int kOrder[4] = {0, 1, 3, 2};  // TL, TR, BR, BL: a closed outline
  for (int i = 0; i < 4; ++i) {
    const Point p = scene->GetPlanarSearchKey(kOrder[i], tracker, f);
    searchQuad[2 * i] = p.x, searchQuad[2 * i + 1] = p.y;
  }
  // The first point is repeated at the end so that CornersInSearch can read edge e as points e and
  // e + 1 without wrapping round.
  searchQuad[8] = searchQuad[0], searchQuad[9] = searchQuad[1];
  targetBox[0] = targetBox[1] = kBig;
  targetBox[2] = targetBox[3] = -kBig;
  for (int i = 0; i < 4; ++i)
    for (int ax = 0; ax < 2; ++ax) {
      targetBox[ax] = std::min(targetBox[ax], searchQuad[2 * i + ax]);
      targetBox[2 + ax] = std::max(targetBox[2 + ax], searchQuad[2 * i + ax]);
    }
  double range[4] = {kBig, kBig, -kBig, -kBig};
  // The extremes of the tolerances are tried and their centre ranges merged; a scaleRange of 1.25
  // gives scales 1, 0.8 and 1.25.
  const double scales[3] = {1, 1 / scaleRange, scaleRange};
  const double angles[3] = {0, rotTol, -rotTol};
  for (int si = 0; si < (scaleRange == 1 ? 1 : 3); ++si)
    for (int ai = 0; ai < (rotTol == 0 ? 1 : 3); ++ai) GrowCentreRange(range, scales[si], angles[ai]);
  searchCentre[0] = (range[0] + range[2]) * 0.5;
  searchCentre[1] = (range[1] + range[3]) * 0.5;
  searchSize[0] = range[2] - range[0];
  searchSize[1] = range[3] - range[1];
}

// Position steps are divided by the frame size; as pixels lie 2 / width apart, a preference of 1
// is half a pixel. Scale is gridded in logarithms, so shrinking and growing get matching steps.
void PlanarRun::SetupGrid() {
  const double posStep = PositiveStep(PrefId::PlnPosStep, 0.001);
  const double rotStep = PositiveStep(PrefId::PlnRotStep, 1e-5);
  const double sclStep = PositiveStep(PrefId::PlnSclStep, 0.00001);
  PlanarGridAxis axes[4] = {
      PlanarPositionAxis(searchSize[0], posStep / width, PrefDouble(PrefId::PlnPosAllow)),
      PlanarPositionAxis(searchSize[1], posStep / height, PrefDouble(PrefId::PlnPosAllow)),
      PlanarRangeAxis(rotTol, rotStep, PrefDouble(PrefId::PlnRotAllow)),
      PlanarRangeAxis(scaleRange == 1 ? 0 : std::log(scaleRange), std::log(sclStep + 1),
                      PrefDouble(PrefId::PlnSclAllow)),
  };
  PlanarCoarsenGrid(axes);
  gridU = axes[0].count, stepU = axes[0].step;
  gridV = axes[1].count, stepV = axes[1].step;
  gridR = axes[2].count, stepR = axes[2].step;
  gridS = axes[3].count, stepS = axes[3].step;
}

bool PlanarRun::SetupSearch2D(int f) {
  const int from = FindTrackedFrameNear(scene, tracker, f);
  if (from < 0) return false;
  Vector rec[4];
  scene->GetPlanarCorners(tracker, from, rec, nullptr, nullptr);
  double c[12];
  for (int k = 0; k < 4; ++k) {
    const bool divide = is3D && rec[k].z != 0;
    c[3 * k] = divide ? rec[k].x / rec[k].z : rec[k].x;
    c[3 * k + 1] = divide ? rec[k].y / rec[k].z : rec[k].y;
    c[3 * k + 2] = 1;
  }
  double start[2];
  PlanarCornersCentre(c, 0, centre, start);
  for (int k = 0; k < 4; ++k) {
    // Offsets are taken about the nominal centre, so placing them at a search centre with scale 1
    // and angle 0 gives the old corners shifted.
    cornerOffset[2 * k] = c[3 * k] - start[0];
    cornerOffset[2 * k + 1] = c[3 * k + 1] - start[1];
  }
  rotTol = (motionType & 0x04) ? DoubleOr(scene, 0, A_TRACKER, tracker, TrkF::PlanarRotTolerance) : 0;
  scaleRange = (motionType & 0x02) ? 1 + DoubleOr(scene, 0, A_TRACKER, tracker, TrkF::PlanarScaleTolerance) : 1;
  aspectTol = (motionType & 0x08) ? DoubleOr(scene, 0, A_TRACKER, tracker, TrkF::PlanarAspectTolerance) : 0;
  const double none[2] = {0, 0};
  if (!SetupSearchRegion(f, none, 1 + aspectTol)) return false;
  SetupGrid();
  return true;
}

// With a search key the shift and stretch are ignored and the region comes from the key. Otherwise
// the box covers the pattern at its largest scale, unturned and turned both ways, plus half the
// search size.
bool PlanarRun::SetupSearchRegion(int f, const double shift[2], double e) {
  if (SearchKeyAt(f)) {
    UseSearchKey(f);
    return true;
  }
  hasSearchKey = 0;
  double u, v;
  if (!PredictPos2D(scene, tracker, f, &u, &v) || !std::isfinite(u) || !std::isfinite(v)) return false;
  searchCentre[0] = u + shift[0], searchCentre[1] = v + shift[1];
  scene->GetSearchSize(tracker, f, &searchSize[0], &searchSize[1]);
  targetBox[0] = targetBox[1] = kBig;
  targetBox[2] = targetBox[3] = -kBig;
  const double half[2] = {searchSize[0] * 0.5, searchSize[1] * 0.5};
  GrowTargetBox(half, scaleRange, 0, e);
  GrowTargetBox(half, scaleRange, rotTol, e);
  GrowTargetBox(half, scaleRange, -rotTol, e);
  return true;
}

// The index is read as mixed digits, scale changing fastest and u slowest. In a 3 x 3 x 1 x 3 grid
// index 13 gives digits 1, 1, 0, 1: the middle of each axis, so no offset, angle 0 and scale 1.
void PlanarRun::GridPoint(int64_t i, double* du, double* dv, double* angle, double* scale) const {
  const int64_t iS = i % gridS;
  i /= gridS;
  const int64_t iR = i % gridR;
  i /= gridR;
  const int64_t iV = i % gridV;
  const int64_t iU = i / gridV;
  *du = (iU - (gridU - 1) / 2.0) * stepU;
  *dv = (iV - (gridV - 1) / 2.0) * stepV;
  *angle = (iR - (gridR - 1) / 2.0) * stepR;
  *scale = gridS == 1 ? 1.0 : std::exp((iS - (gridS - 1) / 2.0) * stepS);
}

bool PlanarRun::CornersInSearch(const double corners[12], int homogeneous) const {
  if (!hasSearchKey) return true;
  for (int k = 0; k < 4; ++k) {
    double x = corners[3 * k], y = corners[3 * k + 1];
    const double w = corners[3 * k + 2];
    if (homogeneous && w != 0) x /= w, y /= w;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // Counts how often the outline winds round the corner; a non-zero result counts as inside,
    // whichever way round the quad was keyed.
    int winding = 0;
    for (int e = 0; e < 4; ++e) {
      const double px = searchQuad[2 * e], py = searchQuad[2 * e + 1];
      const double qx = searchQuad[2 * e + 2], qy = searchQuad[2 * e + 3];
      const double side = (qx - px) * (y - py) - (qy - py) * (x - px);
      // The half-open test on y makes a vertex shared by two edges count for one of them, and a
      // level edge is never counted.
      if (py <= y && y < qy && side > 0) ++winding;
      else if (qy <= y && y < py && side < 0) --winding;
    }
    if (winding == 0) return false;
  }
  return true;
}
