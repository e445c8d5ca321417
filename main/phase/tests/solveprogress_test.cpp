// The solve's progress as the solver dialog shows it: the bar and the
// scene's progress fraction move together and never back while a solve
// runs, end full when every frame and point took part, and fall back to 0
// when the solve ends, also when it is stopped part way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "phase/solvescene.h"
#include "phase/tests/genshots.h"
#include "platform/controls.h"
#include "platform/tests/wintest.h"
#include "solver/hwire.h"
#include "solver/nail.h"
#include "solver/solveprogress.h"

namespace {

class SolveProgress : public WindowTest {
 protected:
  // Solves a generated shot with a stand-in dialog holding a recording
  // progress bar; stopAtPass > 0 asks for the stop when that pass begins.
  void Solve(int stopAtPass) {
    CrankScene s;
    s.scene.batchJob = 1;
    Shot shot;
    shot.frames = 24;
    shot.points = 40;
    MakeShot(s, shot, 7);
    ResetJiggleRandom();
    ResetNailRandom();
    HWND dialog = Top();
    HWND bar = Child(dialog, 0, 0, 100, 14, WS_CHILD | WS_VISIBLE, "QmTest", kSolverProgressBarId);
    ASSERT_NE(bar, nullptr);
    QilI* qi = &s.scene;
    // What the bar is told, with the scene's fraction at that moment.
    Override() = [this, bar, qi](HWND w, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
      if (w != bar || msg != PBM_SETPOS) return false;
      positions.push_back(static_cast<int>(wParam));
      fractions.push_back(qi->solveProgress.load());
      *r = 0;
      return true;
    };
    int passes = 0;
    s.scene.outputListener = [&](const char* line) {
      if (std::string(line).rfind("Beginning optimization", 0) == 0 && ++passes == stopAtPass)
        qi->solveStop = 2;
    };
    s.scene.solverDialog = dialog;
    result = SolveScene(qi);
    s.scene.solverDialog = nullptr;
    Override() = nullptr;
    passesSeen = passes;
    endFraction = qi->solveProgress.load();
  }
  std::vector<int> positions;
  std::vector<float> fractions;
  int result = -1, passesSeen = 0;
  float endFraction = -1;
};

void ExpectRisingThenZero(const std::vector<int>& positions, const std::vector<float>& fractions) {
  ASSERT_GE(positions.size(), 2u);
  EXPECT_EQ(positions.back(), 0);  // the solve's end clears the bar
  EXPECT_EQ(fractions.back(), 0.0f);
  for (size_t i = 0; i + 1 < positions.size(); ++i) {
    EXPECT_GT(positions[i], 0) << i;
    EXPECT_LE(positions[i], 100) << i;
    if (i > 0) {
      EXPECT_GE(positions[i], positions[i - 1]) << i;
    }
    EXPECT_EQ(positions[i], std::lround(fractions[i] * 100.0)) << i;
  }
}

TEST_F(SolveProgress, RisesPassByPassToFullAndClearsAtTheEnd) {
  Solve(0);
  EXPECT_EQ(result, 1);
  ExpectRisingThenZero(positions, fractions);
  ASSERT_GE(positions.size(), 3u) << "more than one pass was shown";
  EXPECT_EQ(positions[positions.size() - 2], 100);
  EXPECT_EQ(endFraction, 0.0f);
}

TEST_F(SolveProgress, AStoppedSolveClearsTheBarAndTheFraction) {
  Solve(1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(passesSeen, 1) << "the stop ends the solve at the pass it met";
  ExpectRisingThenZero(positions, fractions);
  EXPECT_LT(positions[positions.size() - 2], 100);
  EXPECT_EQ(endFraction, 0.0f);
}

}  // namespace
