// The Advanced Lens Controls panel over a real scene: the calc bits and the
// two refusals, the zooming scale of the distortion terms, a drag as one
// undo step, Reset, the lens model chooser, and opening and closing through
// the Lens panel's toggle.
#include "panels/advlenspanel.h"

#include "panels/lenspanel.h"
#include "panels/tests/lensfixture.h"
#include "scene/types/datatypes.h"

namespace {

// Fixture for the model 1 panel. SetField and SetBits write the camera's row directly instead of
// through the controls, so a test has to call Refresh before it looks at a panel that is already
// open.
class AdvLensPanelTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    // Each test starts at 60 degrees, a field of view for which the zooming factor is well
    // defined.
    SetFov(60 * kDeg);
  }
  void TearDown() override {
    // The driver is reached through a global accessor, so it is cleared here to keep one test's
    // dialog answers out of the next.
    ModalDriver() = nullptr;
    LensFixture::TearDown();
  }
  void SetField(int field, double v) {
    Quiet([&] { qi.SetDouble(v, A_OBJ, cam.row, field); });
  }
  void SetBits(int bits) {
    Quiet([&] { qi.SetInt(bits, A_OBJ, cam.row, ObjF::CalcBits); });
  }
  int Bits() { return qi.GetInt(A_OBJ, cam.row, ObjF::CalcBits); }
  double Field(int field) { return qi.GetDouble(A_OBJ, cam.row, field); }
  void Open() { OpenWith(kAdvLensPanelTemplate, AdvLensPanProc); }
};

TEST_F(AdvLensPanelTest, RefreshShowsTheBitsAndTermsAndTheShotsRollingShutter) {
  // 1 | 8 | 128 is 137: the quadratic, centre and rolling shutter boxes must come up checked and
  // the other boxes of the table clear.
  SetBits(1 | 8 | 128);
  SetField(ObjF::Cubic, 0.003);
  SetField(ObjF::Eccentricity, 1.25);
  SetField(ObjF::ZoomSquashFov, 40 * kDeg);
  Quiet([&] {
    Point c{0.1, -0.2};
    qi.Set(DT_POINT, &c, sizeof c, A_OBJ, cam.row, ObjF::LensCenter);
  });
  Open();
  const struct {
    int id, checked;
  } boxes[] = {
      {IDC_ADVLENS_CALCQUAD, 1},      {IDC_ADVLENS_CALCCUBIC, 0},  {IDC_ADVLENS_CALCCENTER, 1},
      {IDC_ADVLENS_CALCROLLING, 1},   {IDC_ADVLENS_ZOOMING, 0},    {IDC_ADVLENS_CALCSQUASHFOV, 0},
  };
  for (const auto& b : boxes) EXPECT_EQ(Checked(b.id), b.checked) << b.id;
  EXPECT_NEAR(Spin(IDC_ADVLENS_CUBIC)->value, 0.003, 1e-15);  // as stored without zooming
  EXPECT_EQ(Spin(IDC_ADVLENS_CUBIC)->keyIndicator, 0);
  EXPECT_NEAR(Spin(IDC_ADVLENS_CENTERU)->value, 0.1, 1e-15);
  EXPECT_NEAR(Spin(IDC_ADVLENS_CENTERV)->value, -0.2, 1e-15);
  EXPECT_NEAR(Spin(IDC_ADVLENS_ECCENTRIC)->value, 1.25, 1e-15);
  EXPECT_NEAR(Spin(IDC_ADVLENS_SQUASHFOV)->value, 40 * kDeg, 1e-15);
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_ADVLENS_ROLLING)));
  // The shot's own rolling shutter turns the solver's value off, not its box.
  Quiet([&] { qi.SetInt(1, A_SHOT, 0, ShotF::EnableRolling); });
  Refresh();
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_ADVLENS_ROLLING)));
  // The box still works while its value spinner is disabled: bit 128 goes from 137 and leaves 9.
  Command(IDC_ADVLENS_CALCROLLING);
  EXPECT_EQ(Bits(), 1 | 8);
  Refresh();
  EXPECT_EQ(Checked(IDC_ADVLENS_CALCROLLING), BST_UNCHECKED);
}

// With "Zooming Distortion" on the three terms are shown scaled by
// tan(fov / 2) to their power and typed values stored scaled back; a field
// of view with no such factor leaves them as they are (at 0 the stored term
// became inf).
TEST_F(AdvLensPanelTest, ZoomingDistortionScalesByTheFieldOfView) {
  // z is the expected factor, tan(fov / 2). At 0, 180 and negative angles the expected factor is
  // 1, meaning shown and stored values are equal.
  const struct {
    double fov, z;
  } cases[] = {
      {90 * kDeg, 1}, {60 * kDeg, std::tan(30 * kDeg)}, {0, 1}, {180 * kDeg, 1}, {-10 * kDeg, 1},
  };
  SetBits(256);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fov / kDeg);
    SetFov(c.fov);
    SetField(ObjF::Distortion, 0.02);
    SetField(ObjF::Quartic, 0.002);
    Refresh();
    // At 60 degrees the factor is about 0.57735, so a stored 0.02 is shown as 0.02 / 3 = 0.00667,
    // and the quartic 0.002 as 0.002 / 9 = 0.000222.
    EXPECT_NEAR(Spin(IDC_ADVLENS_QUAD)->value, 0.02 * c.z * c.z, 1e-12);
    EXPECT_NEAR(Spin(IDC_ADVLENS_QUARTIC)->value, 0.002 * std::pow(c.z, 4), 1e-12);
    EXPECT_EQ(Spin(IDC_ADVLENS_QUAD)->keyIndicator, 1);
    Type(IDC_ADVLENS_QUAD, 0.01);
    Type(IDC_ADVLENS_CUBIC, 0.01);
    // The way back divides: 0.01 typed at 60 degrees is stored as 0.03 for the quadratic term, and
    // as about 0.052 for the cubic one, which uses the third power.
    EXPECT_NEAR(Field(ObjF::Distortion), 0.01 / (c.z * c.z), 1e-12);
    EXPECT_NEAR(Field(ObjF::Cubic), 0.01 / std::pow(c.z, 3), 1e-12);
    EXPECT_EQ(LastUndo(), "Cubic Distortion");
  }
}

TEST_F(AdvLensPanelTest, EachBoxFlipsItsBitAsOneStep) {
  const struct {
    int id, bit;
  } cases[] = {
      {IDC_ADVLENS_CALCQUAD, 1},       {IDC_ADVLENS_CALCCUBIC, 2},     {IDC_ADVLENS_CALCQUARTIC, 4},
      {IDC_ADVLENS_CALCCENTER, 8},     {IDC_ADVLENS_CALCSLOPE, 32},    {IDC_ADVLENS_CALCROLLING, 128},
      {IDC_ADVLENS_ZOOMING, 256},
  };
  SetBits(0x200);  // a bit no box owns stays
  Open();
  // Each box is clicked twice, on and off, so the next case starts again from 0x200 alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const int before = Undoable();
    Command(c.id);
    EXPECT_EQ(Bits(), 0x200 | c.bit);
    EXPECT_EQ(Undoable(), before + 1);
    EXPECT_EQ(LastUndo(), "Change distortion settings");
    EXPECT_EQ(Checked(c.id), BST_CHECKED);
    Command(c.id);
    EXPECT_EQ(Bits(), 0x200);
  }
}

TEST_F(AdvLensPanelTest, EccentricityAndSquashFovNeedAStartingValue) {
  // Eccentricity needs one of the three distortion terms to be nonzero, and the squash field of
  // view needs a slope other than 1. The values -1e-9 and 1.0000001 show that the comparison is
  // exact, without a tolerance and without regard to sign.
  const struct {
    int id, bit;
    int field;
    double value;  // of `field`; the other terms are as a new camera has them
    bool refused;
  } cases[] = {
      {IDC_ADVLENS_CALCECCENTRIC, 16, ObjF::Distortion, 0, true},
      {IDC_ADVLENS_CALCECCENTRIC, 16, ObjF::Cubic, 0.001, false},
      {IDC_ADVLENS_CALCECCENTRIC, 16, ObjF::Quartic, -1e-9, false},
      {IDC_ADVLENS_CALCSQUASHFOV, 64, ObjF::ZoomSquashSlope, 1.0, true},
      {IDC_ADVLENS_CALCSQUASHFOV, 64, ObjF::ZoomSquashSlope, 1.0000001, false},
  };
  CountBoxes();
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // All four values go back to their starting state before the case's own is written. Otherwise
    // the cubic 0.001 of the second case would still be there in the third and hide what the
    // quartic does.
    SetField(ObjF::Distortion, 0);
    SetField(ObjF::Cubic, 0);
    SetField(ObjF::Quartic, 0);
    SetField(ObjF::ZoomSquashSlope, 1.0);
    SetField(c.field, c.value);
    SetBits(0);
    Refresh();
    // Both counters run on through the loop, so each case compares with its own starting point.
    const int before = Undoable(), shown = boxes;
    // Without this the box would already be clear when the command arrives, and the check that a
    // refusal unchecks it would prove nothing.
    SendMessage(Item(c.id), BM_SETCHECK, BST_CHECKED, 0);  // as the click leaves it
    Command(c.id);
    EXPECT_EQ(boxes, shown + (c.refused ? 1 : 0));
    EXPECT_EQ(Bits(), c.refused ? 0 : c.bit);
    EXPECT_EQ(Undoable(), before + (c.refused ? 0 : 1));
    EXPECT_EQ(Checked(c.id), c.refused ? BST_UNCHECKED : BST_CHECKED);  // a refused box goes back
    // Switching off never asks.
    SetBits(c.bit);
    Command(c.id);
    EXPECT_EQ(Bits(), 0);
    EXPECT_EQ(boxes, shown + (c.refused ? 1 : 0));
  }
}

TEST_F(AdvLensPanelTest, ADragIsOneStepWithItsLastValueAndACancelLeavesTheScene) {
  Open();
  const int before = Undoable();
  // Three changes arrive between begin and end. They must fold into one undo step that holds 0.3,
  // not three steps and not the sum 0.6.
  Notify(IDC_ADVLENS_CENTERV, 0.1, SPN_DRAGBEGIN | SPN_CHANGED);
  Notify(IDC_ADVLENS_CENTERV, 0.2, SPN_CHANGED);
  Notify(IDC_ADVLENS_CENTERV, 0.3, SPN_CHANGED | SPN_DRAGEND);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "V Lens Center");
  // This field holds the id of the spinner being dragged and is 0 when no drag is running.
  EXPECT_EQ(qi.lensDragSpinner, 0);
  Point c{};
  qi.Get(DT_POINT, &c, sizeof c, A_OBJ, cam.row, ObjF::LensCenter);
  // U and V share one Point field, so an edit of V has to carry the existing U along.
  EXPECT_EQ(c.x, 0);
  EXPECT_NEAR(c.y, 0.3, 1e-15);
  const double slope = Field(ObjF::ZoomSquashSlope);
  Notify(IDC_ADVLENS_SLOPE, 2, SPN_DRAGBEGIN | SPN_CHANGED);
  EXPECT_EQ(qi.lensDragSpinner, IDC_ADVLENS_SLOPE);
  // The cancel message still carries a value, 3, which must not be stored: the slope returns to
  // what it was before the drag began.
  Notify(IDC_ADVLENS_SLOPE, 3, SPN_DRAGCANCEL);
  EXPECT_EQ(Field(ObjF::ZoomSquashSlope), slope);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_FALSE(qi.holding);
  // Closing the panel in the middle of a drag leaves no hold open.
  Notify(IDC_ADVLENS_ROLLING, 0.5, SPN_DRAGBEGIN | SPN_CHANGED);
  DestroyWindow(panel);
  EXPECT_FALSE(qi.holding);
  EXPECT_EQ(Field(ObjF::SolvedRolling), 0);
}

TEST_F(AdvLensPanelTest, ResetClearsTheTermsAsOneStep) {
  // The sum is 275. The check after the reset masks with 0x1ff & ~256, which is 0xff, so it covers
  // bits 1 to 128 and says nothing about the zooming bit.
  SetBits(1 | 2 | 16 | 256);
  SetField(ObjF::Distortion, 0.05);
  SetField(ObjF::Eccentricity, 2);
  Open();
  Command(IDC_ADVLENS_RESET);
  EXPECT_EQ(LastUndo(), "Reset lens distortion calculations");
  EXPECT_EQ(Bits() & 0x1ff & ~256, 0);
  EXPECT_EQ(Field(ObjF::Distortion), 0);
  // The neutral eccentricity is 1, not 0 as for the distortion term.
  EXPECT_EQ(Field(ObjF::Eccentricity), 1);
  EXPECT_EQ(Checked(IDC_ADVLENS_CALCQUAD), BST_UNCHECKED);
  // A single undo must bring back the terms and the bits together, which shows that the reset
  // recorded them as one step.
  qi.Undo(0);
  EXPECT_EQ(Field(ObjF::Distortion), 0.05);
  EXPECT_EQ(Bits(), 1 | 2 | 16 | 256);
}

TEST_F(AdvLensPanelTest, TheChooserChangesTheModelOnceAndTheSameModelRecordsNothing) {
  Open();
  HWND chooser = Item(IDC_ADVLENS_MODEL);
  EXPECT_EQ(SendMessage(chooser, CB_GETCURSEL, 0, 0), 0);  // Classic
  const int before = Undoable();
  // The notification comes without a new selection, as when the user picks the current entry
  // again.
  Command(IDC_ADVLENS_MODEL, CBN_SELCHANGE);
  EXPECT_EQ(Undoable(), before);
  // The list position is not the model number: position 1 stands for model 4, so the panel has to
  // translate one into the other.
  SendMessage(chooser, CB_SETCURSEL, 1, 0);  // "Radial+Squash", model 4
  Command(IDC_ADVLENS_MODEL, CBN_SELCHANGE);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::AdvLensType), 4);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "Change adv lens type");
}

TEST_F(AdvLensPanelTest, TheToggleOpensAndClosesThePanelAndTheReadmeIsShown) {
  // The toggle looks up the template and procedure by model, and model 1 is entered by hand here.
  // The call names no scene, so the entry is emptied again at the end of the test.
  SetAdvLensPanel(1, {kAdvLensPanelTemplate, AdvLensPanProc});
  qi.mainWindow = parent;
  ToggleAdvLensPanel(&qi);
  // Item, Command and Checked work on the fixture's panel, so it has to point at the window the
  // toggle created.
  panel = qi.advLensPanel;
  ASSERT_NE(panel, nullptr);
  char title[64] = "";
  GetWindowText(panel, title, sizeof title);
  EXPECT_STREQ(title, "Advanced Lens Controls");
  // Every view refresh reaches it.
  SetBits(128);
  UpdateAllViews(&qi, 0);
  EXPECT_EQ(Checked(IDC_ADVLENS_CALCROLLING), BST_CHECKED);
  CountBoxes();
  Command(IDC_ADVLENS_README);
  EXPECT_EQ(boxes, 1);
  ToggleAdvLensPanel(&qi);
  EXPECT_FALSE(IsWindow(panel));
  EXPECT_EQ(qi.advLensPanel, nullptr);
  // A closed panel left in this list would have the next view refresh send messages to a dead
  // window.
  for (int i = 0; i < qi.floatingViewList.Count(); ++i) EXPECT_NE(qi.floatingViewList[i], panel);
  SetAdvLensPanel(1, {0, nullptr});
}

}  // namespace
