/*
 * Measures how well a lens model explains tracked points on a known target. BuildTrackers copies
 * the tracks out of the scene; FrameFit straightens one frame of them through the lens model,
 * solves linearly for the projection from the target, and maps the target back to get the misfit.
 * RMSErr pools that over the frames, while FrameErr and SetErrors report it per frame and per
 * tracker. Each fit overwrites the shared buffers, so its results must be collected before the
 * next one.
 */
#include "lens/groovy.h"

#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/localefree.h"
#include "core/kernels.h"
#include "core/svd.h"
#include "lens/lensmodel.h"
#include "lens/rollingshutter.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/access/trackeraxs.h"

namespace {

// A decimal number (sign, digits, point, exponent) at *at; hexadecimal forms
// are not numbers here, so "Grid0x5" is column 0, row 5.
int ReadDecimal(const char** at, double* out) {
  const char* c = *at;
  const char* start = c;
  if (*c == '+' || *c == '-') ++c;
  int digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*c))) ++c, ++digits;
  if (*c == '.') {
    ++c;
    while (std::isdigit(static_cast<unsigned char>(*c))) ++c, ++digits;
  }
  if (!digits) return 0;
  if (*c == 'e' || *c == 'E') {
    const char* e = c + 1;
    if (*e == '+' || *e == '-') ++e;
    // An e counts as an exponent only when digits follow: "1e2x3" starts with 100, while in
    // "1x2end" the second number stops before the e and is 2.
    if (std::isdigit(static_cast<unsigned char>(*e))) {
      while (std::isdigit(static_cast<unsigned char>(*e))) ++e;
      c = e;
    }
  }
  const std::string text(start, c);
  *out = CStrtod(text.c_str(), nullptr);
  *at = c;
  return 1;
}

}  // namespace

int ReadGridName(const char* name, double* x, double* y) {
  if (!name || std::strncmp(name, "Grid", 4) != 0) return 0;
  const char* c = name + 4;
  double a = 0, b = 0;
  if (!ReadDecimal(&c, &a) || *c != 'x') return 0;
  ++c;
  if (!ReadDecimal(&c, &b)) return 0;
  *x = a;
  *y = b;
  return 1;
}

Groovy::Groovy(QilI* s, int obj) : QmLensSolver(s, obj) {
  firstFrame = s->GetInt(A_SHOT, shot, ShotF::Start);
  shotFrames = s->GetInt(A_SHOT, shot, ShotF::Stop) - firstFrame + 1;
  if (shotFrames < 0) shotFrames = 0;
  frameCount = shotFrames;
  perFrame.assign(frameCount, 0);
  frameSums.assign(frameCount, 0.0);
  frameCounts.assign(frameCount, 0.0);
}

Groovy::~Groovy() { FreeTrackers(); }

void Groovy::FreeTrackers() {
  for (GridTracker* g : trackers) delete g;
  trackers.clear();
}

void Groovy::GetTrackers(std::vector<int>* rows) {
  rows->clear();
  for (const GridTracker* g : trackers) rows->push_back(g->row);
}

void Groovy::BuildTrackers() {
  // A repeated call starts again from the shot's whole range.
  FreeTrackers();
  frameCount = shotFrames;
  perFrame.assign(frameCount, 0);
  planar = 1;
  QilI* s = scene;
  const int n = s->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS ? s->GetSafeCount(A_OBJ, object, ObjF::Trackers) : 0;
  for (int k = 0; k < n; ++k) {
    auto* g = new GridTracker;
    g->owner = this;
    g->row = s->GetInt(A_OBJ, object, ObjF::Trackers, k);
    g->frames = frameCount;
    s->GetString(&g->name, A_TRACKER, g->row, TrkF::Name);
    // Only a lock position can give a Z other than 0. A tracker with neither lock nor grid name
    // stays in the list, disabled.
    if ((s->GetInt(A_TRACKER, g->row, TrkF::AxisLocks) & 7) == 7) {
      Vector p;
      s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, g->row, TrkF::LockPos);
      g->X = p.x, g->Y = p.y, g->Z = p.z;
    } else {
      if (!ReadGridName(g->name.Text(), &g->X, &g->Y)) g->disabled = 1;
    }
    if (g->Z != 0.0) planar = 0;
    g->usable.assign(frameCount, 0);
    g->pos.assign(2 * static_cast<size_t>(frameCount), 0.0);
    int any = 0;
    for (int f = 0; f < frameCount; ++f) {
      double u = 0, v = 0;
      if (!(s->GetPos2D(g->row, firstFrame + f, &u, &v) & kTrkValid)) continue;
      g->usable[f] = 1;
      g->pos[2 * f] = u;
      g->pos[2 * f + 1] = v;
      ++perFrame[f];
      any = 1;
    }
    if (!any) g->disabled = 1;
    trackers.push_back(g);
  }
  // Only the tail is cut: with minTrackers 10 and counts 12, 4, 11, 3 the range becomes 3 frames,
  // and RMSErr and SetErrors skip the weak second one.
  int last = -1;
  for (int f = 0; f < frameCount; ++f)
    if (perFrame[f] >= minTrackers) last = f;
  frameCount = last + 1;
  perFrame.resize(frameCount);
  frameSums.assign(frameCount, 0.0);
  frameCounts.assign(frameCount, 0.0);
  trackerErrors.assign(trackers.size(), 0.0);
}

double Groovy::FrameFit(int i, double* counter) {
  const int cols = planar ? 9 : 12;
  fitted.clear();
  int rows = 0;
  for (size_t k = 0; k < trackers.size(); ++k) {
    GridTracker& g = *trackers[k];
    if (g.disabled || i < 0 || i >= static_cast<int>(g.usable.size()) || !g.usable[i]) continue;
    double px = g.pos[2 * i] - uvCenter[0], py = g.pos[2 * i + 1] - uvCenter[1];
    if (tiltOn) {
      // The division after MapBack inverts this one: with px 0.5, py 0 and tilt[0] 0.2, d is 0.9
      // and px becomes 0.556; on the way back d is 1.111 and x is 0.5 again.
      const double d = 1.0 - px * tilt[0] - py * tilt[1];
      px /= d, py /= d;
    }
    double ray[3];
    lensModel->MapForward(px, py, ray);
    // A ray outside the projection's domain would poison the whole frame.
    if (!std::isfinite(ray[0]) || !std::isfinite(ray[1]) || !std::isfinite(ray[2]) || ray[2] == 0.0) continue;
    const double hv = ray[0] / ray[2], vv = ray[1] / ray[2];
    const size_t need = static_cast<size_t>(rows + 2) * cols;
    if (design.size() < need) design.resize(need);
    double* a = &design[static_cast<size_t>(rows) * cols];
    double* b = a + cols;
    // The rows are hv = q0 / q2 and vv = q1 / q2 multiplied out by q2, which makes them linear in
    // the unknown coefficients: q0 - hv * q2 = 0 gives the first row.
    if (planar) {
      const double r0[9] = {g.X, g.Y, 1, 0, 0, 0, -hv * g.X, -hv * g.Y, -hv};
      const double r1[9] = {0, 0, 0, g.X, g.Y, 1, -vv * g.X, -vv * g.Y, -vv};
      for (int c = 0; c < 9; ++c) a[c] = r0[c], b[c] = r1[c];
    } else {
      const double r0[12] = {g.X, g.Y, g.Z, 1, 0, 0, 0, 0, -hv * g.X, -hv * g.Y, -hv * g.Z, -hv};
      const double r1[12] = {0, 0, 0, 0, g.X, g.Y, g.Z, 1, -vv * g.X, -vv * g.Y, -vv * g.Z, -vv};
      for (int c = 0; c < 12; ++c) a[c] = r0[c], b[c] = r1[c];
    }
    rows += 2;
    fitted.push_back(static_cast<int>(k));
  }
  // Each tracker gives two rows, so a flat target needs 5 trackers (10 rows for 9 unknowns) and a
  // 3-D one 6. Returning here leaves *counter alone, so the frame carries no weight.
  if (rows < cols) return 0.0;
  const size_t sz = static_cast<size_t>(rows) * cols;
  if (designCopy.size() < sz) designCopy.resize(sz);
  for (size_t k = 0; k < sz; ++k) designCopy[k] = design[k];
  rightVectors.resize(static_cast<size_t>(cols) * cols);
  singular.resize(cols);
  svdScratch.resize(cols);
  solution.resize(cols);
  if (SingularValueDecompose(designCopy.data(), rightVectors.data(), rows, cols, singular.data(), svdScratch.data()) != -1)
    return 0.0;
  // The right vector of the smallest singular value is the unit vector that best satisfies all
  // rows, which rules out the all-zero solution. The search relies on no sorted order.
  int best = 0;
  for (int j = 1; j < cols; ++j)
    if (singular[j] < singular[best]) best = j;
  for (int r = 0; r < cols; ++r) solution[r] = rightVectors[static_cast<size_t>(r) * cols + best];
  // The rows fix the solution only up to sign. Keeping the last coefficient at or below zero
  // settles it, so the rays given to MapBack do not depend on the sign the decomposition returned.
  if (solution[cols - 1] > 0.0)
    for (double& x : solution) x = -x;
  const double* m = solution.data();
  const int n = static_cast<int>(fitted.size());
  if (trackerErrors.size() < static_cast<size_t>(n)) trackerErrors.resize(n);
  for (int k = 0; k < n; ++k) {
    GridTracker& g = *trackers[fitted[k]];
    double q[3];
    if (planar) {
      for (int r = 0; r < 3; ++r) q[r] = m[3 * r] * g.X + m[3 * r + 1] * g.Y + m[3 * r + 2];
    } else {
      for (int r = 0; r < 3; ++r) q[r] = m[4 * r] * g.X + m[4 * r + 1] * g.Y + m[4 * r + 2] * g.Z + m[4 * r + 3];
    }
    const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (len != 0.0)
      for (double& c : q) c /= len;
    double x = 0, y = 0;
    int ok = 0;
    lensModel->MapBack(q, &x, &y, &ok);
    if (tiltOn) {
      const double d = 1.0 + x * tilt[0] + y * tilt[1];
      x /= d, y /= d;
    }
    x += uvCenter[0];
    y += uvCenter[1];
    // Dividing by the aspect puts dv in the horizontal unit, half an image width, so RMSErr can
    // scale by width alone: an rms of 0.01 at width 1920 is 9.6 pixels.
    const double du = x - g.pos[2 * i], dv = (y - g.pos[2 * i + 1]) / imageAspect;
    g.err = du * du + dv * dv;
    trackerErrors[k] = g.err;
  }
  *counter += n;
  return PairwiseSum(trackerErrors.data(), n);
}

void Groovy::RMSErr(double* pixels, double* normalised) {
  *pixels = 0.0;
  *normalised = 0.0;
  if (frameCount == 0 || !lensModel) return;
  for (int i = 0; i < frameCount; ++i) {
    frameSums[i] = 0.0;
    frameCounts[i] = 0.0;
    if (perFrame[i] >= minTrackers) frameSums[i] = FrameFit(i, &frameCounts[i]);
  }
  const double sum = PairwiseSum(frameSums.data(), frameCount);
  const double count = PairwiseSum(frameCounts.data(), frameCount);
  if (count == 0.0) return;
  // Every fitted tracker position weighs the same, whatever its frame: sums of 0.04 from 10
  // trackers and 0.12 from 30 give sqrt(0.16 / 40), about 0.063.
  const double rms = std::sqrt(sum / count);
  *normalised = rms;
  *pixels = imageWidth * 0.5 * rms;
}

double Groovy::FrameErr(double frame) {
  // Fractions go to the nearest frame. The negated range test below also turns NaN away before the
  // cast to int.
  const double i = std::rint(frame);
  // Script calls can come from anywhere, the command listener too.
  if (!lensModel || !(i >= 0.0 && i < frameCount)) return 0.0;
  double count = 0.0;
  const double sum = FrameFit(static_cast<int>(i), &count);
  return count > 0.0 ? std::sqrt(sum / count) : 0.0;
}

// Works on the stored positions themselves, so it belongs after BuildTrackers, which reads them
// afresh from the scene and drops any earlier correction.
void Groovy::RemoveRolling(double readout) {
  for (GridTracker* g : trackers)
    RemoveRollingShutter(g->usable.data(), g->pos.data(), static_cast<int>(g->usable.size()), readout);
}

// Refits every frame because err holds only a tracker's latest fit; fitted tells which trackers to
// add up. Trackers without a fit keep their error field.
void Groovy::SetErrors() {
  if (!lensModel) return;
  std::vector<double> sums(trackers.size(), 0.0), counts(trackers.size(), 0.0);
  for (int i = 0; i < frameCount; ++i) {
    if (perFrame[i] < minTrackers) continue;
    double count = 0.0;
    FrameFit(i, &count);
    for (int k : fitted) {
      sums[k] += trackers[k]->err;
      counts[k] += 1.0;
    }
  }
  for (size_t k = 0; k < trackers.size(); ++k)
    if (counts[k] > 0.0) scene->SetDouble(std::sqrt(sums[k] / counts[k]), A_TRACKER, trackers[k]->row, TrkF::Error);
}

// Writes the known target points, not anything the fit computed.
void Groovy::SaveTrk() {
  for (const GridTracker* g : trackers) {
    if (g->disabled) continue;
    const Vector p = {g->X, g->Y, g->Z};
    scene->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, g->row, TrkF::SolvedPos);
    scene->SetInt(1, A_TRACKER, g->row, TrkF::SolveState);
    scene->SetInt(0, A_TRACKER, g->row, TrkF::FarRequest);
    scene->SetInt(0, A_TRACKER, g->row, TrkF::IsFar);
  }
}
