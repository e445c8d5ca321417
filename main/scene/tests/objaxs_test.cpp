// Camera and moving-object rows: copies, lens parameter operations, soft
// locks and weights, and the screen distance.
#include "scene/objaxs.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/lens/advlens.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Every test starts with a scene whose one object row is a camera. The helpers read and write row
// fields directly, so tests can check what the scene's operations stored and set up states those
// operations would not produce.
class ObjectTest : public ::testing::Test {
protected:
  ObjectTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
  }
  void TearDown() override { scene.mondoDepth--; }

  // Stop is the last frame, one less than the count: 100 frames end at 99, and a single frame
  // leaves start and stop equal.
  void SetShotFrames(int frames, int interlace = 0) {
    scene.SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(frames - 1, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(interlace, A_SHOT, 0, ShotF::Interlace);
  }
  // The list of lock words can be shorter than the shot, and a frame past its end counts as having
  // no locks and no keys.
  int Word(ObjRef o, int f) {
    int len = scene.GetCount(A_OBJ, o.row, ObjF::SoftLocks);
    return f < len ? scene.GetInt(A_OBJ, o.row, ObjF::SoftLocks, f) : 0;
  }
  // Writes a single word as it is, with none of the carrying forward that SetObjSoftLockBits does.
  void SetWord(ObjRef o, int f, int w) { scene.SetInt(w, A_OBJ, o.row, ObjF::SoftLocks, f); }
  // Gives the frames in the channel's stored order, so comparisons check order as well as
  // membership.
  std::vector<int> KeyFrames(ObjRef o, int field) {
    GenKeyChan chan;
    chan.Attach(&scene, 1, A_OBJ, o.row, field);
    std::vector<int> frames;
    for (int k = 0; k < chan.KeyCount(); ++k) frames.push_back(chan.Keys()[k].frame);
    return frames;
  }
  // Unique ids, not row numbers, are what the GeoH links and the screen distance target hold, so
  // link checks compare these.
  int64_t Uid(int row) {
    int64_t v = 0;
    scene.Get(DT_LONG, &v, 8, A_OBJ, row, ObjF::UniqueId);
    return v;
  }
  // Returns unique ids in list order; a new child is expected at the end.
  std::vector<int64_t> Children(int row) {
    std::vector<int64_t> out(scene.GetCount(A_OBJ, row, ObjF::GeoHChildren));
    for (size_t i = 0; i < out.size(); ++i)
      scene.Get(DT_LONG, &out[i], 8, A_OBJ, row, ObjF::GeoHChildren, static_cast<int>(i));
    return out;
  }
  // Zero means the object has no parent.
  int64_t ParentUid(int row) {
    int64_t v = 0;
    scene.Get(DT_LONG, &v, 8, A_OBJ, row, ObjF::GeoHParent);
    return v;
  }
  Str Name(int row) {
    Str s;
    scene.GetString(&s, A_OBJ, row, ObjF::Name);
    return s;
  }

  QilI scene;
  ObjRef cam;
};

// --- copies ---

TEST_F(ObjectTest, DuplicatingACameraCopiesNothing) {
  // The call hands back the camera's own row, so a caller can't assume that the result is a new
  // object.
  EXPECT_EQ(scene.DuplicateObject(cam, 0).row, cam.row);
  EXPECT_EQ(scene.GetCount(A_OBJ), 1);
}

// The expected name is what the copy gets when no earlier copy holds it.
struct CopyNameCase {
  const char* name;
  const char* expected;
};

// A trailing underscore with digits, or with nothing after it, is dropped before the new number
// goes on. Ball_7 therefore gives Ball_1, not Ball_8, while the x in Ball_x7 keeps that name whole
// and gives Ball_x7_1.
const CopyNameCase kCopyNames[] = {
    {"Object01", "Object01_1"}, {"Ball_7", "Ball_1"}, {"Ball_", "Ball_1"}, {"Ball_x7", "Ball_x7_1"}, {"_12", "_1"},
};

TEST_F(ObjectTest, DuplicateNames) {
  for (const CopyNameCase& c : kCopyNames) {
    SCOPED_TRACE(c.name);
    ObjRef o = scene.NewObject(1);
    scene.SetObjName(o, c.name);
    ObjRef d = scene.DuplicateObject(o, 1);
    // A copy without children goes in as the last row, which the deletion below relies on.
    EXPECT_EQ(d.row, scene.GetCount(A_OBJ) - 1);
    EXPECT_STREQ(Name(d.row).Text(), c.expected);
    // Removing the copy frees its name. Without this, Ball_1 from the Ball_7 case would still be
    // taken when Ball_ is copied.
    scene.Delete(scene.GetCount(A_OBJ) - 1, A_OBJ, 1);
  }
  ObjRef o = scene.NewObject(1);
  scene.SetObjName(o, "Ball");
  scene.DuplicateObject(o, 1);
  // Ball_1 is now in use, so the second copy of the same object moves on to 2.
  ObjRef second = scene.DuplicateObject(o, 1);
  EXPECT_STREQ(Name(second.row).Text(), "Ball_2");
}

TEST_F(ObjectTest, DuplicateIsAFreshRow) {
  ObjRef o = scene.NewObject(1);
  // Gives the source one tracker, to show that the copy's list starts empty while the source keeps
  // its own.
  scene.SetInt(3, A_OBJ, o.row, ObjF::Trackers, 0);
  scene.SetDouble(42, A_OBJ, o.row, ObjF::WorldSize);
  ObjRef d = scene.DuplicateObject(o, 1);
  // The copy needs its own id, because links by id could not otherwise tell the two objects apart.
  EXPECT_NE(Uid(d.row), Uid(o.row));
  EXPECT_EQ(scene.GetCount(A_OBJ, d.row, ObjF::Trackers), 0);
  EXPECT_EQ(scene.GetCount(A_OBJ, o.row, ObjF::Trackers), 1);
  EXPECT_EQ(scene.GetDouble(A_OBJ, d.row, ObjF::WorldSize), 42);
  EXPECT_EQ(scene.GetInt(A_OBJ, d.row, ObjF::Host), cam.row);
  EXPECT_EQ(ParentUid(d.row), 0);
}

TEST_F(ObjectTest, DuplicateCopiesGeoHChildrenUnlessAlone) {
  ObjRef parent = scene.NewObject(1);
  ObjRef child = scene.NewObject(1);
  scene.SetGeoHParent(child, parent);
  ASSERT_EQ(Children(parent.row), std::vector<int64_t>{Uid(child.row)});
  ASSERT_EQ(ParentUid(child.row), Uid(parent.row));

  // A nonzero second argument copies just the object. The camera, parent and child are rows 0 to
  // 2, so this copy is row 3.
  ObjRef alone = scene.DuplicateObject(parent, 1);
  EXPECT_TRUE(Children(alone.row).empty());
  EXPECT_EQ(scene.GetCount(A_OBJ), 4);

  // Zero brings the children along: the parent's copy is row 4 and the child's is row 5. The new
  // pair link to each other, and the original parent's list stays as it was.
  ObjRef d = scene.DuplicateObject(parent, 0);
  ASSERT_EQ(scene.GetCount(A_OBJ), 6);
  const int copy = 5;
  EXPECT_EQ(Children(d.row), std::vector<int64_t>{Uid(copy)});
  EXPECT_EQ(ParentUid(copy), Uid(d.row));
  EXPECT_EQ(Children(parent.row), std::vector<int64_t>{Uid(child.row)});

  // A copied child keeps its parent's link in both directions.
  ObjRef sibling = scene.DuplicateObject(child, 1);
  // Copying alone leaves out children but keeps the link upwards, so the copy is also added to the
  // parent's list. Both ends must agree.
  EXPECT_EQ(ParentUid(sibling.row), Uid(parent.row));
  EXPECT_EQ(Children(parent.row), (std::vector<int64_t>{Uid(child.row), Uid(sibling.row)}));
  // A row of -1 detaches the object and takes it out of its former parent's list.
  scene.SetGeoHParent(sibling, ObjRef{-1});
  EXPECT_EQ(ParentUid(sibling.row), 0);
  EXPECT_EQ(Children(parent.row), std::vector<int64_t>{Uid(child.row)});
}

// A damaged file: each of two objects lists the other as its GeoH child and
// names it as its parent. Walks down the links end instead of recursing
// for ever.
TEST_F(ObjectTest, GeoHCycleInAFileEndsShotChangesAndCopies) {
  ObjRef a = scene.NewObject(1), b = scene.NewObject(1);
  int64_t ua = Uid(a.row), ub = Uid(b.row);
  // The links are written field by field because SetGeoHParent refuses to make a cycle.
  scene.Set(DT_LONG, &ub, 8, A_OBJ, a.row, ObjF::GeoHChildren, 0);
  scene.Set(DT_LONG, &ua, 8, A_OBJ, b.row, ObjF::GeoHChildren, 0);
  scene.Set(DT_LONG, &ub, 8, A_OBJ, a.row, ObjF::GeoHParent);
  scene.Set(DT_LONG, &ua, 8, A_OBJ, b.row, ObjF::GeoHParent);
  ObjRef other = scene.NewCamera();
  const int shot = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
  // Changing the shot of one object carries its children along. Here b follows a, and its host
  // becomes the camera of the new shot.
  scene.SetObjShot(a, shot);
  EXPECT_EQ(scene.GetInt(A_OBJ, a.row, ObjF::Shot), shot);
  EXPECT_EQ(scene.GetInt(A_OBJ, b.row, ObjF::Shot), shot);
  EXPECT_EQ(scene.GetInt(A_OBJ, b.row, ObjF::Host), other.row);
  const int rows = scene.GetCount(A_OBJ);
  scene.DuplicateObject(a, 0);
  EXPECT_EQ(scene.GetCount(A_OBJ), rows + 2) << "a and b copied once each";
  EXPECT_TRUE(scene.IsGeoHAncestor(b, a));
  // The searched object is not in the loop, so the walk can't end by finding it and has to notice
  // that it has come round.
  EXPECT_FALSE(scene.IsGeoHAncestor(other, a));
}

TEST_F(ObjectTest, GeoHParentRefusesCyclesAndCameras) {
  ObjRef a = scene.NewObject(1), b = scene.NewObject(1), c = scene.NewObject(1);
  EXPECT_TRUE(scene.SetGeoHParent(b, a));
  EXPECT_TRUE(scene.SetGeoHParent(c, b));
  struct Case {
    ObjRef o, parent;
  };
  // With c under b under a, the first and third cases would close a loop through descendants, the
  // second makes an object its own parent, and the last two put a camera at either end of a link.
  const Case refused[] = {{a, c}, {a, a}, {b, c}, {a, cam}, {cam, a}};
  for (const Case& k : refused) {
    int64_t before = ParentUid(k.o.row);
    EXPECT_FALSE(scene.SetGeoHParent(k.o, k.parent)) << k.o.row << " under " << k.parent.row;
    // A refused call must leave the old link alone, not detach the object first.
    EXPECT_EQ(ParentUid(k.o.row), before);
  }
  // Moving c from b up to a is allowed, since a is not below c.
  EXPECT_TRUE(scene.SetGeoHParent(c, a));
  EXPECT_EQ(ParentUid(c.row), Uid(a.row));
}

TEST_F(ObjectTest, DuplicateCopiesTheStereoPartner) {
  ObjRef a = scene.NewObject(1), b = scene.NewObject(1);
  // Partners are linked by row number, unlike the GeoH links, and each points at the other.
  scene.SetInt(b.row, A_OBJ, a.row, ObjF::StereoPartner);
  scene.SetInt(a.row, A_OBJ, b.row, ObjF::StereoPartner);
  ObjRef d = scene.DuplicateObject(a, 0);
  ASSERT_EQ(scene.GetCount(A_OBJ), 5);
  int q = scene.GetInt(A_OBJ, d.row, ObjF::StereoPartner);
  // The camera, a and b fill rows 0 to 2, so the copies are 3 and 4. They must name each other, or
  // the new pair would still point into the old one.
  EXPECT_EQ(q, 4);
  EXPECT_EQ(scene.GetInt(A_OBJ, q, ObjF::StereoPartner), d.row);
  EXPECT_EQ(scene.GetInt(A_OBJ, a.row, ObjF::StereoPartner), b.row);
  EXPECT_EQ(scene.GetInt(A_OBJ, b.row, ObjF::StereoPartner), a.row);
}

// --- lens ---

struct LensAnimCase {
  const char* what;
  bool zoomBit;      // field 13 bit 8
  // The field of view can affect the classic lens if this is not zero or if the zoom bit is set;
  // either one is enough.
  double slope;      // field 122
  bool fovChanges;
  bool expected;
};

// In the last case the view does change, but with a zero slope and no zoom bit the change has no
// effect on the lens.
const LensAnimCase kLensAnimCases[] = {
    {"constant field of view", true, 1, false, false},
    {"zooming", false, 1, true, true},
    {"zooming, zoom bit", true, 0, true, true},
    {"zooming cannot matter", false, 0, true, false},
};

TEST_F(ObjectTest, ClassicLensAnimatedByZoom) {
  for (const LensAnimCase& c : kLensAnimCases) {
    SCOPED_TRACE(c.what);
    ObjRef o = scene.NewObject(1);
    int bits = scene.GetInt(A_OBJ, o.row, ObjF::CalcBits);
    // Only bit 8 is changed, so the object's other calculation bits keep their defaults.
    scene.SetInt(c.zoomBit ? bits | 0x100 : bits & ~0x100, A_OBJ, o.row, ObjF::CalcBits);
    scene.SetDouble(c.slope, A_OBJ, o.row, ObjF::ZoomSquashSlope);
    for (int f = 0; f < 10; ++f) scene.SetObjFOV(o, f, 1, 0.8);
    // One differing frame is enough to count as zooming.
    if (c.fovChanges) scene.SetObjFOV(o, 6, 1, 0.9);
    EXPECT_EQ(scene.IsObjLensAnimated(o), c.expected);
  }
  ObjRef o = scene.NewObject(1);
  scene.SetObjFOV(o, 6, 1, 0.9);
  SetShotFrames(1);
  EXPECT_FALSE(scene.IsObjLensAnimated(o));  // start >= stop
}

TEST_F(ObjectTest, AdvancedLensAnimatedByKeys) {
  ObjRef o = scene.NewObject(1);
  scene.SetObjAdvLensType(o, 2);
  EXPECT_FALSE(scene.IsObjLensAnimated(o));
  scene.SetObjAdvLensParamKey(0, o, 0, 0.1);
  // Two keys with the same value don't animate the lens; what counts is a change in value, which
  // the key at frame 8 brings.
  scene.SetObjAdvLensParamKey(0, o, 5, 0.1);
  EXPECT_FALSE(scene.IsObjLensAnimated(o));
  scene.SetObjAdvLensParamKey(0, o, 8, 0.2);
  EXPECT_TRUE(scene.IsObjLensAnimated(o));
}

TEST_F(ObjectTest, ResetKeepingKeysByMode) {
  ObjRef o = scene.NewObject(1);
  scene.SetObjAdvLensType(o, 4);
  const int n = scene.GetObjAdvLensParamCount(o);
  // Modes are set on parameters 1 to 3 below, so index 3 has to exist.
  ASSERT_GE(n, 4);
  for (int i = 0; i < n; ++i) {
    // Parameters 1 and 3 get mode 2, parameter 2 gets mode 1 and the rest get 0, which shows that
    // mode 1 doesn't keep keys either.
    char mode = i == 3 || i == 1 ? 2 : i == 2 ? 1 : 0;
    scene.Set(DT_CHAR, &mode, 1, A_OBJ, o.row, ObjF::AdvLensModes, i);
    scene.SetObjAdvLensParamKey(i, o, 2, 0.5);
    scene.SetObjAdvLensParamKey(i, o, 7, 0.25);
  }
  scene.ResetObjAdvLensParamsKeepingKeys(o);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    if (i == 1 || i == 3) {
      // With mode 2 the keys stay on their frames, but each value goes back to the default for
      // lens type 4. The other modes lose their keys altogether.
      EXPECT_EQ(KeyFrames(o, ObjF::AdvLensParamFirst + i), (std::vector<int>{2, 7}));
      EXPECT_EQ(scene.GetObjAdvLensParam(i, o, 7), AdvLensParamDefault(4, i));
      EXPECT_EQ(scene.GetObjAdvLensParam(i, o, 2), AdvLensParamDefault(4, i));
    } else {
      EXPECT_EQ(scene.ObjAdvLensParamKeyCount(i, o), 0);
    }
  }
}

TEST_F(ObjectTest, ClassicLensIgnoresParameterOperations) {
  ObjRef o = scene.NewObject(1);
  // These counts show that the operations add neither fields nor mode entries to an object with
  // the classic lens, type 1.
  const int fields = scene.GetCount(A_OBJ, o.row);
  const int modes = scene.GetCount(A_OBJ, o.row, ObjF::AdvLensModes);
  scene.ResetObjAdvLensParamsKeepingKeys(o);
  scene.RescaleObjAdvLensParams(o, 2);
  EXPECT_EQ(scene.GetCount(A_OBJ, o.row), fields);
  EXPECT_EQ(scene.GetCount(A_OBJ, o.row, ObjF::AdvLensModes), modes);
  EXPECT_EQ(scene.GetObjAdvLensType(o), 1);
}

TEST_F(ObjectTest, RescaleMultipliesByTheParameterScale) {
  ObjRef o = scene.NewObject(1);
  scene.SetObjAdvLensType(o, 2);
  scene.SetObjAdvLensParamKey(0, o, 3, 0.5);
  // The radius factor is 2, so a parameter that goes with its square is multiplied by 4, and 0.5
  // becomes 2.
  scene.RescaleObjAdvLensParams(o, 2);
  // C2 goes with the square of the radius.
  EXPECT_EQ(scene.GetObjAdvLensParam(0, o, 3), 0.5 * 4);
}

TEST_F(ObjectTest, CopiesTheShotPreLensKeys) {
  ObjRef o = scene.NewObject(1);
  scene.SetObjAdvLensType(o, 2);
  scene.SetInt(2, A_SHOT, 0, ShotF::PreLensType);
  scene.InitShotPreLensChannels(0);
  scene.SetShotPreLensParamKey(0, 0, 0, 0.1);
  scene.SetShotPreLensParamKey(0, 0, 5, 0.3);
  scene.SetObjAdvLensParamKey(0, o, 7, 0.9);
  scene.SetObjAdvLensParamKey(1, o, 7, 0.9);
  // The copy replaces the object's keys instead of merging: frame 7 is gone from parameter 0, and
  // parameter 1, which has no keys in the shot, ends up with none.
  scene.CopyShotPreLensToObjLens(o, 0);
  EXPECT_EQ(KeyFrames(o, ObjF::AdvLensParamFirst), (std::vector<int>{0, 5}));
  EXPECT_EQ(scene.GetObjAdvLensParam(0, o, 5), 0.3);
  EXPECT_EQ(scene.GetObjAdvLensParam(0, o, 0), 0.1);
  EXPECT_EQ(scene.ObjAdvLensParamKeyCount(1, o), 0);
}

TEST_F(ObjectTest, CopyingAnotherLensTypeDies) {
  ObjRef o = scene.NewObject(1);
  scene.SetObjAdvLensType(o, 4);
  scene.SetInt(2, A_SHOT, 0, ShotF::PreLensType);
  // The pattern matches the text of the failed check, so rewording that condition breaks this
  // test. The parentheses are escaped because it is a regular expression.
  EXPECT_DEATH(scene.CopyShotPreLensToObjLens(o, 0), "GetObjAdvLensType\\(o\\) == lensty");
}

TEST_F(ObjectTest, ScalesTheAnamorphicDistance) {
  ObjRef o = scene.NewObject(1);
  scene.SetObjAnamorphicDistanceKey(o, 0, 0.3);
  scene.SetObjAnamorphicDistanceKey(o, 6, 0.5);
  scene.ScaleObjAnamorphicDistance(o, 2);
  EXPECT_EQ(KeyFrames(o, ObjF::AnamorphicDistance), (std::vector<int>{0, 6}));
  // Doubling is exact in binary floating point, so equality is fair here.
  EXPECT_EQ(scene.GetObjAnamorphicDistance(o, 0), 0.6);
  EXPECT_EQ(scene.GetObjAnamorphicDistance(o, 6), 1.0);
}

// --- soft locks ---

TEST_F(ObjectTest, SoftLockBitsCarryForward) {
  SetShotFrames(100);
  ObjRef o = scene.NewObject(1);
  // A lock's state sits in the low bits and its key mark twelve bits higher. Keying lock 0 on at
  // frame 10 gives 0x1001 there and plain 1 on every later frame.
  scene.SetObjSoftLockBits(o, 10, 1, 1);
  for (int f = 0; f < 100; ++f) EXPECT_EQ(Word(o, f), f < 10 ? 0 : f == 10 ? 0x1001 : 1) << f;
  // Switching the lock off also leaves a key, so frame 50 holds 0x1000: marked, but not locked.
  scene.SetObjSoftLockBits(o, 50, 0, 1);
  for (int f = 0; f < 100; ++f) EXPECT_EQ(Word(o, f), f < 10 ? 0 : f == 10 ? 0x1001 : f < 50 ? 1 : f == 50 ? 0x1000 : 0) << f;
  // With the key at 50 gone, the state from the key at 10 runs on to the end of the shot again.
  scene.ClearObjSoftLockKeys(o, 50, 1);
  for (int f = 50; f < 100; ++f) EXPECT_EQ(Word(o, f), 1) << f;
  EXPECT_EQ(Word(o, 10), 0x1001);
}

TEST_F(ObjectTest, SoftLockCarryCoversBothFieldsOfInterlacedShots) {
  for (int interlace : {1, 2}) {
    SCOPED_TRACE(interlace);
    SetShotFrames(100, interlace);
    ObjRef o = scene.NewObject(1);
    scene.SetObjSoftLockBits(o, 10, 1, 1);
    // An interlaced shot keeps a word for each field, so 100 frames need 200 words and the carry
    // must reach index 199.
    EXPECT_EQ(scene.GetCount(A_OBJ, o.row, ObjF::SoftLocks), 200);
    EXPECT_EQ(Word(o, 199), 1);
  }
}

TEST_F(ObjectTest, SoftAnyLockOverTheShot) {
  ObjRef o = scene.NewObject(1);
  EXPECT_EQ(scene.GetObjSoftAnyLock(o), 0);
  for (int f = 0; f < 10; ++f) SetWord(o, f, f < 5 ? 0x1 : 0x9);
  // The low bits collect every lock seen, and the same bits shifted up by twelve mark those not
  // set on all frames. Lock 0 is on throughout and lock 3 on half the frames, which gives 0x9 |
  // 0x8000.
  EXPECT_EQ(scene.GetObjSoftAnyLock(o), 0x8009);
  // Here 0x1000 is a key mark in the words, and it must not come back as a sign of a mixed lock.
  for (int f = 0; f < 10; ++f) SetWord(o, f, 0x1003);
  EXPECT_EQ(scene.GetObjSoftAnyLock(o), 0x3);
}

TEST_F(ObjectTest, HoldFramesCutTheTransitions) {
  SetShotFrames(100);
  ObjRef o = scene.NewObject(1);
  scene.SetInt(3, A_OBJ, o.row, ObjF::TransitionFrames);
  for (int f = 20; f < 40; ++f) SetWord(o, f, 0x100);
  Tab<int> runs, flags;
  scene.GetObjHoldFrames(o, 0, 99, &runs, &flags);
  // A run is stored as its first frame and the frame after its last, so frames 20 to 39 give 20
  // and 40.
  ASSERT_EQ(runs.Count(), 2);
  EXPECT_EQ(runs[0], 20);
  EXPECT_EQ(runs[1], 40);
  // Three transition frames are cut from each end of the run: 20 + 3 = 23 and 39 - 3 = 36. The
  // runs themselves are not shortened.
  for (int f = 0; f < 100; ++f) EXPECT_EQ(flags[f], f >= 23 && f <= 36 ? 1 : 0) << f;

  // A run that reaches both ends of the shot has no transition there, so nothing is cut and every
  // frame is flagged.
  for (int f = 0; f < 100; ++f) SetWord(o, f, 0x100);
  Tab<int> allRuns, allFlags;
  scene.GetObjHoldFrames(o, 0, 99, &allRuns, &allFlags);
  ASSERT_EQ(allRuns.Count(), 2);
  EXPECT_EQ(allRuns[0], 0);
  EXPECT_EQ(allRuns[1], 100);
  for (int f = 0; f < 100; ++f) EXPECT_EQ(allFlags[f], 1) << f;
}

// What counts as a soft-lock key of a moving object at frame 3.
struct KeyedAtCase {
  const char* what;
  int objectWord;   // the object's lock word at frame 3
  int cameraWord;   // its camera's
  // A weight key is set only when this is not negative, because 0 is a real weight number.
  int objectWeight; // -1, or a weight 0-7 of the object keyed at 3
  int cameraWeight; // -1, or a weight of the camera keyed at 3
  bool expected;
};

// Lock 6 and weight 6 count on the camera, while 0 and 7 count on the object. A lock's key mark is
// bit 12 plus its number, so 0x40000 is lock 6 and 0x80000 lock 7. The 0x3F in the first case is
// state without marks and counts as no key.
const KeyedAtCase kKeyedAtCases[] = {
    {"nothing", 0x3F, 0x3F, -1, -1, false},
    {"object lock 0 keyed", 0x1000, 0, -1, -1, true},
    {"object lock 7 keyed", 0x80000, 0, -1, -1, true},
    {"object lock 6 keyed is the camera's", 0x40000, 0, -1, -1, false},
    {"camera lock 6 keyed", 0, 0x40000, -1, -1, true},
    {"camera lock 0 keyed", 0, 0x1000, -1, -1, false},
    {"object weight 0", 0, 0, 0, -1, true},
    {"object distance weight", 0, 0, 7, -1, true},
    {"object weight 6 is the camera's", 0, 0, 6, -1, false},
    {"camera weight 6", 0, 0, -1, 6, true},
    {"camera weight 2", 0, 0, -1, 2, false},
};

TEST_F(ObjectTest, SoftLockKeyedAt) {
  for (const KeyedAtCase& c : kKeyedAtCases) {
    SCOPED_TRACE(c.what);
    ObjRef o = scene.NewObject(1);
    SetWord(o, 3, c.objectWord);
    // The camera is shared by all cases, so its word is written every time, even when it is 0.
    SetWord(cam, 3, c.cameraWord);
    if (c.objectWeight >= 0) scene.SetObjSoftWeightKey(c.objectWeight, o, 3, 0.5);
    if (c.cameraWeight >= 0) scene.SetObjSoftWeightKey(c.cameraWeight, cam, 3, 0.5);
    EXPECT_EQ(scene.IsObjSoftLockKeyedAt(o, 3), c.expected);
    // A key counts on its own frame alone, not on the next one.
    EXPECT_FALSE(scene.IsObjSoftLockKeyedAt(o, 4));
    // The camera outlives the case, and a weight key left on it would make later cases look keyed.
    if (c.cameraWeight >= 0) scene.DeleteObjSoftWeightKeys(c.cameraWeight, cam, 3, 0);
  }
}

// --- screen distance ---

TEST_F(ObjectTest, ScreenDistanceWithoutATarget) {
  ObjRef o = scene.NewObject(1);
  scene.SetDouble(100, A_OBJ, o.row, ObjF::WorldSize);
  scene.SetDouble(-2, A_OBJ, o.row, ObjF::PscnSDist);
  // A negative setting is a multiple of the world size, so -2 with size 100 gives 200. A positive
  // one, such as the 7 below, is the distance itself.
  EXPECT_EQ(scene.GetObjScreenDistance(o, 0), 200);
  scene.SetDouble(7, A_OBJ, o.row, ObjF::PscnSDist);
  EXPECT_EQ(scene.GetObjScreenDistance(o, 0), 7);
  int64_t missing = 12345;
  scene.Set(DT_LONG, &missing, 8, A_OBJ, o.row, ObjF::PscnTarget);
  // A target id that matches nothing falls back to the stored setting.
  EXPECT_EQ(scene.GetObjScreenDistance(o, 0), 7);
}

TEST_F(ObjectTest, ScreenDistanceToAHelper) {
  // Sets the fallback to 2 * 10 = 20, a value no tested depth can give, so the result shows which
  // way was taken.
  scene.SetDouble(-2, A_OBJ, cam.row, ObjF::PscnSDist);
  scene.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
  OldTransformKey pose;
  // The pose is read at frame 4, the frame asked about below, so the helper is placed against the
  // same camera position and axes.
  scene.GetObjPose(cam, 4, &pose, kPathSolvedElseSeed);
  const double* m = pose.xform.m;
  int h = scene.NewHelper();
  int64_t uid;
  scene.Get(DT_LONG, &uid, 8, A_HELPER, h, HelpF::UniqueId);
  scene.Set(DT_LONG, &uid, 8, A_OBJ, cam.row, ObjF::PscnTarget);
  // At 50 the distance is the depth itself, and 0, level with the camera, still counts as valid.
  // At -50 the helper is behind the camera and the fallback of 20 applies.
  for (double depth : {50.0, 0.0, -50.0}) {
    SCOPED_TRACE(depth);
    // The view looks along -r2: a point in front lies at c - depth r2.
    Vector p{m[9] - depth * m[6], m[10] - depth * m[7], m[11] - depth * m[8]};
    scene.SetHelperPos(h, p);
    double d = scene.GetObjScreenDistance(cam, 4);
    if (depth >= 0)
      EXPECT_NEAR(d, depth, 1e-9);
    else
      EXPECT_EQ(d, 20);
  }
}

}  // namespace
