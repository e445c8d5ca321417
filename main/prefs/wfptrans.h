// The preset store's transactions and its own undo history, kept apart from
// the scene's: the same shape as the scene's hold (IUndo records, UndoList,
// AcceptUnit steps) with a recursive mutex held from Begin (or Continue) to
// Accept or Cancel, dialog scopes that do not nest, no branching and a
// no-undo mode for bulk work.
//
// Every caller keeps this order: Begin (or Continue), any number of changes,
// optionally SetSubStart and RevertToSubStart, then exactly one of Accept or
// Cancel. The dialog-scope operations, Undo, Redo, ClearHistory and the
// describe operations take no lock: they run on the main thread while no
// transaction is open.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "core/base/str.h"
#include "core/undo.h"
#include "prefs/wfpreset.h"

class WFPTransactions : public WFPTreeStore {
public:
  WFPTransactions();
  ~WFPTransactions() override;
  WFPTransactions(const WFPTransactions&) = delete;
  WFPTransactions& operator=(const WFPTransactions&) = delete;

  // Empty lists, counters 0, `substart` and `dlgstart` -1.
  void InitUndoState();
  // Deletes every step and record of the four lists.
  void FreeUndoState();

  // Opens a transaction; a second thread waits here until the open one ends.
  // `tag`: "Begin() at " + the caller's source path + "::" + line.
  void Begin(const char* tag);
  // Opens a transaction that continues the last step when that step has the
  // same name (one step per burst of edits), lies inside the open dialog
  // scope and no step is redoable; otherwise as Begin.
  void Continue(const char* label);
  // Takes ownership of a record. No-undo mode deletes it at once; otherwise
  // a transaction must be open ("holding").
  void Put(IUndo* record) override;
  void SetSubStart();
  // Reverts and deletes the records recorded after the mark; the mark stays.
  void RevertToSubStart();
  // Closes the transaction into one step named `label` (nothing recorded: no
  // step) and applies the history limits unless a dialog scope is open.
  void Accept(const char* label);
  // Reverts and discards everything recorded in the transaction.
  void Cancel();

  // A dialog scope around a modal dialog that edits presets. Scopes do not
  // nest: a second DlgStart moves the start of the open scope.
  void DlgStart(const char* tag);
  // Keeps the steps made in the scope as separate steps (`label` unused).
  void DlgAccept(const char* label, const char* tag);
  // Reverts the steps made in the scope (they are not left to redo, nor
  // what was redoable on top of them) and brings back those from before it
  // that were undone inside it. Returns 0 and changes nothing when no
  // scope is open (it would otherwise undo the whole history); 1 otherwise.
  int DlgCancel(const char* tag);

  // Reverts the last step; `unsavedChanges` goes down when `uncount` is set,
  // up otherwise.
  void Undo(int uncount);
  void Redo();
  void ClearHistory();
  // Append the name (and the size above 1 MB) of the n-th step to undo
  // (0: the next one) or to redo; 0 and `out` unchanged past the end.
  int DescribeUndo(Str* out, int n);
  int DescribeRedo(Str* out, int n);

  // Whether a lookup on the calling thread may create a missing preset: in
  // no-undo mode, or inside a transaction that this thread holds. A reader
  // on another thread never creates presets under someone's transaction.
  bool MayCreate() const;
  // True when the calling thread holds the open transaction.
  bool HoldingHere() const;

  // Fields, in order.
  std::recursive_mutex transactionMutex;
  UndoList undoable;   // accepted steps, oldest first
  UndoList pending;    // records of the open transaction
  UndoList redoable;   // undone steps; the first is the next to redo
  UndoList savedRedo;  // set aside inside a dialog scope, in redo order
  int unsavedChanges = 0;
  int noUndo = 0;
  int holding = 0;
  int substart = -1;
  int dlgstart = -1;
  int revision = 0;

private:
  void OpenHeld(const char* tag);  // the mutex is held once already
  void RedoFirst();
  std::thread::id holder;
};
