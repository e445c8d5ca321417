// The panel layout engine and its binding: the bands and control rectangles
// of each row kind, visible rows, scrolling, pages and search, the parsing
// of spinner and list specs, and values written through the scene and the
// preferences in one undo unit each.
#include "ui/panels/guiarea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/folders.h"
#include "ml/nnmodels.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/localetest.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/guinterface.h"
#include "ui/panels/redit.h"

namespace {

// Left, top and width of the placeholder in the panel. The rectangles expected below are in panel
// coordinates and so include the 20 and 30.
constexpr int kL = 20, kT = 30, kW = 300;

// The indices a0 to a3 are the path of the bound value, and -1 marks one that is not used. By
// default a row is bound to nothing and has no control id of its own.
GuiRow Row(int kind, const char* label = "", const char* spec = "", int a0 = -1, int a1 = -1, int a2 = -1,
           int a3 = -1, const char* init = "", const char* tooltip = "", const char* group = "", int id = 0) {
  return GuiRow{id, kind, {a0, a1, a2, a3}, "row", label, spec, init, tooltip, group};
}

RECT InParent(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  // Two points, the corners of the rectangle, are converted from screen to parent coordinates in
  // one call.
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class GUIAreaTest : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterGUIArea();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
    RegisterREdit();
    RegisterSpinner();
  }
  void SetUp() override {
    WindowTest::SetUp();
    // Fixed base units make the pixel results the same everywhere: with 8 and 15 a row is 17 x 15
    // / 8 = 31.875 pixels high.
    SetDialogBaseUnits(8, 15);
    panel = Top(50, 50, 400, 600);
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    // Steps recorded while the scene was made are dropped, so the tests count only their own.
    scene->FlushUndo();
  }
  void TearDown() override {
    // The modifier flags are global state, so a shift set by one test must not reach the next.
    SetEventModifierFlags(0);
    scene.reset();
    WindowTest::TearDown();
  }
  // A placeholder of height h in the panel.
  GUIArea* Area(int h) {
    HWND w = Child(panel, kL, kT, kW, h, WS_CHILD | WS_VISIBLE, "GUIArea", 1200);
    return GUIAreaOf(w);
  }
  // Binds the rows to the scene and then loads the current values into the controls; -1 stands in
  // place of a single row number.
  GUIArea* Bound(const GuiRow* rows, int n, int h = 500, const int32_t* x = nullptr, int nx = 0) {
    GUIArea* a = Area(h);
    a->Bind(scene.get(), rows, n, x, nx);
    a->UpdateControls(-1);
    return a;
  }
  // Calls the spinner handler directly, with the row's control id and the notification flags in
  // one word. Flags can be combined: begin, changed and end together make a whole drag in one
  // call.
  void Send(GUIArea* a, int row, WPARAM flags) {
    a->OnSpinner((GUIArea::kBaseId + row) | flags, 0);
  }
  void SetShotDouble(int field, double v) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetDouble(v, A_SHOT, 0, field);
    scene->Accept("set");
    // The flush keeps this preparation out of the undo count, so a test that drags once afterwards
    // finds exactly one step.
    scene->FlushUndo();
  }
  std::string LastStep() {
    // Index 0 is the newest undo step.
    Str s;
    scene->DescribeUndo(&s, 0);
    return s.Text();
  }
  HWND panel = nullptr;
  std::unique_ptr<QilI> scene;
};

TEST_F(GUIAreaTest, RowKindsTakeTheirBandsAndRectangles) {
  // W = 300 at L = 20, T = 30: half 143, right column at 173, button 194
  // wide at 73, third 97 with the value line at 127; rows are px(k) =
  // trunc(17k x 15 / 8) apart.
  struct Case {
    GuiRow row;
    RECT control, label;  // {0,0,0,0}: absent
  } cases[] = {
      {Row(kGuiEdit, "Edit"), {173, 34, 316, 61}, {24, 40, 167, 61}},
      {Row(kGuiRealSpinner, "Spin"), {173, 65, 316, 93}, {24, 71, 167, 93}},
      {Row(kGuiCheck, "Check"), {24, 97, 316, 125}, {}},
      {Row(kGuiButton, "Press"), {73, 129, 267, 157}, {}},
      {Row(kGuiList, "List", "a|b"), {173, 161, 316, 189}, {24, 165, 167, 189}},
      {Row(kGuiButtonValue, "Pick"), {24, 193, 121, 221}, {127, 199, 316, 221}},
      {Row(kGuiText, "*** Heading"), {}, {24, 225, 316, 253}},
      {Row(kGuiBlank), {}, {}},  // takes a band of its own
      {Row(kGuiValueText, "Value"), {24, 289, 316, 316}, {}},
  };
  // AddRows takes one contiguous array, so the rows are copied out of the cases.
  std::vector<GuiRow> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  GUIArea* a = Area(500);
  a->AddRows(rows.data(), static_cast<int>(rows.size()));
  a->Build();
  // A control's top is 30 + 4 + px(k): row 1 is at 34 + 31 = 65, row 2 at 34 + 63 = 97. The
  // fraction is cut after multiplying by k, so the bands are 31 or 32 pixels apart. The blank row
  // is number 7 and still moves the value text to 34 + 255 = 289.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const AreaRow& r = *a->rows[i];
    // A zero right edge marks a window that must not exist. The fatal assertion leaves just this
    // lambda, so the remaining rows are still checked.
    auto expect = [](HWND w, const RECT& want) {
      if (want.right == 0) {
        EXPECT_EQ(w, nullptr);
        return;
      }
      ASSERT_NE(w, nullptr);
      RECT got = InParent(w);
      EXPECT_EQ(got.left, want.left);
      EXPECT_EQ(got.top, want.top);
      EXPECT_EQ(got.right, want.right);
      EXPECT_EQ(got.bottom, want.bottom);
    };
    expect(r.control, cases[i].control);
    expect(r.label, cases[i].label);
    // Control ids follow the row index, and the handlers called by the later tests find a row from
    // that number.
    if (r.control) { EXPECT_EQ(GetDlgCtrlID(r.control), GUIArea::kBaseId + static_cast<int>(i)); }
  }
  // The mask removes the general window style bits kept in the same long. The leading asterisks of
  // the caption are what asks for the heading style.
  EXPECT_EQ(GetWindowLong(a->rows[6]->label, GWL_STYLE) & 0xF, 8);  // a heading
}

// A row counts as visible only when its whole band fits. Bands end at 31, 63, 95 and 127, so a
// height of 62 shows one row, 63 two, 126 three and 127 four.
TEST_F(GUIAreaTest, VisibleRowsAndScrolling) {
  struct {
    int height, visible;
  } heights[] = {{30, 0}, {31, 1}, {62, 1}, {63, 2}, {127, 4}, {126, 3}};
  for (auto c : heights) EXPECT_EQ(Area(c.height)->VisibleRowCount(), c.visible) << c.height;

  std::vector<GuiRow> ten(10, Row(kGuiCheck, "c"));
  GUIArea* a = Area(127);
  a->AddRows(ten.data(), 10);
  // The target is clamped to the rows that exist: -5 becomes 0 and 99 becomes 9, which leaves the
  // last row alone in view.
  struct {
    int to, first;
  } scrolls[] = {{3, 3}, {-5, 0}, {99, 9}};
  // Controls exist just for the rows in view. After scrolling to 3, rows 3 to 6 have one and the
  // pointers of the others are null, so code must check a row's control before using it.
  for (auto s : scrolls) {
    a->ScrollTo(s.to);
    EXPECT_EQ(a->firstRow, s.first);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(a->rows[i]->control != nullptr, i >= s.first && i < s.first + 4) << s.to << " row " << i;
  }
  // Without rows the first row stays 0 and does not become -1.
  GUIArea* empty = Area(127);
  empty->ScrollTo(5);
  EXPECT_EQ(empty->firstRow, 0);
}

TEST_F(GUIAreaTest, ExistingControlsTakeNoBand) {
  // This control belongs to the panel. The middle row names the same id, 777, so it adopts this
  // window and none is created for it.
  HWND own = Child(panel, 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, "Chekr", 777);
  GuiRow rows[] = {Row(kGuiCheck, "a"), Row(kGuiCheck, "mine", "", -1, -1, -1, -1, "", "", "", 777),
                   Row(kGuiCheck, "b")};
  GUIArea* a = Area(500);
  a->AddRows(rows, 3);
  a->Build();
  EXPECT_EQ(a->rows[1]->control, own);
  // The adopted control lies outside the bands, so the third row moves up into the second one, at
  // 30 + 4 + 31 = 65.
  EXPECT_EQ(InParent(a->rows[2]->control).top, kT + 4 + GUIArea::RowPixels(1));
  // Clearing the area must leave the adopted window alive, since the area did not create it.
  a->Clear();
  EXPECT_TRUE(IsWindow(own));
}

// A spinner spec reads minimum, maximum, step, scale and decimals, and missing parts default to
// step 1 and scale 1. Angles are written in degrees but held in radians: -90 becomes -pi/2, the
// step 2 becomes pi/90 and the initial 45 becomes pi/4.
TEST_F(GUIAreaTest, SpinnerAndListSpecs) {
  struct {
    int kind;
    const char* spec;
    const char* init;
    double min, max, step, scale, def;
    int decimals, type;
  } specs[] = {
      {kGuiRealSpinner, "10 100 0.5 100 1", "20", 10, 100, 0.5, 100, 20, 1, 0},
      {kGuiIntSpinner, "0 300", "", 0, 300, 1, 1, 0, 0, 1},
      {kGuiFrameSpinner, "", "7", 0, 0, 1, 1, 7, 0, 2},
      {kGuiAngleSpinner, "-90 90 2", "45", -M_PI / 2, M_PI / 2, M_PI / 90, 1, M_PI / 4, 3, 4},
  };
  for (auto c : specs) {
    AreaRow r;
    // Kind and initial text must be set before the parse, which uses them for the type, the unit
    // and the default value.
    r.kind = c.kind;
    r.init = c.init;
    r.ParseSpinnerSpec(c.spec);
    EXPECT_DOUBLE_EQ(r.minimum, c.min) << c.spec;
    EXPECT_DOUBLE_EQ(r.maximum, c.max) << c.spec;
    EXPECT_DOUBLE_EQ(r.step, c.step) << c.spec;
    EXPECT_DOUBLE_EQ(r.scale, c.scale) << c.spec;
    EXPECT_DOUBLE_EQ(r.defaultValue, c.def) << c.spec;
    EXPECT_EQ(r.decimals, c.decimals) << c.spec;
    EXPECT_EQ(r.spinnerType, c.type) << c.spec;
  }
  AreaRow list;
  // An item without a number takes the one before it plus one: 3 is followed by 4, and -1 by 0.
  list.ParseListSpec("3=Three|Four|-1=Minus one|Zero");
  ASSERT_EQ(list.itemValues.size(), 4u);
  const int values[] = {3, 4, -1, 0};
  const char* texts[] = {"Three", "Four", "Minus one", "Zero"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.itemValues[i], values[i]);
    EXPECT_STREQ(list.itemTexts[i].Text(), texts[i]);
  }
  // A second parse replaces the earlier items. Numbering starts at 0 again, and parentheses are
  // plain text.
  list.ParseListSpec("Z Up (MAX)|Y Up (Maya)|Y Up Left(LW)");
  EXPECT_EQ(list.itemValues, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(GUIAreaTest, PagesAndSearch) {
  GUIArea* empty = Area(100);
  // Page 0 starts at row 0 even in an area without rows; further pages do not exist.
  EXPECT_EQ(empty->GroupStart(0), 0);
  EXPECT_EQ(empty->GroupStart(1), -1);
  // A page is a run of neighbouring rows with the same group, so these four rows make three pages,
  // which start at rows 0, 2 and 3.
  GuiRow rows[] = {Row(kGuiCheck, "Font size", "", -1, -1, -1, -1, "", "", "Appearance"),
                   Row(kGuiCheck, "Colour", "", -1, -1, -1, -1, "", "", "Appearance"),
                   Row(kGuiCheck, "Threads", "", -1, -1, -1, -1, "", "how many workers", "Speed"),
                   Row(kGuiCheck, "Cache", "", -1, -1, -1, -1, "", "", "Files")};
  GUIArea* a = Area(100);
  a->AddRows(rows, 4);
  struct {
    int page, start;
  } pages[] = {{-1, -1}, {0, 0}, {1, 2}, {2, 3}, {3, -1}};
  for (auto p : pages) EXPECT_EQ(a->GroupStart(p.page), p.start) << p.page;
  EXPECT_EQ(a->GroupOf(1), 0);
  EXPECT_EQ(a->GroupOf(3), 2);
  // A row number past the end belongs to no page, and row 3 lies on the last page, so there is no
  // next one either.
  EXPECT_EQ(a->GroupOf(9), -1);
  EXPECT_EQ(a->NextGroup(3), -1);
  // The search begins beside the start row, wraps around and tries the start row last. It covers
  // labels and tooltips but not page names: from row 3 forwards, "c" skips row 0, although its
  // page is called Appearance, and stops at Colour.
  struct {
    const char* text;
    int start, direction, found;
  } finds[] = {
      {"WORKERS", 0, 1, 2},  // only the tooltip holds it
      {"SIZE", 1, 1, 0},     // an upper-case I finds "i" under a Turkish locale too
      {"c", 0, -1, 3},       // backwards from row 0 starts at the last row
      {"c", 3, 1, 1},        // forwards from the last row wraps to row 0
      {"colour", 1, 1, 1},   // the start row comes last
      {"nothing", 0, 1, -1},
      {nullptr, 0, 1, -1},
  };
  for (const char* locale : {"C", "tr_TR.UTF-8"}) {
    ProcessLocale in(locale);
    for (auto f : finds)
      EXPECT_EQ(a->Find(f.text, f.start, f.direction), f.found) << locale << ": " << (f.text ? f.text : "null");
  }
}

TEST_F(GUIAreaTest, ExtrasResolveThePath) {
  // Phases 0 to 7 each store their own index in field 300, so the value that comes back tells
  // which phase a path reached.
  for (int r = 0; r <= 7; ++r) {
    scene->Begin(QM_BEGIN_TAG);
    if (scene->GetSafeCount(A_PHASE) <= r) scene->NewNodeTab(A_PHASE, r);
    scene->SetInt(r, A_PHASE, r, 300);
    scene->Accept("phase");
  }
  // The second index, -2, stands for the first extra. With 7 there the row is bound to phase 7,
  // and the spinner starts at 7.
  GuiRow rows[] = {Row(kGuiIntSpinner, "Param", "0 100", A_PHASE, -2, 300, -1)};
  const int32_t extras[] = {7};
  GUIArea* a = Bound(rows, 1, 500, extras, 1);
  EXPECT_EQ(SpinnerOf(a->rows[0]->control)->value, 7);
  SpinnerSetValue(SpinnerOf(a->rows[0]->control), 42);
  Send(a, 0, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND);
  EXPECT_EQ(scene->GetInt(A_PHASE, 7, 300), 42);
  // The neighbouring phase keeps its 6, so the write went to the resolved index and nowhere else
  // in between.
  EXPECT_EQ(scene->GetInt(A_PHASE, 6, 300), 6);
}

// Indices from -2 down pick an extra: -2 the first, -3 the second. With one extra, -3 is past the
// count and must stop the program; -1 is passed through as it is. The death check runs in a child
// process, so the area can still be released afterwards.
TEST(GUIAreaDeath, AnExtraBeyondTheCountAsserts) {
  GUIArea a;
  a.extras = new int32_t[1]{7};
  a.extraCount = 1;
  EXPECT_EQ(a.ResolveIndex(-2), 7);
  EXPECT_EQ(a.ResolveIndex(-1), -1);
  EXPECT_DEATH(a.ResolveIndex(-3), "xtra && a < nxtra");
  a.Release();
}

TEST_F(GUIAreaTest, ScaledSpinnerShowsAndStores) {
  SetShotDouble(ShotF::Rate, 0.44);
  // The fourth number of the spec is the scale. The stored 0.44 is shown as 0.44 x 100 = 44, and
  // 44 is divided by 100 again when it is written.
  GuiRow rows[] = {Row(kGuiRealSpinner, "Rate", "0 1000 1 100 2", A_SHOT, 0, ShotF::Rate)};
  GUIArea* a = Bound(rows, 1);
  Spinner* s = SpinnerOf(a->rows[0]->control);
  EXPECT_DOUBLE_EQ(s->value, 44);
  SpinnerSetValue(s, 44);
  Send(a, 0, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND);
  EXPECT_DOUBLE_EQ(scene->GetDouble(A_SHOT, 0, ShotF::Rate), 0.44);
}

TEST_F(GUIAreaTest, ADragIsOneUndoStepAndACancelRestores) {
  SetShotDouble(ShotF::Rate, 1);
  GuiRow rows[] = {Row(kGuiRealSpinner, "Frame rate", "0 100", A_SHOT, 0, ShotF::Rate)};
  GUIArea* a = Bound(rows, 1);
  Spinner* s = SpinnerOf(a->rows[0]->control);
  // Messages from creating and filling the controls are dropped, so the count below covers the
  // drag alone.
  Log().clear();
  Send(a, 0, SPN_DRAGBEGIN);
  for (double v : {2.0, 3.0, 4.0, 5.0}) {
    SpinnerSetValue(s, v);
    Send(a, 0, SPN_CHANGED);
    EXPECT_DOUBLE_EQ(scene->GetDouble(A_SHOT, 0, ShotF::Rate), v);  // live
  }
  Send(a, 0, SPN_DRAGEND);
  // The undo unit opened at the start of the drag must be closed by its end, or later edits would
  // fall into it.
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(scene->undoable.Count(), 1);
  EXPECT_EQ(LastStep(), "Frame rate");
  EXPECT_EQ(CountMessages(WMU_AREA_VALUE, panel), 4 + 1);  // four live updates, one commit
  // One undo jumps from 5 to the value before the drag, over the intermediate 2, 3 and 4.
  scene->Undo(1);
  EXPECT_DOUBLE_EQ(scene->GetDouble(A_SHOT, 0, ShotF::Rate), 1);

  // A cancelled drag leaves the value and shows it again.
  Send(a, 0, SPN_DRAGBEGIN);
  SpinnerSetValue(s, 9);
  Send(a, 0, SPN_CHANGED);
  // The cancel has to close the unit, restore the scene and reset the spinner, which still holds
  // the 9 typed into it.
  Send(a, 0, SPN_DRAGCANCEL);
  EXPECT_EQ(scene->holding, 0);
  EXPECT_DOUBLE_EQ(scene->GetDouble(A_SHOT, 0, ShotF::Rate), 1);
  EXPECT_DOUBLE_EQ(s->value, 1);
}

TEST_F(GUIAreaTest, CommandsWriteOneNamedStep) {
  // The check box, the radios and the list share one field, so a write through one of them must
  // show in the others. A radio's spec is the value it stands for.
  GuiRow rows[] = {
      Row(kGuiCheck, "Interlaced", "", A_SHOT, 0, ShotF::Interlace),
      Row(kGuiRadioFirst, "Mode 0", "0", A_SHOT, 0, ShotF::Interlace),
      Row(kGuiRadio, "Mode 1", "1", A_SHOT, 0, ShotF::Interlace),
      Row(kGuiRadio, "Mode 2", "2", A_SHOT, 0, ShotF::Interlace),
      Row(kGuiRadio, "Mode 3", "3", A_SHOT, 0, ShotF::Interlace),
      Row(kGuiList, "Order", "0=First|5=Fifth", A_SHOT, 0, ShotF::Interlace),
      Row(kGuiButton, "Go", "12"),
      Row(kGuiEdit, "Name", "", A_SHOT, 0, ShotF::Name),
  };
  GUIArea* a = Bound(rows, 8);
  // The window argument is 0, so the row is found from the control id alone.
  auto command = [&](int row, int code) {
    return a->OnCommand(MAKEWPARAM(GUIArea::kBaseId + row, code), 0);
  };
  // The handler reads the new state from the control, so the box is ticked before the click is
  // reported.
  SendMessage(a->rows[0]->control, BM_SETCHECK, 1, 0);
  Log().clear();
  EXPECT_EQ(command(0, BN_CLICKED), 1);
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Interlace), 1);
  EXPECT_EQ(LastStep(), "Interlaced");
  EXPECT_EQ(CountMessages(WMU_AREA_ROW, panel), 2);  // a committed value announces itself twice

  EXPECT_EQ(command(3, BN_CLICKED), 1);  // the third radio of four
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Interlace), 2);
  // The radios follow the stored value: with 2 in the field only the row whose spec is "2" is
  // checked.
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(SendMessage(a->rows[r]->control, BM_GETCHECK, 0, 0), r == 3) << r;

  // Entry 1 is "5=Fifth", so choosing it must store 5 and not the position 1.
  SendMessage(a->rows[5]->control, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(command(5, CBN_DROPDOWN), 1);  // not a selection: nothing written
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Interlace), 2);
  EXPECT_EQ(command(5, CBN_SELCHANGE), 1);
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Interlace), 5);

  Log().clear();
  EXPECT_EQ(command(6, kButtClick), 0);  // the dialog may act on buttons too
  EXPECT_EQ(command(6, kButtRightClick), 0);
  ASSERT_EQ(CountMessages(WMU_AREA_BUTTON, panel), 1);
  ASSERT_EQ(CountMessages(WMU_AREA_RBUTTON, panel), 1);
  // Pressing a button writes no value, so no row change is announced.
  EXPECT_EQ(CountMessages(WMU_AREA_ROW, panel), 0);

  SetWindowText(a->rows[7]->control, "plate");
  EXPECT_EQ(a->OnEditText(GUIArea::kBaseId + 7, 0), 1);
  Str name;
  scene->GetString(&name, A_SHOT, 0, ShotF::Name);
  EXPECT_STREQ(name.Text(), "plate");
  EXPECT_EQ(LastStep(), "Name");
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(command(40, BN_CLICKED), 0);  // not one of the engine's rows

  // Undo walks back one named step at a time.
  const int steps = scene->undoable.Count();
  // The four steps are the check box, the radio, the list and the edit. Opening the list, the two
  // button clicks and the unknown id leave none.
  EXPECT_EQ(steps, 4);
  scene->Undo(1);
  scene->GetString(&name, A_SHOT, 0, ShotF::Name);
  EXPECT_STRNE(name.Text(), "plate");
}

TEST_F(GUIAreaTest, AModelThatIsGoneShowsNoNet) {
  // The last number is a set of kind bits, so 3 belongs to kinds 1 and 2. The row asks for kind 2
  // and gets beta and gamma, after an entry for no net.
  GuiModels() = {{"alpha", "Alpha net", 1}, {"beta", "Beta net", 2}, {"gamma", "Gamma net", 3}};
  GuiRow rows[] = {Row(kGuiModelList, "Model", "2", A_SHOT, 0, ShotF::Name)};
  struct {
    // A stored name that is not among the entries shows entry 0. That covers "removed", which does
    // not exist, and "alpha", which exists but is of the other kind.
    const char* value;
    int shown;
  } cases[] = {{"", 0}, {"gamma", 2}, {"beta", 1}, {"alpha", 0}, {"removed", 0}};
  GUIArea* a = Bound(rows, 1);
  EXPECT_EQ(BoxerOf(a->rows[0]->control)->Count(), 3);  // "(no neural net)", Beta, Gamma
  for (auto c : cases) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetString(c.value, A_SHOT, 0, ShotF::Name);
    scene->Accept("name");
    a->UpdateControls(0);
    EXPECT_EQ(SendMessage(a->rows[0]->control, CB_GETCURSEL, 0, 0), c.shown) << c.value;
  }
  SendMessage(a->rows[0]->control, CB_SETCURSEL, 2, 0);
  Log().clear();
  a->OnCommand(MAKEWPARAM(GUIArea::kBaseId, CBN_SELCHANGE), 0);
  Str name;
  scene->GetString(&name, A_SHOT, 0, ShotF::Name);
  // The scene stores the first member of the model entry, "gamma", and not the title shown in the
  // list.
  EXPECT_STREQ(name.Text(), "gamma");
  EXPECT_EQ(CountMessages(WMU_AREA_VALUE, panel), 2);  // model chosen, then committing
  // The model list is global, so it is emptied for the tests that follow.
  GuiModels().clear();
}

TEST_F(GUIAreaTest, ModelListsOfferTheListedNetworksOfTheirKind) {
  const std::string dir = MakeTempDir("guinets");
  // Kind 1 is in 1 and 3 but not in 2 or 0, so two of the four networks are offered.
  const struct { const char* folder; const char* name; int kind; } nets[] = {
      {"spots", "Spot finder", 1}, {"follow", "Follower", 2}, {"both", "All-rounder", 3}, {"idle", "Unused", 0}};
  for (const auto& n : nets) {
    std::filesystem::create_directories(dir + "/" + n.folder);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the folder is loaded.
    std::ofstream(dir + "/" + n.folder + "/nnconfig.txt")
        << "name \"" << n.name << "\"\nkernel_size 3\nkind " << n.kind << "\n";
  }
  NNModelList::LoadFrom(dir);
  // Loading fills the network list; this second call passes it on to the panels, and must come
  // after it and before the row is bound.
  ListNNModelsInPanels();
  GuiRow rows[] = {Row(kGuiModelList, "Model", "1", A_SHOT, 0, ShotF::Name)};
  GUIArea* a = Bound(rows, 1);
  // "(no neural net)", then the blip finders in the networks' list order.
  const std::vector<std::string> finders = NNModelList::NamesOfKind(1);
  ASSERT_EQ(finders.size(), 2u);
  std::vector<std::string> shown;
  char text[64];
  for (int i = 0, n = int(SendMessage(a->rows[0]->control, CB_GETCOUNT, 0, 0)); i < n; ++i) {
    SendMessage(a->rows[0]->control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    shown.push_back(text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"(no neural net)", finders[0], finders[1]}));
  // Choosing entry k stores the folder of the (k - 1)-th, entry 0 nothing.
  for (int k : {2, 1, 0}) {
    // Entry 0 comes last in this loop, so there is a stored name for it to clear.
    SendMessage(a->rows[0]->control, CB_SETCURSEL, k, 0);
    a->OnCommand(MAKEWPARAM(GUIArea::kBaseId, CBN_SELCHANGE), 0);
    Str name;
    scene->GetString(&name, A_SHOT, 0, ShotF::Name);
    // An empty string may come back with a null text, which is taken as empty before the
    // comparison.
    EXPECT_EQ(std::string(name.Text() ? name.Text() : ""), k ? NNModelList::NameOfKind(k - 1, 1) : "") << k;
  }
  // Loading a folder that was not created gives an empty list, and passing that on empties the
  // panels' global list too.
  NNModelList::LoadFrom(dir + "/none");
  ListNNModelsInPanels();
  EXPECT_TRUE(GuiModels().empty());
}

TEST_F(GUIAreaTest, ShiftRightClickDeletesKeysFromTheFrameOn) {
  constexpr int kField = 300;
  // The field's list starts from this default key with the value 0.5.
  GenKey def{0.5, 0, 0, 0, 0};
  scene->Begin(QM_BEGIN_TAG);
  scene->NewList(DT_GENKEY, &def, sizeof def, A_SHOT, 0, kField);
  {
    GenKeyChan chan;
    chan.Attach(scene.get(), 1, A_SHOT, 0, kField);
    chan.SetKey1(10, 3.0);
    chan.SetKey1(20, 4.0);
  }
  scene->Accept("keys");
  GuiRow rows[] = {Row(kGuiRealSpinner, "Scale", "0 100", A_SHOT, 0, kField)};
  // The cases build on each other: the first removes the key at 20, the second starts with just
  // the key at 10. An animated value must keep at least one key, so removing that one leaves a key
  // at frame 0.
  struct {
    int frame;
    uint32_t mods;
    int keysLeft, firstKeyFrame;
  } cases[] = {
      {20, kModShift, 1, 10},   // 20 on: only 10 stays
      {10, kModShift, 1, 0},    // nothing left: one key at frame 0 keeps the value
  };
  GUIArea* a = Bound(rows, 1);
  EXPECT_TRUE(a->IsAnimated(0));
  for (auto c : cases) {
    scene->currentFrame = c.frame;
    a->UpdateControls(0);
    // The indicator is 1 here because a key stands on the current frame in both cases; the row is
    // refreshed after the frame changes so that it is up to date.
    EXPECT_EQ(SpinnerOf(a->rows[0]->control)->keyIndicator, 1);
    // The handler reads the modifiers from the event state and not from its arguments, so shift is
    // set just around the call.
    SetEventModifierFlags(c.mods);
    Send(a, 0, SPN_DELETEKEYS);
    SetEventModifierFlags(0);
    GenKeyChan chan;
    chan.Attach(scene.get(), 1, A_SHOT, 0, kField);
    // This one is fatal because the next line reads the first key.
    ASSERT_EQ(chan.KeyCount(), c.keysLeft) << c.frame;
    EXPECT_EQ(chan.Keys()[0].frame, c.firstKeyFrame);
    EXPECT_EQ(LastStep(), "Scale");
  }
  // A drag on the animated value keys it at the current frame.
  scene->currentFrame = 5;
  // The one key left is at frame 0, so reading 8 at frame 5 shows that the drag reached the
  // channel at the current frame.
  SpinnerSetValue(SpinnerOf(a->rows[0]->control), 8);
  Send(a, 0, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND);
  GenKeyChan chan;
  chan.Attach(scene.get(), 1, A_SHOT, 0, kField);
  EXPECT_DOUBLE_EQ(chan.Eval1(5), 8);
}

// ---- the preferences ----

class PrefsBinding : public GUIAreaTest {
protected:
  void SetUp() override {
    GUIAreaTest::SetUp();
    folder = TestFolder();
    support = folder + "/support";
    MakeDirs(support.c_str());
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    // The globals point into the strings of this fixture, so folder and support must stay
    // unchanged until TearDown puts the old pointers back. Both are set before the store is
    // created.
    UserFolder = const_cast<char*>(folder.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    WFPStore::Create();
  }
  void TearDown() override {
    // The preferences and the store are deleted while the folder pointers are still valid, and set
    // to null because other tests create a store when they find none.
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    GUIAreaTest::TearDown();
  }
  std::string folder, support;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
};

TEST_F(PrefsBinding, TypesUndoAndACheckBox) {
  PrGUInterface p(TheWFPrefs);
  EXPECT_EQ(p.GetSceneInterface(), nullptr);
  EXPECT_EQ(p.GetType(454, -1, -1, -1), 4);    // "Keep last settings"
  EXPECT_EQ(p.GetType(300, -1, -1, -1), 5);    // "SaveSeq cmpr"
  // Looks for the first number whose entry has a negative group, which marks a preference that is
  // not defined. The assertion after the loop makes sure it stopped at such an entry and not at
  // the end of the map.
  int undefined = 1;
  while (undefined < TheWFPrefs->map.Count() && TheWFPrefs->map[undefined].group_idx >= 0) ++undefined;
  ASSERT_LT(undefined, TheWFPrefs->map.Count());
  EXPECT_EQ(p.GetType(undefined, -1, -1, -1), 0);  // no such preference
  const int before454 = p.GetInt(454, 0, 0, 0);
  Str before300;
  p.GetString(&before300, 300, -1, -1, -1);
  // An integer and a string are changed in one unit, and cancelling must bring back both.
  p.BeginUndo(WFP_BEGIN_TAG);
  p.SetInt(7, 454, -1, -1, -1);
  p.SetString("tif: 3", 300, -1, -1, -1);
  EXPECT_EQ(p.IsHolding(), 1);
  p.CancelUndo();
  EXPECT_EQ(p.IsHolding(), 0);
  EXPECT_EQ(p.GetInt(454, -1, -1, -1), before454);
  Str text;
  p.GetString(&text, 300, -1, -1, -1);
  EXPECT_STREQ(text.Text(), before300.Text());

  // For a preference row the first index is the preference number and the rest stay -1.
  GuiRow rows[] = {Row(kGuiCheck, "Keep last settings", "", 454)};
  GUIArea* a = Area(100);
  a->BindPresets(TheWFPrefs, rows, 1, nullptr, 0);
  a->UpdateControls(-1);
  EXPECT_EQ(SendMessage(a->rows[0]->control, BM_GETCHECK, 0, 0), before454 != 0);
  // The box is set to the opposite of the stored value, so the click is a real change whichever
  // default the preference has.
  SendMessage(a->rows[0]->control, BM_SETCHECK, before454 ? 0 : 1, 0);
  a->OnCommand(MAKEWPARAM(GUIArea::kBaseId, BN_CLICKED), 0);
  EXPECT_EQ(TheWFPrefs->GetInt(454), before454 ? 0 : 1);
  Str step;
  // The step is recorded in the preference store's own undo list, under the row's label.
  TheWFPStore->DescribeUndo(&step, 0);
  EXPECT_STREQ(step.Text(), "Keep last settings");
  EXPECT_EQ(TheWFPStore->holding, 0);
}

}  // namespace
