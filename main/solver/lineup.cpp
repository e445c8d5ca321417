// Align Scene: see the header.
#include "solver/lineup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/str.h"
#include "core/base/globals.h"
#include "core/nonlin.h"
#include "phase/interface/applytransform.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// Limits of the fit's unknowns: two angles that swing the camera round the origin, two that aim
// it, a roll offset, and the focal length. The last is not an angle: 0.25 is a field of view of
// about 152 degrees and 230 about half a degree.
constexpr double kLow[6] = {-60 * kDeg, -60 * kDeg, -70 * kDeg, -70 * kDeg, -60 * kDeg, 0.25};
constexpr double kHigh[6] = {60 * kDeg, 60 * kDeg, 70 * kDeg, 70 * kDeg, 60 * kDeg, 230};
constexpr double kCutHpix = 24;

struct V3 {
  double x, y, z;
};
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back unchanged instead of being divided by 0.
V3 Unit(V3 a) {
  const double l = std::sqrt(Dot(a, a));
  return l > 0 ? Scale(a, 1 / l) : a;
}
V3 AxisVector(int axis) { return {axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0, axis == 3 ? 1.0 : 0.0}; }
// Vectors are rows multiplied from the left, so m[0..2], m[3..5] and m[6..8] are the images of the
// x, y and z axes, and m[9..11] is the translation. In a product the left factor therefore acts
// first.
V3 Rotate(V3 v, const Transform& t) {
  const double* m = t.m;
  return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
          v.x * m[2] + v.y * m[5] + v.z * m[8]};
}
V3 Place(V3 v, const Transform& t) { return Add(Rotate(v, t), V3{t.m[9], t.m[10], t.m[11]}); }

// The world direction of the ray through image point (u, v) of a camera
// with rotation pose and focal length f.
V3 RayWorld(const Transform& pose, double u, double v, double f, double aspect) {
  // The camera looks along -z and v grows downwards, hence the two minus signs. This undoes the
  // mapping in Project, so both must change together.
  return Rotate(Unit(V3{u / f, -v / (f * aspect), -1}), pose);
}

struct Img {
  double u, v;
};

// The image of a world point through the inverse pose (world to camera).
Img Project(V3 p, const Transform& inverse, double f, double aspect) {
  const V3 c = Place(p, inverse);
  // A point in the camera's own plane maps to the image centre instead of dividing by 0. Points
  // behind the camera are not rejected; they project mirrored.
  const double w = -c.z, iw = w == 0 ? 0 : 1 / w;
  return {f * c.x * iw, -f * aspect * c.y * iw};
}

// Focal length in units where the image spans u = -1 to 1: a field of view of 90 degrees gives 1.
double Focal(double fov) { return 1 / std::tan(fov / 2); }

// Ends the hold as well as showing the message, so a caller returns the 0 at once and must not
// cancel again.
int Refuse(QilI* scene, HWND parent, const char* text) {
  MessageBox(parent, text, "Quillmere", MB_OK | MB_ICONERROR);
  scene->Cancel();
  return 0;
}

// The root of the object's host chain.
int RootCamera(QilI* scene, int obj) {
  // The object count bounds the walk, so a host chain that loops still ends.
  for (int steps = scene->GetCount(A_OBJ); steps > 0; --steps) {
    const int host = scene->GetInt(A_OBJ, obj, ObjF::Host);
    if (host == obj || host < 0) break;
    obj = host;
  }
  return obj;
}

// Step 3: the field of view is solved only when nothing fixes it and some
// axis has two lines, whose vanishing point measures it.
void ChooseFov(Lineup& lu) {
  const bool solvedTrack = lu.scene->GetSafeCount(A_OBJ, lu.camera, ObjF::SolvedFov) > 0;
  const bool fixedLens = lu.scene->GetInt(A_OBJ, lu.camera, ObjF::LensMode) == 0;
  const bool twoOnAnAxis = lu.lineCounts[1] >= 2 || lu.lineCounts[2] >= 2 || lu.lineCounts[3] >= 2;
  lu.solveFov = solvedTrack || fixedLens || !twoOnAnAxis ? 0 : 1;
  double fov = lu.fov;
  lu.scene->GetObjFOV(ObjRef{lu.camera}, lu.checkFrame, &fov);
  lu.fov = fov;
}

// Step 4: 1 to go on, 0 when the run ends (the hold already cancelled).
int DeriveOrigin(Lineup& lu) {
  // Lines on two different axes fix the origin where those axes cross. With one such axis, the
  // first line of the lowest-numbered other axis is promoted; with none, or no line on another
  // axis, the run is refused. This has to happen before LineupAddPossibilities, which copies the
  // lines.
  int withOnAxis = 0, onAxis = 0;
  for (int a = 1; a <= 3; ++a)
    if (lu.onAxisCounts[a - 1] > 0) ++withOnAxis, onAxis = a;
  if (withOnAxis > 1) return 1;
  int other = 0;
  if (withOnAxis == 1)
    for (int a = 1; a <= 3 && !other; ++a)
      if (a != onAxis && lu.lineCounts[a] > 0) other = a;
  if (!other) return Refuse(lu.scene, lu.parent, "Lines do not specify an origin, stopping");
  for (LineupCheckLine& l : lu.lines)
    if ((l.flags & kLineAxisMask) == other) {
      l.flags |= kLineOnAxis;
      lu.onAxisCounts[other - 1]++;
      break;
    }
  const int answer = MessageBox(lu.parent, "Temporarily changed some lines to be on-axis.\rMake these changes permanent?",
                                "Quillmere", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) {
    lu.scene->Cancel();
    return 0;
  }
  // Yes writes the changed words to the object; No leaves the change in lu.lines for this run
  // alone. The index is l.number, the line's place in the object, because lu.lines leaves out
  // lines without an axis.
  if (answer == IDYES)
    for (const LineupCheckLine& l : lu.lines)
      if (lu.scene->GetInt(A_OBJ, lu.object, ObjF::CheckWords, l.number) != l.flags)
        lu.scene->SetInt(l.flags, A_OBJ, lu.object, ObjF::CheckWords, l.number);
  return 1;
}

// Step 8: an on-axis line drawn against its axis on this placement.
bool RunsAgainstItsAxis(const LineupPossibility& p) {
  const double f = Focal(p.fov);
  for (const LineupCheckLine& l : p.lines) {
    if (!(l.flags & kLineOnAxis)) continue;
    // Works relative to the camera: m is a point 30 units along the ray through the line's middle,
    // and m to m + a is the axis direction seen from there. Its normal and that of the two end
    // rays point to opposite sides when the line was drawn from the axis's positive end to its
    // negative one.
    const V3 m = Scale(RayWorld(p.pose, (l.u1 + l.u2) / 2, (l.v1 + l.v2) / 2, f, p.aspect), 30);
    const V3 a = AxisVector(l.flags & kLineAxisMask);
    const V3 r1 = RayWorld(p.pose, l.u1, l.v1, f, p.aspect), r2 = RayWorld(p.pose, l.u2, l.v2, f, p.aspect);
    if (Dot(Cross(m, Add(m, a)), Cross(r1, r2)) < 0) return true;
  }
  return false;
}

// Step 12b: the camera's distance from the origin. Without a length line it
// is half the world size; with one, the line's two ends, traced back to its
// axis, lie checkLength apart. Rays parallel to the axis, or ends that meet
// the axis at one point, leave the distance as it is.
void SizePose(Lineup& lu) {
  // The fitted pose stands at distance 1 from the origin, so multiplying its translation by the
  // factor sets the distance directly.
  Transform& pose = lu.chosenPose;
  const V3 c{pose.m[9], pose.m[10], pose.m[11]};
  double factor;
  if (lu.lengthLine < 0) {
    factor = 0.5 * lu.scene->GetDouble(A_OBJ, lu.object, ObjF::WorldSize);
  } else {
    const LineupCheckLine& l = lu.lines[lu.lengthLine];
    const V3 a = AxisVector(l.flags & kLineAxisMask), minusC = Scale(c, -1);
    const double f = Focal(lu.chosenFov);
    double t[2];
    const double ends[2][2] = {{l.u1, l.v1}, {l.u2, l.v2}};
    for (int e = 0; e < 2; ++e) {
      const V3 r = RayWorld(pose, ends[e][0], ends[e][1], f, lu.aspect);
      const double d = Dot(r, a), den = d * d - 1;
      if (den == 0) return;
      // The position along the axis of the point nearest to the ray through this end. The
      // denominator is 0 when ray and axis are parallel.
      t[e] = (Dot(a, minusC) - d * Dot(r, minusC)) / den;
    }
    const double span = std::fabs(t[0] - t[1]);
    // Written as a negation so that a NaN span is refused too. Lengths grow in proportion to the
    // camera's distance: a span of 0.5 for a checkLength of 10 gives a factor of 20.
    if (!(span > 0) || !std::isfinite(lu.checkLength / span)) return;
    factor = lu.checkLength / span;
  }
  pose.m[9] *= factor, pose.m[10] *= factor, pose.m[11] *= factor;
}

// Step 12c and d: moves the object so its pose at the checkline frame is the
// chosen one, and keys a solved field of view into the seed track.
void ApplyChoice(Lineup& lu) {
  QilI* s = lu.scene;
  OldTransformKey cam{}, obj{};
  s->GetObjPose(ObjRef{lu.camera}, lu.checkFrame, &cam, kPathSolvedElseSeed);
  Transform inv, x;
  XformInvert(&inv, &cam.xform);
  // The left factor acts first: x undoes the camera's present pose and then applies the chosen
  // one, so the present pose followed by x is the chosen pose.
  XformMul(&x, &inv, &lu.chosenPose);
  if (lu.object != lu.camera) {
    s->GetObjPose(ObjRef{lu.object}, lu.checkFrame, &obj, kPathSolvedElseSeed);
    XformMul(&x, &x, &obj.xform);
  }
  const ObjRef target{lu.object};
  ApplyTransform(s, &target, lu.checkFrame, &x, kXfWorld, 1, 1);
  if (lu.solveFov) {
    const ObjRef camera{lu.camera};
    const int start = s->GetInt(A_SHOT, lu.shot, ShotF::Start);
    s->SetObjSeedFOV(camera, start, 2, lu.chosenFov);  // state 2: a key
    s->InterpolateObjFOV(camera, 1, 0);
  }
}

// Falls back to 1920 when there are no images or they report no width, so the error cut always has
// a positive width to work with.
double ImageWidth(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  const int w = images ? images->GetWidth() : 0;
  return w > 0 ? w : 1920;
}

}  // namespace

Lineup::~Lineup() {
  // The possibilities are owned here, so code that takes one out of the table must delete it, as
  // LineupKeepSurvivors and AlignScene do.
  for (LineupPossibility* p : possibilities) delete p;
}

// Turns by c about x, then b about y, then a about z, in the row convention of Rotate. With a at
// 90 degrees and the others 0, the x axis goes to y.
Transform LineupRot(double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
               sc = std::sin(c);
  return Transform{{cb * ca, cb * sa, -sb,                                 //
                    sc * sb * ca - cc * sa, sc * sb * sa + cc * ca, sc * cb,  //
                    cc * sb * ca + sc * sa, cc * sb * sa - sc * ca, cc * cb,  //
                    0, 0, 0}};
}

// With all angles 0, perm and unit put the camera at (1, 0, 0) looking at the origin with z up.
// Heading and elevation go into startRot; the roll is added in UpdatePose, as it turns about the
// viewing line.
LineupVarMet::LineupVarMet(LineupPossibility* p)
    : poss(p), aspect(p->aspect), invAspect(1 / p->aspect), solveFov(p->solveFov),
      perm{{0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}}, unit{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}},
      startRot(LineupRot(p->heading, p->elevation, 0)), focal(Focal(p->fov)), pose(unit), inverse(unit) {}

double LineupVarMet::ParamLow(int i) { return kLow[i]; }
double LineupVarMet::ParamHigh(int i) { return kHigh[i]; }

// Builds the pose from the current parameters. The view rotation comes before the unit shift and
// so turns the camera in place; the sphere and start rotations come after it and swing the camera
// round the origin at distance 1. The inverse is renewed here because Residuals projects through
// it.
void LineupVarMet::UpdatePose() {
  const double* p = params;
  focal = solveFov ? p[5] : Focal(poss->fov);
  const Transform view = LineupRot(p[2], p[3], poss->roll + p[4]);
  const Transform sphere = LineupRot(p[0], p[1], 0);
  Transform t;
  XformMul(&t, &perm, &view);
  XformMul(&t, &t, &unit);
  XformMul(&t, &t, &sphere);
  XformMul(&pose, &t, &startRot);
  XformInvert(&inverse, &pose);
}

// Root mean square of the two residuals per line. Without lines the error is 0, but the pose is
// still brought up to date with the parameters.
double LineupVarMet::Evaluate() {
  const int n = poss->lines.Count();
  if (!n) {
    UpdatePose();
    return 0;
  }
  std::vector<double> r(2 * n);
  Residuals(r.data());
  double sum = 0;
  for (double x : r) sum += x * x;
  return std::sqrt(sum / (2.0 * n));
}

// Writes two values per line, one for each drawn end, so out needs room for twice the line count.
// Each is the signed distance from the end to the line that the current pose predicts.
void LineupVarMet::Residuals(double* out) {
  UpdatePose();
  const Img o = Project({0, 0, 0}, inverse, focal, aspect);
  const V3 cam{pose.m[9], pose.m[10], pose.m[11]};
  for (const LineupCheckLine& l : poss->lines) {
    const int axis = l.flags & kLineAxisMask;
    const V3 a = AxisVector(axis);
    Img from, to;
    // An on-axis line is compared with the image of the axis itself, through the origin, so its
    // position counts. An off-axis line is compared with a parallel to the axis placed on the ray
    // through its own middle, so its direction is what counts.
    if (l.flags & kLineOnAxis) {
      from = o;
      to = Project(Scale(a, 0.1), inverse, focal, aspect);
    } else {
      const V3 m = Add(cam, Scale(RayWorld(pose, (l.u1 + l.u2) / 2, (l.v1 + l.v2) / 2, focal, aspect), 30));
      from = Project(m, inverse, focal, aspect);
      to = Project(Add(m, a), inverse, focal, aspect);
    }
    // Dividing by the aspect brings v to the scale of u, so that distances are the same in both
    // directions.
    const double du = to.u - from.u, dv = (to.v - from.v) * invAspect;
    const double len = std::sqrt(du * du + dv * dv);
    const double ends[2][2] = {{l.u1, l.v1}, {l.u2, l.v2}};
    for (const auto& e : ends) {
      // The cross product over the length is the perpendicular distance. If the predicted line
      // shrinks to a point, as when the axis is seen end on, the distance to that point is used.
      const double eu = e[0] - from.u, ev = (e[1] - from.v) * invAspect;
      *out++ = len == 0 ? std::hypot(eu, ev) : (eu * dv - ev * du) / len;
    }
  }
}

namespace {

// The minimiser stops about 1e-4 short of the exact placement (its forward
// differences and iteration budget); Gauss-Newton steps with central
// differences on the same residuals take a fit the rest of the way.
class LineupPolish : public NonLin {
 public:
  explicit LineupPolish(LineupVarMet* fit) : fit_(fit) {
    Setup(fit->n, 2 * fit->poss->lines.Count());
    for (int i = 0; i < fit->n; ++i) params.data[i] = fit->params[i];
  }
  // Each trial overwrites the fit's own parameters, which is why Polish saves them before solving.
  void Evaluate() override {
    for (int i = 0; i < nParams; ++i) fit_->params[i] = params.data[i];
    fit_->Residuals(residuals.data);
  }
  double ParamLow(int i) override { return fit_->ParamLow(i); }
  double ParamHigh(int i) override { return fit_->ParamHigh(i); }
  int DerivMode(int) override { return 2; }
  int MaxIterations() override { return 20; }
  double DerivStep() override { return 1e-6; }
  double StepTolerance() override { return 1e-12; }

 private:
  LineupVarMet* fit_;
};

}  // namespace

void LineupVarMet::Polish() {
  // Needs at least as many residuals as unknowns: two lines give 4 against 5 unknowns and are
  // skipped, while three give 6, enough even with the field of view solved.
  if (2 * poss->lines.Count() < n) return;
  std::vector<double> start(params, params + n);
  const double before = Evaluate();
  LineupPolish polish(this);
  polish.Solve();
  for (int i = 0; i < n; ++i) params[i] = polish.params.data[i];
  // Kept only when it fits at least as well.
  if (!(Evaluate() <= before)) std::copy(start.begin(), start.end(), params);
}

// On success stores error, pose and any solved field of view in the possibility and returns 1. On
// failure the possibility is left as it was, and LineupKeepSurvivors drops those whose error is
// still negative.
int LineupVarMet::Fit() {
  const int n = solveFov ? 6 : 5;
  Setup(n);
  double u[6];
  for (int i = 0; i < n; ++i) {
    // The angles start at 0 and the focal length at that of a 40 degree field of view, about 2.75;
    // the minimiser takes each as an offset from the centre in half ranges.
    const double start = i == 5 ? 1 / std::tan(20 * kDeg) : 0;
    u[i] = (start - centre[i]) / halfRange[i];
  }
  if (!Minimize(u)) return 0;
  Polish();
  // Besides giving the error, this rebuilds the pose: when Polish restores the earlier parameters,
  // the pose still belongs to the rejected ones.
  const double error = Evaluate();
  // A solution pressed against a limit is not a true minimum, so it is refused within half a
  // degree: the first angle must lie between -59.5 and 59.5 degrees.
  for (int i = 0; i < 5; ++i)
    if (params[i] < kLow[i] + 0.5 * kDeg || params[i] > kHigh[i] - 0.5 * kDeg) return 0;
  if (solveFov && (params[5] < 0.2525 || params[5] > 229.31)) return 0;
  poss->error = error;
  poss->pose = pose;
  if (solveFov) poss->fov = 2 * std::atan(1 / params[5]);
  return 1;
}

// Each index has its own fit and its own possibility, so tasks share no results and may run in any
// order. The return value is not needed, as failure shows in the possibility's error.
void LineupTaskWorker::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i) {
    LineupVarMet fit(lu_->possibilities[i]);
    fit.Fit();
  }
}

void LineupCollect(Lineup& lu) {
  QilI* s = lu.scene;
  lu.camera = RootCamera(s, lu.object);
  lu.shot = s->GetInt(A_OBJ, lu.camera, ObjF::Shot);
  lu.aspect = s->GetDouble(A_SHOT, lu.shot, ShotF::ImageAspect);
  lu.lengthLine = -1;
  for (int& c : lu.lineCounts) c = 0;
  for (int& c : lu.onAxisCounts) c = 0;
  // The lens and field of view of the frame the lines were drawn on, not
  // of whichever frame is current.
  const ObjRef cam{lu.camera};
  LensParams lens;
  s->GetObjLens(cam, lu.checkFrame, &lens);
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, lu.aspect);
  double fov = lu.fov;
  s->GetObjFOV(cam, lu.checkFrame, &fov);
  lu.fov = fov;
  const double f = Focal(fov);
  const int lines = s->GetSafeCount(A_OBJ, lu.object, ObjF::CheckPoints) / 2;
  for (int i = 0; i < lines; ++i) {
    const int flags = s->GetInt(A_OBJ, lu.object, ObjF::CheckWords, i);
    const int axis = flags & kLineAxisMask;
    // Lines without an axis are left out, so positions in lu.lines can differ from i; the line
    // keeps i as its number for writing back.
    if (axis == 0) continue;
    Point e[2];
    for (int k = 0; k < 2; ++k) {
      s->Get(DT_POINT, &e[k], sizeof e[k], A_OBJ, lu.object, ObjF::CheckPoints, 2 * i + k);
      // The fit treats drawn lines as straight in an ideal image, so the ends are freed of lens
      // distortion first.
      if (!eng.identity) {
        double out[2];
        eng.Undistort(nullptr, e[k].x, e[k].y, f, out);
        e[k] = Point{out[0], out[1]};
      }
    }
    if (flags & kLineHasLength) {
      // Taken before the line is added, so it is the index the line is about to get. If several
      // lines carry the flag, the last one wins.
      lu.lengthLine = lu.lines.Count();
      lu.checkLength = s->GetDouble(A_OBJ, lu.object, ObjF::CheckLength);
    }
    lu.lines.Add(LineupCheckLine{e[0].x, e[0].y, e[1].x, e[1].y, flags, i});
    lu.lineCounts[axis]++;
    if (flags & kLineOnAxis) lu.onAxisCounts[axis - 1]++;
  }
}

// One starting placement per grid point. Steps of 90, 40 and 90 degrees would give 4 x 5 x 4 = 80
// starts. The steps must be positive or the loops do not end.
void LineupAddPossibilities(Lineup& lu) {
  for (int h = 0; h < 360; h += lu.headingStep)
    for (int e = -80; e <= 80; e += lu.elevationStep)
      for (int r = 0; r < 360; r += lu.rollStep) {
        auto* p = new LineupPossibility;
        p->lines = lu.lines;
        p->aspect = lu.aspect;
        p->solveFov = lu.solveFov;
        p->checkLength = lu.checkLength;
        p->lengthLine = lu.lengthLine;
        p->heading = h * kDeg, p->elevation = e * kDeg, p->roll = r * kDeg;
        p->fov = lu.solveFov ? kPi / 4 : lu.fov;
        lu.possibilities.Add(p);
      }
}

void LineupFitAll(Lineup& lu) {
  LineupTaskWorker worker(&lu);
  ParallelPool::Run(ThePool, &worker, 0, lu.possibilities.Count(), 1);
}

// Leaves the possibilities sorted best first, which AlignScene relies on when it offers them in
// turn. Errors are multiplied by the width in place, so a second call would scale them again. At
// width 1920 the cut of 24 corresponds to a fitted error of 0.0125.
void LineupKeepSurvivors(Lineup& lu, double width) {
  Tab<LineupPossibility*>& ps = lu.possibilities;
  std::stable_sort(ps.begin(), ps.end(),
                   [](const LineupPossibility* a, const LineupPossibility* b) { return a->error < b->error; });
  int first = 0;
  while (first < ps.Count() && ps[first]->error < 0) delete ps[first++];
  Tab<LineupPossibility*> kept;
  for (int i = first; i < ps.Count(); ++i) {
    ps[i]->error *= width;
    if (ps[i]->error >= kCutHpix)
      delete ps[i];
    else
      kept.Add(ps[i]);
  }
  ps = kept;
}

// Returns 1 with the change accepted or 0 with it cancelled; each way out after Begin closes the
// hold exactly once, in some cases through Refuse or DeriveOrigin.
int AlignScene(Lineup& lu, HWND parent, int askEach) {
  QilI* s = lu.scene;
  s->Begin(QM_BEGIN_TAG);
  lu.parent = parent;
  if (lu.lines.Count() == 0) return Refuse(s, parent, "No alignment checklines are defined, stopping");
  ChooseFov(lu);
  if (!DeriveOrigin(lu)) return 0;
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  HCURSOR previous = SetCursor(wait ? wait : LoadCursor(nullptr, IDC_ARROW));
  LineupAddPossibilities(lu);
  LineupFitAll(lu);
  LineupKeepSurvivors(lu, ImageWidth(s, lu.shot));
  Tab<LineupPossibility*>& ps = lu.possibilities;
  // Goes backwards so that removing an entry does not shift those still to be checked.
  for (int i = ps.Count() - 1; i >= 0; --i)
    if (RunsAgainstItsAxis(*ps[i])) {
      delete ps[i];
      ps.RemoveAt(i);
    }
  SetCursor(previous);
  // The point that a rejected solution is rolled back to. It comes after DeriveOrigin, so
  // checkline changes made permanent there survive a No.
  if (askEach) s->SetSubStart();
  lu.possibilityCount = ps.Count();
  if (lu.possibilityCount == 0)
    return Refuse(s, parent,
                  "On-axis alignment checklines are mutually incompatible,\rone or more must be changed end for end.");
  for (int k = lu.solutionIndex; k < lu.possibilityCount; ++k) {
    const LineupPossibility& p = *ps[k];
    lu.chosenPose = p.pose;
    lu.chosenFov = lu.solveFov ? p.fov : lu.fov;
    lu.chosenError = p.error;
    // The size depends on the chosen pose and field of view, so both are set first, and the pose
    // must have its final distance before ApplyChoice moves the object to it.
    SizePose(lu);
    ApplyChoice(lu);
    Str status;
    status.Printf("%.2lf hpix alignment error. Best of %d possibilities", lu.chosenError, lu.possibilityCount);
    ErrorLog::ShowStatus(TheErrorLog, status.Text());
    if (lu.refresh) lu.refresh(s);
    if (!askEach || lu.possibilityCount < 2) {
      s->Accept("Align Scene");
      return 1;
    }
    Str question;
    question.Printf("Is this the desired solution? (%.2lf hpix, %d more)", lu.chosenError,
                    lu.possibilityCount - k - 1);
    const int answer = lu.ask ? lu.ask(parent, question.Text())
                              : MessageBox(parent, question.Text(), "Quillmere", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) {
      s->Accept("Align Scene");
      return 1;
    }
    if (answer == IDCANCEL) {
      s->Cancel();
      if (lu.refresh) lu.refresh(s);
      return 0;
    }
    // Any answer but Yes or Cancel undoes this placement before the next is tried; otherwise the
    // next would be applied on top of it. The stored index lets a later call with the same Lineup
    // start after the rejected ones.
    s->RevertToSubStart();
    lu.solutionIndex = k + 1;
  }
  s->Cancel();
  return 0;
}
