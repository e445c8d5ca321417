// Hard-wired coordinate constraints: choosing the trackers that hold an
// object's free gauge, and the soft rows they add. See solver/hwire.h.
#include "solver/hwire.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/localefree.h"
#include "solver/bundlestep.h"
#include "solver/cnstrain.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/nail.h"
#include "solver/solverlog.h"

namespace {

constexpr char kNoTemporary[] = "Couldn't create needed temporary constraints";

// A solver output line (a line of the debug trace when the Crank has no
// scene, as in the tests of a bare Crank).
void Say(const CrankObject* o, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The line is formatted first and then passed on through "%s", so a percent sign in an object's
// name is not read as a format again. Text beyond the 512-byte buffer does not reach the log.
void Say(const CrankObject* o, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  CVFormat(line, sizeof line, format, args);
  va_end(args);
  QilScene* scene = o->crank ? o->crank->Scene() : nullptr;
  if (scene)
    SolverLogf(QilOf(scene), "%s", line);
  else
    DebugLog("%s\n", line);
}

void Sub(double* out, const double* a, const double* b) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}
double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Len(const double* a) { return std::sqrt(Dot(a, a)); }
void Cross(double* out, const double* a, const double* b) {
  // Computed aside, so out may be the same array as a or b.
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  for (int k = 0; k < 3; ++k) out[k] = c[k];
}
// Normalised in place; a zero vector stays zero.
void Unit(double* v) {
  const double d = Len(v);
  if (d != 0)
    for (int k = 0; k < 3; ++k) v[k] /= d;
}
void Copy(double* out, const double* v) {
  for (int k = 0; k < 3; ++k) out[k] = v[k];
}
double Dist(const double* a, const double* b) {
  double d[3];
  Sub(d, a, b);
  return Len(d);
}

bool Held(const CrankObject* o, int j) {
  return (o->holdBytes && o->holdBytes[j]) || (o->hold2Bytes && o->hold2Bytes[j]);
}

int WeightedFrames(const CrankTracker* t) {
  int n = 0;
  for (int j = 0; j < t->frameCount; ++j) n += t->obs[3 * j + 2] != 0;
  return n;
}

// pos points into the tracker itself, so a candidate is good only while the tracker exists, and it
// follows later moves of the point.
struct Candidate {
  int index;  // into o->trk
  const double* pos;
};

// The solved, near trackers seen on unheld valid frames, in tracker order
// within the frame that first shows them; at least 200 stops the scan.
std::vector<Candidate> Candidates(const CrankObject* o) {
  std::vector<Candidate> out;
  // Marks trackers already listed; one seen on many frames would otherwise enter once per frame
  // and pull the medians.
  std::vector<char> taken(o->trk.Count(), 0);
  for (int j = 0; j < o->nframe && out.size() < 200; ++j) {
    if (!o->camValid[j] || Held(o, j)) continue;
    for (int i = 0; i < o->trk.Count(); ++i) {
      const CrankTracker* t = o->trk[i];
      if (taken[i] || !t->solved || t->isFar || j >= t->frameCount || t->obs[3 * j + 2] <= 0)
        continue;
      taken[i] = 1;
      out.push_back({i, t->pos});
    }
  }
  return out;
}

// Keeps the candidates whose track length lies between the lower and the
// upper quartile (only with 10 or more).
void TrackLengthFilter(const CrankObject* o, std::vector<Candidate>* c) {
  const int n = static_cast<int>(c->size());
  if (n < 10) return;
  std::vector<int> len(n), sorted;
  for (int i = 0; i < n; ++i) len[i] = WeightedFrames(o->trk[(*c)[i].index]);
  sorted = len;
  std::sort(sorted.begin(), sorted.end());
  // With 12 candidates the bounds are the 4th and 10th shortest lengths. Both bounds are
  // inclusive, so equal lengths stay together and the result cannot be empty.
  const int lo = sorted[n / 4], hi = sorted[3 * n / 4];
  std::vector<Candidate> kept;
  for (int i = 0; i < n; ++i)
    if (len[i] >= lo && len[i] <= hi) kept.push_back((*c)[i]);
  *c = kept;
}

bool Linked(const CrankObject* o, int index) { return o->trk[index]->linkObj >= 0; }

}  // namespace

// The axis with the largest extent, or -1 when no extent is positive, as for points that coincide.
// z must be strictly the largest and y strictly larger than x, so three equal extents give 0.
int SpreadAxis(const double* lo, const double* hi) {
  const double ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
  if (ez > ey && ez > ex && ez > 0) return 2;
  if (ey > ex && ey > 0) return 1;
  if (ex > 0) return 0;
  return -1;
}

// How many points PickEnds drops as outliers. The share jumps at 51: 50 points lose 10, 51 lose
// 20, and fewer than 5 lose none.
int TrimCount(int n) { return n < 51 ? static_cast<int>(0.2 * n) : static_cast<int>(0.4 * n); }

namespace {

struct Picked {
  int first = -1, second = -1, third = -1;
};

// Takes the median of each coordinate by itself, a place where no tracker need be, and picks the
// unlinked tracker nearest to it. Fails when there are no candidates or all of them are linked.
bool PickMedian(const CrankObject* o, const std::vector<Candidate>& c, Picked* p) {
  const int n = static_cast<int>(c.size());
  if (n == 0) return false;
  double median[3];
  std::vector<double> v(n);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < n; ++i) v[i] = c[i].pos[k];
    std::sort(v.begin(), v.end());
    median[k] = v[n / 2];
  }
  double best = 1e10;
  for (const Candidate& e : c) {
    if (Linked(o, e.index)) continue;
    const double d = Dist(e.pos, median);
    if (d < best) {
      best = d;
      p->first = e.index;
    }
  }
  return p->first >= 0;
}

// Picks two trackers far apart along the axis, after trimming outliers, and a third well off their
// line. The list comes by value because it is sorted here; it must not be empty.
bool PickEnds(const CrankObject* o, std::vector<Candidate> c, int axis, Picked* p) {
  std::stable_sort(c.begin(), c.end(), [axis](const Candidate& a, const Candidate& b) {
    return a.pos[axis] < b.pos[axis];
  });
  const int n = static_cast<int>(c.size());
  const double m = c[n / 2].pos[axis];
  int lo = 0, hi = n - 1;
  // Each step drops the end farther from the median m, which stays fixed. For 0, 1, 2, 3, 50 one
  // point goes: 48 above the median beats 2 below it, so 50 is dropped and the ends are 0 and 3.
  for (int k = TrimCount(n); k > 0 && lo <= hi; --k) {
    if (c[hi].pos[axis] - m > m - c[lo].pos[axis])
      --hi;
    else
      ++lo;
  }
  if (hi - lo < 1 || c[lo].index == c[hi].index) {
    Say(o, "%s: there aren't two distinct trackers", o->name.Text());
    return false;
  }
  // Two trackers at one place give neither a direction nor a length to hold.
  if (Dist(c[lo].pos, c[hi].pos) == 0) {
    Say(o, "%s: trackers at same location A", o->name.Text());
    return false;
  }
  p->first = c[lo].index;
  p->second = c[hi].index;
  // The third tracker, for a free orientation: high over the line of the
  // two, but not the highest (a quarter of the points lie above it).
  std::vector<std::pair<double, int>> score;
  const double* A = o->trk[p->first]->pos;
  const double* B = o->trk[p->second]->pos;
  const double d = Dist(A, B);
  for (int i = lo; i <= hi; ++i) {
    const int t = c[i].index;
    if (t == p->first || t == p->second || Linked(o, t)) continue;
    const double G = Dist(c[i].pos, B), H = Dist(c[i].pos, A);
    const double s = (G + H + d) / 2;
    // Heron's formula; the clamp keeps rounding from putting a negative number under the root when
    // the points lie almost on a line.
    const double area = std::sqrt(std::max(0.0, s * (s - G) * (s - H) * (s - d)));
    // Twice the area over the longest side is the triangle's smallest height, so a thin triangle
    // scores low whichever side is long. Sides 3, 4, 5 have area 6 and score 12 / 5 = 2.4.
    score.push_back({2 * area / std::max({G, H, d}), t});
  }
  std::stable_sort(score.begin(), score.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Of 8 scores this takes index 6. With no score the third stays -1, which PickTrackers refuses
  // only when the orientation is free.
  if (!score.empty()) p->third = score[3 * score.size() / 4].second;
  return true;
}

void TraceBlock(const CrankObject::HardWired& h) {
  DebugLog("AdjustHardwiredConstraints: hwire_nail %d _frame %d\n", h.hwNail, h.hwFrame);
  DebugLog("axis12 %d %d perp1 %g %g %g perp2 %g %g %g\n", h.axis12[0], h.axis12[1], h.perp1[0],
           h.perp1[1], h.perp1[2], h.perp2[0], h.perp2[1], h.perp2[2]);
  DebugLog("plane12 %d %d normal %g %g %g Drhs %g\n", h.plane12[0], h.plane12[1], h.normal[0],
           h.normal[1], h.normal[2], h.drhs);
  DebugLog("orig(p1) %d pos %g %g %g\n", h.p1, h.p1Pos[0], h.p1Pos[1], h.p1Pos[2]);
  DebugLog("second(p2) %d pos %g %g %g\n", h.p2, h.p2Pos[0], h.p2Pos[1], h.p2Pos[2]);
  DebugLog("Distance p12 %d %d f12 %d %d dist %g\n", h.p12[0], h.p12[1], h.hwF1, h.hwF2, h.hwDist);
  DebugLog("along12 %d %d normal %g %g %g\n", h.along12[0], h.along12[1], h.alongDir[0],
           h.alongDir[1], h.alongDir[2]);
}

// Picks the trackers for nail 1..7; false (after its message) on failure.
bool PickTrackers(CrankObject* o, int nail, Picked* p) {
  std::vector<Candidate> c = Candidates(o);
  TrackLengthFilter(o, &c);
  // A free position alone needs just one tracker, so the spread and the ends do not matter.
  if (nail == kNailPositionFree) return PickMedian(o, c, p);
  double lo[3] = {1e10, 1e10, 1e10}, hi[3] = {-1e10, -1e10, -1e10};
  for (const Candidate& e : c)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], e.pos[k]);
      hi[k] = std::max(hi[k], e.pos[k]);
    }
  const int axis = c.empty() ? -1 : SpreadAxis(lo, hi);
  if (axis < 0) {
    const char* name = o->name.Text();
    if (c.empty()) {
      Say(o, "%s: No trackers with solved 3-D positions; all are unsolved, far, or linked.",
          name);
      Say(o, "%s: Are you doing a 3D solve, but all trackers are Far? That won't work.", name);
    } else {
      Say(o, "%s: all the solved trackers are at the same location?", name);
    }
    return false;
  }
  if (!PickEnds(o, c, axis, p)) return false;
  return !(nail & kNailOrientFree) || p->third >= 0;
}

// Turns the picks into constraint fields for the nail code. The cases rely on PickTrackers having
// supplied the trackers they use: two for a distance, three where a plane is written.
void WriteBlock(CrankObject* o, int nail, const Picked& p) {
  auto& h = o->hw;
  const double* Pc = p.first >= 0 ? o->trk[p.first]->pos : nullptr;
  const double* Pb = p.second >= 0 ? o->trk[p.second]->pos : nullptr;
  const double* Pa = p.third >= 0 ? o->trk[p.third]->pos : nullptr;
  if ((nail & kNailPositionFree) && Pc) {
    h.p1 = p.first;
    Copy(h.p1Pos, Pc);
  }
  auto planeNormal = [&]() {
    double ab[3], ac[3];
    Sub(ab, Pb, Pc);
    Sub(ac, Pa, Pc);
    Cross(h.normal, ab, ac);
    Unit(h.normal);
  };
  switch (nail) {
    case 2:
    case 3:
    case 6: {
      h.axis12[0] = p.first;
      h.axis12[1] = p.second;
      double u[3];
      Sub(u, Pb, Pc);
      Unit(u);
      const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
      // The helper axis must not be parallel to u. Below 0.5 in z, u is at least 60 degrees from
      // z; otherwise it is at least 30 degrees from x. The cross product is then at least 0.5 long
      // before it is normalised.
      Cross(h.perp1, u, std::fabs(u[2]) < 0.5 ? z : x);
      Unit(h.perp1);
      Cross(h.perp2, u, h.perp1);
      Unit(h.perp2);
      // The two axis12 directions keep the line from first to second from swinging; keeping the
      // third tracker in the plane stops the turn about that line.
      h.plane12[0] = p.first;
      h.plane12[1] = p.third;
      planeNormal();
      // Holds the length as well, measured along u, since the direction is already held by the
      // axis12 rows.
      if (nail == 3) {
        h.along12[0] = p.first;
        h.along12[1] = p.second;
        Copy(h.alongDir, u);
        h.hwDist = Dist(Pc, Pb);
      }
      break;
    }
    case 1:
    case 5:
      h.p12[0] = p.first;
      h.p12[1] = p.second;
      h.hwDist = Dist(Pc, Pb);
      break;
    case 7:
      if (o->glitchMode == 0) {
        // Two fixed points give six rows and the plane one, seven in all for the seven freedoms of
        // position, rotation and scale.
        h.p2 = p.second;
        Copy(h.p2Pos, Pb);
        h.plane12[0] = p.third;
        // -1 marks a plane fixed in space: the third tracker is held to normal . P = drhs rather
        // than relative to another tracker.
        h.plane12[1] = -1;
        planeNormal();
        h.drhs = Dot(h.normal, Pc);
      } else {
        h.hwFrame = -2;
        // Takes back the fixed point written at the top, so in this form only the distance is
        // held.
        h.p1 = -1;
        h.p12[0] = p.first;
        h.p12[1] = p.second;
        h.hwDist = Dist(Pc, Pb);
      }
      break;
    default:
      break;
  }
  h.hwNail = nail;
}

void ClearBlock(CrankObject* o) {
  // The weight is a setting, not a pick, so it outlives the reset.
  const double weight = o->hw.weight;
  o->hw = CrankObject::HardWired{};
  o->hw.weight = weight;
}

// Must name every tracker index kept in the block; a field left out here would let
// DropHardwiredTracker pass over a tracker that is still in use.
bool References(const CrankObject::HardWired& h, int t) {
  const int refs[] = {h.axis12[0], h.axis12[1], h.plane12[0], h.plane12[1], h.p1,
                      h.p2,        h.p12[0],    h.p12[1],     h.along12[0], h.along12[1]};
  for (int r : refs)
    if (r == t) return true;
  return false;
}

// One row r with the derivatives dA, dB of trackers a and b (b -1 none).
struct Rows {
  CrankObject* o;
  Crank* crank;
  bool add;
  double err = 0, wt = 0;
  void Row(int a, const double* dA, int b, const double* dB, double r, double w) {
    // The sums grow even when no row is added, so the error can be measured without touching the
    // equations.
    err += r * r;
    wt += w * w;
    if (!add) return;
    // A tracker with a negative column has no unknowns to solve for. The row then goes in for the
    // other tracker alone, and not at all if neither has a column.
    const int ca = o->trk[a]->col, cb = b >= 0 ? o->trk[b]->col : -1;
    if (ca >= 0)
      InsCnsPair(crank, ca, dA, cb, dB, r);
    else if (cb >= 0)
      InsCnsPair(crank, cb, dB, -1, nullptr, r);
  }
};

}  // namespace

void UpdateHardwiredConstraints(CrankObject* o, int force) {
  if (o->nActFrm <= 0 || o->mode == kModeDisabled || o->mode == kModeMocap ||
      o->mode == kModeGeoHTrack)
    return;
  Crank* crank = o->crank;
  // Of a stereo pair only the dominant side carries constraints; holding both would fix the shared
  // freedoms twice.
  if (o->stereo != CRSTEREO_NONE && crank && crank->DominantSide(o->idx) != 1) return;
  int nail = o->hw.hwNail;
  // Without force, an unchanged nail code keeps the trackers already picked and their stored
  // positions. With force, the code stored in the block is used again.
  if (!force) {
    nail = crank->NailCode(o->idx, -2, -1, nullptr);
    if (nail == o->hw.hwNail) return;
  }
  if (nail == 0)
    ClearBlock(o);
  else if (o->rotOnly)
    MakeTemporaryConstraints(o, nail);
  else
    AdjustHardwiredConstraints(o, nail);
}

// A failed pick returns before WriteBlock, so the old block and its hwNail stay. The code still
// differs from the wanted one, and the next unforced update tries again.
void AdjustHardwiredConstraints(CrankObject* o, int nail) {
  Picked p;
  if (nail >= 1 && nail <= 7) {
    if (o->trk.Count() == 0) {
      Say(o, "%s: Couldn't make constraints because there aren't any trackers", o->name.Text());
      Say(o, "%s", kNoTemporary);
      return;
    }
    if (!PickTrackers(o, nail, &p)) {
      Say(o, "%s", kNoTemporary);
      return;
    }
  }
  WriteBlock(o, nail, p);
  TraceBlock(o->hw);
}

// Picks from solved far trackers, for shots where only the camera's rotation is solved. The first
// is the one seen on the most frames; the second, when wanted, is the one whose direction is
// nearest to a right angle from it.
bool PickTemporaryTrackers(CrankObject* o, int wanted, int* first, int* second) {
  if (o->trk.Count() == 0) {
    Say(o, "%s: Couldn't make constraints because there aren't any trackers", o->name.Text());
    return false;
  }
  std::vector<std::pair<int, int>> far;  // (frames seen, index)
  for (int i = 0; i < o->trk.Count(); ++i) {
    const CrankTracker* t = o->trk[i];
    if (!t->solved || !t->isFar) continue;
    const int n = WeightedFrames(t);
    if (n > 0) far.push_back({n, i});
  }
  const int n = static_cast<int>(far.size());
  if (n < wanted) return false;
  std::stable_sort(far.begin(), far.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  *first = far[n - 1].second;
  if (wanted < 2) return true;
  double d1[3];
  Copy(d1, o->trk[*first]->pos);
  Unit(d1);
  // The absolute cosine of parallel or opposite directions is 1, which does not beat this start
  // value, so such a tracker is normally refused and second can stay -1.
  double best = 1;
  *second = -1;
  // From 6 trackers on, only the third seen on the most frames competes: of 9, the entries 6 to 8.
  for (int e = n < 6 ? 0 : 2 * n / 3; e < n; ++e) {
    const CrankTracker* t = o->trk[far[e].second];
    if (far[e].second == *first || !t->solved || !t->isFar || t->linkObj >= 0) continue;
    double d[3];
    Copy(d, t->pos);
    Unit(d);
    const double c = std::fabs(Dot(d, d1));
    if (c < best) {
      best = c;
      *second = far[e].second;
    }
  }
  return *second >= 0;
}

void MakeTemporaryConstraints(CrankObject* o, int nail) {
  int first = -1, second = -1;
  const bool orient = nail & kNailOrientFree, position = nail & kNailPositionFree;
  if ((orient || position) && !PickTemporaryTrackers(o, orient ? 2 : 1, &first, &second)) {
    Say(o, "%s", kNoTemporary);
    return;
  }
  auto& h = o->hw;
  auto normal = [&]() {
    // The normal of the plane through the origin and both points.
    Cross(h.normal, o->trk[second]->pos, o->trk[first]->pos);
    Unit(h.normal);
  };
  if (orient && !position) {
    h.plane12[0] = first;
    h.plane12[1] = second;
    normal();
  }
  if (position) {
    h.p1 = first;
    Copy(h.p1Pos, o->trk[first]->pos);
    if (orient) {
      h.plane12[0] = second;
      h.plane12[1] = -1;
      normal();
      // That plane passes through the origin, so its right-hand side is 0.
      h.drhs = 0;
    }
  }
  // No length is held here, so the scale bit is left out of the stored code.
  h.hwNail = nail & ~kNailScaleFree;
}

void DropHardwiredTracker(CrankObject* o, int index) {
  if (index < 0 || !References(o->hw, index)) return;
  ClearBlock(o);
  UpdateHardwiredConstraints(o, 1);
}

// Goes through the fields that are set and makes a row for each constraint. With addRows 0 it only
// measures. x scales the residuals but not the derivatives, and the distance row uses neither x
// nor the weight.
void EvalHardwiredConstraints(CrankObject* o, Crank* crank, int addRows, double x, double* err,
                              double* wt) {
  const auto& h = o->hw;
  const double w = h.weight;
  const double W = o->posScale;
  Rows rows{o, crank, addRows != 0};
  auto P = [&](int t) { return o->trk[t]->pos; };
  auto scaled = [](double* out, const double* v, double s) {
    for (int k = 0; k < 3; ++k) out[k] = s * v[k];
  };
  double dA[3], dB[3], d[3];
  if (h.axis12[0] >= 0 && h.axis12[1] >= 0) {
    Sub(d, P(h.axis12[1]), P(h.axis12[0]));
    // The residual is the target minus the present value, while dA and dB are the derivatives of
    // the value itself, hence the opposite signs. The target here is 0: no sideways offset between
    // the two trackers.
    for (const double* perp : {h.perp1, h.perp2}) {
      scaled(dA, perp, -w);
      scaled(dB, perp, w);
      rows.Row(h.axis12[0], dA, h.axis12[1], dB, -x * w * Dot(d, perp), w);
    }
  }
  if (h.plane12[0] >= 0) {
    // With a second tracker only the offset between the two is held in the plane, and both may
    // move together; without one, the tracker is held to a fixed plane.
    if (h.plane12[1] >= 0) {
      Sub(d, P(h.plane12[1]), P(h.plane12[0]));
      scaled(dA, h.normal, -w);
      scaled(dB, h.normal, w);
      rows.Row(h.plane12[0], dA, h.plane12[1], dB, -x * w * Dot(d, h.normal), w);
    } else {
      scaled(dA, h.normal, w);
      rows.Row(h.plane12[0], dA, -1, nullptr, -x * w * (Dot(P(h.plane12[0]), h.normal) - h.drhs),
               w);
    }
  }
  for (const auto& [t, target] : {std::pair<int, const double*>{h.p1, h.p1Pos}, {h.p2, h.p2Pos}}) {
    if (t < 0) continue;
    // Three rows, one per coordinate, pull the tracker to its stored position.
    for (int k = 0; k < 3; ++k) {
      double axis[3] = {0, 0, 0};
      axis[k] = w;
      rows.Row(t, axis, -1, nullptr, x * w * (target[k] - P(t)[k]), w);
    }
  }
  // The error is relative to the stored distance, so hwDist must not be 0: a length of 11 against
  // 10 gives -0.1.
  if (h.p12[0] >= 0 && h.p12[1] >= 0 && h.hwDist != 0) {
    Sub(d, P(h.p12[0]), P(h.p12[1]));
    scaled(dA, d, W / h.hwDist);
    scaled(dB, d, -W / h.hwDist);
    rows.Row(h.p12[0], dA, h.p12[1], dB, (h.hwDist - Len(d)) / h.hwDist, 1);
  }
  if (h.along12[0] >= 0 && h.along12[1] >= 0) {
    Sub(d, P(h.along12[1]), P(h.along12[0]));
    scaled(dA, h.alongDir, -w);
    scaled(dB, h.alongDir, w);
    rows.Row(h.along12[0], dA, h.along12[1], dB, x * w * (h.hwDist - Dot(d, h.alongDir)), w);
  }
  // Added to the caller's totals, not stored over them; either pointer may be null.
  if (err) *err += rows.err;
  if (wt) *wt += rows.wt;
  // With no rows the weight sum is 0, and dividing by 1 instead traces an error of 0.
  DebugLog("Hardwired error %g\n", std::sqrt(rows.err / (rows.wt == 0 ? 1 : rows.wt)));
}

void InstallHardwiredHooks() {
  UpdateHardwiredCns = UpdateHardwiredConstraints;
  HardwiredCnsPointDropped = DropHardwiredTracker;
}
