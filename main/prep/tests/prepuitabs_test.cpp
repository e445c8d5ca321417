// The preprocessor's tabs: the frame each setting is read and deleted at on
// an interlaced shot, right-click deletion and its frame-0 rule, the values
// derived for display (gamma, focal length, crops), the parameter rows and
// their pages, the stabiliser and output set-up, and the tooltip entries.
#include <fstream>
#include <set>

#include "image/colormapmgr.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "prep/window/prepuitips.h"
#include "prep/tests/prepwintest.h"
#include "ui/panels/butt.h"
#include "ui/panels/translate.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds one live tab at a time. The tab member and ui->tabPanel name the same window, so Open and
// Close must change both together.
class PrepTabTest : public PrepEditTest {
 protected:
  void TearDown() override {
    // Close still writes to ui, so it runs before the base class tears down.
    Close();
    PrepEditTest::TearDown();
  }
  // Opens the tab as the window's tab dialog and loads it.
  HWND Open(DLGPROC proc, int templateId, bool refresh = true) {
    // Opening a tab a second time gives new controls, so a value typed into the earlier tab's
    // spinner does not carry over.
    Close();
    // The dialog procedure receives ui as the lParam of WM_INITDIALOG. At that moment ui->tabPanel
    // is still null, because it is set only after the window exists.
    tab = CreateDialogParam(AppInstance, templateId, dialog, proc, reinterpret_cast<LPARAM>(ui));
    EXPECT_NE(tab, nullptr);
    ui->tabPanel = tab;
    // With refresh false the controls keep what creation gave them, which lets a test check the
    // set-up apart from the loading.
    if (refresh) Refresh();
    return tab;
  }
  // Also runs from Open and TearDown, when there may be no tab or no ui, so both are checked
  // before use.
  void Close() {
    if (tab) DestroyWindow(tab);
    tab = nullptr;
    if (ui) ui->tabPanel = nullptr;
  }
  void Refresh() { SendMessage(tab, WMU_PANELREFRESH, 0, 0); }
  Spinner* Spin(int id) { return SpinnerOf(GetDlgItem(tab, id)); }
  double Value(int id) { return Spin(id)->value; }
  bool Key(int id) { return Spin(id)->keyIndicator != 0; }
  // The control id and the notification code travel together in wParam. The OR keeps both readable
  // only while the code's bits lie outside those of the ids.
  void Notify(int id, WPARAM code) { SendMessage(tab, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | code, 0); }
  // The modifier flags cover this one notification and then return to 0, so a Control held for one
  // click cannot leak into the next.
  void RightClick(int id, uint32_t mods = 0) {
    SetEventModifierFlags(mods);
    Notify(id, SPN_DELETEKEYS);
    SetEventModifierFlags(0);
  }
  std::string Text(int id) {
    char text[128] = {};
    GetDlgItemText(tab, id, text, sizeof text);
    return text;
  }
  // The control's own visibility (the tab itself is never shown here).
  bool Shown(int id) { return (GetWindowLongPtr(GetDlgItem(tab, id), GWL_STYLE) & WS_VISIBLE) != 0; }
  bool Checked(int id) { return SendDlgItemMessage(tab, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // Gives CB_ERR, which is -1, when nothing is selected; item 0 is a real selection.
  int Selected(int id) { return static_cast<int>(SendDlgItemMessage(tab, id, CB_GETCURSEL, 0, 0)); }
  // The type decides which rows and ranges a lens tab shows, so tests set it before they open the
  // tab.
  void SetType(int type) {
    Change([&] { scene.SetShotPreLensType(0, type); });
  }
  HWND tab = nullptr;
};

// With the frame spinner at 7, some settings use the key at 3, which is 7 halved and rounded down,
// and others the key at 7. Keying both frames with different values shows which one was read, and
// the right click must then remove that same key and leave the other.
TEST_F(PrepTabTest, InterlacedShotsReadAndDeleteAtTheChannelOrTheWholeFrame) {
  struct Case {
    const char* what;
    DLGPROC proc;
    int templateId, type, id;
    double early, late;  // keyed at 3 and at 7
    // Writes one key of the setting under test. Each row keys a setting of its own, so keys left
    // by earlier rows do not disturb later ones.
    std::function<void(int frame, double v)> key;
    // Must be true only for a key exactly on the frame. The ROI and levels rows take this from the
    // getter's return value, the others from an index that is negative when there is no key.
    std::function<bool(int frame)> keyed;
    int readAt;
    const char* deletion;
  } cases[] = {
      {"ROI centre", RoiTabProc, 163, 0, 1374, 0.1, 0.2,
       [&](int f, double v) { const double r[4] = {v, 0, 1, 1}; scene.SetShotROIKey(0, f, r); },
       [&](int f) { double r[4]; return scene.GetShotROI(0, f, r); }, 3, "Delete ROI keys"},
      {"levels", ColorTabProc, 164, 0, 1382, 2, 3, [&](int f, double v) { scene.SetShotLevelsKey(0, f, 0, 0.5, v); },
       [&](int f) { double l, m, h; return scene.GetShotLevels(0, f, &l, &m, &h); }, 3, "Delete level keys"},
      {"hue", ColorTabProc, 164, 0, 1392, 10, 20, [&](int f, double v) { scene.SetShotHueKey(0, f, v); },
       [&](int f) { return scene.FindShotChannelKey(ShotF::Hue, 0, f) >= 0; }, 3, "Delete hue keys"},
      {"blur", FilteringTabProc, 230, 0, 1424, 1, 2, [&](int f, double v) { scene.SetShotBlurKey(0, f, v); },
       [&](int f) { return scene.FindShotChannelKey(ShotF::Blur, 0, f) >= 0; }, 3, "Delete blur keys"},
      {"lens scale", LensTabProc, 166, 0, 1405, 1.5, 2, [&](int f, double v) { scene.SetShotScaleKey(0, f, v); },
       [&](int f) { return scene.FindShotScaleKey(0, f) >= 0; }, 3, "Delete scale keys"},
      {"field of view", LensTabProc, 166, 0, 1551, 0.5, 0.8, [&](int f, double v) { scene.SetShotFOVKey(0, f, v); },
       [&](int f) { return scene.FindShotChannelKey(ShotF::StabFov, 0, f) >= 0; }, 7, "Delete FOV keys"},
      {"distortion", ClassicLensTabProc, 252, 0, 1402, 0.1, 0.2, [&](int f, double v) { scene.SetShotDistortKey(0, f, v); },
       [&](int f) { return scene.FindShotDistortKey(0, f) >= 0; }, 3, "Delete distort keys"},
      {"parameter row", Rad4LensTabProc, 253, 2, 2447, 0.1, 0.2,
       [&](int f, double v) { scene.SetShotPreLensParamKey(0, 0, f, v); },
       [&](int f) { return scene.FindShotPreLensParamKey(0, 0, f) >= 0; }, 3, "Delete advanced lens keys"},
      {"fisheye Scale row", FishLensTabProc, 253, 10, 2447 + 4, 0.5, 0.8,
       [&](int f, double v) { scene.SetShotPreLensParamKey(4, 0, f, v); },
       [&](int f) { return scene.FindShotPreLensParamKey(4, 0, f) >= 0; }, 3, "Delete advanced lens keys"},
      {"cut frequency", StabilizeTabProc, 167, 0, 1524, 2, 5, [&](int f, double v) { scene.SetShotFrequencyKey(0, f, v); },
       [&](int f) { return scene.FindShotFrequencyKey(0, f) >= 0; }, 7, "Delete freq keys"},
      {"delta zoom", AdjustTabProc, 169, 0, 1542, 2, 3, [&](int f, double v) { scene.SetShotAdjustScaleKey(0, f, v); },
       [&](int f) { return scene.FindShotAdjustScaleKey(0, f) >= 0; }, 7, "Delete scale keys"},
      {"delta u", AdjustTabProc, 169, 0, 1528, 0.1, 0.2,
       [&](int f, double v) { scene.SetShotAdjustMotionKey(0, f, v, 0); },
       [&](int f) { return scene.FindShotChannelKey(ShotF::AdjustMotion, 0, f) >= 0; }, 7, "Delete motion keys"},
  };
  // The rate matters to the cut frequency row: its spinner stops at half the rate, so 24 gives a
  // top of 12 and the keyed 2 and 5 are not clamped.
  Change([&] {
    scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
    scene.SetDouble(24, A_SHOT, 0, ShotF::Rate);
  });
  Set(kPrepFrameSpinner, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows that do not depend on a lens type carry 0 and run with type 1, which also undoes the
    // type set by an earlier row.
    SetType(c.type ? c.type : 1);
    Change([&] {
      c.key(3, c.early);
      c.key(7, c.late);
    });
    Open(c.proc, c.templateId);
    // For the hue row, readAt is 3 and the spinner must show 10; showing 20 would mean the key at
    // 7 was read.
    EXPECT_DOUBLE_EQ(Value(c.id), c.readAt == 3 ? c.early : c.late);
    EXPECT_TRUE(Key(c.id));
    RightClick(c.id);
    EXPECT_EQ(UndoName(), c.deletion);
    EXPECT_FALSE(c.keyed(c.readAt)) << "the key at the frame read stays";
    EXPECT_TRUE(c.keyed(c.readAt == 3 ? 7 : 3)) << "the key at the other frame went";
    // The test sends no refresh after the click, so the key indicator can only go out if the
    // deletion itself reloaded the tab.
    EXPECT_FALSE(Key(c.id)) << "the tab was not refreshed";
  }
}

// Hue and ROI still have one key after the click, now holding 0, and the undo unit bears the name
// of a set, not a deletion. Blur loses its key and gets the deletion's name.
TEST_F(PrepTabTest, ARightClickAtFrameZeroKeysTheDefaultOnColorAndRoiButDeletesOnFiltering) {
  struct Case {
    const char* what;
    DLGPROC proc;
    // The field is the channel whose keys are counted before and after the click.
    int templateId, id, field;
    std::function<void()> key;
    std::function<double()> value;
    int keysAfter;
    double valueAfter;
    const char* undoName;
  } cases[] = {
      {"hue", ColorTabProc, 164, 1392, ShotF::Hue, [&] { scene.SetShotHueKey(0, 0, 30); },
       [&] { return scene.GetShotHue(0, 0); }, 1, 0, "Set hue gain"},
      {"ROI", RoiTabProc, 163, 1376, ShotF::RoiCenter,
       [&] { const double r[4] = {0.3, 0.4, 0.5, 0.5}; scene.SetShotROIKey(0, 0, r); },
       [&] { double r[4]; scene.GetShotROI(0, 0, r); return r[1]; }, 1, 0, "Region of interest"},
      {"blur", FilteringTabProc, 230, 1424, ShotF::Blur, [&] { scene.SetShotBlurKey(0, 0, 5); },
       [&] { return scene.GetShotBlur(0, 0); }, 0, 0, "Delete blur keys"},
  };
  Set(kPrepFrameSpinner, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Change(c.key);
    // Starting from exactly one key makes the count afterwards meaningful: 1 means the key was
    // rewritten in place, 0 that it was removed.
    ASSERT_EQ(scene.GetCount(A_SHOT, 0, c.field), 1);
    Open(c.proc, c.templateId);
    ASSERT_TRUE(Key(c.id));
    RightClick(c.id);
    EXPECT_EQ(scene.GetCount(A_SHOT, 0, c.field), c.keysAfter);
    EXPECT_DOUBLE_EQ(c.value(), c.valueAfter);
    EXPECT_EQ(UndoName(), c.undoName);
  }
}

// Delta u and delta v are two components of one AdjustMotion key, so deleting through the delta u
// spinner takes both. Control widens the deletion from the current frame to all frames, here 3 and
// 7.
TEST_F(PrepTabTest, ControlDeletesEveryKeyOfTheShiftSoDeltaVLosesItsKeysToo) {
  Change([&] {
    scene.SetShotAdjustMotionKey(0, 3, 0.1, 0.2);
    scene.SetShotAdjustMotionKey(0, 7, 0.3, 0.4);
  });
  Set(kPrepFrameSpinner, 7);
  Open(AdjustTabProc, 169);
  EXPECT_DOUBLE_EQ(Value(1533), 0.4);
  RightClick(1528, kModControl);
  for (int f : {3, 7}) {
    // Filled with 1 so that a getter which left the array untouched would fail the check for 0.
    double uv[2] = {1, 1};
    scene.GetShotAdjustMotion(0, f, uv);
    EXPECT_EQ(uv[1], 0) << "frame " << f;
    EXPECT_LT(scene.FindShotChannelKey(ShotF::AdjustMotion, 0, f), 0);
  }
  EXPECT_FALSE(Key(1533));
}

// The expected values fit a mid point whose fraction of the range is 0.5 to the power gamma. For
// 0.2, 0.4 and 1 the fraction is 0.2 / 0.8 = 0.25, which gives gamma 2; for 1, 3 and 5 it is 2 / 4
// = 0.5, which gives 1.
TEST_F(PrepTabTest, GammaFollowsWhereMidLiesBetweenLowAndHigh) {
  struct Case {
    double low, mid, high, gamma;
  } cases[] = {{0, 0.5, 1, 1}, {0, 0.25, 1, 2}, {0.2, 0.4, 1, 2}, {1, 3, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " " << c.mid << " " << c.high);
    Change([&] { scene.SetShotLevelsKey(0, 0, c.low, c.mid, c.high); });
    Open(ColorTabProc, 164);
    EXPECT_NEAR(Value(1388), c.gamma, 1e-12);
    // Mid is shown as stored, in the units of low and high, not as the fraction gamma is derived
    // from.
    EXPECT_DOUBLE_EQ(Value(1384), c.mid);
  }
}

// For types 1 and 9 the focal length is half the plate width over tan(fov / 2): 18 / tan(45
// degrees) = 18. Type 10 expects 18 divided by its Scale, so 0.5 gives 36, while type 9 ignores
// the same Scale. A field of view of 0.001 would give about 36000 and a Scale of 0.001 would give
// 18000; both stop at 1000.
TEST_F(PrepTabTest, FocalLengthFromFieldOfViewOrFisheyeScaleStopsAtAThousand) {
  struct Case {
    int type;
    double fov, scale, focal;
  } cases[] = {
      {1, kPi / 2, 1, 18}, {10, kPi / 2, 0.5, 36}, {9, kPi / 2, 0.5, 18}, {1, 0.001, 1, 1000}, {10, kPi / 2, 0.001, 1000},
  };
  // A plate width of 36 and a squeeze of 1 are fixed for all rows, so only the type, field of view
  // and Scale vary.
  Change([&] {
    scene.SetDouble(36, A_SHOT, 0, ShotF::RawBackPlateWidth);
    scene.SetDouble(1, A_SHOT, 0, ShotF::Squeeze);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " fov " << c.fov);
    SetType(c.type);
    Change([&] {
      scene.SetShotFOVKey(0, 0, c.fov);
      // Parameter 4 is the Scale row of the fisheye types, so it is keyed only for types 9 and 10.
      if (c.type >= 9) scene.SetShotPreLensParamKey(4, 0, 0, c.scale);
    });
    Open(LensTabProc, 166);
    EXPECT_NEAR(Value(1553), c.focal, 1e-9);
    // The inches come from 36 / 25.4 = 1.417, and the text does not change with the lens type.
    EXPECT_EQ(Text(1548), "Sensor: 36.0mm/1.417in");
  }
}

// A page holds nine rows, so row 2 of page 2 is parameter 2 * 9 + 2 = 20, the index checked in the
// scene below.
TEST_F(PrepTabTest, ADragOnARowLeavesOneUnitWithItsFinalValue) {
  SetType(3);
  ui->lensPage = 2;
  Open(Ana6LensTabProc, 254);
  const int row = 2447 + 2;  // page 2: HCTR, VCTR, HSCL, ...
  ASSERT_EQ(Text(2417), "HSCL");
  ASSERT_DOUBLE_EQ(Value(row), 1);
  const int before = scene.undoable.Count();
  Notify(row, SPN_DRAGBEGIN);
  for (double v : {1.1, 1.2, 1.3}) {
    // Setting the value alone tells the tab nothing; the SPN_CHANGED that follows makes it store
    // the value.
    Spin(row)->value = v;
    Notify(row, SPN_CHANGED);
  }
  Notify(row, SPN_DRAGEND);
  EXPECT_EQ(scene.undoable.Count(), before + 1);
  EXPECT_EQ(UndoName(), std::string("Set lens ") + "HSCL");
  // The three changes rewrite one key, so one key with the last value, 1.3, remains.
  EXPECT_EQ(scene.ShotPreLensParamKeyCount(20, 0), 1);
  EXPECT_DOUBLE_EQ(scene.GetShotPreLensParam(20, 0, 0), 1.3);
  // A cancelled drag leaves nothing.
  Notify(row, SPN_DRAGBEGIN);
  Spin(row)->value = 2;
  Notify(row, SPN_CHANGED);
  Notify(row, SPN_DRAGCANCEL);
  // The cancel must restore the scene and the spinner together: the stored 1.3 returns, the
  // displayed 2 goes, and no undo unit is added.
  EXPECT_EQ(scene.undoable.Count(), before + 1);
  EXPECT_DOUBLE_EQ(scene.GetShotPreLensParam(20, 0, 0), 1.3);
  EXPECT_DOUBLE_EQ(Value(row), 1.3);
}

// Type 3 has three pages and type 5 has two. A page number of 2 left over from a type 3 lens must
// therefore become page 1 on the type 5 tab, and the corrected number is written back to
// ui->lensPage.
TEST_F(PrepTabTest, AnamorphicPagesShowTheirRowsAndTheMergedTabTakesPageTwoAsOne) {
  struct Case {
    int type, templateId, page, pageShown;
    DLGPROC proc;
    const char* first;
    int rows;
  } cases[] = {
      {3, 254, 0, 0, Ana6LensTabProc, "CX02", 9}, {3, 254, 1, 1, Ana6LensTabProc, "CY02", 9},
      {3, 254, 2, 2, Ana6LensTabProc, "HCTR", 5}, {5, 259, 2, 1, Ana6MLensTabProc, "HCTR", 5},
      {5, 259, 0, 0, Ana6MLensTabProc, "C02", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " page " << c.page);
    SetType(c.type);
    // The page lives in ui, not in the tab, so it outlasts a tab change and has to be set before
    // Open.
    ui->lensPage = c.page;
    Open(c.proc, c.templateId);
    EXPECT_EQ(ui->lensPage, c.pageShown);
    EXPECT_EQ(Text(2415), c.first);
    // The same nine row controls serve all the pages. Rows past the page's count must be hidden,
    // or they would show labels from another layout.
    for (int k = 0; k < 9; ++k)
      EXPECT_EQ(Shown(2447 + k), k < c.rows) << "row " << k;
    for (int b = 0; b < (c.type == 3 ? 3 : 2); ++b)
      EXPECT_EQ(ButtOf(GetDlgItem(tab, 2511 + b))->checked > 0, b == c.pageShown) << "page button " << b;
  }
  // A page button lays the rows out again.
  SetType(3);
  ui->lensPage = 0;
  Open(Ana6LensTabProc, 254);
  // The page buttons run from 2511, so 2513 asks for page 2. The test sends no refresh; the
  // command must lay the rows out by itself.
  ui->HandleCommand(tab, 2513, 0);
  EXPECT_EQ(Text(2415), "HCTR");
  EXPECT_FALSE(Shown(2447 + 5));
}

// The hard range limits a value, while the soft range is a narrower span that depends on the lens
// type as well as the name: C2 has -0.5 to 0.5 for type 2, but the full -25 to 25 for type 9.
TEST_F(PrepTabTest, ParameterRowsGetTheirRangesAndDefaults) {
  struct Case {
    int type, row;
    const char* name;
    double minimum, maximum, defaultValue, softMinimum, softMaximum;
  } cases[] = {
      {2, 0, "C2", -25, 25, 0, -0.5, 0.5},      {9, 4, "Scale", 0, 20, 1, 0, 20},
      {9, 5, "AngFac", 0, 2, 1, 0, 2},          {9, 0, "C2", -25, 25, 0, -25, 25},
      {4, 3, "Eccentricity", -10, 10, 1, -10, 10}, {4, 4, "VScale", 0.2, 5, 1, 0.8, 1.2},
      {4, 0, "Quadratic", -25, 25, 0, -0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetType(c.type);
    // Types 2 and 9 share template 253 and differ only in their dialog procedure; type 4 has both
    // its own procedure and its own template.
    Open(c.type == 4 ? ModernLensTabProc : c.type == 2 ? Rad4LensTabProc : FishLensTabProc, c.type == 4 ? 260 : 253);
    // Labels start at 2415 and spinners at 2447, both in row order, so one row number finds the
    // pair.
    EXPECT_EQ(Text(2415 + c.row), c.name);
    const Spinner* s = Spin(2447 + c.row);
    EXPECT_EQ(s->minimum, c.minimum);
    EXPECT_EQ(s->maximum, c.maximum);
    EXPECT_EQ(s->defaultValue, c.defaultValue);
    EXPECT_EQ(s->softMinimum, c.softMinimum);
    EXPECT_EQ(s->softMaximum, c.softMaximum);
  }
}

// Bit 1 turns translation on and bit 2 rotation; adding 32 or 64 moves the matching drop-down from
// item 1 to item 2. The frequency spinner is enabled when at least one drop-down is at item 1, so
// 2 | 1 | 32 enables it through rotation alone.
TEST_F(PrepTabTest, CutFrequencyStopsAtHalfTheFrameRateAndFollowsTheFilterModes) {
  Change([&] { scene.SetDouble(1.5, A_SHOT, 0, ShotF::Rate); });
  // Opened without a refresh message, so the limits and the value come from creating the tab. Half
  // of 1.5 gives the top of 0.75.
  Open(StabilizeTabProc, 167, false);
  EXPECT_EQ(Spin(1524)->minimum, 0.01);
  EXPECT_EQ(Spin(1524)->maximum, 0.75);
  EXPECT_EQ(Value(1524), 0.75);
  struct Case {
    int mode;
    int translation, rotation;
    bool enabled;
  } cases[] = {{0, 0, 0, false}, {1, 1, 0, true}, {1 | 32, 2, 0, false}, {2 | 64, 0, 2, false}, {2 | 1 | 32, 2, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Change([&] { scene.SetInt(c.mode, A_SHOT, 0, ShotF::StabilizeMode); });
    // The same tab stays open for all modes, so a refresh must both enable and disable the
    // spinner, not rely on its first state.
    Refresh();
    EXPECT_EQ(Selected(1516), c.translation);
    EXPECT_EQ(Selected(1517), c.rotation);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(tab, 1524)) != FALSE, c.enabled);
  }
}

// Bit 128 of the stabilise mode is the resample switch. The stored 1280 and 720 must be shown in
// both states, so switching off does not look like losing the size.
TEST_F(PrepTabTest, ResampleOffDisablesTheOutputSizeButShowsIt) {
  Change([&] {
    scene.SetInt(1280, A_SHOT, 0, ShotF::OutHRes);
    scene.SetInt(720, A_SHOT, 0, ShotF::OutVRes);
  });
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Change([&] { scene.SetInt(on ? 128 : 0, A_SHOT, 0, ShotF::StabilizeMode); });
    Open(OutputTabProc, 170);
    EXPECT_EQ(Checked(1531), on);
    EXPECT_EQ(Value(1544), 1280);
    EXPECT_EQ(Value(1536), 720);
    for (int id : {1544, 1536, 1541, 1015, 1016, 1037})
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(tab, id)) != FALSE, on) << id;
  }
}

// Store format n checks button 1921 + n. With a store of -1 the process format stands in, so
// process 2 checks 1921 + 2 = 1923. The process buttons are not numbered in sequence: format 2 is
// 2334 and format 3 is 1920.
TEST_F(PrepTabTest, RezShowsTheFormatsWithAStoreOfMinusOneAsTheProcessFormat) {
  struct Case {
    int process, store, subsample;
    // The drop-down index counts halvings: a subsample of 1, 2 or 4 selects item 0, 1 or 2.
    int processButton, storeButton, downRez;
  } cases[] = {{2, -1, 4, 2334, 1923, 2}, {0, 3, 1, 1918, 1924, 0}, {3, 1, 2, 1920, 1922, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.process << " " << c.store);
    Change([&] {
      scene.SetInt(c.process, A_SHOT, 0, ShotF::ProcessFormat);
      scene.SetInt(c.store, A_SHOT, 0, ShotF::StoreFormat);
      scene.SetInt(c.subsample, A_SHOT, 0, ShotF::Subsample);
    });
    Open(RezTabProc, 165);
    // Going through the whole group also proves that no second button is left checked.
    for (int id : {1918, 1919, 2334, 1920}) EXPECT_EQ(Checked(id), id == c.processButton) << id;
    for (int id : {1921, 1922, 1923, 1924}) EXPECT_EQ(Checked(id), id == c.storeButton) << id;
    EXPECT_EQ(Selected(1397), c.downRez);
  }
}

// Each centre is the difference of an opposite pair: 0.3 - 0.1 = 0.2 and 0 - 0.2 = -0.2. The used
// size multiplies the displayed crops, so at 0.5 the 0.1 shows as 0.05 and the 0.3 as 0.15.
TEST_F(PrepTabTest, CropsFollowTheUsedSizeWhichReopeningSetsBackToOne) {
  Change([&] { scene.SetShotPadding(0, 0.1, 0.2, 0.3, 0); });
  Open(CroppingTabProc, 162);
  EXPECT_DOUBLE_EQ(Value(1358), 0.1);
  EXPECT_DOUBLE_EQ(Value(1362), 0.3);
  EXPECT_NEAR(Value(1370), 0.2, 1e-12);
  EXPECT_NEAR(Value(1372), -0.2, 1e-12);
  // No notification is sent; the refresh reads the used size straight from its spinner, and the
  // stored padding stays as it was.
  Spin(1360)->value = 0.5;
  Refresh();
  EXPECT_DOUBLE_EQ(Value(1358), 0.05);
  EXPECT_DOUBLE_EQ(Value(1362), 0.15);
  Open(CroppingTabProc, 162);
  EXPECT_EQ(Value(1360), 1);
  EXPECT_DOUBLE_EQ(Value(1358), 0.1);
}

// A crop past its spinner's top shows clamped, but the centre is still the
// stored crop's: right minus left.
TEST_F(PrepTabTest, CropCentreComesFromTheStoredCropNotTheClampedDisplay) {
  Change([&] { scene.SetShotPadding(0, 0.5, 0, 0, 0); });
  Open(CroppingTabProc, 162);
  // A used size of 300 turns the stored 0.5 into 150, which the spinner cuts to its top of 100. A
  // centre worked out from the display would be wrong, hence the check for 0 - 0.5.
  Spin(1360)->value = 300;
  Refresh();
  EXPECT_DOUBLE_EQ(Value(1358), 100);
  EXPECT_NEAR(Value(1370), -0.5, 1e-12);
}

// A drop-down's items.
std::vector<std::string> Items(HWND box) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // CB_GETLBTEXT takes no buffer size, so an item must fit in 256 bytes with its terminator.
    char item[256] = {};
    SendMessage(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    out.push_back(item);
  }
  return out;
}

// A found map is listed by its file's title before anything reads its
// table, and the shot that names it by that title selects it.
TEST_F(PrepTabTest, AFoundColourMapIsListedByItsTitleBeforeItIsRead) {
  ColorMapScope scope;
  // Emptied first so that the list holds just the map found below.
  ColorMapFileList.clear();
  scope.Found("grade01.cube", "TITLE \"Warm Look\"\n");
  scope.maps.Refresh();
  Change([&] { scene.SetShotColormapName(0, Str("Warm Look")); });
  Open(ColorTabProc, 164);
  EXPECT_EQ(Items(GetDlgItem(tab, 1916)), (std::vector<std::string>{"- map not set -", "Warm Look"}));
  EXPECT_EQ(Selected(1916), 1);
  // The scope is local and ends before TearDown runs, so the tab is closed here and does not
  // outlive the maps it lists.
  Close();
}

// Two maps with the same file name in different folders look alike in the list, so only the full
// stored name can decide which is selected. A path that was not added, such as the one under c,
// falls back to item 0.
TEST_F(PrepTabTest, ColourMapsShowTheirFileNamesAndTheFullNameSelects) {
  const std::string a = std::string(UserFolder) + "/a", b = std::string(UserFolder) + "/b";
  // A folder left by an earlier run is accepted, so the test can be repeated in the same user
  // folder.
  ASSERT_EQ(mkdir(a.c_str(), 0700) == 0 || errno == EEXIST, true);
  ASSERT_EQ(mkdir(b.c_str(), 0700) == 0 || errno == EEXIST, true);
  for (const std::string& folder : {a, b})
    std::ofstream(folder + "/look.cube") << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  ColorMapMgr maps;
  ColorMapMgr* previous = TheColorMapMgr;
  // The tab finds its maps through this global, so the local manager takes its place for the
  // length of the test.
  TheColorMapMgr = &maps;
  ASSERT_GE(maps.AddFile((a + "/look.cube").c_str()), 0);
  ASSERT_GE(maps.AddFile((b + "/look.cube").c_str()), 0);
  ASSERT_EQ(maps.Count(), 2);  // kept by name: a's first
  struct Case {
    std::string name;
    int selected;
  } cases[] = {{b + "/look.cube", 2}, {a + "/look.cube", 1}, {UserFolder + std::string("/c/look.cube"), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Change([&] { scene.SetShotColormapName(0, Str(c.name.c_str())); });
    Open(ColorTabProc, 164);
    EXPECT_EQ(Items(GetDlgItem(tab, 1916)), (std::vector<std::string>{"- map not set -", "look.cube", "look.cube"}));
    EXPECT_EQ(Selected(1916), c.selected);
  }
  // Order matters: the tab closes while its maps still exist, and the global is put back before
  // the local manager is destroyed.
  Close();
  TheColorMapMgr = previous;
}

// The preset added by path is stored under that path but shown as long.lni. Sorting uses the
// stored name, which is why it comes ahead of Bare. A focal length or width missing from the file
// leaves its text empty, as does a preset name that is not in the cache.
TEST_F(PrepTabTest, LensPresetsShowTheirFileNamesTheShotsSelectedAndItsNominalSizes) {
  const std::string folder = std::string(UserFolder) + "/lenses";
  ASSERT_EQ(mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true);
  const std::string wide = folder + "/wide.lni", bare = folder + "/bare.lni", byPath = folder + "/long.lni";
  WriteLensFile(wide, "Wide", " <FLEN>24</FLEN>\n <BPW>36.5</BPW>\n");
  WriteLensFile(bare, "Bare", "");
  WriteLensFile(byPath, "Long", " <FLEN>85</FLEN>\n");
  LensCacheScope lenses({{Str("Wide"), Str(wide.c_str())}, {Str("Bare"), Str(bare.c_str())}});
  ASSERT_GE(lenses.cache->Add(byPath.c_str()), 0);
  ASSERT_EQ(lenses.cache->Count(), 3);  // by name: the path first, then "Bare", "Wide"
  struct Case {
    std::string name;
    int selected;
    const char* focal;
    const char* width;
  } cases[] = {
      {"Wide", 3, "Nom FL 24mm", "Nom BPW 36.5mm"}, {"Bare", 2, "", ""}, {byPath, 1, "Nom FL 85mm", ""},
      {"", 0, "", ""}, {"Gone", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Change([&] { scene.SetShotLensPresetName(0, Str(c.name.c_str())); });
    Open(LensTabProc, 166);
    EXPECT_EQ(Items(GetDlgItem(tab, 1884)), (std::vector<std::string>{"- lens not set -", "long.lni", "Bare", "Wide"}));
    EXPECT_EQ(Selected(1884), c.selected);
    EXPECT_EQ(Text(1886), c.focal);
    EXPECT_EQ(Text(1887), c.width);
  }
  // The tab must go before the local lens cache does.
  Close();
}

TEST_F(PrepTabTest, TheTabButtonsCarryTheirTooltipEntries) {
  struct Case {
    DLGPROC proc;
    int templateId, id;
    PrepTip tip;
  } cases[] = {
      {ColorTabProc, 164, 2262, kTipOpenMap},    {ColorTabProc, 164, 1917, kTipReloadMap},
      {ColorTabProc, 164, 2265, kTipWriteMap},   {ColorTabProc, 164, 2387, kTipOpenZazide},
      {LensTabProc, 166, 2261, kTipOpenLens},    {LensTabProc, 166, 1885, kTipReloadLens},
      {LensTabProc, 166, 1549, kTipFetchFov},    {LensTabProc, 166, 1554, kTipImportDist},
      {OutputTabProc, 170, 1568, kTipApplyStab}, {OutputTabProc, 170, 1569, kTipRemoveStab},
      {RezTabProc, 165, 2306, kTipAddAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Open(c.proc, c.templateId);
    // The info comes from the button itself, so this checks that creating the tab attached the
    // entry, not merely that the entry exists.
    const MyToolTipInfo* info = ToolTipInfoOf(GetDlgItem(tab, c.id));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->text.Text(), PrepTipEntry(c.tip)->text);
  }
}

TEST(PrepTooltips, TheElevenEntriesLeadTheListLastRegisteredFirst) {
  RegisterPrepTooltips();
  // The second call must add nothing; the count at the end checks this on one of the names.
  RegisterPrepTooltips();
  const char* const kOrder[] = {"prepui_addalpha", "prepui_removestab", "prepui_applystab", "prepui_importdist",
                                "prepui_fetchfov", "prepui_reloadlens", "prepui_opnlens", "prepui_open_zazide",
                                "prepui_writemap", "prepui_reloadmap", "prepui_open_map"};
  const NamedToolTip* t = TheNamedToolTips;
  while (t && std::string(t->name) != kOrder[0]) t = t->next;
  // Once the first name is found, the rest must follow link by link, so an entry from elsewhere
  // between them fails the test.
  for (const char* name : kOrder) {
    ASSERT_NE(t, nullptr) << name;
    EXPECT_STREQ(t->name, name);
    t = t->next;
  }
  int seen = 0;
  // Walks the whole list, not just the run checked above, so a duplicate further down is counted
  // too.
  for (const NamedToolTip* u = TheNamedToolTips; u; u = u->next) seen += std::string(u->name) == "prepui_open_map";
  EXPECT_EQ(seen, 1);
  EXPECT_STREQ(PrepTipEntry(kTipAddAlpha)->text, "Add a separate image sequence as the alpha channel for the shot");
}

}  // namespace
