// The light panel: what it shows with and without a selected light and ray,
// its commands and their undo steps, the ray steps, the distance drag, the
// timing lock and names of any length.
#include "panels/lightpanel.h"

#include <string>

#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/lightplace.h"
#include "scene/lights.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/viewrefresh.h"

namespace {

// The fixture opens the panel over a small scene of its own. Tests arrange that scene through
// Quiet and Light, act through Command, Press or Notify, and then read back the controls, the
// scene rows and the undo list. The messages go out with SendMessage, so the panel has dealt with
// each one before the next check runs. A change made behind the panel's back shows only after
// Refresh.
class LightPanelTest : public WindowTest {
 protected:
  LightPanelTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // The preferences store is process-wide, so one left by an earlier test is reused.
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    // The control classes have to be registered before OpenLightPanel, which creates children of
    // these classes.
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterSpinner();
    RegisterSwatch();
    parent = Top(100, 100, 300, 600);
    // The new trackers take rows 0 and 1, so later tests use 0 for "Post" and 1 for "Lamp".
    Quiet([&] {
      for (const char* name : {"Post", "Lamp"}) {
        const int t = qi.CreateTracker(cam.row);
        qi.SetString(name, A_TRACKER, t, TrkF::Name);
      }
    });
    panel = OpenLightPanel(&qi, parent);
    // A failure here skips the test body, but TearDown still runs, which is why it checks the
    // panel handle.
    ASSERT_NE(panel, nullptr);
  }
  // The panel goes first, while the scene it points to still exists.
  void TearDown() override {
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    WindowTest::TearDown();
  }
  template <class F>
  void Quiet(F f) {
    // While the depth is raised, edits made by f add no undo step, so the step counts in the tests
    // cover only what the panel does.
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  // A light with `rays` empty rays, selected with `ray`.
  int Light(int rays, int ray = -1) {
    // Returns the new light's row. A ray of -1 selects the light with no ray, and the final
    // Refresh makes the panel show a selection it did not make itself.
    int l = -1;
    Quiet([&] {
      l = CreateLight(&qi);
      for (int r = 0; r < rays; ++r) InsertLightRay(&qi, l, r);
      SelectLight(&qi, l, ray);
    });
    Refresh();
    return l;
  }
  void Refresh() { SendMessage(panel, WMU_PANELREFRESH, 0, 0); }
  HWND Item(int id) { return GetDlgItem(panel, id); }
  // Sends what a control sends its parent: id in the low word, notification code in the high word.
  // It reaches the panel even when the control is disabled.
  void Command(int id, int code = 0) {
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  // A button press: a toggle flips first, as the control does.
  void Press(int id) {
    // Command alone leaves the check state as it was, so a toggle has to be flipped here for the
    // panel to read the new state. Controls that are not toggles just send the command.
    if (Butt* b = ButtOf(Item(id)); b && b->toggles)
      SendMessage(Item(id), BM_SETCHECK, SendMessage(Item(id), BM_GETCHECK, 0, 0) > 0 ? 0 : 1, 0);
    Command(id);
  }
  // The message carries only the id, the flags and the window, so the value must be in the spinner
  // before it is sent.
  void Notify(double v, WPARAM flags) {
    SpinnerSetValue(SpinnerOf(Item(kLightDistance)), v);
    SendMessage(panel, WMU_SPINNERNOTIFY, static_cast<WPARAM>(kLightDistance) | flags,
                reinterpret_cast<LPARAM>(Item(kLightDistance)));
  }
  std::string Text(int id) {
    const int n = static_cast<int>(SendMessage(Item(id), WM_GETTEXTLENGTH, 0, 0));
    // One extra character makes room for the terminator that GetWindowText writes; the resize
    // drops it again. Sizing from the control keeps long names whole.
    std::string text(n + 1, '\0');
    GetWindowText(Item(id), text.data(), n + 1);
    text.resize(n);
    return text;
  }
  bool Down(int id) { return SendMessage(Item(id), BM_GETCHECK, 0, 0) > 0; }
  bool Enabled(int id) { return IsWindowEnabled(Item(id)) != 0; }
  // Gives the label of the newest undo step, or an empty string when there is none.
  std::string LastStep() {
    Str s;
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Returns the light's row, or -1 for none, and writes the selected ray through the pointer.
  int Selected(int* ray) { return SelectedLight(&qi, ray); }

  QilI qi;
  ObjRef cam;
  HWND parent = nullptr, panel = nullptr;
};

TEST_F(LightPanelTest, WithoutALightTheControlsAreDisabledAndShowNone) {
  Refresh();
  EXPECT_EQ(Text(kLightRayNumber), "None");
  EXPECT_EQ(Text(kLightSource), "None");
  EXPECT_EQ(Text(kLightTarget), "None");
  EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kLightSwatch))), kNoLightSwatch);
  for (int id : {kLightFarAway, kLightSwatch, kLightThisFrame, kLightAllFrames, kLightLock, kLightSource,
                 kLightTarget, kLightDistance})
    EXPECT_FALSE(Enabled(id)) << id;
  // Commands that need a light record nothing and change nothing.
  const int before = qi.undoable.Count();
  // Disabled controls do not stop these messages, so the panel's handlers themselves must cope
  // with having no light.
  for (int id : {kLightDelete, kLightNewRay, kLightDeleteRay, kLightPrevRay, kLightFarAway})
    Command(id);
  EXPECT_EQ(qi.GetSafeCount(A_LIGHT), 0);
  int ray = 0;
  EXPECT_EQ(Selected(&ray), -1);
  EXPECT_EQ(qi.undoable.Count(), before) << "an empty change records no step";
}

TEST_F(LightPanelTest, NewLightTakesTheFreeNumberAndIsSelectedWhite) {
  Quiet([&] {
    for (int i = 0; i < 3; ++i) CreateLight(&qi);
    // Rows close up after the delete: rows 0 and 1 now hold Light01 and Light03. The new light is
    // therefore appended as row 2 but takes the free name Light02, so row and number differ.
    qi.Delete(1, A_LIGHT, 1);  // Light01 and Light03 are left
  });
  Command(kLightNew);
  EXPECT_EQ(LastStep(), "Add Light");
  int ray = 0;
  const int l = Selected(&ray);
  ASSERT_EQ(l, 2);
  EXPECT_EQ(ray, -1);
  Str name;
  GetLightName(&qi, l, &name);
  EXPECT_STREQ(name.Text(), "Light02");
  EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kLightSwatch))), 0xFFFFFF);
  EXPECT_TRUE(Down(kLightThisFrame));
  EXPECT_EQ(Text(kLightRayNumber), "None");
  EXPECT_EQ(SendMessage(Item(kLightChooser), CB_GETCURSEL, 0, 0), 2);
}

TEST_F(LightPanelTest, DeletingALightSelectsTheOneBefore) {
  struct {
    // Deleting row 2 selects row 1; deleting row 0 has no row before it, so the selection becomes
    // -1.
    int deleted, selectedAfter;
  } cases[] = {{0, -1}, {2, 1}};
  for (const auto& c : cases) {
    Quiet([&] {
      while (qi.GetSafeCount(A_LIGHT)) qi.Delete(1, A_LIGHT, 0);
      // The old lights were removed first, so each case starts with rows 0 to 2 again.
      for (int i = 0; i < 3; ++i) CreateLight(&qi);
      SelectLight(&qi, c.deleted, -1);
    });
    Command(kLightDelete);
    EXPECT_EQ(LastStep(), "Kill Light");
    EXPECT_EQ(qi.GetSafeCount(A_LIGHT), 2);
    int ray = 0;
    EXPECT_EQ(Selected(&ray), c.selectedAfter) << c.deleted;
  }
}

TEST_F(LightPanelTest, RayStepsWrapBothWays) {
  struct {
    // With three rays, stepping back from 0 wraps to 2 and stepping on from 2 wraps to 0. With no
    // ray selected (-1), back goes to the last ray and on goes to the first.
    int from, button, to;
  } cases[] = {
      {0, kLightPrevRay, 2}, {-1, kLightPrevRay, 2}, {2, kLightPrevRay, 1},
      {2, kLightNextRay, 0}, {-1, kLightNextRay, 0}, {0, kLightNextRay, 1},
  };
  const int l = Light(3);
  for (const auto& c : cases) {
    Quiet([&] { SelectLight(&qi, l, c.from); });
    Command(c.button);
    // No ray has the number 99, so a call that fails to write the ray shows up as a mismatch.
    int ray = 99;
    EXPECT_EQ(Selected(&ray), l);
    EXPECT_EQ(ray, c.to) << c.from << " " << c.button;
  }
  // The last case ended on ray 1, and the panel counts from one. There is no Refresh here: the
  // command itself has to update the text.
  EXPECT_EQ(Text(kLightRayNumber), "2/3");
  // A light without rays keeps no ray selected.
  const int bare = Light(0, -1);
  Command(kLightNextRay);
  int ray = 99;
  EXPECT_EQ(Selected(&ray), bare);
  EXPECT_EQ(ray, -1);
}

TEST_F(LightPanelTest, NewRayThenTwoClicksSetSourceAndTarget) {
  const int l = Light(2, -1);
  // No ray is selected, but the light has two, and the count is shown in brackets.
  EXPECT_EQ(Text(kLightRayNumber), "None(2)");
  Command(kLightNewRay);
  EXPECT_EQ(LastStep(), "New Ray");
  // The new ray is row 2, the last of three, and is selected at once.
  EXPECT_EQ(Text(kLightRayNumber), "3/3");
  EXPECT_TRUE(Down(kLightSource)) << "the source is armed";
  // The same call is made twice. The first click, on tracker 0, fills the source and moves on to
  // the target; the second, on tracker 1, fills the target and ends placing, so both buttons are
  // up afterwards.
  for (int t : {0, 1}) {
    // The point is placed inside a change opened and accepted by the caller.
    qi.Begin(QM_BEGIN_TAG);  // the view's change
    PlaceLightRayPoint(&qi, t);
    qi.Accept("Set ray to tracker");
    Refresh();
  }
  EXPECT_EQ(LightRaySource(&qi, l, 2), 0);
  EXPECT_EQ(LightRayTarget(&qi, l, 2), 1);
  EXPECT_EQ(Text(kLightSource), "Post");
  EXPECT_EQ(Text(kLightTarget), "Lamp");
  EXPECT_FALSE(Down(kLightSource));
  EXPECT_FALSE(Down(kLightTarget));
  EXPECT_TRUE(Enabled(kLightDistance));
}

TEST_F(LightPanelTest, TargetShowsHighlightNoneOrItsName) {
  struct {
    int source, target;
    // Source and target on one tracker mean a highlight, but two unset ends (-1, -1) are equal as
    // well and must still read "None". Tracker 7 does not exist, since the scene has only rows 0
    // and 1, so it also reads "None".
    const char* shown;
  } cases[] = {{1, 1, "(highlight)"}, {1, -1, "None"}, {-1, -1, "None"}, {0, 1, "Lamp"}, {1, 7, "None"}};
  const int l = Light(1, 0);
  for (const auto& c : cases) {
    Quiet([&] { SetLightRay(&qi, l, 0, c.source, c.target, 0); });
    Refresh();
    EXPECT_EQ(Text(kLightTarget), c.shown) << c.source << " " << c.target;
  }
}

TEST_F(LightPanelTest, TheSourceAndTargetButtonsArmPlacing) {
  Light(1, 0);
  Press(kLightTarget);
  // The mode is 1 while the source is being placed, 2 for the target and 0 when idle. Pressing an
  // armed button again returns it to 0.
  EXPECT_EQ(qi.camDrag.lightRayMode, 2);
  Press(kLightTarget);
  EXPECT_EQ(qi.camDrag.lightRayMode, 0);
  Press(kLightSource);
  EXPECT_EQ(qi.camDrag.lightRayMode, 1);
  DestroyWindow(panel);
  // Clearing the handle keeps TearDown from using a destroyed window.
  panel = nullptr;
  EXPECT_EQ(qi.camDrag.lightRayMode, 0) << "closing the panel ends placing";
}

TEST_F(LightPanelTest, ADistanceDragIsOneStepHoldingTheLastValue) {
  const int l = Light(1, 0);
  const int before = qi.undoable.Count();
  Notify(1, SPN_DRAGBEGIN);
  // Three changes arrive between begin and end, yet the count grows by one and the distance ends
  // at 5.
  for (double v : {1.0, 3.0, 5.0}) Notify(v, SPN_CHANGED);
  Notify(5, SPN_DRAGEND);
  EXPECT_EQ(qi.undoable.Count(), before + 1);
  EXPECT_EQ(LastStep(), "Distance to Light");
  EXPECT_EQ(LightRayDistance(&qi, l, 0), 5);
  // Zero means no spinner is being dragged any more.
  EXPECT_EQ(qi.lightDragSpinner, 0);
  // A cancelled drag leaves the distance as it was.
  Notify(5, SPN_DRAGBEGIN);
  Notify(9, SPN_CHANGED);
  Notify(9, SPN_DRAGCANCEL);
  EXPECT_EQ(LightRayDistance(&qi, l, 0), 5);
  EXPECT_EQ(qi.undoable.Count(), before + 1);
  // Notify left 9 in the spinner itself, so the panel has to write the 5 back as well as keep it
  // in the scene.
  EXPECT_EQ(SpinnerOf(Item(kLightDistance))->value, 5) << "the panel shows the kept distance";
  // A typed value is one step too.
  Notify(2, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND);
  // Begin, change and end came in a single message, and the panel must handle all three flags from
  // it.
  EXPECT_EQ(LightRayDistance(&qi, l, 0), 2);
  EXPECT_EQ(qi.undoable.Count(), before + 2);
  // Undoing the typed 2 brings back the 5 of the first drag, not the cancelled 9.
  qi.Undo(0);
  EXPECT_EQ(LightRayDistance(&qi, l, 0), 5);
}

TEST_F(LightPanelTest, TimingButtonsAndLockStoreThePosition) {
  const int l = Light(0, -1);
  const Vector stored{4, 5, 6};
  Quiet([&] { qi.Set(DT_VECTOR, &stored, sizeof stored, A_LIGHT, l, LightF::FixedPos); });
  struct {
    // This Frame comes last because a new light already starts in that mode; after Lock, going
    // back to 0 is a real change and records a step.
    int button, mode;
  } cases[] = {{kLightAllFrames, 1}, {kLightLock, 2}, {kLightThisFrame, 0}};
  for (const auto& c : cases) {
    Command(c.button);
    EXPECT_EQ(LastStep(), "Change light timing mode");
    EXPECT_EQ(qi.GetInt(A_LIGHT, l, LightF::TimeMode), c.mode) << c.button;
    EXPECT_TRUE(Down(c.button)) << c.button;
  }
  // A light without rays cannot be solved: Lock keeps the stored position.
  Command(kLightLock);
  // Starts at zero so that the 4, 5, 6 checked below can only come from the stored field.
  Vector p{0, 0, 0};
  qi.Get(DT_VECTOR, &p, sizeof p, A_LIGHT, l, LightF::FixedPos);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 5);
  EXPECT_EQ(p.z, 6);
}

TEST_F(LightPanelTest, TheSwatchKeysAnAnimatedColourAtTheFrameElseSetsTheStaticOne) {
  const int l = Light(0, -1);
  // Swatch colours hold red in the lowest byte, so 0x00FF00 is green and the 0x0000FF used below
  // is red.
  SetSwatchColor(Item(kLightSwatch), 0x00FF00);
  Command(kLightSwatch);
  EXPECT_EQ(LastStep(), "Change light color");
  EXPECT_EQ(qi.GetInt(A_LIGHT, l, LightF::Color), 0x00FF00);
  EXPECT_FALSE(LightColorIsAnimated(&qi, l));
  Quiet([&] {
    const double grey[3] = {0.5, 0.5, 0.5};
    // A key at frame 0 makes the colour animated; from here on the swatch must write a key at the
    // current frame.
    SetLightColor(&qi, l, 0, grey);
  });
  ASSERT_TRUE(LightColorIsAnimated(&qi, l));
  qi.currentFrame = 10;
  SetSwatchColor(Item(kLightSwatch), 0x0000FF);
  Command(kLightSwatch);
  double rgb[3] = {};
  GetLightColorAt(&qi, l, 10, rgb);
  // Red 0x0000FF comes back as 1, 0, 0 in the 0 to 1 range.
  EXPECT_DOUBLE_EQ(rgb[0], 1);
  EXPECT_DOUBLE_EQ(rgb[1], 0);
  EXPECT_DOUBLE_EQ(rgb[2], 0);
  EXPECT_EQ(qi.GetInt(A_LIGHT, l, LightF::Color), 0x00FF00) << "the static colour stays";
  Refresh();
  // The swatch shows the animated red at frame 10 rather than the static green.
  EXPECT_EQ(static_cast<int>(GetSwatchColor(Item(kLightSwatch))), 0x0000FF);
}

TEST_F(LightPanelTest, TypedNamesOfAnyLengthAreOneStepAndKeptWhole) {
  const int l = Light(0, -1);
  const int before = qi.undoable.Count();
  const std::string longName(1500, 'q');
  for (const std::string& typed : {std::string("S"), std::string("Su"), longName}) {
    SetWindowText(Item(kLightChooser), typed.c_str());
    // Code 5 is the combo box's edit-change notice, sent after each keystroke.
    Command(kLightChooser, 5);
  }
  Str name;
  GetLightName(&qi, l, &name);
  EXPECT_EQ(std::string(name.Text()), longName);
  // The three edits merge into one step, so a single undo covers the whole typing.
  EXPECT_EQ(qi.undoable.Count(), before + 1);
  EXPECT_EQ(LastStep(), "Change light name");
  // The same long text again changes nothing.
  Command(kLightChooser, 5);
  EXPECT_EQ(qi.undoable.Count(), before + 1);
}

TEST_F(LightPanelTest, ChoosingALightFromTheListSelectsItAlone) {
  Light(2, 1);
  const int second = Light(0, -1);
  // Light 0 starts out selected with its ray 1, so the check for -1 below proves that choosing
  // another light drops the ray.
  Quiet([&] { SelectLight(&qi, 0, 1); });
  Command(kLightChooser, 7);  // the list opens: refilled
  EXPECT_EQ(SendMessage(Item(kLightChooser), CB_GETCOUNT, 0, 0), 2);
  SendMessage(Item(kLightChooser), CB_SETCURSEL, second, 0);
  // CB_SETCURSEL does not notify the parent, so the selection-change notice, code 1, is sent by
  // hand.
  Command(kLightChooser, 1);
  EXPECT_EQ(LastStep(), "Select light");
  int ray = 99;
  EXPECT_EQ(Selected(&ray), second);
  EXPECT_EQ(ray, -1);
}

TEST_F(LightPanelTest, FarAwayAndKillRay) {
  const int l = Light(2, 1);
  // The box is checked before the command because Command does not flip it.
  CheckDlgButton(panel, kLightFarAway, 1);
  Command(kLightFarAway);
  EXPECT_EQ(LastStep(), "Change light type");
  EXPECT_EQ(qi.GetInt(A_LIGHT, l, LightF::AtInfinity), 1);
  Command(kLightDeleteRay);
  EXPECT_EQ(LastStep(), "Kill Ray");
  EXPECT_EQ(LightRayCount(&qi, l), 1);
  int ray = 99;
  EXPECT_EQ(Selected(&ray), l);
  // Ray 1 was deleted and ray 0 remains, but it is not selected in its place; the light stays
  // selected.
  EXPECT_EQ(ray, -1);
  EXPECT_TRUE(IsDlgButtonChecked(panel, kLightFarAway));
}

}  // namespace
