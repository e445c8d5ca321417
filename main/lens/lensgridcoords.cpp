// Grid cells of the lens grid's trackers: walks from the centre tracker
// along the columns and across them, then fill passes that reach points
// past gaps from their assigned neighbours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "lens/lensgrid.h"

namespace {

// Works on the caller's reference-frame arrays by reference, so it must not outlive them. The
// walks hand out the central column first, then each column met while stepping along row 0, and
// the fill passes come last. A slot that has a cell is no longer a candidate, which keeps the
// walks from turning back and makes them end.
struct Walker {
  LensGridState* st;
  const std::vector<uint8_t>& valid;
  const std::vector<double>& pos;
  GridNamer* namer;

  double X(int slot) const { return pos[2 * slot]; }
  double Y(int slot) const { return pos[2 * slot + 1]; }
  bool Valid(int slot) const { return valid[slot] != 0; }
  int Count() const { return static_cast<int>(st->slots.size()); }

  void Widen(int c, int r) {
    st->minCol = std::min(st->minCol, c), st->maxCol = std::max(st->maxCol, c);
    st->minRow = std::min(st->minRow, r), st->maxRow = std::max(st->maxRow, r);
  }

  // Names the slot's tracker and gives every slot of that tracker the cell.
  void SetGridName(int slot, int c, int r) {
    const int t = st->slots[slot].tracker;
    char name[40];
    std::snprintf(name, sizeof name, "Grid%dx%d", c, r);
    namer->SetName(t, name);
    Widen(c, r);
    // Slots that share the tracker must all carry the cell, or a later step could still find one
    // of them as unassigned.
    for (int k = 0; k < Count(); ++k)
      if (st->slots[k].tracker == t) {
        st->slots[k].col = c, st->slots[k].row = r;
        DebugLog("SetName trk %d slot %d to %d,%d\n", t, k, c, r);
      }
  }

  int FindGridSlot(int c, int r) const {
    for (int k = 0; k < Count(); ++k)
      if (st->slots[k].col == c && st->slots[k].row == r && Valid(k)) return k;
    return -1;
  }

  // The unassigned slot best placed one step along dir from `from`; dir and
  // dist become the step taken. A step more than a third off `dist` ends a
  // walk; the first step (dist 0) may have any length.
  int FindNextAlong(int from, double dir[2], double* dist) const {
    const double x0 = X(from), y0 = Y(from);
    double best = 1e10;
    int taken = -1;
    for (int k = 0; k < Count(); ++k) {
      if (!Valid(k) || st->slots[k].col != GridSlot::kGridUnassigned) continue;
      const double dx = X(k) - x0, dy = Y(k) - y0;
      const double along = dx * dir[0] + dy * dir[1];
      if (!(along > 0)) continue;
      const double across = std::fabs(dy * dir[0] - dx * dir[1]);
      // Keeps to a cone of about 31 degrees on either side of dir, the angle whose tangent is 0.6.
      if (!(across < 0.6 * along)) continue;
      // Sideways error counts double. With dist 0.1 a point 0.11 along and 0.01 across scores 0.02
      // + 0.01 = 0.03 and passes the limit of 0.0333; at 0.012 across it scores 0.034 and is
      // refused.
      const double score = 2 * across + std::fabs(along - *dist);
      if (score < best && (*dist == 0 || score <= 0.333 * *dist)) {
        best = score;
        taken = k;
      }
    }
    if (taken >= 0) {
      const double dx = X(taken) - x0, dy = Y(taken) - y0;
      *dist = std::hypot(dx, dy);
      // The next search follows the step just taken, so a walk can bend with a distorted line.
      dir[0] = dx / *dist, dir[1] = dy / *dist;
    }
    return taken;
  }

  // step carries the row spacing from column to column: it is the expected length of the first
  // step towards negative v, whose real length then replaces it.
  void WalkGridColumn(int start, int c, double* step) {
    SetGridName(start, c, 0);
    double dir[2] = {0, -1}, dist = *step;
    int at = start;
    for (int r = -1;; --r) {
      const int next = FindNextAlong(at, dir, &dist);
      if (next < 0) break;
      if (r == -1) *step = dist;
      SetGridName(next, c, r);
      at = next;
    }
    // The second half starts again from row 0 with the spacing the first half found, or the one
    // passed in when it found nothing.
    dir[0] = 0, dir[1] = 1, dist = *step;
    at = start;
    for (int r = 1;; ++r) {
      const int next = FindNextAlong(at, dir, &dist);
      if (next < 0) break;
      SetGridName(next, c, r);
      at = next;
    }
  }

  bool Assigned(int k) const { return st->slots[k].col != GridSlot::kGridUnassigned && Valid(k); }

  // Lowers m to the shortest step onto k from a neighbour whose opposite cell is still empty;
  // without one m is left alone.
  void NearestOppositeStep(int k, int dx, int dy, double* m) const {
    if (!Assigned(k)) return;
    const int c = st->slots[k].col, r = st->slots[k].row;
    if (FindGridSlot(c + dx, r + dy) >= 0) return;
    const int q = FindGridSlot(c - dx, r - dy);
    if (q >= 0) *m = std::min(*m, std::hypot(X(k) - X(q), Y(k) - Y(q)));
  }

  void ProposeGridNeighbour(int k, int dx, int dy, std::vector<GridCandidate>* list, double limit) const {
    if (!Assigned(k)) return;
    const int c = st->slots[k].col, r = st->slots[k].row;
    if (FindGridSlot(c + dx, r + dy) >= 0) return;
    const int q = FindGridSlot(c - dx, r - dy);
    if (q < 0) return;
    const double sx = X(k) - X(q), sy = Y(k) - Y(q), len = std::hypot(sx, sy);
    if (len > limit) return;
    DebugLog("Looking from tk(slot %d) at %d,%d dir %d,%d\n", k, c, r, dx, dy);
    double dir[2] = {sx / len, sy / len}, dist = len;
    const int found = FindNextAlong(k, dir, &dist);
    if (found < 0) return;
    GridCandidate* entry = nullptr;
    for (GridCandidate& e : *list)
      if (e.slot == found) entry = &e;
    // A slot found from several neighbours keeps one entry, the proposal with the smallest
    // deviation. The pointer holds only until the next push_back, so it is looked up anew on each
    // call.
    if (!entry) {
      list->push_back({1e30, found, GridSlot::kGridUnassigned, GridSlot::kGridUnassigned});
      entry = &list->back();
    }
    // Measured from the point that repeats the step from q to k: with 0.1 at q and 0.2 at k the
    // expected place is 0.3, and a point at 0.31 deviates by 0.01.
    const double e = std::hypot(X(found) - (2 * X(k) - X(q)), Y(found) - (2 * Y(k) - Y(q)));
    DebugLog("   found tk(tk#%d) at %lg,%lg dis %lg mind %lg\n", st->slots[found].tracker, X(found) / st->aspect,
             Y(found), e, entry->deviation);
    if (e < entry->deviation) *entry = {e, found, c + dx, r + dy};
  }

  // Repeats until a pass proposes nothing.
  void FillPasses() {
    static const int kDirs[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (;;) {
      std::vector<GridCandidate> list;
      for (int k = 0; k < Count(); ++k) {
        double m = 1e30;
        for (const auto& d : kDirs) NearestOppositeStep(k, d[0], d[1], &m);
        if (m > 1e20) continue;
        // On a square grid of spacing 0.1 a straight step sets the limit to 0.125, so the diagonal
        // step of 0.141 is not used beside it.
        for (const auto& d : kDirs) ProposeGridNeighbour(k, d[0], d[1], &list, 1.25 * m);
      }
      if (list.empty()) return;
      for (const GridCandidate& a : WinningGridCandidates(list)) {
        SetGridName(a.slot, a.col, a.row);
        DebugLog("Assigning slot %d(tk#%d) to %d,%d\n", a.slot, st->slots[a.slot].tracker, a.col, a.row);
      }
    }
  }

  void Walk(int centre) {
    SetGridName(centre, 0, 0);
    double s0 = 0;
    WalkGridColumn(centre, 0, &s0);
    for (int side = -1; side <= 1; side += 2) {
      // The column spacing is not known yet, so dist 0 lets the first step to each side have any
      // length; the row spacing restarts from the central column's.
      double dir[2] = {static_cast<double>(side), 0}, dist = 0, s = s0;
      int at = centre;
      for (int c = side;; c += side) {
        const int next = FindNextAlong(at, dir, &dist);
        if (next < 0) break;
        WalkGridColumn(next, c, &s);
        at = next;
      }
    }
    FillPasses();
  }

  bool ReadCell(int slot, bool gridNames, int* c, int* r) {
    const std::string name = namer->Name(st->slots[slot].tracker);
    if (std::sscanf(name.c_str(), "%d,%d", c, r) == 2) return true;
    return gridNames && std::sscanf(name.c_str(), "Grid%dx%d", c, r) == 2;
  }

  // The user's own "%d,%d" numbering; false when the centre has none.
  bool UserNumbering(int centre, bool gridNames) {
    int c, r;
    if (!ReadCell(centre, gridNames, &c, &r)) return false;
    // Slots without a readable name stay unassigned, since this numbering replaces both the walks
    // and the fill passes.
    for (int k = 0; k < Count(); ++k)
      if (ReadCell(k, gridNames, &c, &r)) {
        st->slots[k].col = c, st->slots[k].row = r;
        Widen(c, r);
      }
    return true;
  }
};

}  // namespace

std::vector<GridCandidate> WinningGridCandidates(const std::vector<GridCandidate>& list) {
  std::vector<GridCandidate> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const GridCandidate& a = list[i];
    bool beaten = false;
    // The list index breaks ties, so one proposal per cell survives: of deviations 0.02, 0.01 and
    // 0.01 the second stays.
    for (size_t j = 0; j < list.size() && !beaten; ++j)
      beaten = j != i && list[j].col == a.col && list[j].row == a.row &&
               (list[j].deviation < a.deviation || (list[j].deviation == a.deviation && j < i));
    if (!beaten) out.push_back(a);
  }
  return out;
}

void AssignGridCoordinates(LensGridState* st, int centreSlot, const std::vector<uint8_t>& refValid,
                           const std::vector<double>& refPos, GridNamer* namer, bool readGridNames) {
  Walker w{st, refValid, refPos, namer};
  if (!w.UserNumbering(centreSlot, readGridNames)) w.Walk(centreSlot);
}
