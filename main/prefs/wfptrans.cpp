#include "prefs/wfptrans.h"

#include <cstring>

#include "core/base/assert.h"
#include "core/base/crashtrail.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "prefs/wfprefs.h"

namespace {

// The store's undo source as the Continue tags name it.
constexpr char kContinueEmptyTag[] = "Begin() at Main/wfpundo::63";
constexpr char kContinueOtherTag[] = "Begin() at Main/wfpundo::71";

#define WFP_CHECK(cond, text)                                  \
  do {                                                         \
    if (!(cond)) AssertFailAt(text, __FILE__, __LINE__);       \
  } while (0)

void NameOf(IUndo* step, Str* out) {
  out->Empty();
  step->GetName(out);
}

}  // namespace

WFPTransactions::WFPTransactions() { InitUndoState(); }

WFPTransactions::~WFPTransactions() { FreeUndoState(); }

void WFPTransactions::InitUndoState() {
  FreeUndoState();
  unsavedChanges = 0;
  noUndo = 0;
  holding = 0;
  substart = -1;
  dlgstart = -1;
  revision = 0;
}

void WFPTransactions::FreeUndoState() {
  pending.DeleteAll();
  undoable.DeleteAll();
  redoable.DeleteAll();
  savedRedo.DeleteAll();
}

bool WFPTransactions::HoldingHere() const {
  return holding && holder == std::this_thread::get_id();
}

bool WFPTransactions::MayCreate() const {
  if (holding) return holder == std::this_thread::get_id();
  return noUndo > 0;
}

void WFPTransactions::OpenHeld(const char* tag) {
  AddBreadcrumb(tag, 0);
  holding = 1;
  holder = std::this_thread::get_id();
}

void WFPTransactions::Begin(const char* tag) {
  AddBreadcrumb(tag, 0);
  transactionMutex.lock();
  WFP_CHECK(!holding, "!holding");
  holding = 1;
  holder = std::this_thread::get_id();
}

void WFPTransactions::Continue(const char* label) {
  Str crumb("Continue: ");
  crumb.Append(label);
  AddBreadcrumb(crumb, 0);
  transactionMutex.lock();
  WFP_CHECK(!holding, "!holding");
  if (undoable.Count() == 0) {
    OpenHeld(kContinueEmptyTag);
    return;
  }
  // A step from before the open dialog scope is not reopened: the scope's
  // Cancel reverts only what lies after its start, so it would keep the
  // change. Nor one with steps still redoable on top of it: cancelled, it
  // would be gone from under them.
  if ((dlgstart >= 0 && undoable.Count() <= dlgstart) || redoable.Count() > 0) {
    OpenHeld(kContinueOtherTag);
    return;
  }
  Str last;
  NameOf(undoable.Last(), &last);
  if (std::strcmp(last.Text(), label ? label : "") != 0) {
    OpenHeld(kContinueOtherTag);
    return;
  }
  // The step is reopened: it becomes the first record of the transaction,
  // so Cancel reverts it with the rest.
  pending.Add(undoable.Remove(undoable.Count() - 1));
  holding = 1;
  holder = std::this_thread::get_id();
  if (unsavedChanges > 0) unsavedChanges--;
}

void WFPTransactions::Put(IUndo* record) {
  if (noUndo > 0) {
    delete record;
    return;
  }
  WFP_CHECK(holding, "holding");
  if (record) pending.Add(record);
}

void WFPTransactions::SetSubStart() {
  WFP_CHECK(holding, "holding");
  substart = pending.Count();
}

void WFPTransactions::RevertToSubStart() {
  WFP_CHECK(substart >= 0, "substart >= 0");
  while (pending.Count() > substart) {
    IUndo* record = pending.Remove(pending.Count() - 1);
    record->Undo();
    delete record;
  }
}

void WFPTransactions::Accept(const char* label) {
  Str crumb("Accept: ");
  crumb.Append(label);
  AddBreadcrumb(crumb, 0);
  WFP_CHECK(holding == 1, "holding == 1");
  if (pending.Count() == 0) {
    holding = 0;
    substart = -1;
    transactionMutex.unlock();
    return;
  }
  // Steps from before the open scope that were undone inside it are set
  // aside, so that cancelling the scope can bring them back.
  // They go in front of those set aside before: the undos that freed them
  // came later and went further back, and savedRedo is in redo order.
  for (int at = 0; dlgstart >= 0 && undoable.Count() < dlgstart && redoable.Count() > 0; at++) {
    savedRedo.records.InsertAt(at, redoable.Remove(0));
    dlgstart--;
  }
  undoable.Add(new AcceptUnit(label, &pending));
  redoable.DeleteAll();
  unsavedChanges++;
  revision++;
  holding = 0;
  substart = -1;
  if (dlgstart < 0) TrimUndoSteps(&undoable, ReadUndoLimits(PrefInt));
  transactionMutex.unlock();
}

void WFPTransactions::Cancel() {
  AddBreadcrumb("Canceled wfpreset undo", 0);
  WFP_CHECK(holding, "holding");
  for (int i = pending.Count() - 1; i >= 0; --i) pending[i]->Undo();
  pending.DeleteAll();
  holding = 0;
  substart = -1;
  transactionMutex.unlock();
}

void WFPTransactions::DlgStart(const char*) {
  AddBreadcrumb("WFPDlgStart", 0);
  WFP_CHECK(!holding, "!holding");
  dlgstart = undoable.Count();
}

void WFPTransactions::DlgAccept(const char*, const char* tag) {
  Str crumb;
  crumb.Printf("WFP %s: holding %d dlgstart %d undoable count %d", tag ? tag : "", holding,
               dlgstart, undoable.Count());
  AddBreadcrumb(crumb, 0);
  WFP_CHECK(!holding && dlgstart >= 0, "!holding && dlgstart >= 0");
  savedRedo.DeleteAll();
  dlgstart = -1;
}

int WFPTransactions::DlgCancel(const char* tag) {
  WFP_CHECK(!holding, "!holding");
  if (dlgstart < 0) {
    // Outside a scope the loop below would undo the whole history.
    Str line;
    line.Printf("Preset dialog cancel without an open scope refused (%s)\n", tag ? tag : "");
    ErrorLog::Log(TheErrorLog, line);
    return 0;
  }
  // The steps made in the scope are cancelled, not left to redo; the
  // redoable steps made on top of them go with them, as in the scene's
  // scopes.
  if (undoable.Count() > dlgstart) {
    while (undoable.Count() > dlgstart) Undo(0);
    redoable.DeleteAll();
  }
  // Steps from before the scope undone in it since the last set-aside are
  // the first redoable ones; they come back first, so that the set-aside
  // steps are redone on the state they were made on.
  while (undoable.Count() < dlgstart && redoable.Count() > 0) RedoFirst();
  if (savedRedo.Count() > 0) {
    redoable.DeleteAll();
    redoable.TakeAll(&savedRedo);
    while (redoable.Count() > 0) RedoFirst();
  }
  dlgstart = -1;
  return 1;
}

void WFPTransactions::Undo(int uncount) {
  if (undoable.Count() == 0) return;
  IUndo* step = undoable.Remove(undoable.Count() - 1);
  step->Undo();
  redoable.records.InsertAt(0, step);
  if (uncount)
    unsavedChanges--;
  else
    unsavedChanges++;
  revision++;
}

void WFPTransactions::RedoFirst() {
  IUndo* step = redoable.Remove(0);
  undoable.Add(step);
  step->Redo();
  unsavedChanges++;
  revision++;
}

void WFPTransactions::Redo() {
  if (redoable.Count() == 0) return;
  RedoFirst();
}

void WFPTransactions::ClearHistory() {
  WFP_CHECK(!holding, "!holding");
  undoable.DeleteAll();
  WFP_CHECK(pending.Count() == 0, "pending.Count() == 0");
  redoable.DeleteAll();
  savedRedo.DeleteAll();
  substart = -1;
  dlgstart = -1;
}

int WFPTransactions::DescribeUndo(Str* out, int n) {
  if (n < 0 || n >= undoable.Count()) return 0;
  IUndo* step = undoable[undoable.Count() - 1 - n];
  step->GetName(out);
  AppendUndoSizeText(out, step->Size());
  return 1;
}

int WFPTransactions::DescribeRedo(Str* out, int n) {
  if (n < 0 || n >= redoable.Count()) return 0;
  IUndo* step = redoable[n];
  step->GetName(out);
  AppendUndoSizeText(out, step->Size());
  return 1;
}
