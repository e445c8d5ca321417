// Tracker selection: field 12 of each row, with a cached list of the active
// object's selected trackers that is rebuilt lazily after any change. Each
// change puts a record in the hold that marks the list stale again when the
// hold is undone or redone.
#include <cstring>

#include "core/undo.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Restores no flags itself; in both directions it only makes the next reader rebuild the list. The
// accessor is not owned and has to outlive the record.
class ReloadSelectionUndo : public IUndo {
public:
  explicit ReloadSelectionUndo(TrackerAccess* owner) : owner(owner) {}
  void Undo() override { owner->dirty = 1; }
  void Redo() override { owner->dirty = 1; }
  void GetName(Str* out) override { *out = "ReloadSelectionUndo"; }
  int64_t Size() override { return 16; }

private:
  TrackerAccess* owner;
};

}  // namespace

// Keeps the order of the active object's tracker list, not row order. Selected trackers of other
// objects are left out, as are entries outside the table or without an integer flag.
void TrackerAccess::RefreshSelection() {
  Scene* db = Db();
  selected.Clear();
  const int rows = TrackerCount();
  Tab<int> list;
  ActiveObjectTrackers(&list);
  for (int t : list) {
    if (t >= 0 && t < rows && db->GetSafeType(A_TRACKER, t, TrkF::Selected) == DT_INT &&
        db->GetInt(A_TRACKER, t, TrkF::Selected))
      selected.Add(t);
  }
  dirty = 0;
}

int TrackerAccess::SelectedCount() {
  if (dirty) RefreshSelection();
  return selected.Count();
}

// A pending rebuild can change the list's length, so i must be below what SelectedCount returns
// now, not below an earlier count.
int TrackerAccess::GetSelected(int i) {
  if (dirty) RefreshSelection();
  return selected[i];
}

void TrackerAccess::SelectionChanged() {
  ++SelectionSerial;
  dirty = 1;
  Scene* db = Db();
  // A record is put only while a hold is open, because it has to be undone together with the flag
  // changes of that hold.
  if (db->holding || db->mondoDepth > 0) db->Put(new ReloadSelectionUndo(this));
}

namespace {
// Selecting a tracker ends the scene's single-item selection.
bool ClearSingleSelection(Scene* db) {
  // A negative kind means there is no single selection. Returning false spares the writes and the
  // caller's extra serial step.
  if (db->GetInt(A_SCENE, ScnF::SelectionKind) < 0) return false;
  db->SetInt(-1, A_SCENE, ScnF::SelectionKind);
  db->SetInt(-1, A_SCENE, ScnF::SelectionRow);
  return true;
}
}  // namespace

// The serial rises by one, or by two if a single selection ended, so compare serials for a
// difference and not for a fixed step.
void TrackerAccess::SetSelected(int t, int on) {
  Scene* db = Db();
  db->SetInt(on, A_TRACKER, t, TrkF::Selected);
  if (ClearSingleSelection(db)) ++SelectionSerial;
  SelectionChanged();
}

void TrackerAccess::ActiveObjectTrackers(Tab<int>* out) {
  Scene* db = Db();
  out->Clear();
  const int obj = Q()->activeObject.row;
  // With no active object the list comes back empty, and the callers' loops do nothing.
  const int n = obj >= 0 ? db->GetSafeCount(A_OBJ, obj, ObjF::Trackers) : 0;
  for (int i = 0; i < n; ++i) out->Add(db->GetInt(A_OBJ, obj, ObjF::Trackers, i));
}

// Clears flags only on the active object's trackers, then empties the multiple and single
// selections. Rows already unselected are not written.
void TrackerAccess::DeselectAll() {
  Scene* db = Db();
  Tab<int> list;
  ActiveObjectTrackers(&list);
  for (int t : list)
    if (db->GetInt(A_TRACKER, t, TrkF::Selected)) db->SetInt(0, A_TRACKER, t, TrkF::Selected);
  ++SelectionSerial;
  int multi = db->GetSafeCount(A_SCENE, ScnF::MultiSelection);
  if (multi > 0) db->Delete(multi, A_SCENE, ScnF::MultiSelection, 0);
  if (ClearSingleSelection(db)) ++SelectionSerial;
  SelectionChanged();
}

void TrackerAccess::InvertSelection() {
  Scene* db = Db();
  Tab<int> list;
  ActiveObjectTrackers(&list);
  for (int t : list) db->SetInt(db->GetInt(A_TRACKER, t, TrkF::Selected) ? 0 : 1, A_TRACKER, t, TrkF::Selected);
  if (ClearSingleSelection(db)) ++SelectionSerial;
  SelectionChanged();
}

// Derives the lists from each row's owner. All lists are emptied first, or old entries would stay
// beside the new ones. Owners 0, 1, 0 give object 0 the rows 0 and 2, and object 1 the row 1.
void TrackerAccess::RebuildObjectTrackerLists() {
  Scene* db = Db();
  const int objs = db->GetSafeCount(A_OBJ);
  for (int o = 0; o < objs; ++o) {
    int n = db->GetSafeCount(A_OBJ, o, ObjF::Trackers);
    if (n > 0) db->Delete(n, A_OBJ, o, ObjF::Trackers, 0);
  }
  const int rows = TrackerCount();
  for (int t = 0; t < rows; ++t) {
    int h = db->GetInt(A_TRACKER, t, TrkF::Owner);
    // Writing at an index equal to the count appends. A row whose owner is out of range joins no
    // list.
    if (h >= 0 && h < objs) db->SetInt(t, A_OBJ, h, ObjF::Trackers, db->GetSafeCount(A_OBJ, h, ObjF::Trackers));
  }
}

namespace {
bool NamesMatch(const Str& a, const Str& b) {
  // The first character is ignored when both names have at least two, so "L01" matches "R01".
  // Shorter names are compared whole, as nothing would be left to tell them apart.
  if (a.Len() >= 2 && b.Len() >= 2) return std::strcmp(a.Text() + 1, b.Text() + 1) == 0;
  return std::strcmp(a.Text(), b.Text()) == 0;
}
}  // namespace

// Links each selected tracker to the first row, in table order, that matches by name and belongs
// to another object. Returns how many found no partner; if there are any, they alone remain
// selected, otherwise the selection is untouched.
int TrackerAccess::CrossLinkByName() {
  Scene* db = Db();
  RefreshSelection();
  const int active = Q()->activeObject.row;
  const int activeMode = db->GetInt(A_OBJ, active, ObjF::SolverMode);
  const int rows = TrackerCount();
  Tab<int> chosen = selected, unmatched;
  Str name, other;
  for (int k = 0; k < chosen.Count(); ++k) {
    const int s = chosen[k];
    db->GetString(&name, A_TRACKER, s, TrkF::Name);
    int match = -1;
    for (int i = 0; i < rows && match < 0; ++i) {
      int h = db->GetInt(A_TRACKER, i, TrkF::Owner);
      if (h == active) continue;
      int mode = db->GetInt(A_OBJ, h, ObjF::SolverMode);
      if (mode == 7 || (mode == 6 && activeMode == 6)) continue;
      db->GetString(&other, A_TRACKER, i, TrkF::Name);
      if (NamesMatch(name, other)) match = i;
    }
    if (match < 0) {
      unmatched.Add(s);
      continue;
    }
    db->SetInt(match, A_TRACKER, s, TrkF::Opposite);
    // Replaces the low four lock bits with 7 and keeps the higher ones: 42 becomes 32 + 7 = 39.
    // IsLinked needs one of these bits set besides the opposite row.
    db->SetInt((db->GetInt(A_TRACKER, s, TrkF::AxisLocks) & ~15) | 7, A_TRACKER, s, TrkF::AxisLocks);
  }
  if (unmatched.Count() > 0) {
    DeselectAll();
    for (int i = 0; i < unmatched.Count(); ++i) SetSelected(unmatched[i], 1);
  }
  return unmatched.Count();
}

// A field that is not stored as an integer counts as 0, or as no opposite. A true result
// guarantees an opposite of 0 or more, which is why callers check only the upper bound.
bool TrackerAccess::IsLinked(int t) {
  Scene* db = Db();
  auto get = [&](int field) { return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0; };
  return db->GetSafeType(A_TRACKER, t, TrkF::Opposite) == DT_INT && db->GetInt(A_TRACKER, t, TrkF::Opposite) >= 0 &&
         (get(TrkF::AxisLocks) & 15) != 0;
}

// Mode 0 copies the selection out. Other modes take list as input, rows of a formerly active
// object, and move the selection to their linked partners in the active one; list itself is not
// rewritten.
void TrackerAccess::GetSelectedList(Tab<int>* list, int mode) {
  if (dirty) RefreshSelection();
  if (mode == 0) {
    *list = selected;
    return;
  }
  Scene* db = Db();
  const int active = Q()->activeObject.row;
  const int rows = TrackerCount();
  if (list->Count() == 0 || ((*list)[0] < rows && db->GetInt(A_TRACKER, (*list)[0], TrkF::Owner) == active)) return;
  Tab<uint8_t> flagged;
  flagged.SetCount(rows);
  for (int i = 0; i < rows; ++i) flagged[i] = 0;
  Tab<int> result;
  for (int p : *list) {
    if (p < 0 || p >= rows) continue;
    flagged[p] = 1;
    if (IsLinked(p)) {
      int q = db->GetInt(A_TRACKER, p, TrkF::Opposite);
      if (q < rows && db->GetInt(A_TRACKER, q, TrkF::Owner) == active) result.Add(q);
    }
  }
  // The link may be stored on either side, so rows of the active object that point at a listed row
  // are gathered too.
  for (int i = 0; i < rows; ++i) {
    if (db->GetInt(A_TRACKER, i, TrkF::Owner) != active || !IsLinked(i)) continue;
    int q = db->GetInt(A_TRACKER, i, TrkF::Opposite);
    if (q < rows && flagged[q]) result.Add(i);
  }
  for (int p : *list)
    if (p >= 0 && p < rows) SetSelected(p, 0);
  for (int r : result) SetSelected(r, 1);
}

void TrackerAccess::GetSelectedOfObject(int o, Tab<int>* out) {
  if (dirty) RefreshSelection();
  Scene* db = Db();
  const int active = Q()->activeObject.row;
  if (o == active) {
    *out = selected;
    return;
  }
  out->Clear();
  // Links are followed only between stereo partners; for an unrelated object the result stays
  // empty.
  if (Q()->GetStereoPartnerObj(ObjRef{o}).row != active) return;
  const int rows = TrackerCount();
  for (int s : selected) {
    if (!IsLinked(s)) continue;
    int q = db->GetInt(A_TRACKER, s, TrkF::Opposite);
    if (q < rows && db->GetInt(A_TRACKER, q, TrkF::Owner) == o) out->Add(q);
  }
  // Second direction: trackers of o that point at a selected one. A pair linked both ways is
  // therefore added twice.
  const int n = db->GetSafeCount(A_OBJ, o, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    int x = db->GetInt(A_OBJ, o, ObjF::Trackers, i);
    if (!IsLinked(x)) continue;
    int q = db->GetInt(A_TRACKER, x, TrkF::Opposite);
    for (int s : selected)
      if (s == q) out->Add(x);
  }
}

// Marks rows of other objects linked to the selection in either direction. The result counts
// links, not distinct rows: one pair linked both ways sets one flag but counts 2.
int TrackerAccess::FlagLinkedToSelection(Tab<uint8_t>* map) {
  if (dirty) RefreshSelection();
  Scene* db = Db();
  const int rows = TrackerCount();
  map->SetCount(rows);
  for (int i = 0; i < rows; ++i) (*map)[i] = 0;
  // Lets the second pass test whether an opposite is selected without searching the list for every
  // row.
  Tab<uint8_t> noted;
  noted.SetCount(rows);
  for (int i = 0; i < rows; ++i) noted[i] = 0;
  int count = 0;
  for (int s : selected) {
    noted[s] = 1;
    if (!IsLinked(s)) continue;
    int q = db->GetInt(A_TRACKER, s, TrkF::Opposite);
    if (q < rows && db->GetInt(A_TRACKER, q, TrkF::Owner) != db->GetInt(A_TRACKER, s, TrkF::Owner)) {
      (*map)[q] = 1;
      ++count;
    }
  }
  for (int i = 0; i < rows; ++i) {
    if (!IsLinked(i)) continue;
    int q = db->GetInt(A_TRACKER, i, TrkF::Opposite);
    if (q < rows && noted[q] && db->GetInt(A_TRACKER, i, TrkF::Owner) != db->GetInt(A_TRACKER, q, TrkF::Owner)) {
      (*map)[i] = 1;
      ++count;
    }
  }
  return count;
}
