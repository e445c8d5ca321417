// The control-point tracks of roto splines: see RotoAccess in
// roto/access/rotoaccess.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "roto/access/rotoaccess.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Frames of a track stay below this, so a bad frame cannot pad a track with
// gigabytes of default keys.
constexpr int kMaxTrackFrames = 1 << 20;

}  // namespace

// Returns -1 when the spline or point does not exist or holds no list, and 0 for a track that
// exists but is empty. Callers rely on the difference: reading needs at least one key, while
// SetSplineVertexUV accepts 0 so that a new point can get its first key.
int RotoAccess::SplineTrackLength(int spline, int k) {
  QilI* db = Qil();
  if (spline < 0 || spline >= db->GetSafeCount(A_SPLINEVTX) || k < 0 || k >= db->GetSafeCount(A_SPLINEVTX, spline) ||
      db->GetSafeType(A_SPLINEVTX, spline, k) != DT_LIS)
    return -1;
  return db->GetCount(A_SPLINEVTX, spline, k);
}

// Tells the user about a locked spline as a side effect, so editing methods call it before they
// change anything. A lock field that is not an integer counts as unlocked.
bool RotoAccess::SplineUnlocked(int spline) {
  QilI* db = Qil();
  if (spline < 0 || spline >= db->GetSafeCount(A_SPLINE)) return false;
  if (db->GetSafeType(A_SPLINE, spline, SplF::Lock) == DT_INT && db->GetInt(A_SPLINE, spline, SplF::Lock) != 0) {
    LockedItemAlert(db);
    return false;
  }
  return true;
}

// Writes only when the stored value differs or is no integer yet, so repeated edits do not rewrite
// the same mark.
void RotoAccess::SetSplinesChanged(int value) {
  QilI* db = Qil();
  if (db->GetSafeType(A_SCENE, ScnF::RotoChanges) != DT_INT || db->GetInt(A_SCENE, ScnF::RotoChanges) != value)
    db->SetInt(value, A_SCENE, ScnF::RotoChanges);
}

int RotoAccess::GetSplinesChanged() {
  QilI* db = Qil();
  return db->GetSafeType(A_SCENE, ScnF::RotoChanges) == DT_INT ? db->GetInt(A_SCENE, ScnF::RotoChanges) : 0;
}

namespace {

// A stored control point (beyond the handle) placed by the centre (cu, cv)
// and the handle (mu, mv): rotated and scaled by the handle, then moved.
void PlaceByHandle(double cu, double cv, double mu, double mv, double* u, double* v) {
  // Copied first because u and v are also the output: the second formula still needs the unrotated
  // u.
  const double lx = *u, ly = *v;
  *u = cu + lx * mu - ly * mv;
  *v = cv + lx * mv + ly * mu;
}

}  // namespace

// Point 0 is stored as an absolute centre, point 1 as an offset from it, and later points in the
// handle's frame. With centre (0.5, 0) and handle (0, 2), a stored (1, 0) comes out at (0.5, 2).
// The nested calls pass stored = true, which returns the raw values and ends the recursion. A
// missing or empty track gives (0, 0).
void RotoAccess::GetSplineVertexUV(int spline, int k, int frame, bool stored, double* u, double* v) {
  *u = *v = 0;
  const int n = SplineTrackLength(spline, k);
  if (n <= 0) return;
  RotoKey key{0, 0, 0};
  // Frames outside the track hold its first or last key.
  Qil()->Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, std::clamp(frame, 0, n - 1));
  *u = key.x;
  *v = key.y;
  if (stored || k == 0) return;
  double cu, cv;
  GetSplineVertexUV(spline, 0, frame, true, &cu, &cv);
  if (k == 1) {
    *u += cu;
    *v += cv;
    return;
  }
  double mu, mv;
  GetSplineVertexUV(spline, 1, frame, true, &mu, &mv);
  PlaceByHandle(cu, cv, mu, mv, u, v);
}

// Gives the same positions as calling GetSplineVertexUV for each point, but reads the centre and
// handle once instead of once per point.
void RotoAccess::GetSplineOutlineUV(int spline, int frame, std::vector<std::pair<double, double>>* uv) {
  uv->clear();
  QilI* db = Qil();
  const int n = spline >= 0 && spline < db->GetSafeCount(A_SPLINEVTX) ? db->GetSafeCount(A_SPLINEVTX, spline) : 0;
  if (n <= 2) return;
  double cu, cv, mu, mv;
  GetSplineVertexUV(spline, 0, frame, true, &cu, &cv);
  GetSplineVertexUV(spline, 1, frame, true, &mu, &mv);
  for (int k = 2; k < n; ++k) {
    double u = 0, v = 0;
    // SplineTrackLength without the checks of spline and k made above.
    const int keys = db->GetSafeType(A_SPLINEVTX, spline, k) == DT_LIS ? db->GetCount(A_SPLINEVTX, spline, k) : -1;
    if (keys > 0) {
      RotoKey key{0, 0, 0};
      db->Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, std::clamp(frame, 0, keys - 1));
      u = key.x;
      v = key.y;
      PlaceByHandle(cu, cv, mu, mv, &u, &v);
    }
    // A point without a readable track is still added, as (0, 0), so entry i always belongs to
    // control point i + 2.
    uv->emplace_back(u, v);
  }
}

// Undoes the placement of GetSplineVertexUV before storing. With centre (0.5, 0) and handle (0,
// 2), a target of (0.5, 2) gives du = 0, dv = 2, L = 2 and the stored pair (1, 0). With rederive
// false the in-between frames and the changed mark stay as they were until RecalcSplineVertex
// runs.
void RotoAccess::SetSplineVertexUV(int spline, int k, int frame, double u, double v, bool rederive, bool stored) {
  if (!SplineUnlocked(spline)) return;
  if (SplineTrackLength(spline, k) < 0 || frame < 0 || frame >= kMaxTrackFrames || !std::isfinite(u) ||
      !std::isfinite(v))
    return;
  if (!stored && k >= 1) {
    double cu, cv;
    GetSplineVertexUV(spline, 0, frame, true, &cu, &cv);
    const double du = u - cu, dv = v - cv;
    if (k == 1) {
      u = du;
      v = dv;
    } else {
      double mu, mv;
      GetSplineVertexUV(spline, 1, frame, true, &mu, &mv);
      const double L = std::hypot(mu, mv);
      // A handle of length 0 spans no frame: every local position is the centre.
      const double eu = L > 0 ? mu / L : 0, ev = L > 0 ? mv / L : 0;
      u = L > 0 ? (du * eu + dv * ev) / L : 0;
      v = L > 0 ? (eu * dv - ev * du) / L : 0;
    }
  }
  const RotoKey key{1, static_cast<float>(u), static_cast<float>(v)};
  Qil()->Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  if (rederive) RecalcSplineVertex(spline, k);
}

// Refills the frames that are not keyed from those that are, and marks the splines changed. Keyed
// entries are never altered, so the copy in track can be updated in place while later frames still
// interpolate from it.
void RotoAccess::RecalcSplineVertex(int spline, int k) {
  const int n = SplineTrackLength(spline, k);
  if (n < 0) return;
  SetSplinesChanged(1);
  QilI* db = Qil();
  std::vector<RotoKey> track(n);
  for (int f = 0; f < n; ++f) db->Get(DT_ROTOKEY, &track[f], sizeof track[f], A_SPLINEVTX, spline, k, f);
  std::vector<int> keyed;
  for (int f = 0; f < n; ++f)
    if (track[f].isKey) keyed.push_back(f);
  for (int f = 0; f < n; ++f) {
    RotoKey& e = track[f];
    if (keyed.empty()) {
      // Without a key the track has no shape to keep, so every frame goes back to zero.
      e = RotoKey{0, 0, 0};
    } else if (!e.isKey) {
      // First key after f. As f itself is not keyed, the entry before it lies strictly earlier, so
      // f1 - f0 below is never 0.
      const auto after = std::upper_bound(keyed.begin(), keyed.end(), f);
      // Before the first key or after the last one the nearest key's value is held, not
      // extrapolated.
      if (after == keyed.begin() || after == keyed.end()) {
        const RotoKey& nearest = track[after == keyed.begin() ? keyed.front() : keyed.back()];
        e.x = nearest.x;
        e.y = nearest.y;
      } else {
        const int f0 = *(after - 1), f1 = *after;
        // Linear weight between the two keys: with keys at 10 and 20, frame 15 gets w = 0.5,
        // halfway between their values.
        const double w = static_cast<double>(f - f0) / (f1 - f0);
        e.x = static_cast<float>(track[f0].x + w * (track[f1].x - track[f0].x));
        e.y = static_cast<float>(track[f0].y + w * (track[f1].y - track[f0].y));
      }
    } else {
      continue;
    }
    db->Set(DT_ROTOKEY, &e, sizeof e, A_SPLINEVTX, spline, k, f);
  }
}

bool RotoAccess::IsSplineVertexKeyed(int spline, int k, int frame) {
  const int n = SplineTrackLength(spline, k);
  // Also rejects a missing track, whose length of -1 is below any frame.
  if (frame < 0 || frame >= n) return false;
  RotoKey key{0, 0, 0};
  Qil()->Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  return key.isKey != 0;
}

void RotoAccess::UnkeySplineVertex(int spline, int k, int frame) {
  if (!SplineUnlocked(spline)) return;
  const int n = SplineTrackLength(spline, k);
  if (frame < 0 || frame >= n) return;
  RotoKey key{0, 0, 0};
  Qil()->Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  key.isKey = 0;
  Qil()->Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  // The frame keeps its old value until this call interpolates it from the remaining keys; if it
  // was the last key, the whole track becomes zero.
  RecalcSplineVertex(spline, k);
}

int RotoAccess::ControlPointCount(int spline) {
  QilI* db = Qil();
  if (spline < 0 || spline >= db->GetSafeCount(A_SPLINEVTX) || db->GetSafeType(A_SPLINEVTX, spline) != DT_NOD) return 0;
  return db->GetCount(A_SPLINEVTX, spline);
}

// Keys each point where it already is at the frame; points with a key there are left alone.
void RotoAccess::KeyAllSplineVertices(int spline, int frame) {
  if (!SplineUnlocked(spline) || frame < 0 || frame >= kMaxTrackFrames) return;
  for (int k = 0, n = ControlPointCount(spline); k < n; ++k) {
    if (IsSplineVertexKeyed(spline, k, frame)) continue;
    double u, v;
    GetSplineVertexUV(spline, k, frame, false, &u, &v);
    SetSplineVertexUV(spline, k, frame, u, v, true, false);
  }
}

// Opens a slot at k in the flag list, the selection list and the tracks together, because all
// three are indexed by control point. It checks neither the lock nor the range; callers do that
// first.
void RotoAccess::InsertControlPoint(int spline, int k) {
  QilI* db = Qil();
  const int zero = 0;
  for (int field : {static_cast<int>(SplF::PointFlags), static_cast<int>(SplF::SelectedPoints)}) {
    if (db->GetSafeType(A_SPLINE, spline, field) != DT_LIS) {
      const int def = field == SplF::PointFlags ? -1 : 0;
      db->NewList(DT_INT, &def, sizeof def, A_SPLINE, spline, field);
    }
    // Inserting is needed only to shift existing entries; at or beyond the end, the Set below
    // places the entry by itself.
    if (k < db->GetCount(A_SPLINE, spline, field)) db->Insert(1, A_SPLINE, spline, field, k);
    db->Set(DT_INT, &zero, sizeof zero, A_SPLINE, spline, field, k);
  }
  if (k < ControlPointCount(spline)) db->Insert(1, A_SPLINEVTX, spline, k);
  const RotoKey none{0, 0, 0};
  db->NewList(DT_ROTOKEY, &none, sizeof none, A_SPLINEVTX, spline, k);
}

// The whole part of param names the point before the new one: 4.25 adds point 5, keyed at the
// frames where point 4 is keyed.
void RotoAccess::InsertSplineVertex(int spline, double param) {
  if (!SplineUnlocked(spline) || !std::isfinite(param)) return;
  const int n = ControlPointCount(spline);
  const double k0 = std::floor(param);
  // Tested as a double, because casting a value outside int's range is undefined.
  if (k0 < 0 || k0 >= n) return;
  const int k = static_cast<int>(k0);
  struct Remembered {
    int frame;
    double u, v;
  };
  // Outline positions are read before the insertion, since the extra point changes the outline
  // they are taken from.
  std::vector<Remembered> keys;
  if (k >= 2) {
    for (int f = 0, T = SplineTrackLength(spline, k); f < T; ++f) {
      if (!IsSplineVertexKeyed(spline, k, f)) continue;
      Remembered r{f, 0, 0};
      GetSplineOutlinePoint(spline, f, false, param, &r.u, &r.v);
      keys.push_back(r);
    }
  }
  InsertControlPoint(spline, k + 1);
  for (const Remembered& r : keys) SetSplineVertexUV(spline, k + 1, r.frame, r.u, r.v, true, false);
  // Needed when nothing was remembered: the loop then makes no call that marks the splines
  // changed.
  RecalcSplineVertex(spline, k + 1);
}

int RotoAccess::AppendSplineVertex(int spline) {
  // SplineUnlocked checks only the spline list, so the track list is checked separately.
  if (!SplineUnlocked(spline) || spline >= Qil()->GetSafeCount(A_SPLINEVTX)) return -1;
  const int n = ControlPointCount(spline);
  InsertControlPoint(spline, n);
  RecalcSplineVertex(spline, n);
  return n;
}

// Points 0 and 1, the centre and handle, cannot be deleted because the other points are placed by
// them.
void RotoAccess::DeleteSplineVertex(int spline, int k) {
  if (!SplineUnlocked(spline) || k < 2 || k >= ControlPointCount(spline)) return;
  QilI* db = Qil();
  SetSplinesChanged(1);
  for (int field : {static_cast<int>(SplF::PointFlags), static_cast<int>(SplF::SelectedPoints)})
    if (db->GetSafeType(A_SPLINE, spline, field) == DT_LIS && k < db->GetCount(A_SPLINE, spline, field))
      db->Delete(1, A_SPLINE, spline, field, k);
  db->Delete(1, A_SPLINEVTX, spline, k);
}

void RotoAccess::SetSplineVertexCorner(int spline, int k, int flag) {
  if (!SplineUnlocked(spline) || k < 0 || (k >= 2 && k >= ControlPointCount(spline))) return;
  QilI* db = Qil();
  if (db->GetSafeType(A_SPLINE, spline, SplF::PointFlags) != DT_LIS) return;
  SetSplinesChanged(1);
  db->Set(DT_INT, &flag, sizeof flag, A_SPLINE, spline, SplF::PointFlags, k);
}

namespace {

// Any index or field that cannot be read gives 0, so such a point reports flag 0 and not selected.
int ListInt(QilI* db, int spline, int field, int k) {
  if (spline < 0 || spline >= db->GetSafeCount(A_SPLINE) || db->GetSafeType(A_SPLINE, spline, field) != DT_LIS ||
      k < 0 || k >= db->GetCount(A_SPLINE, spline, field))
    return 0;
  int value = 0;
  db->Get(DT_INT, &value, sizeof value, A_SPLINE, spline, field, k);
  return value;
}

}  // namespace

int RotoAccess::GetSplineVertexCorner(int spline, int k) { return ListInt(Qil(), spline, SplF::PointFlags, k); }

bool RotoAccess::IsSplineVertexSelected(int spline, int k) {
  return ListInt(Qil(), spline, SplF::SelectedPoints, k) != 0;
}

// Works on locked splines too and leaves the changed mark alone, unlike the methods that edit
// points.
void RotoAccess::SetSplineVertexSelected(int spline, int k, bool selected) {
  QilI* db = Qil();
  if (spline < 0 || spline >= db->GetSafeCount(A_SPLINE) ||
      db->GetSafeType(A_SPLINE, spline, SplF::SelectedPoints) != DT_LIS || k < 0 || k >= ControlPointCount(spline))
    return;
  const int flag = selected ? 1 : 0;
  db->Set(DT_INT, &flag, sizeof flag, A_SPLINE, spline, SplF::SelectedPoints, k);
}
