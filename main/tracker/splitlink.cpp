// Cutting a tracker in two at a frame, and linking the selected tracker to
// a target or to its opposite on the other camera of a stereo pair; see
// trackeraxs.h.
#include <climits>
#include <cmath>
#include <cstring>

#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackerops.h"

namespace {

// A field not held as an integer reads as 0, so an absent flag counts as off.
int IntField(Scene* db, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0;
}

Vector VectorField(Scene* db, int t, int field) {
  Vector v{0, 0, 0};
  if (db->GetSafeType(A_TRACKER, t, field) == DT_VECTOR) db->Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
  return v;
}

// The tracker's 3-D point for a distance: solved when it has a solve, else
// its lock position.
Vector PointOf(Scene* db, int t) {
  // Any nonzero SolveState selects the solved position here, while SplitAt asks for exactly 1.
  return VectorField(db, t, IntField(db, t, TrkF::SolveState) ? TrkF::SolvedPos : TrkF::LockPos);
}

// Only the prefix is compared: "TrackerA" passes here although ReadAutoTrackerNumber finds no
// number in it.
bool IsAutoName(const Str& name) { return std::strncmp(name.Text(), "Tracker", 7) == 0; }

// x, y and z locked (bit 3 clear, higher bits kept), no distance.
void LockAllAxes(Scene* db, int t) {
  // For example 0x1A becomes 0x17: the low four bits are replaced and 0x10 is kept.
  db->SetInt((IntField(db, t, TrkF::AxisLocks) & ~0x0F) | 7, A_TRACKER, t, TrkF::AxisLocks);
  db->SetDouble(0.0, A_TRACKER, t, TrkF::Dist);
}

}  // namespace

// Text after the digits is ignored, so "Tracker13L" reads as 13. On failure *out is left
// untouched.
bool ReadAutoTrackerNumber(const char* name, int* out) {
  if (std::strncmp(name, "Tracker", 7) != 0) return false;
  const char* p = name + 7;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;  // as a %d conversion skips
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    // One past the number is handed out next, so INT_MAX itself cannot be.
    if (n >= INT_MAX) return false;
  }
  *out = negative ? static_cast<int>(-n) : static_cast<int>(n);
  return true;
}

// The original keeps the part it tracks first and the clone takes the rest. Splitting at 50 in a
// shot of 1 to 100, a forward tracker keeps 1 to 49 and the clone gets 50 to 100; a backward one
// keeps 50 to 100 and the clone gets 1 to 49. k is the clone's first frame in its tracking
// direction.
int TrackerAccess::SplitAt(int t, int f) {
  const int n = CloneTracker(t, "split", true);
  const bool back = IsBackward(t);
  const int k = back ? f - 1 : f;
  double u, v;
  // The position is read before the loops below, because k is among the frames the original loses.
  if (GetPos2D(t, k, &u, &v) & kTrkValid) SetKey(n, k, u, v, false);
  int first, last;
  ShotRangeOf(t, &first, &last);
  auto clear = [&](int row, int g) {
    if (IsEnabled(row, g)) SetEnable(row, g, false);
    TrackFrame(row, g);
  };
  // Each loop visits its frames in the direction the tracker runs.
  if (!back) {
    for (int g = f; g <= last; ++g) clear(t, g);
    for (int g = first; g <= f - 1; ++g) clear(n, g);
    // The loop above stops short of the clone's first frame, which is switched on whatever state
    // it was cloned with.
    SetEnable(n, f, true);
  } else {
    for (int g = f - 1; g >= first; --g) clear(t, g);
    for (int g = last; g >= f; --g) clear(n, g);
    SetEnable(n, f - 1, true);
  }
  Scene* db = Db();
  if (IntField(db, t, TrkF::SolveState) == 1) {
    // The phase-less ZWT update (tracker/zwtupdate.h) reads the scene as
    // the pass-through phase does.
    if (IntField(db, t, TrkF::ZeroWeighted)) {
      UpdateZWT(t);
      UpdateZWT(n);
    } else {
      // Both flags are raised before the first update and lowered only after the second, so each
      // update sees the pair as zero-weighted.
      for (int r : {t, n}) db->SetInt(1, A_TRACKER, r, TrkF::ZeroWeighted);
      UpdateZWT(t);
      UpdateZWT(n);
      for (int r : {t, n}) db->SetInt(0, A_TRACKER, r, TrkF::ZeroWeighted);
    }
  }
  return n;
}

void TrackerAccess::LinkStereoPair(int x, int flags) {
  RefreshSelection();
  if (selected.Count() != 1) return;
  const int a = selected[0];
  if (x == a) return;
  Scene* db = Db();
  QilI* q = Q();
  if (x == -1) {
    if (!RefuseLocked(a)) db->SetInt(-1, A_TRACKER, a, TrkF::Opposite);
    return;
  }
  const ObjRef aObj{db->GetInt(A_TRACKER, a, TrkF::Owner)};
  const ObjRef xObj{db->GetInt(A_TRACKER, x, TrkF::Owner)};
  if (xObj.row == aObj.row) {
    if (RefuseLocked(a)) return;
    db->SetInt(x, A_TRACKER, a, TrkF::Opposite);
    // The distance is the straight line between the two points: (0, 0, 0) and (3, 4, 0) give 5.
    if (flags & 4) {
      const Vector p = PointOf(db, a), r = PointOf(db, x);
      db->SetDouble(std::sqrt((p.x - r.x) * (p.x - r.x) + (p.y - r.y) * (p.y - r.y) + (p.z - r.z) * (p.z - r.z)),
                    A_TRACKER, a, TrkF::Dist);
    }
    return;
  }
  const ObjRef partner = q->GetStereoPartnerObj(aObj);
  // Without a stereo partner, or when x belongs to some other object, the selected tracker is tied
  // to x on all axes.
  if (partner.row < 0 || partner.row != xObj.row) {
    if (RefuseLocked(a)) return;
    db->SetInt(x, A_TRACKER, a, TrkF::Opposite);
    LockAllAxes(db, a);
    return;
  }
  const int shot = db->GetInt(A_OBJ, aObj.row, ObjF::Shot);
  const bool aIsLeft = db->GetInt(A_SHOT, shot, ShotF::StereoType) == 1;
  const int dominance = db->GetInt(A_SHOT, shot, ShotF::Dominance);
  const int left = aIsLeft ? a : x, right = aIsLeft ? x : a;
  const bool leftDominant = dominance == 0 || dominance == 2;
  // The link is written on the secondary side, whichever tracker is selected. With dominance 0 and
  // the selected tracker on the left, it is x that receives it.
  const int secondary = leftDominant ? right : left, dominant = leftDominant ? left : right;
  if (RefuseLocked(secondary)) return;
  db->SetInt(dominant, A_TRACKER, secondary, TrkF::Opposite);

  Str leftName, rightName;
  db->GetString(&leftName, A_TRACKER, left, TrkF::Name);
  db->GetString(&rightName, A_TRACKER, right, TrkF::Name);
  // Two automatic names get a fresh shared number: if the highest in the scene is 12, the pair
  // becomes Tracker13L and Tracker13R. If only one is automatic it takes the other's name, so
  // "Nose" and "Tracker4" become NoseL and NoseR. Two names of the user's own each just gain their
  // suffix.
  if (IsAutoName(leftName) && IsAutoName(rightName)) {
    int largest = 0;
    Str other;
    for (int r = 0; r < TrackerCount(); ++r) {
      db->GetString(&other, A_TRACKER, r, TrkF::Name);
      int k;
      if (ReadAutoTrackerNumber(other.Text(), &k) && k > largest) largest = k;
    }
    leftName.Printf("Tracker%d", largest + 1);
    rightName = leftName;
  } else if (IsAutoName(leftName)) {
    leftName = rightName;
  } else if (IsAutoName(rightName)) {
    rightName = leftName;
  }
  Str l, r;
  l.Printf("%sL", leftName.Text());
  r.Printf("%sR", rightName.Text());
  SetName(left, l.Text());
  SetName(right, r.Text());

  // Zero weighting spreads from either tracker to both, whereas a far request survives only if
  // both have it.
  if (IntField(db, a, TrkF::ZeroWeighted) || IntField(db, x, TrkF::ZeroWeighted))
    for (int t : {a, x}) db->SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  if (!(IntField(db, a, TrkF::FarRequest) && IntField(db, x, TrkF::FarRequest)))
    for (int t : {a, x}) db->SetInt(0, A_TRACKER, t, TrkF::FarRequest);
  LockAllAxes(db, secondary);
}
