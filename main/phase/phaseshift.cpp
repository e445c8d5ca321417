/*
 * Moves the frame-based data of the phase rows by n frames when a shot is shifted.
 * ShiftPhaseFrames walks the phase table, builds a temporary phase object per row and clears the
 * row's run flag, then hands the row to two helpers. One shifts parameters if the phase's target
 * object is on the shot, the other tests each per-object column on its own.
 */
#include "phase/phaseshift.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "phase/interface/phase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/shift.h"

namespace {

constexpr int kCtlFrameNumber = 4;  // a parameter that holds a frame

bool ObjectOnShot(QilI* s, int o, int shot) {
  return o >= 0 && o < s->GetSafeCount(A_OBJ) && s->GetSafeType(A_OBJ, o, ObjF::Shot) == DT_INT &&
         s->GetInt(A_OBJ, o, ObjF::Shot) == shot;
}

bool IsListAt(QilI* s, int row, int field, int element) {
  return s->GetSafeType(A_PHASE, row, field) == DT_NOD && element < s->GetCount(A_PHASE, row, field) &&
         s->GetSafeType(A_PHASE, row, field, element) == DT_LIS;
}

// The object whose unique id column j of the phase holds; -1 for none.
int ColumnObject(QilI* s, int row, int j) {
  // Type and count are checked before the read, so a missing or short id column gives -1, which
  // ObjectOnShot rejects.
  if (s->GetSafeType(A_PHASE, row, PhzF::ObjKey) != DT_NOD || j >= s->GetCount(A_PHASE, row, PhzF::ObjKey) ||
      s->GetSafeType(A_PHASE, row, PhzF::ObjKey, j) != DT_LONG)
    return -1;
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::ObjKey, j);
  return FindRowByRuid(s, id, A_OBJ, UidF::Obj);
}

void ShiftParams(Phase* p, QilI* s, int row, int n) {
  for (int j = 0, count = p->ParamCount(); j < count; ++j) {
    if (p->IsParamAnimated(j)) {
      ShiftKeyChannel(s, A_PHASE, row, PhzF::ParamBase + j, n);
      continue;
    }
    ParamDef def;
    // The result stops at 0: with n = -10, a frame parameter of 4 becomes 0, not -6.
    if (p->FindParamDef(j, &def, 0) && def.controlType == kCtlFrameNumber)
      p->SetParamInt(j, std::max(p->GetParamInt(j) + n, 0));
  }
}

void ShiftObjectColumns(QilI* s, int row, int shot, int n) {
  // j is a column index, not an object row. The object comes from the id kept in the column, so
  // column 2 may belong to object row 0.
  for (int j = 0, objects = s->GetSafeCount(A_OBJ); j < objects; ++j) {
    if (!IsListAt(s, row, PhzF::ObjAdvParm0, j) && !IsListAt(s, row, PhzF::ObjAnaDist, j)) continue;
    if (!ObjectOnShot(s, ColumnObject(s, row, j), shot)) continue;
    if (IsListAt(s, row, PhzF::ObjAdvParm0, j))
      for (int f = PhzF::ObjAdvParm0; f <= PhzF::ObjAdvParmLast; ++f)
        if (IsListAt(s, row, f, j)) ShiftKeyChannel5(s, A_PHASE, row, f, j, n);
    if (IsListAt(s, row, PhzF::ObjAnaDist, j)) ShiftKeyChannel5(s, A_PHASE, row, PhzF::ObjAnaDist, j, n);
  }
}

}  // namespace

void ShiftPhaseFrames(QilI* scene, int shot, int n) {
  const bool oneShot = scene->GetSafeCount(A_SHOT) == 1;
  for (int row = 0, rows = scene->GetSafeCount(A_PHASE); row < rows; ++row) {
    if (scene->GetSafeType(A_PHASE, row, PhzF::Kind) != DT_INT) continue;
    // The pointer owns the object for one turn of the loop. When no object can be made, the row
    // keeps everything, its run flag included.
    std::unique_ptr<Phase> p(CreatePhaseOfKind(scene->GetInt(A_PHASE, row, PhzF::Kind), scene, row));
    if (!p) continue;
    // Its results were made on the old frames.
    if (scene->GetSafeType(A_PHASE, row, PhzF::HasBeenRun) == DT_INT && scene->GetInt(A_PHASE, row, PhzF::HasBeenRun))
      scene->SetInt(0, A_PHASE, row, PhzF::HasBeenRun);
    if (oneShot || ObjectOnShot(scene, p->GetTargetObject().row, shot)) ShiftParams(p.get(), scene, row, n);
    ShiftObjectColumns(scene, row, shot, n);
  }
}
