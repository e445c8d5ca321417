/*
 * Checks the state that constructing an ErraticDetector leaves behind, using a fake two-shot
 * scene. The constructor goes from the object to its shot row, then reads that shot's image size,
 * VR mode, aspect and frame range, and fills in the default settings and its own random generator.
 * Most tests build a scene with MakeScene, adjust it, call Publish() and only then construct the
 * detector. The last tests cover set-ups that fail: an exception from the image set and a shot row
 * outside the image table.
 */
#include "core/erratic.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/tests/erratic_fake.h"
#include "platform/dlghook.h"

namespace {

// Two shots, three objects: objects 0 and 2 on shot 1, object 1 on shot 0.
FakeErraticScene MakeScene(FakeErraticShot shot0, FakeErraticShot shot1) {
  FakeErraticScene scene;
  scene.objectShot = {1, 0, 1};
  scene.shots = {shot0, shot1};
  scene.images.resize(2);
  // The two sizes differ, so reading the wrong shot's image set shows up in width and height.
  scene.images[0].width = 640;
  scene.images[0].height = 480;
  scene.images[1].width = 1280;
  scene.images[1].height = 720;
  // Returned unpublished, because Publish() stores the address of the scene's own log in each
  // image set. It has to run on the caller's object, after the last change to the images; a move
  // on return could leave that address dangling.
  return scene;
}

TEST(ErraticDetector, ReadsTheObjectsShot) {
  const struct Case {
    const char* name;
    int object;
    FakeErraticShot shot;  // placed at the object's shot row
    bool hasSource;
    // isVR follows the lowest bit of vrmode: 2 gives 0, while 1 and 7 give 1 and make both aspects
    // 1.0 whatever the shot stores.
    int shotRow, width, height, isVR;
    double aspect, invAspect;
  } kCases[] = {
      {"plain aspect 2", 1, {2.0, 10, 90, 0}, true, 0, 640, 480, 0, 2.0, 0.5},
      {"plain aspect 4:3", 0, {4.0 / 3.0, -5, 300, 0}, true, 1, 1280, 720, 0, 4.0 / 3.0, 0.75},
      {"vrmode bit 1 only is not VR", 2, {4.0, 0, 0, 2}, true, 1, 1280, 720, 0, 4.0, 0.25},
      {"360VR ignores the stored aspect", 0, {2.0, 1, 240, 1}, true, 1, 1280, 720, 1, 1.0, 1.0},
      {"360VR with other bits", 1, {1.777, 1, 24, 7}, true, 0, 640, 480, 1, 1.0, 1.0},
      {"no image source", 1, {1.5, 1001, 1100, 0}, false, 0, 1920, 1080, 0, 1.5, 1.0 / 1.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The shot the object is not on gets values no case expects, so a read from the wrong row
    // fails the comparisons.
    FakeErraticShot other{3.0, 7, 8, 0};
    FakeErraticScene scene = c.shotRow == 0 ? MakeScene(c.shot, other) : MakeScene(other, c.shot);
    // Without a source the fake reports 1920 by 1080, whatever width and height MakeScene gave it.
    scene.images[c.shotRow].hasSource = c.hasSource;
    scene.Publish();
    ErraticDetector d(&scene, &c.object);
    EXPECT_EQ(d.scene, &scene);
    EXPECT_EQ(d.object, c.object);
    EXPECT_EQ(d.shot, c.shotRow);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.isVR, c.isVR);
    EXPECT_EQ(d.aspect, c.aspect);
    // Exact comparison works for 4:3 too: 1 / (4.0 / 3.0) rounds to exactly 0.75 in double.
    EXPECT_EQ(d.invAspect, c.invAspect);
    // The range is taken over unclamped: a start of -5 stays -5.
    EXPECT_EQ(d.firstFrame, c.shot.start);
    EXPECT_EQ(d.lastFrame, c.shot.stop);
  }
}

// What is read, with which type, length and path, and in which order; a
// 360VR shot's aspect is not read at all.
TEST(ErraticDetector, ReadSequence) {
  const struct Case {
    int vrmode;
    // Entries are in the fake's log format. "int 3,2,2,-1" asks for the shot of object 2, which is
    // 1, so the later paths have 1 as their second number. "get 4 8" is a read of type 4 and
    // length 8, the double aspect.
    std::vector<std::string> reads;
  } kCases[] = {
      {0,
       {"int 3,2,2,-1", "width", "height", "int 1,1,118,-1", "get 4 8 1,1,1,-1", "int 1,1,2,-1",
        "int 1,1,3,-1"}},
      {1, {"int 3,2,2,-1", "width", "height", "int 1,1,118,-1", "int 1,1,2,-1", "int 1,1,3,-1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vrmode);
    FakeErraticScene scene = MakeScene({}, {2.0, 1, 50, c.vrmode});
    scene.Publish();
    const int object = 2;
    ErraticDetector d(&scene, &object);
    EXPECT_EQ(scene.log, c.reads);
  }
}

TEST(ErraticDetector, DefaultSettings) {
  FakeErraticScene scene = MakeScene({1.0, 3, 400, 0}, {});
  scene.Publish();
  const int object = 1;
  ErraticDetector d(&scene, &object);
  // The whole start..stop range of the shot.
  EXPECT_EQ(d.firstFrame, 3);
  EXPECT_EQ(d.lastFrame, 400);
  const struct {
    const char* name;
    // Everything is compared exactly as double. The 0.02 would not match if the field were a
    // float, since the nearest float is a different number.
    double got, want;
  } kSettings[] = {
      {"step", double(d.step), 5},
      {"deadzone", double(d.deadzone), 3},
      {"ksize", double(d.ksize), 12},
      {"kcount", double(d.kcount), 20},
      {"badkernels", d.badkernels, 0.5},
      {"accur", d.accur, 1.0},
      {"badhpix", d.badhpix, 8.0},
      {"reservedX", d.reservedX, 0.5},
      {"repeatChance", d.repeatChance, 0.02},
      {"vrViewAngle", d.vrViewAngle, 100.0},
      {"jobsPerThread", d.jobsPerThread, 24.0},
      {"showSelections", double(d.showSelections), 0},
      {"watchTracker", double(d.watchTracker), -1},
  };
  for (const auto& s : kSettings) EXPECT_EQ(s.got, s.want) << s.name;
}

// Both strings and every list empty, the four arrays null, the totals 0:
// the set-up leaves everything for the run to size.
TEST(ErraticDetector, NothingAllocated) {
  FakeErraticScene scene = MakeScene({}, {});
  scene.Publish();
  const int object = 0;
  ErraticDetector d(&scene, &object);
  EXPECT_TRUE(d.report.IsEmpty());
  EXPECT_TRUE(d.watchName.IsEmpty());
  EXPECT_TRUE(d.report.IsInline());
  EXPECT_TRUE(d.watchName.IsInline());
  const struct {
    const char* name;
    int count, capacity;
  } kLists[] = {
      {"partnerCounts", d.partnerCounts.Count(), d.partnerCounts.Capacity()},
      {"trackers", d.trackers.Count(), d.trackers.Capacity()},
      {"histogram", d.histogram.Count(), d.histogram.Capacity()},
      {"joblist", d.joblist.Count(), d.joblist.Capacity()},
      {"spareJobs", d.spareJobs.Count(), d.spareJobs.Capacity()},
      {"cumulus", d.cumulus.Count(), d.cumulus.Capacity()},
      {"spareTallies", d.spareTallies.Count(), d.spareTallies.Capacity()},
  };
  for (const auto& l : kLists) {
    EXPECT_EQ(l.count, 0) << l.name;
    // A list that had reserved room and stayed empty would pass the count check; capacity 0 shows
    // it holds no room either.
    EXPECT_EQ(l.capacity, 0) << l.name;
  }
  EXPECT_EQ(d.valid, nullptr);
  EXPECT_EQ(d.coords, nullptr);
  EXPECT_EQ(d.validCopy, nullptr);
  EXPECT_EQ(d.dirs, nullptr);
  EXPECT_EQ(d.usableKernels, 0);
  EXPECT_EQ(d.badKernels, 0);
  EXPECT_EQ(d.travelSum, 0);
  EXPECT_EQ(d.pairCount, 0);
}

// The generator starts as the program-wide one does: s2 the default seed,
// 40 steps of generator 1 from it with the last 32 in slots 31 down to 0,
// s1 the second fixed seed, the last output table[0].
TEST(ErraticDetector, GeneratorStartsAsTheProgramWideOne) {
  FakeErraticScene scene = MakeScene({}, {});
  scene.Publish();
  const int object = 0;
  ErraticDetector d(&scene, &object);

  int32_t a = kShuffledRandomDefaultSeed;
  int32_t table[SHUFFLE];
  // These eight outputs are dropped. The loop below fills the table from the top slot down, so
  // table[0] gets the final output, which y must equal.
  for (int i = 0; i < 8; ++i) a = ShuffledRandomStep1(a);
  for (int slot = SHUFFLE - 1; slot >= 0; --slot) table[slot] = a = ShuffledRandomStep1(a);
  EXPECT_EQ(d.random.s2, kShuffledRandomDefaultSeed);
  EXPECT_EQ(d.random.s1, kShuffledRandomProgramSeed);
  EXPECT_EQ(d.random.y, table[0]);
  for (int slot = 0; slot < SHUFFLE; ++slot) EXPECT_EQ(d.random.table[slot], table[slot]) << slot;

  const RRand48 start = ShuffledRandomProgramStart();
  // Comparing the whole struct byte for byte also covers any field not checked above.
  EXPECT_EQ(std::memcmp(&d.random, &start, sizeof start), 0);
}

// Two detectors on the same scene draw the same kernels, and drawing from
// one leaves the other and the program-wide generator alone.
TEST(ErraticDetector, TwoSetUpsDrawTheSameSequence) {
  FakeErraticScene scene = MakeScene({}, {});
  scene.Publish();
  const int objA = 0, objB = 1;
  // Copied before either detector exists, so the comparison at the end covers both constructions
  // as well as the draws.
  const RRand48 global = TheShuffledRandom;
  ErraticDetector first(&scene, &objA);
  std::vector<int32_t> drawn;
  for (int i = 0; i < 500; ++i) drawn.push_back(ShuffledRandom(&first.random));
  // Built only after the first has drawn 500 numbers; if the two shared a state, this one would
  // start further along the sequence.
  ErraticDetector second(&scene, &objB);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(ShuffledRandom(&second.random), drawn[i]) << i;
  EXPECT_EQ(std::memcmp(&TheShuffledRandom, &global, sizeof global), 0);
}

TEST(ErraticDetector, ExceptionFromTheShotPassesOn) {
  FakeErraticScene scene = MakeScene({}, {});
  // Object 0 is on shot 1, so it is this image set whose height read throws, inside the
  // constructor.
  scene.images[1].throwOnHeight = true;
  scene.Publish();
  const int object = 0;
  EXPECT_THROW(ErraticDetector(&scene, &object), std::runtime_error);
}

// Chooses its answer from the template number alone: 7 for 145 and 1 for any other.
int AnswerAssertDialog(int templateId, const char*, const char*) {
  return templateId == 145 ? 7 : 1;
}

// An object whose shot row has no image set: the table index asserts before
// the lookup.
TEST(ErraticDetectorDeathTest, ShotWithoutImageSetAsserts) {
  // Set before EXPECT_EXIT so that the hook is already in place in the child process that hits the
  // assert.
  SetDialogAnswerHook(AnswerAssertDialog);
  // The rows are one past the end, negative, and the first row of an empty table. Cast to
  // unsigned, -1 becomes 4294967295, so the single comparison with the count catches it as well.
  const struct Case {
    int shotRow;
    int imageSets;
  } kCases[] = {{2, 2}, {-1, 2}, {0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shotRow);
    // The scene is given no shots, so reading a shot field first would throw from shots.at()
    // instead of ending in SIGILL. The pattern is a regular expression matched against the child's
    // error output, hence the escaped parentheses.
    EXPECT_EXIT(
        {
          FakeErraticScene scene;
          scene.objectShot = {c.shotRow};
          scene.images.resize(c.imageSets);
          scene.Publish();
          const int object = 0;
          ErraticDetector d(&scene, &object);
        },
        testing::KilledBySignal(SIGILL), "\\(unsigned int\\)idx < \\(unsigned int\\)cnt");
  }
}

}  // namespace
