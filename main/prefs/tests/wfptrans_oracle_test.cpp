// Random sequences of store transactions (begun or continued, accepted or
// cancelled), undo, redo and dialog scopes accepted and cancelled, checked
// against the states each step was made between: every step in the history
// must lead from the state it was made on to the state it left, the presets
// must stand where the history says, and a cancelled scope must give back
// the presets from its start.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "scene/undohistory.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"

namespace {

// The whole preset tree as text, as State() gives it, on either side of one history step.
struct Span {
  std::string before, after;
};

// A preference set without leaving a step in the history under test.
void SetPrefQuietly(int id, int value) {
  TheWFPStore->noUndo++;
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->noUndo--;
}

// Transaction() is the one place that records spans. Undo and redo only move steps between the
// store's lists, so a step's span stays true wherever the step lies, and Check() can chain any
// list by comparing texts.
class StoreOracle {
public:
  StoreOracle(WFPStore* store, WFPreset* preset, unsigned seed)
      : store(store), preset(preset), rng(seed) {}

  // Gives 0 to n - 1. n must be at least 1, which is why callers test a count before they draw
  // from it.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Writes name, values and children in their stored order, so a moved child or a value put back
  // at another index changes the text as much as a wrong number does.
  static void Describe(const WFPreset* p, std::string* out) {
    *out += p->name.Text();
    *out += "{";
    for (int i = 0; i < p->ValueCount(); i++) {
      const WFValue* v = p->Value(i);
      *out += std::string(v->name ? v->name : "") + "=" + std::to_string(v->dval) + ",";
    }
    for (int i = 0; i < p->ChildCount(); i++) Describe(p->Child(i), out);
    *out += "}";
  }

  std::string State() {
    std::string s;
    Describe(preset, &s);
    return s;
  }

  // One elementary change of the preset or one of its children.
  void Edit() {
    WFPreset* target =
        preset->ChildCount() && Pick(2) ? preset->Child(Pick(preset->ChildCount())) : preset;
    switch (Pick(6)) {
      case 0:
      case 1:
        target->PutInt(("v" + std::to_string(Pick(4))).c_str(), Pick(100), nullptr);
        break;
      case 2:
        if (target->ValueCount()) target->DeleteValue(Pick(target->ValueCount()));
        break;
      case 3: {
        WFPreset* kid = new WFPreset;
        kid->SetName(("k" + std::to_string(Pick(10))).c_str());
        // The + 1 lets the new child land after the last one: with three children the index runs
        // from 0 to 3.
        preset->InsertChild(kid, Pick(preset->ChildCount() + 1));
        break;
      }
      case 4:
        if (preset->ChildCount()) preset->DeleteChild(Pick(preset->ChildCount()));
        break;
      default:
        if (preset->ChildCount() > 1)
          preset->MoveChild(Pick(preset->ChildCount()), Pick(preset->ChildCount() + 1));
        else
          target->SetName(("n" + std::to_string(Pick(10))).c_str());
        break;
    }
  }

  void Transaction() {
    const char* label = Pick(2) ? "a" : "b";
    std::string before = State();
    bool cont = Pick(2) == 0;
    if (cont) {
      store->Continue(label);
      // Continue may have reopened the last step, which is then the one pending record. Cancel
      // goes back to where that step began, and the merged step starts there too, so its old start
      // replaces the state read above.
      if (store->pending.Count() == 1) before = spans[store->pending[0]].before;
    } else {
      store->Begin(WFP_BEGIN_TAG);
    }
    int edits = Pick(4);
    for (int i = 0; i < edits; i++) Edit();
    trace += cont ? "C" : "B";
    trace += std::to_string(store->pending.Count());
    if (Pick(8) == 0) {
      trace += "x";
      store->Cancel();
      EXPECT_EQ(State(), before) << "a cancelled transaction restores its start";
      return;
    }
    // Read before Accept closes the transaction. Without a pending record no step is made, and
    // undoable.Last() would be an older step whose span must not be overwritten.
    bool made = store->pending.Count() > 0;
    store->Accept(label);
    if (made) spans[store->undoable.Last()] = Span{before, State()};
  }

  void DlgStart() {
    store->DlgStart("DlgStart() at oracle::1");
    scopeStart = State();
    inScope = true;
  }

  void DlgEnd() {
    inScope = false;
    if (Pick(2) == 0) {
      trace += "cancel";
      store->DlgCancel("DlgCancel() at oracle::2");
      EXPECT_EQ(State(), scopeStart) << "a cancelled scope restores its start";
    } else {
      store->DlgAccept("unused", "DlgAccept() at oracle::3");
    }
  }

  // `at` is passed by value and carries the state along the list: item 0 must start at the given
  // state, and each later item where the one before it ended.
  void CheckLine(const UndoList& line, std::string at, const char* what) {
    for (int i = 0; i < line.Count(); i++) {
      ASSERT_TRUE(spans.count(line[i])) << what << ": a step the oracle never saw";
      ASSERT_EQ(spans[line[i]].before, at) << what << " step " << i << " starts elsewhere";
      at = spans[line[i]].after;
    }
  }

  // The first undoable step has its start left unchecked, since the step limit may have dropped
  // what came before it.
  void Check() {
    std::string now = State();
    const UndoList& done = store->undoable;
    if (done.Count()) {
      ASSERT_EQ(spans[done.Last()].after, now) << "the presets are not where the history ends";
    }
    for (int i = 1; i < done.Count(); i++)
      ASSERT_EQ(spans[done[i]].before, spans[done[i - 1]].after) << "undoable step " << i;
    CheckLine(store->redoable, now, "redoable");
    // Set aside inside the scope: they lead on from where the scope's own
    // steps began.
    if (store->savedRedo.Count()) {
      // Steps may be set aside only while a scope is open. With dlgstart 3 they must lead on from
      // the end of done[2]; with dlgstart 0 no earlier step gives a state to compare with.
      ASSERT_GE(store->dlgstart, 0);
      if (store->dlgstart > 0 && done.Count() >= store->dlgstart)
        CheckLine(store->savedRedo, spans[done[store->dlgstart - 1]].after, "set aside");
    }
  }

  // Of 16 draws, 7 are transactions, 3 undo, 3 redo, 1 opens a scope and 2 close one. A draw that
  // does not fit the scope state does nothing, but is still checked.
  void Run(int ops) {
    for (int op = 0; op < ops; op++) {
      int kind = Pick(16);
      // Logged before the operation runs, so the failing operation is the last one in the trace.
      trace += std::to_string(kind) + "(" + std::to_string(store->undoable.Count()) + "/" +
               std::to_string(store->redoable.Count()) + "/" +
               std::to_string(store->savedRedo.Count()) + "/" + std::to_string(store->dlgstart) +
               ") ";
      if (kind < 7)
        Transaction();
      else if (kind < 10)
        store->Undo(Pick(2));
      else if (kind < 13)
        store->Redo();
      else if (kind == 13 && !inScope)
        DlgStart();
      else if (kind >= 14 && inScope)
        DlgEnd();
      Check();
      if (testing::Test::HasFailure()) {
        ADD_FAILURE() << "operations: " << trace;
        return;
      }
    }
    // A scope left open would reach into the next seed's sequence.
    if (inScope) DlgEnd();
    Check();
  }

  WFPStore* store;
  WFPreset* preset;
  std::mt19937 rng;
  std::map<IUndo*, Span> spans;
  std::string scopeStart, trace;
  bool inScope = false;
};

class TransOracle : public StoreTest {};

TEST_F(TransOracle, RandomSequences) {
  WFPStore::Create();
  WFPStore* store = TheWFPStore;
  for (unsigned seed = 1; seed <= 3000; seed++) {
    // Some sequences run into the step limit.
    SetPrefQuietly(kPrefUndoLimit, seed % 5 == 0 ? 5 : 200);
    store->Begin(WFP_BEGIN_TAG);
    WFPreset* preset = new WFPreset;
    preset->SetName("Oracle");
    store->Source(WFSRC_USER)->InsertChild(preset, -1);
    store->Accept("oracle preset");
    // Drops the step that inserted the preset: the oracle has no span for it, and undoing it would
    // take the preset out from under the test.
    store->ClearHistory();
    StoreOracle oracle(store, preset, seed);
    oracle.Run(80);
    // The history goes first, so that no step on this preset remains once it is removed.
    store->ClearHistory();
    store->noUndo++;
    store->Source(WFSRC_USER)->RemoveChildPtr(preset);
    store->noUndo--;
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed;
      break;
    }
  }
  SetPrefQuietly(kPrefUndoLimit, 200);
}

}  // namespace
