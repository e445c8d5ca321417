// Default placement and write-back of one object: the rigid motion that
// places a solution the constraints leave free, and the object's poses,
// path keys and trackers written through the phase.
#include <cmath>
#include <cstring>

#include "core/transform.h"
#include "phase/interface/phase.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/nail.h"
#include "solver/solverlog.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

void Identity(CrankXform* x) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(x->rot, id, sizeof id);
  x->pos[0] = x->pos[1] = x->pos[2] = 0;
}

// The diagonal is enough for a rotation: with all three elements near 1 the others must be near 0.
// The tolerance admits a turn of about 4.5e-5 radians.
bool RotIsIdentity(const CrankXform& x) {
  return x.rot[0] >= 0.999999999 && x.rot[4] >= 0.999999999 && x.rot[8] >= 0.999999999;
}
bool IsIdentity(const CrankXform& x) {
  return RotIsIdentity(x) && std::fabs(x.pos[0]) < 1e-9 && std::fabs(x.pos[1]) < 1e-9 &&
         std::fabs(x.pos[2]) < 1e-9;
}

void Transpose(double* out, const double* a) {
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) out[i * 3 + k] = a[k * 3 + i];
}

// A camera's world orientation reduced to its pan.
void PanOnly(double* worldRot) {
  double r[9], a[3];
  Transpose(r, worldRot);
  AnglesFromRotation(a, r, 0);
  // Element 1 is the pan; 0 and 2 are tilt and roll, the order in which StoreObject copies angles
  // into its keys.
  a[0] = a[2] = 0;
  RotationFromAngles(r, a, 0);
  Transpose(worldRot, r);
}

Transform Inverse(const CrankXform& x) {
  Transform t = TransformOfXform(x), inv;
  XformInvert(&inv, &t);
  return inv;
}

bool KeepsSolution(int mode) {
  return mode == kModeRefine || mode == kModeRefineTripod || mode == kModeSeedPoints ||
         mode == kModeFromPath;
}

// Each angle moved by whole turns to within half a turn of the previous
// valid frame's, unless its path lock holds it.
void Unwrap(double* a, const double* prev, int lockBits) {
  for (int k = 0; k < 3; ++k) {
    // Bits 8, 16 and 32 lock tilt, pan and roll; a locked angle keeps its exact value, even across
    // a jump of a whole turn.
    if (lockBits & (8 << k)) continue;
    // With prev = 3.1 and a = -3.1 the quotient is 0.99, which rounds to one turn, and a becomes
    // 3.18.
    a[k] += kTwoPi * std::nearbyint((prev[k] - a[k]) / kTwoPi);
  }
}

}  // namespace

// Starts from the identity, which stands wherever the rules below find nothing free to place. The
// object reached by the chain decides the motion, so members that lead to the same one get the
// same placement.
void Crank::DefaultPlacement(int objRow, CrankXform* x) {
  Identity(x);
  CrankObject* q = objTracks[objRow];
  // Stereo eyes and link targets lead to the object that decides; bounded
  // so that a broken chain cannot loop.
  for (int steps = 0; steps <= 2 * objTracks.Count(); ++steps) {
    if (q->stereo != CRSTEREO_NONE && q->stereoPartner >= 0 && DominantSide(q->row) != 1) {
      q = objTracks[q->stereoPartner];
      continue;
    }
    // Tested at each stop of the chain that is not passed over to a stereo partner, so a linked
    // object that keeps its solution ends the search before its target is looked at.
    if (KeepsSolution(q->mode)) return;
    const int target = LinkTarget(q->row);
    if (target >= 0 && target != q->row) {
      q = objTracks[target];
      continue;
    }
    break;
  }

  if (q->IsMoving()) {
    if (!(q->nailCode & kNailPositionFree)) return;
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (const CrankTracker* t : q->trk) {
      // Far points have no usable distance and would drag the centroid away.
      if (!t->solved || t->isFar || t->filler) continue;
      for (int k = 0; k < 3; ++k) sum[k] += t->pos[k];
      ++count;
    }
    // Brings the centroid of the points to the origin: points at x = 1 and x = 3 give a shift of
    // -2. Without a usable point the shift stays zero.
    if (count)
      for (int k = 0; k < 3; ++k) x->pos[k] = -sum[k] / count;
    return;
  }

  int j = 0;
  while (j < q->nframe && !q->camValid[j]) ++j;
  if (j == q->nframe) return;
  CrankXform s = q->seedPose, c;
  q->GetWorldXform(&c, j);
  // rot = S·Cᵀ, so rot·C = S: the first valid frame lands on the seed orientation, and the other
  // frames turn with it.
  if (q->nailCode & kNailOrientFree) {
    // With both orientations cut down to their pan, the product is a pan turn too and adds no tilt
    // or roll of its own.
    if (q->worldLocked) {
      PanOnly(s.rot);
      PanOnly(c.rot);
    }
    double cT[9];
    Transpose(cT, c.rot);
    Mul3(x->rot, s.rot, cT);
  }
  // Uses the rotation just chosen, or the identity if orientation is held, so that rot·c + pos
  // meets the seed position exactly.
  if (q->rotOnly || (q->nailCode & kNailPositionFree)) {
    double rc[3];
    MulVec3(rc, x->rot, c.pos);
    for (int k = 0; k < 3; ++k) x->pos[k] = s.pos[k] - rc[k];
  }
}

void Crank::StoreObject(int objRow) {
  CrankObject* o = objTracks[objRow];
  const ObjRef self{o->row};
  QilI* qi = QilOf(Scene());
  phase->SetRMSError(&self, o->err);
  // A relative test: a size going from 100 to 100.05 is not written, one going to 101 is. Two zero
  // sizes compare equal.
  const double larger = std::fmax(std::fabs(o->posScale), std::fabs(o->savedPosScale));
  if (std::fabs(o->posScale - o->savedPosScale) > 0.001 * larger)
    Scene()->SetDouble(o->posScale, A_OBJ, o->row, ObjF::WorldSize);

  CrankXform X;
  DefaultPlacement(objRow, &X);
  const Transform xInv = Inverse(X);
  const Transform xT = TransformOfXform(X);
  const HexKey empty{0, 0, 0, 0, 0, 0, 1, 63};

  // Stays the identity except for a moving object solved in world space, whose poses must follow
  // the motion given to its camera.
  CrankXform camPlace;
  Identity(&camPlace);
  if (o->kind == OBJ_IN_WLD) {
    const CrankObject* camObj = o->lensTrack->camTrk;
    if (camObj) DefaultPlacement(camObj->row, &camPlace);
    if (!IsIdentity(camPlace))
      SolverLogf(qi, "Potential hazard: the camera for %s is being repositioned/reoriented for "
                     "default constraints, even though %s may have world-mode constraints.",
                 o->name.Text(), o->name.Text());
  }
  // Keys carry the solver's own angles unchanged, which holds only while no placement turns them;
  // otherwise the frames go out as whole poses.
  const bool keys = o->ang && RotIsIdentity(X) &&
                    (o->kind == OBJ_IS_CAM || (o->kind == OBJ_IN_WLD && RotIsIdentity(camPlace)));
  const ObjRef host{o->lensTrack->objRow};

  double prev[3] = {0, 0, 0};
  bool first = true;
  for (int j = 0; j < o->nframe; ++j) {
    const int f = o->frames[j];
    if (!o->camValid[j]) {
      phase->SetPathKey(&self, f, &empty, kPathSolved);
      continue;
    }
    if (o->kind == OBJ_ON_CAM || !keys) {
      // As a pose: the object's own frame moved by X⁻¹, then its pose.
      Transform pose, tmp, out;
      if (o->kind == OBJ_ON_CAM) {
        CrankXform rel;
        std::memcpy(rel.rot, o->rot + 9 * j, sizeof rel.rot);
        std::memcpy(rel.pos, o->pos + 3 * j, sizeof rel.pos);
        pose = TransformOfXform(rel);
        // The camera's pose comes from the phase, not from the solver's arrays, so the host camera
        // has to be stored before the objects that ride on it.
        const Transform camPose = phase->GetPose(&host, f);
        XformMul(&tmp, &xInv, &pose);
        XformMul(&out, &tmp, &camPose);
      } else if (o->kind == OBJ_IN_WLD) {
        CrankXform w;
        o->GetWorldXform(&w, j);
        pose = TransformOfXform(w);
        const Transform cp = TransformOfXform(camPlace);
        // The points are stored as X·p further down, so applying X⁻¹ ahead of the pose cancels
        // that and keeps them where the solve put them in the world, before the camera's
        // placement.
        XformMul(&tmp, &xInv, &pose);
        XformMul(&out, &tmp, &cp);
      } else {
        CrankXform w;
        o->GetWorldXform(&w, j);
        pose = TransformOfXform(w);
        // A camera moves along with its points, so X comes after its pose here.
        XformMul(&out, &pose, &xT);
      }
      phase->SetSolvedPose(&self, f, &out, 2, 63);
      continue;
    }
    HexKey k{};
    const double* p = o->pos + 3 * j;
    // X has no rotation on this branch, so placing the camera is a plain shift.
    if (o->kind == OBJ_IS_CAM) {
      k.x = p[0] + X.pos[0];
      k.y = p[1] + X.pos[1];
      k.z = p[2] + X.pos[2];
    } else {
      // The world pose applied to -(R_X⁻¹·t_X), then the camera's placement.
      double rT[9], q[3], w[3];
      Transpose(rT, X.rot);
      MulVec3(q, rT, X.pos);
      for (double& v : q) v = -v;
      // The pose branch's X⁻¹ in key form: with an identity pose rotation and X.pos = (-2, 0, 0)
      // the key moves by +2, which offsets the shift of the points.
      MulVec3(w, o->rot + 9 * j, q);
      k.x = w[0] + p[0] + camPlace.pos[0];
      k.y = w[1] + p[1] + camPlace.pos[1];
      k.z = w[2] + p[2] + camPlace.pos[2];
    }
    double a[3];
    std::memcpy(a, o->ang + 3 * j, sizeof a);
    if (!first) Unwrap(a, prev, o->lockBits ? o->lockBits[j] : 0);
    // Saved after unwrapping, so a pan can run on past a full turn; frames without a pose leave it
    // alone, and the next valid frame compares across the gap.
    std::memcpy(prev, a, sizeof a);
    first = false;
    k.tilt = a[0];
    k.pan = a[1];
    k.roll = a[2];
    k.state = 2;
    k.keyTypes = 63;
    phase->SetPathKey(&self, f, &k, kPathSolved);
  }
  // Frames between solve frames (decimated or excluded) have no solution.
  for (int j = 0; j + 1 < o->nframe; ++j)
    for (int f = o->frames[j] + 1; f < o->frames[j + 1]; ++f)
      phase->SetPathKey(&self, f, &empty, kPathSolved);
  // Runs once every solved and blank key is in place; the optional filter then works on the
  // completed path.
  phase->InterpolatePath(&self, 0, 0);

  if (phase->WantsSolveStep(7, 0)) {
    if (phase->GetFilterMode(&self) & 0x8f)
      SolverLogf(qi, "Be careful: filtering path of %s. This INCREASES errors.", o->name.Text());
    phase->FilterPath(&self, -1, -1);
  }

  for (const CrankTracker* t : o->trk) {
    if (t->filler) continue;
    const int row = t->row;
    if (!t->solved) {
      if (t->unsolvable && o->farPolicy == 2) {
        phase->SetZWT(&row, 1);
        zwtList.Add(row);
      } else {
        unsolvedList.Add(row);
      }
      continue;
    }
    // Measured before the placement, in the solver's own coordinates: at a world size of 100, a
    // point 100000 or more away is cleared and counted as unsolved.
    const double d = std::sqrt(t->pos[0] * t->pos[0] + t->pos[1] * t->pos[1] + t->pos[2] * t->pos[2]);
    if (d >= 1000 * o->posScale) {
      const Vector zero{0, 0, 0};
      phase->SetSolvedPos3D(&row, &zero, 0);
      unsolvedList.Add(row);
      continue;
    }
    phase->SetGotFar(&row, t->isFar);
    if (t->isFar && !phase->GetWantFar(&row)) {
      phase->SetWeightKeys(&row, 0.25);
      farList.Add(row);
    }
    double p[3];
    // A far point is a direction: it takes the rotation of the placement but not its shift.
    MulVec3(p, X.rot, t->pos);
    if (!t->isFar)
      for (int k = 0; k < 3; ++k) p[k] += X.pos[k];
    const Vector v{p[0], p[1], p[2]};
    phase->SetSolvedPos3D(&row, &v, 1);
    phase->SetTrackerError(&row, t->error);
  }
}
