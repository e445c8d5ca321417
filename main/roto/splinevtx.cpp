// The control-point tracks of roto splines: see RotoAccess in
// roto/roto_standin.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "roto/roto_standin.h"
#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

// Frames of a track stay below this, so a bad frame cannot pad a track with
// gigabytes of default keys.
constexpr int kMaxTrackFrames = 1 << 20;

}  // namespace

// Returns -1 for a bad index or an entry that is not a list, and 0 for an empty track, so callers
// test the sign to tell them apart.
int RotoAccess::SplineTrackLength(int spline, int k) {
  QilI* db = Qil();
  if (spline < 0 || spline >= db->GetSafeCount(A_SPLINEVTX) || k < 0 || k >= db->GetSafeCount(A_SPLINEVTX, spline) ||
      db->GetSafeType(A_SPLINEVTX, spline, k) != DT_LIS)
    return -1;
  return db->GetCount(A_SPLINEVTX, spline, k);
}

// Not a silent query: a nonzero lock raises the alert, while a bad row is refused without one. A
// lock field that is not an integer counts as unlocked.
bool RotoAccess::SplineUnlocked(int spline) {
  QilI* db = Qil();
  if (spline < 0 || spline >= db->GetSafeCount(A_SPLINE)) return false;
  if (db->GetSafeType(A_SPLINE, spline, SplF::Lock) == DT_INT && db->GetInt(A_SPLINE, spline, SplF::Lock) != 0) {
    LockedItemAlert(db);
    return false;
  }
  return true;
}

void RotoAccess::SetSplinesChanged(int value) {
  QilI* db = Qil();
  // Writes only when the type or value differs, so repeated edits do not store the same flag
  // again.
  if (db->GetSafeType(A_SCENE, ScnF::RotoChanges) != DT_INT || db->GetInt(A_SCENE, ScnF::RotoChanges) != value)
    db->SetInt(value, A_SCENE, ScnF::RotoChanges);
}

int RotoAccess::GetSplinesChanged() {
  QilI* db = Qil();
  return db->GetSafeType(A_SCENE, ScnF::RotoChanges) == DT_INT ? db->GetInt(A_SCENE, ScnF::RotoChanges) : 0;
}

// Track 0 holds the centre, track 1 the handle as an offset from it, and higher tracks hold
// positions in the handle's rotated and scaled frame. `stored` returns the raw numbers.
void RotoAccess::GetSplineVertexUV(int spline, int k, int frame, bool stored, double* u, double* v) {
  *u = *v = 0;
  const int n = SplineTrackLength(spline, k);
  if (n <= 0) return;
  RotoKey key{0, 0, 0};
  // Frames outside the track hold its end values: with 10 entries, frame 25 reads entry 9.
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
  // Copies are needed because *u is overwritten before *v is computed. Centre (1, 1), handle (0,
  // 2) and local (2, 0) give (1, 5).
  const double lx = *u, ly = *v;
  *u = cu + lx * mu - ly * mv;
  *v = cv + lx * mv + ly * mu;
}

void RotoAccess::SetSplineVertexUV(int spline, int k, int frame, double u, double v, bool rederive, bool stored) {
  if (!SplineUnlocked(spline)) return;
  if (SplineTrackLength(spline, k) < 0 || frame < 0 || frame >= kMaxTrackFrames || !std::isfinite(u) ||
      !std::isfinite(v))
    return;
  // Inverts GetSplineVertexUV, using the centre and handle at this same frame.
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
      // Projects onto the handle's direction and its perpendicular, then divides by its length:
      // (1, 5) about centre (1, 1) with handle (0, 2) gives (2, 0).
      u = L > 0 ? (du * eu + dv * ev) / L : 0;
      v = L > 0 ? (eu * dv - ev * du) / L : 0;
    }
  }
  const RotoKey key{1, static_cast<float>(u), static_cast<float>(v)};
  // The frame may lie past the track's end, so RecalcSplineVertex reads the length afresh
  // afterwards.
  Qil()->Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  // Without `rederive`, the unkeyed frames keep their old values and the change flag is not raised
  // here.
  if (rederive) RecalcSplineVertex(spline, k);
}

// Rebuilds the unkeyed frames from the keyed ones. Keyed entries are never altered, so updating
// `track` in place cannot disturb later interpolation.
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
      e = RotoKey{0, 0, 0};
    } else if (!e.isKey) {
      const auto after = std::upper_bound(keyed.begin(), keyed.end(), f);
      // Before the first key or after the last there is no pair to blend, so the nearest key's
      // position is held.
      if (after == keyed.begin() || after == keyed.end()) {
        const RotoKey& nearest = track[after == keyed.begin() ? keyed.front() : keyed.back()];
        e.x = nearest.x;
        e.y = nearest.y;
      } else {
        const int f0 = *(after - 1), f1 = *after;
        // Keys at frames 10 and 20 give frame 15 a weight of 0.5. The keys differ, so the divisor
        // is never zero.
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
  if (frame < 0 || frame >= n) return false;
  RotoKey key{0, 0, 0};
  Qil()->Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  return key.isKey != 0;
}

void RotoAccess::UnkeySplineVertex(int spline, int k, int frame) {
  if (!SplineUnlocked(spline)) return;
  const int n = SplineTrackLength(spline, k);
  // Also rejects a missing track, whose length is -1.
  if (frame < 0 || frame >= n) return;
  RotoKey key{0, 0, 0};
  Qil()->Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  key.isKey = 0;
  Qil()->Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, spline, k, frame);
  // Replaces the old position with one derived from the remaining keys, or with zero if none
  // remain.
  RecalcSplineVertex(spline, k);
}
