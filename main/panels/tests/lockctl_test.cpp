// The Hard and Soft Lock Controls window over a real scene: the lock
// buttons and their groups, the weight spinners and their keys, the seed
// values in each axis mode, the focal length through the back-plate width,
// the copies of the solved values, the key steps, the toggles that open
// and close it, and the start-up registration of the panel's tables.
#include "panels/lockctl.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "panels/solvepan.h"
#include "panels/solvetables.h"
#include "panels/solveropts.h"
#include "panels/tests/lensfixture.h"
#include "scene/objaxs.h"
#include "ui/panels/butt.h"
#include "ui/panels/iconsheet.h"
#include "ui/panels/translate.h"

namespace {

// The field of view's weight channel, which is also its lock bit: 1 << 6 is the 64 tested below.
constexpr int kFovChannel = 6;

// Each test prepares locks, keys or solved values on a sixty-frame shot, opens the window, sends
// it commands or typed values and reads the scene back. A lock word holds the lock states in its
// low 12 bits and, 12 bits higher, which of them are keyed at that frame. Bits 0 to 2 are the
// position axes, 3 to 5 tilt, pan and roll, 6 the field of view, 7 the distance and 9 the
// zero-weight frame.
class LockControlsTest : public LensFixture {
protected:
  void SetUp() override {
    LensFixture::SetUp();
    qi.mainWindow = parent;
    SixtyFrameShot();
  }
  void Open() { OpenWith(kLockControlsTemplate, LockControlsProc); }
  // Reads one frame's lock word, or 0 for a frame past the stored ones.
  int Word(int f, ObjRef o = ObjRef{0}) {
    const int n = qi.GetCount(A_OBJ, o.row, ObjF::SoftLocks);
    return f < n ? qi.GetInt(A_OBJ, o.row, ObjF::SoftLocks, f) : 0;
  }
  // The mask picks the bits to write and value gives their new state, so SetLocks(10, 0, 63)
  // switches the six axis locks off at frame 10.
  void SetLocks(int f, int value, int mask) {
    Quiet([&] { qi.SetObjSoftLockBits(cam, f, value, mask); });
  }
  void SetAxisMode(int m) {
    Quiet([&] { qi.SetInt(m, A_SCENE, ScnF::AxisMode); });
  }
  // The key starts zeroed, so a frame without a seed entry does not read as valid; a stored key
  // has state 2.
  HexKey Seed(int f) {
    HexKey k{};
    qi.GetObjPathKey(cam, f, &k, kPathSeed);
    return k;
  }
  void SetSolved(int f, double x, double y, double z, ObjRef o = ObjRef{0}) {
    HexKey k{};
    k.x = x, k.y = y, k.z = z;
    k.state = 2;
    // In the high byte a set bit means the channel is not keyed. 0x3f00 & ~0x700 is 0x3800: x, y
    // and z keyed, the three angles not.
    k.keyTypes = 0x3f00 & ~0x700;
    Quiet([&] { qi.SetObjPathKey(o, f, &k, kPathSolved); });
  }
  // A Butt's own checked flag, used for the lock and group buttons; the zero-weight frame is a
  // check box and is read with Checked.
  int Lit(int id) { return ButtOf(Item(id))->checked; }
  // A right click as the lock buttons report it.
  void RightClick(int id) { Command(id, kButtRightClick); }
};

TEST_F(LockControlsTest, TheKeyStepsRepeatAndShowTheirPictures) {
  Open();
  const struct {
    int id, cell;
  } steps[] = {{IDC_LOCK_PREVKEY, kIconBackwards}, {IDC_LOCK_NEXTKEY, kIconForwards}};
  for (const auto& step : steps) {
    const Butt* b = ButtOf(Item(step.id));
    // Stops before the pointer is used if the control is not a Butt.
    ASSERT_NE(b, nullptr) << step.id;
    EXPECT_EQ(b->repeats, 1) << step.id;
    EXPECT_NE(b->normalImage, nullptr) << step.id;
    EXPECT_EQ(b->defaultCell, step.cell) << step.id;
  }
}

TEST_F(LockControlsTest, ALockButtonSwitchesItsBitsAtTheFrameAndKeysThem) {
  struct Case {
    // A group button goes by whether any of its bits is on: 5 is two of the three position bits,
    // so the group goes off to 0, while from 0 it goes on to 7. It keys all its bits, 56 being 8 +
    // 16 + 32. A single button flips only its own bit: 16 becomes 17 and back, leaving pan alone.
    int before;  // lock bits keyed at the frame beforehand
    int id;
    int after;   // lock bits at the frame afterwards
    int keyed;   // key bits added
    const char* label;
  };
  const Case cases[] = {
      {16, IDC_LOCK_ROT, 0, 56, "All Rotation locks"},  // pan alone: the group goes off
      {0, IDC_LOCK_ROT, 56, 56, "All Rotation locks"},
      {56, IDC_LOCK_ROT, 0, 56, "All Rotation locks"},
      {5, IDC_LOCK_POS, 0, 7, "All Position locks"},
      {16, IDC_LOCK_ALL, 0, 63, "All locks"},
      {0, IDC_LOCK_ALL, 63, 63, "All locks"},
      {16, IDC_LOCK_LR, 17, 1, "Solver X-Axis Lock"},
      {17, IDC_LOCK_LR, 16, 1, "Solver X-Axis Lock"},
      {0, IDC_LOCK_TILT, 8, 8, "Solver Tilt-Axis Lock"},
      {0, IDC_LOCK_DIST, 128, 128, "Solver Distance Lock"},
      {0, IDC_LOCK_ZWF, 512, 512, "Solver Zero-Weight Frame"},
  };
  qi.currentFrame = 12;
  Open();
  for (const Case& c : cases) {
    SetLocks(12, c.before, c.before);
    const int steps = Undoable();
    Command(c.id);
    // The low 12 bits are the states; the key flags above them are checked on the next line.
    EXPECT_EQ(Word(12) & 0xfff, c.after) << c.label << " from " << c.before;
    EXPECT_EQ((Word(12) >> 12) & c.keyed, c.keyed) << c.label;
    EXPECT_EQ(LastUndo(), c.label);
    EXPECT_EQ(Undoable(), steps + 1);
    SetLocks(12, 0, 0xfff);
  }
}

TEST_F(LockControlsTest, TheButtonsShowTheLocksAndTheGroupsLightWhenAnyBitIsOn) {
  // 16 is pan and 512 the zero-weight frame. Pan alone is enough to light both the rotation group
  // and the group of all six axes.
  SetLocks(3, 16 | 512, 16 | 512);
  qi.currentFrame = 3;
  Open();
  EXPECT_EQ(Lit(IDC_LOCK_PAN), 1);
  EXPECT_EQ(Lit(IDC_LOCK_ROT), 1);
  EXPECT_EQ(Lit(IDC_LOCK_ALL), 1);
  EXPECT_EQ(Lit(IDC_LOCK_POS), 0);
  EXPECT_EQ(Lit(IDC_LOCK_TILT), 0);
  EXPECT_EQ(Checked(IDC_LOCK_ZWF), BST_CHECKED);
  // With only pan on, the first press clears the group; the second finds nothing on and sets all
  // three axes.
  Command(IDC_LOCK_ROT);
  Refresh();
  EXPECT_EQ(Lit(IDC_LOCK_PAN), 0);
  EXPECT_EQ(Lit(IDC_LOCK_ROT), 0);
  Command(IDC_LOCK_ROT);
  Refresh();
  for (int id : {IDC_LOCK_PAN, IDC_LOCK_TILT, IDC_LOCK_ROLL, IDC_LOCK_ROT}) EXPECT_EQ(Lit(id), 1) << id;
}

TEST_F(LockControlsTest, ARightClickOnAllDeletesTheKeysAndTheLocksFollowTheEarlierKey) {
  SetLocks(0, 63, 63);
  SetLocks(10, 0, 63);
  qi.currentFrame = 10;
  Open();
  // The locks must be off at frame 10 before the click, or the later check for 63 would prove
  // nothing.
  ASSERT_EQ(Word(10) & 63, 0);
  RightClick(IDC_LOCK_ALL);
  EXPECT_EQ(LastUndo(), "All locks");
  EXPECT_EQ((Word(10) >> 12) & 63, 0) << "no key of the six bits at the frame";
  EXPECT_EQ(Word(10) & 63, 63) << "the bits carry frame 0's key";
  // Frame 20 had followed the key at 10; with that key gone it too falls back to frame 0.
  EXPECT_EQ(Word(20) & 63, 63);
}

TEST_F(LockControlsTest, WeightSpinnersKeyTheirChannelsAndAGroupIsKeyedOnlyWhenAllAre) {
  struct Case {
    int id;
    // One bit for each weight channel: 0x38 is channels 3, 4 and 5 for rotation, 0x10 is pan alone
    // and 0x80 is channel 7, the distance.
    int channels;
    const char *label, *deleted;
  };
  const Case cases[] = {
      {IDC_LOCK_ROTWEIGHT, 0x38, "Rotation Weight", "Deleted Rotation Weight Keys"},
      {IDC_LOCK_POSWEIGHT, 0x07, "Position Weight", "Deleted Position Weight Keys"},
      {IDC_LOCK_ALLWEIGHT, 0x3f, "All Weights", "Deleted All Weight Keys"},
      {IDC_LOCK_PANWEIGHT, 0x10, "Pan Weight", "Deleted Pan Weight Key"},
      {IDC_LOCK_DISTWEIGHT, 0x80, "Distance Weight", "Deleted Distance Weight Key"},
  };
  qi.currentFrame = 9;
  Open();
  for (const Case& c : cases) {
    Type(c.id, 42);
    EXPECT_EQ(LastUndo(), c.label);
    for (int ch = 0; ch < 8; ++ch) {
      // Channel 6 is the field of view, which no case here types.
      if (ch == 6) continue;
      const bool in = (c.channels >> ch) & 1;
      // Checked for every other channel, so a spinner that keys one outside its group fails too.
      EXPECT_EQ(qi.ObjSoftWeightKeyedAt(ch, cam, 9), in) << c.label << " channel " << ch;
      if (in) {
        EXPECT_EQ(qi.GetObjSoftWeight(ch, cam, 9), 42) << c.label << " channel " << ch;
      }
    }
    Refresh();
    EXPECT_EQ(Spin(c.id)->keyIndicator, 1) << c.label;
    EXPECT_EQ(Spin(c.id)->value, 42) << c.label;
    // A click on the key indicator removes what typing keyed, for a group all of its channels in
    // one step.
    Notify(c.id, NAN, SPN_KEYCLICK);
    EXPECT_EQ(LastUndo(), c.deleted);
    for (int ch = 0; ch < 8; ++ch) EXPECT_FALSE(qi.ObjSoftWeightKeyedAt(ch, cam, 9)) << c.label << " " << ch;
  }
  // Only pan keyed at the frame: "Rot" shows the largest weight unkeyed.
  Quiet([&] {
    // Pan gets 30 at frame 9 and tilt 10 at frame 0. The group spinner shows the larger, 30, but
    // its indicator stays off because tilt and roll have no key at frame 9.
    qi.SetObjSoftWeightKey(4, cam, 9, 30);
    qi.SetObjSoftWeightKey(3, cam, 0, 10);
  });
  Refresh();
  EXPECT_EQ(Spin(IDC_LOCK_ROTWEIGHT)->value, 30);
  EXPECT_EQ(Spin(IDC_LOCK_ROTWEIGHT)->keyIndicator, 0);
  EXPECT_EQ(Spin(IDC_LOCK_PANWEIGHT)->keyIndicator, 1);
}

TEST_F(LockControlsTest, FocalFiftyOnAThirtySixWidePlateStoresTwiceTheArcTangentOfPointThirtySix) {
  Quiet([&] {
    // With a squeeze of 1 the plate width is used as it is: 36 / (2 * 50) is 0.36, and twice its
    // arc tangent is about 0.691 radians.
    qi.SetDouble(36, A_SHOT, 0, ShotF::RawBackPlateWidth);
    qi.SetDouble(1, A_SHOT, 0, ShotF::Squeeze);
  });
  qi.currentFrame = 4;
  Open();
  Type(IDC_LOCK_SEEDFL, 50);
  EXPECT_EQ(LastUndo(), "Focal Length");
  double fov = 0;
  // The call returns 2 when the frame has a key of its own; after the delete below it must return
  // something else.
  EXPECT_EQ(qi.GetObjSeedFOV(cam, 4, &fov), 2);
  EXPECT_EQ(fov, 2 * std::atan(0.36));
  Refresh();
  // The focal length is worked out again from the stored angle, so a rounding error is allowed;
  // the angle itself is stored and must match exactly.
  EXPECT_NEAR(Spin(IDC_LOCK_SEEDFL)->value, 50, 1e-9);
  EXPECT_EQ(Spin(IDC_LOCK_SEEDFOV)->value, fov);
  EXPECT_EQ(Spin(IDC_LOCK_SEEDFL)->keyIndicator, 1);
  EXPECT_EQ(Spin(IDC_LOCK_SEEDFOV)->keyIndicator, 1);
  Notify(IDC_LOCK_SEEDFOV, NAN, SPN_KEYCLICK);
  EXPECT_EQ(LastUndo(), "Deleted FOV key");
  EXPECT_NE(qi.GetObjSeedFOV(cam, 4, &fov), 2);
}

TEST_F(LockControlsTest, ASeedValueFollowsTheAxisModeAndKeysItsWholeGroup) {
  struct Case {
    int axisMode, id;
    // Each case starts from 0, 1, 2. In mode 0 the controls match the internal axes. In mode 1 the
    // Y control is internal z and the Z control is minus internal y, so typing 5 in Z stores y =
    // -5. In mode 2 the Z control is internal y without the sign change.
    double x, y, z;  // the internal position after typing 5
  };
  const Case cases[] = {
      {0, IDC_LOCK_SEEDX, 5, 1, 2}, {0, IDC_LOCK_SEEDY, 0, 5, 2}, {0, IDC_LOCK_SEEDZ, 0, 1, 5},
      {1, IDC_LOCK_SEEDY, 0, 1, 5}, {1, IDC_LOCK_SEEDZ, 0, -5, 2}, {2, IDC_LOCK_SEEDZ, 0, 5, 2},
  };
  qi.currentFrame = 6;
  Open();
  for (const Case& c : cases) {
    SetAxisMode(c.axisMode);
    HexKey start{};
    start.y = 1, start.z = 2;
    start.state = 2;
    start.keyTypes = 0x3f3f;  // a key with no channel keyed yet
    Quiet([&] { qi.SetObjPathKey(cam, 6, &start, kPathSeed); });
    Type(c.id, 5);
    const HexKey k = Seed(6);
    EXPECT_EQ(k.x, c.x) << c.id << " in axis mode " << c.axisMode;
    EXPECT_EQ(k.y, c.y) << c.id << " in axis mode " << c.axisMode;
    EXPECT_EQ(k.z, c.z) << c.id << " in axis mode " << c.axisMode;
    EXPECT_EQ(k.state, 2);
    // Typing one coordinate clears the unkeyed bits of all three, turning 0x3f00 into 0x3800.
    EXPECT_EQ(k.keyTypes & 0x3f00, 0x3800) << "x, y and z keyed, the angles not";
    Refresh();
    for (int id : {IDC_LOCK_SEEDX, IDC_LOCK_SEEDY, IDC_LOCK_SEEDZ}) EXPECT_EQ(Spin(id)->keyIndicator, 1) << id;
    EXPECT_EQ(Spin(IDC_LOCK_SEEDPAN)->keyIndicator, 0);
    // The spinner reads 5 again even where -5 is stored, so the conversion must work both ways.
    EXPECT_EQ(Spin(c.id)->value, 5);
  }
}

TEST_F(LockControlsTest, ARightClickOnAKeyedSeedValueUnkeysOnlyItsChannel) {
  const struct {
    // The bit expected to be set again, meaning unkeyed: 0x200 is y, 0x400 is z and 0x1000 is pan.
    // In mode 1 the Y control stands for internal z, hence 0x400.
    int axisMode, id, bit;
  } cases[] = {{0, IDC_LOCK_SEEDY, 0x200}, {1, IDC_LOCK_SEEDY, 0x400}, {0, IDC_LOCK_SEEDPAN, 0x1000}};
  qi.currentFrame = 6;
  Open();
  for (const auto& c : cases) {
    SetAxisMode(c.axisMode);
    Type(IDC_LOCK_SEEDX, 1);
    // Typing one coordinate and one angle keys both groups, so all six flags are clear before the
    // click and exactly one may be set after it.
    Type(IDC_LOCK_SEEDPAN, 0.5);
    ASSERT_EQ(Seed(6).keyTypes & 0x3f00, 0);
    Notify(c.id, NAN, SPN_KEYCLICK);
    EXPECT_EQ(LastUndo(), "Deleted seed path key");
    EXPECT_EQ(Seed(6).keyTypes & 0x3f00, c.bit) << c.id << " in axis mode " << c.axisMode;
    Refresh();
    EXPECT_EQ(Spin(c.id)->keyIndicator, 0);
    EXPECT_EQ(Spin(IDC_LOCK_SEEDX)->keyIndicator, 1);
  }
}

TEST_F(LockControlsTest, GetOneFrameCopiesASolvedKeyAndWithoutOneRecordsNoStep) {
  qi.currentFrame = 8;
  Open();
  const HexKey before = Seed(8);
  const int steps = Undoable();
  Command(IDC_LOCK_PATHGET1);
  EXPECT_EQ(Undoable(), steps) << "nothing changed: no undo step";
  EXPECT_EQ(Seed(8).state, before.state);
  // The position 3, 4, 12 is 13 from the origin, since 9 + 16 + 144 is 169.
  SetSolved(8, 3, 4, 12);
  Command(IDC_LOCK_PATHGET1);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Get 1f solved path and save as seed path");
  const HexKey k = Seed(8);
  EXPECT_EQ(k.state, 2);
  EXPECT_EQ(k.x, 3);
  EXPECT_EQ(k.z, 12);
  EXPECT_EQ(k.keyTypes, 0x3f00 & ~0x700) << "the solved entry's flags";
  // A camera's distance is its distance from the origin.
  Command(IDC_LOCK_DISTGET1);
  EXPECT_EQ(LastUndo(), "Get 1f solved distance and save as constraint");
  EXPECT_EQ(qi.GetObjDistanceConstraint(cam, 8), 13);
  EXPECT_TRUE(qi.ObjDistanceConstraintKeyedAt(cam, 8));
}

TEST_F(LockControlsTest, AMovingObjectsFieldOfViewLockAndWeightLiveOnItsCamera) {
  ObjRef moving;
  // The new object hangs on the fixture's camera, as the next line checks, and is made active so
  // that the window edits it.
  Quiet([&] { moving = qi.NewObject(1); });
  ASSERT_EQ(qi.GetObjCamera(moving).row, cam.row);
  qi.activeObject = moving;
  qi.currentFrame = 5;
  Open();
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_LOCK_FOV))) << "no field of view of its own";
  // The disabled button's command is sent all the same, and it must reach the camera's lock word
  // and not the object's.
  Command(IDC_LOCK_FOV);
  EXPECT_EQ(LastUndo(), "Solver FOV-Axis Lock");
  EXPECT_EQ(Word(5, cam) & 64, 64);
  EXPECT_EQ(Word(5, moving) & 64, 0);
  // The position lock, in contrast, belongs to the object itself.
  Command(IDC_LOCK_LR);
  EXPECT_EQ(Word(5, moving) & 1, 1);
  EXPECT_EQ(Word(5, cam) & 1, 0);
  Type(IDC_LOCK_FOVWEIGHT, 25);
  EXPECT_TRUE(qi.ObjSoftWeightKeyedAt(kFovChannel, cam, 5));
  EXPECT_EQ(qi.GetObjSoftWeight(kFovChannel, cam, 5), 25);
  EXPECT_FALSE(qi.ObjSoftWeightKeyedAt(kFovChannel, moving, 5));
  // The object's distance is measured from its camera.
  SetSolved(5, 1, 2, 2, cam);
  // From the camera at 1, 2, 2 to the object at 4, 6, 14 is 3, 4, 12, again 13 long. Measured from
  // the origin it would be about 15.7.
  SetSolved(5, 4, 6, 14, moving);
  Command(IDC_LOCK_DISTGET1);
  EXPECT_EQ(qi.GetObjDistanceConstraint(moving, 5), 13);
}

TEST_F(LockControlsTest, TheRangeGetsAskFirstAndAPlaybackRangeOutsideTheShotChangesNothing) {
  // Each solved key's x is its frame number, so a copied key shows which frame it came from.
  for (int f : {10, 20, 30}) SetSolved(f, f, 0, 0);
  Open();
  int asked = 0;
  int answer = IDCANCEL;
  // The driver captures answer by reference, so changing the variable later changes the reply to
  // the next box.
  ModalDriver() = [&](HWND, int) {
    ++asked;
    EXPECT_TRUE(PressMessageBoxButton(answer));
  };
  const int steps = Undoable();
  Command(IDC_LOCK_PATHGET);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Undoable(), steps) << "Cancel changes nothing";
  EXPECT_NE(Seed(20).state, 2);
  answer = IDOK;
  // The shot ends at frame 59, so 70 to 90 lies wholly outside it, and even an OK records no step.
  qi.playStart = 70;
  qi.playStop = 90;
  Command(IDC_LOCK_PATHGETPB);
  EXPECT_EQ(Undoable(), steps);
  // Of the solved frames only 20 lies between 15 and 25.
  qi.playStart = 15;
  qi.playStop = 25;
  Command(IDC_LOCK_PATHGETPB);
  EXPECT_EQ(LastUndo(), "Get solved path and save as seed path");
  EXPECT_EQ(Seed(20).state, 2);
  EXPECT_EQ(Seed(20).x, 20);
  EXPECT_NE(Seed(10).state, 2) << "outside the playback range";
  EXPECT_NE(Seed(30).state, 2);
  Command(IDC_LOCK_PATHGET);
  EXPECT_EQ(Seed(10).state, 2);
  EXPECT_EQ(Seed(30).x, 30);
  EXPECT_NE(Seed(45).state, 2) << "past the solved path's end: nothing to copy";
}

TEST_F(LockControlsTest, TheKeyStepsStopAtLockOrWeightKeysAndAtTheShotsEnds) {
  // One stop is a weight key at 7 and the other a lock key at 30, so the steps must look at both
  // kinds.
  Quiet([&] { qi.SetObjSoftWeightKey(5, cam, 7, 20); });
  SetLocks(30, 1, 1);
  Open();
  const struct {
    // With no key further on, a step goes to the shot's end: 7 back to 0 and 30 on to 59. At an
    // end it stays where it is.
    int from, id, to;
  } cases[] = {
      {0, IDC_LOCK_PREVKEY, 0},   {12, IDC_LOCK_PREVKEY, 7},  {7, IDC_LOCK_PREVKEY, 0},
      {12, IDC_LOCK_NEXTKEY, 30}, {30, IDC_LOCK_NEXTKEY, 59}, {59, IDC_LOCK_NEXTKEY, 59},
  };
  for (const auto& c : cases) {
    qi.currentFrame = c.from;
    Command(c.id);
    EXPECT_EQ(qi.currentFrame, c.to) << c.from << (c.id == IDC_LOCK_PREVKEY ? " back" : " on");
  }
}

TEST_F(LockControlsTest, YUpSwapsTheFrontBackAndUpDownRows) {
  auto top = [&](HWND w, int id) {
    RECT r{};
    // Screen coordinates, which can be compared between the two openings as long as the window
    // opens in the same place.
    GetWindowRect(GetDlgItem(w, id), &r);
    return r.top;
  };
  Open();
  const int fb = top(panel, IDC_LOCK_FB), ud = top(panel, IDC_LOCK_UD);
  const int fbw = top(panel, IDC_LOCK_FBWEIGHT), udw = top(panel, IDC_LOCK_UDWEIGHT);
  ASSERT_LT(fb, ud);
  // The rows are arranged when the window opens, so it has to be closed and opened again to pick
  // up the new axis mode.
  DestroyWindow(panel);
  SetAxisMode(1);
  Open();
  EXPECT_EQ(top(panel, IDC_LOCK_FB), ud);
  EXPECT_EQ(top(panel, IDC_LOCK_UD), fb);
  EXPECT_EQ(top(panel, IDC_LOCK_FBWEIGHT), udw);
  EXPECT_EQ(top(panel, IDC_LOCK_UDWEIGHT), fbw);
  // A direct call with mode 0 must not swap them back: the rows stay as the mode 1 opening left
  // them.
  SwapControlPositions(0, panel, IDC_LOCK_FB, IDC_LOCK_UD);
  EXPECT_EQ(top(panel, IDC_LOCK_FB), ud) << "axis mode 0 leaves them";
}

TEST_F(LockControlsTest, TheSolverPanelsMoreButtonOpensAndClosesTheOneWindow) {
  Quiet([&] { qi.SetString("Camera01", A_OBJ, cam.row, ObjF::Name); });
  OpenWith(kSolverPanelTemplate, SolverPanelProc);
  // Kept in its own variable because the lock window is reached through qi.lockControlsWindow,
  // which is null whenever that window is closed.
  HWND solver = panel;
  SendMessage(solver, WM_COMMAND, IDC_SOLVE_LOCKMORE, reinterpret_cast<LPARAM>(GetDlgItem(solver, IDC_SOLVE_LOCKMORE)));
  ASSERT_NE(qi.lockControlsWindow, nullptr);
  EXPECT_EQ(Text(qi.lockControlsWindow), "Hard and Soft Lock Controls - Camera01");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(qi.lockControlsWindow, IDC_LOCK_FOV))) << "not a zoom lens";
  SendMessage(solver, WM_COMMAND, IDC_SOLVE_LOCKMORE, reinterpret_cast<LPARAM>(GetDlgItem(solver, IDC_SOLVE_LOCKMORE)));
  EXPECT_EQ(qi.lockControlsWindow, nullptr);
  // Lens mode 2 is the zoom lens, which enables the field of view lock when the window is opened
  // again.
  Quiet([&] { qi.SetInt(2, A_OBJ, cam.row, ObjF::LensMode); });
  ToggleLockControlsWindow(&qi);
  ASSERT_NE(qi.lockControlsWindow, nullptr);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(qi.lockControlsWindow, IDC_LOCK_FOV)));
  ToggleLockControlsWindow(&qi);
  EXPECT_EQ(qi.lockControlsWindow, nullptr);
}

TEST_F(LockControlsTest, ASavedPlacementMovesTheReopenedWindowKeepingItsSize) {
  // The helper gets the toggle and the address of the handle, so it can open and close the window
  // and follow the handle as it changes.
  ExpectReopensWherePlaced(ToggleLockControlsWindow, &qi.lockControlsWindow);
  if (qi.lockControlsWindow) DestroyWindow(qi.lockControlsWindow);
}

TEST(SolverPanelTables, RegistrationPutsTheThreeTipTablesFirstOnceAndTheOptionRows) {
  RegisterSolverPanelTables();
  // New tables go to the front of the list, so an unchanged head after the second call shows that
  // none was added.
  const ToolTipTable* head = TheToolTipTables;
  RegisterSolverPanelTables();
  EXPECT_EQ(TheToolTipTables, head) << "a second call adds nothing";
  std::vector<std::string> names;
  // Stops after three names, since other tables may follow in the shared list.
  for (const ToolTipTable* t = TheToolTipTables; t && names.size() < 3; t = t->next) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{"softlock", "filter", "solvepan"}));
  struct Count {
    const char* name;
    int rows;
  };
  for (const Count& c : {Count{"softlock", 44}, Count{"filter", 16}, Count{"solvepan", 24}}) {
    // Rows are summed over every table of the name and end at the row with id 0. A table linked
    // twice would double the sum, for example 88 instead of 44.
    int n = 0;
    for (const ToolTipTable* t = TheToolTipTables; t; t = t->next)
      if (std::strcmp(t->name, c.name) == 0)
        for (const ToolTipRow* r = t->rows; r->id; ++r) ++n;
    EXPECT_EQ(n, c.rows) << c.name;
  }
  int options = 0;
  for (const GuiTable* g = TheGuiTables; g; g = g->next)
    if (std::strcmp(g->name, "solveropts") == 0) options += g->count;
  EXPECT_EQ(options, kSolverOptionsRowCount);
}

}  // namespace
