// Flex solver set-up and write-back, and the entry that solves flexes. The
// optimiser is in flexoptim.cpp. See flexsolver.h.
#include "curves/solve/flexsolver.h"

#include <algorithm>
#include <cmath>

#include "core/spline.h"
#include "curves/access/flexaxs.h"
#include "curves/access/pointspline.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Weights are these fractions of the flex's strengths per frame of its
// curves' shots.
constexpr double kWeightPerFrame = 0.025;
// Arc-length steps per span of the initial chain.
constexpr int kArcStepsPerSpan = 12;
constexpr int kDefaultPointCount = 32;
// Image width assumed for a shot without images (theirs answer the same).
constexpr int kDefaultWidth = 1920;

int IntField(Scene* db, int table, int row, int field, int def) {
  return db->GetSafeType(table, row, field) == DT_INT ? db->GetInt(table, row, field) : def;
}

double DoubleField(Scene* db, int table, int row, int field, double def) {
  return db->GetSafeType(table, row, field) == DT_DBL ? db->GetDouble(table, row, field) : def;
}

bool VectorField(Scene* db, int table, int row, int field, Vector* out) {
  if (db->GetSafeType(table, row, field) != DT_VECTOR) return false;
  db->Get(DT_VECTOR, out, sizeof *out, table, row, field);
  return true;
}

bool ValidRow(Scene* db, int table, int row) { return row >= 0 && row < db->GetSafeCount(table); }

Vector Scaled(const Vector& v, double k) { return Vector{v.x * k, v.y * k, v.z * k}; }

double Distance(const Vector& a, const Vector& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

void ScaleTranslation(Transform* x, double k) {
  for (int i = 9; i < 12; ++i) x->m[i] *= k;
}

// The camera of a curve: a valid object row, else -1.
int CurveCamera(Scene* db, int curve) {
  const int cam = IntField(db, A_CURVE, curve, CurveF::Object, -1);
  return ValidRow(db, A_OBJ, cam) ? cam : -1;
}

// The geometric mean of the world sizes of the curves' cameras (a camera
// counted once per curve). Sizes that are not positive, or cameras that do
// not exist, would give a NaN or infinite scale: they are left out, and
// with none left the scale is 1.
double FlexScale(Scene* db, const std::vector<int>& curves) {
  double sum = 0;
  int n = 0;
  for (int c : curves) {
    const int cam = CurveCamera(db, c);
    if (cam < 0) continue;
    const double size = DoubleField(db, A_OBJ, cam, ObjF::WorldSize, 0);
    if (!(size > 0) || !std::isfinite(size)) continue;
    sum += std::log(size);
    ++n;
  }
  return n ? std::exp(sum / n) : 1.0;
}

int ShotWidth(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  return images ? images->GetWidth() : kDefaultWidth;
}

// Half the length of the curve's polyline over 4n + 16 evaluations, in
// isotropic units: the image width spans 2, so times the width it is the
// length in pixels.
double HalfLength(const PointSpline2& spline, double invAspect) {
  const int steps = 4 * spline.Count() + 15;
  double length = 0;
  Point prev{0, 0};
  for (int k = 0; k <= steps; ++k) {
    const Point p = spline.Eval(static_cast<double>(k) / steps);
    const Point q{p.x, p.y * invAspect};
    if (k > 0) length += std::hypot(q.x - prev.x, q.y - prev.y);
    prev = q;
  }
  return 0.5 * length;
}

// About one sample per pixel of the curve's length, at most four per pixel
// of width per control point (a hostile control point far off the image
// must not ask for billions of samples); halves round to even.
int SampleCount(double halfLength, int width, int controlPoints) {
  const double cap = 4.0 * width * (controlPoints + 1);
  double m = halfLength * width;
  if (!(m <= cap)) m = cap;
  return static_cast<int>(std::nearbyint(m));
}

void SampleCurve(const PointSpline2& spline, const SolverLensEng& lens, double focal, double aspect,
                 int width, CurveSamples* out) {
  const int m = spline.Count() < 2 ? 0 : SampleCount(HalfLength(spline, 1 / aspect), width, spline.Count());
  if (m < 2) return;
  out->at.resize(m);
  out->seg.assign(m, 0.0f);
  for (int k = 0; k < m; ++k) {
    Point p = spline.Eval(static_cast<double>(k) / (m - 1));
    if (!lens.identity) {
      int valid = 0;
      double ideal[2];
      lens.Undistort(&valid, p.x, p.y, focal, ideal);
      p = Point{ideal[0], ideal[1]};
    }
    out->at[k] = Point{p.x, p.y / aspect};
    if (k > 0)
      out->seg[k - 1] = static_cast<float>(std::hypot(out->at[k].x - out->at[k - 1].x, out->at[k].y - out->at[k - 1].y));
  }
}

}  // namespace

void FlexSolver::Setup(int f) {
  Scene* db = scene;
  flex = f;
  curves.clear();
  if (!ValidRow(db, A_FLEX, f)) return;
  const int r = IntField(db, A_FLEX, f, FlexF::PointCount, kDefaultPointCount);
  if (r < kMinFlexPoints) return;
  std::vector<int> rows;
  for (int c = 0, n = db->GetSafeCount(A_CURVE); c < n; ++c)
    if (IntField(db, A_CURVE, c, CurveF::Flex, -1) == f) rows.push_back(c);
  if (rows.empty()) return;

  scale = FlexScale(db, rows);
  invScale = 1 / scale;
  std::vector<Vector> seeds;
  if (db->GetSafeType(A_FLEX, f, FlexF::SeedPoints) == DT_LIS)
    for (int i = 0, n = db->GetCount(A_FLEX, f, FlexF::SeedPoints); i < n; ++i) {
      Vector p{0, 0, 0};
      db->Get(DT_VECTOR, &p, sizeof p, A_FLEX, f, FlexF::SeedPoints, i);
      if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) seeds.push_back(Scaled(p, invScale));
    }
  PointSpline3 seedSpline;
  seedSpline.Fit(seeds);
  // Fewer than two distinct seed points give no shape to start from.
  if (seedSpline.Count() < 2) return;

  pointCount = std::min(r, kMaxFlexPoints);
  const int n = pointCount;
  points.assign(n, Vector{0, 0, 0});
  secondDerivs = backup = step = points;
  params.resize(n);
  for (int i = 0; i < n; ++i) params[i] = static_cast<double>(i) / (n - 1);
  stats.assign(n, FlexPointStats{});
  equations.Resize(n);

  int host = IntField(db, A_FLEX, f, FlexF::Object, -1);
  if (!ValidRow(db, A_OBJ, host)) host = -1;
  int frameTotal = 0;
  for (int c : rows) {
    curves.push_back(SetupCurve(c, host));
    frameTotal += curves.back()->frames;
  }

  for (int i = 0; i < n; ++i) points[i] = seedSpline.Eval(params[i]);
  StartPoints();

  startMode = IntField(db, A_FLEX, f, FlexF::StartMode, 1);
  endMode = IntField(db, A_FLEX, f, FlexF::EndMode, 1);
  start = points[0];
  end = points[n - 1];
  Vector p;
  if (IntField(db, A_FLEX, f, FlexF::ShowStart, 0) && VectorField(db, A_FLEX, f, FlexF::StartHandle, &p))
    start = Scaled(p, invScale);
  if (IntField(db, A_FLEX, f, FlexF::ShowEnd, 0) && VectorField(db, A_FLEX, f, FlexF::EndHandle, &p))
    end = Scaled(p, invScale);

  const double perFrame = kWeightPerFrame * frameTotal;
  stiffnessWeight = DoubleField(db, A_FLEX, f, FlexF::Stiffness, 1) * perFrame;
  stretchWeight = DoubleField(db, A_FLEX, f, FlexF::Stretchiness, 1) * perFrame;
  endWeight = DoubleField(db, A_FLEX, f, FlexF::Endishness, 1) * perFrame;
}

std::unique_ptr<FlexCurveData> FlexSolver::SetupCurve(int curve, int host) {
  Scene* db = scene;
  auto c = std::make_unique<FlexCurveData>();
  c->curve = curve;
  c->host = host;
  c->hosted = host >= 0;
  c->scale = scale;
  c->camera = CurveCamera(db, curve);
  if (c->camera < 0) return c;
  const int shot = IntField(db, A_OBJ, c->camera, ObjF::Shot, -1);
  if (!ValidRow(db, A_SHOT, shot)) return c;
  c->shot = shot;
  // Frames stay within the range control-point keys may have.
  c->first = std::max(IntField(db, A_SHOT, shot, ShotF::Start, 0), 0);
  c->last = std::min(IntField(db, A_SHOT, shot, ShotF::Stop, -1), kMaxCurveFrames - 1);
  c->frames = std::max(c->last - c->first + 1, 0);
  const double aspect = DoubleField(db, A_SHOT, shot, ShotF::ImageAspect, 1);
  c->aspect = aspect > 0 && std::isfinite(aspect) ? aspect : 1;
  c->invAspect = 1 / c->aspect;
  c->width = ShotWidth(scene, shot);
  c->usable.assign(c->frames, 0);
  c->focal.assign(c->frames, 0);
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  c->camera2flex.assign(c->frames, identity);
  c->projection.assign(c->frames, identity);
  c->samples.resize(c->frames);
  c->matches.resize(c->frames);
  for (int v = 0; v < c->frames; ++v) SetupFrame(c.get(), v);
  return c;
}

void FlexSolver::SetupFrame(FlexCurveData* c, int v) {
  const int frame = c->first + v;
  const ObjRef cam{c->camera};
  double fov = 0;
  bool valid = scene->GetObjFOV(cam, frame, &fov) != 0;
  const double f = 1 / std::tan(fov * 0.5);
  valid = valid && f > 0 && std::isfinite(f);
  OldTransformKey pose{}, hostPose{};
  valid = scene->GetObjPose(cam, frame, &pose, kPathSolvedElseSeed) != 0 && valid;
  if (c->hosted) valid = scene->GetObjPose(ObjRef{c->host}, frame, &hostPose, kPathSolvedElseSeed) != 0 && valid;
  valid = valid && !scene->IsShotFrameSkipped(c->shot, frame);
  if (!valid || !scene->IsCurveEnabled(c->curve, frame)) return;
  c->usable[v] = 1;
  c->focal[v] = f;

  Transform camera = pose.xform, inverse, projection;
  ScaleTranslation(&camera, invScale);
  XformInvert(&inverse, &camera);
  const Transform lens{{f, 0, 0, 0, -f * c->aspect, 0, 0, 0, -1, 0, 0, 0}};
  XformMul(&projection, &inverse, &lens);
  if (c->hosted) {
    // The points live in the host's frame: the camera seen from there.
    Transform h = hostPose.xform, hInverse;
    ScaleTranslation(&h, invScale);
    XformInvert(&hInverse, &h);
    XformMul(&camera, &camera, &hInverse);
    XformMul(&projection, &h, &projection);
  }
  c->camera2flex[v] = camera;
  c->projection[v] = projection;

  LensParams params;
  scene->GetObjLens(cam, frame, &params);
  SolverLensEng engine;
  SolverLensEng::Init(&engine, params, c->aspect);
  PointSpline2 spline;
  scene->GetCurvePoints(c->curve, frame, &spline);
  SampleCurve(spline, engine, f, c->aspect, c->width, &c->samples[v]);
  c->matches[v].assign(pointCount, CurveMatch{});
}

void FlexSolver::UpdateSpline() {
  const int n = pointCount;
  std::vector<double> y(n), y2(n);
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < n; ++i) y[i] = (&points[i].x)[axis];
    SplineSetup(params.data(), y.data(), n, y2.data());
    for (int i = 0; i < n; ++i) (&secondDerivs[i].x)[axis] = y2[i];
  }
}

Vector FlexSolver::SplineAt(double t) const {
  Vector out{0, 0, 0};
  SplineEval3(&out.x, params.data(), &points[0].x, &secondDerivs[0].x, pointCount, t);
  return out;
}

// The points re-spaced evenly by arc length along their spline, the ends kept.
void FlexSolver::StartPoints() {
  const int n = pointCount;
  UpdateSpline();
  const int steps = kArcStepsPerSpan * (n - 1);
  std::vector<double> arc(steps + 1, 0);
  Vector prev = SplineAt(0);
  for (int k = 1; k <= steps; ++k) {
    const Vector p = SplineAt(static_cast<double>(k) / steps);
    arc[k] = arc[k - 1] + Distance(p, prev);
    prev = p;
  }
  const double total = arc[steps];
  if (!(total > 0)) return;
  std::vector<Vector> spaced = points;
  int k = 0;
  for (int j = 1; j + 1 < n; ++j) {
    const double target = j * total / (n - 1);
    while (k + 1 < steps && arc[k + 1] < target) ++k;
    const double span = arc[k + 1] - arc[k];
    const double within = span > 0 ? (target - arc[k]) / span : 0;
    spaced[j] = SplineAt((k + within) / steps);
  }
  points.swap(spaced);
  UpdateSpline();
}

void FlexSolver::WriteBack() {
  std::vector<Vector> out(points.size());
  for (size_t i = 0; i < points.size(); ++i) out[i] = Scaled(points[i], scale);
  scene->PutSolvedPoints(flex, out);
}

void SolveFlexes(QilI* scene, int flex) {
  const int count = scene->GetSafeCount(A_FLEX);
  const int first = flex < 0 ? 0 : flex;
  const int last = flex < 0 ? count - 1 : std::min(flex, count - 1);
  for (int f = first; f <= last; ++f) {
    FlexSolver solver(scene);
    solver.Setup(f);
    if (!solver.CurveCount()) continue;
    solver.Solve();
    solver.WriteBack();
  }
}
