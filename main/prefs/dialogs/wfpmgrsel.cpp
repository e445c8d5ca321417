// The manager's selection, exposure list, value selection and pane
// histories, and the records through which selection changes join the
// store's undo.
#include "prefs/dialogs/wfpmgr.h"
#include "prefs/wfpstore.h"

namespace {
// The record acts only for the manager it was made for while that one is
// open; a later manager may occupy the same memory, hence the serial.
bool Live(WFPMgr* mgr, int64_t serial) { return TheWFPMgr == mgr && mgr->serial == serial; }

// Orders by parent uid, then by index. Depth and row take no part, so a position built with zeros
// there still matches the entry made from a drawn row.
int ComparePos(const PresetPos& a, const PresetPos& b) {
  if (a.parentUid != b.parentUid) return a.parentUid < b.parentUid ? -1 : 1;
  if (a.index != b.index) return a.index < b.index ? -1 : 1;
  return 0;
}

// Bisection with bounds (-1, count): the index of a match, or -1 with
// *insertAt the first position whose entry compares greater.
template <typename T, typename Cmp>
int Bisect(const Tab<T>& list, const T& key, Cmp cmp, int* insertAt) {
  // Both bounds lie outside the list, so an empty list skips the loop and gives insert position 0.
  // With entries 2, 5, 9 and key 6, mid is 1, then 2, and the loop ends with hi at 2, between 5
  // and 9. A match returns early and leaves *insertAt untouched.
  int lo = -1, hi = list.Count();
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    int c = cmp(list[mid], key);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid;
    else
      hi = mid;
  }
  if (insertAt) *insertAt = hi;
  return -1;
}
template <typename T>
int CompareNum(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

// A position names a place, not a preset: whatever now sits at that index under that parent is
// returned, or null when the parent or the index is gone.
WFPreset* WFPMgr::FindPreset(const PresetPos& pos) const {
  WFPreset* parent = TheWFPStore->FindByUid(pos.parentUid);
  if (!parent || pos.index < 0 || pos.index >= parent->ChildCount()) return nullptr;
  return parent->Child(pos.index);
}

int WFPMgr::CheckPosition(const PresetPos& pos) const {
  WFPreset* parent = TheWFPStore->FindByUid(pos.parentUid);
  return parent && pos.index >= 0 && pos.index < parent->ChildCount() ? pos.index : -1;
}

WFPreset* WFPMgr::GetSelectedPreset(int i) const { return FindPreset(selection[i]); }
WFPreset* WFPMgr::GetSelectedParent(int i) const {
  return TheWFPStore->FindByUid(selection[i].parentUid);
}
int WFPMgr::GetSelectedIndex(int i) const { return CheckPosition(selection[i]); }

// Null has two meanings here: the count is not one, or the one position no longer resolves.
WFPreset* WFPMgr::GetSingleSelected() const {
  return selection.Count() == 1 ? GetSelectedPreset(0) : nullptr;
}

bool WFPMgr::IsSelected(const PresetPos& pos) const {
  return Bisect(selection, pos, ComparePos, nullptr) >= 0;
}

bool WFPMgr::IsValuesPresetSelected() const {
  WFPreset* p = GetSingleSelected();
  return p && p->uid == valuesPresetUid;
}

bool WFPMgr::IsValueSelected(int value) const {
  return Bisect(valueSelection, value, CompareNum<int>, nullptr) >= 0;
}

bool WFPMgr::IsExposed(const WFPreset* p) const {
  return p && Bisect(exposure, p->uid, CompareNum<int64_t>, nullptr) >= 0;
}

// Keeps the list sorted and free of duplicates, as Bisect needs. The record is put before the list
// changes; a request that changes nothing leaves no record.
void WFPMgr::SetSelected(const PresetPos& pos, bool select) {
  int at = 0;
  int found = Bisect(selection, pos, ComparePos, &at);
  if (!select) {
    if (found < 0) return;
    TheWFPStore->Put(new WFPUndoRemSelected(this, found, selection[found]));
    selection.RemoveAt(found);
  } else if (found < 0) {
    TheWFPStore->Put(new WFPUndoAddSelected(this, at));
    selection.InsertAt(at, pos);
  }
}

void WFPMgr::ClearSelection() {
  TheWFPStore->Put(new WFPUndoClearSelected(this, selection));
  selection.Clear();
}

// One kind of record carries the uid and the value indices together, so undo restores them as a
// pair.
void WFPMgr::SetValuesPreset(int64_t uid) {
  TheWFPStore->Put(new WFPUndoSelectedValues(this, valuesPresetUid, valueSelection));
  valuesPresetUid = uid;
}

void WFPMgr::SetValueSelected(int value, bool select) {
  int at = 0;
  int found = Bisect(valueSelection, value, CompareNum<int>, &at);
  // Past this test, a selection has a valid insert position in at, and a deselection has a valid
  // index in found.
  if ((found >= 0) == select) return;
  TheWFPStore->Put(new WFPUndoSelectedValues(this, valuesPresetUid, valueSelection));
  if (select)
    valueSelection.InsertAt(at, value);
  else
    valueSelection.RemoveAt(found);
}

void WFPMgr::ClearSelectedValues() {
  TheWFPStore->Put(new WFPUndoSelectedValues(this, valuesPresetUid, valueSelection));
  valueSelection.Clear();
}

// Exposure is kept by uid, so it follows a preset that changes its index. It puts no record in the
// store, so undo does not fold or unfold rows.
void WFPMgr::SetExposed(const WFPreset* p, bool expose) {
  if (!p) return;
  int at = 0;
  int found = Bisect(exposure, p->uid, CompareNum<int64_t>, &at);
  if (expose && found < 0) exposure.InsertAt(at, p->uid);
  if (!expose && found >= 0) exposure.RemoveAt(found);
}

void WFPMgr::SetExposedTree(const WFPreset* p, bool expose) {
  if (!p) return;
  SetExposed(p, expose);
  for (int i = 0; i < p->ChildCount(); ++i) SetExposedTree(p->Child(i), expose);
}

void WFPMgr::PruneSelection() {
  // Runs from the end so that a removal does not shift the entries still to be visited.
  for (int i = selection.Count() - 1; i >= 0; --i) {
    if (!FindPreset(selection[i])) selection.RemoveAt(i);
  }
  for (int i = exposure.Count() - 1; i >= 0; --i) {
    if (!TheWFPStore->FindByUid(exposure[i])) exposure.RemoveAt(i);
  }
}

// With selected false it deletes the values that are not selected. Going downward keeps the lower
// indices in valueSelection matching the values not yet reached.
void WFPMgr::DeleteValues(bool selected) {
  WFPreset* p = TheWFPStore->FindByUid(valuesPresetUid);
  if (!p) return;
  for (int i = p->ValueCount() - 1; i >= 0; --i) {
    if (IsValueSelected(i) == selected) p->DeleteValue(i);
  }
}

// The struct points into the manager, so the navigation functions change its fields directly. A
// pane number other than 2 means the left pane.
PaneHistory WFPMgr::Pane(int pane) {
  if (pane == 2) return PaneHistory{&rightRoot, &rightHistory, &rightPos};
  return PaneHistory{&leftRoot, &leftHistory, &leftPos};
}

void PaneNavigateTo(PaneHistory pane, int64_t uid) {
  Tab<int64_t>& h = *pane.history;
  // With history 10, 20, 30 at position 0, going to 20 just steps on and keeps 30 ahead; going to
  // 40 cuts the history to 10, 40.
  int next = *pane.position + 1;
  if (next < h.Count() && h[next] == uid) {
    *pane.position = next;
  } else {
    h.SetCount(next);
    h.Add(uid);
    *pane.position = h.Count() - 1;
  }
  *pane.root = uid;
}

// Going up counts as a navigation of its own, so Back returns to the child. A root that is missing
// or has no parent leads to the store root.
void PaneNavigateUp(PaneHistory pane) {
  WFPreset* p = TheWFPStore->FindByUid(*pane.root);
  int64_t uid = p && p->parent ? p->parent->uid : TheWFPStore->root.uid;
  PaneNavigateTo(pane, uid);
}

void PaneNavigateForward(PaneHistory pane) {
  if (*pane.position + 1 >= pane.history->Count()) return;
  ++*pane.position;
  *pane.root = (*pane.history)[*pane.position];
}

void PaneNavigateBack(PaneHistory pane) {
  if (*pane.position <= 0) return;
  --*pane.position;
  *pane.root = (*pane.history)[*pane.position];
}

void WFPUndoAddSelected::Undo() {
  if (!Live(mgr, serial)) return;
  // The entry is picked up here, as SetSelected hands over just the position; Redo needs it. The
  // position holds because later changes have been undone first.
  entry = mgr->selection[position];
  mgr->selection.RemoveAt(position);
}
void WFPUndoAddSelected::Redo() {
  if (Live(mgr, serial)) mgr->selection.InsertAt(position, entry);
}
void WFPUndoAddSelected::GetName(Str* out) { out->Set("PresetAddSelected"); }

void WFPUndoRemSelected::Undo() {
  if (Live(mgr, serial)) mgr->selection.InsertAt(position, entry);
}
void WFPUndoRemSelected::Redo() {
  if (Live(mgr, serial)) mgr->selection.RemoveAt(position);
}
void WFPUndoRemSelected::GetName(Str* out) { out->Set("PresetRemSelected"); }

void WFPUndoClearSelected::Undo() {
  if (Live(mgr, serial)) mgr->selection = copy;
}
void WFPUndoClearSelected::Redo() {
  if (Live(mgr, serial)) mgr->selection.Clear();
}
void WFPUndoClearSelected::GetName(Str* out) { out->Set("PresetClearSelected"); }

void WFPUndoSelectedValues::Undo() {
  if (!Live(mgr, serial)) return;
  // The state after the change is captured at undo time, since the record was made before the
  // change. Redo therefore relies on an earlier Undo.
  uidAfter = mgr->valuesPresetUid;
  after = mgr->valueSelection;
  mgr->valuesPresetUid = uidBefore;
  mgr->valueSelection = before;
}
void WFPUndoSelectedValues::Redo() {
  if (!Live(mgr, serial)) return;
  mgr->valuesPresetUid = uidAfter;
  mgr->valueSelection = after;
}
void WFPUndoSelectedValues::GetName(Str* out) { out->Set("PresetSelectedValues"); }
