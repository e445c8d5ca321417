// See solver/worldscale.h.
#include "solver/worldscale.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/base/errorlog.h"
#include "solver/crank.h"

// Picks an object's world size from the extent of its solution and rescales what depends on it.
// UpdateWorldScale drives the rest: it lets SolutionBox widen one shared box with the object, its
// partner eye and a camera's world-form objects, takes the diagonal, raises it for wide eye
// separation and snaps it to the ladder. Only a changed size reaches SetWorldScale, for the object
// first and then for those tied to it. An empty box or a zero diagonal leaves all sizes alone.
void SolutionExtent::Extend(const double* p) {
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], p[k]);
    hi[k] = std::max(hi[k], p[k]);
  }
}

bool SolutionExtent::Empty() const {
  // One inverted axis is enough, so a box widened only by a locked x still counts as empty.
  for (int k = 0; k < 3; ++k)
    if (lo[k] > hi[k]) return true;
  return false;
}

double SolutionExtent::Diagonal() const {
  return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                   (hi[2] - lo[2]) * (hi[2] - lo[2]));
}

void SelectTwoRanks(double* v, int n, int k1, int k2, double* out1, double* out2) {
  // Quickselect with a median-of-three pivot, narrowed to the part that
  // still holds a wanted rank; the second rank is found in what the first
  // left above it.
  auto select = [v](int left, int right, int k) {
    while (right > left) {
      const int mid = left + (right - left) / 2;
      if (v[mid] < v[left]) std::swap(v[mid], v[left]);
      if (v[right] < v[left]) std::swap(v[right], v[left]);
      if (v[right] < v[mid]) std::swap(v[right], v[mid]);
      const double pivot = v[mid];
      int i = left, j = right;
      // Afterwards left..j holds values up to the pivot and i..right values from it on. A rank
      // strictly between j and i already holds the pivot, which ends the search.
      while (i <= j) {
        while (v[i] < pivot) ++i;
        while (v[j] > pivot) --j;
        if (i <= j) std::swap(v[i++], v[j--]);
      }
      if (k <= j)
        right = j;
      else if (k >= i)
        left = i;
      else
        return;
    }
  };
  select(0, n - 1, k1);
  // The first call leaves nothing smaller than v[k1] above k1, so the second rank can be sought
  // from k1 on. This relies on k1 <= k2 and on this order of calls.
  select(k1, n - 1, k2);
  *out1 = v[k1];
  *out2 = v[k2];
}

double SnapToLadder(const double* ladder, int count, double h) {
  if (h <= ladder[0]) return ladder[0];
  if (h >= ladder[count - 1]) return ladder[count - 1];
  // The two end tests guarantee a rung above h, so the scan stops inside the ladder.
  int i = 1;
  while (ladder[i] < h) ++i;
  const double lo = ladder[i - 1], hi = ladder[i];
  if (h == hi) return hi;
  // Between 2 and 5 the limit is sqrt(10), about 3.16: 3.1 becomes 2 and 3.2 becomes 5.
  return h >= std::sqrt(lo * hi) ? hi : lo;
}

namespace {

// The camera centre at posed frame j in the object's own frame.
void CameraCentreInObject(const CrankObject* o, int j, double* out) {
  if (o->kind == OBJ_IS_CAM) {
    for (int k = 0; k < 3; ++k) out[k] = o->pos[3 * j + k];
    return;
  }
  CrankXform w, c;
  o->GetWorldXform(&w, j);
  o->lensTrack->camTrk->GetWorldXform(&c, j);
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = c.pos[k] - w.pos[k];
  // Multiplies by the transposed rotation, which turns the world offset into the object's axes.
  for (int k = 0; k < 3; ++k) out[k] = w.rot[k] * d[0] + w.rot[3 + k] * d[1] + w.rot[6 + k] * d[2];
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int NearestEven(double x) { return static_cast<int>(std::nearbyint(x)); }

}  // namespace

void SolutionBox(const CrankObject* o, SolutionExtent* box, int constrain) {
  for (int j = 0; j < o->nframe; ++j) {
    if (!o->camValid[j]) continue;
    // A moving object's frame counts only when its camera is posed there too, as the centre is
    // taken relative to both.
    if (o->kind != OBJ_IS_CAM && !o->lensTrack->camTrk->camValid[j]) continue;
    double c[3];
    CameraCentreInObject(o, j, c);
    box->Extend(c);
  }
  std::vector<const CrankTracker*> near;
  for (const CrankTracker* t : o->trk)
    if (t->solved && !t->isFar) near.push_back(t);
  const int n = static_cast<int>(near.size());
  if (n >= 3) {
    // With 11 trackers these are ranks 3 and 7, so the three lowest and three highest values on
    // each axis have no say and stray points cannot inflate the box. With three trackers both
    // ranks are 1, the median.
    const int k1 = NearestEven((n - 1) * 0.3), k2 = NearestEven((n - 1) * 0.7);
    std::vector<double> v(n);
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < n; ++i) v[i] = near[i]->pos[k];
      // Each axis is ranked on its own, so the two corners need not be actual trackers. The call
      // reorders v, which is refilled for the next axis.
      SelectTwoRanks(v.data(), n, k1, k2, &lo[k], &hi[k]);
    }
    box->Extend(lo);
    box->Extend(hi);
  } else {
    for (const CrankTracker* t : near) box->Extend(t->pos);
  }
  if (!constrain) return;
  for (const CrankTracker* t : o->trk) {
    if (t->link || !(t->lockBits & 7)) continue;
    // Only the locked coordinates are known: each widens its own axis.
    for (int k = 0; k < 3; ++k) {
      if (!((t->lockBits >> k) & 1)) continue;
      box->lo[k] = std::min(box->lo[k], t->lockPos[k]);
      box->hi[k] = std::max(box->hi[k], t->lockPos[k]);
    }
  }
}

double MaxEyeSeparation(const CrankObject* o, const CrankObject* partner) {
  if (o->IsMoving() || partner->IsMoving()) return 0;
  double best = 0;
  const int n = std::min(o->nframe, partner->nframe);
  for (int j = 0; j < n; ++j) {
    if (!o->camValid[j] || !partner->camValid[j]) continue;
    const double* a = o->pos + 3 * j;
    const double* b = partner->pos + 3 * j;
    best = std::max(best, std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                    (a[2] - b[2]) * (a[2] - b[2])));
  }
  return best;
}

void SetWorldScale(CrankObject* o, double w) {
  DebugLog("Updating world scale for %s from %g to %g\n", o->name.Text(), o->posScale, w);
  o->posScale = w;
  // Rescales a vector to length w: (0, 3, 4) with w = 20 becomes (0, 12, 16). A zero vector has no
  // direction and stays as it is.
  auto toDistance = [w](double* p) {
    const double d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (d == 0) return;
    for (int k = 0; k < 3; ++k) p[k] *= w / d;
  };
  for (CrankTracker* t : o->trk) {
    if (!t->isFar) continue;
    if (t->solved) toDistance(t->pos);
    toDistance(t->lockPos);
  }
}

void UpdateWorldScale(Crank* crank, CrankObject* o) {
  // A right eye returns here because its size is set along with its left partner's.
  if (crank->keepWorldSize || o->kind == OBJ_IN_WLD || o->ignore || o->rotOnly ||
      o->stereo == CRSTEREO_RIGHT)
    return;
  CrankObject* partner = nullptr;
  if (o->stereo == CRSTEREO_LEFT && o->stereoPartner >= 0)
    partner = crank->objTracks[o->stereoPartner];
  SolutionExtent box;
  SolutionBox(o, &box, crank->constrain);
  double sep = 0;
  if (partner) {
    SolutionBox(partner, &box, crank->constrain);
    sep = MaxEyeSeparation(o, partner);
  }
  CrankCamera* cam = o->lensTrack;
  const bool isCamera = o->kind == OBJ_IS_CAM;
  if (isCamera)
    for (const CrankObject* m : cam->objs)
      if (m != o && m->kind == OBJ_IN_WLD && !m->ignore) SolutionBox(m, &box, crank->constrain);
  if (box.Empty()) return;
  double h = box.Diagonal();
  // The size is kept at no less than 12 eye separations before snapping: eyes 0.5 apart ask for at
  // least 6.
  if (sep != 0) h = std::max(h, 12 * sep);
  if (h == 0) return;
  h = SnapToLadder(crank->stepLadder, 63, h);
  // Sizes set here are exact ladder values, so an equality test is enough to skip an unchanged
  // one.
  if (h == o->posScale) return;
  SetWorldScale(o, h);
  if (partner) SetWorldScale(partner, h);
  if (isCamera)
    for (CrankObject* m : cam->objs)
      if (m != o && m->kind == OBJ_IN_WLD) SetWorldScale(m, h);
}
