// The scene database: the root of the node tree and the undo state next to
// it. Every change happens inside a hold (Begin ... Accept or Cancel, see
// core/undo.h); dialog scopes, branching and the history limits are in
// scene/undohistory.cpp.
//
// Threads: the scene is used on the main thread. The undo state is also
// reached from other threads (the out-of-memory handler drops the oldest
// step from whatever thread failed to allocate; pool tasks may record), so
// every operation below takes `undoLock`, a recursive mutex.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/undo.h"

class NodeHdr;
class NodeScratch;
class NodeTab;

// What the layers above hear of the hold protocol: an accepted step (the
// tracker reports a selection change made in it) and a cancelled one.
// Start-up installs them; without them nothing is told.
struct HoldNotesHook {
  void (*accepted)() = nullptr;
  void (*cancelled)() = nullptr;
};
void InstallHoldNotes(const HoldNotesHook& hook);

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
    int unsavedChanges;  // as the scope began: its Cancel leaves the scene as unsaved as it was
  };

  NodeTab* root;

  // The undo state. Read freely on the main thread; change it only through
  // the operations below.
  UndoList undoable;  // accepted steps, oldest first
  UndoList pending;   // records of the open hold
  UndoList redoable;  // undone steps, next to redo first
  Str branchName;     // the script attribute "branchName"
  int unsavedChanges = 0;
  // The unsaved changes as they stand outside every open dialog scope: what
  // the scene keeps if each is cancelled (DlgCancel). A dialog's own steps,
  // those it makes as it opens included, are provisional until its OK, so
  // the edited mark reads this.
  int UnsavedChangesOutsideDialogs() const;
  int mondoDepth = 0;  // above 0: single records are discarded
  int holding = 0;     // 0 none, 1 Begin/Continue hold, 2 whole-scene hold
  int substart = -1;
  int dlgstart = -1;   // undoable count when the innermost dialog scope began
  Tab<DlgLevel> dlgStack;
  int trap_put_recurse = 0;
  int revision = 0;    // bumped by every accepted step, undo and redo

  // --- holds (scene/undo.cpp) ---
  // `tag` is "Begin() at " + source path + "::" + line (QM_BEGIN_TAG).
  void Begin(const char* tag);
  // Reopens the last step when it has this name, lies inside the innermost
  // dialog scope and no step is redoable, so the next Accept extends it;
  // otherwise a plain Begin.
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
  // Ends whatever hold is open as cancelled (a form's preview, a drag, a
  // whole-scene hold), for a save at the end that must not keep half a
  // change nor skip the work for it.
  void CancelOpenChange();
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

  // --- dialog scopes, branching, limits (scene/undohistory.cpp) ---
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

  // --- the path interface (scene/scene.cpp) ---
  // A path is a0..a3 (a0..a4 for the ...5 forms, GetSafeType, SwapNext and
  // GetElemPtr): root table, row, field, element; the first -1 ends it.
  // Misuse (bad index, wrong type or length, missing node) is an assertion;
  // nothing here returns an error code. Every write makes its undo record
  // and hands it to the open hold (Put); a write outside a hold asserts
  // "holding" unless record suppression (mondoDepth) is on, when the record
  // is deleted at once and the change stays.

  // Writes that replace a slot; the container must exist, the slot is made.
  void NewNodeTab(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // A new empty list of `ty` elements of `len` bytes; `def` (len bytes, or
  // null for zeros) is copied as its default element.
  void NewList(int ty, const void* def, int len, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // Takes ownership of `node`.
  void PutNode(NodeHdr* node, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // A new datum in a table slot, or one element of a list (growing it with
  // default elements). ty DT_NUL stores a DT_NUL datum (it matches any
  // type); DT_NOD and DT_LIS are not datum types (assertion). A length that
  // does not fit the type (a fixed-size record of another size, a word array
  // of part of a word) is an assertion here, and for NewList: the file
  // reader refuses such a value, so it must never reach a save.
  void Set(int ty, const void* src, int len, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void Set5(int ty, const void* src, int len, int a0, int a1, int a2, int a3, int a4);
  // n empty slots or default elements before the last index, which must lie
  // in [0, count].
  void Insert(int n, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void Insert5(int n, int a0, int a1, int a2, int a3, int a4);
  // n entries from the last index on, clipped at the end.
  void Delete(int n, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void Delete5(int n, int a0, int a1, int a2, int a3, int a4);
  // Exchanges entries i and i + 1 of the table or list, i the last index.
  void SwapNext(int a0, int a1 = -1, int a2 = -1, int a3 = -1, int a4 = -1);
  void SetDefault(int ty, const void* src, int len, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // No undo; the step is not saved in files.
  void SetGrowth(int step, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void SetInt(int value, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void SetDouble(double value, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void SetString(const char* text, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // Copies n consecutive nodes of `source` into this scene. The further
  // arguments are the destination path then the source path, each up to
  // four ints ended by the first negative value.
  void CopyNodes(int n, Scene* source, ...);
  // Rewrites strings holding bytes of 0x80 and above from code page 1252
  // into UTF-8, from `start` (null: the root) down; returns the number
  // rewritten. Code page 65001 does nothing.
  int ConvertStringsToUtf8(int codePage, NodeTab* start = nullptr);

  // Reads (no undo).
  int GetType(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // Never asserts, whatever the tree holds: an index outside a table, an
  // empty slot or a value before the end of the path gives DT_NUL.
  int GetSafeType(int a0, int a1 = -1, int a2 = -1, int a3 = -1, int a4 = -1);
  int GetCount(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // Never asserts: a path that does not end at a table or a list (an index
  // outside a table, an empty slot or a value on the way) gives 0.
  int GetSafeCount(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  int GetLen(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // Copies len bytes; an element past a list's end reads its default.
  void Get(int ty, void* dst, int len, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void Get5(int ty, void* dst, int len, int a0, int a1, int a2, int a3, int a4);
  void GetDefault(int ty, void* dst, int len, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  int GetInt(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  double GetDouble(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void GetString(Str* out, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // Not copied; null for an empty slot; the root when a0 is -1.
  NodeHdr* GetNode(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  // In-place access (writes through it record no undo). Null for element 0
  // of an empty list and for a list reached through a datum.
  void* GetElemPtr(int ty, int len, int a0, int a1 = -1, int a2 = -1, int a3 = -1, int a4 = -1);
  // Null when a list lies on the path.
  void* GetDatumPtr(int ty, int len, int a0, int a1 = -1, int a2 = -1, int a3 = -1);

  // Scratch objects of tables and lists (no undo, never saved).
  NodeScratch* AddScratch(NodeScratch* scratch, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  NodeScratch* FindScratch(int32_t id, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  NodeScratch* GetScratchList(int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void RemoveScratch(NodeScratch* scratch, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  int GetScratchInt(int32_t id, int a0, int a1 = -1, int a2 = -1, int a3 = -1);
  void SetScratchInt(int32_t id, int value, int a0, int a1 = -1, int a2 = -1, int a3 = -1);

  // --- scene files (scene/scenefile.cpp) ---
  // Reads a scene file. On success the root's slots are replaced by the
  // file's tree and 1 is returned; on any failure the scene is untouched and
  // the reason is in SceneReadErrorText(). Never asserts on file contents.
  int ReadFile(const char* path);
  // Writes the whole tree as a gzip file: compressed when `force` or the
  // preference "compress" is on, else stored. Written to a temporary file
  // and renamed, so a failure never damages the file at `path`. 1 on
  // success; 0 with the reason in IoErrorText().
  static int WriteFile(Scene* db, const char* path, int force);
  int WriteFile(const char* path, int force) { return WriteFile(this, path, force); }
  // The readable text dump; 1 on success.
  int DumpFile(const char* path);

  // The first shot's file (table 1, row 0, field 0) when the database holds
  // one, else `firstShotFile`.
  void GetFirstShotFile(Str* out);
  // Fallback for scenes without shot rows (the crash path reads it).
  Str firstShotFile;
};

// The first failure of the last scene write, with the system's reason and
// the path ("couldn't open /a/b.qmf for writing: Permission denied",
// "couldn't write ...: No space left on device (...)"); empty
// after a write that succeeded. Process-wide.
const char* IoErrorText();
// Why the last Scene::ReadFile failed; empty after one that succeeded.
const char* SceneReadErrorText();

// The tag a hold or transaction names its caller with.
#define QM_TAG_STR2(x) #x
#define QM_TAG_STR(x) QM_TAG_STR2(x)
#define QM_BEGIN_TAG "Begin() at " __FILE__ "::" QM_TAG_STR(__LINE__)
#define QM_DLGSTART_TAG "DlgStart() at " __FILE__ "::" QM_TAG_STR(__LINE__)
#define QM_DLGACCEPT_TAG "DlgAccept() at " __FILE__ "::" QM_TAG_STR(__LINE__)
#define QM_DLGCANCEL_TAG "DlgCancel() at " __FILE__ "::" QM_TAG_STR(__LINE__)
