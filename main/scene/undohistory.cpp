// Dialog undo scopes, branching undo and the history limits. The branch
// chooser's dialog is in branchdlg.cpp.
#include "scene/undohistory.h"

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/crashtrail.h"
#include "core/base/errorlog.h"
#include "core/undo_pvt.h"
#include "prefs/wfprefs.h"
#include "scene/scene.h"

int MultiStepRedo = 0;

const char kCantDeleteCurrentBranch[] =
    "You can't delete the *current* branch. If you really want to do that, switch to a "
    "different branch, then delete this one.";
const char kDeleteBranchQuestion[] =
    "Delete the selected branch? You won't be able to redo into it later. This operation "
    "cannot be undone.";
const char kBranchingQuestion[] =
    "Enable branching undo capability? If on, when you make a change after some UNDOs, a "
    "branch is created so you can try different possibilities. If off, the undone actions "
    "are lost and can't be restored.";

namespace {
BranchChooser gChooser = nullptr;

BranchPoint* AsBranchPoint(IUndo* step) { return dynamic_cast<BranchPoint*>(step); }

void DeleteBranchList(UndoList* branch) { delete branch; }
}  // namespace

BranchChooser SetBranchChooser(BranchChooser chooser) {
  BranchChooser previous = gChooser;
  gChooser = chooser;
  return previous;
}

// ------------------------------------------------------------ BranchPoint

BranchPoint::~BranchPoint() { DeleteBranch(-1); }

void BranchPoint::DeleteBranch(int index) {
  if (index < 0) {
    for (int i = 0; i < branches.Count(); i++) DeleteBranchList(branches[i]);
    branches.Clear();
    return;
  }
  DeleteBranchList(branches[index]);
  branches.RemoveAt(index);
}

void BranchPoint::Undo() {
  DebugLog("BranchPoint::Undo, scene from %s to %s\n", scene->branchName.Text(), oldName.Text());
  scene->branchName = oldName;
}

void BranchPoint::GetName(Str* out) { out->Printf("(%d-way branch)", branches.Count() + 1); }

int64_t BranchPoint::Size() {
  int64_t total = 0;
  for (int i = 0; i < branches.Count(); i++) total += branches[i]->TotalSize();
  return total;
}

// Scene::Redo has already put the point at the end of undoable; redoable
// holds the current line after it.
void BranchPoint::Redo() {
  DebugLog("Branchpoint Redo, %d-way, oldname %s, newname %s, scn %s\n", branches.Count(),
           oldName.Text(), newName.Text(), scene->branchName.Text());
  scene->branchName = newName;
  if (branches.Count() == 0 || MultiStepRedo > 0) return;

  BranchChoice choice{this, -1, PrefInt(kPrefBranchToLeaf)};
  // Without a chooser (no user interface) the current line is redone, as
  // it would be without branching.
  if (gChooser)
    gChooser(&choice);
  else
    choice.selected = branches.Count();
  DebugLog("User selected branch %d\n", choice.selected);
  int n = branches.Count();
  int s = choice.selected;
  if (s >= 0 && s < n) {
    UndoList* current = new UndoList;
    current->name = scene->branchName;
    current->TakeAll(&scene->redoable);
    branches.Add(current);
    newName = branches[s]->name;
    scene->branchName = newName;
    scene->redoable.TakeAll(branches[s]);
    DeleteBranch(s);
  } else if (s == n) {
    newName = scene->branchName;
  } else {
    // "Leave undone": the point counts as redone, the line stays redoable.
    newName = scene->branchName;
    return;
  }
  DebugLog("newName now %s, scene %s\n", newName.Text(), scene->branchName.Text());

  // Only the redo that reached the point counts as a change.
  MultiStepRedo = choice.toLeaf;
  while (scene->redoable.Count() > 0) {
    IUndo* step = scene->redoable.Remove(0);
    scene->undoable.Add(step);
    step->Redo();
  }
  MultiStepRedo = 0;
}

// ------------------------------------------------------------ texts

void DescribeBranch(const UndoList* branch, Str* out) {
  if (!branch->name.IsEmpty()) {
    *out = branch->name;
    return;
  }
  int c = branch->Count();
  if (c == 0) {
    out->Set("(no undo items?)");
    return;
  }
  Str first;
  (*branch)[0]->GetName(&first);
  if (c == 1)
    *out = first;
  else
    out->Printf("%s + %d more", first.Text(), c - 1);
}

void DescribeBranchTip(const UndoList* branch, Str* out) {
  int head = PrefInt(kPrefBranchDescHead);
  int tail = PrefInt(kPrefBranchDescTail);
  int c = branch->Count();
  out->Empty();
  bool gapWritten = false;
  for (int i = 0; i < c; i++) {
    if (i < head || i >= c - tail) {
      Str name;
      (*branch)[i]->GetName(&name);
      out->AppendStr(name);
      AppendUndoSizeText(out, (*branch)[i]->Size());
      out->Append("\r\n");
    } else if (!gapWritten) {
      out->Append("...\r\n");
      gapWritten = true;
    }
  }
  if (out->Len() > 0) out->SetMidC(out->Text(), 0, out->Len() - 1);
}

bool BranchListEntry(BranchPoint* point, int i, Str* out) {
  int n = point->branches.Count();
  if (i < 0 || i > n + 1) return false;
  if (i < n) {
    DescribeBranch(point->branches[i], out);
    int64_t size = point->branches[i]->TotalSize();
    if (size > 1000 * kUndoMegabyte)
      out->AppendPrintf(" (%.1fGb)", static_cast<double>(size) / (1000.0 * kUndoMegabyte));
    else if (size > 10 * kUndoMegabyte)
      out->AppendPrintf(" (%.0fMb)", static_cast<double>(size) / kUndoMegabyte);
    else if (size > kUndoMegabyte)
      out->AppendPrintf(" (%.1fMb)", static_cast<double>(size) / kUndoMegabyte);
    return true;
  }
  Str current = point->scene->branchName;
  if (current.IsEmpty()) DescribeBranch(&point->scene->redoable, &current);
  out->Printf(i == n ? "Redo current: %s" : "Leave undone: %s", current.Text());
  return true;
}

// ------------------------------------------------------------ scopes

namespace {
void ScopeBreadcrumb(Scene* s, const char* tag) {
  Str crumb;
  crumb.Printf("%s: holding %d depth %d dlgstart %d undoable count %d", tag, s->holding,
               s->dlgStack.Count(), s->dlgstart, s->undoable.Count());
  AddBreadcrumb(crumb.Text(), 0);
}

void PopScope(Scene* s) {
  int top = s->dlgStack.Count() - 1;
  s->mondoDepth = s->dlgStack[top].mondoDepth;
  s->dlgstart = s->dlgStack[top].dlgstart;
  s->dlgStack.RemoveAt(top);
}
}  // namespace

void Scene::DlgStart(const char* tag) {
  UndoGuard g(this);
  ScopeBreadcrumb(this, tag);
  UNDO_ASSERT(g, !holding);
  NoteBranchPoint();
  int saved = dlgstart;
  if (dlgStack.Count() != 0 && dlgstart < 0) {
    CaptureCrashEvent("DlgStackError", "dlgstart < 0 with non-empty dlgStack");
    saved = 0;
  }
  dlgStack.Add(DlgLevel{mondoDepth, saved, unsavedChanges});
  dlgstart = undoable.Count();
  // Recorded even when the enclosing level discards records.
  mondoDepth = 0;
  redoable.DeleteAll();
}

void Scene::DlgAccept(const char* label, const char* tag) {
  UndoGuard g(this);
  ScopeBreadcrumb(this, tag);
  UNDO_ASSERT(g, !holding && dlgstart >= 0);
  if (undoable.Count() > dlgstart) {
    UndoList steps;
    for (int i = dlgstart; i < undoable.Count(); i++) {
      IUndo* step = undoable[i];
      // The alternatives inside the dialog's step can never be reached.
      if (BranchPoint* point = AsBranchPoint(step)) point->DeleteBranch(-1);
      steps.Add(step);
    }
    undoable.records.SetCount(dlgstart);
    AcceptUnit* unit = new AcceptUnit(label, &steps);
    if (dlgStack[dlgStack.Count() - 1].mondoDepth > 0)
      delete unit;
    else
      undoable.Add(unit);
  }
  redoable.DeleteAll();
  PopScope(this);
}

int Scene::UnsavedChangesOutsideDialogs() const {
  int changes = unsavedChanges;
  for (int i = 0; i < dlgStack.Count(); ++i) changes = std::min(changes, dlgStack[i].unsavedChanges);
  return changes;
}

void Scene::DlgCancel(const char* tag) {
  UndoGuard g(this);
  ScopeBreadcrumb(this, tag);
  int duc = dlgStack.Count() - 1;
  UNDO_ASSERT(g, !holding && dlgstart >= 0 && duc >= 0);
  // Steps undone inside the scope were recorded on top of the steps removed
  // here; once those are gone, redoing them would touch what no longer
  // exists. Only when nothing is removed do they stay redoable.
  if (undoable.Count() > dlgstart) redoable.DeleteAll();
  while (undoable.Count() > dlgstart) {
    IUndo* step = undoable.Remove(undoable.Count() - 1);
    step->Undo();
    delete step;
  }
  // The steps the scope counted are gone with it; a save inside the scope
  // (which counted them as saved) is left as it is.
  if (unsavedChanges > dlgStack[duc].unsavedChanges) unsavedChanges = dlgStack[duc].unsavedChanges;
  PopScope(this);
}

void Scene::NoteBranchPoint() {
  UndoGuard g(this);
  if (!PrefInt(kPrefUndoBranching) || redoable.Count() == 0) return;
  BranchPoint* point = undoable.Count() ? AsBranchPoint(undoable.Last()) : nullptr;
  const char* format;
  if (point) {
    format = "Potential Branch Point: merging to tail of undo, %d-way, %s scn %s\n";
  } else if ((point = AsBranchPoint(redoable[0])) != nullptr) {
    undoable.Add(redoable.Remove(0));
    format = "Potential Branch Point: merging to head of redo, %d-way, %s scn %s\n";
  } else {
    point = new BranchPoint(this);
    point->oldName = branchName;
    undoable.Add(point);
    format = "Potential Branch Point: new %d-way branch point, %s scn %s\n";
  }
  DebugLog(format, point->branches.Count(), point->newName.Text(), branchName.Text());
  UndoList* branch = new UndoList;
  branch->name = point->newName;
  branch->TakeAll(&redoable);
  point->branches.Add(branch);
  point->newName.Empty();
  branchName.Empty();
}

// ------------------------------------------------------------ limits

void Scene::TrimUndo() {
  UndoGuard g(this);
  if (dlgstart >= 0) return;
  TrimUndoSteps(&undoable, ReadUndoLimits(PrefInt));
}

int Scene::DropOldestUndo() {
  // Called by the out-of-memory handler from any thread. The wait is
  // bounded: the main thread could itself be blocked on the allocator's
  // lock that this thread holds, and giving up lets the handler go on.
  // Polled with try_lock rather than a timed lock, which the thread
  // sanitizer of this tool chain cannot follow; this path is rare.
  std::unique_lock<std::recursive_mutex> lock(undoLock, std::defer_lock);
  for (int tries = 0; !lock.try_lock(); tries++) {
    if (tries == 2000) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // An allocation inside an undo operation of this thread: the operation
  // may hold the oldest step.
  if (undoBusy > 0) return 0;
  if (dlgstart >= 0 || undoable.Count() == 0) return 0;
  undoable.DeleteFirst();
  return 1;
}

// ------------------------------------------------------------ menus

void Scene::UndoSteps(int k) {
  UndoGuard g(this);
  for (int i = 0; i < k; i++) Undo(0);
  // Never end just before a branch point: redo the point, which shows the
  // chooser when it has stored branches.
  if (redoable.Count() > 0 && AsBranchPoint(redoable[0])) {
    IUndo* point = redoable.Remove(0);
    undoable.Add(point);
    point->Redo();
    unsavedChanges++;
    revision++;
  }
}

void Scene::RedoSteps(int k) {
  UndoGuard g(this);
  MultiStepRedo++;
  for (int i = 0; i < k && redoable.Count() > 0; i++) {
    IUndo* step = redoable.Remove(0);
    undoable.Add(step);
    step->Redo();
    unsavedChanges++;
    revision++;
  }
  MultiStepRedo--;
}
