// Upgrading older scene files: fixture trees written with the old field
// counts open, upgrade once, and save as current; the worked examples of
// the value conversions.
#include "scene/sceneupgrade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <utility>

#include "platform/dlghook.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/scenecheck.h"

namespace {

int AnswerOk(int, const char*, const char*) { return 1; }

std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "_" + name;
}

// One fixture: the rows of a new scene cut back to the field counts an
// older version wrote.
struct OldLayout {
  const char* what;
  int table, row, fields;  // row -1: table 0 itself
};

class UpgradeTest : public ::testing::Test {
protected:
  void SetUp() override { previous = SetDialogAnswerHook(AnswerOk); }
  void TearDown() override { SetDialogAnswerHook(previous); }

  // A scene with one row in every table that has upgrade steps.
  static void BuildCurrent(QilI& s) {
    NewScene(&s);
    s.mondoDepth++;
    ObjRef mover = s.NewObject(1);
    (void)mover;
    // A tracker as its row maker makes it: what the open's check compares
    // upgraded rows with.
    s.CreateTracker(0);
    s.NewHelper();
    for (int t : {int{A_MESH}, int{A_LIGHT}, int{A_PREPSET}, int{A_FLEX}, int{A_CURVE},
                  int{A_CURVEVTX}, int{A_PHASE}, int{A_NOTE}}) {
      s.NewNodeTab(t, s.GetCount(t));
    }
    s.SetInt(0, A_PREPSET, 0, PrepF::Shot);
    s.mondoDepth--;
  }
  static void Cut(QilI& s, const OldLayout& l) {
    s.mondoDepth++;
    int have = l.row < 0 ? s.GetCount(l.table) : s.GetCount(l.table, l.row);
    if (have > l.fields) {
      if (l.row < 0) s.Delete(have - l.fields, l.table, l.fields);
      else s.Delete(have - l.fields, l.table, l.row, l.fields);
    }
    s.mondoDepth--;
  }
  static int Upgrade(QilI& s, const char* path) {
    s.mondoDepth++;
    SceneFileVersion v = ReadSceneFileVersion(&s);
    int n = UpgradeSceneContent(&s, v, path);
    s.mondoDepth--;
    return n;
  }
  DialogAnswerHook previous = nullptr;
};

TEST_F(UpgradeTest, OldLayoutsOpenUpgradeOnceAndSaveAsCurrent) {
  const OldLayout layouts[] = {
      {"scene settings of 2004 (13 fields)", A_SCENE, -1, 13},
      {"scene settings before rooms (68 fields)", A_SCENE, -1, 68},
      {"shot row of 33 fields", A_SHOT, 0, 33},
      {"shot row of 118 fields", A_SHOT, 0, 118},
      {"shot row of 155 fields", A_SHOT, 0, 155},
      {"camera row of 36 fields", A_OBJ, 0, 36},
      {"moving object of 48 fields", A_OBJ, 1, 48},
      {"object of 114 fields", A_OBJ, 1, 114},
      {"tracker row of 16 fields", A_TRACKER, 0, 16},
      {"tracker row of 72 fields", A_TRACKER, 0, 72},
      {"mesh row of 3 fields", A_MESH, 0, 3},
      {"mesh row of 60 fields", A_MESH, 0, 60},
      {"light row of 1 field", A_LIGHT, 0, 1},
      {"helper row of 1 field", A_HELPER, 0, 1},
      {"prep set of 1 field", A_PREPSET, 0, 1},
      {"flex row of 1 field", A_FLEX, 0, 1},
      {"2-D curve of 1 field", A_CURVE, 0, 1},
      {"phase row of 2 fields", A_PHASE, 0, 2},
      {"note row of 1 field", A_NOTE, 0, 1},
      {"root of 10 tables", -1, -1, 10},
  };
  for (const OldLayout& l : layouts) {
    SCOPED_TRACE(l.what);
    std::string oldPath = TempPath("old.qmf"), newPath = TempPath("new.qmf");
    {
      QilI s(1);
      BuildCurrent(s);
      // Rows without a row maker yet are brought to the current layout by
      // the upgrade itself; after that nothing is left to do.
      Upgrade(s, oldPath.c_str());
      ASSERT_EQ(Upgrade(s, oldPath.c_str()), 0);
      if (l.table < 0) {
        s.mondoDepth++;
        s.Delete(s.root->Count() - l.fields, l.fields);
        s.mondoDepth--;
      } else {
        Cut(s, l);
      }
      ASSERT_EQ(Scene::WriteFile(&s, oldPath.c_str(), 1), 1) << IoErrorText();
    }
    QilI opened(1);
    ASSERT_EQ(opened.ReadFile(oldPath.c_str()), 1) << SceneReadErrorText();
    // An old file passes the open's checks, before its upgrade and after.
    Str why;
    EXPECT_TRUE(CheckSceneTree(&opened, SceneCheckStage::kAsRead, &why)) << why.Text();
    EXPECT_GT(Upgrade(opened, oldPath.c_str()), 0);
    EXPECT_TRUE(CheckSceneTree(&opened, SceneCheckStage::kUpgraded, &why)) << why.Text();
    EXPECT_EQ(Upgrade(opened, oldPath.c_str()), 0) << "a second pass found more to do";
    ASSERT_EQ(Scene::WriteFile(&opened, newPath.c_str(), 1), 1) << IoErrorText();
    QilI reread(1);
    ASSERT_EQ(reread.ReadFile(newPath.c_str()), 1) << SceneReadErrorText();
    SceneFileVersion v = ReadSceneFileVersion(&reread);
    EXPECT_EQ(v.intVersion, kCurrentSceneIntVersion);
    EXPECT_EQ(Upgrade(reread, newPath.c_str()), 0);
    if (l.table >= 0 && l.row >= 0) {
      EXPECT_GT(reread.GetCount(l.table, l.row), l.fields);
    }
    unlink(oldPath.c_str());
    unlink(newPath.c_str());
  }
}

TEST_F(UpgradeTest, VersionFromTheSettings) {
  QilI s(1);
  NewScene(&s);
  EXPECT_EQ(ReadSceneFileVersion(&s).intVersion, 2502);
  s.mondoDepth++;
  s.SetDouble(2015.08, A_SCENE, ScnF::WriterVersion);
  EXPECT_EQ(ReadSceneFileVersion(&s).intVersion, 1508);
  s.Delete(s.GetCount(A_SCENE) - 13, A_SCENE, 13);
  EXPECT_EQ(ReadSceneFileVersion(&s).intVersion, 400);
  s.mondoDepth--;
}

int gRoomCalls = 0;

// A file of 2015.07 without rooms read as the open scene resets the rooms;
// read for merging (a secondary scene object) it leaves them alone.
TEST_F(UpgradeTest, OnlyTheOpenSceneTouchesTheRooms) {
  SceneUpgradeHook hook;
  hook.roomSetUp = [](QilI*) { ++gRoomCalls; return 3; };
  hook.roomsReset = [](QilI*) { ++gRoomCalls; };
  InstallSceneUpgrade(hook);
  for (int secondary : {0, 1}) {
    SCOPED_TRACE(secondary);
    QilI s(1);
    NewScene(&s);
    s.secondary = secondary;
    s.mondoDepth++;
    s.Delete(s.GetCount(A_SCENE) - 69, A_SCENE, 69);
    gRoomCalls = 0;
    UpgradeSceneSettings(&s, SceneFileVersion{2015.07, 1507}, nullptr);
    EXPECT_EQ(gRoomCalls, secondary ? 0 : 2);
    EXPECT_EQ(s.GetInt(A_SCENE, 70), secondary ? -1 : 0);
    s.mondoDepth--;
  }
  InstallSceneUpgrade({});
}

TEST_F(UpgradeTest, ShotValueConversions) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  // A 33-field shot whose interlace is 2 and stop 99 gets a frame count of 50.
  s.SetInt(2, A_SHOT, 0, ShotF::Interlace);
  s.SetInt(99, A_SHOT, 0, ShotF::Stop);
  s.Delete(s.GetCount(A_SHOT, 0) - 33, A_SHOT, 0, 33);
  SceneFileVersion v{2019.03, 1903};
  UpgradeShotRows(&s, v);
  EXPECT_EQ(s.GetInt(A_SHOT, 0, ShotF::FrameCount), 50);
  // Eccentricity keys of a 2019.03 file are square-rooted, once each.
  GenKey k4{4.0, 0, 0, 0, 1}, k1{1.0, 0, 0, 10, 1};
  s.Set(DT_GENKEY, &k4, sizeof k4, A_SHOT, 0, ShotF::Eccentricity, 0);
  s.Set(DT_GENKEY, &k1, sizeof k1, A_SHOT, 0, ShotF::Eccentricity, 1);
  EXPECT_EQ(UpgradeShotRows(&s, v), 1);
  GenKey g;
  s.Get(DT_GENKEY, &g, sizeof g, A_SHOT, 0, ShotF::Eccentricity, 0);
  EXPECT_EQ(g.x, 2.0);
  s.Get(DT_GENKEY, &g, sizeof g, A_SHOT, 0, ShotF::Eccentricity, 1);
  EXPECT_EQ(g.x, 1.0);
  s.mondoDepth--;
}

TEST_F(UpgradeTest, OldPreprocessorRecordsBecomeChannels) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  PreLevelKey def{};
  s.NewList(DT_PRELEVELKEY, &def, sizeof def, A_SHOT, 0, ShotF::Levels);
  for (int k = 0; k < 3; ++k) {
    PreLevelKey p{k * 10, {}, 0.1 * k, 0.5, 0.9};
    s.Set(DT_PRELEVELKEY, &p, sizeof p, A_SHOT, 0, ShotF::Levels, k);
  }
  const std::pair<int, double> numbers[] = {
      {ShotF::Color, 1.5}, {ShotF::Hue, 0.2}, {ShotF::Distort, 0.3}, {ShotF::Scale, 1.1}};
  for (const auto& [f, x] : numbers) s.PutNode(new Datum(DT_DBL, &x, 8), A_SHOT, 0, f);
  EXPECT_EQ(ConvertPrepKeys(&s, A_SHOT, 0), 2);
  ASSERT_EQ(s.GetCount(A_SHOT, 0, ShotF::Levels), 3);
  GenKey g;
  s.Get(DT_GENKEY, &g, sizeof g, A_SHOT, 0, ShotF::Levels, 2);
  EXPECT_EQ(g.frame, 20);
  EXPECT_DOUBLE_EQ(g.x, 0.2);
  EXPECT_DOUBLE_EQ(g.z, 0.9);
  s.Get(DT_GENKEY, &g, sizeof g, A_SHOT, 0, ShotF::Distort, 0);
  EXPECT_EQ(g.x, 0.3);
  EXPECT_EQ(g.keyType, 1);
  EXPECT_EQ(ConvertPrepKeys(&s, A_SHOT, 0), 0);

  // A prep set of 2022.00 with a colour map loses its level keys; 2022.01 keeps them.
  for (int version : {2200, 2201}) {
    s.NewNodeTab(A_PREPSET, 0);
    s.SetInt(0, A_PREPSET, 0, PrepF::Shot);
    s.SetString("map.lut", A_PREPSET, 0, 75);
    GenKey d{0, 0.5, 1, -1, 0}, key{0.1, 0.5, 1, 0, 0};
    s.NewList(DT_GENKEY, &d, sizeof d, A_PREPSET, 0, ShotF::Levels);
    s.Set(DT_GENKEY, &key, sizeof key, A_PREPSET, 0, ShotF::Levels, 0);
    EXPECT_GT(UpgradePrepSet(&s, 0, version), 0);
    EXPECT_EQ(s.GetCount(A_PREPSET, 0, ShotF::Levels), version == 2200 ? 0 : 1) << version;
    EXPECT_EQ(UpgradePrepSet(&s, 0, 2502), 0) << version;
  }
  s.mondoDepth--;
}

TEST_F(UpgradeTest, OldTrackerValuesBecomeChannels) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  s.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
  s.NewNodeTab(A_TRACKER, 0);
  s.SetInt(0, A_TRACKER, 0, TrkF::Owner);
  s.SetDouble(0.04, A_TRACKER, 0, 5);
  s.SetDouble(4.0, A_TRACKER, 0, 6);
  s.SetDouble(-2.0, A_TRACKER, 0, 29);
  s.SetInt(0, A_TRACKER, 0, 35);
  UpgradeTrackerRows(&s, SceneFileVersion{});
  GenKey d;
  s.GetDefault(DT_GENKEY, &d, sizeof d, A_TRACKER, 0, 5);
  EXPECT_DOUBLE_EQ(d.x, 0.08);
  EXPECT_DOUBLE_EQ(d.y, 0.03);
  EXPECT_EQ(s.GetInt(A_TRACKER, 0, TrkF::ZeroWeighted), 1);
  GenKey w;
  s.Get(DT_GENKEY, &w, sizeof w, A_TRACKER, 0, 29, 0);
  EXPECT_EQ(w.x, 2.0);
  EXPECT_EQ(w.frame, 0);
  s.mondoDepth--;
}

TEST_F(UpgradeTest, TrackerRowEndingBeforeThePlanarFieldsGetsTheirDefaults) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  s.NewNodeTab(A_TRACKER, 0);
  s.SetInt(0, A_TRACKER, 0, TrkF::Owner);
  const int64_t id = 123456789;
  s.Set(DT_LONG, &id, 8, A_TRACKER, 0, TrkF::UniqueId);
  s.SetInt(0, A_TRACKER, 0, 40);  // the row ends at field 40
  UpgradeTrackerRows(&s, SceneFileVersion{});
  int64_t layer = 0;
  s.Get(DT_LONG, &layer, 8, A_TRACKER, 0, TrkF::PlanarLayer);
  EXPECT_EQ(layer, id);
  struct Case {
    int field, value;
  };
  for (Case c : {Case{41, 1}, Case{42, 0}, Case{62, 4}, Case{63, 4}, Case{66, 0}, Case{67, 0}, Case{68, 0}})
    EXPECT_EQ(s.GetInt(A_TRACKER, 0, c.field), c.value) << c.field;
  EXPECT_DOUBLE_EQ(s.GetDouble(A_TRACKER, 0, 59), 0.04363323129985824);
  EXPECT_DOUBLE_EQ(s.GetDouble(A_TRACKER, 0, 69), 0.12);
  EXPECT_EQ(s.GetType(A_TRACKER, 0, 44), DT_LIS);
  s.mondoDepth--;
}

// A row of a file that ended its planar block at field 65, with float
// corner records: the main frame is its reference key frame for frame 0.
TEST_F(UpgradeTest, PlanarRowWithoutMainFrameGetsItsKeyFrameAndDoubleCorners) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  s.NewNodeTab(A_TRACKER, 0);
  s.SetInt(0, A_TRACKER, 0, TrkF::Owner);
  s.SetInt(4, A_TRACKER, 0, TrkF::Kind);
  s.SetInt(0, A_TRACKER, 0, TrkF::Direction);
  const GenKey def{0, 0, 0, -1, 1};
  for (int c = 0; c < 8; ++c) s.NewList(DT_GENKEY, &def, sizeof def, A_TRACKER, 0, TrkF::PlanarCornerKeys + c);
  for (int i = 0; i < 2; ++i) {
    const GenKey k{0.1 * i, 0.2, 0, 5 + 4 * i, 1};
    for (int c = 0; c < 4; ++c) s.Set(DT_GENKEY, &k, sizeof k, A_TRACKER, 0, TrkF::PlanarCornerKeys + c, i);
  }
  const FVector none{0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    s.NewList(DT_FVECTOR, &none, sizeof none, A_TRACKER, 0, TrkF::PlanarCorners + c);
    const FVector v{0.25f * c, -0.5f, 1.5f};
    s.Set(DT_FVECTOR, &v, sizeof v, A_TRACKER, 0, TrkF::PlanarCorners + c, 3);
  }
  s.SetInt(0, A_TRACKER, 0, TrkF::PlanarLighting);  // the row ends at field 65
  UpgradeTrackerRows(&s, SceneFileVersion{});
  EXPECT_EQ(s.GetInt(A_TRACKER, 0, TrkF::PlanarMainFrame), 5);
  EXPECT_EQ(s.GetInt(A_TRACKER, 0, TrkF::PlanarAlpha), 1);
  EXPECT_EQ(s.GetInt(A_TRACKER, 0, TrkF::PlanarAutoMask), 0);
  EXPECT_DOUBLE_EQ(s.GetDouble(A_TRACKER, 0, TrkF::PlanarAutoCoverage), 0.5);
  EXPECT_EQ(s.GetDouble(A_TRACKER, 0, TrkF::Planar3DHeight), 0.0);
  for (int c = 0; c < 4; ++c) {
    ASSERT_EQ(s.GetSafeType(A_TRACKER, 0, TrkF::PlanarCorners + c, 3), DT_VECTOR) << c;
    Vector v;
    s.Get(DT_VECTOR, &v, sizeof v, A_TRACKER, 0, TrkF::PlanarCorners + c, 3);
    EXPECT_EQ(v.x, 0.25 * c);
    EXPECT_EQ(v.y, -0.5);
    EXPECT_EQ(v.z, 1.5);
  }
  s.mondoDepth--;
}

TEST_F(UpgradeTest, OldPathsBecomePoseKeysWithContinuousAngles) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  OldTransformKey def{};
  for (int f : {int{ObjF::SolvedPath}, int{ObjF::SeedPath}}) s.NewList(DT_OLDTRANSFORMKEY, &def, sizeof def, A_OBJ, 0, f);
  // A turn about the view axis of +170 then -170 degrees (350 apart).
  for (int k = 0; k < 3; ++k) {
    double deg = k == 0 ? 170 : -170, a = deg / 57.29577951308232;
    OldTransformKey key{};
    double m[12] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1, k * 1.0, 0, 0};
    for (int i = 0; i < 12; ++i) key.xform.m[i] = m[i];
    key.state = k == 1 ? 0 : 1;
    s.Set(DT_OLDTRANSFORMKEY, &key, sizeof key, A_OBJ, 0, ObjF::SeedPath, k);
  }
  UpgradeObjectRows(&s, SceneFileVersion{});
  ASSERT_EQ(s.GetSafeType(A_OBJ, 0, ObjF::SeedPath, 0), DT_HEXKEY);
  HexKey k0, k1, k2;
  s.Get(DT_HEXKEY, &k0, sizeof k0, A_OBJ, 0, ObjF::SeedPath, 0);
  s.Get(DT_HEXKEY, &k1, sizeof k1, A_OBJ, 0, ObjF::SeedPath, 1);
  s.Get(DT_HEXKEY, &k2, sizeof k2, A_OBJ, 0, ObjF::SeedPath, 2);
  // The invalid entry repeats the last valid pose.
  EXPECT_EQ(k1.state, 0);
  EXPECT_EQ(k1.x, k0.x);
  EXPECT_EQ(k1.roll + k1.pan + k1.tilt, k0.roll + k0.pan + k0.tilt);
  // The jump of 340 degrees comes out as a step of 20.
  double d0 = std::fabs(k0.tilt) + std::fabs(k0.pan) + std::fabs(k0.roll);
  double step = std::fabs((k2.tilt + k2.pan + k2.roll) - (k0.tilt + k0.pan + k0.roll));
  EXPECT_GT(d0, 0.0);
  EXPECT_NEAR(step * 57.29577951308232, 20.0, 1e-6);
  s.mondoDepth--;
}

// The colour curves of a row as a reset leaves them: range (0, 0, 1, 1),
// every curve the identity with two corner flags.
void ExpectIdentityCurves(QilI& s, int table, int row, int firstCurve) {
  for (int i = 0; i < 4; ++i) {
    double v = -1;
    s.Get(DT_DBL, &v, 8, table, row, ShotF::KurveRange, i);
    if (firstCurve == 0) {
      EXPECT_EQ(v, i < 2 ? 0.0 : 1.0) << "range " << i;
    }
  }
  for (int k = firstCurve; k < 5; ++k) {
    EXPECT_EQ(s.GetSafeCount(table, row, ShotF::KurvePointsFirst + k), 2) << "curve " << k;
    ASSERT_EQ(s.GetSafeCount(table, row, ShotF::KurveCornersFirst + k), 2) << "curve " << k;
    char corner = -1;
    s.Get(DT_CHAR, &corner, 1, table, row, ShotF::KurveCornersFirst + k, 1);
    EXPECT_EQ(corner, k == 4 ? 1 : 0) << "curve " << k;
  }
}

// Rows of older files end with what a new row holds: the area maps' default
// element and colour curves that are the identity, not empty.
TEST_F(UpgradeTest, OldShotAndPrepRowsGetTheNewRowsDefaults) {
  const struct {
    const char* what;
    int fields, firstCurve;  // firstCurve 5: no curve to check
  } cuts[] = {
      {"before the area maps", 35, 5},
      {"before the colour curves", 141, 0},
      {"before the saturation curve", 147, 4},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    QilI s(1);
    NewScene(&s);
    s.mondoDepth++;
    s.Delete(s.GetCount(A_SHOT, 0) - c.fields, A_SHOT, 0, c.fields);
    EXPECT_GT(UpgradeShotRows(&s, SceneFileVersion{kCurrentSceneVersion, kCurrentSceneIntVersion}), 0);
    if (c.fields <= ShotF::ArealMaps) {
      for (int f : {int{ShotF::ArealMaps}, int{ShotF::ArealMaps2}}) {
        ArealMap def{};
        s.GetDefault(DT_AREALMAP, &def, sizeof def, A_SHOT, 0, f);
        EXPECT_EQ(def.words[0], -1) << f;
        EXPECT_EQ(def.words[1], 10) << f;
        EXPECT_EQ(def.words[2], 5) << f;
      }
    }
    if (c.firstCurve < 5) ExpectIdentityCurves(s, A_SHOT, 0, c.firstCurve);
    s.mondoDepth--;
  }

  // A prep set without colour curves, then one without the saturation curve.
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  s.NewNodeTab(A_PREPSET, 0);
  s.SetInt(0, A_PREPSET, 0, PrepF::Shot);
  EXPECT_GT(UpgradePrepSet(&s, 0, kCurrentSceneIntVersion), 0);
  ExpectIdentityCurves(s, A_PREPSET, 0, 0);
  s.Delete(s.GetCount(A_PREPSET, 0) - ShotF::KurvePointsFirst - 4, A_PREPSET, 0, ShotF::KurvePointsFirst + 4);
  EXPECT_GT(UpgradePrepSet(&s, 0, kCurrentSceneIntVersion), 0);
  ExpectIdentityCurves(s, A_PREPSET, 0, 4);
  s.mondoDepth--;
}

// Old layouts whose first entry is no layout record at all are dropped too.
TEST_F(UpgradeTest, OldLayoutsOfAnotherFormAreDropped) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  for (int f : {40, 41}) {
    s.SetInt(7, A_SCENE, f, 0);
    s.SetInt(8, A_SCENE, f, 1);
  }
  UpgradeSceneSettings(&s, ReadSceneFileVersion(&s), "old.qmf");
  EXPECT_EQ(s.GetCount(A_SCENE, 40), 0);
  EXPECT_EQ(s.GetCount(A_SCENE, 41), 0);
  s.mondoDepth--;
}

// The roto rows of an old file are brought up to date with the rest.
TEST_F(UpgradeTest, OldSplineRowsAreUpgradedWithTheOtherTables) {
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  s.NewNodeTab(A_SPLINE, 0);
  const int none = -1;
  s.NewList(DT_INT, &none, sizeof none, A_SPLINE, 0, SplF::PointFlags);
  s.SetInt(0, A_SPLINE, 0, SplF::PointFlags, 1);
  EXPECT_GT(UpgradeOtherTables(&s, SceneFileVersion{kCurrentSceneVersion, kCurrentSceneIntVersion}), 0);
  Str name;
  s.GetString(&name, A_SPLINE, 0, SplF::Name);
  EXPECT_STREQ(name.Text(), "Spline1");
  s.mondoDepth--;
}

// Last: it makes the preferences, which the tests above run without.
TEST_F(UpgradeTest, OldTrackerRowTakesTheSupervisedModelPreference) {
  if (!TheWFPrefs) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString("MySupv", kPrefNnSupvModel);
  TheWFPStore->Accept("Test preference");
  QilI s(1);
  NewScene(&s);
  s.mondoDepth++;
  s.NewNodeTab(A_TRACKER, 0);
  s.SetInt(0, A_TRACKER, 0, TrkF::Owner);
  UpgradeTrackerRows(&s, SceneFileVersion{});
  Str model;
  s.GetString(&model, A_TRACKER, 0, 80);
  EXPECT_STREQ(model.Text(), "MySupv");
  s.mondoDepth--;
}

}  // namespace
