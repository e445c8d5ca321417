// The Crank's shared routines on a Crank the fixture fills: decibel
// weights, the two angle forms, poses at a solve frame, the snapshot, stereo
// spans and identiFOV activation, hold-span averaging, filler trackers and
// the tracker order.
#include "solver/crank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "solver/tests/crankfixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The expected pairs follow 10^((db - 60) / 20): 80 gives 10^1 and 40 gives 10^-1. A value of 0
// stands outside that rule, which would make it 0.001; it has to come out as exactly 0, and other
// tests rely on that to mean no soft weight.
TEST(CrankWeights, DecibelsBecomeFactors) {
  struct Case {
    double db, factor;
  } cases[] = {{60, 1}, {80, 10}, {0, 0}, {40, 0.1}, {100, 100}};
  // The tolerance scales with the factor, so the 0 row gets a tolerance of 0 and passes only on an
  // exact zero.
  for (const Case& c : cases) EXPECT_NEAR(DecibelWeight(c.db), c.factor, 1e-12 * c.factor) << c.db;
  EXPECT_EQ(DecibelWeight(60), 1.0);
  EXPECT_EQ(DecibelWeight(0), 0.0);
}

// Multiplies a row-major 3x3 matrix by a column vector. `out` must not be the same array as `v`,
// because out[0] is written before the later rows read v[0].
void Apply(const double* r, const double* v, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2];
}

// Form 0 is the camera form, whose matrix takes world offsets into camera axes. One component per
// vector is enough here: a rotation keeps the length of 1, so a z of -1 leaves next to nothing for
// x and y.
TEST(CrankAngles, CameraAtZeroLooksAlongWorldYWithZUp) {
  const double zero[3] = {0, 0, 0};
  double r[9];
  RotationFromAngles(r, zero, 0);
  // rot maps a world offset into camera coordinates: ahead (+y) is -z, up (+z) is +y.
  const double ahead[3] = {0, 1, 0}, up[3] = {0, 0, 1};
  double a[3], u[3];
  Apply(r, ahead, a);
  Apply(r, up, u);
  EXPECT_NEAR(a[2], -1, 1e-15);
  EXPECT_NEAR(u[1], 1, 1e-15);
}

// Goes from angles to a matrix and back in both forms. The angles are kept inside half a turn, and
// the first one inside a quarter turn (at most 1.2), because a triple outside the range that the
// extraction returns would give the same matrix but different numbers.
TEST(CrankAngles, RoundTripBothForms) {
  const double cases[][3] = {{0.3, -1.2, 0.4}, {-0.7, 2.9, -0.2}, {1.2, 0.1, 3.0}, {0, 0, 0}};
  for (int form = 0; form < 2; ++form)
    for (const auto& a : cases) {
      double r[9], back[3], r2[9];
      RotationFromAngles(r, a, form);
      AnglesFromRotation(back, r, form);
      RotationFromAngles(r2, back, form);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], a[i], 1e-12) << form << " " << i;
      // Comparing the rebuilt matrix checks the rotation itself, whichever angle triple was
      // returned for it.
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(r2[i], r[i], 1e-12);
    }
}

TEST(CrankAngles, MovingObjectIsPanAboutZAfterTilt) {
  // Pan alone turns the x axis towards y about the vertical.
  const double pan[3] = {0, kPi / 2, 0};
  double r[9], x[3];
  RotationFromAngles(r, pan, 1);
  const double ex[3] = {1, 0, 0};
  // Applying the matrix to the x unit vector reads out its first column, (cos pan, sin pan, 0).
  // With a pan of a quarter turn that is (0, 1, 0), apart from the rounding of cos(kPi / 2), hence
  // the tolerance.
  Apply(r, ex, x);
  EXPECT_NEAR(x[0], 0, 1e-15);
  EXPECT_NEAR(x[1], 1, 1e-15);
  EXPECT_NEAR(x[2], 0, 1e-15);
}

// Compares element by element with one absolute tolerance, which therefore bounds both the
// unitless matrix entries and the position in world units.
bool SameXform(const CrankXform& a, const CrankXform& b, double tol) {
  for (int i = 0; i < 9; ++i)
    if (std::fabs(a.rot[i] - b.rot[i]) > tol) return false;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a.pos[i] - b.pos[i]) > tol) return false;
  return true;
}

// Builds an object-to-world pose from angles in the order tilt, pan, roll. It uses form 1 for
// cameras too: the turn into the camera's world-to-camera storage happens later, in SetPose.
CrankXform Pose(double tilt, double pan, double roll, double x, double y, double z) {
  CrankXform p;
  const double a[3] = {tilt, pan, roll};
  RotationFromAngles(p.rot, a, 1);
  p.pos[0] = x, p.pos[1] = y, p.pos[2] = z;
  return p;
}

// Sets a pose through SetPose and reads it back through GetWorldXform for the three kinds, then
// looks at the stored numbers to show that each kind keeps its pose in its own terms.
TEST(CrankPoses, SetPoseThenWorldXformForEveryKind) {
  CrankFixture fx;
  const int cam = fx.AddCamera(3);
  const int onCam = fx.AddObject(cam, OBJ_ON_CAM);
  const int inWorld = fx.AddObject(cam, OBJ_IN_WLD);
  // The fixture gives objects no angle array, so one is added by hand: 3 angles for each of 3
  // frames. The check at the end of the test needs SetPose to fill it.
  fx.crank.objTracks[onCam]->ang = static_cast<double*>(calloc(9, sizeof(double)));
  // The camera must have its pose at frame 1 before the camera-relative object gets one, since
  // that object's world pose is converted through the camera's pose at the same frame.
  fx.SetWorldPose(cam, 1, Pose(0.2, 0.5, -0.1, 1, -2, 3));
  const CrankXform w = Pose(-0.4, 1.1, 0.3, 5, 6, -7);
  for (int obj : {cam, onCam, inWorld}) {
    fx.SetWorldPose(obj, 1, obj == cam ? Pose(0.2, 0.5, -0.1, 1, -2, 3) : w);
    CrankXform got;
    fx.crank.objTracks[obj]->GetWorldXform(&got, 1);
    EXPECT_TRUE(SameXform(got, obj == cam ? Pose(0.2, 0.5, -0.1, 1, -2, 3) : w, 1e-12)) << obj;
  }
  // The camera stores the transpose (world to camera); the camera-relative
  // object stores its pose in camera terms, the world object as given.
  const CrankObject* c = fx.crank.objTracks[cam];
  const CrankXform cw = Pose(0.2, 0.5, -0.1, 1, -2, 3);
  // Frame 1 starts at element 9, so this is row 0, column 1 of the stored matrix. It equals row 1,
  // column 0 (element 3) of the world pose, which shows the transpose.
  EXPECT_NEAR(c->rot[9 + 1], cw.rot[3], 1e-15);
  EXPECT_EQ(std::memcmp(fx.crank.objTracks[inWorld]->rot + 9, w.rot, sizeof w.rot), 0);
  // pos[3] is x at frame 1. It must differ from the world x of 5; if they agreed, the pose would
  // have been stored without conversion to camera terms.
  EXPECT_FALSE(std::fabs(fx.crank.objTracks[onCam]->pos[3] - w.pos[0]) < 1e-9);
  // Angles follow the stored matrix.
  const CrankObject* o = fx.crank.objTracks[onCam];
  double r[9];
  RotationFromAngles(r, o->ang + 3, 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], o->rot[9 + i], 1e-12);
}

// UseWorldLocks changes how a camera-relative object stores its poses without moving it in the
// world. The test compares the world pose before and after, and checks the angle arrays that the
// call creates.
TEST(CrankPoses, WorldLocksKeepTheWorldPoseInWorldForm) {
  CrankFixture fx;
  const int cam = fx.AddCamera(3);
  const int obj = fx.AddObject(cam, OBJ_ON_CAM);
  // AddObject has already copied the camera's former posScale, so the object does not see this 4
  // yet. Finding 4 on the object later shows that UseWorldLocks took it from the camera.
  fx.crank.objTracks[cam]->posScale = 4;
  const CrankXform w = Pose(-0.4, 1.1, 0.3, 5, 6, -7);
  for (int j = 0; j < 3; ++j) fx.SetWorldPose(cam, j, Pose(0.2, 0.5 * j, -0.1, 1, -2, 3));
  fx.SetWorldPose(obj, 1, w);
  CrankObject* o = fx.crank.objTracks[obj];
  ASSERT_EQ(o->ang, nullptr);
  o->UseWorldLocks();
  EXPECT_EQ(o->worldLocked, 1);
  EXPECT_EQ(o->kind, OBJ_IN_WLD);
  EXPECT_EQ(o->posScale, 4.0);
  CrankXform got;
  o->GetWorldXform(&got, 1);
  // The kind is now OBJ_IN_WLD, so the same world pose can only come back if the stored matrix and
  // position were rewritten from camera terms into world terms.
  EXPECT_TRUE(SameXform(got, w, 1e-12));
  ASSERT_NE(o->ang, nullptr);
  ASSERT_NE(o->angSaved, nullptr);
  double r[9];
  RotationFromAngles(r, o->ang + 3, 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], w.rot[i], 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(o->ang[i], 0.0);  // frame 0 had no pose
  // A camera keeps its form and gains angle storage.
  CrankObject* c = fx.crank.objTracks[cam];
  c->UseWorldLocks();
  EXPECT_EQ(c->kind, OBJ_IS_CAM);
  ASSERT_NE(c->ang, nullptr);
  // Cameras use angle form 0. Frame 2 has its angles at offset 6 and its matrix at offset 18.
  RotationFromAngles(r, c->ang + 6, 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], c->rot[18 + i], 1e-12);
  c->GetWorldXform(&got, 2);
  EXPECT_TRUE(SameXform(got, Pose(0.2, 1.0, -0.1, 1, -2, 3), 1e-12));
}

// Every value a step changes, filled with distinct numbers.
void Scramble(CrankFixture& fx, double seed) {
  double v = seed;
  // A repeatable sequence: the same seed gives the same numbers, and fmod keeps them below 97.
  // From 0.5 the first value is 0.5 * 1.618... + 0.1234567, about 0.9325.
  auto next = [&v] { return v = std::fmod(v * 1.61803398875 + 0.1234567, 97.0); };
  for (CrankCamera* cam : fx.crank.lensTracks) {
    cam->focal = next();
    cam->rollShutter = next();
    cam->lens.quad = next();
    cam->lens.adv[7] = next();
    for (int j = 0; j < cam->nframe; ++j) cam->zoom[j] = next();
    for (LensChannel* c : cam->advChans) {
      for (int k = 0; k < c->keyCount; ++k) c->keys[k].value = next();
      // Only channels solved frame by frame have this array; for a keyed channel the pointer is
      // null.
      if (c->perFrame)
        for (int j = 0; j < c->frameCount; ++j) c->perFrame[j].value = next();
    }
  }
  for (CrankObject* o : fx.crank.objTracks) {
    for (int i = 0; i < 9 * o->nframe; ++i) o->rot[i] = next();
    for (int i = 0; i < 3 * o->nframe; ++i) o->pos[i] = next();
    for (CrankTracker* t : o->trk)
      for (double& p : t->pos) p = next();
    for (HoldSpan* h : o->holdSpans)
      for (double& p : h->pos) p = next();
  }
}

// Flattens the values Scramble writes into one vector, visiting cameras and objects in a fixed
// order so that two calls can be compared element by element. A value added to Scramble has to be
// added here as well, or its loss in a restore would go unnoticed.
std::vector<double> State(CrankFixture& fx) {
  std::vector<double> s;
  for (CrankCamera* cam : fx.crank.lensTracks) {
    s.push_back(cam->focal);
    s.push_back(cam->rollShutter);
    // Reads the whole lens record as a run of doubles. That works only while quad is its first
    // member and it holds nothing but doubles.
    const double* lb = &cam->lens.quad;
    s.insert(s.end(), lb, lb + sizeof cam->lens / sizeof(double));
    s.insert(s.end(), cam->zoom, cam->zoom + cam->nframe);
    for (LensChannel* c : cam->advChans) {
      for (int k = 0; k < c->keyCount; ++k) s.push_back(c->keys[k].value);
      if (c->perFrame)
        for (int j = 0; j < c->frameCount; ++j) s.push_back(c->perFrame[j].value);
    }
  }
  for (CrankObject* o : fx.crank.objTracks) {
    s.insert(s.end(), o->rot, o->rot + 9 * o->nframe);
    s.insert(s.end(), o->pos, o->pos + 3 * o->nframe);
    for (CrankTracker* t : o->trk) s.insert(s.end(), t->pos, t->pos + 3);
    for (HoldSpan* h : o->holdSpans) s.insert(s.end(), h->pos, h->pos + 3);
  }
  return s;
}

// One call on the camera has to cover its lens, its channels and every object on it, with their
// trackers and hold spans. The setup therefore includes a moving object, a keyed channel, a
// per-frame channel and a span.
TEST(CrankSnapshot, SavePerturbRestoreIsBitIdentical) {
  CrankFixture fx;
  const int cam = fx.AddCamera(6);
  const int obj = fx.AddObject(cam, OBJ_IN_WLD);
  const double p[3] = {1, 2, 3};
  fx.AddTracker(cam, p);
  fx.AddTracker(obj, p);
  const int kf[2] = {0, 4};
  const double kv[2] = {0.1, 0.2};
  fx.AddLensChannel(cam, 0, ALPMODE_KEYS, kf, kv, 2);
  fx.AddLensChannel(cam, 1, ALPMODE_PERFRAME, kf, kv, 1);
  HoldSpan* h = new HoldSpan;
  h->owner = fx.crank.objTracks[obj];
  fx.crank.objTracks[obj]->holdSpans.Add(h);

  // Scrambling before the save replaces the fixture's regular starting values, so a restore that
  // merely reset things to defaults would fail.
  Scramble(fx, 0.5);
  const std::vector<double> before = State(fx);
  CrankCamera* c = fx.crank.lensTracks[0];
  c->SaveSolution();
  Scramble(fx, 7.25);
  // Shows that the second scramble really changed the state; without this, a restore that did
  // nothing could pass.
  ASSERT_NE(State(fx), before);
  c->RestoreSolution();
  const std::vector<double> after = State(fx);
  ASSERT_EQ(after.size(), before.size());
  // Compares bits rather than values, so even 0.0 against -0.0 counts as a difference. The sizes
  // are asserted first to keep memcmp inside both vectors.
  EXPECT_EQ(std::memcmp(after.data(), before.data(), sizeof(double) * after.size()), 0);
}

TEST(CrankSnapshot, IgnoredObjectsAreLeftOut) {
  CrankFixture fx;
  const int cam = fx.AddCamera(2);
  const int obj = fx.AddObject(cam);
  CrankObject* o = fx.crank.objTracks[obj];
  o->ignore = 1;
  o->pos[0] = 4;
  fx.crank.lensTracks[0]->SaveSolution();
  o->pos[0] = 5;
  fx.crank.lensTracks[0]->RestoreSolution();
  // 5 was written after the save. Finding 4 here would mean the ignored object had been saved and
  // restored along with the camera.
  EXPECT_EQ(o->pos[0], 5);
}

// MakeFlagSpans turns runs of frames that carry a flag into spans and returns a map from frame to
// span index. When no frame carries the flag it returns null and adds no span.
TEST(CrankSpans, FlagRunsBecomeSpans) {
  CrankFixture fx;
  fx.AddCamera(9);
  CrankCamera* c = fx.crank.lensTracks[0];
  Tab<FrameSpan*> spans;
  EXPECT_EQ(c->MakeFlagSpans(0x40, &spans), nullptr);  // no flag words at all
  // The flag is tested as a bit: 0x41 contains 0x40 and forms a run of its own, while 0x80
  // separates it from the next run.
  const uint16_t words[9] = {0x40, 0x40, 0, 0x41, 0x80, 0x40, 0x40, 0x40, 0};
  c->stereoLockFrm = static_cast<uint16_t*>(malloc(sizeof words));
  std::memcpy(c->stereoLockFrm, words, sizeof words);
  EXPECT_EQ(c->MakeFlagSpans(0x100, &spans), nullptr);
  EXPECT_EQ(spans.Count(), 0);
  int* of = c->MakeFlagSpans(0x40, &spans);
  ASSERT_NE(of, nullptr);
  ASSERT_EQ(spans.Count(), 3);
  // The end is one past the last frame, so {5, 8} covers frames 5 to 7.
  const int want[3][2] = {{0, 2}, {3, 4}, {5, 8}};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(spans[s]->first, want[s][0]);
    EXPECT_EQ(spans[s]->end, want[s][1]);
    EXPECT_EQ(spans[s]->count, 0);
  }
  const int wantOf[9] = {0, 0, -1, 1, -1, 2, 2, 2, -1};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(of[j], wantOf[j]) << j;
  // Both results belong to the caller: the map is released with free, the spans with delete.
  free(of);
  for (FrameSpan* s : spans) delete s;
}

// Activation needs a weight, the left side and usable frames. If both cameras zoom, one frame must
// be valid in both; if only one zooms, its valid frames decide; otherwise a valid frame in each is
// enough.
TEST(CrankStereo, IdentiFovActivation) {
  struct Case {
    int modeA, modeB;
    const char* validA;
    const char* validB;
    double weight;
    int side;
    int want;
  } cases[] = {
      {1, 1, "1100", "0011", 1, CRSTEREO_LEFT, 1},  // neither zooms: any valid frame each
      {2, 2, "1100", "0011", 1, CRSTEREO_LEFT, 0},  // both zoom: no frame valid in both
      {2, 2, "1110", "0011", 1, CRSTEREO_LEFT, 1},
      {2, 1, "0000", "1111", 1, CRSTEREO_LEFT, 0},   // A has no valid frame
      {1, 2, "1000", "0001", 1, CRSTEREO_LEFT, 1},   // only B zooms: B's frame counts
      {1, 1, "1111", "1111", 0, CRSTEREO_LEFT, 0},   // no weight
      {1, 1, "1111", "1111", 1, CRSTEREO_RIGHT, 0},  // not the left side
  };
  for (const Case& k : cases) {
    CrankFixture fx;
    fx.AddCamera(4);
    fx.AddCamera(4);
    CrankCamera* a = fx.crank.lensTracks[0];
    CrankCamera* b = fx.crank.lensTracks[1];
    a->lensMode = k.modeA;
    b->lensMode = k.modeB;
    // AddCamera marks all frames valid, so the counts start again from 0 before the loop rebuilds
    // them.
    a->nLensValid = b->nLensValid = 0;
    for (int j = 0; j < 4; ++j) {
      // The assignment runs first, so one statement stores the flag and adds it to the count.
      // "1110" leaves nLensValid at 3.
      a->nLensValid += a->lensValid[j] = k.validA[j] == '1';
      b->nLensValid += b->lensValid[j] = k.validB[j] == '1';
    }
    a->identiWeight = k.weight;
    a->stereo = k.side;
    // Starts from the opposite of the expected answer, so the call has to write the flag in each
    // case.
    a->identiFOVActive = 1 - k.want;
    a->UpdateIdentiFOVActive(b);
    EXPECT_EQ(a->identiFOVActive, k.want) << k.validA << "/" << k.validB;
  }
}

// The left camera is valid only at frame 0 and the right one only at frame 1. With no shared frame
// the active flag, preset to 1, must be cleared, and the stored stereo value must stay as it was.
TEST(CrankStereo, NoFrameValidInBothLeavesStereoInactive) {
  CrankFixture fx;
  const int left = fx.AddCamera(3);
  const int right = fx.AddCamera(3);
  CrankCamera* a = fx.crank.lensTracks[0];
  a->stereo = CRSTEREO_LEFT;
  a->stState[0] = 2;
  fx.crank.objTracks[left]->camValid[0] = 1;
  fx.crank.objTracks[right]->camValid[1] = 1;
  a->stereoVal[0] = 3.5;
  fx.crank.objTracks[left]->stereoActive = 1;
  a->UpdateStereoActive(fx.crank.objTracks[right]);
  EXPECT_EQ(fx.crank.objTracks[left]->stereoActive, 0);
  EXPECT_EQ(a->stereoVal[0], 3.5);
}

// The span covers frames 1 to 3. Frame 2 has no valid lens, so the mean is (1 + 6) / 2 = 3.5 and
// the return value 2 is the number of frames averaged.
TEST(CrankHold, AveragePositionOverValidFrames) {
  CrankFixture fx;
  const int cam = fx.AddCamera(5);
  CrankObject* o = fx.crank.objTracks[cam];
  HoldSpan span;
  span.owner = o;
  span.first = 1;
  span.end = 4;
  const double xs[5] = {100, 1, 2, 6, 100};
  for (int j = 0; j < 5; ++j) {
    o->pos[3 * j] = xs[j];
    o->camValid[j] = 1;
  }
  o->lensTrack->lensValid[2] = 0;  // frame 2 is passed over
  EXPECT_EQ(span.AveragePosition(), 2);
  EXPECT_EQ(span.pos[0], 3.5);
  // The mean is written back to the frames that took part. Frame 2 keeps its 2, and the frames
  // outside the span keep their 100.
  const double want[5] = {100, 3.5, 2, 3.5, 100};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(o->pos[3 * j], want[j]) << j;
  // With its trackers not set up, the owning object yields no average and the call returns 0.
  o->trackersSetUp = 0;
  EXPECT_EQ(span.AveragePosition(), 0);
}

TEST(CrankTrackers, CloneRangeCopiesOnlyTheRange) {
  CrankFixture fx;
  const int cam = fx.AddCamera(6);
  const double p[3] = {1, 2, 3};
  fx.AddTracker(cam, p);
  // Frame 3 is given a position but a weight of 0, so it lies inside the cloned range without
  // counting as an observation.
  for (int j = 0; j < 6; ++j) fx.Observe(cam, 0, j, 0.1 * j, -0.1 * j, j == 3 ? 0 : 0.5);
  CrankTracker* src = fx.crank.objTracks[cam]->trk[0];
  // These settings tie the source to locks, seeds or another object. The clone must start without
  // them, as the checks further down require.
  src->pegBits = 7;
  src->seed = 1;
  src->polarity = 2;
  src->linkObj = 0;
  CrankTracker filler;
  CrankTracker::CloneRange(&filler, src, 2, 4);
  EXPECT_STREQ(filler.name.Text(), "Tracker1Filler");
  EXPECT_EQ(filler.filler, 1);
  EXPECT_EQ(filler.validCount, 2);  // frame 3 carries no weight
  EXPECT_EQ(filler.firstObs, 2);
  EXPECT_EQ(filler.lastObs, 4);
  EXPECT_EQ(filler.rangeStart, 2);
  for (int j = 0; j < 6; ++j) {
    // Both ends of the range belong to it. Frame 3 keeps its copied position even though its
    // weight is 0; frames outside the range read as zero.
    const bool in = j >= 2 && j <= 4;
    EXPECT_EQ(filler.obs[3 * j + 2], in ? src->obs[3 * j + 2] : 0.0f) << j;
    EXPECT_EQ(filler.obs[3 * j], in ? src->obs[3 * j] : 0.0f) << j;
  }
  EXPECT_EQ(filler.pegBits, 0);
  EXPECT_EQ(filler.seed, 0);
  EXPECT_EQ(filler.polarity, 0);
  EXPECT_EQ(filler.linkObj, -1);
  EXPECT_EQ(filler.pointIndex, -1);
  EXPECT_EQ(std::memcmp(filler.pos, p, sizeof p), 0);
  // The filler is a local that was never handed to the Crank, so the test releases its
  // observations itself.
  free(filler.obs);
}

TEST(CrankTrackers, SpanOrderIsByMiddleThenStart) {
  CrankTracker a, b, c;
  a.firstObs = 0, a.lastObs = 10;  // middle 5
  b.firstObs = 2, b.lastObs = 8;   // middle 5, starts later
  c.firstObs = 4, c.lastObs = 4;   // middle 4
  // a and b share the middle 5, so the earlier start, 0 against 2, puts a first. c starts later
  // than a, yet its middle of 4 puts it ahead.
  EXPECT_EQ(CompareTrackerSpan(&a, &b), -1);
  EXPECT_EQ(CompareTrackerSpan(&b, &a), 1);
  EXPECT_EQ(CompareTrackerSpan(&c, &a), -1);
  EXPECT_EQ(CompareTrackerSpan(&a, &a), 0);
}

TEST(CrankFixtureTest, ProjectedObservationsMatchThePinhole) {
  CrankFixture fx;
  const int cam = fx.AddCamera(2, 90);
  const double eye[3] = {0, -10, 0}, target[3] = {0, 0, 0};
  // Only frame 0 gets a pose, so ProjectAll can observe each tracker once: three observations in
  // all, and none at frame 1.
  fx.SetWorldPose(cam, 0, CrankFixture::LookAt(eye, target));
  const double onAxis[3] = {0, 0, 0}, right[3] = {5, 0, 0}, above[3] = {0, 0, 2};
  fx.AddTracker(cam, onAxis);
  fx.AddTracker(cam, right);
  fx.AddTracker(cam, above);
  fx.ProjectAll();
  const CrankObject* o = fx.crank.objTracks[cam];
  EXPECT_NEAR(o->trk[0]->obs[0], 0, 1e-7);
  // The point lies 5 to the right at a distance of 10, so u = 1 * 5 / 10.
  EXPECT_NEAR(o->trk[1]->obs[0], 0.5, 1e-7);  // 90 degrees: focal 1
  EXPECT_LT(o->trk[2]->obs[1], 0);            // above the centre is towards the top
  EXPECT_EQ(o->trk[0]->obs[3 + 2], 0.0f);     // frame 1 has no valid pose
  EXPECT_EQ(o->obsCount, 3);
}

}  // namespace
