// The Constrained Points View's rows: listing, order and cell texts.
#include "tools/axisrows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/localefree.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tools/axistrk.h"

// Turns tracker records into a sorted row list, cell texts and an RMS. BuildAxisRows filters and
// sorts the active object's trackers, and GetAxisCells formats one of them. Misses are computed by
// Miss in internal axes, while three mapping functions convert positions, lock bits and sign bits
// for display and must agree with one another. In mode 1 an internal (1, 2, 3) shows as (1, 3,
// -2), so Y and Z locks trade places and the sign of y flips.
void AxisToDisplay(int mode, const double in[3], double out[3]) {
  const double x = in[0], y = in[1], z = in[2];
  out[0] = x;
  if (mode == 1) out[1] = z, out[2] = -y;
  else if (mode == 2) out[1] = z, out[2] = y;
  else out[1] = y, out[2] = z;
}

// Only the Y and Z bits trade places; X, origin and peg bits pass through. In mode 1, locks of 10
// (Y and origin) become 12 (Z and origin).
int AxisDisplayLocks(int mode, int locks) {
  if (mode != 1 && mode != 2) return locks;
  const int swapped = ((locks & kAxisLockY) ? kAxisLockZ : 0) | ((locks & kAxisLockZ) ? kAxisLockY : 0);
  return (locks & ~(kAxisLockY | kAxisLockZ)) | swapped;
}

// In mode 1 a p of 32 (y negative) becomes 4 (Z positive), while in mode 2 it becomes 64. Internal
// z signs move to Y unchanged in both modes.
int AxisDisplaySigns(int mode, int p) {
  if (mode != 1 && mode != 2) return p;
  int out = p & (kSignXPos | kSignXNeg);
  if (mode == 2) {
    if (p & kSignYPos) out |= kSignZPos;
    if (p & kSignYNeg) out |= kSignZNeg;
  } else {
    // y = -Z: a positive y is a negative Z.
    if (p & kSignYPos) out |= kSignZNeg;
    if (p & kSignYNeg) out |= kSignZPos;
  }
  if (p & kSignZPos) out |= kSignYPos;
  if (p & kSignZNeg) out |= kSignYNeg;
  return out;
}

// The digits are parsed into the number but also stay in the text: "LeftTracker7b" gives 7 and
// "Left7b". The match may be anywhere in the name, unlike in AxisShortName, which wants it at the
// start.
void AxisNameKey(const char* name, long* number, std::string* text) {
  const char* hit = std::strstr(name, "Tracker");
  *number = 0;
  if (!hit) {
    *text = name;
    return;
  }
  const char* p = hit + 7;
  long n = 0;
  // Digits past the long range keep the largest number, not a wrapped one.
  for (; *p >= '0' && *p <= '9'; ++p) n = n > (LONG_MAX - 9) / 10 ? LONG_MAX : n * 10 + (*p - '0');
  *number = n;
  *text = std::string(name, hit) + (hit + 7);
}

std::string AxisShortName(const char* name) {
  return std::strncmp(name, "Tracker", 7) ? std::string(name) : "#" + std::string(name + 7);
}

namespace {

double Length(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The axis and distance terms of a tracker's miss, in internal axes.
// `scaleFar`: a far tracker's lock point is taken at its solved distance.
void Miss(const AxisTrk& a, const AxisTrk* partner, bool scaleFar, double* axisTerm, double* distTerm) {
  *axisTerm = 0;
  *distTerm = 0;
  const int locks = a.locks & kAxisLockAll;
  // A link replaces the lock point: a locked axis should have the same coordinate on both
  // trackers, so lockPos and the origin bit play no part. The caller must have read the partner
  // already.
  if (partner) {
    for (int i = 0; i < 3; ++i)
      if (locks & (1 << i)) *axisTerm += (a.solvedPos[i] - partner->solvedPos[i]) * (a.solvedPos[i] - partner->solvedPos[i]);
    if (a.HasDistance()) {
      const double d[3] = {a.solvedPos[0] - partner->solvedPos[0], a.solvedPos[1] - partner->solvedPos[1],
                           a.solvedPos[2] - partner->solvedPos[2]};
      // The term is squared, so too near and too far count alike: trackers 5 apart with a wanted
      // distance of 4 add 1.
      const double miss = Length(d) - a.dist;
      *distTerm = miss * miss;
    }
    return;
  }
  double l[3] = {a.lockPos[0], a.lockPos[1], a.lockPos[2]};
  if (scaleFar && a.isFar) {
    const double ll = Length(l);
    // A zero lock point has no direction to scale and would divide by zero. Otherwise a lock at
    // (0, 0, 2) with a solution 10 from the origin becomes (0, 0, 10).
    if (ll != 0) {
      const double k = Length(a.solvedPos) / ll;
      for (double& c : l) c *= k;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (!(locks & (1 << i))) continue;
    // An origin lock measures against zero, whatever lockPos holds.
    const double d = (a.locks & kAxisLockOrigin) ? a.solvedPos[i] : a.solvedPos[i] - l[i];
    *axisTerm += d * d;
  }
}

// Any one of an axis or origin lock, a link or a sign condition is enough. A seed without these
// appears only when showSeeds is on.
bool Listed(const AxisTrk& a, int showSeeds) {
  return (a.locks & (kAxisLockAll | kAxisLockOrigin)) || a.link >= 0 || a.polarity || (showSeeds && a.isSeed);
}

struct Key {
  int tracker;
  double error;
  long number;
  std::string text;
};

}  // namespace

// Both terms are already squares, so the root of their sum is one combined length. Passing false
// keeps a far tracker's lock point unscaled, so this can differ from the error shown in its row.
double AxisSortError(QilI* scene, int t) {
  AxisTrk a(scene, t), p;
  if (a.link >= 0) p.Read(scene, a.link);
  double axis, dist;
  Miss(a, a.link >= 0 ? &p : nullptr, false, &axis, &dist);
  return std::sqrt(axis + dist);
}

void BuildAxisRows(QilI* scene, int showSeeds, int sortMode, std::vector<int>* rows) {
  rows->clear();
  std::vector<Key> keys;
  std::vector<int> list;
  AxisActiveTrackers(scene, &list);
  for (int t : list) {
    AxisTrk a(scene, t);
    if (!Listed(a, showSeeds)) continue;
    // In the name order each error is 0.0, so the comparison falls through to number and text.
    Key k{t, sortMode == 1 ? AxisSortError(scene, t) : 0.0, 0, {}};
    AxisNameKey(a.name.c_str(), &k.number, &k.text);
    keys.push_back(std::move(k));
  }
  // Larger errors come first, then lower numbers, so "Tracker2" precedes "Tracker10" where plain
  // text order would not. Full ties keep the object's own order.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.error != b.error) return a.error > b.error;
    if (a.number != b.number) return a.number < b.number;
    return a.text < b.text;
  });
  for (const Key& k : keys) rows->push_back(k.tracker);
}

namespace {

std::string Format(const char* format, double v) {
  char text[64];
  CFormat(text, sizeof text, format, v);
  return text;
}

std::string LinkedText(QilI* scene, const AxisTrk& p, int signs) {
  std::string s = AxisShortName(p.name.c_str());
  if (p.isZWT) s += " (ZWT)";
  static const char* const kNames[3] = {", dx ", ", dy ", ", dz "};
  for (int i = 0; i < 3; ++i) {
    // The signs are already in display axes. The negative bit is tested first, so if both are set
    // only "< 0" is shown.
    if (signs & (kSignXNeg << i)) s += std::string(kNames[i]) + "< 0";
    else if (signs & (kSignXPos << i)) s += std::string(kNames[i]) + "> 0";
  }
  (void)scene;
  return s;
}

}  // namespace

void GetAxisCells(QilI* scene, int t, AxisCells* out) {
  *out = AxisCells{};
  const int mode = scene->GetInt(A_SCENE, ScnF::AxisMode);
  AxisTrk a(scene, t), p;
  const bool linked = a.link >= 0;
  if (linked) p.Read(scene, a.link);
  const int locks = AxisDisplayLocks(mode, a.locks), signs = AxisDisplaySigns(mode, a.polarity);
  double s[3], l[3], pinned[3] = {a.lockPos[0], a.lockPos[1], a.lockPos[2]};
  if (a.isFar) {
    // The length is taken before the loop because the loop changes pinned as it goes. The result
    // matches the scaling in Miss, so the lock shown is the one the error is measured from.
    const double ll = Length(pinned);
    if (ll != 0)
      for (double& c : pinned) c *= Length(a.solvedPos) / ll;
  }
  AxisToDisplay(mode, a.solvedPos, s);
  AxisToDisplay(mode, pinned, l);

  out->shade = a.selected ? 1 : a.isZWT ? 2 : 0;
  static const char kAxisNames[3] = {'X', 'Y', 'Z'};
  for (int i = 0; i < 3; ++i)
    if (locks & (1 << i)) out->axes += kAxisNames[i];
  if (linked && a.HasDistance()) out->axes += 'D';
  if (a.isSeed) out->axes += '+';
  // The marks after '*' apply only to links across objects: 's' when the other owner is the stereo
  // partner, 'm' when either owner is a moving object.
  if (linked && p.owner != a.owner) {
    out->axes += '*';
    const ObjRef partner = scene->GetStereoPartnerObj(ObjRef{a.owner});
    if (partner.Ok() && partner.row == p.owner) out->axes += 's';
    if (AxisIsMovingObject(scene, a.owner) || AxisIsMovingObject(scene, p.owner)) out->axes += 'm';
  }

  out->name = AxisShortName(a.name.c_str());
  if (a.isZWT) out->name += " (ZWT)";

  if (linked) {
    out->linked = 1;
    out->linkShade = p.selected ? 1 : p.isZWT ? 2 : 0;
    out->lockedTo = LinkedText(scene, p, signs);
    if (a.HasDistance()) out->distance = Format("%lg", a.dist);
  } else if (signs || (a.locks & (kAxisLockAll | kAxisLockOrigin)) || a.isSeed) {
    static const char* const kLabels[3] = {"x=", "y=", "z="};
    static const char* const kPos[3] = {" (x > 0)", " (y > 0)", " (z > 0)"};
    static const char* const kNeg[3] = {" (x < 0)", " (y < 0)", " (z < 0)"};
    for (int i = 0; i < 3; ++i) {
      std::string& cell = out->lockAt[i];
      // A seed shows all three coordinates even with no axis locked; other trackers show just the
      // locked ones.
      if ((locks & (1 << i)) || a.isSeed)
        cell = kLabels[i] + Format("%lg", (a.locks & kAxisLockOrigin) ? 0.0 : l[i]);
      if (signs & (kSignXPos << i)) cell += kPos[i];
      if (signs & (kSignXNeg << i)) cell += kNeg[i];
    }
  }

  if (!a.isSolved) return;
  for (int i = 0; i < 3; ++i) out->solved[i] = Format("%.3f", s[i]);
  // The tracker's own position is already filled in, but a miss against an unsolved partner would
  // mean nothing, so the error stays blank and the row does not count.
  if (linked && !p.isSolved) return;
  double axis, dist;
  Miss(a, linked ? &p : nullptr, true, &axis, &dist);
  out->error = Format("%.3f", std::sqrt(axis + dist));
  // Unmapped locks will do here, since swapping Y and Z cannot change whether some axis is locked.
  // A pegged row still shows its error.
  out->counts = (a.locks & kAxisLockAll) && !(a.locks & kAxisLockPeg);
}

bool AxisRms(QilI* scene, double* rms) {
  double sum = 0;
  int count = 0;
  std::vector<int> list;
  AxisActiveTrackers(scene, &list);
  for (int t : list) {
    AxisTrk a(scene, t), p;
    if (!a.isSolved) continue;
    const bool linked = a.link >= 0;
    if (linked) {
      p.Read(scene, a.link);
      if (!p.isSolved) continue;
    }
    double axis, dist;
    Miss(a, linked ? &p : nullptr, true, &axis, &dist);
    // A pegged tracker's miss stays out of the sum as well as the count,
    // so it cannot raise the mean of the others.
    if ((a.locks & kAxisLockAll) && !(a.locks & kAxisLockPeg)) {
      // All locked axes of a tracker form one term, and a link distance forms another. Axis
      // squares of 9 and a distance square of 1 give the root of 10 / 2, about 2.236.
      sum += axis;
      ++count;
    }
    if (linked && a.HasDistance()) {
      sum += dist;
      ++count;
    }
  }
  *rms = count ? std::sqrt(sum / count) : 0;
  return count > 0;
}
