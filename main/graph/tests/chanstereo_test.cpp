// The stereo pair nodes: the pairs listed and found again, their names,
// the per-frame lock words, the channels in degrees and the measured
// geometry that cannot be edited.
#include "graph/chanstereo.h"

#include <cmath>

#include "graph/tests/chanscene.h"
#include "scene/binkey.h"

namespace {

// Shots 0/1 and 2/3 form two stereo pairs, and shot s belongs to cams[s]. The tests reach a pair
// through StereoFork and read results back either by sampling a node with Sample or by reading the
// shot's stored key with KeyOf.
class ChanStereoTest : public ChanScene {
 protected:
  void SetUp() override {
    ChanScene::SetUp();
    scene.SetString("L1", A_OBJ, cam.row, 0);
    // Starts at 1 because the base fixture's own camera already serves shot 0 and is put into
    // cams[0] after the loop.
    for (int i = 1; i <= 3; ++i) {
      cams[i] = scene.NewCamera();
      const char* names[] = {"", "R1", "L2", "R2"};
      scene.SetString(names[i], A_OBJ, cams[i].row, 0);
    }
    cams[0] = cam;
    for (int s = 0; s < 4; ++s) {
      SetShotRange(s, 0, 99);
      // Type 1 marks a left shot and 2 a right one, so shots 0 and 2 lead the pairs. The types
      // have to stand before InitShotStereo runs on the left shots.
      scene.SetInt(s % 2 == 0 ? 1 : 2, A_SHOT, s, ShotF::StereoType);
    }
    scene.InitShotStereo(0, true);
    scene.InitShotStereo(2, true);
  }
  struct Curves {
    Tab<ChannelData*> list;
    // Frees the fetched records even when a failed assertion leaves the test early.
    ~Curves() { FreeChannelData(&list); }
  };
  // A fetch of one frame gives a usable record exactly one value, so a record without samples is
  // passed over. When nothing matches, the failure is recorded, status stays unwritten and NAN
  // makes a following comparison fail too.
  float Sample(ChannelNode* node, int value, int frame, int* status = nullptr) {
    Curves c;
    node->Fetch(frame, frame, &c.list);
    for (ChannelData* d : c.list)
      if (d->value == value && d->values.Count() == 1) {
        if (status) *status = d->status[0];
        return d->values[0];
      }
    ADD_FAILURE() << "no sample of value " << value;
    return NAN;
  }
  const GenKey* KeyOf(int shot, int field, int frame) {
    // The key is copied here because the channel object ends with the call. The next successful
    // call overwrites it, so use one result before asking for another.
    static GenKey found;
    GenKeyChan chan;
    chan.Attach(&scene, 1, A_SHOT, shot, field);
    const int k = chan.FindKey(frame);
    if (k < 0) return nullptr;
    found = chan.Keys()[k];
    return &found;
  }
  ObjRef cams[4];
};

TEST_F(ChanStereoTest, PairsAreListedByTheirLeftShotAndFoundAgain) {
  StereoFork fork(&editor);
  ASSERT_EQ(fork.NChild(), 2);
  EXPECT_EQ(fork.leftShots[0], 0);
  EXPECT_EQ(fork.leftShots[1], 2);
  EXPECT_EQ(fork.Locate(2), 1);
  EXPECT_EQ(fork.Locate(1), -1);
  // Seeded with 7 to show that Locate writes the index: it becomes 0 even when the lookup fails,
  // as for the right camera below.
  int which = 7;
  EXPECT_EQ(fork.Locate(cams[2].row, &which), 1);
  EXPECT_EQ(which, 0);
  which = 7;
  EXPECT_EQ(fork.Locate(cams[1].row, &which), -1) << "the camera of a right shot";
  EXPECT_EQ(which, 0);
  const ObjRef moving = scene.NewObject(1);
  EXPECT_EQ(fork.Locate(moving.row, &which), -1);
  Str name;
  fork.Child(1)->GetName(&name);
  EXPECT_STREQ(name, "L2/R2 Pair");
  fork.Child(1)->Child(kStereoValues)->GetFQName(&name);
  EXPECT_STREQ(name, "L2/R2 Pair/Values");

  // A pair whose right shot has lost its camera names it "?".
  scene.SetInt(cams[0].row, A_OBJ, cams[3].row, ObjF::Host);
  StereoFork later(&editor);
  later.Child(1)->GetName(&name);
  EXPECT_STREQ(name, "L2/? Pair");
}

TEST_F(ChanStereoTest, ASceneWithoutPairsHasAnEmptyGroup) {
  for (int s = 0; s < 4; ++s) scene.SetInt(0, A_SHOT, s, ShotF::StereoType);
  StereoFork fork(&editor);
  EXPECT_EQ(fork.NChild(), 0);
}

TEST_F(ChanStereoTest, LocksShowTheirBitsAndExplicitFrames) {
  StereoFork fork(&editor);
  ChannelNode* locks = fork.Child(0)->Child(kStereoLocks);
  ASSERT_EQ(locks->NChannel(), 8);
  // The low half of the word holds the lock values and the high half marks which of them are
  // explicit at this frame. Lock 0 thus samples with status 2, while lock 1 only follows on with
  // status 1.
  scene.SetShotFrameFlags(0, 10, 1, 1);  // bits 0 and 16
  int status;
  EXPECT_EQ(Sample(locks, 0, 10, &status), 1.0f);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(Sample(locks, 1, 10, &status), 0.0f);
  EXPECT_EQ(status, 1);

  // Setting a lock keeps the frame's other explicit bits; deleting it
  // makes it follow the frame before.
  locks->SetValue(7, 10, 1);
  EXPECT_EQ(scene.GetShotFrameFlags(0, 10), (1 | 1 << 7) | (1 | 1 << 7) << 16);
  // 0.2 counts as off: bit 0 is cleared but stays explicit, which is why the high half still reads
  // 1 after lock 7 is deleted.
  locks->SetValue(0, 10, 0.2);
  EXPECT_EQ(scene.GetShotFrameFlags(0, 10) & 0xFF, 1 << 7);
  locks->DeleteKey(7, 10);
  EXPECT_EQ(scene.GetShotFrameFlags(0, 10) >> 16, 1);
  EXPECT_EQ(scene.GetShotFrameFlags(0, 10) & (1 << 7), 0);
  EXPECT_EQ(locks->GetKeyType(0, 10), -1);
}

TEST_F(ChanStereoTest, ValuesAreKeyedInDegreesAndDistanceAsIs) {
  StereoFork fork(&editor);
  ChannelNode* values = fork.Child(0)->Child(kStereoValues);
  ChannelNode* weights = fork.Child(0)->Child(kStereoWeights);
  // Channel 3 is an angle, so 2 degrees is stored as 2 * pi / 180 = 0.0349 radians. Channel 0 is
  // the distance and stores 2.0 unchanged.
  values->SetValue(3, 20, 2.0);
  values->SetValue(0, 20, 2.0);
  ASSERT_NE(KeyOf(0, ShotF::StereoChanFirst + 3, 20), nullptr);
  EXPECT_EQ(KeyOf(0, ShotF::StereoChanFirst + 3, 20)->x, 0.03490658503988659);
  EXPECT_EQ(KeyOf(0, ShotF::StereoChanFirst, 20)->x, 2.0);
  int status;
  EXPECT_NEAR(Sample(values, 3, 20, &status), 2.0, 1e-6);
  EXPECT_EQ(status, 2);
  weights->SetValue(3, 20, 0.5);
  EXPECT_EQ(KeyOf(0, ShotF::StereoWeightFirst + 3, 20)->x, 0.5) << "weights are unscaled";

  values->SetKeyType(3, 20, true);
  EXPECT_EQ(values->GetKeyType(3, 20), 1);
  EXPECT_EQ(values->GetKeyType(3, 21), -1);
  values->DeleteKey(3, 20);
  EXPECT_EQ(KeyOf(0, ShotF::StereoChanFirst + 3, 20), nullptr);
}

TEST_F(ChanStereoTest, TheMeasuredGeometryIsReadOnlyAndDifferencesSubtract) {
  SetPose(cams[1], 30, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0, 0}});
  StereoFork fork(&editor);
  ChannelNode* pair = fork.Child(0);
  ChannelNode* actual = pair->Child(kStereoActuals);
  ChannelNode* diff = pair->Child(kStereoDiffs);
  ChannelNode* values = pair->Child(kStereoValues);
  // A nonzero key makes the subtraction below visible: without it the difference would not show
  // whether the keyed distance is taken off.
  values->SetValue(0, 30, 0.2);
  EXPECT_TRUE(actual->Flags() & kChanGroup);
  EXPECT_EQ(values->Flags() & kChanGroup, 0);
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(Sample(diff, v, 30), Sample(actual, v, 30) - Sample(values, v, 30), 1e-4);
  }
  EXPECT_GT(Sample(actual, 0, 30), 0.0f) << "the cameras stand apart";

  int kind, a0, a1, a2;
  ASSERT_TRUE(actual->ScratchInfo(&kind, &a0, &a1, &a2));
  EXPECT_EQ(kind, 228);
  EXPECT_EQ(a0, A_OBJ);
  EXPECT_EQ(a1, cam.row);
  // These edits must do nothing. The distance key at frame 30 is the one they could reach, and it
  // still holds 0.2 afterwards.
  actual->SetValue(0, 30, 5);
  diff->SetValue(0, 30, 5);
  actual->DeleteKey(0, 30);
  EXPECT_EQ(KeyOf(0, ShotF::StereoChanFirst, 30)->x, 0.2);
  EXPECT_EQ(actual->GetKeyType(0, 30), -1);
}

}  // namespace
