// Dialog undo scopes, branching undo and the history limits on top of the
// hold protocol (the Scene members DlgStart, DlgAccept, DlgCancel,
// NoteBranchPoint, TrimUndo, DropOldestUndo, UndoSteps and RedoSteps), and
// the branch chooser's texts and choice.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/undo.h"
#include "prefs/prefids.h"

// The place where the history branched. Each stored branch holds the steps
// of one alternative line in redo order; the line after the point in the
// scene's lists is the current one.
class BranchPoint : public IUndo {
public:
  explicit BranchPoint(Scene* scene) : scene(scene) {}
  ~BranchPoint() override;
  void Undo() override;  // back to the branch name in force before the point
  void Redo() override;  // lets the user choose the line to redo (see .cpp)
  void GetName(Str* out) override;  // "(%d-way branch)", the current line counted
  int64_t Size() override;          // every record of every stored branch
  // Deletes stored branch `index`; a negative index deletes them all.
  void DeleteBranch(int index);

  Scene* scene;
  Tab<UndoList*> branches;
  Str oldName;
  Str newName;
};

// What the chooser dialog reads and fills.
struct BranchChoice {
  BranchPoint* point;
  int selected;  // entry chosen: 0..n-1 a stored branch, n "Redo current", else none
  int toLeaf;    // redo to the end without asking at further points
};

// Runs the chooser for a choice record. Start-up puts the chooser dialog
// here (ShowBranchDialog, core/dialogs/branchdlg.h); tests put their own. While none
// is set a branch point redoes the current line. Returns the previous one.
typedef void (*BranchChooser)(BranchChoice* choice);
BranchChooser SetBranchChooser(BranchChooser chooser);

// Raised while several steps are redone at once; a branch point passed by a
// redo asks nothing while it is above 0. Main thread only.
extern int MultiStepRedo;

// The branch's name; else its one step's name; "(no undo items?)" when
// empty; "%s + %d more" for more steps.
void DescribeBranch(const UndoList* branch, Str* out);
// The first preference-389 and last preference-390 step names (with sizes),
// one per "\r\n" line, "..." for what lies between; no final "\n".
void DescribeBranchTip(const UndoList* branch, Str* out);
// Entry i of the chooser's list: 0..n-1 the stored branches (with their
// size above 1 MB), n "Redo current: %s", n+1 "Leave undone: %s".
// False past the last entry.
bool BranchListEntry(BranchPoint* point, int i, Str* out);

// Texts of the chooser and of the branching question.
extern const char kCantDeleteCurrentBranch[];
extern const char kDeleteBranchQuestion[];
extern const char kBranchingQuestion[];
