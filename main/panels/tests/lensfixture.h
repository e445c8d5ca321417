// What the lens panel tests share: a new scene whose camera is row 0, the
// panels' control classes, a parent window and the ways a test drives a
// panel by its messages.
#pragma once

#include <cmath>
#include <string>

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

constexpr double kDeg = M_PI / 180.0;

class LensFixture : public ModalDialogTest {
 protected:
  LensFixture() : qi(1) {}
  void SetUp() override {
    ModalDialogTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&qi);
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterSpinner();
    parent = Top(100, 100, 300, 700);
    cam = ObjRef{0};
  }
  void TearDown() override {
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    ModalDialogTest::TearDown();
  }
  template <class F>
  void Quiet(F f) {
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  void SetFov(double fov) {
    Quiet([&] {
      qi.SetObjSeedFOV(cam, 0, 2, fov);
      qi.InterpolateObjFOV(cam, 1, 0);
    });
  }
  void OpenWith(int templateId, DLGPROC proc) {
    panel = CreateDialogParam(nullptr, templateId, parent, proc, reinterpret_cast<LPARAM>(&qi));
    ASSERT_NE(panel, nullptr);
  }
  void Refresh() { SendMessage(panel, WMU_PANELREFRESH, 0, 0); }
  HWND Item(int id) { return GetDlgItem(panel, id); }
  Spinner* Spin(int id) { return SpinnerOf(Item(id)); }
  void Command(int id, int code = 0) {
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  // A spinner notification; a NaN value leaves the spinner's value.
  void Notify(int id, double v, WPARAM flags) {
    if (v == v) SpinnerSetValue(Spin(id), v);
    SendMessage(panel, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | flags, reinterpret_cast<LPARAM>(Item(id)));
  }
  // A typed value: begin, change and end in one notification.
  void Type(int id, double v) { Notify(id, v, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND); }
  std::string Caption(int id) { return Text(Item(id)); }
  static std::string Text(HWND w) {
    char text[256] = "";
    GetWindowText(w, text, sizeof text);
    return text;
  }
  std::string LastUndo() {
    Str s;
    qi.DescribeUndo(&s, 0);
    return s.Text();
  }
  int Undoable() { return qi.undoable.Count(); }
  int Checked(int id) { return static_cast<int>(SendMessage(Item(id), BM_GETCHECK, 0, 0)); }
  // Frames 0 to 59 in the camera's shot.
  void SixtyFrameShot() {
    Quiet([&] {
      qi.SetInt(0, A_SHOT, 0, ShotF::Start);
      qi.SetInt(59, A_SHOT, 0, ShotF::Stop);
      qi.SetInt(60, A_SHOT, 0, ShotF::FrameCount);
    });
  }
  // Opens a floating window by its toggle, moves it, saves its view state,
  // closes and reopens it, and checks that it came back there with its size.
  void ExpectReopensWherePlaced(void (*toggle)(QilI*), HWND* slot) {
    toggle(&qi);
    ASSERT_NE(*slot, nullptr);
    RECT before{};
    GetWindowRect(*slot, &before);
    SetWindowPos(*slot, nullptr, 37, 53, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessage(*slot, WMU_SAVEVIEWSTATE, 0, 0);
    toggle(&qi);
    ASSERT_EQ(*slot, nullptr);
    toggle(&qi);
    ASSERT_NE(*slot, nullptr);
    RECT after{};
    GetWindowRect(*slot, &after);
    EXPECT_EQ(after.left, 37);
    EXPECT_EQ(after.top, 53);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  }
  // Message boxes from here on are counted and answered OK.
  void CountBoxes() {
    boxes = 0;
    ModalDriver() = [&](HWND, int) {
      ++boxes;
      EXPECT_TRUE(PressMessageBoxButton(IDOK));
    };
  }

  QilI qi;
  ObjRef cam;
  HWND parent = nullptr, panel = nullptr;
  int boxes = 0;
};
