// The FBX export: options, document settings and take, frame numbering,
// camera choice, versions and formats, keeping the last good file, camera
// and object transforms under every rotation order, lens values, materials,
// lights, helpers and flexes; and the files as outside readers (Blender,
// assimp, the npm reader) see them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "image/tests/readerfixture.h"
#include "interchange/filmbox_pvt.h"
#include "interchange/tests/filmboxfixture.h"
#include "scene/binkey.h"
#include "scene/lights.h"

namespace {

// Null when there is no such model. Attribute and Curve take that null and pass it on, so the
// lookups can be nested without a check at each step.
const FbxRecord* Model(const std::vector<FbxRecord>& tree, const std::string& name) {
  return FindObject(tree, "Model", name);
}

// Counts the direct children of "Objects"; a tree without that record counts as 0.
int CountRecords(const std::vector<FbxRecord>& tree, const std::string& recordName) {
  const FbxRecord* objects = FindRecord(tree, "Objects");
  int n = 0;
  if (objects)
    for (const FbxRecord& o : objects->children) n += o.name == recordName;
  return n;
}

// A model's sources also include nested models and curve nodes, so the record name decides.
// Geometry is accepted because meshes and lines hang on their node the same way.
const FbxRecord* Attribute(const std::vector<FbxRecord>& tree, const FbxRecord* model) {
  if (!model) return nullptr;
  for (const auto& s : SourcesOf(tree, model->values[0].i)) {
    const FbxRecord* o = ObjectById(tree, s.first);
    if (o && (o->name == "NodeAttribute" || o->name == "Geometry")) return o;
  }
  return nullptr;
}

// The curve of the property's channel ("d|X", or "d|FieldOfView" for one
// of one component), or null.
const FbxRecord* Curve(const std::vector<FbxRecord>& tree, const FbxRecord* object,
                       const std::string& property, const std::string& channel) {
  if (!object) return nullptr;
  // Two hops: the object's source connected to the property is the curve node, and that node's
  // source connected to the channel is the curve. "Lcl Translation" and then "d|X" lead to the X
  // curve.
  for (const auto& s : SourcesOf(tree, object->values[0].i)) {
    if (s.second != property) continue;
    for (const auto& c : SourcesOf(tree, s.first))
      if (c.second == channel) return ObjectById(tree, c.first);
  }
  return nullptr;
}

// A missing curve or record gives an empty vector, so a size check in the test reports it and no
// null is followed.
std::vector<double> Values(const FbxRecord* curve, const char* record) {
  return curve && curve->Find(record) ? curve->Find(record)->values.at(0).ds
                                      : std::vector<double>();
}
std::vector<int64_t> Times(const FbxRecord* curve) {
  return curve && curve->Find("KeyTime") ? curve->Find("KeyTime")->values.at(0).is
                                         : std::vector<int64_t>();
}

// FBX time runs at 46186158000 ticks a second. A frame at 24 a second is exactly 1924423250 ticks,
// so products with whole frame numbers can be compared for equality.
const int64_t kTicks24 = 46186158000LL / 24;

// The rotation of angles (x, y, z) degrees applied in the order's sequence.
Transform FromEuler(int order, const double* xyz) {
  // Rows are the exporter's rotation orders, entries the axes in the sequence they apply: 0 is Z,
  // X, Y; 1 is X, Y, Z; 2 is Z, Y, X; 3 is Y, X, Z. The angles are looked up by axis, not by place
  // in the sequence.
  static const int kAxes[4][3] = {{2, 0, 1}, {0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  for (int k = 0; k < 3; ++k) t = Mul(t, AxisRotation(kAxes[order][k], xyz[kAxes[order][k]]));
  return t;
}

// A camera looking level, panning from 90 to 270 degrees over frames 0 to
// 18 while it moves along X.
Transform PanPose(int f) {
  Transform t = Mul(AxisRotation(0, 90), AxisRotation(2, 90 + 10.0 * f));
  // Elements 9 to 11 are the translation. They are written after the product, so the pan does not
  // swing the position.
  t.m[9] = f;
  t.m[10] = -2;
  t.m[11] = 1.5;
  return t;
}

// ---------------------------------------------------------------- options

TEST_F(FilmboxTest, ScriptMethodNeedsAFileNameAndTakesMissingOptionsAsEmpty) {
  EXPECT_EQ(ExportFbxMethod(&scene, nullptr, ""), 0);
  // Null options act as "", and 1 reports a written file. The null name above gives 0.
  EXPECT_EQ(ExportFbxMethod(&scene, (dir + "/m.fbx").c_str(), nullptr), 1);
  EXPECT_TRUE(PathExists(dir + "/m.fbx"));
}

TEST(FbxOptions, ValuesLettersAndDecisions) {
  struct Case {
    const char* options;
    int which, vgrid, fov, rotOrder, frameMode, frameBase;
    std::string format;
  };
  // A "$value;" is kept for the letters after it, and a letter without one reads as 0. In
  // "ff$0;B$1001;b" the two f's count to fov 2, B takes 0 as the frame mode and b takes 1001 as
  // the frame base. The rows of v are held to 1 through 1000.
  const Case cases[] = {
      {"", 1, 10, 0, 1, 2, 0, ""},
      {"$2;ww", 2, 10, 0, 1, 2, 0, ""},             // one value serves both letters
      {"ff$0;B$1001;b", 1, 10, 2, 1, 0, 1001, ""},  // counted letters add up
      {"$0;v", 1, 1, 0, 1, 2, 0, ""},               // no rows would divide by zero
      {"$5000;v", 1, 1000, 0, 1, 2, 0, ""},
      {"#!?w$3;R", 0, 10, 0, 3, 2, 0, ""},  // unknown characters skipped; empty value is 0
      {"$FBX ascii (*.fbx);F$12", 1, 10, 0, 1, 2, 0,
       "FBX ascii (*.fbx)"},  // unclosed: runs to the end
  };
  for (const Case& c : cases) {
    // Fresh options for each string, so the defaults in a row are those of the struct and not
    // leftovers of the row before.
    FbxExportOptions o;
    ParseFbxOptions(c.options, &o);
    EXPECT_EQ(o.which, c.which) << c.options;
    EXPECT_EQ(o.vgrid, c.vgrid) << c.options;
    EXPECT_EQ(o.fov, c.fov) << c.options;
    EXPECT_EQ(o.fbxRotOrder, c.rotOrder) << c.options;
    EXPECT_EQ(o.frameMode, c.frameMode) << c.options;
    EXPECT_EQ(o.frameBase, c.frameBase) << c.options;
    EXPECT_EQ(o.format, c.format) << c.options;
  }
}

TEST_F(FilmboxTest, ScreenColumnsRoundHalfToEven) {
  struct Case {
    const char* options;
    double aspect;
    int columns;
  };
  const Case cases[] = {
      {"$5;v", 2.5, 12}, {"$7;v", 2.5, 18}, {"$0;v", 0.1, 1}, {"", 16.0 / 9.0, 18}};
  for (const Case& c : cases) {
    scene.SetDouble(c.aspect, A_SHOT, 0, ShotF::ImageAspect);
    FbxExportContext ctx(&scene);
    ParseFbxOptions(c.options, &ctx.options);
    SetFbxCameraTiming(&ctx, cam.row);
    EXPECT_EQ(ctx.screenColumns, c.columns) << c.options;
  }
}

// ---------------------------------------------------------------- document

TEST_F(FilmboxTest, EmptyOptionsWriteANativeYUpFileWithOneTakeOverTheShot) {
  SetShot(0, 3, 9, 24.0);
  int version = 0;
  const auto tree = ExportTree("", &version);
  const std::string bytes = ReadFile(dir + "/out.fbx");
  // The explicit length of 21 keeps the zero byte in the comparison; a plain C string would stop
  // in front of it.
  EXPECT_EQ(bytes.substr(0, 21), std::string("Kaydara FBX Binary  \0", 21));
  EXPECT_EQ(version, 7700);
  const FbxRecord* settings = FindRecord(tree, "GlobalSettings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(PValues(FindP(*settings, "UpAxis")), std::vector<double>{1});
  EXPECT_EQ(PValues(FindP(*settings, "TimeMode")), std::vector<double>{11});  // 24 frames
  EXPECT_EQ(CountRecords(tree, "AnimationStack"), 1);
  EXPECT_EQ(CountRecords(tree, "AnimationLayer"), 1);
  const FbxRecord* take = FindObject(tree, "AnimationStack", "Take 001");
  ASSERT_NE(take, nullptr);
  EXPECT_NE(FindObject(tree, "AnimationLayer", "Base Layer"), nullptr);
  // Start is the shot's first frame in ticks: 3 * 1924423250 = 5773269750. Doubles hold this
  // exactly, so no tolerance is needed.
  EXPECT_EQ(PValues(FindP(*take, "LocalStart")), std::vector<double>{3.0 * kTicks24});
  // The take stops at the time of its last frame, 9.
  EXPECT_EQ(PValues(FindP(*take, "LocalStop")), std::vector<double>{9.0 * kTicks24});
  const FbxRecord* takes = FindRecord(tree, "Takes");
  ASSERT_NE(takes, nullptr);
  EXPECT_EQ(takes->Find("Current")->values[0].s, "Take 001");
}

TEST_F(FilmboxTest, FrameNumbering) {
  // The camera has to move along X: a still one gets no translation curve, and the key times below
  // would have nothing to come from.
  for (int f = 0; f <= 9; ++f) SetPose(cam, f, PanPose(f));
  // A numbered sequence from file 0101, and a movie stand-in.
  for (int n = 101; n <= 110; ++n)
    readertest::WriteBMP(dir + "/plate." + std::to_string(n) + ".bmp", 4, 2);
  const std::string sequence = dir + "/plate.101.bmp";
  struct Case {
    const char* options;
    std::string shotName;
    int first, interlace;
    int64_t firstKeyFrame;  // the file frame of the shot's first frame
  };
  // A base given with b numbers the first frame: 100 in mode 1, and 1001 in mode 0 even though
  // that shot starts at frame 2. By default a sequence takes its file number, 101, and with fields
  // twice that, 202. A shot with no sequence falls back to the base, here 7.
  const Case cases[] = {
      {"$1;B$100;b", "", 0, 0, 100},
      {"$0;B$1001;b", "", 2, 0, 1001},
      {"", sequence, 0, 0, 101},
      {"", sequence, 0, 1, 202},  // fields: two per image
      {"$7;b", "empty_shot_64_48_1.333_50_24", 0, 0, 7},
  };
  for (const Case& c : cases) {
    SetShotName(0, c.shotName);
    scene.SetInt(c.interlace, A_SHOT, 0, ShotF::Interlace);
    SetShot(0, c.first, 9, 24.0);
    const auto tree = ExportTree(c.options);
    const auto times = Times(Curve(tree, Model(tree, "Cam"), "Lcl Translation", "d|X"));
    // Stops here if the curve is missing, because front() on an empty vector is undefined.
    ASSERT_FALSE(times.empty()) << c.options << " " << c.shotName;
    EXPECT_EQ(times.front(), (c.firstKeyFrame + (c.interlace ? c.first : 0)) * kTicks24)
        << c.options;
    // One key per frame from the shot's first to frame 9, so a shot starting at 2 has 8 keys.
    EXPECT_EQ(times.size(), static_cast<size_t>(10 - c.first)) << c.options;
  }
}

TEST_F(FilmboxTest, RatesGiveTheirTimeModesAndOthersTheCustomOne) {
  struct Case {
    double rate;
    int mode;
  };
  // Five rates have a time mode of their own; 23.5 has none and gets the custom mode 14.
  // CustomFrameRate is expected to hold the rate in all six rows.
  const Case cases[] = {{24, 11}, {25, 10}, {30, 6}, {29.97002997, 9}, {23.976, 13}, {23.5, 14}};
  for (const Case& c : cases) {
    SetShot(0, 0, 9, c.rate);
    const auto tree = ExportTree("");
    const FbxRecord* settings = FindRecord(tree, "GlobalSettings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(PValues(FindP(*settings, "TimeMode")), std::vector<double>{double(c.mode)}) << c.rate;
    EXPECT_EQ(PValues(FindP(*settings, "CustomFrameRate")), std::vector<double>{c.rate}) << c.rate;
    // A frame need not be a whole number of ticks: at 23.5 a second it is about 1965368425.53,
    // rounded to 1965368426.
    const double perFrame = std::llround(46186158000.0 / c.rate);
    // The tolerance is a hundredth of a frame divided by the rate, about 0.0004 frame at 24. That
    // leaves room for a mode whose exact rate differs slightly from the decimals given, as
    // 24000/1001 does from 23.976.
    EXPECT_NEAR(PValues(FindP(*settings, "TimeSpanStop")).at(0), 9 * perFrame,
                10 * 1e-3 * perFrame / c.rate)
        << c.rate;
  }
}

TEST_F(FilmboxTest, UnitNamesAreExact) {
  struct Case {
    const char* options;
    double scale;
  };
  // The factor is the unit's length in centimetres: 100 for m, 2.54 for in, 160934.4 for mi. Case
  // and spelling count, so "M" and "metre" match nothing and leave the factor at 1.
  const Case cases[] = {{"", 1},     {"$m;u", 100},   {"$in;u", 2.54},
                        {"$M;u", 1}, {"$metre;u", 1}, {"$mi;u", 160934.4}};
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    EXPECT_EQ(PValues(FindP(*FindRecord(tree, "GlobalSettings"), "UnitScaleFactor")),
              std::vector<double>{c.scale})
        << c.options;
  }
}

TEST_F(FilmboxTest, WhichCamerasAtTheDocumentRate) {
  ObjRef other = scene.NewCamera();
  scene.SetString("Cam25", A_OBJ, other.row, ObjF::Name);
  // The rate is changed on the shot the new camera itself refers to, read from its row, so no shot
  // number is assumed.
  const int shot = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
  SetShot(shot, 0, 9, 25.0);
  struct Case {
    const char* options;
    bool with25;
  };
  // Value 2 lets in the camera whose shot runs at another rate. With the default of 1, or with 0,
  // the file keeps to cameras at the document's rate.
  for (const Case& c : {Case{"", false}, Case{"$2;w", true}, Case{"$0;w", false}}) {
    const auto tree = ExportTree(c.options);
    EXPECT_NE(Model(tree, "Cam"), nullptr) << c.options;
    EXPECT_EQ(Model(tree, "Cam25") != nullptr, c.with25) << c.options;
  }
}

TEST_F(FilmboxTest, VersionsFormatsAndRefusals) {
  struct Case {
    const char* options;
    int result, version;  // version 0: no file; -1 ASCII
  };
  // An unknown version falls back to 7700, but an unknown format or a protection request is
  // refused with 0 and no file. The last row exports with empty options again, to show that a
  // refusal leaves nothing behind.
  const Case cases[] = {
      {"$FBX201800;V", 1, 7500},
      {"$FBX201400;V", 1, 7400},
      {"$FBX202000;V", 1, 7700},
      {"$FBX209900;V", 1, 7700},  // unknown: the default version
      {"$FBX binary (*.fbx);F", 1, 7700},
      {"$FBX ascii (*.fbx);F", 1, -1},
      {"$AutoCAD DXF (*.dxf);F", 0, 0},  // no DXF under an FBX's name
      {"$secret;P", 0, 0},               // protected files: not ours to write
      {"", 1, 7700},                     // and the next export is as ever
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/v.fbx";
    // Removed before each run, so finding or missing the file afterwards speaks for this row and
    // not for an earlier one.
    std::remove(path.c_str());
    // Set to 1 each time. Otherwise a 0 left by an earlier row would hide whether this export
    // changed the definition or left it alone.
    FbxTCSetDefinition(1);
    EXPECT_EQ(ExportFbx(&scene, path.c_str(), c.options), c.result) << c.options;
    // Versions from 2020 on (and none) use time-code definition 0; older
    // ones leave it.
    if (c.result) {
      // "FBX201" occurs in the 201800 and 201400 rows. The unknown 209900 does not match, and is
      // expected to behave like the default version.
      const bool older = std::string(c.options).find("FBX201") != std::string::npos;
      EXPECT_EQ(FbxTCGetDefinition(), older ? 1 : 0) << c.options;
    }
    const std::string bytes = ReadFile(path);
    if (c.version == 0) {
      EXPECT_FALSE(PathExists(path)) << c.options;
    } else if (c.version < 0) {
      // rfind with position 0 can match at the start alone, so this is a prefix test.
      EXPECT_EQ(bytes.rfind("; FBX 7.7.0 project file", 0), 0u) << c.options;
    } else {
      std::vector<FbxRecord> tree;
      int v = 0;
      std::string error;
      EXPECT_TRUE(ReadFbxBinary(bytes, &tree, &v, &error)) << c.options << error;
      EXPECT_EQ(v, c.version) << c.options;
    }
  }
}

TEST_F(FilmboxTest, NothingOfARunOutlivesItButTheFile) {
  for (int f = 0; f <= 9; ++f) SetPose(cam, f, PanPose(f));
  CreateLight(&scene);
  scene.SetString("Lamp", A_LIGHT, 0, LightF::Name);
  // The first run creates the objects that stay. Counting before it would make every later run
  // look like a leak.
  Export("");  // the manager and the export settings are made once
  const size_t kept = TheFbxManager()->ObjectCount();
  // Binary, ASCII, refused and another rotation order: the refused run has to give back its
  // objects just as the finished ones do.
  for (const char* options : {"", "$FBX ascii (*.fbx);F", "$secret;P", "$3;R"}) {
    ExportFbx(&scene, (dir + "/again.fbx").c_str(), options);
    EXPECT_EQ(TheFbxManager()->ObjectCount(), kept) << options;
  }
}

TEST_F(FilmboxTest, AFailedWriteKeepsTheLastGoodFile) {
  const std::string path = Export("", "keep.fbx");
  const std::string good = ReadFile(path);
  // Guards the comparison below: an empty or stunted first file would make "unchanged" mean
  // little.
  ASSERT_GT(good.size(), 4096u);
  // Let the next file grow past the good one's size only; a write beyond
  // fails (EFBIG) instead of ending the process.
  for (int f = 0; f <= 9; ++f) SetPose(cam, f, PanPose(f));
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // returns an error that the exporter can report.
  sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Half the good file's size, while the panning camera makes the new one larger still, so the
  // write breaks off midway. Lowering just the soft limit allows it to be raised again without
  // privileges.
  small.rlim_cur = good.size() / 2;
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = ExportFbx(&scene, path.c_str(), "");
  // Limit and handler go back before the first check, so that whatever writes after this, the
  // test's own output included, is not cut short.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 0);
  // The old bytes must be intact and the ".part" file gone: a failure during writing may neither
  // reach the target nor leave its partial file behind.
  EXPECT_EQ(ReadFile(path), good);
  EXPECT_FALSE(PathExists(path + ".part"));
  // A folder that cannot take the file.
  EXPECT_EQ(ExportFbx(&scene, (dir + "/missing/x.fbx").c_str(), ""), 0);
}

// ---------------------------------------------------------------- transforms

TEST_F(FilmboxTest, PanUnderEveryRotationOrderKeysTheSceneTransformContinuously) {
  SetShot(0, 0, 18, 24.0);
  for (int f = 0; f <= 18; ++f) SetPose(cam, f, PanPose(f));
  // Maps the file camera's axes before the turn back to the scene. Its X goes to -Y here and
  // through fromFile to -Z, the scene camera's line of sight; its Y goes to -Z and then to +Y, the
  // scene's up.
  const Transform camFix{{0, -1, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0}};
  const Transform fromFile{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};
  // Takes (x, y, z) to (x, z, -y), so the scene's up axis Z becomes the file's Y. fromFile is its
  // inverse.
  const Transform toFile{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}};
  // FBX's own numbers for the four sequences in FromEuler: ZXY is 4, XYZ 0, ZYX 5 and YXZ 3.
  const int kOrderValue[4] = {4, 0, 5, 3};
  for (int order = 0; order < 4; ++order) {
    const std::string options = "$" + std::to_string(order) + ";R";
    const auto tree = ExportTree(options.c_str());
    const FbxRecord* model = Model(tree, "Cam");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(PValues(FindP(*model, "RotationOrder")),
              std::vector<double>{double(kOrderValue[order])});
    std::vector<double> angle[3];
    for (int k = 0; k < 3; ++k)
      angle[k] = Values(Curve(tree, model, "Lcl Rotation", std::string("d|") + char('X' + k)),
                        "KeyValueFloat");
    // Frames 0 to 18 make 19 keys, and the loop below indexes by frame.
    ASSERT_EQ(angle[0].size(), 19u) << order;
    bool passed180 = false;
    for (int f = 0; f <= 18; ++f) {
      const double a[3] = {angle[0][f], angle[1][f], angle[2][f]};
      // The angles are compared by the rotation they build and not one by one, since different
      // triples can give the same rotation. Elements 0 to 8 leave the translation out.
      const Transform got = FromEuler(order, a);
      const Transform want = Mul(Mul(Mul(camFix, fromFile), PanPose(f)), toFile);
      for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(got.m[k], want.m[k], 1e-5) << "order " << order << " frame " << f;
      for (int k = 0; k < 3 && f > 0; ++k) {
        // The pan turns 10 degrees a frame. A jump from 180 to -170 would give the same matrices
        // but make a player spin the long way between the keys, so neighbouring keys must stay
        // within 30 degrees.
        EXPECT_LT(std::fabs(angle[k][f] - angle[k][f - 1]), 30.0)
            << "order " << order << " frame " << f;
        passed180 = passed180 || std::fabs(angle[k][f]) > 180.0;
      }
    }
    // The pan is about the file's Y: past 180 where Y applies first or last.
    if (order == 0 || order == 3) {
      EXPECT_TRUE(passed180) << order;
    }
  }
}

TEST_F(FilmboxTest, RotationOrderOutsideTheTableActsAsXyz) {
  for (int f = 0; f <= 9; ++f) SetPose(cam, f, PanPose(f));
  // Rows exist for 0 to 3, so 7 lies outside. The Z keys are compared for exact equality because
  // both runs should go through the same arithmetic.
  const auto odd = ExportTree("$7;R");
  const auto xyz = ExportTree("$1;R");
  EXPECT_EQ(PValues(FindP(*Model(odd, "Cam"), "RotationOrder")), std::vector<double>{0});
  EXPECT_EQ(Values(Curve(odd, Model(odd, "Cam"), "Lcl Rotation", "d|Z"), "KeyValueFloat"),
            Values(Curve(xyz, Model(xyz, "Cam"), "Lcl Rotation", "d|Z"), "KeyValueFloat"));
}

TEST_F(FilmboxTest, TiltOfNinetyDegreesKeepsThePreviousX) {
  // A moving object whose file-space rotation reaches Y = 90 in order XYZ.
  ObjRef obj = scene.NewObject(1);
  scene.SetString("Obj", A_OBJ, obj.row, ObjF::Name);
  const Transform toFile{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}};
  const Transform fromFile{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};
  for (int f = 0; f <= 9; ++f) {
    // File rotation: X 20 degrees, then Y from 70 to 90 (frame 2 on), then Z 5·f.
    const double a[3] = {20, f < 2 ? 70.0 + 10 * f : 90.0, 5.0 * f};
    const Transform fileRot = FromEuler(1, a);
    // The export's change of axes undone in advance: fromFile · (toFile · R · fromFile) · toFile
    // is R again, so the file should hold the angles chosen here.
    SetPose(obj, f, Mul(Mul(toFile, fileRot), fromFile));
  }
  const auto tree = ExportTree("");
  const FbxRecord* model = Model(tree, "Obj");
  const auto x = Values(Curve(tree, model, "Lcl Rotation", "d|X"), "KeyValueFloat");
  const auto y = Values(Curve(tree, model, "Lcl Rotation", "d|Y"), "KeyValueFloat");
  ASSERT_EQ(x.size(), 10u);
  // With Y at 90 the X and Z turns share one axis, so the matrix fixes just their combination and
  // X is free. It should stay at frame 1's value, the last one before the pole, and leave the
  // turning to Z.
  for (int f = 2; f <= 9; ++f) {
    EXPECT_NEAR(y[f], 90, 1e-3) << f;
    EXPECT_NEAR(x[f], x[1], 1e-3) << f;  // the pole keeps the X of the key before
  }
}

// ---------------------------------------------------------------- lens

TEST_F(FilmboxTest, LensValuesAndCurves) {
  scene.SetDouble(1.778, A_SHOT, 0, ShotF::ImageAspect);
  struct Case {
    const char* options;
    double zoomStep;       // radians per frame
    const char* property;  // null: none set
    double value;
    bool curve;
    double width;
  };
  // The camera sees 60 degrees across. With "f" the angle is the vertical one: 2 * atan(tan(30) /
  // 1.778) = 35.98. With "ff" the film is 0.98 inch wide, so the focal length is 24.892 / 2 /
  // tan(30) = 21.56 mm. The two tiny zooms lie on either side of a change of 0.001 degree over the
  // shot. The "r" row has a fixed 90 degrees and its own width, whatever the zoom.
  const Case cases[] = {
      {"f", 0, "FieldOfView", 35.98, false, 1920},
      {"", 0, "FieldOfView", 60, false, 1920},
      {"", 0.01, "FieldOfView", 60, true, 1920},
      {"", 1.5e-6, "FieldOfView", 60, false, 1920},  // 0.00077 degree by frame 9: constant
      {"", 2e-6, "FieldOfView", 60, true, 1920},     // 0.00103 degree: a zoom
      {"ff", 0.01, "FocalLength", 0.98 * 25.4 / 2 / std::tan(kPi / 6), true, 1920},
      {"$1024;r", 0.01, "FieldOfView", 90, false, 1024},
      {"fff", 0.01, nullptr, 0, false, 1920},  // no lens value and no curve
  };
  for (const Case& c : cases) {
    // Frame 0 has 60 degrees in every row, so the static values do not depend on the zoom step.
    for (int f = 0; f <= 9; ++f) scene.SetObjFOV(cam, f, 1, kPi / 3 + c.zoomStep * f);
    const auto tree = ExportTree(c.options);
    const FbxRecord* attr = Attribute(tree, Model(tree, "Cam"));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(PValues(FindP(*attr, "AspectWidth")), std::vector<double>{c.width}) << c.options;
    if (c.property) {
      ASSERT_EQ(PValues(FindP(*attr, c.property)).size(), 1u) << c.options;
      EXPECT_NEAR(PValues(FindP(*attr, c.property))[0], c.value, 0.005) << c.options;
      // Every lens property a reader may take agrees with the others and
      // with the film back (inches).
      const auto one = [&](const char* name) {
        const std::vector<double> v = PValues(FindP(*attr, name));
        EXPECT_EQ(v.size(), 1u) << c.options << " " << name;
        return v.empty() ? 0.0 : v[0];
      };
      // The film size is in inches and the focal length in millimetres; 25.4 brings them together
      // for the comparisons below.
      const double filmW = one("FilmWidth") * 25.4, filmH = one("FilmHeight") * 25.4;
      const double fovX = one("FieldOfViewX") * kPi / 180, fovY = one("FieldOfViewY") * kPi / 180;
      const double focal = one("FocalLength");
      EXPECT_NEAR(filmW / filmH, 1.778, 1e-9) << c.options;
      // Half the film over the tangent of half the angle gives the focal length, across and up
      // alike. The tolerance scales with the focal length.
      EXPECT_NEAR(focal, filmW / 2 / std::tan(fovX / 2), 1e-6 * focal) << c.options;
      EXPECT_NEAR(focal, filmH / 2 / std::tan(fovY / 2), 1e-6 * focal) << c.options;
      EXPECT_NEAR(one("FieldOfView") * kPi / 180, std::string(c.options) == "f" ? fovY : fovX, 1e-9) << c.options;
      // The mode says which lens value leads: 2 the vertical angle, 3 the focal length, 1 the
      // horizontal angle.
      EXPECT_EQ(PValues(FindP(*attr, "ApertureMode")),
                std::vector<double>{std::string(c.options) == "f" ? 2.0 : std::string(c.options) == "ff" ? 3.0 : 1.0})
          << c.options;
      // A zoom keys the field of view and the focal length alike.
      EXPECT_EQ(Curve(tree, attr, "FieldOfView", "d|FieldOfView") != nullptr, c.curve) << c.options;
      EXPECT_EQ(Curve(tree, attr, "FocalLength", "d|FocalLength") != nullptr, c.curve) << c.options;
    } else {
      EXPECT_EQ(FindP(*attr, "FieldOfView"), nullptr);
      EXPECT_EQ(FindP(*attr, "FocalLength"), nullptr);
    }
    // The camera stands still in all rows, so any curve in the file has to come from the lens.
    EXPECT_EQ(CountRecords(tree, "AnimationCurve") > 0, c.curve) << c.options;
  }
}

TEST_F(FilmboxTest, StillCameraHasAStaticTransformAndNoCurveNode) {
  const auto tree = ExportTree("");
  EXPECT_NE(Model(tree, "Cam"), nullptr);
  // Curve nodes are counted too: a node without curves would still mark the transform as animated.
  EXPECT_EQ(CountRecords(tree, "AnimationCurveNode"), 0);
  EXPECT_EQ(CountRecords(tree, "AnimationCurve"), 0);
}

TEST_F(FilmboxTest, PlateClippingPlanesAndEmbeddedMedia) {
  for (int n = 1; n <= 10; ++n)
    readertest::WriteBMP(dir + "/plate." + std::to_string(n) + ".bmp", 8, 2);
  SetShotName(0, dir + "/plate.1.bmp");
  scene.SetDouble(50, A_OBJ, cam.row, ObjF::WorldSize);
  // C, e and a scale of 2. The scale is why the distances below are doubled.
  const auto tree = ExportTree("Ce$2;s");
  const FbxRecord* attr = Attribute(tree, Model(tree, "Cam"));
  ASSERT_NE(attr, nullptr);
  // The expected planes are the world size of 50 times two preferences, read from the preferences
  // so that the test follows their values.
  const double farDist = 50 * TheWFPrefs->GetDouble(398),
               nearDist = 50 * TheWFPrefs->GetDouble(397);
  EXPECT_DOUBLE_EQ(PValues(FindP(*attr, "NearPlane")).at(0), nearDist * 2);
  EXPECT_DOUBLE_EQ(PValues(FindP(*attr, "FarPlane")).at(0), farDist * 2);
  // The plate stands at 99.5 % of the far distance, just in front of the far plane, which would
  // otherwise clip it.
  EXPECT_DOUBLE_EQ(PValues(FindP(*attr, "BackPlaneDistance")).at(0), farDist * 0.995 * 2);
  EXPECT_EQ(PValues(FindP(*attr, "ShowBackplate")), std::vector<double>{1});
  // The plate's texture on "Background Texture", its clip holding the first image.
  const FbxRecord* texture = nullptr;
  // The texture is tied to the camera through a named property, so the connection's name picks it
  // out and not the kind of the source record.
  for (const auto& s : SourcesOf(tree, attr->values[0].i))
    if (s.second == "Background Texture") texture = ObjectById(tree, s.first);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->values[1].s, "Texture::CamPlateTexture");
  const FbxRecord* video = ObjectById(tree, SourcesOf(tree, texture->values[0].i).at(0).first);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->values[1].s, "Video::plate.1.bmp");
  ASSERT_NE(video->Find("Content"), nullptr);
  // The embedded clip must equal the image file byte for byte. The reader leaves raw values alone,
  // so zero bytes in the picture survive.
  EXPECT_EQ(video->Find("Content")->values[0].s, ReadFile(dir + "/plate.1.bmp"));
}

TEST_F(FilmboxTest, MovingObjectsAndTheirNesting) {
  ObjRef parent = scene.NewObject(1), child = scene.NewObject(1);
  scene.SetString("Parent", A_OBJ, parent.row, ObjF::Name);
  scene.SetString("Child", A_OBJ, child.row, ObjF::Name);
  for (int f = 0; f <= 9; ++f) {
    Transform p = Identity(), c = Identity();
    p.m[9] = f;  // translates only
    c = AxisRotation(2, 3.0 * f);
    c.m[9] = f;  // the same translation: relative to the parent, a turn
    SetPose(parent, f, p);
    SetPose(child, f, c);
  }
  int64_t id = 0;
  // Parenthood is stored as the parent's 64-bit unique id, not its row, so the id is read from one
  // object and written to the other.
  scene.Get(DT_LONG, &id, sizeof id, A_OBJ, parent.row, ObjF::UniqueId);
  ASSERT_NE(id, 0);
  scene.Set(DT_LONG, &id, sizeof id, A_OBJ, child.row, ObjF::GeoHParent);
  const auto tree = ExportTree("");
  const FbxRecord* p = Model(tree, "Parent");
  const FbxRecord* c = Model(tree, "Child");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(p->values[2].s, "Null");
  // The parent slides without turning, so it gets translation curves but none for rotation. The
  // child shares that slide, and its turn of 3 degrees a frame has to show up as rotation keys.
  EXPECT_NE(Curve(tree, p, "Lcl Translation", "d|X"), nullptr);
  EXPECT_EQ(Curve(tree, p, "Lcl Rotation", "d|X"), nullptr);
  EXPECT_NE(Curve(tree, c, "Lcl Rotation", "d|Z"), nullptr);
  // The child's node hangs under the parent's.
  bool nested = false;
  // In the file a child is a source connected to its parent, so nesting shows among the parent's
  // connections.
  for (const auto& s : SourcesOf(tree, p->values[0].i))
    nested = nested || s.first == c->values[0].i;
  EXPECT_TRUE(nested);
}

// ---------------------------------------------------------------- materials

TEST_F(FilmboxTest, MaterialColourAndTransparency) {
  struct Case {
    uint32_t color;
    double opacity;
    FbxDouble3 diffuse;
    bool transparent;
    double clear;
  };
  // Colours keep red in the low byte: 0xFF8000 is red 0x00, green 0x80 and blue 0xFF, so {0,
  // 128/255, 1}. Transparency is one minus opacity, 1 - 0.25 = 0.75.
  const Case cases[] = {
      {0x0000FF, 1.0, {1, 0, 0}, false, 0},
      {0xFF8000, 0.25, {0, 128 / 255.0, 1}, true, 0.75},
  };
  for (const Case& c : cases) {
    FbxExportContext ctx(&scene);
    ctx.fbxScene = FbxScene::Create(ctx.manager(), "s");
    FbxNode* node = FbxNode::Create(ctx.fbxScene, "Box");
    FbxMesh* mesh = FbxMesh::Create(ctx.fbxScene, "");
    // Attached before the material is made, since the checks expect the call to reach the mesh
    // through its node and fill in layer 0.
    node->SetNodeAttribute(mesh);
    // A second call for the same node must replace this material, not add another. Being half
    // transparent, it also shows in the opaque row that no transparency is carried over.
    MakeFbxMaterial(&ctx, node, c.color, 0.5);
    FbxSurfacePhong* m = MakeFbxMaterial(&ctx, node, c.color, c.opacity);
    // One material on the node, every polygon of layer 0 using it.
    EXPECT_EQ(node->GetMaterialCount(), 1);
    ASSERT_EQ(mesh->GetLayerCount(), 1);
    const FbxLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(element, nullptr);
    // All polygons share a single entry, so the index list is just {0} whatever the mesh's size.
    EXPECT_EQ(element->mappingMode, FbxLayerElement::eAllSame);
    EXPECT_EQ(element->referenceMode, FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(element->indices.items, std::vector<int>{0});
    EXPECT_STREQ(m->GetName(), "BoxMaterial");
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(m->FindProperty("DiffuseColor").GetDouble3()[k], c.diffuse[k], 1e-12);
    // An opaque material must leave the property unset, which is not the same as setting it to
    // black.
    EXPECT_EQ(m->props[m->FindProperty("TransparentColor").index].set, c.transparent);
    if (c.transparent) {
      EXPECT_DOUBLE_EQ(m->FindProperty("TransparentColor").GetDouble3()[1], c.clear);
    }
  }
}

TEST_F(FilmboxTest, PlateTextureOfAMovieAndOfASequence) {
  // File 200 is reader frame 100, the first image of a field shot starting at 200.
  for (int n = 100; n <= 210; ++n)
    readertest::WriteBMP(dir + "/seq." + std::to_string(n) + ".bmp", 8, 2);
  struct Case {
    std::string name;
    int start, interlace;
    bool sequence;
    int offset;
    std::string file;  // the first image's
  };
  // With fields there are two frames to an image: start 200 is image 100 of the sequence, and
  // counting from file 100 gives file 200. Without fields, start 0 is the first file, 100. The
  // other two rows are clips with no sequence, where offset and file name are not compared.
  const Case cases[] = {
      {dir + "/seq.100.bmp", 0, 0, true, 100, "seq.100.bmp"},
      {dir + "/seq.100.bmp", 200, 1, true, 200, "seq.200.bmp"},  // fields: f0 = 100
      {dir + "/seq.100.bmp", -2, 0, false, 0, ""},               // a negative start is a movie clip
      {"empty_shot_64_48_1.333_50_24", 0, 0, false, 0, ""},
  };
  for (const Case& c : cases) {
    // Name, interlace and start are all set before the context is built, so the texture is made
    // from this row's shot.
    SetShotName(0, c.name);
    scene.SetInt(c.interlace, A_SHOT, 0, ShotF::Interlace);
    scene.SetInt(c.start, A_SHOT, 0, ShotF::Start);
    FbxExportContext ctx(&scene);
    ctx.fbxScene = FbxScene::Create(ctx.manager(), "s");
    FbxFileTexture* t = MakeFbxShotTexture(&ctx, 0, "CamPlate", nullptr);
    ASSERT_NE(t->video, nullptr);
    EXPECT_EQ(t->UVSet.GetString(), "CamPlate_UVEmit");
    EXPECT_EQ(t->video->FindProperty("ImageSequence").GetBool(), c.sequence) << c.name << c.start;
    if (c.sequence) {
      EXPECT_EQ(t->video->FindProperty("ImageSequenceOffset").GetInt(), c.offset) << c.start;
      EXPECT_EQ(std::string(t->GetFileName()), dir + "/" + c.file);
    }
  }
}

// ---------------------------------------------------------------- lights, helpers, flexes

TEST_F(FilmboxTest, LightsHelpersAndFlexes) {
  struct LightCase {
    int type, show;
    int lightType, castLight;
  };
  // Kind 1 comes out as FBX type 1, directional; 0 and the unlisted 5 as type 0, a point.
  // CastLightOnObject follows the show flag.
  const LightCase lights[] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {5, 1, 0, 1}};  // type 5: a point
  for (int k = 0; k < 3; ++k) {
    CreateLight(&scene);
    scene.SetString(("L" + std::to_string(k)).c_str(), A_LIGHT, k, LightF::Name);
    scene.SetInt(lights[k].type, A_LIGHT, k, LightF::Kind);
    scene.SetInt(lights[k].show, A_LIGHT, k, LightF::Show);
    scene.SetInt(1, A_LIGHT, k, LightF::IsExported);
    const Vector at{1, 2, 3};
    scene.Set(DT_VECTOR, &at, sizeof at, A_LIGHT, k, LightF::FixedPos);
  }
  scene.SetDouble(50, A_OBJ, cam.row, ObjF::WorldSize);
  scene.NewNodeTab(A_HELPER, 0);
  scene.SetString("Helper01", A_HELPER, 0, HelpF::Name);
  const Vector hp{1, 2, 3};
  scene.Set(DT_VECTOR, &hp, sizeof hp, A_HELPER, 0, HelpF::Pos);
  scene.SetInt(1, A_HELPER, 0, HelpF::IsExported);
  scene.NewNodeTab(A_FLEX, 0);
  scene.SetString("Flex1", A_FLEX, 0, FlexF::Name);
  // -1 is no object row, and the seed points are expected in the file as plain scene positions,
  // turned and scaled.
  scene.SetInt(-1, A_FLEX, 0, FlexF::Object);
  const Vector def{0, 0, 0};
  // The list is created before its elements: the Set calls below address entries by index.
  scene.NewList(DT_VECTOR, &def, sizeof def, A_FLEX, 0, FlexF::SeedPoints);
  for (int k = 0; k < 3; ++k) {
    const Vector p{double(k), 1, 0};
    scene.Set(DT_VECTOR, &p, sizeof p, A_FLEX, 0, FlexF::SeedPoints, k);
  }
  const auto tree = ExportTree("$10;s");
  for (int k = 0; k < 3; ++k) {
    const FbxRecord* attr = Attribute(tree, Model(tree, "L" + std::to_string(k)));
    ASSERT_NE(attr, nullptr) << k;
    EXPECT_EQ(PValues(FindP(*attr, "LightType")), std::vector<double>{double(lights[k].lightType)})
        << k;
    EXPECT_EQ(PValues(FindP(*attr, "CastLightOnObject")),
              std::vector<double>{double(lights[k].castLight)})
        << k;
    EXPECT_EQ(PValues(FindP(*attr, "CastShadows")), std::vector<double>{1}) << k;
    // Scene (1, 2, 3) becomes (1, 3, -2) in the Y-up file, and the scale of 10 makes it (10, 30,
    // -20). The helper sits at the same point and must give the same numbers.
    EXPECT_EQ(PValues(FindP(*Model(tree, "L" + std::to_string(k)), "Lcl Translation")),
              (std::vector<double>{10, 30, -20}));
  }
  const FbxRecord* helper = Model(tree, "Helper01");
  ASSERT_NE(helper, nullptr);
  EXPECT_NEAR(PValues(FindP(*Attribute(tree, helper), "Size")).at(0), 1.0, 1e-12);
  EXPECT_EQ(PValues(FindP(*helper, "Lcl Translation")), (std::vector<double>{10, 30, -20}));
  const FbxRecord* line = Attribute(tree, Model(tree, "Flex1"));
  ASSERT_NE(line, nullptr);
  // FBX ends a line or polygon by storing its last index i as -i - 1, so 2 is written as -3.
  EXPECT_EQ(line->Find("PointsIndex")->values[0].is,
            (std::vector<int64_t>{0, 1, -3}));  // the end at 2
  EXPECT_EQ(line->Find("Points")->values[0].ds,
            (std::vector<double>{0, 0, -10, 10, 0, -10, 20, 0, -10}));
  // The default flex colour is the user's flex colour preference.
  const FbxDouble3 pref =
      FbxColorOf(static_cast<uint32_t>(TheWFPrefs->GetColor(PREF_COLOR, 107)));
  // The flex was given no colour above, so its line takes the preference, split into three parts
  // the way the exporter does it.
  EXPECT_EQ(PValues(FindP(*line, "Color")), (std::vector<double>{pref[0], pref[1], pref[2]}));
}

TEST_F(FilmboxTest, KeyedIlluminationAnimatesTheLightColour) {
  CreateLight(&scene);
  scene.SetString("Lamp", A_LIGHT, 0, LightF::Name);
  GenKey def{};
  def.x = 0.5;
  // All three channel lists start with the default 0.5. Field 13 alone gets keys below, which
  // leaves two channels constant.
  for (int k = 12; k <= 14; ++k) scene.NewList(DT_GENKEY, &def, sizeof def, A_LIGHT, 0, k);
  GenKeyChan green;
  green.Attach(&scene, 1, A_LIGHT, 0, 13);
  green.SetKey1(0, 0.2);
  green.SetKey1(9, 0.8);
  const auto tree = ExportTree("");
  const FbxRecord* attr = Attribute(tree, Model(tree, "Lamp"));
  const auto g = Values(Curve(tree, attr, "Color", "d|Y"), "KeyValueFloat");
  const auto r = Values(Curve(tree, attr, "Color", "d|X"), "KeyValueFloat");
  ASSERT_EQ(g.size(), 10u);
  EXPECT_NEAR(g.front(), 0.2, 1e-6);
  EXPECT_NEAR(g.back(), 0.8, 1e-6);
  // Once one component is keyed, the others are written with a key on every frame too. 0.5 has an
  // exact float form, so this compares for equality, while 0.2 and 0.8 need a tolerance.
  EXPECT_EQ(r, std::vector<double>(10, 0.5));
}

// ---------------------------------------------------------------- outside readers

std::string RunTool(const std::string& command) {
  // Returns what the command printed. A failing exit status is put in front as "FAILED(status)",
  // so callers need just the string; error text is included when the command redirects it with
  // 2>&1.
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (status != 0) out = "FAILED(" + std::to_string(status) + "): " + out;
  return out;
}

// Blender's world matrix of an object at each frame, row by row, from the
// script's JSON; empty when the file or the object is missing.
std::vector<std::vector<double>> BlenderMatrices(const std::string& json, const std::string& file,
                                                 const std::string& object, int frames) {
  std::vector<std::vector<double>> out;
  const size_t at = json.find("\"" + file + "\"");
  if (at == std::string::npos) return out;
  const size_t obj = json.find("\"" + object + "\": [", at);
  if (obj == std::string::npos) return out;
  // Skips the opening quote, the name and the four characters after it, which leaves p at the
  // first frame's matrix: 1 + size + 4.
  const char* p = json.c_str() + obj + object.size() + 5;
  for (int frame = 0; frame < frames; ++frame) {
    std::vector<double> m(16);
    // Brackets and commas are passed over alike, so nesting does not matter and every 16 numbers
    // make one frame. At the end of the text strtod yields 0 and p stays where it is.
    for (double& v : m) {
      while (*p && (*p == '[' || *p == ',' || *p == ' ' || *p == ']')) ++p;
      char* end = nullptr;
      v = std::strtod(p, &end);
      p = end;
    }
    out.push_back(m);
  }
  return out;
}

// Blender's rows are the columns of ours.
void ExpectBlenderMatrix(const std::vector<double>& m, const Transform& want,
                         const std::string& what) {
  // Blender's matrix has 4 columns with the translation in the last; ours has 3 with the
  // translation as the fourth row. So element (r, c) there is (c, r) here, and m[3], m[7] and
  // m[11] match want.m[9] to want.m[11].
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[4 * r + c], want.m[3 * c + r], 1e-5) << what;
    EXPECT_NEAR(m[4 * r + 3], want.m[9 + r], 1e-5) << what;
  }
}

TEST_F(FilmboxTest, OutsideReadersTakeTheFiles) {
  SetShot(0, 0, 18, 24.0);
  for (int f = 0; f <= 18; ++f) SetPose(cam, f, PanPose(f));
  // A GeoH pair of moving objects: the child is written relative to its
  // parent and nested under it.
  ObjRef parent = scene.NewObject(1), child = scene.NewObject(1);
  scene.SetString("Parent", A_OBJ, parent.row, ObjF::Name);
  scene.SetString("Child", A_OBJ, child.row, ObjF::Name);
  int64_t parentId = 0;
  scene.Get(DT_LONG, &parentId, sizeof parentId, A_OBJ, parent.row, ObjF::UniqueId);
  scene.Set(DT_LONG, &parentId, sizeof parentId, A_OBJ, child.row, ObjF::GeoHParent);
  // Parent and child turn about different axes and move differently, so a child written relative
  // to the wrong thing would miss its world matrix at some frame.
  auto parentPose = [](int f) {
    Transform t = AxisRotation(2, 7.0 * f);
    t.m[9] = 3;
    t.m[10] = f;
    return t;
  };
  auto childPose = [](int f) {
    Transform t = Mul(AxisRotation(0, 4.0 * f), AxisRotation(1, 20));
    t.m[9] = -f;
    t.m[11] = 2;
    return t;
  };
  for (int f = 0; f <= 18; ++f) {
    SetPose(parent, f, parentPose(f));
    SetPose(child, f, childPose(f));
  }
  // A directional light and a point light.
  for (int k = 0; k < 2; ++k) {
    CreateLight(&scene);
    scene.SetString(k ? "Bulb" : "Sun", A_LIGHT, k, LightF::Name);
    scene.SetInt(k ? 0 : 1, A_LIGHT, k, LightF::Kind);
    scene.SetInt(k ? 0x00FF00 : 0xFFFFFF, A_LIGHT, k, LightF::Color);
  }
  std::vector<std::string> binaries;
  // One file for each rotation order: the angles differ between them, but the readers must arrive
  // at the same matrices.
  for (int order = 0; order < 4; ++order) {
    const std::string name = "pan" + std::to_string(order) + ".fbx";
    binaries.push_back(Export(("$" + std::to_string(order) + ";R").c_str(), name.c_str()));
  }
  binaries.push_back(Export("$FBX201800;V", "pan7500.fbx"));
  binaries.push_back(Export("$FBX201400;V", "pan7400.fbx"));
  // Kept out of the list of binaries, because that list goes to Blender as well, whose importer
  // takes binary FBX.
  const std::string ascii = Export("$FBX ascii (*.fbx);F", "pan_ascii.fbx");
  // A triangle with its material, made with the kit (the mesh writer is
  // not built yet).
  const std::string box = dir + "/box.fbx";
  {
    FbxExportContext ctx(&scene);
    ctx.fbxScene = FbxScene::Create(ctx.manager(), "s");
    FbxNode* node = FbxNode::Create(ctx.fbxScene, "Box");
    FbxMesh* mesh = FbxMesh::Create(ctx.fbxScene, "");
    mesh->InitControlPoints(3);
    // The comparisons count as 0 or 1, giving the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0).
    for (int k = 0; k < 3; ++k) mesh->SetControlPointAt(FbxVector4(k == 1, k == 2, 0, 1), k);
    mesh->BeginPolygon();
    for (int k = 0; k < 3; ++k) mesh->AddPolygon(k);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    ctx.fbxScene->GetRootNode()->AddChild(node);
    MakeFbxMaterial(&ctx, node, 0x0000FF, 0.25);
    ctx.exporter = FbxExporter::Create(ctx.manager(), "");
    ASSERT_TRUE(ctx.exporter->Initialize(box.c_str(), 0, nullptr));
    ASSERT_TRUE(ctx.exporter->Export(ctx.fbxScene));
  }

  // The npm reader: the ASCII file's tree equals the binary one's.
  const std::string check = QM_FBX_CHECK_DIR;
  // binaries[1] has rotation order 1, which is also the default the ASCII export ran with, so the
  // two trees can be equal.
  EXPECT_EQ(RunTool("timeout 60 node " + check + "/same.js " + binaries[1] + " " + ascii + " 2>&1"),
            "same\n");
  const std::string tree =
      RunTool("timeout 60 node " + check + "/tree.js " + binaries[1] + " 2>&1");
  EXPECT_NE(tree.find("[\"UpAxis\",\"int\",\"Integer\",\"\",1]"), std::string::npos)
      << tree.substr(0, 2000);

  // assimp reads every version and the ASCII file.
  for (const std::string& f : binaries) {
    const std::string info = RunTool("timeout 60 assimp info " + f + " 2>&1");
    // Failures carry their prefix at the start of the string. "Cam" is looked for as well, since a
    // reader may succeed on a file and still drop its contents.
    EXPECT_EQ(info.rfind("FAILED", 0), std::string::npos) << f << ": " << info;
    EXPECT_NE(info.find("Cam"), std::string::npos) << f << ": " << info;
  }
  EXPECT_EQ(RunTool("timeout 60 assimp info " + ascii + " 2>&1").rfind("FAILED", 0),
            std::string::npos);

  // Blender, once for all the files: the camera's world matrix at every
  // frame is the scene's pose (Blender is Z-up and its cameras look along
  // -Z with +Y up, as ours).
  const std::string json = dir + "/blender.json";
  std::string files;
  for (const std::string& f : binaries) files += " " + f;
  files += " " + box;
  // Factory settings keep the user's Blender setup out of the result, and the exit code option
  // turns a script error into a failing status that RunTool can report.
  const std::string log =
      RunTool("timeout 240 blender -b --factory-startup --python-exit-code 1 --python " + check +
              "/blender_matrices.py -- " + json + " 0 18" + files + " 2>&1");
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;
  const std::string result = ReadFile(json);
  EXPECT_NE(result.find("\"Sun\": [\"SUN\", 1.0, 1.0, 1.0]"), std::string::npos)
      << result.substr(0, 3000);
  EXPECT_NE(result.find("\"Bulb\": [\"POINT\", 0.0, 1.0, 0.0]"), std::string::npos);
  // Blender takes the lens from the focal length and the film back: the
  // camera's 60 degrees on its plate.
  const double plate = scene.GetShotBackPlateWidth(0);
  for (const std::string& f : binaries) {
    // The search starts at this file's name, so the camera found belongs to its section and not to
    // an earlier one.
    const size_t at = result.find("\"@cameras\": {\"Cam\": [", result.find(f));
    ASSERT_NE(at, std::string::npos) << f;
    double lens = 0, width = 0, height = 0;
    // All three numbers have to be read; otherwise the zeros set above would be compared as if
    // Blender had given them.
    ASSERT_EQ(std::sscanf(result.c_str() + result.find('[', at), "[%lf, %lf, %lf]", &lens, &width, &height), 3) << f;
    // Half the plate over the tangent of 30 degrees, half the camera's 60. The tolerance is a
    // thousandth of the length.
    EXPECT_NEAR(lens, plate / 2 / std::tan(kPi / 6), 1e-3 * lens) << f;
    EXPECT_NEAR(width, plate, 1e-3 * plate) << f;
    EXPECT_NEAR(height, plate * 9 / 16, 1e-3 * plate) << f;
  }
  // The material's diffuse colour is red (0x0000FF is red in the low byte).
  EXPECT_NE(result.find("\"Box\": [[\"BoxMaterial\", 1.0, 0.0, 0.0, "), std::string::npos)
      << result.substr(result.find(box));
  // Cameras look along -Z with +Y up in Blender as in our scene, so the
  // camera's matrix is the scene's pose; an object's axes arrive as the
  // Y-up file holds them (fromFile · pose).
  const Transform fromFile{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};
  for (const std::string& f : binaries) {
    const auto camera = BlenderMatrices(result, f, "Cam", 19);
    const auto nested = BlenderMatrices(result, f, "Child", 19);
    ASSERT_EQ(camera.size(), 19u) << f << "\n" << log;
    ASSERT_EQ(nested.size(), 19u) << f;
    for (int frame = 0; frame <= 18; ++frame) {
      const std::string what = f + " frame " + std::to_string(frame);
      // The expected pose is the same for every rotation order and version, although the keys in
      // the files differ.
      ExpectBlenderMatrix(camera[frame], PanPose(frame), what);
      // Blender multiplies the child's local matrix by its parent's. The result matches the
      // child's own pose, with no trace of the parent's motion, just when the export divided that
      // motion out.
      ExpectBlenderMatrix(nested[frame], Mul(fromFile, childPose(frame)), what + " child");
    }
  }
}

}  // namespace
