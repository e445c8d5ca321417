#include "prefs/wfptrans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/undohistory.h"
#include "prefs/tests/storetest.h"

namespace {

// A record that sets an int: Undo puts the old value back.
class SetRecord : public IUndo {
public:
  SetRecord(int* target, int to, int64_t size = 64) : target(target), from(*target), to(to), size(size) {
    *target = to;
  }
  void Undo() override { *target = from; }
  void Redo() override { *target = to; }
  void GetName(Str* out) override { out->Set("Set"); }
  int64_t Size() override { return size; }

  int* target;
  int from, to;
  int64_t size;
};

class TransTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
    store = TheWFPStore;
    store->ClearHistory();
  }
  // One accepted step that sets `value` to `to`.
  void Step(const char* label, int to, int64_t size = 64) {
    store->Begin(WFP_BEGIN_TAG);
    store->Put(new SetRecord(&value, to, size));
    store->Accept(label);
  }
  WFPStore* store = nullptr;
  int value = 0;
};

TEST_F(TransTest, AcceptWithNothingRecordedChangesNothing) {
  Step("a", 1);
  store->Undo(1);
  const int unsaved = store->unsavedChanges, revision = store->revision;
  store->Begin(WFP_BEGIN_TAG);
  store->Accept("empty");
  EXPECT_EQ(store->undoable.Count(), 0);
  EXPECT_EQ(store->redoable.Count(), 1);
  EXPECT_EQ(store->unsavedChanges, unsaved);
  EXPECT_EQ(store->revision, revision);
  EXPECT_EQ(store->holding, 0);
  EXPECT_TRUE(store->transactionMutex.try_lock());  // released
  store->transactionMutex.unlock();
}

TEST_F(TransTest, CancelRevertsInReverseOrder) {
  Step("a", 1);
  store->Begin(WFP_BEGIN_TAG);
  store->Put(new SetRecord(&value, 2));
  store->Put(new SetRecord(&value, 3));
  store->Cancel();
  EXPECT_EQ(value, 1);
  EXPECT_EQ(store->undoable.Count(), 1);
  EXPECT_EQ(store->pending.Count(), 0);
  EXPECT_EQ(store->holding, 0);
}

TEST_F(TransTest, ContinueMergesStepsOfTheSameName) {
  store->Continue("drag");  // empty history: as Begin
  store->Put(new SetRecord(&value, 1));
  store->Accept("drag");
  store->Continue("drag");
  store->Put(new SetRecord(&value, 2));
  store->Accept("drag");
  store->Continue("other");
  store->Put(new SetRecord(&value, 3));
  store->Accept("other");
  EXPECT_EQ(store->undoable.Count(), 2);
  store->Undo(1);
  store->Undo(1);
  EXPECT_EQ(value, 0);
}

TEST_F(TransTest, SubStartRevertsOnlyLaterRecords) {
  store->Begin(WFP_BEGIN_TAG);
  store->Put(new SetRecord(&value, 1));
  store->SetSubStart();
  store->Put(new SetRecord(&value, 2));
  store->Put(new SetRecord(&value, 3));
  store->RevertToSubStart();
  EXPECT_EQ(value, 1);
  EXPECT_EQ(store->pending.Count(), 1);
  store->Accept("a");
  EXPECT_EQ(store->substart, -1);
}

TEST_F(TransTest, DialogCancelBringsBackStepsUndoneInside) {
  for (int i = 1; i <= 5; ++i) Step("s", i);
  store->DlgStart("DlgStart() at test::1");
  store->Undo(1);
  store->Undo(1);
  EXPECT_EQ(value, 3);
  Step("new", 42);
  EXPECT_EQ(store->undoable.Count(), 4);
  EXPECT_EQ(store->savedRedo.Count(), 2);
  EXPECT_EQ(store->dlgstart, 3);
  EXPECT_EQ(store->DlgCancel("DlgCancel() at test::2"), 1);
  EXPECT_EQ(store->undoable.Count(), 5);
  EXPECT_EQ(store->redoable.Count(), 0);
  EXPECT_EQ(store->dlgstart, -1);
  EXPECT_EQ(value, 5);
}

// Five steps set the value to 1..5, then a dialog scope runs the script
// ('u' undo, 'n' a new step setting 40 + its number, 'c' a continued one)
// and is cancelled: the value and the history are those from before it.
TEST_F(TransTest, CancelledScopeGivesBackItsStart) {
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"undo, step", "un"},
      // The steps set aside by the second step used to be kept behind those
      // of the first, and were redone in the wrong order.
      {"undo, step, undo twice, step", "ununun"},
      {"undo twice, step, undo, undo, step", "uunuun"},
      // Undone after the last set-aside: used to be dropped, and the set-
      // aside steps redone on the wrong state.
      {"undo, step, undo twice", "unuu"},
      // Continue used to reopen the step from before the scope, so that the
      // cancel kept its change.
      {"continue", "c"},
      {"step, undo twice, continue", "nuuc"},
  };
  for (const Case& c : cases) {
    store->ClearHistory();
    value = 0;
    for (int i = 1; i <= 5; ++i) Step("s", i);
    store->DlgStart("DlgStart() at test::1");
    int made = 0;
    for (const char* op = c.script; *op; ++op) {
      if (*op == 'u') {
        store->Undo(1);
      } else {
        if (*op == 'c')
          store->Continue("s");
        else
          store->Begin(WFP_BEGIN_TAG);
        store->Put(new SetRecord(&value, 40 + ++made));
        store->Accept("s");
      }
    }
    EXPECT_EQ(store->DlgCancel("DlgCancel() at test::2"), 1) << c.name;
    EXPECT_EQ(value, 5) << c.name;
    EXPECT_EQ(store->undoable.Count(), 5) << c.name;
    for (int undo = 4; undo >= 0; --undo) {
      store->Undo(1);
      EXPECT_EQ(value, undo) << c.name;
    }
  }
}

TEST_F(TransTest, LimitsOutOfRangeTakeTheirFactoryValues) {
  struct Case {
    const char* name;
    int id;
    const char* text;  // stored as a text (a hand-edited file), else as a number
    int number;
  } cases[] = {
      {"no steps", kPrefUndoLimit, nullptr, 0},
      {"a text for the step count", kPrefUndoLimit, "12", 0},
      {"minimum above its range", kPrefUndoMinimum, nullptr, 5000},
  };
  for (const Case& c : cases) {
    store->noUndo++;
    if (c.text)
      TheWFPrefs->SetString(c.text, c.id);
    else
      TheWFPrefs->SetInt(c.number, c.id);
    store->noUndo--;
    store->ClearHistory();
    // 20 steps of 30 MB: the factory limits keep 12.
    for (int i = 0; i < 20; ++i) Step("big", i, 30 * 1048576LL);
    EXPECT_EQ(store->undoable.Count(), 12) << c.name;
    store->noUndo++;
    TheWFPrefs->SetInt(c.id == kPrefUndoLimit ? 200 : 12, c.id);
    store->noUndo--;
  }
}

TEST_F(TransTest, DialogAcceptKeepsTheSteps) {
  Step("a", 1);
  store->DlgStart("DlgStart() at test::1");
  Step("b", 2);
  Step("c", 3);
  store->DlgAccept("unused", "DlgAccept() at test::2");
  EXPECT_EQ(store->undoable.Count(), 3);
  EXPECT_EQ(store->dlgstart, -1);
}

TEST_F(TransTest, DialogCancelWithoutAScopeIsRefused) {
  Step("a", 1);
  Step("b", 2);
  EXPECT_EQ(store->DlgCancel("DlgCancel() at test::1"), 0);
  EXPECT_EQ(store->undoable.Count(), 2);
  EXPECT_EQ(value, 2);
}

TEST_F(TransTest, NoTrimmingInsideADialogScope) {
  ASSERT_EQ(PrefInt(24), 200);
  for (int i = 0; i < 300; ++i) {
    if (i == 150) store->DlgStart("DlgStart() at test::1");
    Step("s", i);
  }
  // The first 150 were trimmed to nothing below 200; the scope kept the rest.
  EXPECT_EQ(store->undoable.Count(), 300);
  Step("s", 300);
  EXPECT_EQ(store->undoable.Count(), 301);
  store->DlgAccept("", "DlgAccept() at test::2");
  Step("s", 301);
  EXPECT_EQ(store->undoable.Count(), 200);
}

TEST_F(TransTest, MemoryLimitsKeepTheNewestSteps) {
  // 100 MB, 5 MB of overage and 12 steps at least by default: of 30 MB
  // steps the four newest pass 100 MB and every older one is worth more
  // than 5 MB, so the history stays at the minimum.
  for (int i = 0; i < 10; ++i) Step("big", i, 30 * 1048576LL);
  EXPECT_EQ(store->undoable.Count(), 10);  // never fewer than preference 347 (12)
  store->ClearHistory();
  for (int i = 0; i < 20; ++i) Step("big", i, 30 * 1048576LL);
  EXPECT_EQ(store->undoable.Count(), 12);
}

TEST_F(TransTest, DescribeAppendsTheSizeAboveAMegabyte) {
  struct Case {
    int64_t size;
    const char* text;
  } cases[] = {{1048576, "ignored"}, {2000000, "ignored (1.9mb)"}, {20000000, "ignored (19mb)"}};
  for (const Case& c : cases) {
    store->Begin(WFP_BEGIN_TAG);
    store->Put(new SetRecord(&value, 1, c.size));
    store->Accept("ignored");
    Str out;
    ASSERT_EQ(store->DescribeUndo(&out, 0), 1);
    EXPECT_STREQ(out.Text(), c.text);
    store->Undo(1);
    Str redo;
    ASSERT_EQ(store->DescribeRedo(&redo, 0), 1);
    EXPECT_STREQ(redo.Text(), out.Text());
    store->ClearHistory();
  }
  Str out("x");
  EXPECT_EQ(store->DescribeUndo(&out, 0), 0);
  EXPECT_STREQ(out.Text(), "x");
}

TEST_F(TransTest, NoUndoModeDeletesRecordsAtOnce) {
  store->noUndo++;
  store->Put(new SetRecord(&value, 7));
  store->Put(nullptr);
  store->noUndo--;
  EXPECT_EQ(value, 7);
  EXPECT_EQ(store->pending.Count(), 0);
  EXPECT_EQ(store->undoable.Count(), 0);
}

TEST_F(TransTest, UndoAndRedoCountChanges) {
  Step("a", 1);
  const int unsaved = store->unsavedChanges;
  store->Undo(1);
  EXPECT_EQ(store->unsavedChanges, unsaved - 1);
  store->Redo();
  EXPECT_EQ(store->unsavedChanges, unsaved);
  EXPECT_EQ(value, 1);
  store->Undo(0);
  EXPECT_EQ(store->unsavedChanges, unsaved + 1);
}

}  // namespace
