// The stereo dominance change over a pair of cameras: a change within the
// same camera asks nothing, No and Cancel, and Yes moving the solver modes
// and a linked pair's constraints to the other eye.
#include "panels/stereodom.h"

#include "panels/tests/lensfixture.h"

namespace {

// Builds a left and a right camera whose trackers name each other as opposites, gives the left
// side the automatic solver mode, the locks, the seed flag and a lock position, then calls
// SetStereoDominance directly. Change answers the question box through the modal driver and leaves
// the number of boxes in `boxes`, so a silent change can be told from one that asked. The tests
// then read dominance, modes and locks back from the scene.
class StereoDominanceTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    qi.mainWindow = parent;
    Quiet([&] {
      right = qi.NewCamera().row;
      qi.SetInt(1, A_SHOT, 0, ShotF::StereoType);
      qi.SetInt(2, A_SHOT, 1, ShotF::StereoType);
      qi.SetInt(0, A_SHOT, 0, ShotF::Dominance);
      qi.SetInt(0, A_OBJ, cam.row, ObjF::SolverMode);  // Automatic
      qi.SetInt(6, A_OBJ, right, ObjF::SolverMode);    // Indirectly
      l = qi.CreateTracker(cam.row);
      r = qi.CreateTracker(right);
      qi.SetInt(r, A_TRACKER, l, TrkF::Opposite);
      qi.SetInt(l, A_TRACKER, r, TrkF::Opposite);
      // The two bits add up to 17, the number the tests look for on the left tracker before the
      // change and on the right one after it.
      qi.SetInt(1 | 16, A_TRACKER, l, TrkF::AxisLocks);  // X locked, pegged
      qi.SetInt(1, A_TRACKER, l, TrkF::IsSeed);
      const Vector at{1.5, 2, 3};
      qi.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, l, TrkF::LockPos);
    });
  }
  // The count starts at zero for each call, so it never includes an earlier question. `answer` is
  // captured by value because the driver stays installed after this function has returned.
  bool Change(int dominance, int answer) {
    boxes = 0;
    ModalDriver() = [&, answer](HWND, int) {
      ++boxes;
      EXPECT_TRUE(PressMessageBoxButton(answer));
    };
    bool done = false;
    Quiet([&] { done = SetStereoDominance(&qi, parent, 0, dominance); });
    return done;
  }
  int Dominance() { return qi.GetInt(A_SHOT, 0, ShotF::Dominance); }
  int Mode(int row) { return qi.GetInt(A_OBJ, row, ObjF::SolverMode); }
  int Locks(int t) { return qi.GetInt(A_TRACKER, t, TrkF::AxisLocks); }
  int right = -1, l = -1, r = -1;
};

TEST_F(StereoDominanceTest, TheSameCameraStaysDominantWithoutAQuestion) {
  EXPECT_TRUE(Change(2, IDYES));  // Left to Center-Left
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(Dominance(), 2);
  EXPECT_EQ(Mode(cam.row), 0);
}

TEST_F(StereoDominanceTest, NoChangesOnlyTheDominanceAndCancelNothing) {
  // Cancel comes first and leaves the dominance at 0, so the No that follows again starts from the
  // left camera.
  EXPECT_FALSE(Change(1, IDCANCEL));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(Dominance(), 0);
  EXPECT_TRUE(Change(1, IDNO));
  EXPECT_EQ(Dominance(), 1);
  EXPECT_EQ(Mode(cam.row), 0);
  EXPECT_EQ(Locks(l), 17);
}

TEST_F(StereoDominanceTest, FlipFlopMovesModesLocksAndSeedToThePartner) {
  EXPECT_TRUE(Change(1, IDYES));
  EXPECT_EQ(Dominance(), 1);
  EXPECT_EQ(Mode(cam.row), 6);
  EXPECT_EQ(Mode(right), 0);
  // Only the low five bits are compared: 17 is 1 + 16, and both lie inside the mask 31. Higher
  // bits of the word are left open.
  EXPECT_EQ(Locks(r) & 31, 17);
  EXPECT_EQ(qi.GetInt(A_TRACKER, r, TrkF::IsSeed), 1);
  Vector at{};
  qi.Get(DT_VECTOR, &at, sizeof at, A_TRACKER, r, TrkF::LockPos);
  EXPECT_EQ(at.x, 1.5);
  EXPECT_EQ(at.z, 3);
  EXPECT_EQ(Locks(l) & 31, 0) << "the left tracker is free";
  EXPECT_EQ(qi.GetInt(A_TRACKER, l, TrkF::IsSeed), 0);
  EXPECT_EQ(qi.GetInt(A_TRACKER, l, TrkF::Opposite), r) << "still partners";
  EXPECT_EQ(qi.GetInt(A_TRACKER, r, TrkF::Opposite), l);
}

}  // namespace
