// Phase graph operations: edits of rows, inputs, root and selection; the
// walks over the inputs; the columns dropped when a shot, object or
// tracker goes.
#include "phase/phasegraph.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "phase/leafphase.h"
#include "phase/interface/phase.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"

// Phases refer to one another by unique id, and the code turns an id into a table row when it
// needs one, so rows can move without breaking a connection. A missing value, an unset input and
// id 0 all read as zero, which the lookup turns into row -1. The queries about chains, feeding and
// loops share one iterative walk that colours the rows it reaches. The selection and tracker lists
// share one binary search, so their ids must stay ascending. An edit of inputs clears the
// has-been-run flag of the edited phase alone; phases further down learn of it when their chain is
// walked. The graph itself lives entirely in the scene, with nothing cached here between calls.
const char kPhaseLoopMessage[] = "Phase graph has a loop";

namespace {

int Rows(QilScene* s) { return s->GetSafeCount(A_PHASE); }

// An element that is absent or of another type reads as 0, the same value as "no id", so callers
// need no separate test for a missing element.
int64_t LongAt(QilScene* s, int a0, int a1, int a2 = -1, int a3 = -1) {
  if (s->GetSafeType(a0, a1, a2, a3) != DT_LONG) return 0;
  int64_t v = 0;
  s->Get(DT_LONG, &v, sizeof v, a0, a1, a2, a3);
  return v;
}

int InputCount(QilScene* s, int row) { return s->GetSafeCount(A_PHASE, row, PhzF::Inputs); }
int64_t InputId(QilScene* s, int row, int j) { return LongAt(s, A_PHASE, row, PhzF::Inputs, j); }

bool HasBeenRun(QilScene* s, int row) {
  return s->GetSafeType(A_PHASE, row, PhzF::HasBeenRun) == DT_INT &&
         s->GetInt(A_PHASE, row, PhzF::HasBeenRun) != 0;
}

int64_t RootId(QilScene* s) { return LongAt(s, A_SCENE, ScnF::CurrentPhase); }

// The selection list (scene setting 73), made when asked for and missing.
bool HasSelectionList(QilScene* s) { return s->GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS; }

// Position of id in an ascending DT_LONG list at (a0, a1) or (a0, a1, a2):
// found, or where it goes.
int LowerBound(QilScene* s, int a0, int a1, int a2, int64_t id, bool* found) {
  auto at = [&](int i) { return a2 < 0 ? LongAt(s, a0, a1, i) : LongAt(s, a0, a1, a2, i); };
  const int n = s->GetSafeCount(a0, a1, a2);
  // Entries before lo are below id, and entries from hi on are not. With 10, 20, 30 and id 25, mid
  // 1 moves lo to 2, then mid 2 moves hi to 2: not found, and 2 is where it would be inserted.
  // Since the search goes left on equality, it ends on the first match.
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (at(mid) < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = lo < n && at(lo) == id;
  return lo;
}

// Depth first over the inputs from `start` (every row when start < 0), each
// row entered once, without recursion. colour: 0 new, 1 on the current
// path, 2 done. At the first loop it stops, leaving the loop's rows in
// `loop` (when given), and returns true.
bool WalkInputs(QilScene* s, int start, std::vector<char>* colour, std::vector<int>* loop) {
  const int n = Rows(s);
  // Sized to the table, so callers can index it by row afterwards; rows the walk did not reach
  // stay 0. With no phases it is empty.
  colour->assign(n, 0);
  struct Frame {
    int row, next;
  };
  std::vector<Frame> stack;
  for (int s0 = start < 0 ? 0 : start; s0 < n; ++s0) {
    if ((*colour)[s0] != 0) continue;
    stack.push_back({s0, 0});
    (*colour)[s0] = 1;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next >= InputCount(s, top.row)) {
        (*colour)[top.row] = 2;
        stack.pop_back();
        continue;
      }
      // The position moves on before anything is pushed: push_back may reallocate the stack and
      // leave `top` dangling, so `top` must not be used after it.
      const int r = GetInputRow(s, top.row, top.next++);
      // A finished row met again is a shared input, not a loop. If rows 1 and 2 both feed 3 and
      // row 0 feeds both, row 0 is already 2 on the second visit and is passed over.
      if (r < 0 || (*colour)[r] == 2) continue;
      if ((*colour)[r] == 1) {
        if (loop) {
          loop->clear();
          // The stack is exactly the current path, so the loop runs from r's frame to the top.
          // With path 5, 2, 7 and row 7 fed by 2, the loop is 2, 7; row 5 only leads into it. A
          // phase that feeds itself gives a loop of one row.
          auto it = std::find_if(stack.begin(), stack.end(), [r](const Frame& f) { return f.row == r; });
          for (; it != stack.end(); ++it) loop->push_back(it->row);
        }
        return true;
      }
      (*colour)[r] = 1;
      stack.push_back({r, 0});
    }
    // With a given start, one tree is the whole answer; going on would colour rows that do not
    // feed it.
    if (start >= 0) break;
  }
  return false;
}

void ClearRun(QilScene* s, int row) {
  if (HasBeenRun(s, row)) s->SetInt(0, A_PHASE, row, PhzF::HasBeenRun);
}

Point PointAt(QilScene* s, int row, int field) {
  Point p{0, 0};
  if (s->GetSafeType(A_PHASE, row, field) == DT_POINT) s->Get(DT_POINT, &p, sizeof p, A_PHASE, row, field);
  return p;
}

// Removes `id` from an ascending DT_LONG list of a phase, when it is there.
void RemoveFromIdList(QilScene* s, int row, int field, int64_t id) {
  if (s->GetSafeType(A_PHASE, row, field) != DT_LIS) return;
  bool found = false;
  const int at = LowerBound(s, A_PHASE, row, field, id, &found);
  if (found) s->Delete(1, A_PHASE, row, field, at);
}

// For every phase: the elements whose key field holds `id` lose their
// entries in each of `fields`. A row >= 0 examines only that element.
void ForgetColumn(QilScene* s, int row, int64_t id, int keyField, const std::vector<int>& fields) {
  for (int p = 0, n = Rows(s); p < n; ++p) {
    // A known row is also the element's index in each phase, so first and last are both that row;
    // otherwise the whole key column is searched.
    const int last = row >= 0 ? row : s->GetSafeCount(A_PHASE, p, keyField) - 1;
    const int first = row >= 0 ? row : 0;
    // Runs downwards because a deletion shifts the later elements, which have already been
    // examined.
    for (int j = last; j >= first; --j) {
      if (s->GetSafeType(A_PHASE, p, keyField, j) != DT_LONG || LongAt(s, A_PHASE, p, keyField, j) != id)
        continue;
      // Element j of each field belongs to the same key, so all of them lose j together or the
      // columns fall out of step. The lengths are checked field by field, since a column may be
      // shorter than the key column.
      for (int f : fields)
        if (s->GetSafeCount(A_PHASE, p, f) > j) s->Delete(1, A_PHASE, p, f, j);
    }
  }
}

// Both ends of a span are included: {3, 5}, {9, 9} gives 3, 4, 5, 9.
std::vector<int> FieldSpan(std::initializer_list<std::pair<int, int>> spans) {
  std::vector<int> out;
  for (auto [a, b] : spans)
    for (int f = a; f <= b; ++f) out.push_back(f);
  return out;
}

}  // namespace

int FindPhaseRow(QilScene* scene, int64_t id) {
  if (id == 0 || Rows(scene) == 0) return -1;
  // The search is binary, so it relies on the rows being in ascending order of unique id.
  return FindRowByRuid(scene, id, A_PHASE, PhzF::UniqueId);
}

Phase* GetPhaseObject(QilScene* scene, int row) {
  if (row < 0 || scene->GetSafeType(A_PHASE, row, PhzF::Kind) != DT_INT) return nullptr;
  return CreatePhaseOfKind(scene->GetInt(A_PHASE, row, PhzF::Kind), scene, row);
}

int DuplicatePhase(QilScene* scene, int row) {
  Str name;
  MakeNumberedName(scene, A_PHASE, PhzF::Name, "Phase", &name);
  const int newRow = Rows(scene);
  // The clone brings along the name, id, inputs and has-been-run flag of its source. Name and id
  // are replaced below; the inputs stay, so the copy is fed by the same phases, while nothing is
  // fed by the copy yet.
  scene->PutNode(scene->GetNode(A_PHASE, row)->Clone(), A_PHASE, newRow);
  scene->SetString(name.Text(), A_PHASE, newRow, PhzF::Name);
  const int64_t id = CurrentTimeStamp();
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, newRow, PhzF::UniqueId);
  return newRow;
}

void SetPhaseHasBeenRun(QilScene* scene, int row, bool run) {
  if (HasBeenRun(scene, row) != run) scene->SetInt(run ? 1 : 0, A_PHASE, row, PhzF::HasBeenRun);
}

void DeletePhase(QilScene* scene, int row) {
  // The id is read first and the row deleted last: clearing the selection looks up the id through
  // the row, and the loop over the other phases counts on unshifted row numbers.
  const int64_t id = GetPhaseUniqueID(scene, row);
  if (id != 0 && RootId(scene) == id) {
    const int64_t none = 0;
    scene->Set(DT_LONG, &none, sizeof none, A_SCENE, ScnF::CurrentPhase);
  }
  SetPhaseSelected(scene, row, false);
  const int64_t none = 0;
  for (int i = 0, n = Rows(scene); i < n; ++i) {
    if (i == row) continue;
    // Goes through all the inputs without stopping at a match, as one phase may be connected to
    // several inputs of another.
    for (int j = 0, m = InputCount(scene, i); j < m; ++j) {
      if (InputId(scene, i, j) != id) continue;
      ClearRun(scene, i);
      scene->Set(DT_LONG, &none, sizeof none, A_PHASE, i, PhzF::Inputs, j);
    }
  }
  scene->Delete(1, A_PHASE, row);
}

int64_t GetPhaseUniqueID(QilScene* scene, int row) {
  return row < 0 ? 0 : LongAt(scene, A_PHASE, row, PhzF::UniqueId);
}

int GetRootPhase(QilScene* scene) { return FindPhaseRow(scene, RootId(scene)); }

void SetRootPhase(QilScene* scene, int row) {
  // A negative row yields id 0, which GetRootPhase then reports as -1.
  const int64_t id = GetPhaseUniqueID(scene, row);
  scene->Set(DT_LONG, &id, sizeof id, A_SCENE, ScnF::CurrentPhase);
}

void SetPhaseSelected(QilScene* scene, int row, bool on) {
  const int64_t id = GetPhaseUniqueID(scene, row);
  if (id == 0) return;
  bool found = false;
  const int at = HasSelectionList(scene) ? LowerBound(scene, A_SCENE, ScnF::RootPhases, -1, id, &found) : 0;
  // Already in the wanted state, so nothing is written. Past this point `at` is the entry to
  // remove or the place that keeps the ids ascending.
  if (found == on) return;
  if (!on) {
    scene->Delete(1, A_SCENE, ScnF::RootPhases, at);
    return;
  }
  if (!HasSelectionList(scene)) {
    const int64_t none = 0;
    scene->NewList(DT_LONG, &none, sizeof none, A_SCENE, ScnF::RootPhases);
  }
  scene->Insert(1, A_SCENE, ScnF::RootPhases, at);
  scene->Set(DT_LONG, &id, sizeof id, A_SCENE, ScnF::RootPhases, at);
}

void ClearPhaseSelection(QilScene* scene) {
  const int n = HasSelectionList(scene) ? scene->GetCount(A_SCENE, ScnF::RootPhases) : 0;
  if (n > 0) scene->Delete(n, A_SCENE, ScnF::RootPhases, 0);
}

bool IsPhaseSelected(QilScene* scene, int row) {
  const int64_t id = GetPhaseUniqueID(scene, row);
  bool found = false;
  if (id != 0 && HasSelectionList(scene)) LowerBound(scene, A_SCENE, ScnF::RootPhases, -1, id, &found);
  return found;
}

int GetSelectedPhase(QilScene* scene, int i) {
  if (!HasSelectionList(scene) || i < 0 || i >= scene->GetCount(A_SCENE, ScnF::RootPhases)) return -1;
  return FindPhaseRow(scene, LongAt(scene, A_SCENE, ScnF::RootPhases, i));
}

void ConnectPhaseInput(QilScene* scene, int row, int j, int64_t id) {
  // Only this row's flag is cleared. Phases fed by it keep theirs, but IsPhaseChainRun answers
  // false for them because it looks at the rows upstream too.
  ClearRun(scene, row);
  if (scene->GetSafeType(A_PHASE, row, PhzF::Inputs) != DT_NOD) scene->NewNodeTab(A_PHASE, row, PhzF::Inputs);
  const int64_t none = 0;
  // Fills the gap with unconnected inputs: with one input present and j = 3, inputs 1 and 2 become
  // 0 and the id goes into 3.
  for (int k = InputCount(scene, row); k < j; ++k)
    scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Inputs, k);
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Inputs, j);
}

void DisconnectPhaseInput(QilScene* scene, int row, int j) {
  ClearRun(scene, row);
  if (j >= 0 && j < InputCount(scene, row)) scene->Delete(1, A_PHASE, row, PhzF::Inputs, j);
}

int GetInputRow(QilScene* scene, int row, int j) {
  if (row < 0 || j < 0 || j >= InputCount(scene, row)) return -1;
  return FindPhaseRow(scene, InputId(scene, row, j));
}

Phase* GetInputPhase(QilScene* scene, int row, int j) {
  const int r = GetInputRow(scene, row, j);
  if (r < 0) return new LeafPhase(scene);
  return GetPhaseObject(scene, r);
}

bool IsPhaseChainRun(QilScene* scene, int row) {
  if (row < 0 || !HasBeenRun(scene, row)) return false;
  std::vector<char> colour;
  // After a walk without a loop, the coloured rows are exactly this row and those upstream of it.
  // Phases elsewhere in the graph may be unrun without affecting the answer.
  if (WalkInputs(scene, row, &colour, nullptr)) return false;
  for (int r = 0; r < static_cast<int>(colour.size()); ++r)
    if (colour[r] && !HasBeenRun(scene, r)) return false;
  return true;
}

bool PhaseFeedsRoot(QilScene* scene, int row) {
  const int root = GetRootPhase(scene);
  if (row < 0 || root < 0) return false;
  if (row == root) return true;
  // Everything upstream of the root, each row once; a loop there ends the
  // walk early, so the rows it did not reach count as not feeding.
  std::vector<char> colour;
  WalkInputs(scene, root, &colour, nullptr);
  return row < static_cast<int>(colour.size()) && colour[row] != 0;
}

bool PhaseGraphHasCycle(QilScene* scene) {
  std::vector<char> colour;
  return WalkInputs(scene, -1, &colour, nullptr);
}

void FindPhaseLoop(QilScene* scene, Tab<int>* rows) {
  rows->SetCount(0);
  std::vector<char> colour;
  std::vector<int> loop;
  if (!WalkInputs(scene, -1, &colour, &loop)) return;
  for (int r : loop) rows->Append(r);
}

void SetPhaseName(QilScene* scene, int row, const char* name) {
  scene->SetString(name, A_PHASE, row, PhzF::Name);
}

Point GetPhasePosition(QilScene* scene, int row) { return PointAt(scene, row, PhzF::Position); }
Point GetPhaseSize(QilScene* scene, int row) { return PointAt(scene, row, PhzF::Size); }

int FindOverlappingPhase(QilScene* scene, const Point* pos, const Point* size, int skipRow) {
  // Puts the ends in order, since a size may be negative: a = 5 with d = -2 covers 3 to 5, and so
  // touches a box that starts at 5.
  auto span = [](double a, double d, double* lo, double* hi) {
    *lo = std::min(a, a + d);
    *hi = std::max(a, a + d);
  };
  double x0, x1, y0, y1;
  span(pos->x, size->x, &x0, &x1);
  span(pos->y, size->y, &y0, &y1);
  for (int r = 0, n = Rows(scene); r < n; ++r) {
    if (r == skipRow) continue;
    const Point p = GetPhasePosition(scene, r), d = GetPhaseSize(scene, r);
    double a0, a1, b0, b1;
    span(p.x, d.x, &a0, &a1);
    span(p.y, d.y, &b0, &b1);
    if (a0 <= x1 && x0 <= a1 && b0 <= y1 && y0 <= b1) return r;
  }
  return -1;
}

void GetKindTitle(int kind, Str* out) {
  out->Empty();
  // A throwaway phase without scene or row supplies the title, so a kind's maker and its GetTitle
  // must work with a null scene and row -1.
  std::unique_ptr<Phase> p(CreatePhaseOfKind(kind, nullptr, -1));
  if (p) p->GetTitle(out);
}

void GetPhaseDescription(QilScene* scene, int row, Str* out) {
  out->Empty();
  if (row < 0 || scene->GetSafeType(A_PHASE, row, PhzF::Kind) != DT_INT) return;
  // Made without the scene, so the description depends on the kind and not on this row's settings.
  std::unique_ptr<Phase> p(CreatePhaseOfKind(scene->GetInt(A_PHASE, row, PhzF::Kind), nullptr, -1));
  if (p) p->GetDescription(out);
}

// The stereo weight channels (48-53) are per shot like the values, so they
// go with them: left behind, the next shot would read the deleted one's.
void ForgetShotInPhases(QilScene* scene, int shot, int64_t id) {
  if (shot >= 0) id = LongAt(scene, A_SHOT, shot, ShotF::UniqueId);
  // Built on the first call and deliberately never destroyed, so it stays usable during shutdown.
  // The key field is part of the first span, so the key goes along with its values.
  static const auto& kFields =
      *new std::vector<int>(FieldSpan({{PhzF::ShotKey, PhzF::ShotBiasTime},
                                       {PhzF::ShotStereo0, PhzF::ShotStereo0 + 5},
                                       {PhzF::ShotStereoWeight0, PhzF::ShotStereoWeight0 + 5}}));
  ForgetColumn(scene, shot, id, PhzF::ShotKey, kFields);
}

void ForgetObjectInPhases(QilScene* scene, const ObjRef* obj, int64_t id) {
  const int row = obj ? obj->row : -1;
  // For a known row the id comes from the object table and replaces the argument, which is why
  // this must run before the object's row is deleted.
  if (row >= 0) id = LongAt(scene, A_OBJ, row, ObjF::UniqueId);
  static const auto& kFields = *new std::vector<int>(
      FieldSpan({{PhzF::ObjKey, PhzF::ObjAnaDist}, {PhzF::ObjAdvParm0, PhzF::ObjAdvParmLast}}));
  ForgetColumn(scene, row, id, PhzF::ObjKey, kFields);
}

void ForgetTrackerInPhases(QilScene* scene, const int* trk, int64_t id) {
  const int row = trk ? *trk : -1;
  if (row >= 0) id = LongAt(scene, A_TRACKER, row, TrkF::UniqueId);
  static const auto& kFields = *new std::vector<int>(FieldSpan({{PhzF::TrkKey, PhzF::TrkZwt}}));
  ForgetColumn(scene, row, id, PhzF::TrkKey, kFields);
  // These two fields hold bare tracker ids rather than a column per tracker, so they are searched
  // by id even when the tracker's row is known.
  for (int p = 0, n = Rows(scene); p < n; ++p) {
    RemoveFromIdList(scene, p, PhzF::TrackerList, id);
    RemoveFromIdList(scene, p, PhzF::Selection, id);
  }
}

bool ReportPhaseGraphLoop(QilScene* scene, const char* where) {
  Tab<int> loop;
  FindPhaseLoop(scene, &loop);
  if (loop.Count() == 0) return false;
  std::string names;
  for (int i = 0; i < loop.Count(); ++i) {
    // Each name is fed by the one to its right, and the first feeds the last: "A <- B <- C" means
    // C feeds B, B feeds A and A feeds C.
    Str name;
    scene->GetString(&name, A_PHASE, loop[i], PhzF::Name);
    names += (i ? " <- " : "") + std::string(name.Text());
  }
  Str msg;
  msg.Printf("%s: %s (%s). Its phases cannot be run until an input of the loop is disconnected.", where,
             kPhaseLoopMessage, names.c_str());
  DebugLog("%s\n", msg.Text());
  // The cast is unchecked, so the scene passed in has to be a SceneAccess.
  QilI* qi = static_cast<SceneAccess*>(scene)->Qil();
  // A batch job gets the text in the error log, if there is one, instead of a message box that
  // would hold it up until somebody answered.
  if (qi->batchJob) {
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, msg.Text());
  } else {
    MessageBox(qi->mainWindow, msg.Text(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
  }
  return true;
}
