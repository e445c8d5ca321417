// The in-plane mask list of a planar tracker: masks are runs of the vertex
// list (field 56) and its flag list (57), each starting at a vertex with
// flag 2; later masks lie on top of earlier ones. A member of TrackerAccess,
// built with it.
#include <algorithm>
#include <vector>

#include <mutex>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kFirst = 2, kMinus = 4;

struct MaskLists {
  std::vector<Point> verts;
  std::vector<char> flags;
};

MaskLists ReadMasks(TrackerAccess* a, Scene* db, int t) {
  MaskLists m;
  const int n = std::min(a->ListCount(t, TrkF::PlanarMaskVerts), a->ListCount(t, TrkF::PlanarMaskFlags));
  m.verts.resize(std::max(0, n));
  m.flags.resize(std::max(0, n));
  for (int i = 0; i < n; ++i) {
    db->Get(DT_POINT, &m.verts[i], sizeof(Point), A_TRACKER, t, TrkF::PlanarMaskVerts, i);
    db->Get(DT_CHAR, &m.flags[i], 1, A_TRACKER, t, TrkF::PlanarMaskFlags, i);
  }
  return m;
}

void WriteMasks(TrackerAccess* a, Scene* db, int t, const MaskLists& m) {
  std::lock_guard<std::recursive_mutex> hold(a->writeLock);
  for (int field : {TrkF::PlanarMaskVerts, TrkF::PlanarMaskFlags}) {
    const int n = a->ListCount(t, field);
    if (n > 0) db->Delete(n, A_TRACKER, t, field, 0);
  }
  for (size_t i = 0; i < m.verts.size(); ++i) {
    db->Set(DT_POINT, &m.verts[i], sizeof(Point), A_TRACKER, t, TrkF::PlanarMaskVerts, (int)i);
    db->Set(DT_CHAR, &m.flags[i], 1, A_TRACKER, t, TrkF::PlanarMaskFlags, (int)i);
  }
}

// Vertices of the mask starting at n: to the next flag 2 or the end.
int RunLength(const MaskLists& m, int n) {
  int k = n + 1;
  while (k < (int)m.flags.size() && !(m.flags[k] & kFirst)) ++k;
  return k - n;
}

// Takes the run [n, n + len) out of m into `run`.
MaskLists Cut(MaskLists* m, int n, int len) {
  MaskLists run;
  run.verts.assign(m->verts.begin() + n, m->verts.begin() + n + len);
  run.flags.assign(m->flags.begin() + n, m->flags.begin() + n + len);
  m->verts.erase(m->verts.begin() + n, m->verts.begin() + n + len);
  m->flags.erase(m->flags.begin() + n, m->flags.begin() + n + len);
  return run;
}

void Paste(MaskLists* m, int at, const MaskLists& run) {
  m->verts.insert(m->verts.begin() + at, run.verts.begin(), run.verts.end());
  m->flags.insert(m->flags.begin() + at, run.flags.begin(), run.flags.end());
}

}  // namespace

void TrackerAccess::DeleteMask(int t, int n) {
  if (t < 0 || n < 0 || RefuseLocked(t)) return;
  MaskLists m = ReadMasks(this, Db(), t);
  if (n >= (int)m.verts.size()) return;
  Cut(&m, n, RunLength(m, n));
  WriteMasks(this, Db(), t, m);
}

int TrackerAccess::MaskVertexCount(int t, int n) {
  MaskLists m = ReadMasks(this, Db(), t);
  if (n < 0 || n >= (int)m.verts.size()) return 0;
  return RunLength(m, n);
}

int TrackerAccess::MoveMaskLater(int t, int n) {
  if (t < 0 || n < 0 || RefuseLocked(t)) return n;
  MaskLists m = ReadMasks(this, Db(), t);
  if (n >= (int)m.verts.size()) return n;
  const int len = RunLength(m, n);
  if (n + len >= (int)m.verts.size()) return n;  // already the last
  MaskLists run = Cut(&m, n, len);
  int at = n + 1;  // past the first vertex of the mask now at n
  while (at < (int)m.flags.size() && !(m.flags[at] & kFirst)) ++at;
  Paste(&m, at, run);
  WriteMasks(this, Db(), t, m);
  return at;
}

int TrackerAccess::MoveMaskEarlier(int t, int n) {
  if (t < 0 || n <= 0 || RefuseLocked(t)) return std::max(n, 0);
  MaskLists m = ReadMasks(this, Db(), t);
  if (n >= (int)m.verts.size()) return n;
  MaskLists run = Cut(&m, n, RunLength(m, n));
  int at = n - 1;
  while (at > 0 && !(m.flags[at] & kFirst)) --at;
  Paste(&m, at, run);
  WriteMasks(this, Db(), t, m);
  return at;
}

int TrackerAccess::MaskIndexOfVertex(int t, int i) {
  MaskLists m = ReadMasks(this, Db(), t);
  if (m.flags.empty()) return -1;
  i = std::clamp(i, 0, (int)m.flags.size() - 1);
  int index = -1;
  for (int k = 0; k <= i; ++k)
    if (k == 0 || (m.flags[k] & kFirst)) ++index;
  return index;
}

void TrackerAccess::DeleteMaskVertex(int t, int i) {
  if (t < 0 || RefuseLocked(t)) return;
  MaskLists m = ReadMasks(this, Db(), t);
  if (i < 0 || i >= (int)m.verts.size()) return;
  const char gone = m.flags[i];
  Cut(&m, i, 1);
  // The mask keeps its start and polarity when its first vertex goes.
  if (i < (int)m.flags.size() && !(m.flags[i] & kFirst)) m.flags[i] |= gone & (kFirst | kMinus);
  WriteMasks(this, Db(), t, m);
}

void TrackerAccess::InsertMaskVertex(int t, int i) {
  if (t < 0 || RefuseLocked(t)) return;
  MaskLists m = ReadMasks(this, Db(), t);
  if (i < 0 || i > (int)m.verts.size()) return;
  MaskLists one;
  one.verts.push_back(Point{0, 0});
  one.flags.push_back(0);
  Paste(&m, i, one);
  WriteMasks(this, Db(), t, m);
}
