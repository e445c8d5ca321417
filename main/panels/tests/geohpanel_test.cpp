// The GeoHTrack panel: rows by axis mode, which spinners each view enables,
// locks and lock keys by modifiers, the direction with the playback sign,
// a refused edit in the status line, and the weight map dialog's Cancel.
#include "panels/geohpanel.h"

#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "geoh/geohrig.h"
#include "graph/tests/statuscapture.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "persp/perdraw.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/tests/wintest.h"
#include "prefs/wfpstore.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/oglmovable.h"
#include "ui/panels/redit.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kLockX = 2207, kSpinX = 2214, kMode = 2203, kBackwards = 2200, kVtxMaps = 2221;

class GeoHPanelTest : public WindowTest {
 protected:
  GeoHPanelTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    qi.activeObject = cam;
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterSpinner();
    RegisterSwatch();
    RegisterREdit();
    RegisterGeoHPanelTips();
    TheGeoHPanelMode = 0;
    parent = Top(100, 100, 300, 800);
    panel = CreateDialogParam(AppInstance, kGeoHPanelTemplate, parent, GeoHPanelProc, reinterpret_cast<LPARAM>(&qi));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    SetDialogDriveHook(nullptr);
    SetEventModifierFlags(0);
    TheGeoHPanelMode = 0;
    WindowTest::TearDown();
  }
  template <class F>
  void Quiet(F f) {
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  // A GeoH object under the camera, selected.
  ObjRef Object() {
    ObjRef o;
    Quiet([&] {
      o = CreateGeoHObject(&qi, 0, 0, ObjRef{-1}, -1, 0);
      Thing* item = MakeCheckedThing(&qi, 7, o.row);
      SelectThing(&qi, item);
      delete item;
    });
    Refresh();
    return o;
  }
  void Refresh() { SendMessage(panel, WMU_PANELREFRESH, 0, 0); }
  void SetMode(int mode) {
    SendDlgItemMessage(panel, kMode, CB_SETCURSEL, mode, 0);
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(kMode, 1), 0);
  }
  Spinner* Spin(int row) { return SpinnerOf(GetDlgItem(panel, kSpinX + row)); }
  void SpinTo(int row, double v) {
    Spinner* sp = Spin(row);
    sp->value = v;
    SendMessage(panel, 1906, SPN_ONESHOT | static_cast<WPARAM>(kSpinX + row), reinterpret_cast<LPARAM>(sp));
  }
  std::string LastLabel() {
    if (qi.undoable.Count() == 0) return "";
    Str name;
    qi.undoable.Last()->GetName(&name);
    return name.Text();
  }

  QilI qi;
  ObjRef cam;
  HWND parent = nullptr, panel = nullptr;
};

TEST(GeoHRows, AxisModeSwapsTheYAndZRowsOnly) {
  const int zUp[7] = {0, 1, 2, 5, 3, 4, 6}, yUp[7] = {0, 2, 1, 5, 3, 4, 6};
  for (int axis : {0, 1, 2})
    for (int r = 0; r < 7; ++r) EXPECT_EQ(GeoHRowChannel(axis, r), axis == 0 ? zUp[r] : yUp[r]) << axis << r;
  EXPECT_EQ(GeoHRowChannel(0, 7), -1);
}

TEST_F(GeoHPanelTest, WithoutAnObjectTheRowsAreDisabledAndTheViewDrawsNoGeoH) {
  for (int r = 0; r < 7; ++r) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, kLockX + r))) << r;
    EXPECT_FALSE(Spin(r)->enabled) << r;
    EXPECT_TRUE(Spin(r)->mixed) << r;
  }
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, kMode)));
  ASSERT_TRUE(ThePerspMeshServices.geohPanelOpen);
  EXPECT_TRUE(ThePerspMeshServices.geohPanelOpen(&qi));
  DestroyWindow(panel);
  panel = nullptr;
  EXPECT_FALSE(ThePerspMeshServices.geohPanelOpen(&qi));
}

// Which channel spinners each view enables for an object with free
// channels at a frame that is not a key frame.
TEST_F(GeoHPanelTest, EachViewEnablesItsSpinners) {
  const ObjRef o = Object();
  // New objects start locked: free X and Dist. so that view 0 disables them.
  Quiet([&] {
    for (int c : {0, 6}) qi.SetGeoHLocked(o, c, 0, 0);
  });
  qi.currentFrame = 5;
  struct Case {
    int mode;
    bool position, distance, distanceBlank;
  };
  const Case cases[] = {{0, false, false, false}, {1, false, false, false}, {2, false, false, false},
                        {3, true, true, false},   {4, true, false, true},   {7, true, false, true}};
  for (const Case& c : cases) {
    SetMode(c.mode);
    EXPECT_EQ(TheGeoHPanelMode, c.mode);
    EXPECT_EQ(Spin(0)->enabled != 0, c.position) << c.mode;
    EXPECT_EQ(Spin(6)->enabled != 0, c.distance) << c.mode;
    EXPECT_EQ(Spin(6)->mixed != 0, c.distanceBlank) << c.mode;
  }
}

// With Y up the "Y" row edits channel 2 (the lock value of tz).
TEST_F(GeoHPanelTest, TheYRowEditsChannelTwoWithYUp) {
  const ObjRef o = Object();
  Quiet([&] { qi.SetInt(1, A_SCENE, ScnF::AxisMode); });
  qi.currentFrame = 5;
  SetMode(3);
  SpinTo(1, 0.25);
  EXPECT_EQ(LastLabel(), "Set key on geo Y");
  EXPECT_GE(qi.FindGeoHLockKey(o, 2, 5), 0);
  EXPECT_LT(qi.FindGeoHLockKey(o, 1, 5), 0);
  EXPECT_DOUBLE_EQ(qi.EvalGeoHLock(o, 2, 5), 0.25);
  Refresh();
  EXPECT_TRUE(Spin(1)->keyIndicator);
  EXPECT_FALSE(Spin(2)->keyIndicator);
}

// Lock keys at frames 0 and 10, current frame 5: a right click on a keyed
// spinner deletes the key at the frame (none there), from the frame on
// (Shift), or all (Control with Shift).
TEST_F(GeoHPanelTest, SpinnerRightClickDeletesLockKeysByModifier) {
  struct Case {
    uint32_t mods;
    bool keepsFirst, keepsLast;
  };
  const Case cases[] = {{0, true, true}, {kModShift, true, false}, {kModShift | kModControl, false, false}};
  for (const Case& c : cases) {
    const ObjRef o = Object();
    Quiet([&] {
      qi.SetGeoHLockKey(o, 0, 0, 1.0);
      qi.SetGeoHLockKey(o, 0, 10, 2.0);
    });
    SetMode(3);
    qi.currentFrame = 5;
    SetEventModifierFlags(c.mods);
    SendMessage(panel, 1906, SPN_DELETEKEYS | static_cast<WPARAM>(kSpinX), reinterpret_cast<LPARAM>(Spin(0)));
    SetEventModifierFlags(0);
    EXPECT_EQ(LastLabel(), "Delete lock key(s)");
    EXPECT_EQ(qi.FindGeoHLockKey(o, 0, 0) >= 0, c.keepsFirst) << c.mods;
    EXPECT_EQ(qi.FindGeoHLockKey(o, 0, 10) >= 0, c.keepsLast) << c.mods;
    qi.currentFrame = 0;
  }
}

// Outside the lock views a right click with the indicator on does nothing.
TEST_F(GeoHPanelTest, SpinnerRightClickOutsideTheLockViewsKeepsKeys) {
  const ObjRef o = Object();
  Quiet([&] { qi.SetGeoHLockKey(o, 0, 0, 1.0); });
  SetMode(4);
  const int steps = qi.undoable.Count();
  SetEventModifierFlags(kModShift | kModControl);
  SendMessage(panel, 1906, SPN_DELETEKEYS | static_cast<WPARAM>(kSpinX), reinterpret_cast<LPARAM>(Spin(0)));
  SetEventModifierFlags(0);
  EXPECT_EQ(qi.undoable.Count(), steps);
  EXPECT_GE(qi.FindGeoHLockKey(o, 0, 0), 0);
}

TEST_F(GeoHPanelTest, ARefusedEditShowsCouldNotAndTheRowLabel) {
  StatusCapture status("geohpanel.log");
  StatusCapture::Last().clear();
  Object();
  SetMode(2);
  SpinTo(3, 0.1);
  EXPECT_EQ(StatusCapture::Last(), "Could NOT Set key on geo pan");
  StatusCapture::Last().clear();
  SetMode(3);
  SpinTo(3, 0.1);
  EXPECT_EQ(StatusCapture::Last(), "");
}

// The panel's open flag is the scene's GeoH scroll-tracking switch: on from
// the panel's creation, off once it is gone.
TEST_F(GeoHPanelTest, ScrollTrackingIsOnWhileThePanelIsOpen) {
  EXPECT_EQ(qi.geohScrollTracking, 1);
  DestroyWindow(panel);
  EXPECT_EQ(qi.geohScrollTracking, 0);
  panel = CreateDialogParam(AppInstance, kGeoHPanelTemplate, parent, GeoHPanelProc, reinterpret_cast<LPARAM>(&qi));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(qi.geohScrollTracking, 1);
}

TEST_F(GeoHPanelTest, BackwardsFlipsThePlaybackSpeedSign) {
  qi.playSpeed = 2;
  Butt* b = ButtOf(GetDlgItem(panel, kBackwards));
  ASSERT_TRUE(b);
  b->choice = 1;
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(kBackwards, 0), 0);
  EXPECT_EQ(qi.playSpeed.load(), -2);
  EXPECT_EQ(qi.GetGeoHDirection(), 1);
  EXPECT_EQ(LastLabel(), "Set GeoHTrack Direction for scene");
  b->choice = 0;
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(kBackwards, 0), 0);
  EXPECT_EQ(qi.playSpeed.load(), 2);
  EXPECT_EQ(qi.GetGeoHDirection(), 0);
}

// A plain click on a lock button locks the row's channel (the "Y" row's
// channel 2 with Y up); a right click deletes locked keys under the label
// of its modifiers.
TEST_F(GeoHPanelTest, LockButtonLocksAndRightClickDeletesByModifier) {
  const ObjRef o = Object();
  Quiet([&] {
    qi.SetInt(1, A_SCENE, ScnF::AxisMode);
    for (int c : {1, 2}) qi.SetGeoHLocked(o, c, 0, 0);
  });
  qi.currentFrame = 5;
  Butt* b = ButtOf(GetDlgItem(panel, kLockX + 1));
  ASSERT_TRUE(b);
  b->checked = 1;
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(kLockX + 1, 0), 0);
  EXPECT_EQ(LastLabel(), "Set GeoHTrack joint locked");
  EXPECT_EQ(qi.GetGeoHLocked(o, 2, 5), 1);
  EXPECT_EQ(qi.GetGeoHLocked(o, 1, 5), 0);
  struct Case {
    uint32_t mods;
    const char* label;
  };
  const Case cases[] = {{0, "Delete locked key on joint"},
                        {kModShift, "Truncate locked keys on joint"},
                        {kModControl, "Delete all locked keys on joint"},
                        {kModControl | kModShift, "Delete all locked keys on joint"}};
  for (const Case& c : cases) {
    SetEventModifierFlags(c.mods);
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(kLockX + 1, 1), 0);
    SetEventModifierFlags(0);
    EXPECT_EQ(LastLabel(), c.label) << c.mods;
  }
}

// Cancel in the weight map dialog undoes what the dialog did; the channel
// change inside it leaves no step.
TEST_F(GeoHPanelTest, CancelInTheWeightMapDialogUndoesEverything) {
  const ObjRef o = Object();
  const int steps = qi.undoable.Count();
  const int before = qi.GetInt(A_OBJ, o.row, ObjF::GeoVertexWeightChannel);
  static HWND seen = nullptr;
  seen = nullptr;
  SetDialogDriveHook([](HWND dialog, int templateId) {
    if (templateId != kVertexWeightMapTemplate) return;
    seen = dialog;
    if (Butt* c = ButtOf(GetDlgItem(dialog, 2201))) c->choice = 2;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(2201, 0), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(2, 0), 0);
  });
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(kVtxMaps, 0), 0);
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(qi.undoable.Count(), steps);
  EXPECT_EQ(qi.GetInt(A_OBJ, o.row, ObjF::GeoVertexWeightChannel), before);
}

// The same edit ended with Import (no file: the warning box) keeps it as
// one step labelled by the dialog.
TEST_F(GeoHPanelTest, ImportKeepsTheDialogsWorkAsOneStep) {
  const ObjRef o = Object();
  const int steps = qi.undoable.Count();
  static std::string box;
  box.clear();
  SetDialogAnswerHook([](int templateId, const char*, const char* text) {
    if (templateId != -1) return kNoAnswer;
    box = text ? text : "";
    return IDOK;
  });
  SetDialogDriveHook([](HWND dialog, int templateId) {
    if (templateId != kVertexWeightMapTemplate) return;
    if (Butt* c = ButtOf(GetDlgItem(dialog, 2201))) c->choice = 2;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(2201, 0), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1, 0), 0);
  });
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(kVtxMaps, 0), 0);
  SetDialogAnswerHook(nullptr);
  EXPECT_EQ(qi.undoable.Count(), steps + 1);
  EXPECT_EQ(LastLabel(), "Vertex Weight Map dialog");
  EXPECT_EQ(qi.GetInt(A_OBJ, o.row, ObjF::GeoVertexWeightChannel), 2);
  EXPECT_EQ(box.rfind("Import operation failed: ", 0), 0u) << box;
}

}  // namespace

namespace {

// A chain P -> C -> G with C selected. Key on keys C and G (recursion) and
// P (each ancestor, without recursion); with Control only C. Key off
// removes C's and G's keys and leaves P's.
TEST_F(GeoHPanelTest, KeyReachesDescendantsAndAncestors) {
  struct Case {
    uint32_t mods;
    bool on, parent, child, grandchild;
  };
  const Case cases[] = {{0, true, true, true, true}, {kModControl, true, false, true, false}};
  for (const Case& c : cases) {
    ObjRef p, ch, g;
    Quiet([&] {
      p = CreateGeoHObject(&qi, 0, 0, ObjRef{-1}, -1, 0);
      ch = CreateGeoHObject(&qi, 0, 0, p, -1, 0);
      g = CreateGeoHObject(&qi, 0, 0, ch, -1, 0);
      Thing* item = MakeCheckedThing(&qi, 7, ch.row);
      SelectThing(&qi, item);
      delete item;
    });
    qi.currentFrame = 7;
    Refresh();
    Butt* key = ButtOf(GetDlgItem(panel, 2233));
    ASSERT_TRUE(key);
    key->checked = 1;
    SetEventModifierFlags(c.mods);
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(2233, 0), 0);
    SetEventModifierFlags(0);
    EXPECT_EQ(LastLabel(), "Set GeoHTrack Keys");
    EXPECT_EQ(qi.IsGeoHKeyFrame(p, 7) != 0, c.parent) << c.mods;
    EXPECT_EQ(qi.IsGeoHKeyFrame(ch, 7) != 0, c.child) << c.mods;
    EXPECT_EQ(qi.IsGeoHKeyFrame(g, 7) != 0, c.grandchild) << c.mods;
    Refresh();
    EXPECT_EQ(key->checked, 1) << "the button shows the key frame";
    if (c.mods) continue;
    key->checked = 0;
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(2233, 0), 0);
    EXPECT_EQ(LastLabel(), "Remove GeoHTrack Keys");
    EXPECT_TRUE(qi.IsGeoHKeyFrame(p, 7));
    EXPECT_FALSE(qi.IsGeoHKeyFrame(ch, 7));
    EXPECT_FALSE(qi.IsGeoHKeyFrame(g, 7));
  }
}

}  // namespace

namespace {

// The drop-downs show the view and the shot's alpha use from the start.
TEST_F(GeoHPanelTest, DropDownsShowTheViewAndTheAlphaUse) {
  EXPECT_EQ(SendDlgItemMessage(panel, 2232, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendDlgItemMessage(panel, kMode, CB_GETCOUNT, 0, 0), 8);
  EXPECT_EQ(SendDlgItemMessage(panel, 2232, CB_GETCURSEL, 0, 0), qi.GetInt(A_SHOT, 0, ShotF::GeoAlphaPolarity));
  EXPECT_EQ(SendDlgItemMessage(panel, kMode, CB_GETCURSEL, 0, 0), 0);
  SendDlgItemMessage(panel, 2232, CB_SETCURSEL, 2, 0);
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(2232, 1), 0);
  EXPECT_EQ(qi.GetInt(A_SHOT, 0, ShotF::GeoAlphaPolarity), 2);
  EXPECT_EQ(LastLabel(), "Set Alpha Polarity");
}

}  // namespace

namespace {

// Two views, the GeoH toolbar shown in one and hidden in the other: each
// flips on its own, and only the one that hid it answers 1.
TEST(GeoHToolbars, EachViewFlipsItsOwnBar) {
  OGLMovableBars shownIn, hiddenIn;
  OGLMovableBar* a = shownIn.NewBar("GeoHTrack", nullptr, nullptr, 32, "Per");
  OGLMovableBar* other = shownIn.NewBar("Pinning", nullptr, nullptr, 32, "Per");
  OGLMovableBar* b = hiddenIn.NewBar("GeoHTrack", nullptr, nullptr, 32, "Per");
  a->visible = 1;
  other->visible = 1;
  b->visible = 0;
  EXPECT_EQ(FlipGeoHToolbar(&shownIn, "GeoHTrack"), 1);
  EXPECT_EQ(FlipGeoHToolbar(&hiddenIn, "GeoHTrack"), 0);
  EXPECT_EQ(a->visible, 0);
  EXPECT_EQ(b->visible, 1);
  EXPECT_EQ(other->visible, 1);
  EXPECT_EQ(FlipGeoHToolbar(&shownIn, "Smudge-Relax"), 0);
  EXPECT_EQ(FlipGeoHToolbar(nullptr, "GeoHTrack"), 0);
}

}  // namespace

namespace {

// Before the advanced-settings menu shows, its items follow the object.
TEST_F(GeoHPanelTest, AdvancedMenuChecksTheObjectsSettings) {
  const ObjRef o = Object();
  qi.rightClickMenus = LoadMenu(AppInstance, 152);
  ASSERT_NE(qi.rightClickMenus, nullptr);
  Quiet([&] {
    qi.SetInt(1, A_OBJ, o.row, ObjF::GeoHCareful);
    qi.SetInt(0, A_OBJ, o.row, ObjF::GeoHSpinny);
  });
  Refresh();
  EXPECT_EQ(ButtOf(GetDlgItem(panel, 2242))->checked, 1) << "highlighted while a setting is on";
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(2242, 0), 0);
  HMENU menu = GetSubMenu(qi.rightClickMenus, 18);
  auto checked = [&](int id) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    GetMenuItemInfo(menu, static_cast<UINT>(id), FALSE, &info);
    return (info.fState & MFS_CHECKED) != 0;
  };
  EXPECT_TRUE(checked(40574));
  EXPECT_FALSE(checked(40576));
  EXPECT_EQ(checked(40573), qi.GetGeoHAffectParent(o, 0) != 0);
  DestroyMenu(qi.rightClickMenus);
  qi.rightClickMenus = nullptr;
}

}  // namespace
