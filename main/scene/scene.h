// The scene database: the root of the node tree and the undo state next to
// it. Every change happens inside a hold (Begin ... Accept or Cancel, see
// core/undo.h); dialog scopes, branching and the history limits are in
// core/undohistory.cpp.
//
// Threads: the scene is used on the main thread. The undo state is also
// reached from other threads (the out-of-memory handler drops the oldest
// step from whatever thread failed to allocate; pool tasks may record), so
// every operation below takes `undoLock`, a recursive mutex.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/str.h"
#include "core/tab.h"
#include "core/undo.h"

class NodeHdr;
class NodeTab;

class Scene {
public:
  // An empty root table, empty lists, counters 0, substart and dlgstart -1.
  // The first scene constructed becomes the one the out-of-memory handler
  // may drop undo steps from.
  Scene();
  // Deletes the tree, then every record of redoable, pending and undoable.
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // One entry of dlgStack: what DlgStart saved of the enclosing level.
  struct DlgLevel {
    int mondoDepth;
    int dlgstart;
  };

  NodeTab* root;

  // The undo state. Read freely on the main thread; change it only through
  // the operations below.
  UndoList undoable;  // accepted steps, oldest first
  UndoList pending;   // records of the open hold
  UndoList redoable;  // undone steps, next to redo first
  Str branchName;     // the script attribute "branchName"
  int unsavedChanges = 0;
  int mondoDepth = 0;  // above 0: single records are discarded
  int holding = 0;     // 0 none, 1 Begin/Continue hold, 2 whole-scene hold
  int substart = -1;
  int dlgstart = -1;   // undoable count when the innermost dialog scope began
  Tab<DlgLevel> dlgStack;
  int trap_put_recurse = 0;
  int revision = 0;    // bumped by every accepted step, undo and redo

  // --- holds (core/undo.cpp) ---
  // `tag` is "Begin() at " + source path + "::" + line (QM_BEGIN_TAG).
  void Begin(const char* tag);
  // Reopens the last step when it has this name, so the next Accept extends
  // it; otherwise a plain Begin.
  void Continue(const char* label);
  // Takes ownership. Needs an open hold unless mondoDepth > 0 (then the
  // record is deleted at once). May be called from a worker thread.
  void Put(IUndo* record);
  void SetSubStart();
  // Reverts the records made after SetSubStart; returns substart.
  int RevertToSubStart();
  // Closes a Begin/Continue hold into one step named `label` (copied).
  void Accept(const char* label);
  // As Accept, but merges into the previous step when that has this name
  // (never across the start of the innermost dialog scope).
  void AcceptMerged(const char* label);
  void Cancel();
  void MondoBegin();
  void MondoCancel();
  void MondoAccept(const char* label);
  // Only while no hold is open. `uncount` non-zero: the step stops counting
  // as an unsaved change; 0: the undo is a change of its own.
  void Undo(int uncount);
  void Redo();
  void FlushUndo();
  // Append the name (and size when above 1 MB) of the n-th step counting
  // from the next one; false, leaving `out`, when there is none.
  bool DescribeUndo(Str* out, int n);
  bool DescribeRedo(Str* out, int n);
  void SetUndoSceneName(const char* name);
  void DumpUndoLists(const char* path);

  // --- dialog scopes, branching, limits (core/undohistory.cpp) ---
  void DlgStart(const char* tag);
  void DlgAccept(const char* label, const char* tag);
  void DlgCancel(const char* tag);
  void NoteBranchPoint();
  void TrimUndo();
  // 1 when the oldest step was dropped; 0 inside a dialog scope or with an
  // empty history. Safe from any thread.
  int DropOldestUndo();
  // The history menus: undo or redo k steps at once (see UndoRedoToMenuItem).
  void UndoSteps(int k);
  void RedoSteps(int k);

  // Serialises every use of the undo state (recursive: records and branch
  // points call back into the scene).
  std::recursive_mutex undoLock;
  // Operations in progress under undoLock; DropOldestUndo refuses while it
  // is above 0 (an allocation inside an operation must not delete a step
  // that operation is holding).
  int undoBusy = 0;

  // --- the database (scene/nodetree_standin.cpp until it lands) ---
  // Stores a DT_INT at the path (table a0, then a1, a2, a3; -1 ends it),
  // making missing tables on the way; records one undo record.
  void SetInt(int value, int a0, int a1, int a2, int a3);
  int GetInt(int a0, int a1, int a2, int a3);
  // Children of the table at the path; 0 when it is missing.
  int GetCount(int a0, int a1, int a2, int a3);

  // Writes the whole database as a gzip file. 1 on success; 0 with the
  // reason in IoErrorText() and nothing left at the path otherwise.
  static int WriteFile(Scene* db, const char* path, int force);

  // Until the database exists: the values the crash path and start-up read.
  Str firstShotFile;  // table 1, row 0, field 0
};

// The reason of the last failed file operation of the scene layer.
const char* IoErrorText();

// The tag a hold or transaction names its caller with.
#define QM_TAG_STR2(x) #x
#define QM_TAG_STR(x) QM_TAG_STR2(x)
#define QM_BEGIN_TAG "Begin() at " __FILE__ "::" QM_TAG_STR(__LINE__)
#define QM_DLGSTART_TAG "DlgStart() at " __FILE__ "::" QM_TAG_STR(__LINE__)
#define QM_DLGACCEPT_TAG "DlgAccept() at " __FILE__ "::" QM_TAG_STR(__LINE__)
#define QM_DLGCANCEL_TAG "DlgCancel() at " __FILE__ "::" QM_TAG_STR(__LINE__)
