// The "Trackers" and "Splines" group items: see hieritems.h.
#include "tracker/hieritems.h"

#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The type test comes before the read, so a missing node, or one of another type, answers
// `fallback`.
int IntOr(QilI* scene, int a0, int a1, int a2, int fallback) {
  return scene->GetSafeType(a0, a1, a2) == DT_INT ? scene->GetInt(a0, a1, a2) : fallback;
}

// Rows of an int list at (table, row, field), skipping entries that name no
// row of `of`, so a damaged list never sends a member write out of range.
void ListRows(QilI* scene, int table, int row, int field, int of, Tab<int>* out) {
  // Clearing first means that the early returns below leave an empty list and not what the
  // caller's list held before.
  out->Clear();
  if (row < 0 || row >= scene->GetSafeCount(table)) return;
  if (scene->GetSafeType(table, row, field) != DT_LIS) return;
  int rows = scene->GetSafeCount(of);
  for (int i = 0, n = scene->GetCount(table, row, field); i < n; ++i) {
    int r = scene->GetInt(table, row, field, i);
    // Order and repeats are kept: with 5 rows in `of`, the entries 2, 9, 2 give 2, 2.
    if (r >= 0 && r < rows) out->Add(r);
  }
}

// A row without the field reads as 1 and so counts as shown.
bool NoneShown(QilI* scene, const Tab<int>& members, int table, int showField) {
  for (int i = 0; i < members.Count(); ++i)
    if (IntOr(scene, table, members[i], showField, 1) != 0) return false;
  return true;
}

// The rows are written unchecked, so `members` must come from ListRows, which has dropped those
// out of range.
void SetAll(QilI* scene, const Tab<int>& members, int table, int field, int value) {
  for (int i = 0; i < members.Count(); ++i) scene->SetInt(value, table, members[i], field);
}

}  // namespace

void HierTrackerMembers(QilI* scene, int object, Tab<int>* out) {
  ListRows(scene, A_OBJ, object, ObjF::Trackers, A_TRACKER, out);
}

void HierSplineMembers(QilI* scene, int camera, Tab<int>* out) {
  out->Clear();
  if (camera < 0 || camera >= scene->GetSafeCount(A_OBJ)) return;
  // A camera without a shot gives -1 here, which ListRows turns down, so the list comes out empty.
  int shot = IntOr(scene, A_OBJ, camera, ObjF::Shot, -1);
  ListRows(scene, A_SHOT, shot, ShotF::Splines, A_SPLINE, out);
}

bool HierTrackersThing::IsHidden() {
  Tab<int> m;
  HierTrackerMembers(scene, code, &m);
  return NoneShown(scene, m, A_TRACKER, TrkF::Show);
}

void HierTrackersThing::SetHidden(bool hidden) {
  Tab<int> m;
  HierTrackerMembers(scene, code, &m);
  // The field holds "shown", the argument "hidden", hence the swapped values.
  SetAll(scene, m, A_TRACKER, TrkF::Show, hidden ? 0 : 1);
}

bool HierTrackersThing::IsExported() {
  Tab<int> m;
  HierTrackerMembers(scene, code, &m);
  // A tracker without the field counts as exported; an empty group has nothing to find and answers
  // false.
  for (int i = 0; i < m.Count(); ++i)
    if (IntOr(scene, A_TRACKER, m[i], TrkF::IsExported, 1) != 0) return true;
  return false;
}

void HierTrackersThing::SetExported(bool on) {
  Tab<int> m;
  HierTrackerMembers(scene, code, &m);
  SetAll(scene, m, A_TRACKER, TrkF::IsExported, on ? 1 : 0);
}

bool HierSplinesThing::IsHidden() {
  Tab<int> m;
  HierSplineMembers(scene, code, &m);
  return NoneShown(scene, m, A_SPLINE, SplF::Show);
}

void HierSplinesThing::SetHidden(bool hidden) {
  Tab<int> m;
  HierSplineMembers(scene, code, &m);
  SetAll(scene, m, A_SPLINE, SplF::Show, hidden ? 0 : 1);
}
