// The phase panel: its chooser by selection count, the kind text and the
// swatch colour, renaming typed letter by letter as one undo step, picking a
// phase, the swatch writing every selected phase, and parameter changes
// clearing the phase's run state.
#include "panels/phasepanel.h"

#include <memory>

#include "panels/swatch.h"
#include "phase/basephase.h"
#include "phase/phasegraph.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/guiarea.h"
#include "ui/viewrefresh.h"

namespace {

// Neither kind may be 0, which PhasePanelAreaKind returns when the area shows no single phase's
// kind.
constexpr int kKindA = 11, kKindB = 12;

// A phase whose kind is fixed when it is made and whose parameter table can grow while a panel is
// showing it, which is what the rebuild test needs.
class PanelKind : public BasePhase {
 public:
  PanelKind(QilScene* s, int r, int k) : BasePhase(s, r), kind(k) {}
  void GetTitle(Str* out) override { out->Set(kind == kKindA ? "Kind A" : "Kind B"); }
  int GetKind() override { return kind; }
  void GetDescription(Str* out) override { out->Set("panel test kind"); }
  // Kind B has one spinner over parameter 0; its button adds a second row.
  int GetParamTable(const ParamDef** out, int) override {
    // Static, because the caller receives a pointer to the rows and reads them after this method
    // has returned.
    static const ParamDef rows[] = {
        {kCtlSpinner, PhzF::ParamBase + 0, "Weight", "0 10 0.1 1 2"},
        {kCtlSpinner, PhzF::ParamBase + 1, "Extra", "0 10 0.1 1 2"},
    };
    *out = rows;
    // The count alone decides how many rows are seen: kind A has none, kind B has one until its
    // button raises the count to two.
    return kind == kKindB ? extraRows : 0;
  }
  void OnParamButton(int) override { extraRows = 2; }
  int kind;
  // Shared by all instances and kept between tests: once the button has set it to 2 it stays
  // there, so a test that counts rows sets it first.
  static int extraRows;
};
int PanelKind::extraRows = 1;
Phase* MakeA(QilScene* s, int r) { return new PanelKind(s, r, kKindA); }
Phase* MakeB(QilScene* s, int r) { return new PanelKind(s, r, kKindB); }

class PhasePanelTest : public WindowTest {
 protected:
  PhasePanelTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&qi);
    // The makers are in place before any test adds a phase, and TearDown clears them so that these
    // kinds do not outlive the fixture.
    SetPhaseMakerForTest(kKindA, MakeA);
    SetPhaseMakerForTest(kKindB, MakeB);
    // The control classes are registered before OpenPhasePanel creates the panel that uses them.
    RegisterButt();
    RegisterBoxer();
    RegisterSwatch();
    RegisterGUIArea();
    parent = Top(100, 100, 300, 700);
  }
  void TearDown() override {
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    SetPhaseMakerForTest(kKindA, nullptr);
    SetPhaseMakerForTest(kKindB, nullptr);
    WindowTest::TearDown();
  }
  int Add(const char* name, int kind = kKindA) {
    // Setup writes run with mondoDepth raised instead of between Begin and Accept. Each raise must
    // be matched by a lowering before the panel is exercised, or the steps the tests look for
    // would be affected.
    qi.mondoDepth++;
    const int r = NewPhase(&qi, kind);
    SetPhaseName(&qi, r, name);
    qi.mondoDepth--;
    return r;
  }
  // Replaces the selection, so an empty list leaves nothing selected. The refresh makes an open
  // panel catch up; before Open there is no panel and it is skipped.
  void Select(std::initializer_list<int> rows) {
    qi.mondoDepth++;
    ClearPhaseSelection(&qi);
    for (int r : rows) SetPhaseSelected(&qi, r, true);
    qi.mondoDepth--;
    if (panel) SendMessage(panel, WMU_PANELREFRESH, 0, 0);
  }
  void Open() {
    panel = OpenPhasePanel(&qi, parent);
    // A fatal assertion returns from this helper only, not from the calling test.
    ASSERT_NE(panel, nullptr);
  }
  HWND Item(int id) { return GetDlgItem(panel, id); }
  std::string ComboItem(int i) {
    char text[256] = "";
    SendMessage(Item(kPhasePanelChooser), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    return text;
  }
  std::string KindText() {
    char text[256] = "";
    GetWindowText(Item(kPhasePanelKind), text, sizeof text);
    return text;
  }
  void Command(int id, int code) {
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  std::string LastUndo() {
    Str s;
    qi.DescribeUndo(&s, 0);
    return s.Text();
  }
  std::string Name(int row) {
    Str n;
    qi.GetString(&n, A_PHASE, row, PhzF::Name);
    return n.Text();
  }

  QilI qi;
  HWND parent = nullptr, panel = nullptr;
};

// The heading item appears for no phase or for several, but not for one. The kind text needs
// exactly one phase, and the swatch shows a colour only when the selected phases agree: a and c
// share the default, while a and b differ and give grey.
TEST_F(PhasePanelTest, ChooserKindAndSwatchFollowTheSelectionCount) {
  const int a = Add("A"), b = Add("B"), c = Add("C", kKindB);
  qi.mondoDepth++;
  qi.SetInt(0x112233, A_PHASE, b, PhzF::Color);
  qi.mondoDepth--;
  Open();
  struct {
    std::vector<int> selected;
    const char* first;
    const char* kind;
    int swatch;
  } cases[] = {
      {{}, "(no phases)", "", kPhaseGreySwatch},
      {{a}, "A", "Kind A", PrefColor(244)},  // the default colour shows as "Phase normal rim"
      {{b}, "A", "Kind A", 0x112233},
      {{a, c}, "(2 phases)", "", PrefColor(244)},
      {{a, b}, "(2 phases)", "", kPhaseGreySwatch},
  };
  for (const auto& k : cases) {
    qi.mondoDepth++;
    // Select takes an initializer list, which a vector cannot supply, so its steps are repeated
    // here.
    ClearPhaseSelection(&qi);
    for (int r : k.selected) SetPhaseSelected(&qi, r, true);
    qi.mondoDepth--;
    SendMessage(panel, WMU_PANELREFRESH, 0, 0);
    EXPECT_EQ(ComboItem(0), k.first) << k.selected.size();
    EXPECT_EQ(KindText(), k.kind) << k.selected.size();
    EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kPhasePanelSwatch))), k.swatch) << k.selected.size();
  }
  Select({b});
  // With one phase selected there is no heading, so the list index equals the phase's row.
  EXPECT_EQ(SendMessage(Item(kPhasePanelChooser), CB_GETCURSEL, 0, 0), b) << "the selected phase's row";
}

TEST_F(PhasePanelTest, ANameTypedLetterByLetterIsOneUndoStep) {
  const int a = Add("A");
  Open();
  Select({a});
  const int before = qi.undoable.Count();
  for (const char* typed : {"N", "Ne", "New"}) {
    SetWindowText(Item(kPhasePanelChooser), typed);
    // Setting the text from code stands in for typing, so the edit notification is sent by hand
    // after each one.
    Command(kPhasePanelChooser, 5);
  }
  EXPECT_EQ(Name(a), "New");
  EXPECT_EQ(LastUndo(), "Change Name");
  // Three notifications add one step, and undoing it returns to "A", not to the half-typed "Ne".
  EXPECT_EQ(qi.undoable.Count(), before + 1);
  SetWindowText(Item(kPhasePanelChooser), "New");
  Command(kPhasePanelChooser, 5);
  EXPECT_EQ(qi.undoable.Count(), before + 1) << "the same text records nothing";
  qi.Undo(0);
  EXPECT_EQ(Name(a), "A");
}

TEST_F(PhasePanelTest, PickingAPhaseSelectsItAloneAndRebuildsForAnotherKind) {
  const int a = Add("A"), b = Add("B"), c = Add("C", kKindB);
  Open();
  Select({a, b});
  EXPECT_EQ(PhasePanelAreaKind(panel), 0);
  // With two phases selected, item 0 is the heading and every row moves down by one: row 2 is item
  // 3. Setting the selection by message raises no notification, so the command follows separately.
  SendMessage(Item(kPhasePanelChooser), CB_SETCURSEL, 1 + c, 0);  // past the heading
  Command(kPhasePanelChooser, 1);
  EXPECT_EQ(LastUndo(), "Select phase");
  EXPECT_TRUE(IsPhaseSelected(&qi, c));
  EXPECT_FALSE(IsPhaseSelected(&qi, a));
  SendMessage(panel, WMU_PANELREFRESH, 0, 0);
  EXPECT_EQ(PhasePanelAreaKind(panel), kKindB);
  // The heading item changes nothing.
  Select({a, b});
  const int before = qi.undoable.Count();
  SendMessage(Item(kPhasePanelChooser), CB_SETCURSEL, 0, 0);
  Command(kPhasePanelChooser, 1);
  EXPECT_EQ(qi.undoable.Count(), before);
}

TEST_F(PhasePanelTest, TheSwatchColoursEverySelectedPhase) {
  const int a = Add("A"), b = Add("B"), c = Add("C");
  Open();
  Select({a, c});
  // Sets the colour only; the command after it plays the part of the user's pick and makes the
  // panel write to the scene.
  SetSwatchColor(Item(kPhasePanelSwatch), 0x445566);
  Command(kPhasePanelSwatch, 0);
  EXPECT_EQ(LastUndo(), "Change phase color");
  EXPECT_EQ(qi.GetInt(A_PHASE, a, PhzF::Color), 0x445566);
  EXPECT_EQ(qi.GetInt(A_PHASE, c, PhzF::Color), 0x445566);
  EXPECT_NE(qi.GetInt(A_PHASE, b, PhzF::Color), 0x445566);
}

TEST_F(PhasePanelTest, TheAreaHoldsTheKindsRowsAndAButtonRebuildsThem) {
  // Puts the shared count back to one row, whatever ran before.
  PanelKind::extraRows = 1;
  const int b = Add("B", kKindB);
  qi.mondoDepth++;
  qi.SetDouble(2.5, A_PHASE, b, PhzF::ParamBase + 0);
  // The second parameter gets its value before its row exists, so it has one when the rebuild adds
  // that row.
  qi.SetDouble(1.0, A_PHASE, b, PhzF::ParamBase + 1);
  qi.mondoDepth--;
  Open();
  Select({b});
  // This pointer is used again after each rebuild, so the panel has to refill the same area and
  // not replace it.
  GUIArea* area = GUIAreaOf(Item(kPhasePanelArea));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->rows.size(), 1u);
  EXPECT_EQ(area->extraCount, 1);
  // The area's one extra value is the row of the phase being edited.
  EXPECT_EQ(area->extras[0], b);
  // Leads to OnParamButton, which raises the count to two. The kind is unchanged, so a panel that
  // rebuilt only on a change of kind would still show one row.
  SendMessage(panel, WMU_AREA_BUTTON, 0, reinterpret_cast<LPARAM>(Item(kPhasePanelArea)));
  EXPECT_EQ(area->rows.size(), 2u) << "rebuilt for the same kind";
  Select({});
  EXPECT_EQ(area->rows.size(), 0u);
  EXPECT_EQ(PhasePanelAreaKind(panel), 0);
}

TEST_F(PhasePanelTest, AParameterChangeClearsTheRunState) {
  const int a = Add("A");
  qi.mondoDepth++;
  SetPhaseHasBeenRun(&qi, a, true);
  qi.mondoDepth--;
  Open();
  Select({a});
  // The panel's handler runs inside a hold that is already open, so the cleared run state belongs
  // to the same "Param" step as the value change.
  qi.Begin(QM_BEGIN_TAG);  // the area's own hold
  SendMessage(panel, WMU_AREA_VALUE, 0, reinterpret_cast<LPARAM>(Item(kPhasePanelArea)));
  qi.Accept("Param");
  EXPECT_EQ(qi.GetInt(A_PHASE, a, PhzF::HasBeenRun), 0);
}

}  // namespace
