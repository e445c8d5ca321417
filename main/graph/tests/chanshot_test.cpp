// The shot nodes: names, skipped frames, the preprocessor's values in the
// units shown, interlaced addressing, the derived gamma, margin and focal
// length, the stabiliser's output and the lens node's values by type.
#include "graph/chanshot.h"

#include <cmath>
#include <limits>

#include "graph/tests/chanscene.h"
#include "scene/binkey.h"

namespace {

// Edits the preprocessor of shot 0 through its channel nodes and compares the shown values with
// the stored keys, in both directions. Three conversions run through the tests: units (degrees to
// radians, focal length to field of view), derived values (gamma and margin), and frames, since
// with interlace modes 1 and 2 many channels are keyed at half the editor's frame number. Fetched
// samples carry a status, where 0 is no sample, 1 a sample without a key and 2 a key. The lens
// tests extend the same fixture with a lens type and a back plate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads each result from two sides: Value and Status go through a node's Fetch and take editor
// frames, while KeyCount and KeyOf open the stored list of shot 0 and take the frame the key is
// stored under.
class ChanShotTest : public ChanScene {
 protected:
  struct Curves {
    Tab<ChannelData*> list;
    ~Curves() { FreeChannelData(&list); }
    // Fetch leaves out values that are not present, so a curve's place in the list need not equal
    // its value number. The search goes by the number and gives null for an absent value.
    ChannelData* operator[](int value) {
      for (ChannelData* d : list)
        if (d->value == value) return d;
      return nullptr;
    }
  };
  // The value's sample and status at one frame.
  float Value(ChannelNode* node, int value, int frame, int* status = nullptr) {
    Curves c;
    node->Fetch(frame, frame, &c.list);
    ChannelData* d = c[value];
    EXPECT_NE(d, nullptr) << "value " << value;
    // NAN compares unequal to everything, so a missing curve fails the caller's check as well. The
    // status is left untouched in that case.
    if (!d || d->values.Count() != 1) return NAN;
    if (status) *status = d->status[0];
    return d->values[0];
  }
  int Status(ChannelNode* node, int value, int frame) {
    // -1 is not a status a curve can have; it remains if the value is absent.
    int s = -1;
    Value(node, value, frame, &s);
    return s;
  }
  // dims must match the number of components stored per key: 1 for blur, 2 for the region's centre
  // and for adjust motion, 3 for levels.
  int KeyCount(int field, int dims = 1) {
    GenKeyChan chan;
    chan.Attach(&scene, dims, A_SHOT, 0, field);
    return chan.KeyCount();
  }
  const GenKey* KeyOf(int field, int frame, int dims = 1) {
    // The key is copied into a static because the channel it comes from ends with this call. The
    // next call that finds a key overwrites it, so use the result at once and never hold two. Null
    // means that no key stands at exactly that frame.
    static GenKey found;
    GenKeyChan chan;
    chan.Attach(&scene, dims, A_SHOT, 0, field);
    const int k = chan.FindKey(frame);
    if (k < 0) return nullptr;
    found = chan.Keys()[k];
    return &found;
  }
  ChannelNode* Sub(ChannelShot* shot, int kind) { return shot->Child(kind); }
  void SetInterlace(int mode) { scene.SetInt(mode, A_SHOT, 0, ShotF::Interlace); }
};

TEST_F(ChanShotTest, ShotsAreNamedByTheirCameraAndHaveTheSevenNodes) {
  scene.SetString("C", A_OBJ, cam.row, 0);
  // Camera row -1 stands for a shot without a camera: the name part is empty and the space before
  // "Shot" remains.
  ChannelShot filmed(&editor, 0, cam.row), alone(&editor, 0, -1);
  Str name;
  alone.GetName(&name);
  EXPECT_STREQ(name, " Shot");
  filmed.GetName(&name);
  EXPECT_STREQ(name, "C Shot");
  filmed.Child(kShotNodeColor)->GetFQName(&name);
  EXPECT_STREQ(name, "C Shot/Color");

  const char* names[] = {"Filtering", "Lens", "Color", "Rgn. Of Interest", "Stabilizer In", "Stabilizer Out",
                         "Roto Masks"};
  ASSERT_EQ(filmed.NChild(), 7);
  for (int i = 0; i < 7; ++i) {
    filmed.Child(i)->GetName(&name);
    EXPECT_STREQ(name, names[i]);
  }
  EXPECT_EQ(filmed.Child(7), nullptr);
  // The six preprocessor nodes keep their editor state apart on the row.
  for (int i = 0; i < 6; ++i) {
    // The starting values are ones a successful call must replace, so the comparisons below cannot
    // pass on leftovers.
    int kind = 255, a0 = -1, a1 = -1, a2 = -1;
    ASSERT_TRUE(filmed.Child(i)->ScratchInfo(&kind, &a0, &a1, &a2));
    EXPECT_EQ(kind, i);
    EXPECT_EQ(a0, A_SHOT);
    EXPECT_EQ(a1, 0);
  }
}

TEST_F(ChanShotTest, SkipFrameSkipsWhateverTheValueAndDeletingUnskips) {
  ChannelShot shot(&editor, 0, cam.row);
  // The value 0.0 is passed on purpose: setting a key here means skip, whatever the number, and
  // the curve then shows 1.
  shot.SetValue(0, 12, 0.0);
  EXPECT_TRUE(scene.IsShotFrameSkipped(0, 12));
  EXPECT_EQ(shot.changeMask, 1);
  int status;
  EXPECT_EQ(Value(&shot, 0, 12, &status), 1.0f);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(Status(&shot, 0, 13), 1);
  shot.DeleteKey(0, 12);
  EXPECT_FALSE(scene.IsShotFrameSkipped(0, 12));
  // The mask is cleared so that the two refused edits can be seen to leave it at 0.
  shot.changeMask = 0;
  shot.SetValue(0, 150, 1);  // past the shot's stop
  shot.SetValue(1, 12, 1);   // no such value
  EXPECT_FALSE(scene.IsShotFrameSkipped(0, 150));
  EXPECT_FALSE(scene.IsShotFrameSkipped(0, 12));
  EXPECT_EQ(shot.changeMask, 0);
}

TEST_F(ChanShotTest, BlurKeysNoNegativeAndDeletesFollowTheirListsRules) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* filter = Sub(&shot, kShotNodeFilter);
  ChannelNode* color = Sub(&shot, kShotNodeColor);
  scene.DeleteShotBlurKeys(0, 0, 8);
  // Blur cannot be negative: -3 is keyed as 0, and the edit still counts as a change.
  filter->SetValue(0, 20, -3);
  const GenKey* k = KeyOf(ShotF::Blur, 20);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->x, 0);
  EXPECT_EQ(filter->changeMask, 1);
  // Blur's only key goes, and the list stays empty.
  ASSERT_EQ(KeyCount(ShotF::Blur), 1);
  filter->DeleteKey(0, 20);
  EXPECT_EQ(KeyCount(ShotF::Blur), 0);

  // Hue's only key goes and one comes back at frame 0 with the default.
  scene.DeleteShotChannelKeys(ShotF::Hue, 0, 0, 8);
  color->SetValue(1, 30, 45);
  scene.DeleteShotChannelKeys(ShotF::Hue, 0, 0, 0);
  ASSERT_EQ(KeyCount(ShotF::Hue), 1);
  color->DeleteKey(1, 30);
  ASSERT_EQ(KeyCount(ShotF::Hue), 1);
  ASSERT_NE(KeyOf(ShotF::Hue, 0), nullptr);
  EXPECT_EQ(KeyOf(ShotF::Hue, 0)->x, 0);
}

TEST_F(ChanShotTest, InterlacedFramesShareTheirPreprocessorFrame) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    // Modes 1 and 2 pair the editor's frames: 10 and 11 both address preprocessor frame 5 (11 / 2,
    // rounded down).
    SetInterlace(mode);
    ChannelShot shot(&editor, 0, cam.row);
    ChannelNode* filter = Sub(&shot, kShotNodeFilter);
    ChannelNode* color = Sub(&shot, kShotNodeColor);
    ChannelNode* stab = Sub(&shot, kShotNodeStab);
    filter->SetValue(0, 11, 7);  // editor frame 11 keys preprocessor frame 5
    ASSERT_NE(KeyOf(ShotF::Blur, 5), nullptr);
    EXPECT_EQ(KeyOf(ShotF::Blur, 5)->x, 7);
    EXPECT_EQ(KeyOf(ShotF::Blur, 11), nullptr);
    EXPECT_EQ(Value(filter, 0, 10), 7.0f);
    EXPECT_EQ(Status(filter, 0, 10), 2);
    EXPECT_EQ(Status(filter, 0, 11), 1) << "a key shows once per frame pair";
    // The curve marks the key on the even frame alone, yet asking for the key's type works from
    // either frame of the pair.
    EXPECT_EQ(filter->GetKeyType(0, 11), filter->GetKeyType(0, 10));
    EXPECT_GE(filter->GetKeyType(0, 10), 0);

    scene.SetShotLevelsKey(0, 5, 0.1, 0.5, 0.9);
    // Low, High and Gamma mark the key on both frames of the pair, unlike blur. Mid, value 3,
    // shows no key because it is edited through the gamma.
    for (int v : {2, 4, 5}) {
      EXPECT_EQ(Status(color, v, 10), 2) << v;
      EXPECT_EQ(Status(color, v, 11), 2) << v;
    }
    EXPECT_EQ(Status(color, 3, 10), 1);

    stab->SetValue(0, 11, 1);  // the stabiliser works per field
    EXPECT_NE(KeyOf(ShotF::AdjustMotion, 11, 2), nullptr);
    EXPECT_EQ(KeyOf(ShotF::AdjustMotion, 5, 2), nullptr);
    // The scene is shared by both passes of the loop, so the lists are cleared here to keep the
    // first mode's keys out of the second mode's checks.
    scene.DeleteShotBlurKeys(0, 0, 8);
    scene.DeleteShotLevelsKeys(0, 0, 8);
    scene.DeleteShotAdjustMotionKeys(0, 0, 8);
  }
  SetInterlace(3);  // a single-field setting addresses the editor's frame
  ChannelShot shot(&editor, 0, cam.row);
  Sub(&shot, kShotNodeFilter)->SetValue(0, 11, 2);
  EXPECT_NE(KeyOf(ShotF::Blur, 11), nullptr);
  EXPECT_EQ(Status(Sub(&shot, kShotNodeFilter), 0, 11), 2);
}

TEST_F(ChanShotTest, GammaIsShownAndKeyedThroughTheMidLevel) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* color = Sub(&shot, kShotNodeColor);
  scene.SetShotLevelsKey(0, 10, 0.1, 0.5, 0.9);
  // Mid 0.5 lies halfway between 0.1 and 0.9, which is gamma 1. Below, setting gamma 1 on a mid of
  // 0.3 therefore moves the mid to 0.5 and leaves low and high alone.
  EXPECT_NEAR(Value(color, 5, 10), 1.0, 1e-6);
  scene.SetShotLevelsKey(0, 10, 0.1, 0.3, 0.9);
  color->SetValue(5, 10, 1);
  double low, mid, high;
  scene.GetShotLevels(0, 10, &low, &mid, &high);
  EXPECT_NEAR(mid, 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(low, 0.1);
  EXPECT_DOUBLE_EQ(high, 0.9);
  // Low, mid and high share one key, so changing one has to write the other two back as they were.
  // Mid stays at 0.5 although the gamma is no longer 1.
  color->SetValue(2, 10, 0.2);  // Low keeps mid and high
  scene.GetShotLevels(0, 10, &low, &mid, &high);
  EXPECT_DOUBLE_EQ(low, 0.2);
  EXPECT_NEAR(mid, 0.5, 1e-12);
  // An edit of Mid stores nothing new, but its bit in the change mask is still set.
  color->changeMask = 0;
  color->SetValue(3, 10, 0.8);  // Mid follows from the gamma
  scene.GetShotLevels(0, 10, &low, &mid, &high);
  EXPECT_NEAR(mid, 0.5, 1e-12);
  EXPECT_EQ(color->changeMask, 1 << 3);

  // Levels whose high equals their low make no gamma at that frame.
  scene.SetShotLevelsKey(0, 12, 0.4, 0.4, 0.4);
  EXPECT_EQ(Status(color, 5, 12), 0);
  EXPECT_EQ(Status(color, 2, 12), 2);
}

TEST_F(ChanShotTest, MarginIsTheSmallestGapToTheFrameBorder) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* roi = Sub(&shot, kShotNodeROI);
  scene.DeleteShotROIKeys(0, 0, 8);
  scene.DeleteShotROIKeys(0, 0, 8);
  // Emptied lists come back with one default key: take them away for the
  // keyless case.
  scene.Delete(scene.GetCount(A_SHOT, 0, ShotF::RoiCenter), A_SHOT, 0, ShotF::RoiCenter, 0);
  int status;
  EXPECT_EQ(Value(roi, 0, 10), 0.0f);
  EXPECT_EQ(Value(roi, 2, 10), 1.0f);
  EXPECT_EQ(Value(roi, 4, 10, &status), 0.0f);
  EXPECT_EQ(status, 1);

  // The order is centre U, centre V, size U, size V. The gap is 1 - 0.2 - 0.5 = 0.3 across and 1 -
  // 0 - 0.5 = 0.5 down, and the smaller one is the margin.
  const double region[4] = {0.2, 0, 0.5, 0.5};
  scene.SetShotROIKey(0, 10, region);
  EXPECT_NEAR(Value(roi, 4, 10, &status), 0.3, 1e-6);
  EXPECT_EQ(status, 1) << "the margin is derived and has no keys";
  EXPECT_EQ(Status(roi, 0, 10), 2);

  // Setting the margin keys the region as it is, at that frame.
  roi->SetValue(4, 20, 0.9);
  double at20[4];
  EXPECT_TRUE(scene.GetShotROI(0, 20, at20));
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(at20[i], region[i]);
  roi->SetValue(3, 20, 0.25);  // V Size alone changes
  scene.GetShotROI(0, 20, at20);
  EXPECT_DOUBLE_EQ(at20[3], 0.25);
  EXPECT_DOUBLE_EQ(at20[2], 0.5);
}

TEST_F(ChanShotTest, StabiliserAnglesAreShownInDegrees) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* stab = Sub(&shot, kShotNodeStab);
  stab->SetValue(2, 15, 90);
  ASSERT_NE(KeyOf(ShotF::AdjustRotation, 15), nullptr);
  // 90 degrees must arrive as exactly pi / 2, so the comparison has no tolerance.
  EXPECT_EQ(KeyOf(ShotF::AdjustRotation, 15)->x, 1.5707963267948966);
  EXPECT_FLOAT_EQ(Value(stab, 2, 15), 90);
  // Delta U and Delta V share a two-component key. The second edit must keep what the first one
  // wrote, and the stored pair is checked in radians.
  stab->SetValue(1, 15, 2);  // Delta V keeps Delta U
  stab->SetValue(0, 15, -1);
  double m[2];
  scene.GetShotAdjustMotion(0, 15, m);
  EXPECT_NEAR(m[0], -1 * 0.017453292519943295, 1e-15);
  EXPECT_NEAR(m[1], 2 * 0.017453292519943295, 1e-15);
  stab->SetValue(3, 15, 1.5);  // the zoom is unscaled
  EXPECT_EQ(KeyOf(ShotF::AdjustScale, 15)->x, 1.5);
  EXPECT_EQ(stab->GetKeyType(2, 16), -1);
}

TEST_F(ChanShotTest, ValuesThatAreNotFiniteKeyNothing) {
  ChannelShot shot(&editor, 0, cam.row);
  struct Case {
    // field and dims name the stored list that the node's value would be written to, so the check
    // looks at the scene and not at the node.
    int node, value, field, dims;
  } cases[] = {{kShotNodeFilter, 0, ShotF::Blur, 1},        {kShotNodeColor, 1, ShotF::Hue, 1},
               {kShotNodeColor, 5, ShotF::Levels, 3},       {kShotNodeROI, 0, ShotF::RoiCenter, 2},
               {kShotNodeStab, 2, ShotF::AdjustRotation, 1}, {kShotNodeLens, 0, ShotF::StabFov, 1},
               {kShotNodeLens, 2, ShotF::Distort, 1}};
  for (const Case& c : cases)
    for (double bad : {kNaN, kInf, -kInf}) {
      SCOPED_TRACE(testing::Message() << c.node << "/" << c.value << " " << bad);
      // Frame 33 has no key beforehand, so a key found there could only come from this edit.
      // Gamma, a derived value, has to refuse such input before it reaches the levels.
      shot.Child(c.node)->SetValue(c.value, 33, bad);
      EXPECT_EQ(KeyOf(c.field, 33, c.dims), nullptr);
    }
}

TEST_F(ChanShotTest, StabiliserOutputMeasuresAFullHdFrameWithoutAReader) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* out = Sub(&shot, kShotNodeRes);
  // Scale 2 halves what is visible, so the last four values read 0.5 once there is an image size.
  // Before that the output is 0 for all seven values.
  scene.SetShotAdjustScaleKey(0, 0, 2);  // the output shows the middle half
  // Without a run-time image record there is no size to warp.
  for (int v = 0; v < 7; ++v) EXPECT_EQ(Value(out, v, 10), 0.0f) << v;

  static int record;  // any record; with no reader hook installed it has no reader
  scene.shotImages.SetCount(1);
  // The slot has to be non-null for the node to go on. It points to a local static that is not a
  // real image record, which is why the list is emptied again at the end of the test.
  scene.shotImages[0] = reinterpret_cast<ShotImages*>(&record);
  for (int v = 3; v < 7; ++v) EXPECT_NEAR(Value(out, v, 10), 0.5, 1e-6) << v;
  EXPECT_NEAR(Value(out, 2, 10), 0.0, 1e-6);

  // Each hand adjustment turns the view about its own axis.
  struct Turn {
    double du, dv, roll;  // degrees
    int value;            // the rotation that shows it
    double shown;
  } turns[] = {{5, 0, 0, 0, 5}, {0, 3, 0, 1, 3}, {0, 0, 10, 2, 10}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.value);
    scene.SetShotAdjustMotionKey(0, 0, t.du * 0.017453292519943295, t.dv * 0.017453292519943295);
    scene.SetShotAdjustRotationKey(0, 0, t.roll * 0.017453292519943295);
    for (int v = 0; v < 3; ++v)
      EXPECT_NEAR(std::fabs(Value(out, v, 10)), v == t.value ? t.shown : 0, 1e-3) << v;
  }
  scene.SetShotAdjustMotionKey(0, 0, 0, 0);
  scene.SetShotAdjustRotationKey(0, 0, 0);

  // No keys, no key rows, no edits.
  Curves c;
  ASSERT_EQ(out->Fetch(0, 99, &c.list), 7);
  for (ChannelData* d : c.list)
    for (uint8_t s : d->status) ASSERT_EQ(s, 1);
  // The list has an entry per value, but each is null: these outputs are computed and have no key
  // row to show.
  Tab<ChannelKeyList*> keys;
  out->FetchKeys(0, 99, &keys);
  for (ChannelKeyList* k : keys) EXPECT_EQ(k, nullptr);
  FreeKeyLists(&keys);
  EXPECT_EQ(out->GetKeyType(0, 0), -1);
  EXPECT_EQ(out->Flags() & kChanMasterInclude, 0);
  scene.shotImages.SetCount(0);
}

// --------------------------------------------------------------- lens

class ChanShotLensTest : public ChanShotTest {
 protected:
  void SetType(int type) { scene.SetInt(type, A_SHOT, 0, ShotF::PreLensType); }
  // Squeeze 1 and no padding leave the given width as the effective one, so focal lengths can be
  // worked out directly from it.
  void SetPlate(double width) {
    scene.SetDouble(width, A_SHOT, 0, ShotF::RawBackPlateWidth);
    scene.SetDouble(1, A_SHOT, 0, ShotF::Squeeze);
    for (int f : {ShotF::PadLeft, ShotF::PadRight}) scene.SetDouble(0, A_SHOT, 0, f);
  }
  std::vector<std::string> Ids(ChannelNode* lens) {
    Curves c;
    lens->Fetch(0, 0, &c.list);
    std::vector<std::string> ids;
    for (ChannelData* d : c.list) ids.push_back(d->id);
    return ids;
  }
};

TEST_F(ChanShotLensTest, TheValuesPresentFollowThePreLensType) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* lens = Sub(&shot, kShotNodeLens);
  // The count covers values 0 to 135 and does not depend on the lens type. Which of them exist is
  // answered by IsChannelPresent and by the curves Fetch returns.
  ASSERT_EQ(lens->NChannel(), 136);
  SetType(1);
  EXPECT_EQ(Ids(lens), (std::vector<std::string>{"shfov", "shflen", "shdist", "shcubic", "shquartic", "shscale",
                                                  "shvscale", "sheccentric"}));
  Str name;
  lens->ChannelName(8, &name);
  EXPECT_STREQ(name, "???");
  EXPECT_FALSE(lens->IsChannelPresent(8));

  struct Case {
    int type, first, last;  // the parameter values present
    const char *firstName, *lastName;
  } cases[] = {{4, 8, 14, "Quadratic", "V Center"}, {2, 8, 15, "C2", "VCTR"}, {3, 8, 30, "CX02", "ROT"},
               {8, 8, 21, "C02", "ROT"},            {12, 8, 15, "C2", "VCTR"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SetType(c.type);
    // Values 2 to 7 are the classic terms of type 1. Other types replace them with parameters that
    // start at value 8.
    for (int v = 2; v <= 7; ++v) EXPECT_FALSE(lens->IsChannelPresent(v)) << v;
    for (int v = c.first; v <= c.last; ++v) EXPECT_TRUE(lens->IsChannelPresent(v)) << v;
    EXPECT_FALSE(lens->IsChannelPresent(c.last + 1));
    lens->ChannelName(c.first, &name);
    EXPECT_STREQ(name, c.firstName);
    lens->ChannelName(c.last, &name);
    EXPECT_STREQ(name, c.lastName);
    const std::vector<std::string> ids = Ids(lens);
    // Field of view and focal length come first, then one curve per parameter: type 4 has values 8
    // to 14, so 2 + 7 = 9 curves.
    ASSERT_EQ(ids.size(), size_t(2 + c.last - c.first + 1));
    EXPECT_EQ(ids[2], "shadvparm0");
  }

  // A type a valid scene never holds shows the field of view and focal
  // length alone.
  for (int type : {0, 13, -1}) {
    SetType(type);
    EXPECT_EQ(Ids(lens), (std::vector<std::string>{"shfov", "shflen"})) << type;
    EXPECT_FALSE(lens->IsChannelPresent(2));
    EXPECT_FALSE(lens->IsChannelPresent(8));
    // Edits to values that are not present are dropped and leave no key in either the parameter
    // list or the classic term's list.
    lens->SetValue(8, 10, 1);
    lens->SetValue(2, 10, 1);
    EXPECT_EQ(KeyOf(ShotF::PreLensParamFirst, 10), nullptr);
    EXPECT_EQ(KeyOf(ShotF::Distort, 10), nullptr);
  }
}

TEST_F(ChanShotLensTest, OnlyTheRotationOfTypesThreeAndFiveIsInDegrees) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* lens = Sub(&shot, kShotNodeLens);
  struct Case {
    int type, value, range;
    double shownPerStored;
  } cases[] = {{3, 30, 42, 57.29577951308232}, {7, 30, 41, 1}, {5, 21, 42, 57.29577951308232},
               {8, 21, 41, 1},                 {3, 29, 41, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.value);
    SetType(c.type);
    // Must follow SetType, because the channels to prepare depend on the type in force.
    scene.InitShotPreLensChannels(0);
    EXPECT_EQ(lens->GetChannelRangeIndex(c.value), c.range);
    // Value 8 is parameter 0, so value 30 of type 3 is stored in the list 22 places after the
    // first.
    const int field = ShotF::PreLensParamFirst + c.value - 8;
    // The stored number is 10 degrees in radians. It shows as 10 where the value is an angle and
    // as 0.1745 elsewhere, even for type 8, whose value 21 is also named ROT.
    scene.SetShotPreLensParamKey(c.value - 8, 0, 10, 0.17453292519943295);
    EXPECT_NEAR(Value(lens, c.value, 10), 0.17453292519943295 * c.shownPerStored, 1e-6);
    lens->SetValue(c.value, 20, 10);
    ASSERT_NE(KeyOf(field, 20), nullptr);
    EXPECT_NEAR(KeyOf(field, 20)->x, 10 / c.shownPerStored, 1e-15);
  }
  SetType(3);
  EXPECT_EQ(lens->GetChannelColorIndex(17), 151) << "parameter 9 takes the colour of value 1";
  EXPECT_EQ(lens->GetChannelColorIndex(8), 150);
  EXPECT_EQ(lens->GetChannelColorIndex(31), 0);
}

TEST_F(ChanShotLensTest, FocalLengthIsTheFieldOfViewOnTheBackPlate) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* lens = Sub(&shot, kShotNodeLens);
  SetType(1);
  SetPlate(36);
  // A field of view of 90 degrees on a width of 36 gives 36 / (2 * tan 45) = 18. Keying 18 below
  // goes back to pi / 2 in the same list, as the focal length has no keys of its own.
  scene.SetShotFOVKey(0, 10, 1.5707963267948966);
  int status;
  EXPECT_NEAR(Value(lens, 1, 10, &status), 18, 1e-5);
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(lens->IsTrackUsed(1)) << "the focal length shows the field of view's keys";
  EXPECT_TRUE(lens->IsTrackUsed(0));
  lens->SetValue(1, 20, 18);
  ASSERT_NE(KeyOf(ShotF::StabFov, 20), nullptr);
  EXPECT_NEAR(KeyOf(ShotF::StabFov, 20)->x, 1.5707963267948966, 1e-15);
  lens->SetValue(0, 30, 45);
  EXPECT_NEAR(KeyOf(ShotF::StabFov, 30)->x, M_PI / 4, 1e-15);
  // Distortion is shown a thousand times its stored value: 5 is stored as 0.005.
  lens->SetValue(2, 30, 5);
  EXPECT_NEAR(KeyOf(ShotF::Distort, 30)->x, 0.005, 1e-15);
  EXPECT_NEAR(Value(lens, 2, 30), 5, 1e-5);
}

TEST_F(ChanShotLensTest, ALensThatCannotBeKeysNothing) {
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* lens = Sub(&shot, kShotNodeLens);
  SetPlate(36);
  struct Case {
    int value;
    double x;
  } cases[] = {{1, 0}, {1, -18}, {1, kNaN}, {1, kInf}, {0, 0}, {0, 180}, {0, 200}, {0, -10}, {0, kNaN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.x);
    lens->changeMask = 0;
    lens->SetValue(c.value, 40, c.x);
    EXPECT_EQ(KeyOf(ShotF::StabFov, 40), nullptr);
    // The change mask is set even though no key was made, so it cannot be read as proof of a
    // stored change.
    EXPECT_EQ(lens->changeMask, 1 << c.value);
  }
  lens->SetValue(0, 40, 179.9);
  EXPECT_NE(KeyOf(ShotF::StabFov, 40), nullptr);
}

TEST_F(ChanShotLensTest, InterlacedTermsAreKeyedPerFramePairTheFieldOfViewPerField) {
  SetInterlace(1);
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* lens = Sub(&shot, kShotNodeLens);
  SetType(1);
  // Editor frame 11 keys the field of view at 11 but the distortion at 5, so one node uses both
  // ways of addressing.
  lens->SetValue(0, 11, 30);
  EXPECT_NE(KeyOf(ShotF::StabFov, 11), nullptr);
  lens->SetValue(2, 11, 4);
  EXPECT_NE(KeyOf(ShotF::Distort, 5), nullptr);
  EXPECT_EQ(KeyOf(ShotF::Distort, 11), nullptr);
  EXPECT_NEAR(Value(lens, 2, 10), 4, 1e-5);
  EXPECT_NEAR(Value(lens, 2, 11), 4, 1e-5);
  EXPECT_EQ(Status(lens, 2, 10), 2);
  EXPECT_EQ(Status(lens, 2, 11), 1);
  EXPECT_EQ(lens->GetKeyType(2, 11), lens->GetKeyType(2, 10));

  SetType(2);
  scene.InitShotPreLensChannels(0);
  lens->SetValue(8, 11, 0.25);
  EXPECT_NE(KeyOf(ShotF::PreLensParamFirst, 5), nullptr);
  EXPECT_NEAR(Value(lens, 8, 11), 0.25, 1e-6);
  // Unlike the classic terms, a parameter shows its key on both frames of
  // the pair.
  EXPECT_EQ(Status(lens, 8, 10), 2);
  EXPECT_EQ(Status(lens, 8, 11), 2);
  // A parameter's emptied list stays empty; the field of view gets its
  // default back at frame 0.
  while (KeyCount(ShotF::PreLensParamFirst) > 0) {
    GenKeyChan chan;
    chan.Attach(&scene, 1, A_SHOT, 0, ShotF::PreLensParamFirst);
    // The stored frame is doubled because DeleteKey takes editor frames: stored frame 5 is reached
    // through 10. The channel is attached again on each pass, since the deletion changes the list
    // it reads.
    lens->DeleteKey(8, 2 * chan.Keys()[0].frame);
  }
  EXPECT_EQ(KeyCount(ShotF::PreLensParamFirst), 0);
  scene.DeleteShotFOVKeys(0, 0, 8);
  lens->SetValue(0, 11, 30);
  // Takes away the default key at frame 0, so that frame 11 holds the only key when the node
  // deletes it.
  scene.DeleteShotFOVKeys(0, 0, 0);
  ASSERT_EQ(KeyCount(ShotF::StabFov), 1);
  lens->DeleteKey(0, 11);
  EXPECT_EQ(KeyCount(ShotF::StabFov), 1);
  EXPECT_NE(KeyOf(ShotF::StabFov, 0), nullptr);
}

TEST_F(ChanShotTest, KeyTypesAreSetOnTheKeyOfTheAddressedFrame) {
  SetInterlace(2);
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* roi = Sub(&shot, kShotNodeROI);
  const double region[4] = {0, 0, 0.5, 0.5};
  scene.SetShotROIKey(0, 8, region);
  // Editor frame 17 reaches the region's key at 8. Centre and size are stored in two lists, and a
  // type set through one value has to reach both, whichever value is used.
  roi->SetKeyType(2, 17, true);
  EXPECT_EQ(KeyOf(ShotF::RoiCenter, 8, 2)->keyType, 1);
  EXPECT_EQ(KeyOf(ShotF::RoiSize, 8, 2)->keyType, 1);
  EXPECT_EQ(roi->GetKeyType(0, 16), 1);
  roi->SetKeyType(0, 16, false);
  EXPECT_EQ(roi->GetKeyType(3, 17), 0);
  EXPECT_EQ(roi->GetKeyType(4, 16), -1) << "the margin has no keys";
  // Frame 18 maps to 9, next to the key but not on it, and frame 500 lies outside the shot. Both
  // read -1.
  EXPECT_EQ(roi->GetKeyType(0, 18), -1);
  EXPECT_EQ(roi->GetKeyType(0, 500), -1);
}

}  // namespace
