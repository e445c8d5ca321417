/*
 * Converts between the poses of a stereo pair's two cameras and the six numbers of their
 * relationship, and rewrites camera paths so the poses match those numbers. StereoTransform builds
 * a matrix from the numbers and StereoRelationOfPoses reads them back, so both must keep the same
 * side sign and vergence share. UpdateStereoPair measures each frame, swaps in channel values
 * where the filter says so, composes new poses and stores them, and interpolates the paths after
 * the last frame. The scale ratio builds on the same measurement, while the convergence distance
 * is pure geometry on a given relation.
 */
#include "scene/stereopair.h"

#include <cmath>

#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "scene/sceneops_pvt.h"

using namespace sceneops;

namespace {

// Right-dominant pairs (1, 3) mirror the side; 2 and 3 share the vergence.
double SideSign(int dominance) { return dominance == 1 || dominance == 3 ? -1 : 1; }
double VergenceShare(int dominance) { return dominance == 2 || dominance == 3 ? 0.5 : 0; }

struct Pair {
  int left = -1;
  int dominance = 0;
  ObjRef p, q;  // the dominant camera and the other
};

// Accepts either shot of the pair and takes the shot after the left one as the right. On failure
// out keeps its old contents.
bool FindPair(QilI* scene, int shot, Pair* out) {
  if (!scene->IsShotStereo(shot)) return false;
  int left = scene->GetStereoLeft(shot);
  ObjRef l{scene->GetShotCamera(left)}, r{scene->GetShotCamera(left + 1)};
  if (!l.Ok() || !r.Ok()) return false;
  out->left = left;
  out->dominance = IntOr(scene, 0, A_SHOT, left, ShotF::Dominance);
  bool leftLeads = out->dominance == 0 || out->dominance == 2;
  out->p = leftLeads ? l : r;
  out->q = leftLeads ? r : l;
  return true;
}

// Halves the six numbers, not the matrix. With distance 2 and all angles 0, each half is a move of
// 1.
StereoRelation Halved(const StereoRelation& r) {
  StereoRelation h;
  for (int k = 0; k < 6; ++k) h.v[k] = r.v[k] / 2;
  return h;
}

// The quantity k from its channel or measured, as the filter says.
bool FromChannel(QilI* scene, int left, int k, int modeFilter) {
  if (modeFilter < 0) return true;
  // Mode 3 shows the difference between the filters: filter 0 takes it from the channel, filter 1
  // measures it.
  int mode = IntOr(scene, 0, A_SHOT, left, ShotF::StereoModeFirst + k);
  return modeFilter == 0 ? mode != 0 : mode == 1;
}

void StorePose(QilI* scene, ObjRef o, int frame, const Transform& x, int which) {
  OldTransformKey key;
  key.xform = x;
  key.state = 2;
  key.keyTypes = DefaultPathKeyTypes;
  scene->SetObjPose(o, frame, &key, which);
}

}  // namespace

// Elements 0 to 8 hold the rotation by rows and 9 to 11 the offset, which is distance, elevation
// and heading as spherical coordinates. Distance 2 with zero angles gives no rotation and the
// offset (2, 0, 0), or (-2, 0, 0) for dominance 1.
void StereoTransform(Transform* out, const StereoRelation& r, int dominance) {
  const double s = SideSign(dominance);
  const double d = r.v[0], el = r.v[2], t = r.v[4], ro = r.v[5];
  const double vs = s * r.v[3], a = VergenceShare(dominance) * r.v[3] + r.v[1];
  const double sT = std::sin(t), cT = std::cos(t), sR = std::sin(ro), cR = std::cos(ro);
  const double sV = std::sin(vs), cV = std::cos(vs), sE = std::sin(el), cE = std::cos(el);
  const double sA = std::sin(a), cA = std::cos(a);
  double* m = out->m;
  m[0] = sR * sT * sV + cR * cV;
  m[1] = cT * sR;
  m[2] = sR * sT * cV - cR * sV;
  m[3] = cR * sT * sV - sR * cV;
  m[4] = cT * cR;
  m[5] = sR * sV + cR * sT * cV;
  m[6] = cT * sV;
  m[7] = -sT;
  m[8] = cT * cV;
  m[9] = d * cE * cA * s;
  m[10] = d * sE;
  m[11] = -d * cE * sA;
}

void StereoRelationOfPoses(const Transform& p, const Transform& q, int dominance, StereoRelation* out) {
  // The relationship M has q = M then p, so M = q then p's inverse.
  Transform inv, m;
  XformInvert(&inv, &p);
  XformMul(&m, &q, &inv);
  const double* e = m.m;
  const double s = SideSign(dominance);
  // Elements 6 and 8 share the factor cos(tilt), which cancels here while it is positive. The
  // hypot used for the tilt below keeps that angle within ±π/2.
  const double vs = std::atan2(e[6], e[8]);
  const double vergence = s * vs;
  const double horizontal = std::hypot(e[9], e[11]);
  // Two cameras at one place have no baseline to head along: atan2 of two
  // zeros would give 0 or ±π by their signs.
  const double distance = std::sqrt(horizontal * horizontal + e[10] * e[10]);
  // Multiplying by s undoes the mirrored side. The result still contains the vergence share, which
  // is taken off below to leave the direction channel's value.
  const double along = distance == 0 ? 0 : std::atan2(-e[11], s * e[9]);
  out->v[0] = distance;
  out->v[1] = along - VergenceShare(dominance) * vergence;
  out->v[2] = std::atan2(e[10], horizontal);
  out->v[3] = vergence;
  out->v[4] = std::atan2(-e[7], std::hypot(e[6], e[8]));
  out->v[5] = std::atan2(e[1], e[4]);
}

bool MeasureStereoRelation(QilI* scene, int shot, int frame, StereoRelation* out) {
  for (double& v : out->v) v = 0;
  Pair pair;
  if (!FindPair(scene, shot, &pair)) return false;
  OldTransformKey p, q;
  if (scene->GetObjPose(pair.p, frame, &p, kPathSolvedElseSeed) == 0 ||
      scene->GetObjPose(pair.q, frame, &q, kPathSolvedElseSeed) == 0)
    return false;
  StereoRelationOfPoses(p.xform, q.xform, pair.dominance, out);
  return true;
}

void UpdateStereoPair(QilI* scene, int shot, int first, int last, int direction, int paths, int modeFilter) {
  Pair pair;
  if (!FindPair(scene, shot, &pair)) return;
  // Turns left and right into leading and other camera: d > 0 rebuilds q, d < 0 rebuilds p.
  // Direction 1 with dominance 1 asks for the right camera, which leads there, so d is -1.
  const int d = pair.dominance == 1 || pair.dominance == 3 ? -direction : direction;
  const int whichPaths[2] = {kPathSeed, kPathSolved};
  for (int f = first; f <= last; ++f) {
    StereoRelation measured, chosen;
    // The result is not checked: if a camera has no pose, the measured values are zeros, and a
    // one-sided rebuild still goes ahead from the other camera's pose.
    MeasureStereoRelation(scene, pair.left, f, &measured);
    for (int k = 0; k < 6; ++k)
      chosen.v[k] = FromChannel(scene, pair.left, k, modeFilter)
                        ? scene->GetShotChannel(ShotF::StereoChanFirst + k, pair.left, f)
                        : measured.v[k];
    Transform m;
    StereoTransform(&m, chosen, pair.dominance);
    OldTransformKey p, q;
    Transform newP, newQ;
    if (d > 0) {
      if (scene->GetObjPose(pair.p, f, &p, kPathSolvedElseSeed) == 0) continue;
      XformMul(&newQ, &m, &p.xform);
    } else if (d < 0) {
      if (scene->GetObjPose(pair.q, f, &q, kPathSolvedElseSeed) == 0) continue;
      Transform inv;
      // Since q is m then p, p is the inverse of m then q.
      XformInvert(&inv, &m);
      XformMul(&newP, &inv, &q.xform);
    } else {
      if (scene->GetObjPose(pair.p, f, &p, kPathSolvedElseSeed) == 0 ||
          scene->GetObjPose(pair.q, f, &q, kPathSolvedElseSeed) == 0)
        continue;
      // The middle pose comes from the measured relation and both cameras are then placed from it
      // by the chosen one. With unrotated cameras at x 0 and 2 and a distance channel of 4, the
      // middle is 1 and the cameras go to -1 and 3.
      Transform half, middle, h, hInv;
      StereoTransform(&half, Halved(measured), pair.dominance);
      XformMul(&middle, &half, &p.xform);
      StereoTransform(&h, Halved(chosen), pair.dominance);
      XformInvert(&hInv, &h);
      XformMul(&newQ, &h, &middle);
      XformMul(&newP, &hInv, &middle);
    }
    for (int bit = 0; bit < 2; ++bit) {
      if (!(paths & (1 << bit))) continue;
      if (d >= 0) StorePose(scene, pair.q, f, newQ, whichPaths[bit]);
      if (d <= 0) StorePose(scene, pair.p, f, newP, whichPaths[bit]);
    }
  }
  // Runs after the frame loop so that interpolation meets the whole new range, not a half-written
  // one.
  for (int bit = 0; bit < 2; ++bit) {
    if (!(paths & (1 << bit))) continue;
    const int seed = bit == 0 ? 1 : 0;
    if (d >= 0) scene->InterpolateObjPath(pair.q, seed, 1);
    if (d <= 0) scene->InterpolateObjPath(pair.p, seed, 1);
  }
}

int GetStereoScaleRatio(QilI* scene, ObjRef cam, int frame, double* ratio) {
  if (!cam.Ok() || !scene->GetStereoPartnerObj(cam).Ok()) return 0;
  if (scene->GetStereoLeftObj(cam).row != cam.row) return 0;
  const int shot = scene->GetInt(A_OBJ, cam.row, ObjF::Shot);
  const int mode = IntOr(scene, 0, A_SHOT, shot, ShotF::StereoModeFirst);
  if (mode != 1 && mode != 3) return 0;
  // No frame is measured in this case, so ratio is left unwritten.
  if (frame < 0) return mode == 1 || (scene->GetShotFrameFlagSummary(shot) & 1) ? 1 : 0;
  StereoRelation now;
  if (!MeasureStereoRelation(scene, shot, frame, &now)) return 0;
  if (mode == 3 && !(scene->GetShotFrameFlags(shot, frame) & 1)) return 0;
  if (now.v[0] == 0) return 0;  // no size to compare the given distance with
  // A given distance of 6 over a measured 2 yields 3.
  if (ratio) *ratio = scene->GetShotStereoParam(0, shot, frame) / now.v[0];
  return 1;
}

double StereoConvergenceDistance(int dominance, const StereoRelation& g) {
  const double c = dominance == 0 || dominance == 2 ? 1 : -1;
  const double V = g.v[3], T = g.v[4];
  // Works in the dominant camera's frame: its axis leaves the origin along e, the other camera's
  // axis leaves b along a. With unit a and e, den is minus the squared sine of the angle between
  // them.
  const double a[3] = {-std::cos(T) * std::sin(c * V), std::sin(T), -std::cos(T) * std::cos(c * V)};
  const double h = std::cos(T) * std::cos(c * V);  // a·e with e = (0, 0, -1)
  const double den = h * h - 1;
  if (den == 0) return 0;
  const bool centred = dominance == 2 || dominance == 3;
  const double phi = g.v[1] + (centred ? V / 2 : 0), E = g.v[2];
  const double b[3] = {g.v[0] * c * std::cos(E) * std::cos(phi), g.v[0] * std::sin(E),
                       -g.v[0] * std::cos(E) * std::sin(phi)};
  const double ba = b[0] * a[0] + b[1] * a[1] + b[2] * a[2], be = -b[2];
  // t and q are the distances along a and e to the closest points, and M is the midpoint of those
  // points. For dominance 0, distance 1, vergence 0.1 and other angles 0, q is about 9.97 and M
  // about (0, 0, -9.97), so the result is 9.97.
  const double t = (ba - h * be) / den, q = (h * ba - be) / den;
  double M[3];
  for (int k = 0; k < 3; ++k) M[k] = 0.5 * ((k == 2 ? -q : 0) + b[k] + t * a[k]);
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = M[k] - (centred ? b[k] / 2 : 0);
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return -M[2] < 0 ? -r : r;
}
