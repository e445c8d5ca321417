/*
 * Build reads the scene once and folds each frame's solved pose, field of view and lens into
 * entries; Project, Error and At then work from those members alone and never go back to the
 * scene. Frame f sits at index f - start, both in entries and, when it is filled, in frameLenses.
 * Project turns a point into an image position through one entry and its lens. Error measures
 * against that position for perspective shots, but against a viewing ray when Build has set
 * spherical.
 */
#include "tracker/projtable.h"

#include <cmath>

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

int IntOr(QilI* s, int fallback, int a0, int a1, int a2) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : fallback;
}

bool SolvedPose(QilI* s, ObjRef o, int f, Transform* out) {
  OldTransformKey k;
  if (s->GetObjPose(o, f, &k, kPathSolved) == 0) return false;
  *out = k.xform;
  return true;
}

// T's rows from a row-vector transform (p_j = sum_i X_i m[3i + j] + m[9 + j]),
// each row scaled by k[j].
void Fold(const Transform& m, const double k[3], double T[12]) {
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) T[3 * j + i] = k[j] * m.m[3 * i + j];
    T[9 + j] = k[j] * m.m[9 + j];
  }
}

void Apply(const double T[12], const double X[3], bool translate, double p[3]) {
  for (int j = 0; j < 3; ++j)
    p[j] = T[3 * j] * X[0] + T[3 * j + 1] * X[1] + T[3 * j + 2] * X[2] + (translate ? T[9 + j] : 0);
}

}  // namespace

void ProjectionTable::Build(QilI* s, ObjRef object, Use use) {
  const ObjRef camera = s->GetObjCamera(object);
  const bool moving = camera.row != object.row;
  const int shot = IntOr(s, 0, A_OBJ, camera.row, ObjF::Shot);
  start = IntOr(s, 0, A_SHOT, shot, ShotF::Start);
  // A shot with no stored stop gets start - 1, an empty range: entries stays empty and At refuses
  // every frame.
  stop = IntOr(s, start - 1, A_SHOT, shot, ShotF::Stop);
  aspect = s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 1;
  // Written as a negation so that NaN is replaced too, before the division below.
  if (!(aspect > 0)) aspect = 1;
  invAspect = 1 / aspect;
  invAspect2 = invAspect * invAspect;
  width = height = 0;
  if (ShotImages* images = s->GetShotImages(shot)) images->GetSize(&width, &height);
  if (width <= 0 && use == kCoalesce) {
    width = IntOr(s, 0, A_SHOT, shot, ShotF::SavedWidth);
    height = IntOr(s, 0, A_SHOT, shot, ShotF::SavedHeight);
  }
  // One unit of u counts as half the image width: at width 1920 a miss of 0.01 in u is 9.6 pixels.
  halfWidth = 0.5 * width;
  spherical = use == kCleanup && (IntOr(s, 0, A_SHOT, shot, ShotF::VrMode) & 1) != 0;
  LensParams lensAt0;
  s->GetObjLens(camera, 0, &lensAt0);
  SolverLensEng::Init(&lens, lensAt0, aspect);
  frameLenses.clear();
  if (lensAt0.type != 1 && s->IsObjAdvLensAnimated(camera)) {
    AdvLensEval eval;
    AdvLensEval::Init(&eval, s, lensAt0.type, A_OBJ, camera.row, ObjF::AdvLensParamFirst);
    frameLenses.resize(stop >= start ? stop - start + 1 : 0);
    for (int f = start; f <= stop; ++f) {
      LensParams atFrame = lensAt0;
      eval.Fill(f, &atFrame);
      SolverLensEng::Init(&frameLenses[f - start], atFrame, aspect);
    }
  }

  entries.assign(stop >= start ? stop - start + 1 : 0, ProjectionEntry{});
  for (int f = start; f <= stop; ++f) {
    ProjectionEntry& e = entries[f - start];
    Transform cam, obj, camInv, toCamera, centre;
    // A frame without a pose keeps its default entry, whose valid flag is false, so the indices of
    // later frames do not shift.
    if (!SolvedPose(s, camera, f, &cam)) continue;
    if (moving && !SolvedPose(s, object, f, &obj)) continue;
    XformInvert(&camInv, &cam);
    if (moving) {
      // Row vectors multiply from the left, so the first factor applies first: object to world,
      // then world to camera. The centre below goes the other way, from camera to world to object.
      XformMul(&toCamera, &obj, &camInv);
      Transform objInv;
      XformInvert(&objInv, &obj);
      XformMul(&centre, &cam, &objInv);
    } else {
      toCamera = camInv;
      centre = cam;
    }
    double fov = 0;
    if (s->GetObjSolvedFOV(camera, f, &fov) == 0) s->GetObjSeedFOV(camera, f, &fov);
    e.valid = true;
    e.fov = fov;
    e.scale = 1 / std::tan(fov / 2);
    e.anamorphic = spherical ? 0 : s->GetObjAnamorphicDistance(camera, f);
    // The camera looks along -z, so the factor -1 makes depth positive in front of it. With a 90
    // degree field of view scale is 1, and the camera-space point (1, 0, -1) lands at x = 1.
    // Spherical shots keep plain camera coordinates, since Error needs only a direction.
    const double one[3] = {1, 1, 1}, proj[3] = {e.scale, -e.scale * aspect, -1};
    Fold(toCamera, spherical ? one : proj, e.T);
    for (int i = 0; i < 3; ++i) e.centre[i] = centre.m[9 + i];
  }
}

const ProjectionEntry* ProjectionTable::At(int f) const {
  if (f < start || f > stop) return nullptr;
  return &entries[f - start];
}

bool ProjectionTable::Project(const double X[3], int f, bool far, double* x, double* y) const {
  const ProjectionEntry* e = At(f);
  if (!e || !e->valid) return false;
  double p[3];
  // A far point is a pure direction, so the translation is left out.
  Apply(e->T, X, !far, p);
  const double a = far ? 0 : e->anamorphic;
  // Both divisors are tested, because the anamorphic distance shifts the depth used for y only.
  if (p[2] <= 0 || p[2] + a <= 0) return false;
  *x = p[0] / p[2];
  *y = p[1] / (p[2] + a);
  const SolverLensEng& atFrame = frameLenses.empty() ? lens : frameLenses[f - start];
  if (!atFrame.identity) {
    double image[2];
    atFrame.Distort(nullptr, *x, *y, e->scale, image);
    *x = image[0];
    *y = image[1];
  }
  return true;
}

bool ProjectionTable::Error(const double X[3], int f, bool far, double u, double v, double* err) const {
  if (!spherical) {
    double x, y;
    if (!Project(X, f, far, &x, &y)) return false;
    *err = std::sqrt((u - x) * (u - x) + (v - y) * (v - y) * invAspect2) * halfWidth;
    return true;
  }
  // 360-VR: the sine of the angle between the point and the viewing ray of
  // (u, v), as a share of the half turn across the image.
  const ProjectionEntry* e = At(f);
  double d[3] = {0, 0, 0};
  if (e && e->valid) Apply(e->T, X, !far, d);
  // u = v = 0 gives the ray (0, 0, -1), straight ahead; u = 0.5 turns it 90 degrees to (1, 0, 0).
  const double lon = u * M_PI, lat = v * M_PI / 2;
  const double r[3] = {std::cos(lat) * std::sin(lon), -std::sin(lat), -std::cos(lat) * std::cos(lon)};
  // The length of this cross product is the sine times both vector lengths, which are divided out
  // below.
  const double c[3] = {d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2], d[0] * r[1] - d[1] * r[0]};
  const double cn = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  const double dn = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  *err = cn / (dn * rn) / M_PI * halfWidth;
  return true;
}
