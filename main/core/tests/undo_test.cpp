// The hold protocol, dialog scopes, branching undo and the history limits.
#include "core/undo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"
#include "scene/undohistory.h"
#include "panels/crashreport.h"
#include "panels/crashreport.h"
#include "platform/dlghook.h"
#include "platform/kernel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "testing/testutil.h"
#include "ui/selectionnotes.h"
#include "ui/uieventnotes.h"

namespace {

// Typed as 64 bits because the tests multiply it up to 2200, past what a signed 32-bit int holds.
constexpr int64_t kMB = 1048576;

// A record that logs its calls and reports a chosen size.
class LogUndo : public IUndo {
public:
  // The log is borrowed and must outlive every Undo and Redo call on the record; the tag is
  // copied, so a temporary string may be passed.
  LogUndo(std::vector<std::string>* log, const char* tag, int64_t size = 10)
      : log(log), tag(tag), size(size) {}
  // The prefix gives the direction and the position in the log gives the order: "ub", "ua" means b
  // was reverted before a.
  void Undo() override { log->push_back("u" + tag); }
  void Redo() override { log->push_back("r" + tag); }
  void GetName(Str* out) override { out->Set(tag.c_str()); }
  // Read from the field on every call, so a test can resize a record that is already in the
  // history.
  int64_t Size() override { return size; }

  std::vector<std::string>* log;
  std::string tag;
  int64_t size;
};

std::string NameOf(IUndo* step) {
  Str name;
  step->GetName(&name);
  return name.Text();
}

// The names of a list's steps, oldest first.
std::vector<std::string> Names(const UndoList& list) {
  // In the undoable list the last entry is the next to undo. In the redoable list entry 0 is the
  // next to redo: undoing b and then a leaves {"a", "b"}.
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); i++) names.push_back(NameOf(list[i]));
  return names;
}

// Sets a preference for one test and puts the factory value back.
class ScopedPref {
public:
  // `asText`: stored as a text value, as a hand-edited file may hold it.
  ScopedPref(int id, int value, bool asText = false) : id(id), old(TheWFPrefs->GetInt(id)) {
    // The old value has already been read in the initializer list, before this overwrites it.
    Set(value, asText);
  }
  // Puts the value back as a number even when the test stored a text, so the preference has its
  // usual type again.
  ~ScopedPref() { Set(old, false); }

private:
  // A preference change needs its own Begin and Accept on the store, just as a scene change needs
  // a hold.
  void Set(int value, bool asText) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    if (asText)
      TheWFPrefs->SetString(std::to_string(value).c_str(), id);
    else
      TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("Test preference");
  }
  int id, old;
};

// Stands in for the user when a dialog would be shown, with a fixed answer of 7 for template 145
// and 1 for any other.
int AnswerAssertDialog(int templateId, const char*, const char*) {
  return templateId == 145 ? 7 : 1;
}

// Gives each test a new scene with table 0 and an empty history, plus two ways to make a step:
// Step changes a real field, to check values, and LogStep stores a LogUndo, to check order and
// sizes.
class UndoTest : public testing::Test {
protected:
  // The steps below write fields of table 0, which must exist first.
  UndoTest() {
    // Raising mondoDepth lets the table be made outside a hold and without a record, so the
    // history, the unsaved count and the revision still start at zero.
    db.mondoDepth++;
    db.NewNodeTab(0, -1, -1, -1);
    db.mondoDepth--;
  }
  static void SetUpTestSuite() {
    // What start-up installs: the crash trail and the tracker's notes.
    InstallCrashTrail(kCrashReporterTrail);
    // Without these notes an Accept would post no selection event, which
    // SelectionNoteOnAcceptNotOnCancel counts.
    InstallHoldNotes(kSelectionHoldNotes);
    // The preferences are global and the suites derived from this one run this set-up again, so
    // they are created only once.
    if (!TheWFPrefs) WFPStore::Create();
    SetDialogAnswerHook(AnswerAssertDialog);
  }

  // One step named `label` that sets the value at (0, field) to `value`.
  void Step(const char* label, int field, int value) {
    // Begin, change, Accept is the full protocol: a change outside a hold asserts, and the step
    // takes its name from Accept.
    db.Begin(QM_BEGIN_TAG);
    db.SetInt(value, 0, field, -1, -1);
    db.Accept(label);
  }
  // One step of a logged record of the given size.
  void LogStep(const char* label, int64_t size = 10) {
    db.Begin(QM_BEGIN_TAG);
    // The scene takes the record over; nothing here deletes it. Record and step share the label,
    // so Names and the log can be compared directly.
    db.Put(new LogUndo(&log, label, size));
    db.Accept(label);
  }
  // 0 for a field that is not there (undone or never set).
  int Value(int field) { return db.GetSafeType(0, field) == DT_INT ? db.GetInt(0, field, -1, -1) : 0; }

  Scene db;
  // Destroyed before db, as it is declared after it. That is harmless because destroying a LogUndo
  // does not write to its log.
  std::vector<std::string> log;
};

// ------------------------------------------------------------ holds

TEST_F(UndoTest, NewSceneStartsEmpty) {
  // A separate scene is needed to see an empty root, since the fixture has already put table 0
  // into db.
  Scene fresh;
  EXPECT_EQ(fresh.root->Count(), 0);
  EXPECT_EQ(db.undoable.Count() + db.pending.Count() + db.redoable.Count(), 0);
  EXPECT_EQ(db.holding, 0);
  // -1 stands for no mark; 0 would be a real position, the start of the list.
  EXPECT_EQ(db.substart, -1);
  EXPECT_EQ(db.dlgstart, -1);
  EXPECT_EQ(db.revision, 0);
  EXPECT_TRUE(db.branchName.IsEmpty());
}

// A step that records something deletes the redo list, so an empty hold must be told apart from
// it: opening and closing one may not cost the user a redo.
TEST_F(UndoTest, AcceptWithNothingRecordedKeepsRedo) {
  Step("set", 1, 5);
  db.Undo(0);
  ASSERT_EQ(db.redoable.Count(), 1);
  // Read after the undo, which itself counts as a change and a revision.
  int unsaved = db.unsavedChanges, revision = db.revision;
  db.Begin(QM_BEGIN_TAG);
  db.Accept("nothing");
  EXPECT_EQ(db.holding, 0);
  EXPECT_EQ(db.redoable.Count(), 1);
  EXPECT_EQ(db.undoable.Count(), 0);
  EXPECT_EQ(db.unsavedChanges, unsaved);
  EXPECT_EQ(db.revision, revision);
}

TEST_F(UndoTest, CancelRevertsInReverseOrderAndKeepsHistory) {
  LogStep("old");
  // Clears what earlier calls may have logged, so that only the reverts made by Cancel are
  // compared.
  log.clear();
  db.Begin(QM_BEGIN_TAG);
  db.Put(new LogUndo(&log, "a"));
  db.Put(new LogUndo(&log, "b"));
  db.Cancel();
  EXPECT_EQ(log, (std::vector<std::string>{"ub", "ua"}));
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"old"}));
  EXPECT_EQ(db.pending.Count(), 0);
  EXPECT_EQ(db.holding, 0);
}

TEST_F(UndoTest, CancelRevertsRealChanges) {
  Step("first", 1, 1);
  db.Begin(QM_BEGIN_TAG);
  db.SetInt(2, 0, 1, -1, -1);
  db.SetInt(3, 0, 4, -1, -1);
  db.Cancel();
  EXPECT_EQ(Value(1), 1);
  // Field 4 did not exist before the hold, and Value reports a missing field as 0.
  EXPECT_EQ(Value(4), 0);
}

// Continue takes the last step of the same name back into the open hold and Accept files it again
// with the new records. The unsaved count goes 1, 0, 1, so the pair counts as one change.
TEST_F(UndoTest, ContinueChangeAcceptIsOneStep) {
  Step("move", 1, 1);
  EXPECT_EQ(db.unsavedChanges, 1);
  db.Continue("move");
  EXPECT_EQ(db.unsavedChanges, 0);
  db.SetInt(2, 0, 2, -1, -1);
  db.Accept("move");
  EXPECT_EQ(db.undoable.Count(), 1);
  EXPECT_EQ(db.unsavedChanges, 1);
  // One undo has to revert both the first change and the one added after Continue.
  db.Undo(1);
  EXPECT_EQ(Value(1), 0);
  EXPECT_EQ(Value(2), 0);
}

TEST_F(UndoTest, ContinueWithOtherNameOpensPlainHold) {
  Step("move", 1, 1);
  db.Continue("rotate");
  // Nothing was reopened: the hold starts empty and "move" stays a step of its own.
  EXPECT_EQ(db.pending.Count(), 0);
  db.SetInt(2, 0, 2, -1, -1);
  db.Accept("rotate");
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"move", "rotate"}));
}

// The reopened records are pending like the new ones, so Cancel reverts both. Field 1 goes from 2
// past 1 to 0, and the step is gone from the history.
TEST_F(UndoTest, ContinueThenCancelDropsTheReopenedStep) {
  Step("move", 1, 1);
  db.Continue("move");
  db.SetInt(2, 0, 1, -1, -1);
  db.Cancel();
  EXPECT_EQ(db.undoable.Count(), 0);
  EXPECT_EQ(Value(1), 0);
}

// The last step lies before the scope's start. If Continue reopened it, it would become part of
// the scope and DlgCancel would take it away as well.
TEST_F(UndoTest, ContinueAtDialogStartOpensPlainHold) {
  Step("move", 1, 1);
  db.DlgStart(QM_DLGSTART_TAG);
  db.Continue("move");
  EXPECT_EQ(db.pending.Count(), 0);
  db.SetInt(2, 0, 1, -1, -1);
  db.Accept("move");
  EXPECT_EQ(db.undoable.Count(), 2);
  db.DlgCancel(QM_DLGCANCEL_TAG);
  // Only the 2 written inside the scope is reverted; the 1 from the outer step stays.
  EXPECT_EQ(Value(1), 1);
}

// The second accept replaces the first step by a pair of the old and the new. Undo runs the pair
// newest first and redo oldest first, and the unsaved count stays at 1.
TEST_F(UndoTest, AcceptMergedTwiceIsOnePairStep) {
  for (const char* tag : {"a", "b"}) {
    db.Begin(QM_BEGIN_TAG);
    db.Put(new LogUndo(&log, tag));
    db.AcceptMerged("drag");
  }
  ASSERT_EQ(db.undoable.Count(), 1);
  EXPECT_NE(dynamic_cast<CarCdrUndo*>(db.undoable[0]), nullptr);
  EXPECT_EQ(NameOf(db.undoable[0]), "drag");
  EXPECT_EQ(db.unsavedChanges, 1);
  log.clear();
  db.Undo(0);
  EXPECT_EQ(log, (std::vector<std::string>{"ub", "ua"}));
  log.clear();
  db.Redo();
  EXPECT_EQ(log, (std::vector<std::string>{"ra", "rb"}));
}

// A merge across the scope's start would make the earlier step part of the
// scope, and the scope's Cancel would revert it too.
TEST_F(UndoTest, AcceptMergedNeverMergesAcrossDialogStart) {
  db.Begin(QM_BEGIN_TAG);
  db.SetInt(1, 0, 1, -1, -1);
  db.AcceptMerged("drag");
  db.DlgStart(QM_DLGSTART_TAG);
  db.Begin(QM_BEGIN_TAG);
  db.SetInt(2, 0, 1, -1, -1);
  db.AcceptMerged("drag");
  EXPECT_EQ(db.undoable.Count(), 2);
  db.DlgCancel(QM_DLGCANCEL_TAG);
  EXPECT_EQ(db.undoable.Count(), 1);
  EXPECT_EQ(Value(1), 1);
}

// A whole-scene change swaps the root and keeps the old one, so single records are not needed and
// are dropped. Cancel brings back the very same root object, not an equal copy.
TEST_F(UndoTest, RecordsDuringMondoAreDroppedAndCancelRestoresTheRoot) {
  Step("set", 1, 7);
  NodeTab* before = db.root;
  db.MondoBegin();
  EXPECT_NE(db.root, before);
  db.SetInt(9, 0, 1, -1, -1);
  EXPECT_EQ(db.pending.Count(), 1);  // only the whole-scene record
  EXPECT_EQ(Value(1), 9);
  db.MondoCancel();
  EXPECT_EQ(db.root, before);
  EXPECT_EQ(Value(1), 7);
  EXPECT_EQ(db.mondoDepth, 0);
  EXPECT_EQ(db.holding, 0);
}

TEST_F(UndoTest, MondoAcceptSwapsTreesOnUndoAndRedo) {
  Step("set", 1, 7);
  db.MondoBegin();
  db.SetInt(9, 0, 1, -1, -1);
  db.MondoAccept("Big change");
  ASSERT_EQ(db.undoable.Count(), 2);
  // Accept wraps the hold's records in an AcceptUnit. The step carries the label given to
  // MondoAccept, while the one record inside keeps its own fixed name.
  auto* unit = static_cast<AcceptUnit*>(db.undoable[1]);
  EXPECT_EQ(NameOf(unit->records[0]), "Mondo change");
  db.Undo(0);
  EXPECT_EQ(Value(1), 7);
  db.Redo();
  EXPECT_EQ(Value(1), 9);
}

TEST_F(UndoTest, UndoAndRedoOnEmptyListsChangeNothing) {
  db.Undo(0);
  db.Redo();
  EXPECT_EQ(db.revision, 0);
  EXPECT_EQ(db.unsavedChanges, 0);
}

// The two steps make 2 unsaved changes. Undo(0) adds one, giving 3, Undo(1) takes one off, giving
// 2, and Redo adds one again. The revision only goes up: it is 4 after two steps and two undos.
TEST_F(UndoTest, UndoCountsAsChangeUnlessUncounted) {
  Step("a", 1, 1);
  Step("b", 1, 2);
  db.Undo(0);
  EXPECT_EQ(db.unsavedChanges, 3);
  db.Undo(1);
  EXPECT_EQ(db.unsavedChanges, 2);
  EXPECT_EQ(db.revision, 4);
  db.Redo();
  EXPECT_EQ(Value(1), 1);
  EXPECT_EQ(db.unsavedChanges, 3);
}

// Compare NewStepAfterUndoStoresTheUndoneLine, where the undone step is kept because branching is
// on.
TEST_F(UndoTest, NewStepDeletesRedoWhenBranchingIsOff) {
  Step("a", 1, 1);
  db.Undo(0);
  Step("b", 1, 2);
  EXPECT_EQ(db.redoable.Count(), 0);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"b"}));
}

// The mark stays after a revert, so a drag can undo its last try and record the next one in the
// same hold. "keep" was put before the mark and is untouched; the return value is the number of
// records reverted.
TEST_F(UndoTest, RevertToSubStartTwiceRevertsOnlyTheLatest) {
  db.Begin(QM_BEGIN_TAG);
  db.Put(new LogUndo(&log, "keep"));
  db.SetSubStart();
  db.Put(new LogUndo(&log, "try1"));
  EXPECT_EQ(db.RevertToSubStart(), 1);
  db.Put(new LogUndo(&log, "try2"));
  EXPECT_EQ(db.RevertToSubStart(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"utry1", "utry2"}));
  EXPECT_EQ(db.pending.Count(), 1);
  db.Accept("drag");
  // The mark belongs to the hold and ends with it. Left behind, it would point into the records of
  // the next one.
  EXPECT_EQ(db.substart, -1);
}

// Up to and including 1 MB no size is shown, above that one decimal, and above 10 MB whole
// megabytes.
TEST_F(UndoTest, DescribeUndoSizeTexts) {
  struct Case {
    int64_t size;
    const char* text;
  };
  const Case cases[] = {
      {10, "s"},
      {kMB, "s"},
      {kMB + 1, "s (1.0mb)"},
      {10 * kMB, "s (10.0mb)"},
      {10 * kMB + 1, "s (10mb)"},
      {25 * kMB, "s (25mb)"},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so that index 0 is this case's step in both lists.
    Scene scene;
    scene.Begin(QM_BEGIN_TAG);
    scene.Put(new LogUndo(&log, "s", c.size));
    scene.Accept("s");
    Str out;
    EXPECT_TRUE(scene.DescribeUndo(&out, 0));
    EXPECT_STREQ(out.Text(), c.text) << c.size;
    scene.Undo(0);
    Str redo;
    EXPECT_TRUE(scene.DescribeRedo(&redo, 0));
    EXPECT_STREQ(redo.Text(), c.text);
  }
}

// The text is appended to what the string holds ("x" becomes "xone"), and on false the string is
// left as it was.
TEST_F(UndoTest, DescribeUndoCountsBackAndStopsAtDialogStart) {
  LogStep("one");
  LogStep("two");
  Str out("x");
  EXPECT_TRUE(db.DescribeUndo(&out, 1));
  EXPECT_STREQ(out.Text(), "xone");
  Str none("keep");
  EXPECT_FALSE(db.DescribeUndo(&none, 2));
  EXPECT_STREQ(none.Text(), "keep");
  db.DlgStart(QM_DLGSTART_TAG);
  LogStep("three");
  Str inScope;
  EXPECT_TRUE(db.DescribeUndo(&inScope, 0));
  // Index 1 would be "two", which was made before the scope opened and cannot be undone from
  // inside it.
  EXPECT_FALSE(db.DescribeUndo(&inScope, 1));
  db.DlgAccept("dialog", QM_DLGACCEPT_TAG);
}

// After b, the scope's start and the undone c, the undoable list holds one step and the redoable
// list one. The flush empties both and resets dlgstart but leaves the scope on the stack, the
// state that DlgStartWithStackButNoStartReportsAndRepairs begins from.
TEST_F(UndoTest, FlushUndoInsideDialogScopeReportsAndEmpties) {
  LogStep("a");
  db.Undo(0);
  LogStep("b");
  db.DlgStart(QM_DLGSTART_TAG);
  LogStep("c");
  db.Undo(0);
  db.FlushUndo();
  EXPECT_STREQ(LastCrashEvent(),
               "DlgStackError: FlushUndo within Dialog: depth 1 dlgstart 1 undoable count 1");
  EXPECT_EQ(db.undoable.Count(), 0);
  EXPECT_EQ(db.redoable.Count(), 0);
  EXPECT_EQ(db.dlgStack.Count(), 1);
  EXPECT_EQ(db.dlgstart, -1);
}

TEST_F(UndoTest, SelectionNoteOnAcceptNotOnCancel) {
  int posted = UIEventNotes::posted;
  // Raising the serial is how a selection change looks to the undo code.
  SelectionSerial++;
  db.Begin(QM_BEGIN_TAG);
  db.SetInt(1, 0, 1, -1, -1);
  db.Cancel();
  EXPECT_EQ(UIEventNotes::posted, posted);
  // Cancel marks the selection as reported without posting, so the next Accept does not announce
  // it late.
  EXPECT_EQ(SelectionSerialReported, SelectionSerial);
  SelectionSerial++;
  Step("a", 1, 1);
  EXPECT_EQ(UIEventNotes::posted, posted + 1);
  EXPECT_EQ(UIEventNotes::lastKind, 10);
  Step("b", 1, 2);
  // The serial has not moved since the last accept, so this step posts nothing.
  EXPECT_EQ(UIEventNotes::posted, posted + 1);
}

TEST_F(UndoTest, DumpUndoListsWritesEveryList) {
  LogStep("small", 100);
  LogStep("big", 3 * kMB);
  // Moves "big" to the redoable list; the open hold below fills the pending one, so each of the
  // three lists has an entry to write.
  db.Undo(0);
  db.Begin(QM_BEGIN_TAG);
  db.Put(new LogUndo(&log, "rec", 7));
  std::string path = MakeTempDir("dump") + "/undodump.txt";
  db.DumpUndoLists(path.c_str());
  db.Cancel();
  EXPECT_EQ(ReadTextFile(path),
            "List Undoable (1 items):\n   0: small (100 by)\n"
            "List Pending (1 items):\n   0: rec (7 by)\n"
            "List Redoable (1 items):\n   0: big (3.00 MB)\n");
}

// ------------------------------------------------------------ misuse

struct Misuse {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Matched as a regular expression against what the dying process prints, so special characters
  // would need escaping.
  const char* text;
  std::function<void(Scene&)> act;
};

// A suite name ending in DeathTest makes googletest run it before the others, while few threads
// exist.
class UndoDeathTest : public UndoTest, public testing::WithParamInterface<Misuse> {};

TEST_P(UndoDeathTest, Asserts) {
  // The misuse runs in a child process, so neither the abort nor the damaged hold state reaches
  // this one.
  const Misuse& m = GetParam();
  EXPECT_EXIT(m.act(db), testing::KilledBySignal(SIGILL), m.text);
}

// The lambdas capture nothing, so their records need a log that is reachable from namespace scope.
std::vector<std::string> gNoLog;

INSTANTIATE_TEST_SUITE_P(
    Protocol, UndoDeathTest,
    testing::Values(
        Misuse{"BeginTwice", "!holding",
               [](Scene& s) {
                 s.Begin(QM_BEGIN_TAG);
                 s.Begin(QM_BEGIN_TAG);
               }},
        Misuse{"ContinueInHold", "!holding",
               [](Scene& s) {
                 s.Begin(QM_BEGIN_TAG);
                 s.Continue("x");
               }},
        Misuse{"PutWithoutHold", "holding", [](Scene& s) { s.Put(new LogUndo(&gNoLog, "x")); }},
        Misuse{"AcceptMondo", "holding == 1",
               [](Scene& s) {
                 // A whole-scene hold counts as 2, so the plain Accept, which wants 1, refuses it;
                 // MondoAccept in turn refuses anything but 2.
                 s.MondoBegin();
                 s.Accept("x");
               }},
        Misuse{"CancelWithoutHold", "holding", [](Scene& s) { s.Cancel(); }},
        Misuse{"MondoAcceptWithoutMondo", "holding == 2", [](Scene& s) { s.MondoAccept("x"); }},
        Misuse{"RevertWithoutSubStart", "substart >= 0",
               [](Scene& s) {
                 // The hold itself is fine; it is the missing SetSubStart, with substart still at
                 // -1, that asserts.
                 s.Begin(QM_BEGIN_TAG);
                 s.RevertToSubStart();
               }},
        Misuse{"FlushInHold", "!holding",
               [](Scene& s) {
                 s.Begin(QM_BEGIN_TAG);
                 s.FlushUndo();
               }},
        Misuse{"DlgStartInHold", "!holding",
               [](Scene& s) {
                 s.Begin(QM_BEGIN_TAG);
                 s.DlgStart(QM_DLGSTART_TAG);
               }},
        Misuse{"DlgAcceptOutsideScope", "!holding && dlgstart >= 0",
               [](Scene& s) { s.DlgAccept("x", QM_DLGACCEPT_TAG); }},
        Misuse{"DlgCancelOutsideScope", "!holding && dlgstart >= 0 && duc >= 0",
               [](Scene& s) { s.DlgCancel(QM_DLGCANCEL_TAG); }},
        Misuse{"PutFromWorkerWithoutHold", "holding",
               [](Scene& s) {
                 // The worker's report must find the undo state unlocked.
                 // It is made on the main thread, so the wait serves sends.
                 HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
                 std::thread t([&] {
                   s.Put(new LogUndo(&gNoLog, "x"));
                   // Reached only if Put returns. Then the assert did not end the process, the
                   // lambda finishes and EXPECT_EXIT reports the failure.
                   SetEvent(done);
                 });
                 WaitForSingleObject(done, 20000);
                 t.join();
               }}),
    [](const testing::TestParamInfo<Misuse>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ dialog scopes

TEST_F(UndoTest, DlgAcceptMakesOneStepNamedForTheDialog) {
  // Joining the scope's steps does not change the unsaved count: one step before and two inside
  // leave it at 3, although the history shows two entries.
  LogStep("before");
  db.DlgStart(QM_DLGSTART_TAG);
  LogStep("post-shot fixup");
  LogStep("settings");
  db.DlgAccept("Add Shot", QM_DLGACCEPT_TAG);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"before", "Add Shot"}));
  EXPECT_EQ(db.dlgstart, -1);
  EXPECT_EQ(db.dlgStack.Count(), 0);
  EXPECT_EQ(db.unsavedChanges, 3);
  log.clear();
  db.Undo(0);
  // One undo reverts the whole dialog, its steps newest first.
  EXPECT_EQ(log, (std::vector<std::string>{"usettings", "upost-shot fixup"}));
}

// A scope that made no step must not leave an empty entry that the user would undo to no effect.
TEST_F(UndoTest, DlgAcceptWithNoStepAddsNothing) {
  LogStep("before");
  db.DlgStart(QM_DLGSTART_TAG);
  db.DlgAccept("Nothing", QM_DLGACCEPT_TAG);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"before"}));
  EXPECT_EQ(db.dlgStack.Count(), 0);
}

TEST_F(UndoTest, DlgCancelRevertsNewestFirst) {
  LogStep("before");
  db.DlgStart(QM_DLGSTART_TAG);
  LogStep("a");
  LogStep("b");
  log.clear();
  db.DlgCancel(QM_DLGCANCEL_TAG);
  EXPECT_EQ(log, (std::vector<std::string>{"ub", "ua"}));
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"before"}));
}

// A cancelled scope leaves the scene as unsaved as it found it, saved or
// changed, whatever steps and merges it made.
TEST_F(UndoTest, DlgCancelLeavesTheUnsavedCountAsTheScopeFoundIt) {
  for (bool changedBefore : {false, true}) {
    SCOPED_TRACE(changedBefore ? "changed before" : "saved before");
    // Both rounds use the same scene, so the count is set to the saved state by hand.
    db.unsavedChanges = 0;
    if (changedBefore) LogStep("before");
    const int before = db.unsavedChanges;
    db.DlgStart(QM_DLGSTART_TAG);
    LogStep("a");
    // The second accept merges into the first, so the number of accepts and the number of steps in
    // the scope differ and the cancel cannot simply subtract one of them.
    for (int v : {3, 4}) {
      db.Begin(QM_BEGIN_TAG);
      db.SetInt(v, 0, 1, -1, -1);
      db.AcceptMerged("drag");
    }
    // Makes sure the scope did raise the count; otherwise the check after the cancel would prove
    // nothing.
    ASSERT_GT(db.unsavedChanges, before);
    db.DlgCancel(QM_DLGCANCEL_TAG);
    EXPECT_EQ(db.unsavedChanges, before);
  }
}

// A step undone inside a scope was made on top of the scope's other steps:
// once the cancel removes any of them it can no longer be redone.
TEST_F(UndoTest, DlgCancelKeepsRedoOnlyWhenItRemovesNothing) {
  struct Case {
    const char* name;
    int steps, undos;
    std::vector<std::string> redoable;
  } cases[] = {
      {"steps remain to remove", 3, 1, {}},
      {"every step undone already", 2, 2, {"a", "b"}},
  };
  // With a, b, c and one undo, the cancel removes b and a, so c has nothing left to stand on and
  // is dropped. With a, b and two undos the cancel removes nothing, and both can still be redone.
  for (const Case& c : cases) {
    Scene scene;
    scene.DlgStart(QM_DLGSTART_TAG);
    for (int i = 0; i < c.steps; i++) {
      scene.Begin(QM_BEGIN_TAG);
      scene.Put(new LogUndo(&log, std::string(1, static_cast<char>('a' + i)).c_str()));
      scene.Accept(std::string(1, static_cast<char>('a' + i)).c_str());
    }
    for (int i = 0; i < c.undos; i++) scene.Undo(0);
    scene.DlgCancel(QM_DLGCANCEL_TAG);
    EXPECT_EQ(Names(scene.redoable), c.redoable) << c.name;
  }
}

// The redo that used to follow the cancel wrote into a table the cancel had
// freed.
TEST_F(UndoTest, RedoAfterDlgCancelNeverTouchesARemovedTable) {
  db.DlgStart(QM_DLGSTART_TAG);
  db.Begin(QM_BEGIN_TAG);
  db.NewNodeTab(0, 7, -1, -1);
  db.Accept("make table");
  db.Begin(QM_BEGIN_TAG);
  db.SetInt(5, 0, 7, 0, -1);
  db.Accept("fill table");
  // Puts "fill table" on the redo list while the table it writes into still exists; the cancel
  // then removes that table.
  db.Undo(0);
  db.DlgCancel(QM_DLGCANCEL_TAG);
  EXPECT_EQ(db.GetSafeType(0, 7), DT_NUL);
  db.Redo();
  EXPECT_EQ(db.GetSafeType(0, 7), DT_NUL);
  EXPECT_EQ(db.undoable.Count(), 0);
}

// Opening a scope drops the redoable b. Of the three undos only the first finds a step of the
// scope, c; the other two stop at the start and leave a alone.
TEST_F(UndoTest, DlgStartDeletesRedoAndUndoStopsAtScope) {
  LogStep("a");
  LogStep("b");
  db.Undo(0);
  db.DlgStart(QM_DLGSTART_TAG);
  EXPECT_EQ(db.redoable.Count(), 0);
  LogStep("c");
  db.Undo(0);
  db.Undo(0);
  db.Undo(0);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a"}));
  db.DlgCancel(QM_DLGCANCEL_TAG);
}

// Accepting the inner scope folds its two steps into one and moves dlgstart back to the outer
// start, 0. Cancelling the outer scope then reverts the inner dialog too, although it was
// accepted.
TEST_F(UndoTest, NestedScopeBecomesOneStepOfTheOuter) {
  db.DlgStart(QM_DLGSTART_TAG);
  LogStep("outer");
  db.DlgStart(QM_DLGSTART_TAG);
  LogStep("inner1");
  LogStep("inner2");
  db.DlgAccept("Inner dialog", QM_DLGACCEPT_TAG);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"outer", "Inner dialog"}));
  EXPECT_EQ(db.dlgstart, 0);
  log.clear();
  db.DlgCancel(QM_DLGCANCEL_TAG);
  EXPECT_EQ(log, (std::vector<std::string>{"uinner2", "uinner1", "uouter"}));
  EXPECT_EQ(db.undoable.Count(), 0);
}

TEST_F(UndoTest, DlgStartWithStackButNoStartReportsAndRepairs) {
  db.DlgStart(QM_DLGSTART_TAG);
  db.FlushUndo();  // leaves the stack, clears dlgstart
  db.DlgStart(QM_DLGSTART_TAG);
  EXPECT_STREQ(LastCrashEvent(), "DlgStackError: dlgstart < 0 with non-empty dlgStack");
  // Two scopes are on the stack. The first cancel returns to the repaired start, 0, and the second
  // closes the outermost scope and gives -1.
  db.DlgCancel(QM_DLGCANCEL_TAG);
  EXPECT_EQ(db.dlgstart, 0);
  db.DlgCancel(QM_DLGCANCEL_TAG);
  EXPECT_EQ(db.dlgstart, -1);
}

// ------------------------------------------------------------ limits

TEST_F(UndoTest, CountLimitDropsTheOldestWhateverTheMinimum) {
  // A minimum of 300 asks for more steps than the count limit of 200 allows. The count limit wins,
  // so the 201st step pushes out "step 0".
  ScopedPref minimum(kPrefUndoMinimum, 300);
  for (int i = 0; i < 201; i++) LogStep(("step " + std::to_string(i)).c_str());
  ASSERT_EQ(db.undoable.Count(), 200);
  EXPECT_EQ(NameOf(db.undoable[0]), "step 1");
}

// A hand-edited limit of 0, or one of another type, used to wipe the
// history at the next step.
TEST_F(UndoTest, LimitsOutOfRangeTakeTheirFactoryValues) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> prefs;  // id, value
    bool asText;                             // stored as a text, not a number
  } cases[] = {
      {"no steps at all", {{kPrefUndoLimit, 0}}, false},
      {"negative step count", {{kPrefUndoLimit, -5}}, false},
      {"a text where a number belongs", {{kPrefUndoLimit, 7}}, true},
      {"no memory, overage or minimum",
       {{kPrefUndoMemory, 0}, {kPrefUndoOverage, 0}, {kPrefUndoMinimum, 0}},
       false},
      {"minimum above its range", {{kPrefUndoMinimum, 1000}}, false},
  };
  for (const Case& c : cases) {
    // Holds however many preferences the case sets and restores them at the end of the round,
    // before the next case begins.
    std::vector<std::unique_ptr<ScopedPref>> prefs;
    for (auto [id, value] : c.prefs)
      prefs.push_back(std::make_unique<ScopedPref>(id, value, c.asText));
    Scene scene;
    for (int i = 0; i < 20; i++) {
      scene.Begin(QM_BEGIN_TAG);
      scene.Put(new LogUndo(&log, "s", 10 * kMB));
      scene.Accept("s");
    }
    // The factory limits: 200 steps, 100 MB, 5 MB of overage, at least 12.
    EXPECT_EQ(scene.undoable.Count(), 12) << c.name;
  }
}

// Steps are dropped from the oldest end. After a 200 MB step, four older ones of 1 MB stay under
// the overage of 5 MB, which makes five. Twenty steps of 10 MB come down to 11, the newest and 100
// MB of older ones, unless a minimum of 12 holds one more.
TEST_F(UndoTest, MemoryLimit) {
  struct Case {
    const char* name;
    std::vector<int64_t> sizesMb;  // oldest first
    int minimum;
    int kept;
  };
  // Limit 100 MB, overage 5 MB.
  const Case cases[] = {
      {"one huge step stays", {200}, 1, 1},
      {"huge newest keeps older under the overage", {1, 1, 1, 1, 1, 1, 1, 200}, 1, 5},
      {"older steps under the overage stay", {1, 1, 1, 200}, 1, 4},
      {"within the limit nothing goes", {10, 20, 30, 39}, 1, 4},
      {"dropping goes down to the limit", std::vector<int64_t>(20, 10), 1, 11},
      {"never below the minimum", std::vector<int64_t>(20, 10), 12, 12},
  };
  ScopedPref memory(kPrefUndoMemory, 100);
  ScopedPref overage(kPrefUndoOverage, 5);
  for (const Case& c : cases) {
    ScopedPref minimum(kPrefUndoMinimum, c.minimum);
    Scene scene;
    // The whole history first, then one trim over it.
    for (int64_t mb : c.sizesMb) {
      UndoList records;
      records.Add(new LogUndo(&log, "s", mb * kMB));
      // Added to the list directly, because Accept would trim after each step and the case would
      // never see its full history.
      scene.undoable.Add(new AcceptUnit("s", &records));
    }
    scene.TrimUndo();
    EXPECT_EQ(scene.undoable.Count(), c.kept) << c.name;
  }
}

// The return value is the number of steps dropped: 0 for an empty history, and 0 inside a scope,
// where removing an old step would shift the position dlgstart refers to.
TEST_F(UndoTest, DropOldestUndo) {
  EXPECT_EQ(db.DropOldestUndo(), 0);
  LogStep("a");
  LogStep("b");
  db.DlgStart(QM_DLGSTART_TAG);
  EXPECT_EQ(db.DropOldestUndo(), 0);
  EXPECT_EQ(db.undoable.Count(), 2);
  db.DlgCancel(QM_DLGCANCEL_TAG);
  int dropped = -1;
  // Called from a second thread because memory can run out on any thread, not only on the one that
  // edits the scene.
  std::thread t([&] { dropped = db.DropOldestUndo(); });  // the out-of-memory path
  t.join();
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"b"}));
}

// ------------------------------------------------------------ branching

enum Pick { kLeave, kCurrent, kStored0 };
// pick and toLeaf are the answer the test wants given; calls and entries record what the chooser
// was asked.
struct ChooserScript {
  Pick pick = kLeave;
  int toLeaf = 0;
  int calls = 0;
  std::vector<std::string> entries;  // of the last call
};
// A global, because the chooser is a plain function that receives nothing but the choice.
ChooserScript gChooser;

void ScriptedChooser(BranchChoice* choice) {
  gChooser.calls++;
  gChooser.entries.clear();
  Str text;
  // BranchListEntry returns false past the last row, which ends the loop.
  for (int i = 0; BranchListEntry(choice->point, i, &text); i++) gChooser.entries.push_back(text.Text());
  int n = choice->point->branches.Count();
  // Rows 0 to n - 1 are the stored branches, n redoes the current line and n + 1 leaves it undone.
  // With one stored branch these are 0, 1 and 2.
  choice->selected = gChooser.pick == kLeave ? n + 1 : gChooser.pick == kCurrent ? n : 0;
  choice->toLeaf = gChooser.toLeaf;
}

class BranchTest : public UndoTest {
protected:
  void SetUp() override {
    // The script is shared by all tests, so answers and counts of the last one must be cleared.
    gChooser = ChooserScript();
    previous = SetBranchChooser(ScriptedChooser);
    SupportFolder = strdup(MakeTempDir("support").c_str());  // debug.txt
  }
  // Puts the former chooser back, so that later suites do not get scripted answers.
  void TearDown() override { SetBranchChooser(previous); }

  // a, b, c; undo c and b; then d: the point holds the line b, c.
  void MakeBranch() {
    LogStep("a");
    LogStep("b");
    LogStep("c");
    db.Undo(0);
    db.Undo(0);
    LogStep("d");
  }

  // Switched on before the test body and put back when the fixture is destroyed. It reads
  // TheWFPrefs, which SetUpTestSuite has created by then.
  ScopedPref branching{kPrefUndoBranching, 1};
  BranchChooser previous = nullptr;
};

TEST_F(BranchTest, NewStepAfterUndoStoresTheUndoneLine) {
  MakeBranch();
  ASSERT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)", "d"}));
  EXPECT_EQ(db.redoable.Count(), 0);
  auto* point = dynamic_cast<BranchPoint*>(db.undoable[1]);
  ASSERT_NE(point, nullptr);
  ASSERT_EQ(point->branches.Count(), 1);
  EXPECT_EQ(Names(*point->branches[0]), (std::vector<std::string>{"b", "c"}));
  // A point weighs as much as the lines it stores, here b and c at 10 each; the way count in its
  // name adds the current line to the stored ones.
  EXPECT_EQ(point->Size(), 20);
}

// Whether the point is the last undoable step or the first redoable one, the undone line joins
// that same point, and no second point is stacked on it.
TEST_F(BranchTest, SecondNewStepAtThePointAddsABranch) {
  MakeBranch();
  db.Undo(0);  // d: the point is the last undoable step
  LogStep("e");
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(3-way branch)", "e"}));
  db.Undo(0);
  db.Undo(0);  // the point itself: now the first redoable step
  LogStep("f");
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(4-way branch)", "f"}));
  EXPECT_EQ(db.redoable.Count(), 0);
}

TEST_F(BranchTest, RedoAcrossThePoint) {
  struct Case {
    Pick pick;
    std::vector<std::string> undoable, redoable;
    std::vector<std::string> stored;  // the first stored branch afterwards
  };
  const Case cases[] = {
      {kLeave, {"a", "(2-way branch)"}, {"d"}, {"b", "c"}},
      {kCurrent, {"a", "(2-way branch)", "d"}, {}, {"b", "c"}},
      {kStored0, {"a", "(2-way branch)", "b", "c"}, {}, {"d"}},
  };
  for (const Case& c : cases) {
    gChooser = ChooserScript();
    gChooser.pick = c.pick;
    // The scene is shared by the cases, and the fixed index of the point below needs an empty
    // history.
    db.FlushUndo();
    MakeBranch();
    db.Undo(0);
    db.Undo(0);
    int revision = db.revision;
    // Taking the stored branch redoes all of it, b and c, and puts the line d in its place at the
    // point, so nothing is lost and the user can switch back.
    db.Redo();  // the point
    EXPECT_EQ(gChooser.calls, 1);
    EXPECT_EQ(gChooser.entries,
              (std::vector<std::string>{"b + 1 more", "Redo current: d", "Leave undone: d"}));
    EXPECT_EQ(Names(db.undoable), c.undoable);
    EXPECT_EQ(Names(db.redoable), c.redoable);
    EXPECT_EQ(db.revision, revision + 1);  // the redos to the leaf do not count
    auto* point = static_cast<BranchPoint*>(db.undoable[1]);
    EXPECT_EQ(Names(*point->branches[0]), c.stored);
  }
}

// Without a user interface nobody can be asked: the point redoes the current
// line, as a redo without branching would.
TEST_F(BranchTest, WithoutAChooserTheCurrentLineIsRedone) {
  SetBranchChooser(nullptr);
  MakeBranch();
  db.Undo(0);
  db.Undo(0);
  db.Redo();  // the point
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)", "d"}));
  EXPECT_EQ(db.redoable.Count(), 0);
  auto* point = static_cast<BranchPoint*>(db.undoable[1]);
  EXPECT_EQ(Names(*point->branches[0]), (std::vector<std::string>{"b", "c"}));
}

TEST_F(BranchTest, ChosenBranchNamesTheLine) {
  MakeBranch();
  auto* point = static_cast<BranchPoint*>(db.undoable[1]);
  point->branches[0]->name.Set("plan B");
  db.SetUndoSceneName("plan A");
  db.Undo(0);
  // Each line has its own name. Undoing the point leaves "plan A" and returns to the name in force
  // before it; redoing into the stored branch brings in "plan B".
  db.Undo(0);  // the point: back to the name before it (empty)
  EXPECT_STREQ(db.branchName.Text(), "");
  gChooser.pick = kStored0;
  db.Redo();
  EXPECT_EQ(gChooser.entries[0], "plan B");
  EXPECT_STREQ(db.branchName.Text(), "plan B");
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)", "b", "c"}));
}

TEST_F(BranchTest, ToLeafSkipsFurtherQuestions) {
  // Two points in a row: a, P1, d, P2, g.
  MakeBranch();
  LogStep("e");
  LogStep("f");
  db.Undo(0);
  db.Undo(0);
  // This makes P2, which stores e and f. The four undos below then go back to a, before both
  // points.
  LogStep("g");
  ASSERT_EQ(db.undoable.Count(), 5);
  for (int i = 0; i < 4; i++) db.Undo(0);
  gChooser.pick = kCurrent;
  gChooser.toLeaf = 1;
  db.Redo();
  // The question at P1 is answered with "to the leaf", so the same redo passes P2 without asking
  // and stops at g.
  EXPECT_EQ(gChooser.calls, 1);
  EXPECT_EQ(db.undoable.Count(), 5);
  // The global that silences the questions must be back at 0, or later single redos would not ask
  // either.
  EXPECT_EQ(MultiStepRedo, 0);
}

TEST_F(BranchTest, MultiStepUndoNeverEndsBeforeAPoint) {
  MakeBranch();
  // The script's answer is to leave the line undone, so the point is back in the history while d
  // stays redoable.
  db.UndoSteps(2);  // d and the point: the point is redone, and asks
  EXPECT_EQ(gChooser.calls, 1);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)"}));
  EXPECT_EQ(Names(db.redoable), (std::vector<std::string>{"d"}));
}

TEST_F(BranchTest, MultiStepRedoNeverAsks) {
  MakeBranch();
  // The last step undone is a, not a point, so this undo ends without a question.
  db.UndoSteps(3);
  ASSERT_EQ(Names(db.redoable), (std::vector<std::string>{"a", "(2-way branch)", "d"}));
  int revision = db.revision;
  db.RedoSteps(3);
  EXPECT_EQ(gChooser.calls, 0);
  // Each of the three redone steps counts as a revision here, while a redo that asks counts as one
  // whatever it goes on to redo.
  EXPECT_EQ(db.revision, revision + 3);
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)", "d"}));
}

// Continuing the last step while later steps are redoable used to file the
// stored line before the reopened step: choosing it later redid c on a state
// without b.
TEST_F(BranchTest, ContinueWithRedoPendingKeepsTheStoredLineConsistent) {
  Step("a", 1, 1);
  Step("b", 2, 2);
  Step("c", 3, 3);
  db.Undo(0);
  db.Continue("b");
  db.SetInt(5, 0, 2, -1, -1);
  db.Accept("b");
  // The old b stays in front of the point, so that the stored c still starts from the state it was
  // made on. The continued change becomes a second step b behind it.
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "b", "(2-way branch)", "b"}));
  db.Undo(0);
  EXPECT_EQ(Value(2), 2);
  db.Undo(0);  // the point
  gChooser.pick = kStored0;
  db.Redo();
  // Field 2 is 2, not the 5 of the other line, because c was made on top of the first b.
  EXPECT_EQ(Value(1), 1);
  EXPECT_EQ(Value(2), 2);
  EXPECT_EQ(Value(3), 3);
}

// Inside a single step nobody can stop at the point to choose, so the stored lines could not be
// reached. The point itself stays as record 1, between a and d.
TEST_F(BranchTest, DlgAcceptDropsStoredBranches) {
  db.DlgStart(QM_DLGSTART_TAG);
  MakeBranch();
  db.DlgAccept("Dialog", QM_DLGACCEPT_TAG);
  auto* unit = static_cast<AcceptUnit*>(db.undoable[0]);
  auto* point = static_cast<BranchPoint*>(unit->records[1]);
  EXPECT_EQ(point->branches.Count(), 0);
}

TEST(BranchTexts, DescribeBranch) {
  std::vector<std::string> log;
  struct Case {
    const char* name;
    int steps;
    const char* text;
  };
  const Case cases[] = {
      {"", 0, "(no undo items?)"},
      {"", 1, "s0"},
      {"", 3, "s0 + 2 more"},
      {"Named", 3, "Named"},
  };
  for (const Case& c : cases) {
    UndoList branch;
    // A named branch is described by its name alone; without one, the first step and the number of
    // further steps are used.
    branch.name.Set(c.name);
    for (int i = 0; i < c.steps; i++)
      branch.Add(new LogUndo(&log, ("s" + std::to_string(i)).c_str()));
    Str out;
    DescribeBranch(&branch, &out);
    EXPECT_STREQ(out.Text(), c.text);
  }
}

TEST(BranchTexts, DescribeBranchTipShowsHeadAndTail) {
  // This test has no fixture, so it creates the preferences itself when it is the first to need
  // them.
  if (!TheWFPrefs) WFPStore::Create();
  std::vector<std::string> log;
  struct Case {
    int steps;
    const char* text;
  };
  // Preferences 389 = 2 and 390 = 1.
  const Case cases[] = {
      {1, "s0\r"},
      {3, "s0\r\ns1\r\ns2\r"},
      {5, "s0\r\ns1\r\n...\r\ns4\r"},
  };
  // With a head of 2 and a tail of 1, three steps are shown in full. Five leave out s2 and s3 and
  // show dots in their place.
  ScopedPref head(kPrefBranchDescHead, 2);
  ScopedPref tail(kPrefBranchDescTail, 1);
  for (const Case& c : cases) {
    UndoList branch;
    for (int i = 0; i < c.steps; i++)
      branch.Add(new LogUndo(&log, ("s" + std::to_string(i)).c_str(), i == 4 ? 2 * kMB : 1));
    Str out;
    DescribeBranchTip(&branch, &out);
    std::string expected = c.text;
    // Only the fifth record weighs 2 MB, so only its line gains a size.
    if (c.steps == 5) expected = "s0\r\ns1\r\n...\r\ns4 (2.0mb)\r";
    EXPECT_EQ(std::string(out.Text()), expected);
  }
}

TEST_F(BranchTest, BranchListSizes) {
  MakeBranch();
  auto* point = static_cast<BranchPoint*>(db.undoable[1]);
  // Reaches through the point, its stored line and step b to the record itself, whose size is then
  // changed in place.
  auto* record = static_cast<LogUndo*>(static_cast<AcceptUnit*>((*point->branches[0])[0])->records[0]);
  struct Case {
    int64_t size;
    const char* text;
  };
  const Case cases[] = {
      {kMB - 10, "b + 1 more"},
      {2 * kMB, "b + 1 more (2.0Mb)"},
      {20 * kMB, "b + 1 more (20Mb)"},
      {2200 * kMB, "b + 1 more (2.2Gb)"},
  };
  // Step c adds 10 bytes each time, so kMB - 10 comes to exactly 1 MB and shows no size. 2200 MB
  // shows as 2.2Gb, which counts 1000 MB to the Gb.
  for (const Case& c : cases) {
    record->size = c.size;
    Str out;
    ASSERT_TRUE(BranchListEntry(point, 0, &out));
    EXPECT_STREQ(out.Text(), c.text);
  }
  Str out;
  // Rows 0, 1 and 2 are the stored branch, the current line and "Leave undone", so 3 is the first
  // index past the end.
  EXPECT_FALSE(BranchListEntry(point, 3, &out));
}

// ------------------------------------------------------------ threads

// Records put from several threads into one hold all arrive, while another
// thread keeps dropping the oldest steps as the out-of-memory path does.
TEST_F(UndoTest, ConcurrentPutsAndDrops) {
  constexpr int kThreads = 4, kPerThread = 500, kRounds = 20;
  std::atomic<bool> stop{false};
  std::atomic<int> drops{0};
  std::thread dropper([&] {
    while (!stop.load()) drops += db.DropOldestUndo();
  });
  // One log for each thread, so the threads share nothing but the scene.
  std::vector<std::string> logs[kThreads];
  for (int round = 0; round < kRounds; round++) {
    db.Begin(QM_BEGIN_TAG);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; i++) db.Put(new LogUndo(&logs[t], "r"));
      });
    // The workers must be done before Accept closes the hold, as a Put without one asserts.
    for (auto& t : threads) t.join();
    EXPECT_EQ(db.pending.Count(), kThreads * kPerThread);
    db.Accept("round");
  }
  // Set before the join, since the dropper loops until it sees the flag.
  stop = true;
  dropper.join();
  // Each round's step is either still in the history or was counted once as dropped. Twenty small
  // steps stay far below the limits, so trimming takes none.
  EXPECT_EQ(db.undoable.Count() + drops.load(), kRounds);
}

}  // namespace
