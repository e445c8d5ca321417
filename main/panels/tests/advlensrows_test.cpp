// The advanced lens panels of models 2 to 12 over a real scene: titles and
// rows, pages, mode cycling and "(Set most to...)", a drag as one keyed
// undo step, key deletion with the modifiers, Reset, "+Keys" and the key
// navigation, and the toggle opening the panel of the camera's model.
#include "panels/advlensrows.h"

#include <string>
#include <vector>

#include "panels/advlensmembers.h"
#include "panels/advlenspanel.h"
#include "panels/lenspanel.h"
#include "panels/tests/lensfixture.h"
#include "platform/dc.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"

namespace {

// Fixture for the panels built from rows. Parameters are addressed by index k in the scene and
// rows by r on the current page, and the two agree only on the first page. Model has to be called
// before Open, because the template passed to Open must suit the camera's model.
class AdvLensRowsTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    Quiet([&] {
      // The shot runs from frame 0 to 20. The key navigation test relies on these ends as the
      // stops beyond the first and the last key.
      qi.SetInt(0, A_SHOT, 0, ShotF::Start);
      qi.SetInt(20, A_SHOT, 0, ShotF::Stop);
    });
  }
  void TearDown() override {
    // The modifier state is global. Clearing it here covers a test that stopped on a failed
    // assertion before clearing it itself.
    SetEventModifierFlags(0);
    ModalDriver() = nullptr;
    LensFixture::TearDown();
  }
  void Model(int model) {
    Quiet([&] { qi.SetObjAdvLensType(cam, model); });
  }
  void Open(int templateId, DLGPROC proc) { OpenWith(templateId, proc); }
  int Mode(int k) {
    // Starts at -1, which is no valid mode, so a read that stores nothing can't pass for mode 0.
    char m = -1;
    qi.Get(DT_CHAR, &m, 1, A_OBJ, cam.row, ObjF::AdvLensModes, k);
    return m;
  }
  void SetMode(int k, int mode) {
    const char m = static_cast<char>(mode);
    Quiet([&] { qi.Set(DT_CHAR, &m, 1, A_OBJ, cam.row, ObjF::AdvLensModes, k); });
  }
  void Key(int k, int frame, double v) {
    Quiet([&] { qi.SetObjAdvLensParamKey(k, cam, frame, v); });
  }
  int Keys(int k) { return qi.ObjAdvLensParamKeyCount(k, cam); }
  // Collects visible labels only, so one comparison checks both the texts and how many rows the
  // page shows.
  std::vector<std::string> Labels(int rows) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r)
      if (Shown(IDC_ADVROW_LABEL + r)) out.push_back(Caption(IDC_ADVROW_LABEL + r));
    return out;
  }
  // Tests the control's own style bit. IsWindowVisible would also depend on whether the parent
  // windows are shown.
  bool Shown(int id) { return (GetWindowLong(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
  std::string ModeShown(int r) {
    // The choice is checked against the count before it indexes the table; a button without a
    // valid choice yields an empty string.
    Butt* b = ButtOf(Item(IDC_ADVROW_MODE + r));
    return b && b->choice >= 0 && b->choice < b->choiceCount ? reinterpret_cast<const char*>(b->choices[b->choice])
                                                              : "";
  }
};

TEST_F(AdvLensRowsTest, TheFisheyePanelIsTitledByItsModelAndClampsTheScale) {
  Model(11);
  Open(262, LensFishPanProc);
  EXPECT_EQ(Text(panel), "Equisolid Fisheye Solver Controls");
  EXPECT_EQ(Labels(9), (std::vector<std::string>{"C2", "C4", "C6", "C8", "Scale", "AngFac", "HCTR", "VCTR",
                                                 "Rolling shutter"}));
  // Row 6 offers two modes and row 0 four, so the button's choice list depends on the parameter
  // and not on the panel.
  EXPECT_EQ(ButtOf(Item(IDC_ADVROW_MODE + 6))->choiceCount, 2);  // HCTR: Manual or Calculate
  EXPECT_EQ(ButtOf(Item(IDC_ADVROW_MODE + 0))->choiceCount, 4);
  Type(IDC_ADVROW_SPINNER + 4, 30);
  // 30 was typed, and the stored value stops at 20.
  EXPECT_EQ(qi.GetObjAdvLensParam(4, cam, 0), 20);  // the range's upper end
  EXPECT_EQ(LastUndo(), "Set lens Scale (solver)");
  // Model 3 is no fisheye, yet the function returns a fallback title and not null, so a caller can
  // use the result directly.
  for (int model : {9, 10, 12, 3}) EXPECT_NE(FisheyePanelTitle(model), nullptr);
  EXPECT_STREQ(FisheyePanelTitle(3), "Unknown Fisheye Solver Controls?");
}

TEST_F(AdvLensRowsTest, PagesShowTheirRowsAndTheSpecialRowsComeLast) {
  Model(5);
  Open(257, LensAna6MPanProc);
  EXPECT_EQ(Labels(9), (std::vector<std::string>{"C02", "C22", "C04", "C24", "C44", "C06", "C26", "C46", "C66"}));
  // A positive checked value marks the current page's button; the others hold 0.
  EXPECT_GT(ButtOf(Item(IDC_ADVROW_PAGE))->checked, 0);
  Command(IDC_ADVROW_PAGE + 1);
  EXPECT_EQ(Labels(9), (std::vector<std::string>{"HCTR", "VCTR", "HSCL", "VSCL", "ROT", "Anam.Distance",
                                                 "Rolling shutter"}));
  // The second page has five ordinary parameters, then the two special rows at 5 and 6. Rows 7 and
  // 8 have nothing to show and must be hidden along with their spinners and mode buttons.
  EXPECT_EQ(ButtOf(Item(IDC_ADVROW_PAGE))->checked, 0);
  EXPECT_FALSE(Shown(IDC_ADVROW_SPINNER + 7));
  EXPECT_FALSE(Shown(IDC_ADVROW_MODE + 8));
  // Row 0 of this page edits parameter 9, and the HSCL row takes its range.
  Type(IDC_ADVROW_SPINNER + 0, 0.25);
  // The first page holds parameters 0 to 8, so row r here edits parameter 9 + r: row 0 is HCTR (9)
  // and row 2 is HSCL (11).
  EXPECT_EQ(qi.GetObjAdvLensParam(9, cam, 0), 0.25);
  EXPECT_EQ(LastUndo(), "Set lens HCTR (solver)");
  EXPECT_EQ(Spin(IDC_ADVROW_SPINNER + 2)->minimum, 0.1);
  // The page outlives the window.
  DestroyWindow(panel);
  Open(257, LensAna6MPanProc);
  EXPECT_EQ(Caption(IDC_ADVROW_LABEL), "HCTR");
  // The page choice is kept outside the window, so the test goes back to the first page; otherwise
  // the next test to open this panel would start on the second.
  Command(IDC_ADVROW_PAGE);
}

TEST_F(AdvLensRowsTest, ModeButtonsCycleWithinTheirChoices) {
  Model(5);
  Open(257, LensAna6MPanProc);
  Command(IDC_ADVROW_PAGE + 1);
  // A click steps forward and a right click backward, both wrapping. ROT (parameter 13) has two
  // modes, so either click swaps 0 and 1. HSCL (parameter 11) has four: back from 0 gives 3, and
  // forward from 3 gives 0.
  const struct {
    int row, param, from, code, to;
  } cases[] = {
      {4, 13, 0, kButtClick, 1},      {4, 13, 1, kButtClick, 0},      {4, 13, 0, kButtRightClick, 1},
      {2, 11, 0, kButtRightClick, 3}, {2, 11, 3, kButtClick, 0},      {2, 11, 1, kButtClick, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param * 100 + c.from * 10 + c.code);
    SetMode(c.param, c.from);
    Command(IDC_ADVROW_MODE + c.row, c.code);
    EXPECT_EQ(Mode(c.param), c.to);
    EXPECT_EQ(LastUndo(), "Set lens param solve mode");
  }
  // The last case left HSCL in mode 2, and that is the text of choice 2.
  EXPECT_EQ(ModeShown(2), "Animate at keys");
  // The anamorphic distance steps through four modes, the rolling shutter
  // flips its calc bit.
  Command(IDC_ADVROW_MODE + 5, kButtRightClick);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::AnamorphicDistanceMode), 3);
  EXPECT_EQ(LastUndo(), "Set anamorph distance mode");
  Command(IDC_ADVROW_MODE + 6);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::CalcBits) & 128, 128);
  EXPECT_EQ(LastUndo(), "Rolling shutter mode");
  EXPECT_EQ(ModeShown(6), "Calculate");
  Command(IDC_ADVROW_PAGE);
}

TEST_F(AdvLensRowsTest, SetMostKeepsTheCentreAndRotationToCalculate) {
  Model(5);
  Open(257, LensAna6MPanProc);
  HWND most = Item(IDC_ADVROW_SETMOST);
  // Entry 0 is the list's heading, so the mode is the entry less one: entry 3 sets mode 2 and
  // entry 1 sets mode 0.
  SendMessage(most, CB_SETCURSEL, 3, 0);  // "Animate at keys"
  Command(IDC_ADVROW_SETMOST, CBN_SELCHANGE);
  EXPECT_EQ(LastUndo(), "Set multiple solve modes");
  // HCTR, VCTR and ROT (9, 10 and 13) have only Manual and Calculate. Mode 2 does not exist for
  // them, so they get 1 while the other eleven get 2.
  for (int k = 0; k < 14; ++k) EXPECT_EQ(Mode(k), k == 9 || k == 10 || k == 13 ? 1 : 2) << k;
  // The list falls back to its heading, so picking the same entry again still counts as a change.
  EXPECT_EQ(SendMessage(most, CB_GETCURSEL, 0, 0), 0);
  SendMessage(most, CB_SETCURSEL, 1, 0);  // "Manual"
  Command(IDC_ADVROW_SETMOST, CBN_SELCHANGE);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(Mode(k), 0) << k;
}

TEST_F(AdvLensRowsTest, ADragIsOneKeyedStepAndACancelLeavesTheScene) {
  Model(5);
  Open(257, LensAna6MPanProc);
  // The drag takes place away from frame 0, so the test can tell that the value lands at the
  // current frame.
  qi.currentFrame = 4;
  const int before = Undoable();
  Notify(IDC_ADVROW_SPINNER, 0.1, SPN_DRAGBEGIN | SPN_CHANGED);
  Notify(IDC_ADVROW_SPINNER, 0.2, SPN_CHANGED);
  Notify(IDC_ADVROW_SPINNER, 0.3, SPN_CHANGED | SPN_DRAGEND);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "Set lens C02 (solver)");
  // Three changes leave one key, because each replaces the value of the one before at the same
  // frame.
  EXPECT_EQ(Keys(0), 1);
  EXPECT_NEAR(qi.GetObjAdvLensParam(0, cam, 4), 0.3, 1e-15);
  EXPECT_EQ(Spin(IDC_ADVROW_SPINNER)->keyIndicator, 1);
  Notify(IDC_ADVROW_SPINNER + 1, 0.4, SPN_DRAGBEGIN | SPN_CHANGED);
  // NAN in place of a value shows that a cancel doesn't use it: had it been stored, the comparison
  // with 0 below would fail.
  Notify(IDC_ADVROW_SPINNER + 1, NAN, SPN_DRAGCANCEL);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(qi.GetObjAdvLensParam(1, cam, 4), 0);
  EXPECT_FALSE(qi.holding);
  qi.Undo(0);
  EXPECT_EQ(qi.GetObjAdvLensParam(0, cam, 4), 0);
}

TEST_F(AdvLensRowsTest, ControlRightClickOnTheDistanceLeavesOneKeyAtFrameZero) {
  Model(5);
  Open(257, LensAna6MPanProc);
  Command(IDC_ADVROW_PAGE + 1);
  // Typing at two frames gives 4.5 at frame 3 and 10.5 at frame 7, so there is more than one key
  // to delete.
  for (int f : {3, 7}) {
    qi.currentFrame = f;
    Type(IDC_ADVROW_SPINNER + 5, f * 1.5);
  }
  EXPECT_EQ(LastUndo(), "Set anamorphic distance");
  SetEventModifierFlags(kModControl);
  Notify(IDC_ADVROW_SPINNER + 5, NAN, SPN_DELETEKEYS);
  SetEventModifierFlags(0);
  EXPECT_EQ(LastUndo(), "Delete anamorphic distance keys");
  GenKeyChan chan;
  chan.Attach(&qi, 1, A_OBJ, cam.row, ObjF::AnamorphicDistance);
  ASSERT_EQ(chan.KeyCount(), 1);
  // Neither typed key survives: the one left sits at frame 0, where nothing was typed.
  EXPECT_EQ(chan.Keys()[0].frame, 0);
  Command(IDC_ADVROW_PAGE);
}

TEST_F(AdvLensRowsTest, ResetByModifiers) {
  Model(2);
  // One button does four jobs, chosen by the modifiers held. Only control with shift also puts the
  // mode back to 0; the other three leave it at 2. Parameter 1 is in Calculate mode, and its key
  // goes in all four cases.
  const struct {
    uint32_t mods;
    const char* label;
    int keysLeft0;  // parameter 0, "Animate at keys" with keys at 2 and 8
    int keysLeft1;  // parameter 1, "Calculate" with a key at 8
    int mode0;
  } cases[] = {
      {0, "Reset advanced lens key values", 2, 0, 2},
      {kModControl, "Delete advanced lens keys", 0, 0, 2},
      {kModShift, "Delete advanced lens keys", 1, 0, 2},
      {kModControl | kModShift, "Reset lens distortion calculations", 0, 0, 0},
  };
  Open(255, LensRad4PanProc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetMode(0, 2);
    SetMode(1, 1);
    Key(0, 2, 0.1);
    Key(0, 8, 0.2);
    Key(1, 8, 0.3);
    // Frame 5 lies between the keys at 2 and 8, so the shift case can show that the earlier key
    // stays and the later one goes.
    qi.currentFrame = 5;
    SetEventModifierFlags(c.mods);
    Command(IDC_ADVLENS_RESET);
    SetEventModifierFlags(0);
    EXPECT_EQ(LastUndo(), c.label);
    // Keys are counted only if the one at frame 2 is still there. The 1 expected for shift is
    // therefore the early key; a lone key at frame 8 would count as 0.
    EXPECT_EQ(Keys(0) > 0 && qi.FindObjAdvLensParamKey(0, cam, 2) >= 0 ? Keys(0) : 0, c.keysLeft0);
    EXPECT_EQ(qi.FindObjAdvLensParamKey(1, cam, 8) >= 0 ? 1 : 0, c.keysLeft1);
    EXPECT_EQ(Mode(0), c.mode0);
    if (c.mods == 0) {
      EXPECT_EQ(qi.GetObjAdvLensParam(0, cam, 8), 0);  // kept keys back at the default
    }
    // Takes back the reset before the next case writes its modes and keys again.
    qi.Undo(0);
  }
}

TEST_F(AdvLensRowsTest, AddKeysAndKeyNavigation) {
  Model(2);
  // Parameter 1 is put in "Animate at keys" while parameter 0 stays Manual, though it is the one
  // with keys. Only the mode decides which parameter gets new keys.
  SetMode(1, 2);
  Key(0, 3, 0.1);
  Key(0, 9, 0.1);
  Open(255, LensRad4PanProc);
  qi.currentFrame = 5;
  Command(IDC_ADVROW_ADDKEYS);
  EXPECT_EQ(LastUndo(), "Add keys on at-keys parameters");
  EXPECT_GE(qi.FindObjAdvLensParamKey(1, cam, 5), 0);
  EXPECT_LT(qi.FindObjAdvLensParamKey(0, cam, 5), 0);  // Manual: not keyed
  // With control, every later frame that has a lens key.
  qi.currentFrame = 6;
  SetEventModifierFlags(kModControl);
  Command(IDC_ADVROW_ADDKEYS);
  SetEventModifierFlags(0);
  // Frame 9 comes from parameter 0's key: a frame keyed by one parameter is enough for the others
  // to be keyed there. Frame 3 lies before the current frame and is left alone.
  EXPECT_GE(qi.FindObjAdvLensParamKey(1, cam, 9), 0);
  EXPECT_LT(qi.FindObjAdvLensParamKey(1, cam, 3), 0);
  // By now there are keys at 3, 5 and 9. Before the first key the previous button goes to the
  // shot's start, 0, and after the last key the next button goes to its end, 20.
  const struct {
    int from, button, to;
  } moves[] = {
      {6, IDC_ADVROW_PREVKEY, 5}, {5, IDC_ADVROW_PREVKEY, 3}, {3, IDC_ADVROW_PREVKEY, 0},
      {0, IDC_ADVROW_PREVKEY, 0}, {9, IDC_ADVROW_NEXTKEY, 20}, {20, IDC_ADVROW_NEXTKEY, 20},
      {25, IDC_ADVROW_NEXTKEY, 25},  // past the shot's end: nowhere to go
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.from * 100 + m.to);
    qi.currentFrame = m.from;
    const int before = Undoable();
    Command(m.button);
    EXPECT_EQ(qi.currentFrame, m.to);
    // Moving to another frame is no edit and must not add to the undo list.
    EXPECT_EQ(Undoable(), before);
  }
}

TEST_F(AdvLensRowsTest, TheToggleOpensThePanelOfTheModelAndTheChooserSwapsIt) {
  // Enters the panels of the row models that the toggle looks up. The loop at the end empties the
  // entries for models 2 to 12.
  RegisterAdvLensMembers();
  qi.mainWindow = parent;
  const struct {
    int model;
    const char* title;
  } cases[] = {
      {2, "Radial-4th Solver Controls"},     {7, "Anamorphic-6th Solver Controls"},
      {8, "Anamorphic-6th-Merged Solver Controls"}, {4, "Radial + Squash Solver Controls"},
      {9, "Stereographic Fisheye Solver Controls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Model(c.model);
    ToggleAdvLensPanel(&qi);
    panel = qi.advLensPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Text(panel), c.title);
    ToggleAdvLensPanel(&qi);
    EXPECT_EQ(qi.advLensPanel, nullptr);
  }
  Model(2);
  ToggleAdvLensPanel(&qi);
  panel = qi.advLensPanel;
  const int before = Undoable();
  // Entry 2 is model 2, while entry 10 further down is model 11, so positions and model numbers
  // agree only by chance.
  SendMessage(Item(IDC_ADVLENS_MODEL), CB_SETCURSEL, 2, 0);  // the same model
  Command(IDC_ADVLENS_MODEL, CBN_SELCHANGE);
  EXPECT_EQ(Undoable(), before);
  // Choosing the current model must also keep the window, not close and reopen it.
  EXPECT_TRUE(IsWindow(panel));
  SendMessage(Item(IDC_ADVLENS_MODEL), CB_SETCURSEL, 10, 0);  // "Fisheye, Equisolid"
  Command(IDC_ADVLENS_MODEL, CBN_SELCHANGE);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "Change adv lens type");
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::AdvLensType), 11);
  for (int model = 2; model <= 12; ++model) SetAdvLensPanel(model, {0, nullptr});
}

}  // namespace

namespace {

// Every advanced lens template, laid out for a model it serves: no two shown
// controls overlap and every caption fits its control in the dialog font.
class AdvLensLayoutTest : public AdvLensRowsTest {
 protected:
  int TextWidth(HWND w) {
    const std::string text = Text(w);
    if (text.empty()) return 0;
    HDC dc = GetDC(w);
    // The text is measured in the control's own font, since the DC starts with a default one that
    // has other widths. When the control reports no font, the DC's is used as it is.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(w, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT r{};
    // DT_CALCRECT only fits the rectangle to the text and draws nothing.
    DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT);
    // The old font goes back in before the DC is released, so the control's font isn't left
    // selected.
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    return r.right - r.left;
  }
  // Compares each visible child with those already collected, so each pair is checked once.
  void CheckLayout() {
    std::vector<std::pair<HWND, RECT>> shown;
    for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!(GetWindowLong(c, GWL_STYLE) & WS_VISIBLE)) continue;
      RECT r{};
      GetWindowRect(c, &r);
      char cls[32] = "";
      GetClassName(c, cls, sizeof cls);
      // A check box's caption shares its width with the box.
      const int room = (r.right - r.left) - (std::string(cls) == "Chekr" ? 14 : 0);
      EXPECT_LE(TextWidth(c), room) << cls << " \"" << Text(c) << "\"";
      for (const auto& [other, o] : shown) {
        // Rectangles that only touch count as apart: one ending at x = 50 and one starting at 50
        // pass.
        const bool apart = r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top;
        EXPECT_TRUE(apart) << "\"" << Text(c) << "\" overlaps \"" << Text(other) << "\"";
      }
      shown.emplace_back(c, r);
    }
    // Without this a panel that came up empty would pass, having nothing that could overlap.
    EXPECT_GT(shown.size(), 10u);
  }
};

TEST_F(AdvLensLayoutTest, NoControlOverlapsOrClipsItsText) {
  // pages is the number of page buttons to step through. With one page the button is never
  // pressed, so panels without pages can share the loop.
  const struct {
    int templateId, model, pages;
    DLGPROC proc;
  } cases[] = {
      {kAdvLensPanelTemplate, 1, 1, AdvLensPanProc}, {255, 2, 1, LensRad4PanProc},
      {256, 3, 3, LensAna6PanProc},                  {257, 5, 2, LensAna6MPanProc},
      {258, 4, 1, LensModPanProc},                   {262, 12, 1, LensFishPanProc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateId);
    Model(c.model);
    Open(c.templateId, c.proc);
    for (int p = 0; p < c.pages; ++p) {
      SCOPED_TRACE(p);
      if (c.pages > 1) Command(IDC_ADVROW_PAGE + p);
      CheckLayout();
    }
    // Leaves the first page selected, since the choice outlasts the window.
    if (c.pages > 1) Command(IDC_ADVROW_PAGE);
    DestroyWindow(panel);
    panel = nullptr;
  }
}

}  // namespace
