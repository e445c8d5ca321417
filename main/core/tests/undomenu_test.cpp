// The undo and redo history menus and the one-time question about branching
// undo.
#include "app/undomenu.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/appentry.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/undo.h"
#include "scene/undohistory.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

// A record that logs its calls.
class LogUndo : public IUndo {
 public:
  // The log is borrowed: every record of a test writes to the same vector, so entries from several
  // records come out in call order. A record tagged "6" adds "u6" when undone and "r6" when
  // redone.
  LogUndo(std::vector<std::string>* log, const std::string& tag) : log(log), tag(tag) {}
  void Undo() override { log->push_back("u" + tag); }
  void Redo() override { log->push_back("r" + tag); }
  void GetName(Str* out) override { out->Set(tag.c_str()); }
  int64_t Size() override { return 10; }

  std::vector<std::string>* log;
  std::string tag;
};

// What the dialog hook saw and how it answers.
int gQuestions = 0;  // the branching question
int gAnswer = IDYES;
// When set, the hook opens a store transaction while the question is up, so the code that asked
// finds the store held once it has its answer.
bool gOpenStoreHoldWhileAsked = false;

// Only a dialog that matches in template, caption and text counts as the branching question.
// Others get 1 and leave gQuestions alone, so an unrelated message box can't pass for it.
int AnswerDialogs(int templateId, const char* caption, const char* text) {
  if (templateId == 145) return 7;  // an assertion: stop without saving
  if (templateId == -1 && caption && std::strcmp(caption, "Quillmere") == 0 && text &&
      std::strcmp(text, kBranchingQuestion) == 0) {
    ++gQuestions;
    if (gOpenStoreHoldWhileAsked) TheWFPStore->Begin(WFP_BEGIN_TAG);
    return gAnswer;
  }
  return 1;
}

// Leaves the choice unmade ("Leave undone") and counts the calls.
int gChooserCalls = 0;
BranchPoint* gChooserPoint = nullptr;
// Returns without writing to the choice, which is what leaves it unmade. The point is only
// remembered for comparison, not owned.
void CountingChooser(BranchChoice* choice) {
  ++gChooserCalls;
  gChooserPoint = choice->point;
}

// A fixed marker posted after the message under test: posts arrive in
// order, so once it is in, anything posted before it is in too.
constexpr UINT kMarker = WM_USER + 77;

// Each test gets its own folders, preference store, scene and dialog answers. The globals it
// replaces are saved in the old* members and put back in TearDown.
class UndoMenuTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder = TestFolder();
    support = folder + "/support";
    MakeDirs(support.c_str());
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    // The global points into the string's own buffer, as SupportFolder does below, so neither
    // string may change until TearDown has restored the old pointers.
    UserFolder = const_cast<char*>(folder.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
    WFPStore::Create();
    FreshScene();
    oldMain = MainWindow;
    MainWindow = Top();
    oldHook = SetDialogAnswerHook(AnswerDialogs);
    oldChooser = SetBranchChooser(CountingChooser);
    gQuestions = gChooserCalls = 0;
    gChooserPoint = nullptr;
    gAnswer = IDYES;
    gOpenStoreHoldWhileAsked = false;
  }
  void TearDown() override {
    SetBranchChooser(oldChooser);
    SetDialogAnswerHook(oldHook);
    MainWindow = oldMain;
    // The scene goes while the preferences and the store still exist. Both of those pointers are
    // then cleared, so no dangling global is left for the next test.
    scene.reset();
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    WindowTest::TearDown();
  }

  // An empty scene with the tables the view refresh reads.
  void FreshScene() {
    // The new scene is built before the assignment destroys the previous one. The final flush
    // leaves the history empty, so the step counts in the tests start from zero. Any record or
    // branch point pointer taken from the old scene is invalid afterwards.
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    scene->FlushUndo();
  }
  // Runs a complete store transaction of its own, so it is called before a test opens a hold on
  // the store.
  void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("Test preference");
  }
  void LogStep(const std::string& tag) {
    scene->Begin(QM_BEGIN_TAG);
    scene->Put(new LogUndo(&log, tag));
    scene->Accept(tag.c_str());
  }
  // Steps "1".."n", oldest first, with the log cleared afterwards.
  void MakeSteps(int n) {
    for (int i = 1; i <= n; i++) LogStep(std::to_string(i));
    log.clear();
  }
  // Entry i is the number of steps for the item i places after the first one of its menu. Undo and
  // redo items read this same table.
  void SetTable(const std::vector<int>& steps) {
    scene->undoMenuSteps.SetCount(0);
    for (int k : steps) scene->undoMenuSteps.Add(k);
  }
  // How many branching questions reached the main window.
  int QueuedQuestions() {
    // The wait ends on any logged marker, including one from an earlier call. A test that calls
    // this more than once therefore clears Log() in between.
    PostMessage(MainWindow, kMarker, 0, 0);
    RunUntil([] { return CountMessages(kMarker) > 0; });
    return CountMessages(kMsgAskBranching, MainWindow);
  }

  std::string folder, support;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
  HWND oldMain = nullptr;
  DialogAnswerHook oldHook = nullptr;
  BranchChooser oldChooser = nullptr;
  std::unique_ptr<QilI> scene;
  std::vector<std::string> log;
};

// ------------------------------------------------------------ history menus

struct MenuCase {
  const char* name;
  int redoFirst;           // steps undone before the item is chosen
  std::vector<int> table;  // the menus' step table
  int menuId;
  int undoable, redoable;  // afterwards, of 6 steps
  std::vector<std::string> log;
};

// An item's index is its id less the first id of its menu, 51400 for undo or 51450 for redo.
// Within the table the entry gives the steps, beyond it the index itself does: 51401 with {2, 4}
// has index 1 and undoes 4 steps, while 51403 with {1} has index 3 and undoes 3. A count larger
// than the history stops at its end, as with index 49 against 6 steps.
const MenuCase kMenuCases[] = {
    {"first undo item", 0, {1, 2, 3}, 51400, 5, 1, {"u6"}},
    {"third undo item", 0, {1, 2, 3}, 51402, 3, 3, {"u6", "u5", "u4"}},
    {"table entry counts, not the index", 0, {2, 4}, 51401, 2, 4, {"u6", "u5", "u4", "u3"}},
    {"past the table the index counts", 0, {1}, 51403, 3, 3, {"u6", "u5", "u4"}},
    {"empty table, first item undoes nothing", 0, {}, 51400, 6, 0, {}},
    {"last undo item with an empty table",
     0,
     {},
     51449,
     0,
     6,
     {"u6", "u5", "u4", "u3", "u2", "u1"}},
    {"zero or less undoes nothing", 0, {0, -3}, 51401, 6, 0, {}},
    {"first redo item", 4, {1, 2}, 51450, 3, 3, {"r3"}},
    {"second redo item", 4, {1, 2}, 51451, 4, 2, {"r3", "r4"}},
    {"redo past the table", 4, {}, 51452, 4, 2, {"r3", "r4"}},
    {"redo stops at the end", 4, {9}, 51450, 6, 0, {"r3", "r4", "r5", "r6"}},
    {"last redo item with an empty table", 4, {}, 51499, 6, 0, {"r3", "r4", "r5", "r6"}},
};

TEST_F(UndoMenuTest, ItemsUndoOrRedoTheirSteps) {
  for (const MenuCase& c : kMenuCases) {
    SCOPED_TRACE(c.name);
    FreshScene();
    MakeSteps(6);
    // Undoing 4 of the 6 steps leaves "1" and "2" done, so the first redo to be logged is "r3".
    for (int i = 0; i < c.redoFirst; i++) scene->Undo(0);
    log.clear();
    SetTable(c.table);
    // Taken after the preparing undos, so the differences checked below come from the menu call
    // alone.
    int unsaved = scene->unsavedChanges, revision = scene->revision;
    UndoRedoToMenuItem(scene.get(), c.menuId);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(scene->undoable.Count(), c.undoable);
    EXPECT_EQ(scene->redoable.Count(), c.redoable);
    // Each redone step raises both counters by one: a table entry of 9 with 4 steps left to redo
    // adds 4. For undo items the counters are not checked.
    if (c.menuId >= kFirstRedoMenuItem) {
      int redone = static_cast<int>(c.log.size());
      EXPECT_EQ(scene->unsavedChanges, unsaved + redone);
      EXPECT_EQ(scene->revision, revision + redone);
    }
    EXPECT_EQ(scene->holding, 0);
  }
  // The histories here are linear, with no branch point that could offer a choice.
  EXPECT_EQ(gChooserCalls, 0);
}

TEST_F(UndoMenuTest, OtherIdsAssertBeforeTouchingTheHistory) {
  // In this style the child process runs the test again from its start instead of going on from a
  // fork, which suits a fixture that has windows and may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each redone or undone step would show on the error output before the
  // assertion's report.
  class LoudUndo : public LogUndo {
   public:
    using LogUndo::LogUndo;
    // Writes to the error output because the log vector of the child process is lost when it dies,
    // while its error output is what the death test matches.
    void Undo() override { std::fprintf(stderr, "undone %s\n", tag.c_str()); }
    void Redo() override { std::fprintf(stderr, "redone %s\n", tag.c_str()); }
  };
  // The two ids just outside the menus' joint range of 51400 to 51499, then zero and a negative
  // one.
  const int ids[] = {51399, 51500, 0, -1};
  for (int id : ids) {
    SCOPED_TRACE(id);
    // The block runs in the child, so the parent's scene stays empty for the next id. With "a"
    // done and "b" undone, a step could be taken either way. The pattern wants the assertion's
    // report directly after "ready", so a step taken in between would break the match.
    EXPECT_EXIT(
        {
          for (const char* tag : {"a", "b"}) {
            scene->Begin(QM_BEGIN_TAG);
            scene->Put(new LoudUndo(&log, tag));
            scene->Accept(tag);
          }
          scene->Undo(0);
          std::fprintf(stderr, "ready\n");
          SetTable({1, 1});
          UndoRedoToMenuItem(scene.get(), id);
        },
        testing::KilledBySignal(SIGILL),
        "undone b\nready\nSorry, imminent crash detected:\r0 \rFile [^ ]*app/undomenu.cpp Line");
  }
}

TEST_F(UndoMenuTest, MenuRefreshesTheMainTitle) {
  MakeSteps(2);
  scene->mainWindow = MainWindow;
  // A title that can't be the composed one, so the comparison below proves that the menu call
  // rewrote it.
  SetWindowText(MainWindow, "stale");
  SetTable({1});
  UndoRedoToMenuItem(scene.get(), kFirstUndoMenuItem);
  char title[512] = {}, expected[512] = {};
  GetWindowText(MainWindow, title, sizeof title);
  // Composed after the undo, from the same scene state that the refreshed title should show.
  ComposeMainTitle(scene.get(), expected, sizeof expected);
  EXPECT_STRNE(title, "stale");
  EXPECT_STREQ(title, expected);
  scene->mainWindow = nullptr;
}

// History "1", a branch point holding the old line "2", then "3".
class UndoMenuBranchTest : public UndoMenuTest {
 protected:
  void SetUp() override {
    UndoMenuTest::SetUp();
    // Must be on before "3" is logged: it is a new step after an undo that makes the branch point,
    // which keeps "2" instead of losing it.
    SetPref(kPrefUndoBranching, 1);
    LogStep("1");
    LogStep("2");
    scene->Undo(0);
    LogStep("3");
    log.clear();
    ASSERT_EQ(scene->undoable.Count(), 3);
    // The history runs oldest first: "1" at index 0, the point at 1 and "3" at 2. The cast gives
    // null if the record there is of another type, and the assertion then keeps the test body from
    // running.
    point = dynamic_cast<BranchPoint*>(scene->undoable[1]);
    ASSERT_TRUE(point);
  }
  BranchPoint* point = nullptr;
};

TEST_F(UndoMenuBranchTest, UndoNeverStopsJustBeforeABranchPoint) {
  // Two steps back are "3" and the point itself, which would leave only "1" done, just before the
  // point.
  SetTable({2});
  UndoRedoToMenuItem(scene.get(), kFirstUndoMenuItem);
  // The point is redone again and offers its branches; left unchosen, the
  // current line stays redoable.
  EXPECT_EQ(gChooserCalls, 1);
  EXPECT_EQ(gChooserPoint, point);
  // The point is no LogUndo, so its own undo and redo leave no entry.
  EXPECT_EQ(log, (std::vector<std::string>{"u3"}));
  ASSERT_EQ(scene->undoable.Count(), 2);
  EXPECT_EQ(scene->undoable[1], point);
  ASSERT_EQ(scene->redoable.Count(), 1);
  Str name;
  scene->redoable[0]->GetName(&name);
  EXPECT_STREQ(name.Text(), "3");
}

TEST_F(UndoMenuBranchTest, RedoAcrossABranchPointAsksNothing) {
  for (int i = 0; i < 3; i++) scene->Undo(0);
  log.clear();
  // The second item takes entry 3: "1", the point and "3". Only two of these steps log.
  SetTable({1, 3});
  UndoRedoToMenuItem(scene.get(), kFirstRedoMenuItem + 1);
  EXPECT_EQ(gChooserCalls, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"r1", "r3"}));
  EXPECT_EQ(scene->undoable.Count(), 3);
  EXPECT_EQ(scene->redoable.Count(), 0);
  // The multi-step state must not outlast the call, or later single redos would be affected by it.
  EXPECT_EQ(MultiStepRedo, 0);
}

// ------------------------------------------------------------ branching question

TEST_F(UndoMenuTest, QueueingPostsTheQuestionToTheMainWindow) {
  QueueBranchingQuestion(scene.get());
  EXPECT_EQ(QueuedQuestions(), 1);
  EXPECT_EQ(gQuestions, 0) << "queueing asks nothing itself";
  // A queued question does not yet count as asked, even after its message has arrived.
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefAskedBranching), 0);
}

struct Blocker {
  const char* name;
  int asked;       // preference 387 beforehand
  bool sceneHold;  // a hold open on the scene
  bool storeHold;  // the preset store inside a transaction
  bool noPrefs;    // no preference object
};

const Blocker kBlockers[] = {
    {"asked already", 1, false, false, false},
    {"scene hold open", 0, true, false, false},
    {"store transaction open", 0, false, true, false},
    {"no preference object", 0, false, false, true},
};

TEST_F(UndoMenuTest, NothingIsQueuedOrAskedWhenItCannotBe) {
  for (const Blocker& b : kBlockers) {
    SCOPED_TRACE(b.name);
    Log().clear();
    // Both preferences are set before the holds are opened, since SetPref needs the store free.
    SetPref(kPrefAskedBranching, b.asked);
    SetPref(kPrefUndoBranching, 0);
    if (b.sceneHold) scene->Begin(QM_BEGIN_TAG);
    if (b.storeHold) TheWFPStore->Begin(WFP_BEGIN_TAG);
    WFPrefs* prefs = TheWFPrefs;
    if (b.noPrefs) TheWFPrefs = nullptr;
    QueueBranchingQuestion(scene.get());
    AskBranchingUndo(scene.get());
    // Put back before the holds are cancelled and the results read, as both go through this
    // pointer.
    TheWFPrefs = prefs;
    if (b.storeHold) TheWFPrefs->Cancel();
    if (b.sceneHold) scene->Cancel();
    EXPECT_EQ(QueuedQuestions(), 0);
    EXPECT_EQ(gQuestions, 0);
    // A blocked question is not recorded as asked, so it can still come up later.
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefAskedBranching), b.asked);
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefUndoBranching), 0);
  }
}

TEST_F(UndoMenuTest, NotAskedWhileAWindowHasTheMouse) {
  SetCapture(MainWindow);
  ASSERT_EQ(GetCapture(), MainWindow);
  AskBranchingUndo(scene.get());
  ReleaseCapture();
  EXPECT_EQ(gQuestions, 0);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefAskedBranching), 0);
  // Queueing does not look at the capture: the main window asks later.
  SetCapture(MainWindow);
  QueueBranchingQuestion(scene.get());
  ReleaseCapture();
  EXPECT_EQ(QueuedQuestions(), 1);
}

struct AnswerCase {
  const char* name;
  int answer;
  // Differs from the expected value in each row, so an answer that was never stored would show.
  int before;     // preference 386 beforehand
  int branching;  // preference 386 afterwards
};

const AnswerCase kAnswers[] = {
    {"yes switches branching on", IDYES, 0, 1},
    {"no switches it off", IDNO, 1, 0},
    {"closed counts as no", IDCANCEL, 1, 0},
};

TEST_F(UndoMenuTest, TheAnswerIsStoredAndTheQuestionAskedOnce) {
  for (const AnswerCase& c : kAnswers) {
    SCOPED_TRACE(c.name);
    // The previous row left this at 1, which would suppress the question.
    SetPref(kPrefAskedBranching, 0);
    SetPref(kPrefUndoBranching, c.before);
    gQuestions = 0;
    gAnswer = c.answer;
    AskBranchingUndo(scene.get());
    EXPECT_EQ(gQuestions, 1);
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefUndoBranching), c.branching);
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefAskedBranching), 1);
    EXPECT_FALSE(TheWFPStore->holding);
    // Never again, neither asked nor queued.
    Log().clear();
    AskBranchingUndo(scene.get());
    QueueBranchingQuestion(scene.get());
    EXPECT_EQ(gQuestions, 1);
    EXPECT_EQ(QueuedQuestions(), 0);
  }
}

TEST_F(UndoMenuTest, TheAnswerIsOneUndoableStoreStep) {
  gAnswer = IDYES;
  AskBranchingUndo(scene.get());
  ASSERT_EQ(TheWFPrefs->GetInt(kPrefUndoBranching), 1);
  Str name;
  TheWFPStore->DescribeUndo(&name, 0);
  EXPECT_STREQ(name.Text(), "Undo branching setting");
  // One undo takes back both the setting and the asked mark, which shows that they were stored in
  // a single transaction.
  TheWFPStore->Undo(1);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefUndoBranching), 0);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefAskedBranching), 0);
}

TEST_F(UndoMenuTest, ATransactionOpenedDuringTheQuestionKeepsTheAnswerOut) {
  // Unlike the open store transaction among the blockers, this one starts after the question is
  // already up, so the store has to be checked again before the answer is written.
  gOpenStoreHoldWhileAsked = true;
  gAnswer = IDYES;
  AskBranchingUndo(scene.get());
  EXPECT_EQ(gQuestions, 1);
  ASSERT_TRUE(TheWFPStore->holding);
  // Closes the hook's transaction. Both preferences are still 0, so the question counts as not yet
  // asked.
  TheWFPrefs->Cancel();
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefUndoBranching), 0);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefAskedBranching), 0);
}

}  // namespace
