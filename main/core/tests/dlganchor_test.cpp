// Anchored controls follow the change of their parent's client size.
#include "core/dlganchor.h"

#include "platform/geometry.h"
#include "platform/tests/wintest.h"

namespace {

class DlgAnchorTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    top = Top(100, 100, 600, 500);
    outer = Child(top, 0, 0, 500, 400);
    dialog = Child(outer, 20, 30, 300, 200);
  }
  // The control's rectangle in its parent's client coordinates.
  RECT Placed(HWND w, HWND parent) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  HWND top = nullptr, outer = nullptr, dialog = nullptr;
};

TEST_F(DlgAnchorTest, EdgesMoveByTheChangeOrItsHalf) {
  struct Case {
    int flags, dw, dh;
    RECT want;  // from 10,20 - 60,40
  };
  const Case cases[] = {
      {0x02, 40, 10, {10, 20, 100, 40}},   // grows with the width
      {0x03, 40, 10, {10, 20, 100, 50}},   // and the height
      {0x05, 40, 10, {10, 30, 60, 50}},    // keeps its distance to the bottom
      {0x0A, 40, 10, {50, 20, 100, 40}},   // to the right edge
      {0x0F, -40, -10, {-30, 10, 20, 30}}, // to the bottom-right corner, smaller
      {0xA5, 3, 10, {11, 30, 61, 50}},     // centred: half of 3 is 1
      {0xA5, -3, 10, {8, 30, 58, 50}},     // and half of -3 is -2
      {0x03, -60, -30, {10, 20, 0, 10}},   // nothing clamps a shrinking control
      {0x00, 40, 10, {10, 20, 60, 40}},
  };
  for (const Case& c : cases) {
    HWND control = Child(dialog, 10, 20, 50, 20, WS_CHILD | WS_VISIBLE, "QmTest", 7);
    DlgAnchor a{7, c.flags, 0, 0, 0, 0, 0, 0, 0};
    CaptureAnchor(&a, dialog);
    EXPECT_EQ(a.width0, 300);
    EXPECT_EQ(a.height0, 200);
    MoveWindow(dialog, 20, 30, 300 + c.dw, 200 + c.dh, TRUE);
    ApplyAnchor(&a, dialog, -1);
    ApplyAnchor(&a, dialog, -1);  // the same size again moves nothing more
    const RECT r = Placed(control, dialog);
    EXPECT_EQ(r.left, c.want.left) << c.flags << " " << c.dw;
    EXPECT_EQ(r.top, c.want.top) << c.flags << " " << c.dw;
    EXPECT_EQ(r.right, c.want.right) << c.flags << " " << c.dw;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.flags << " " << c.dw;
    EXPECT_EQ(a.left, 10);  // the record keeps the geometry of creation
    MoveWindow(dialog, 20, 30, 300, 200, TRUE);
    DestroyWindow(control);
  }
}

TEST_F(DlgAnchorTest, CaptureFlagEmptyRecordAndTheDialogItself) {
  HWND control = Child(dialog, 10, 20, 50, 20, WS_CHILD | WS_VISIBLE, "QmTest", 9);
  // A record still to capture takes the geometry on its first call only.
  DlgAnchor late{9, 0, 1, 0, 0, 0, 0, 0, 0};
  MoveWindow(dialog, 20, 30, 340, 200, TRUE);
  ApplyAnchor(&late, dialog, 0x0A);
  EXPECT_EQ(late.capture, 0);
  EXPECT_EQ(late.flags, 0x0A);
  EXPECT_EQ(late.width0, 340);
  EXPECT_EQ(Placed(control, dialog).left, 10);
  MoveWindow(dialog, 20, 30, 360, 200, TRUE);
  ApplyAnchor(&late, dialog, -1);
  EXPECT_EQ(Placed(control, dialog).left, 30);

  DlgAnchor none{0, 0x0F, 1, 0, 0, 0, 0, 0, 0};
  ApplyAnchor(&none, dialog, -1);
  EXPECT_EQ(none.capture, 1);

  // A negative id anchors the dialog inside its own parent.
  DlgAnchor self{-1, 0x0F, 0, 0, 0, 0, 0, 0, 0};
  MoveWindow(dialog, 20, 30, 300, 200, TRUE);
  CaptureAnchor(&self, dialog);
  EXPECT_EQ(self.width0, 500);
  MoveWindow(outer, 0, 0, 520, 410, TRUE);
  ApplyAnchor(&self, dialog, -1);
  const RECT r = Placed(dialog, outer);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, 300);
}

}  // namespace
