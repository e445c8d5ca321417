// Timecodes and the reconciliation of old and new shot images.
#include "scene/shots/shottiming.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

TEST(TimecodeTest, FramesOfTimecodes) {
  struct Case {
    const char* text;
    double rate;
    bool ok;
    int frame;
  } cases[] = {
      {"01:00:00;00", 29.97, true, 107892},  // drop frame
      {"00:01:00;02", 29.97, true, 1800},
      {"01:00:00:00", 25, true, 90000},
      {"00:00:01:05", 24, true, 29},
      {"01:00:00", 25, false, 0},
      {"aa:00:00:00", 25, false, 0},
      {"01:00:00:00x", 25, false, 0},
      {"99999999999999999999:00:00:00", 25, false, 0},  // saturates, then too large
      {"00:00:00:2147483647", 25, true, 2147483647},     // the last frame an int holds
      {"00:00:00:2147483648", 25, true, 2147483647},     // one more saturates there
      {"00:00:00:99999999999", 25, true, 2147483647},
      {"-01:00:00:00", 25, false, 0},                    // negative: no timecode
  };
  for (const Case& c : cases) {
    int f = -1;
    EXPECT_EQ(TimecodeToFrame(c.text, c.rate, &f), c.ok) << c.text;
    EXPECT_EQ(f, c.frame) << c.text;
  }
}

ShotTiming Timing(int first, int frames, int start, int stop) {
  ShotTiming t;
  t.hasFrameFiles = 1;
  t.firstNumber = first;
  t.frames = frames;
  t.start = start;
  t.stop = stop;
  t.rate = 24;
  return t;
}

TEST(ReconcileTest, FrameNumberCases) {
  struct Case {
    ShotTiming o, n;
    int result, shift, start, stop;
  } cases[] = {
      // 10 frames added at the beginning, whole range: settled, all frames.
      {Timing(1001, 100, 0, 99), Timing(991, 110, 0, 109), 2, 10, 0, 109},
      // The same with the range 20..80: both ends fall inside.
      {Timing(1001, 100, 20, 80), Timing(991, 110, 0, 109), 1, 10, 30, 90},
      // Lined up and longer: the end at the last frame follows the new end.
      {Timing(1001, 100, 0, 99), Timing(1001, 120, 0, 119), 2, 0, 0, 119},
      {Timing(1001, 100, 0, 80), Timing(1001, 120, 0, 119), 1, 0, 0, 80},
      // Identical images: nothing to do.
      {Timing(1001, 100, 5, 60), Timing(1001, 100, 0, 99), 2, 0, 5, 60},
      // No overlap.
      {Timing(1001, 100, 0, 99), Timing(2001, 100, 0, 99), -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TimingPlan plan;
    PlanShotTiming(c.o, c.n, 1, 0, &plan);
    EXPECT_EQ(plan.result, c.result) << c.n.firstNumber << " " << c.o.stop;
    if (plan.result > 0) {
      EXPECT_EQ(plan.shift, c.shift);
      EXPECT_EQ(plan.start, c.start);
      EXPECT_EQ(plan.stop, c.stop);
    }
  }
  TimingPlan plan;
  PlanShotTiming(Timing(1001, 100, 20, 80), Timing(991, 110, 0, 109), 1, 0, &plan);
  EXPECT_NE(std::string(plan.message.Text()).find("The old Start Frame falls inside"), std::string::npos);
  EXPECT_EQ(std::string(plan.message.Text()).rfind("Based on the frame numbers, the new shot has 10 frames added at "
                                                    "the beginning, and 0 frames added at the end.", 0),
            0u);
}

TEST(ReconcileTest, NotApplicableWithoutMatchingOrTimecodes) {
  TimingPlan plan;
  PlanShotTiming(Timing(1001, 100, 0, 99), Timing(991, 110, 0, 109), 0, 0, &plan);
  EXPECT_EQ(plan.result, 0);
  PlanShotTiming(Timing(1001, 100, 0, 99), Timing(991, 110, 0, 109), 1, 1, &plan);
  EXPECT_EQ(plan.result, 0);
}

int gAnswer = IDOK;
// The range the views were last refitted to, and that range when the
// question was asked.
std::pair<int, int> gRefitRange{-1, -1}, gRangeAsked{-1, -1};
int AnswerBox(int templateId, const char*, const char*) {
  if (templateId != -1) return kNoAnswer;
  gRangeAsked = gRefitRange;
  return gAnswer;
}

// OK applies the plan as one step; Cancel keeps only the proposed shift.
// The question is asked over views refitted to the proposed range, and a
// Cancel refits them to the old one.
TEST(ReconcileTest, OkAppliesAndCancelOnlyProposesTheShift) {
  InstallShotImages(kShotImagesOfShots);
  DialogAnswerHook previous = SetDialogAnswerHook(AnswerBox);
  RefitShotViewsHook = [](QilI* scene) {
    gRefitRange = {scene->GetInt(A_SHOT, 0, ShotF::Start), scene->GetInt(A_SHOT, 0, ShotF::Stop)};
  };
  for (int answer : {IDOK, IDCANCEL}) {
    QilI scene(1);
    NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(1, A_SHOT, 0, ShotF::MatchFrameNumbers);
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(20, A_SHOT, 0, ShotF::Start);
    scene.SetInt(80, A_SHOT, 0, ShotF::Stop);
    scene.Accept("shot");
    gAnswer = answer;
    int steps = scene.undoable.Count(), shift = 0;
    int result =
        ReconcileShotTiming(&scene, 0, nullptr, Timing(1001, 100, 20, 80), Timing(991, 110, 0, 109), &shift, 0);
    EXPECT_EQ(scene.holding, 0);
    EXPECT_EQ(gRangeAsked, std::make_pair(30, 90));
    if (answer == IDOK) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Start), 30);
      EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Stop), 90);
      EXPECT_EQ(scene.undoable.Count(), steps + 1);
      EXPECT_EQ(shift, 0);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(shift, 10);
      EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Start), 20);
      EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Stop), 80);
      EXPECT_EQ(scene.undoable.Count(), steps);
      EXPECT_EQ(gRefitRange, std::make_pair(20, 80));
    }
  }
  RefitShotViewsHook = nullptr;
  SetDialogAnswerHook(previous);
}

}  // namespace
