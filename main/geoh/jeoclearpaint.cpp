// Clearing GeoH painting: see the header.
#include "geoh/jeoclearpaint.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/jeomodes.h"
#include "mesh/data/gmcache.h"
#include "persp/perspect.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

using namespace geoh;

namespace {

// Clears GeoH painting from the selected object and, if asked, from its GeoH descendants. The
// command walks up to the root mesh and down through the children before it writes, so a broken
// link is reported while the scene is still unchanged. All collected rows are reset in one step,
// and the mesh's cache is dropped inside that step. The do-not-track question comes afterwards
// with a step of its own, even when the first question was cancelled.
constexpr char kTitle[] = "GeoH Mesh";

// The object and, with `children`, every GeoH descendant through the child
// lists; false when a listed id names no object or the tree does not end
// within as many objects as the table holds.
bool CollectTree(QilI* s, int object, bool children, std::vector<int>* out) {
  out->assign(1, object);
  if (!children) return true;
  const int count = s->GetSafeCount(A_OBJ);
  // The output list doubles as the queue of a breadth-first walk: rows pushed below are visited by
  // later turns. That is why the size is read again each turn and rows are reached by index, which
  // stays valid when push_back reallocates.
  for (size_t i = 0; i < out->size(); ++i) {
    const int row = (*out)[i];
    for (int k = 0, n = ListCount(s, A_OBJ, row, ObjF::GeoHChildren); k < n; ++k) {
      const int c = ObjByUid(s, LongAt(s, A_OBJ, row, ObjF::GeoHChildren, k));
      // The size test ends a walk around a cycle. In a table of 3 objects a fourth entry could
      // only be a repeat, so it is refused before it is added.
      if (c < 0 || static_cast<int>(out->size()) >= count) return false;
      out->push_back(c);
    }
  }
  return true;
}

// The mesh of the first object up the GeoH parents that holds exactly one
// mesh; -1 when the walk breaks.
int RootMesh(QilI* s, int object) {
  for (int o = object, steps = 0, count = s->GetSafeCount(A_OBJ); o >= 0 && steps <= count; ++steps) {
    if (ListCount(s, A_OBJ, o, ObjF::GeoHMeshes) == 1) return MeshByUid(s, LongAt(s, A_OBJ, o, ObjF::GeoHMeshes, 0));
    // A parent id of 0 marks the top and ends the loop through o = -1, as an unknown id does if
    // its lookup gives a negative row.
    const int64_t parent = LongOr(s, 0, A_OBJ, o, ObjF::GeoHParent);
    o = parent ? ObjByUid(s, parent) : -1;
  }
  return -1;
}

}  // namespace

void ClearGeoHPainting(QilI* s, int o) {
  s->SetString("", A_OBJ, o, ObjF::GeoVertexWeightFile);
  s->SetString("", A_OBJ, o, ObjF::GeoVertexWeightStamp);
  s->SetInt(1, A_OBJ, o, ObjF::GeoVertexWeightChannel);
  const int64_t none = 0;
  s->Set(DT_LONG, &none, sizeof none, A_OBJ, o, ObjF::GeoHMeshId);
  s->SetInt(0, A_OBJ, o, ObjF::GeoHMeshVertexCount);
  s->SetInt(0, A_OBJ, o, ObjF::GeoHMeshFaceCount);
  const float one = 1;
  const int32_t minusOne = -1;
  PutWholeList(s, DT_FLOAT, &one, sizeof one, nullptr, 0, A_OBJ, o, ObjF::GeoHWeights);
  PutWholeList(s, DT_INT, &minusOne, sizeof minusOne, nullptr, 0, A_OBJ, o, ObjF::GeoHVertices);
  PutWholeList(s, DT_INT, &minusOne, sizeof minusOne, nullptr, 0, A_OBJ, o, ObjF::GeoHFaces);
}

void ClearGeoHPaintingCommand(Perspect* view) {
  QilI* s = view->scene;
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item || (item->GetKind() != KIND_OBJECT && item->GetKind() != KIND_CAMERA)) return;
  const int o = item->GetObject().row;
  if (o < 0 || o >= s->GetSafeCount(A_OBJ)) return;
  // An object that is not GeoH-solved itself still qualifies when it has GeoH children, so a plain
  // parent can be used to clear its descendants.
  if (IntOr(s, 0, A_OBJ, o, ObjF::SolverMode) != kGeoHSolverMode && ListCount(s, A_OBJ, o, ObjF::GeoHChildren) == 0)
    return;
  const int answer = MessageBox(s->mainWindow,
                                "Remove GeoH vertex painting from all the object's children too (YES), or just the "
                                "object (NO)?",
                                kTitle, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDYES || answer == IDNO) {
    std::vector<int> rows;
    const int mesh = RootMesh(s, o);
    if (!CollectTree(s, o, answer == IDYES, &rows) || mesh < 0) {
      MessageBox(s->mainWindow, "The GeoH hierarchy is damaged: nothing was cleared.", kTitle, MB_OK);
    } else {
      s->Begin(QM_BEGIN_TAG);
      for (int r : rows) ClearGeoHPainting(s, r);
      DiscardMeshCache(s, mesh);
      s->Accept("Clear GeoH weight painting");
    }
  }
  // This concerns the selected object alone; the lists of its descendants stay, even after YES
  // above.
  if (ListCount(s, A_OBJ, o, ObjF::GeoHDontTrack) > 0 &&
      MessageBox(s->mainWindow, "Remove do-not-track vertex list from the object?", kTitle,
                 MB_YESNO | MB_ICONQUESTION) == IDYES) {
    s->Begin(QM_BEGIN_TAG);
    const int32_t minusOne = -1;
    PutWholeList(s, DT_INT, &minusOne, sizeof minusOne, nullptr, 0, A_OBJ, o, ObjF::GeoHDontTrack);
    s->Accept("Clear do-not-track vertices");
  }
  UpdateAllViews(s, 0);
}
