/*
 * Keeps a mesh's strokes as two parallel stores: one list of points shared by all strokes, and
 * headers that each name a run of it by start and count. Points are appended only to the last
 * stroke, whose run must end where the list ends. Deleting a stroke therefore has to renumber the
 * headers after it.
 */
#include "mesh/meshstroke.h"

#include <algorithm>
#include <cstdint>

#include "core/base/assert.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

StrokeHeader GetStrokeHeader(QilI* s, int mesh, int index) {
  StrokeHeader h{};
  s->Get(DT_STROKEHDR, &h, sizeof h, A_MESH, mesh, MeshF::StrokeHeaders, index);
  return h;
}

void SetStrokeHeader(QilI* s, int mesh, int index, const StrokeHeader& header) {
  s->Set(DT_STROKEHDR, &header, sizeof header, A_MESH, mesh, MeshF::StrokeHeaders, index);
}

int AddStrokePoint(QilI* s, int mesh, const Point& point) {
  const int sidx = s->GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders) - 1;
  const int pidx = s->GetSafeCount(A_MESH, mesh, MeshF::StrokePoints);
  QM_ASSERT(sidx >= 0);
  StrokeHeader skh = GetStrokeHeader(s, mesh, sidx);
  if (skh.firstKey + skh.keyCount != pidx) AssertFailAt("skh.start + skh.count == pidx", __FILE__, __LINE__);
  s->Set(DT_POINT, &point, sizeof point, A_MESH, mesh, MeshF::StrokePoints, pidx);
  ++skh.keyCount;
  SetStrokeHeader(s, mesh, sidx, skh);
  return sidx;
}

void DeleteStroke(QilI* s, int mesh, int index) {
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders);
  if (index < 0 || index >= n) return;
  const StrokeHeader gone = GetStrokeHeader(s, mesh, index);
  // A header read from a scene may claim points the list does not hold: only
  // the ones it holds go.
  const int64_t np = s->GetSafeCount(A_MESH, mesh, MeshF::StrokePoints);
  const int64_t first = std::clamp<int64_t>(gone.firstKey, 0, np);
  // The sum is made in 64 bits so it cannot overflow. With 10 points held, a header claiming 5
  // from 8 removes 2; a negative count removes none.
  const int removed = int(std::clamp<int64_t>(int64_t{gone.firstKey} + gone.keyCount, first, np) - first);
  if (removed > 0) s->Delete(removed, A_MESH, mesh, MeshF::StrokePoints, int(first));
  s->Delete(1, A_MESH, mesh, MeshF::StrokeHeaders, index);
  // The header list has already closed up, so the next stroke now sits at index; each start drops
  // by the points really removed.
  for (int i = index; i < n - 1; ++i) {
    StrokeHeader h = GetStrokeHeader(s, mesh, i);
    h.firstKey -= removed;
    SetStrokeHeader(s, mesh, i, h);
  }
}

void DeleteAllStrokes(QilI* s, int mesh) {
  const int np = s->GetSafeCount(A_MESH, mesh, MeshF::StrokePoints);
  if (np > 0) s->Delete(np, A_MESH, mesh, MeshF::StrokePoints, 0);
  const int nh = s->GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders);
  if (nh > 0) s->Delete(nh, A_MESH, mesh, MeshF::StrokeHeaders, 0);
}
