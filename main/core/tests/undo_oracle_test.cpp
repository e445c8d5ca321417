// Random sequences of holds, undo, redo, continue, merged accepts, whole-
// scene changes and dialog scopes (accepted and cancelled, nested), with
// branching undo on and off, checked against the states each step was made
// between: every step in the history must lead from the state it was made
// on to the state it left, and the scene must stand where the history says.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/undo.h"
#include "scene/undohistory.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "testing/testutil.h"

namespace {

constexpr int kFields = 6;  // fields of table 0 the steps edit
constexpr int kCells = 3;   // cells of a field that holds a table

void SetPref(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Oracle preference");
}

std::mt19937* gRng = nullptr;

// The chooser picks at random among the stored branches, "Redo current"
// and "Leave undone".
void RandomChooser(BranchChoice* choice) {
  int n = choice->point->branches.Count();
  choice->selected = std::uniform_int_distribution<int>(0, n + 1)(*gRng);
  choice->toLeaf = std::uniform_int_distribution<int>(0, 1)(*gRng);
}

struct Span {
  std::string before, after;
};

class Oracle {
public:
  Oracle(unsigned seed, bool branching) : rng(seed), branching(branching) {
    gRng = &rng;
    db.mondoDepth++;
    db.NewNodeTab(0, -1, -1, -1);
    db.mondoDepth--;
  }

  // The tree as text: each field's int, or its table's cells.
  std::string State() {
    std::string s;
    for (int f = 0; f < kFields; f++) {
      int type = db.GetSafeType(0, f);
      s += std::to_string(f) + ":";
      if (type == DT_INT) {
        s += std::to_string(db.GetInt(0, f, -1, -1));
      } else if (type == DT_NOD) {
        s += "[";
        for (int c = 0; c < db.GetSafeCount(0, f); c++)
          s += db.GetSafeType(0, f, c) == DT_INT ? std::to_string(db.GetInt(0, f, c, -1)) + ","
                                                 : "_,";
        s += "]";
      }
      s += " ";
    }
    return s;
  }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // One elementary change of a random field.
  void Edit() {
    int f = Pick(kFields);
    int type = db.GetSafeType(0, f);
    int what = Pick(4);
    if (type == DT_NOD) {
      // A table's cells, or a fresh table in its place (a datum cannot
      // replace a table).
      if (what < 3)
        db.SetInt(Pick(100), 0, f, Pick(kCells), -1);
      else
        db.NewNodeTab(0, f, -1, -1);
    } else if (what == 0) {
      db.NewNodeTab(0, f, -1, -1);
    } else {
      db.SetInt(Pick(100), 0, f, -1, -1);
    }
  }

  const char* Label() {
    static const char* const kLabels[] = {"a", "b", "c"};
    return kLabels[Pick(3)];
  }

  void Hold() {
    const char* label = Label();
    std::string before = State();
    bool cont = Pick(2) == 0;
    if (cont) {
      db.Continue(label);
      // A reopened step: the new one starts where it started.
      if (db.pending.Count() == 1) before = spans[db.pending[0]].before;
    } else {
      db.Begin(QM_BEGIN_TAG);
    }
    int edits = Pick(4);  // now and then an empty hold
    for (int i = 0; i < edits; i++) Edit();
    int end = Pick(10);
    if (end == 0) {
      db.Cancel();
      EXPECT_EQ(State(), before) << "a cancelled hold restores its start";
      return;
    }
    IUndo* previous = db.undoable.Count() ? db.undoable.Last() : nullptr;
    bool made = db.pending.Count() > 0;
    if (end == 1 && !cont)
      db.AcceptMerged(label);
    else
      db.Accept(label);
    if (!made) return;
    IUndo* step = db.undoable.Last();
    // A merged accept replaces the previous step by the pair.
    auto* pair = dynamic_cast<CarCdrUndo*>(step);
    if (pair && previous && pair->car == previous) before = spans[previous].before;
    spans[step] = Span{before, State()};
  }

  void Mondo() {
    std::string before = State();
    db.MondoBegin();
    for (int i = 0; i < 1 + Pick(2); i++) Edit();
    if (Pick(4) == 0) {
      db.MondoCancel();
      EXPECT_EQ(State(), before);
      return;
    }
    db.MondoAccept("whole");
    spans[db.undoable.Last()] = Span{before, State()};
  }

  void DlgStart() {
    db.DlgStart(QM_DLGSTART_TAG);
    scopes.push_back(State());
  }

  void DlgEnd() {
    std::string atStart = scopes.back();
    scopes.pop_back();
    if (Pick(2) == 0) {
      db.DlgCancel(QM_DLGCANCEL_TAG);
      EXPECT_EQ(State(), atStart) << "a cancelled scope restores its start";
      return;
    }
    int dlgstart = db.dlgstart;
    bool makesStep = db.undoable.Count() > dlgstart;
    db.DlgAccept("dialog", QM_DLGACCEPT_TAG);
    if (makesStep && db.mondoDepth == 0) spans[db.undoable.Last()] = Span{atStart, State()};
  }

  // The steps of a list, branch points left out (they change no tree).
  std::vector<IUndo*> Steps(const UndoList& list) {
    std::vector<IUndo*> steps;
    for (int i = 0; i < list.Count(); i++)
      if (!dynamic_cast<BranchPoint*>(list[i])) steps.push_back(list[i]);
    return steps;
  }

  // Every step of a line leads on from the one before, starting at `at`.
  void CheckLine(const UndoList& line, std::string at, const char* what) {
    for (int i = 0; i < line.Count(); i++) {
      if (auto* point = dynamic_cast<BranchPoint*>(line[i])) {
        for (int b = 0; b < point->branches.Count(); b++)
          CheckLine(*point->branches[b], at, "stored branch");
        continue;
      }
      ASSERT_TRUE(spans.count(line[i])) << what << ": a step the oracle never saw";
      ASSERT_EQ(spans[line[i]].before, at) << what << " step " << i << " starts elsewhere";
      at = spans[line[i]].after;
    }
  }

  void Check() {
    std::string now = State();
    std::vector<IUndo*> done = Steps(db.undoable);
    if (!done.empty()) {
      ASSERT_EQ(spans[done.back()].after, now) << "the scene is not where the history ends";
    }
    // The undoable line, from its oldest step that is still kept.
    for (size_t i = 1; i < done.size(); i++)
      ASSERT_EQ(spans[done[i]].before, spans[done[i - 1]].after) << "undoable step " << i;
    for (int i = 0; i < db.undoable.Count(); i++)
      if (auto* point = dynamic_cast<BranchPoint*>(db.undoable[i])) {
        // The state at the point: after the last step before it.
        std::string at;
        bool known = false;
        for (int k = i - 1; k >= 0 && !known; k--)
          if (!dynamic_cast<BranchPoint*>(db.undoable[k])) {
            at = spans[db.undoable[k]].after;
            known = true;
          }
        if (known)
          for (int b = 0; b < point->branches.Count(); b++)
            CheckLine(*point->branches[b], at, "stored branch");
      }
    CheckLine(db.redoable, now, "redoable");
  }

  void RunSequence(int ops) {
    for (int op = 0; op < ops; op++) {
      int kind = Pick(20);
      trace += std::to_string(kind) + "(" + std::to_string(db.undoable.Count()) + "/" +
               std::to_string(db.redoable.Count()) + "/" + std::to_string(db.dlgstart) + ") ";
      if (kind < 7) {
        Hold();
      } else if (kind < 11) {
        db.Undo(Pick(2));
      } else if (kind < 14) {
        db.Redo();
      } else if (kind == 14) {
        Mondo();
      } else if (kind < 17) {
        if (scopes.size() < 3) DlgStart();
      } else if (kind < 19) {
        if (!scopes.empty()) DlgEnd();
      } else {
        if (Pick(2))
          db.UndoSteps(1 + Pick(3));
        else
          db.RedoSteps(1 + Pick(3));
      }
      Check();
      if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) {
        ADD_FAILURE() << "operations (kind(undoable/redoable/dlgstart)): " << trace;
        return;
      }
    }
    while (!scopes.empty()) {
      DlgEnd();
      Check();
    }
  }

  std::mt19937 rng;
  bool branching;
  Scene db;
  std::map<IUndo*, Span> spans;
  std::vector<std::string> scopes;  // the state at each open scope's start
  std::string trace;
};

class UndoOracle : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
    SupportFolder = strdup(MakeTempDir("support").c_str());  // debug.txt of branching
  }
  void SetUp() override { previous = SetBranchChooser(RandomChooser); }
  void TearDown() override {
    SetBranchChooser(previous);
    SetPref(kPrefUndoBranching, 0);
    SetPref(kPrefUndoLimit, 200);
  }
  BranchChooser previous = nullptr;
};

TEST_F(UndoOracle, RandomSequences) {
  for (unsigned seed = 1; seed <= 3000; seed++) {
    bool branching = seed % 2 == 0;
    SetPref(kPrefUndoBranching, branching ? 1 : 0);
    // Some sequences run into the step limit.
    SetPref(kPrefUndoLimit, seed % 5 == 0 ? 6 : 200);
    Oracle oracle(seed, branching);
    oracle.RunSequence(80);
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << (branching ? " with" : " without") << " branching";
      return;
    }
  }
}

}  // namespace
