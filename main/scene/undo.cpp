// The hold protocol of the scene and its whole-tree record (Mondo). The
// other records and their lists are in undolist.cpp.
#include "core/undo.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/alloc.h"
#include "core/base/fileutil.h"
#include "core/base/assert.h"
#include "core/base/crashtrail.h"
#include "core/undo_pvt.h"
#include "scene/nodetab.h"
#include "scene/scene.h"

Mondo::~Mondo() {
  QM_ASSERT(!nv || !ov);
  delete ov;
  delete nv;
}

void Mondo::Undo() {
  QM_ASSERT(!nv);
  nv = scene->root;
  scene->root = ov;
  ov = nullptr;
}

void Mondo::Redo() {
  QM_ASSERT(!ov);
  ov = scene->root;
  scene->root = nv;
  nv = nullptr;
}

void Mondo::GetName(Str* out) { out->Set("Mondo change"); }

int64_t Mondo::Size() {
  int64_t size = 32;
  if (ov) size += ov->MemSize();
  if (nv) size += nv->MemSize();
  return size;
}

// ------------------------------------------------------------ the scene

namespace {
// The scene the out-of-memory handler drops steps from: the first one made
// that is still alive (the process has one; tests make several in turn).
std::atomic<Scene*> gDropScene{nullptr};

int DropOldestUndoHook() {
  Scene* scene = gDropScene.load();
  return scene ? scene->DropOldestUndo() : 0;
}

// Deletes a record the way every list does, from the last to the first.
void UndoAndDeleteAll(UndoList* list) {
  list->UndoAll();
  list->DeleteAll();
}
}  // namespace

UndoGuard::UndoGuard(Scene* s) : scene(s), locked(true) {
  scene->undoLock.lock();
  scene->undoBusy++;
}

UndoGuard::~UndoGuard() { Release(); }

void UndoGuard::Release() {
  if (!locked) return;
  locked = false;
  scene->undoBusy--;
  scene->undoLock.unlock();
}

void UndoGuard::Fail(const char* expr, const char* file, int line) {
  // A worker's assertion is reported on the main thread, whose recovery
  // save cancels the open hold: it must find the undo state unlocked.
  Release();
  AssertFailAt(expr, file, line);
}

Scene::Scene() : root(new NodeTab) {
  Scene* none = nullptr;
  gDropScene.compare_exchange_strong(none, this);
  SetUndoDropHook(DropOldestUndoHook);
}

Scene::~Scene() {
  Scene* self = this;
  gDropScene.compare_exchange_strong(self, nullptr);
  std::lock_guard<std::recursive_mutex> lock(undoLock);
  delete root;
  root = nullptr;
  redoable.DeleteAll();
  pending.DeleteAll();
  undoable.DeleteAll();
}

void Scene::Begin(const char* tag) {
  UndoGuard g(this);
  AddBreadcrumb(tag, 0);
  UNDO_ASSERT(g, !holding);
  holding = 1;
}

void Scene::Continue(const char* label) {
  UndoGuard g(this);
  Str crumb;
  crumb.Printf("Continue: %s", label);
  AddBreadcrumb(crumb.Text(), 0);
  UNDO_ASSERT(g, !holding);
  // A step from before the innermost dialog scope is not reopened: the
  // scope's Cancel could no longer revert it.
  if (undoable.Count() == 0 || undoable.Count() == dlgstart) {
    Begin(QM_BEGIN_TAG);
    return;
  }
  // Steps still redoable were made on top of the last step. Reopening it
  // would leave them on a state that never existed: cancelled, the step is
  // gone from under them; accepted with branching on, they are filed as a
  // branch before the reopened step. The continued edit is a step of its
  // own instead.
  if (redoable.Count() > 0) {
    Begin(QM_BEGIN_TAG);
    return;
  }
  Str last;
  undoable.Last()->GetName(&last);
  if (std::strcmp(last.Text(), label) != 0) {
    Begin(QM_BEGIN_TAG);
    return;
  }
  pending.Add(undoable.Remove(undoable.Count() - 1));
  holding = 1;
  if (unsavedChanges > 0) unsavedChanges--;
}

void Scene::Put(IUndo* record) {
  // Inside a whole-scene change a record is only dropped, and without the
  // lock: pool threads writing their own parts of the tree in one change
  // would otherwise queue here on every write. The depth changes only on
  // the thread that opens and closes the change, never while its pool runs.
  if (mondoDepth > 0) {
    delete record;
    return;
  }
  UndoGuard g(this);
  UNDO_ASSERT(g, holding);
  UNDO_ASSERT(g, !trap_put_recurse);
  trap_put_recurse = 1;
  pending.Add(record);
  trap_put_recurse = 0;
}

void Scene::SetSubStart() {
  UndoGuard g(this);
  UNDO_ASSERT(g, holding);
  substart = pending.Count();
}

int Scene::RevertToSubStart() {
  UndoGuard g(this);
  UNDO_ASSERT(g, substart >= 0);
  while (pending.Count() > substart) {
    IUndo* record = pending.Remove(pending.Count() - 1);
    record->Undo();
    delete record;
  }
  return substart;
}

namespace {
std::atomic<void (*)()> gNoteAccepted{nullptr};
std::atomic<void (*)()> gNoteCancelled{nullptr};

void NoteSelection() {
  if (auto note = gNoteAccepted.load()) note();
}
}  // namespace

void InstallHoldNotes(const HoldNotesHook& hook) {
  gNoteAccepted = hook.accepted;
  gNoteCancelled = hook.cancelled;
}

void Scene::Accept(const char* label) {
  UndoGuard g(this);
  Str crumb;
  crumb.Printf("Accept: %s", label);
  AddBreadcrumb(crumb.Text(), 0);
  UNDO_ASSERT(g, holding == 1);
  if (pending.Count() == 0) {
    holding = 0;
    substart = -1;
    return;
  }
  NoteBranchPoint();
  undoable.Add(new AcceptUnit(label, &pending));
  redoable.DeleteAll();
  unsavedChanges++;
  revision++;
  holding = 0;
  substart = -1;
  TrimUndo();
  NoteSelection();
}

void Scene::AcceptMerged(const char* label) {
  UndoGuard g(this);
  Str crumb;
  crumb.Printf("Accept Merged: %s", label);
  AddBreadcrumb(crumb.Text(), 0);
  UNDO_ASSERT(g, holding);
  if (pending.Count() == 0) {
    holding = 0;
    substart = -1;
    return;
  }
  NoteBranchPoint();
  undoable.Add(new AcceptUnit(label, &pending));
  redoable.DeleteAll();
  int n = undoable.Count();
  // Never merge with a step from before the innermost dialog scope: the
  // scope's Cancel reverts only what lies after its start.
  bool inScope = dlgstart < 0 || n - 2 >= dlgstart;
  Str previous;
  if (n >= 2 && inScope) undoable[n - 2]->GetName(&previous);
  if (n >= 2 && inScope && std::strcmp(previous.Text(), label) == 0) {
    IUndo* cdr = undoable.Remove(n - 1);
    undoable.records[n - 2] = new CarCdrUndo(undoable[n - 2], cdr);
  } else {
    unsavedChanges++;
  }
  holding = 0;
  substart = -1;
  revision++;
  TrimUndo();
  NoteSelection();
}

void Scene::Cancel() {
  UndoGuard g(this);
  AddBreadcrumb("Canceled undo", 0);
  UNDO_ASSERT(g, holding);
  UndoAndDeleteAll(&pending);
  holding = 0;
  substart = -1;
  if (auto note = gNoteCancelled.load()) note();
}

void Scene::MondoBegin() {
  UndoGuard g(this);
  AddBreadcrumb("MondoBegin", 0);
  UNDO_ASSERT(g, !holding);
  holding = 2;
  Mondo* record = new Mondo(this);
  NodeTab* copy = static_cast<NodeTab*>(root->Clone());
  record->ov = root;
  root = copy;
  pending.Add(record);
  mondoDepth++;
}

void Scene::MondoCancel() {
  UndoGuard g(this);
  AddBreadcrumb("MondoCancel", 0);
  UNDO_ASSERT(g, holding == 2);
  mondoDepth--;
  UndoAndDeleteAll(&pending);
  holding = 0;
  substart = -1;
}

void Scene::CancelOpenChange() {
  if (holding == 2)
    MondoCancel();
  else if (holding)
    Cancel();
}

void Scene::MondoAccept(const char* label) {
  UndoGuard g(this);
  Str crumb;
  crumb.Printf("MondoAccept: %s", label);
  AddBreadcrumb(crumb.Text(), 0);
  UNDO_ASSERT(g, holding == 2);
  mondoDepth--;
  NoteBranchPoint();
  undoable.Add(new AcceptUnit(label, &pending));
  redoable.DeleteAll();
  unsavedChanges++;
  holding = 0;
  substart = -1;
  revision++;
  TrimUndo();
}

void Scene::Undo(int uncount) {
  UndoGuard g(this);
  if (undoable.Count() == 0) return;
  if (dlgstart >= 0 && undoable.Count() <= dlgstart) return;
  IUndo* step = undoable.Remove(undoable.Count() - 1);
  step->Undo();
  redoable.records.InsertAt(0, step);
  unsavedChanges += uncount ? -1 : 1;
  revision++;
}

void Scene::Redo() {
  UndoGuard g(this);
  if (redoable.Count() == 0) return;
  IUndo* step = redoable.Remove(0);
  // In undoable before its Redo runs: a branch point relies on that.
  undoable.Add(step);
  step->Redo();
  unsavedChanges++;
  revision++;
}

void Scene::FlushUndo() {
  UndoGuard g(this);
  if (dlgStack.Count() != 0) {
    Str value;
    value.Printf("FlushUndo within Dialog: depth %d dlgstart %d undoable count %d",
                 dlgStack.Count(), dlgstart, undoable.Count());
    CaptureCrashEvent("DlgStackError", value.Text());
  }
  UNDO_ASSERT(g, !holding);
  undoable.DeleteAll();
  UNDO_ASSERT(g, pending.Count() == 0);
  redoable.DeleteAll();
  substart = -1;
  dlgstart = -1;
}

namespace {
bool DescribeStep(IUndo* step, Str* out) {
  Str name;
  step->GetName(&name);
  out->AppendStr(name);
  AppendUndoSizeText(out, step->Size());
  return true;
}
}  // namespace

bool Scene::DescribeUndo(Str* out, int n) {
  UndoGuard g(this);
  int count = undoable.Count();
  if (n < 0 || n >= count) return false;
  int idx = count - 1 - n;
  if (dlgstart >= 0 && idx < dlgstart) return false;
  return DescribeStep(undoable[idx], out);
}

bool Scene::DescribeRedo(Str* out, int n) {
  UndoGuard g(this);
  if (n < 0 || n >= redoable.Count()) return false;
  return DescribeStep(redoable[n], out);
}

void Scene::SetUndoSceneName(const char* name) {
  UndoGuard g(this);
  branchName.Set(name);
}

void Scene::DumpUndoLists(const char* path) {
  UndoGuard g(this);
  FILE* f = OpenPrivateDumpFile(path);
  if (!f) return;
  undoable.Dump(f, "Undoable");
  pending.Dump(f, "Pending");
  redoable.Dump(f, "Redoable");
  std::fclose(f);
}
