/*
 * Pulls roto curves onto nearby colour edges of the image, frame by frame, and stores the result
 * as keys. CurveToon picks the curve and frame pairs; for each one FitCurve moves all the points
 * in small steps, asking Displacement for each point's pull, which in turn samples EdgeResponse
 * along the normal. RecalcCurvePoint then runs a spline through the keyed frames and rewrites the
 * unkeyed ones. The scene holds all lasting state, so a fit shows in the frames between keys once
 * the re-derivation has run.
 */
#include "core/curvetune.h"

#include <cmath>

#include "core/base/errorlog.h"
#include "core/spline.h"

namespace {

struct Vec2 {
  double x, y;
};

// The result starts at zero here and in the two readers below, so it is defined even if Get writes
// nothing.
int GetInt(CurveScene* s, int a0, int a1, int a2, int a3) {
  int v = 0;
  s->Get(DT_INT, &v, sizeof v, a0, a1, a2, a3);
  return v;
}

double GetDbl(CurveScene* s, int a0, int a1, int a2, int a3) {
  double v = 0;
  s->Get(DT_DBL, &v, sizeof v, a0, a1, a2, a3);
  return v;
}

RotoKey GetKey(CurveScene* s, int curve, int point, int frame) {
  RotoKey k = {0, 0.0f, 0.0f};
  s->Get(DT_ROTOKEY, &k, sizeof k, A_CURVEVTX, curve, point, frame);
  return k;
}

// The curve's track is on at the frame: its last enable word at or before
// the frame says "on".
bool TrackEnabled(CurveScene* s, int curve, int frame) {
  int count = s->GetCount(A_CURVE, curve, CurveF::Enables, -1);
  bool on = false, any = false;
  for (int i = 0; i < count; i++) {
    uint32_t word = 0;
    s->Get(DT_ENABLE, &word, sizeof word, A_CURVE, curve, CurveF::Enables, i);
    // Stopping here relies on the words being in ascending frame order. With "on" at 5 and "off"
    // at 10, frame 7 is on, frame 12 is off, and frame 3 is off because no word precedes it.
    if (EnableFrame(word) > frame) break;
    any = true;
    on = EnableState(word);
  }
  return any && on;
}

struct FitSettings {
  double sigma;  // "Filter Size", pixels
  int search;    // "Search Width", pixels
  int m;         // samples on each side of a point: four per pixel
  std::vector<double> weight;  // 2M + 1 adjacency weights
};

// `ys` is the number of pixel rows that span the same picture length as one column: 1920 by 1080
// at aspect 16/9 gives 1, square pixels.
struct FitImage {
  Region16 region;
  double aspect, ys;
  int w, h;
};

// Squared strength of the colour edge across the normal at image position
// (px, py), from a derivative-of-Gaussian window.
double EdgeResponse(const FitImage& im, const FitSettings& fs, Vec2 nrm, double px, double py) {
  const double sigma = fs.sigma, ys = im.ys;
  // The window reaches 3.5 sigma each way, where the Gaussian has all but vanished: sigma 2 gives
  // 7, so 15 columns before clipping to the region.
  int rx = static_cast<int>(std::nearbyint(3.5 * sigma));
  int ry = static_cast<int>(std::nearbyint(3.5 * sigma * ys));
  int c0 = static_cast<int>(std::nearbyint(px - rx)), r0 = static_cast<int>(std::nearbyint(py - ry));
  int c1 = c0 + 2 * rx + 1, r1 = r0 + 2 * ry + 1;
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > im.region.width) c1 = im.region.width;
  if (r1 > im.region.height) r1 = im.region.height;
  if (c0 >= c1 || r0 >= r1) return 0.0;
  double sum[3] = {0, 0, 0}, absSum = 0;
  for (int row = r0; row < r1; row++) {
    const uint16_t* line = im.region.pixels.data() + static_cast<size_t>(row) * im.region.stride * 4;
    double dy = row - py;
    for (int col = c0; col < c1; col++) {
      double dx = col - px;
      // u runs along the normal and v along the curve, both in sigmas. Dividing rows by ys first
      // keeps the filter round in the picture when pixels are not square.
      double u = (nrm.x * dx + nrm.y * dy / ys) / sigma;
      double v = (-nrm.y * dx + nrm.x * dy / ys) / sigma;
      double g = u * std::exp(-(u * u + v * v));
      const uint16_t* p = line + 4 * col;
      for (int c = 0; c < 3; c++) sum[c] += g * p[c] / 65535;
      absSum += std::fabs(g);
    }
  }
  double response = 0;
  for (int c = 0; c < 3; c++) {
    // Dividing by the summed absolute weights keeps strengths comparable across filter sizes. A
    // full black-to-white step through the centre puts half of absSum in `sum`, giving about 1 per
    // channel; squaring makes the edge's direction irrelevant.
    double e = absSum != 0 ? 1.995 * sum[c] / absSum : sum[c];
    response += e * e;
  }
  return response;
}

// Half the distance along the normal to the strongest edge near point i.
Vec2 Displacement(const std::vector<Vec2>& P, int i, const FitImage& im, const FitSettings& fs,
                  std::vector<double>& resp) {
  const int n = static_cast<int>(P.size());
  Vec2 t;
  // The tangent joins the two neighbours, or runs along the end segment at either end, so the
  // curve must have at least two points. Coinciding neighbours give a zero normal, hence no
  // response, and the point stays put.
  if (i == 0)
    t = {P[1].x - P[0].x, P[1].y - P[0].y};
  else if (i == n - 1)
    t = {P[n - 1].x - P[n - 2].x, P[n - 1].y - P[n - 2].y};
  else
    t = {P[i + 1].x - P[i - 1].x, P[i + 1].y - P[i - 1].y};
  double len = std::sqrt(t.x * t.x + t.y * t.y);
  Vec2 nrm = len == 0 ? Vec2{0, 0} : Vec2{-t.y / len, t.x / len};
  if (fs.search <= 0) return {0, 0};
  const int M = fs.m;
  // One sample step is a quarter pixel, because the coordinates span 2 across the width. `resp` is
  // the caller's scratch and must hold 2M + 1 values.
  const double q = 2.0 / (4.0 * im.w);
  for (int o = -M; o <= M; o++) {
    double qx = P[i].x + o * q * nrm.x, qy = P[i].y + o * q * nrm.y;
    double px = (qx + 1) * 0.5 * im.w - 0.5;
    double py = (qy * im.aspect + 1) * 0.5 * im.h - 0.5;
    resp[o + M] = EdgeResponse(im, fs, nrm, px, py);
  }
  int peak = -1;
  double best = 0;
  // The two outermost samples have no second neighbour and cannot be peaks. A flat top counts
  // once, at its first sample. A zero score never beats the initial best, so a weight of 0 rules a
  // sample out.
  for (int j = 1; j <= 2 * M - 1; j++) {
    if (!(resp[j] > resp[j - 1] && resp[j] >= resp[j + 1])) continue;
    double score = resp[j] * fs.weight[j];
    if (score > best) {
      best = score;
      peak = j;
    }
  }
  if (peak < 0) return {0, 0};
  // A parabola through the raw, unweighted responses refines the peak between samples. Responses
  // 2, 4, 3 give den -3 and delta 1/6, a shift towards the stronger neighbour; delta stays within
  // half a sample.
  double a = resp[peak - 1], b = resp[peak], c = resp[peak + 1];
  double den = (a - b) + (c - b);
  double delta = den == 0 ? 0.0 : 0.5 * ((a - b) - (c - b)) / den;
  // Samples lie 2 / (4w) apart but are scaled by 1 / (4w), which makes the halving: at width 1000
  // a peak 8 samples out is 0.004 away and yields 0.002.
  double s = (delta + (peak - M)) / (4.0 * im.w);
  return {nrm.x * s, nrm.y * s};
}

// Starts from the points' present positions at the frame, or at their last sample if the frame is
// beyond it, and keys every point at the frame, moved or not.
void FitCurve(CurveScene* scene, int curve, int frame) {
  int object = GetInt(scene, A_CURVE, curve, CurveF::Object, -1);
  int shot = GetInt(scene, A_OBJ, object, ObjF::Shot, -1);
  FitImage im;
  im.aspect = GetDbl(scene, A_SHOT, shot, ShotF::ImageAspect, -1);
  im.w = scene->ShotWidth(shot);
  im.h = scene->ShotHeight(shot);
  im.ys = im.h * im.aspect / im.w;
  if (!scene->GetRegion16(shot, frame, &im.region)) im.region = Region16();

  const int n = scene->GetCount(A_CURVEVTX, curve, -1, -1);
  std::vector<Vec2> P(n);
  for (int k = 0; k < n; k++) {
    int len = scene->GetCount(A_CURVEVTX, curve, k, -1);
    if (len == 0) continue;  // (0, 0)
    RotoKey key = GetKey(scene, curve, k, frame < len - 1 ? frame : len - 1);
    P[k] = {key.x, key.y / im.aspect};  // both axes in the width's unit
  }

  FitSettings fs;
  fs.sigma = GetDbl(scene, A_CURVE, curve, CurveF::FilterSize, -1);
  fs.search = GetInt(scene, A_CURVE, curve, CurveF::SearchWidth, -1);
  const double sharp = GetDbl(scene, A_CURVE, curve, CurveF::AdjSharpness, -1);
  const double reject = GetDbl(scene, A_CURVE, curve, CurveF::AdjRejection, -1);
  fs.m = fs.search > 0 ? 4 * fs.search : 0;
  fs.weight.resize(2 * fs.m + 1);
  // A raised cosine: 1 at the point itself, falling to `reject` where d is clipped to 1. With
  // search 4, sharpness 2 and rejection 0.2, a sample 4 steps out has d = 0.5 and weight 0.6. The
  // loop is skipped when m is 0, which would divide by zero.
  for (int j = 0; j <= 2 * fs.m && fs.m > 0; j++) {
    double d = sharp * (j - fs.m) / fs.m;
    d = d < -1 ? -1 : (d > 1 ? 1 : d);
    fs.weight[j] = (std::cos(M_PI * d) + 1) * ((1 - reject) * 0.5) + reject;
  }

  // D starts at zero, so the first pass moves nothing and just measures. Each later pass applies
  // the pulls measured by the one before.
  std::vector<Vec2> D(n, Vec2{0, 0}), chord(n), saved;
  std::vector<double> resp(2 * fs.m + 1);
  double g = 1;
  int grow = 0, k = 0;
  for (;;) {
    DebugLog("I%d: StepIn size %lg\n", k, g);
    for (int i = 1; i < n; i++) chord[i] = {P[i].x - P[i - 1].x, P[i].y - P[i - 1].y};
    saved = P;
    for (int i = 0; i < n; i++) P[i] = {P[i].x + g * D[i].x, P[i].y + g * D[i].y};
    // A segment that now points against its direction before the step means the curve has folded
    // over itself.
    int reversed = 0;
    for (int i = 1; i < n && !reversed; i++) {
      double dot = (P[i].x - P[i - 1].x) * chord[i].x + (P[i].y - P[i - 1].y) * chord[i].y;
      if (dot < 0) reversed = i;
    }
    if (reversed) {
      // Two neighbours swapped order: undo the step and retry at half size.
      DebugLog("Reversal, point %d\n", reversed);
      P = saved;
      g *= 0.5;
      // P is already restored, so giving up keeps the last good shape. From a step of 1 this takes
      // 20 halvings in a row.
      if (g < 1e-6) break;
      DebugLog("I%d: backing up to stepsize of %lg\n", k, g);
      grow = 0;
      continue;
    }
    double largest = 0;
    for (int i = 0; i < n; i++) {
      D[i] = Displacement(P, i, im, fs, resp);
      double len = std::sqrt(D[i].x * D[i].x + D[i].y * D[i].y);
      DebugLog("Delta[%d] : %lg, %lg len %lf\n", i, D[i].x, D[i].y, len);
      if (len > largest) largest = len;
    }
    DebugLog("I%d: Maximum step: %lg\n", k, largest);
    if (grow++ > 4) {  // every sixth successful iteration
      grow = 0;
      g = 1.4 * g < 1 ? 1.4 * g : 1;
    }
    // Converged below 1e-4, or out of iterations: k counts measured passes and not retries, so at
    // most 30 moves are made.
    if (!(largest >= 1e-4 && k++ < 30)) break;
  }

  for (int i = 0; i < n; i++) {
    RotoKey key = {1, static_cast<float>(P[i].x), static_cast<float>(P[i].y * im.aspect)};
    scene->Set(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, i, frame);
  }
}

void RecalcCurves(CurveScene* scene, int first, int last) {
  for (int c = first; c <= last; c++) RecalcCurvePoint(scene, c, -1);
}

}  // namespace

// A negative point asks about the whole curve, and one keyed point is enough for yes. Frames
// outside the point's samples count as unkeyed.
int IsCurveKeyed(CurveScene* scene, int curve, int point, int frame) {
  if (point < 0) {
    int n = scene->GetCount(A_CURVEVTX, curve, -1, -1);
    for (int k = 0; k < n; k++)
      if (IsCurveKeyed(scene, curve, k, frame)) return 1;
    return 0;
  }
  if (frame < 0 || frame >= scene->GetCount(A_CURVEVTX, curve, point, -1)) return 0;
  return GetKey(scene, curve, point, frame).isKey != 0;
}

// Keyed samples are the spline's knots and are left untouched; all others are overwritten, those
// before the first key and after the last included. A negative point does the whole curve.
void RecalcCurvePoint(CurveScene* scene, int curve, int point) {
  if (point < 0) {
    int n = scene->GetCount(A_CURVEVTX, curve, -1, -1);
    for (int k = 0; k < n; k++) RecalcCurvePoint(scene, curve, k);
    return;
  }
  int len = scene->GetCount(A_CURVEVTX, curve, point, -1);
  std::vector<double> t, xs, ys;
  for (int f = 0; f < len; f++) {
    RotoKey key = GetKey(scene, curve, point, f);
    if (!key.isKey) continue;
    t.push_back(f);
    xs.push_back(key.x);
    ys.push_back(key.y);
  }
  int n = static_cast<int>(t.size());
  std::vector<double> x2(n), y2(n);
  SplineSetup(t.data(), xs.data(), n, x2.data());
  SplineSetup(t.data(), ys.data(), n, y2.data());
  for (int f = 0; f < len; f++) {
    if (GetKey(scene, curve, point, f).isKey) continue;
    RotoKey key = {0, static_cast<float>(SplineEval(t.data(), xs.data(), x2.data(), n, f)),
                   static_cast<float>(SplineEval(t.data(), ys.data(), y2.data(), n, f))};
    scene->Set(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, point, f);
  }
}

// A negative curve means all curves; a negative frame means the play range or, without rangeFlag,
// the active object's shot, and then no active object means nothing is done. keyMode -1 skips
// frames where the curve is keyed, 1 refits just those, other values take both. With
// continuousUpdate each frame starts from samples re-derived through the keys just set, so a fit
// carries over to the next frame.
void CurveToon(CurveScene* scene, int curve, int frame, const int* activeObject, int continuousUpdate,
               int keyMode, int rangeFlag, std::atomic<double>* progress, const std::atomic<int>* cancel) {
  DebugLog("START CurveToon\n");
  if (activeObject && *activeObject < 0) activeObject = nullptr;  // no active object
  int firstCurve = curve, lastCurve = curve;
  if (curve < 0) {
    firstCurve = 0;
    lastCurve = scene->GetCount(A_CURVE, -1, -1, -1) - 1;
  }
  int firstFrame = frame, lastFrame = frame;
  if (frame < 0) {
    if (rangeFlag) {
      scene->GetPlayRange(&firstFrame, &lastFrame);
    } else {
      if (!activeObject) return;
      int shot = GetInt(scene, A_OBJ, *activeObject, ObjF::Shot, -1);
      firstFrame = GetInt(scene, A_SHOT, shot, ShotF::Start, -1);
      lastFrame = GetInt(scene, A_SHOT, shot, ShotF::Stop, -1);
    }
  }
  auto parentOf = [&](int c) { return GetInt(scene, A_CURVE, c, CurveF::Object, -1); };
  int counted = 0;
  for (int c = firstCurve; c <= lastCurve; c++)
    if (!activeObject || parentOf(c) == *activeObject) counted++;
  const double pairs = static_cast<double>(counted) * (lastFrame >= firstFrame ? lastFrame - firstFrame + 1 : 0);

  int done = 0;
  bool cancelled = false;
  for (int f = firstFrame; f <= lastFrame && !cancelled; f++) {
    bool fitted = false;
    for (int c = firstCurve; c <= lastCurve; c++) {
      if (cancel && *cancel) {
        cancelled = true;
        break;
      }
      if (activeObject && parentOf(c) != *activeObject) continue;
      // Counted before the skips below, so skipped pairs still advance the progress: 3 curves over
      // 5 frames make 15 pairs, and the third sets 20. With no pairs this line is not reached, so
      // nothing divides by zero.
      done++;
      if (progress) *progress = done * 100.0 / pairs;
      if (scene->GetCount(A_CURVE, c, CurveF::Enables, -1) == 0 || !TrackEnabled(scene, c, f)) continue;
      if (keyMode == -1 && IsCurveKeyed(scene, c, -1, f)) continue;
      if (keyMode == 1 && !IsCurveKeyed(scene, c, -1, f)) continue;
      if (scene->GetCount(A_CURVEVTX, c, -1, -1) < 2) continue;
      FitCurve(scene, c, f);
      fitted = true;
    }
    // Every curve of the frame is fitted before the re-derivation, so none
    // is passed over for sharing its frame with another.
    if (continuousUpdate && fitted) RecalcCurves(scene, firstCurve, lastCurve);
  }
  // Also runs after a cancel, so the frames between keys follow the fits already stored.
  if (!continuousUpdate) RecalcCurves(scene, firstCurve, lastCurve);
}
