// The stored-tracker buttons over a real scene, through a test kind whose
// rule and summary are set per case.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr int kLister = 47;  // a kind not built yet, replaced by the test phase below
constexpr const char* kRefusal =
    "There must be exactly one tracker selected on the active object, nothing stored.";

// Shared by every test here and changed in place: the cases assign need, where 0 accepts any
// number of trackers, and put it back to 1 so later tests start from the same rule.
TrackerStoreRule gRule{1, false, kRefusal, "Store the selected tracker",
                           "Reselect the stored tracker"};
std::vector<std::string> gBoxes;  // message box texts

class ListerPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  using KindPhase::StoredName;
  int GetKind() override { return kLister; }
  // The button number goes straight through: 0 stores, 1 flashes, 2 reselects.
  void OnParamButton(int i) override { OnStoreButton(i, gRule); }
  // The count and the names joined by "/".
  void WriteStoreSummary() override {
    // Trackers A and C give "2:A/C"; an empty list gives a bare "0", since the colon comes only
    // with the first name.
    std::string text = std::to_string(TrackerListCount());
    for (int i = 0; i < TrackerListCount(); ++i) {
      Str name;
      StoredName(i, &name);
      text += std::string(i ? "/" : ":") + name.Text();
    }
    SetParamString(0, text.c_str());
  }
};
Phase* MakeLister(QilScene* s, int r) { return new ListerPhase(s, r); }

// Stands in for the message box: keeps the text, with null as an empty string, and answers OK at
// once so that no test waits for a user.
int Answer(int, const char*, const char* text) {
  gBoxes.push_back(text ? text : "");
  return IDOK;
}

class TrackerListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gBoxes.clear();
    // The maker has to be in place before NewPhase asks for this kind.
    SetPhaseMakerForTest(kLister, MakeLister);
    oldHook = SetDialogAnswerHook(Answer);
    q().activeObject = s.cam;
    for (const char* name : {"A", "B", "C"}) {
      trk.push_back(s.AddTracker(s.cam, 0, 9));
      q().SetName(trk.back(), name);
    }
    row = NewPhase(&q(), kLister);
    // A starting text that the summary writer never produces, so a refused store can be told from
    // one that stored nothing and wrote "0".
    q().SetString("(no trackers)", A_PHASE, row, PhzF::ParamBase);
    q().mondoDepth--;  // the buttons' changes go into undo
  }
  void TearDown() override {
    q().mondoDepth++;
    SetDialogAnswerHook(oldHook);
    SetPhaseMakerForTest(kLister, nullptr);
  }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj() { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  // Takes indexes into trk, not tracker rows. The change is an undo step of its own, so undo
  // counts must be taken after this call.
  void Select(std::initializer_list<int> which) {
    q().Begin(QM_BEGIN_TAG);
    for (int i = 0; i < 3; ++i) q().SetSelected(trk[i], 0);
    for (int i : which) q().SetSelected(trk[i], 1);
    q().Accept("test selection");
  }
  std::string Summary() {
    Str out;
    Obj()->GetParamString(0, &out);
    return out.Text();
  }
  // Lists tracker rows in stored order, with -1 for an entry that no longer finds its tracker.
  std::vector<int> Stored() {
    auto p = Obj();
    std::vector<int> out;
    for (int i = 0; i < p->TrackerListCount(); ++i) out.push_back(p->GetTrackerListItem(i));
    return out;
  }
  // Writes of the test's own, kept out of undo.
  template <class F>
  void Outside(F f) {
    q().mondoDepth++;
    f();
    q().mondoDepth--;
  }
  std::string LastUndo() {
    Str out;
    return q().DescribeUndo(&out, 0) ? out.Text() : "";
  }

  CrankScene s;
  DialogAnswerHook oldHook = nullptr;
  std::vector<int> trk;
  int row = -1;
};

TEST_F(TrackerListTest, StoreTakesTheSelectionOnlyWhenItFitsTheRule) {
  struct Case {
    const char* name;
    int need;
    std::initializer_list<int> selected;
    bool stores;
    const char* summary;
  } const cases[] = {
      {"one wanted, two selected", 1, {0, 2}, false, "(no trackers)"},
      {"one wanted, none selected", 1, {}, false, "(no trackers)"},
      {"one wanted and selected", 1, {1}, true, "1:B"},
      {"two wanted and selected", 2, {0, 2}, true, "2:A/C"},
      {"any number, none selected", 0, {}, true, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one phase row, so each starts by emptying the list and resetting the text,
    // without adding undo steps.
    Outside([&] {
      Obj()->ClearTrackerList();
      q().SetString("(no trackers)", A_PHASE, row, PhzF::ParamBase);
    });
    Select(c.selected);
    gBoxes.clear();
    const int steps = q().undoable.Count();
    gRule.need = c.need;
    Obj()->OnParamButton(0);
    EXPECT_EQ(Summary(), c.summary);
    // A store is exactly one undo step, list and summary together; a refusal adds none.
    EXPECT_EQ(q().undoable.Count(), steps + (c.stores ? 1 : 0));
    if (c.stores) {
      EXPECT_TRUE(gBoxes.empty());
      EXPECT_EQ(LastUndo(), "Store the selected tracker");
      EXPECT_EQ(Stored().size(), c.selected.size());
    } else {
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_EQ(gBoxes[0], kRefusal);
      EXPECT_TRUE(Stored().empty());
    }
  }
  gRule.need = 1;
}

// A tracker gone since it was stored reads as -1 and "[deleted]"; Flash and
// Select skip it, and Select deselects the rest of the object first.
TEST_F(TrackerListTest, FlashAndSelectSkipTrackersGoneSinceStored) {
  gRule.need = 0;
  Select({0, 2});
  Obj()->OnParamButton(0);
  gRule.need = 1;
  const int64_t gone = int64_t{1} << 60;  // above every id: the stored one finds nothing
  // The row stays, but its id no longer matches the stored one, so the entry is looked up by id
  // and not by row.
  Outside([&] { q().Set(DT_LONG, &gone, sizeof gone, A_TRACKER, trk[2], TrkF::UniqueId); });
  EXPECT_EQ(Stored(), (std::vector<int>{trk[0], -1}));
  Str name;
  // The cast holds because MakeLister builds every phase of this kind.
  static_cast<ListerPhase*>(Obj().get())->StoredName(1, &name);
  EXPECT_STREQ(name.Text(), "[deleted]");

  const int steps = q().undoable.Count();
  // Starts nonzero so that the reset to 0 by Flash shows.
  q().flashTicks = 7;
  Obj()->OnParamButton(1);
  EXPECT_EQ(q().undoable.Count(), steps);  // Flash changes nothing undoable
  ASSERT_EQ(q().flashTrackers.Count(), 1);
  EXPECT_EQ(q().flashTrackers[0], trk[0]);
  EXPECT_EQ(q().flashTicks, 0);

  // B and C are selected and A is not, so the result must both drop these two and add A.
  Select({1, 2});
  Obj()->OnParamButton(2);
  EXPECT_EQ(LastUndo(), "Reselect the stored tracker");
  q().RefreshSelection();
  ASSERT_EQ(q().SelectedCount(), 1);
  EXPECT_EQ(q().GetSelected(0), trk[0]);
  ASSERT_EQ(q().flashTrackers.Count(), 1);
  EXPECT_EQ(q().flashTrackers[0], trk[0]);
}

}  // namespace
