// The Alembic export: options and their decisions, the archive's metadata,
// names made unique, camera choice and time samplings, camera, object and
// mesh samples read back through our reader and walked by the outside
// walker, keeping the last good file; and exported or reference archives
// read back as the vertex caches of scene meshes.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "duzeruzur/vtxcache.h"
#include "image/tests/readerfixture.h"
#include "interchange/abccache.h"
#include "interchange/abcdump.h"
#include "interchange/abcwriter.h"
#include "interchange/tests/abcfixture.h"
#include "interchange/tests/filmboxfixture.h"
#include "mesh/meshedges.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"

namespace {

// A constant time keeps the written date the same between exports, so two files made by one test
// can be compared byte for byte. The real clock could tick between them and change the date text.
time_t FixedClock() { return 1798000000; }

// Reads in binary mode, so no byte is translated. A file that can't be opened gives an empty
// string, not an error.
std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Rotation about the scene's Z, in row-vector layout: the first nine numbers are the rows that the
// local axes turn into, the last three the position. At 90 degrees the first row is (0, 1, 0), so
// local X points along scene Y. Callers add a position by setting m[9] to m[11].
Transform Turn(double deg) {
  const double a = deg * kPi / 180;
  return Transform{{std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1, 0, 0, 0}};
}

// Base of the tests that run a whole export. The inherited fixture supplies the scene, its camera
// and the scratch folder; this class adds the pinned clock, a checked export and small builders.
class AbcExportTest : public FilmboxTest {
 protected:
  void SetUp() override {
    FilmboxTest::SetUp();
    // The clock is a global of the exporter, so it is set for each test and cleared again in
    // TearDown. Left in place, it would date later exports of the same test program.
    SetAbcExportClock(FixedClock);
  }
  void TearDown() override {
    SetAbcExportClock(nullptr);
    FilmboxTest::TearDown();
  }
  // Exports, checks the walker reads the file, and opens it.
  std::string Write(const char* options, AbcIArchive* archive, const char* name = "out.abc") {
    // The name defaults to out.abc, so a second call under that name replaces the first file. A
    // test that goes on reading an older archive after a later export gives the two different
    // names.
    const std::string path = dir + "/" + name;
    EXPECT_EQ(ExportAlembic(&scene, path.c_str(), options), 1) << options;
    int status;
    const std::string walk = AbcWalk(path, &status);
    EXPECT_EQ(status, 0) << walk;
    EXPECT_TRUE(archive->Open(path.c_str()));
    // The walker finds every object, property, sample count and key that
    // our reader lists.
    std::string listed;
    EXPECT_TRUE(AbcDump(*archive, &listed));
    EXPECT_EQ(TreeRows(listed), TreeRows(walk));
    return walk;
  }
  // Adds a mesh with no parent and returns its row, filling the list fields one element at a time.
  // A Face is written as its flags and then three vertex indices. Flag bit k shows the edge from
  // corner k to the next, so 7 shows all three edges.
  int Mesh(const char* name, const std::vector<Vector>& vertices, const std::vector<Face>& faces) {
    const int m = CreateMesh(&scene);
    scene.SetString(name, A_MESH, m, MeshF::Name);
    for (size_t i = 0; i < vertices.size(); ++i)
      scene.Set(DT_VECTOR, &vertices[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, static_cast<int>(i));
    for (size_t i = 0; i < faces.size(); ++i)
      scene.Set(DT_FACE, &faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, static_cast<int>(i));
    return m;
  }
  // Child names in the order the archive lists them; tests compare that order too. An empty path
  // means the archive's root.
  std::vector<std::string> Children(const AbcIArchive& a, const std::string& path) {
    std::vector<AbcObjectHeader> kids;
    EXPECT_TRUE(a.Children(AbcObjectAt(a, path), &kids));
    std::vector<std::string> names;
    for (const auto& k : kids) names.push_back(k.name);
    return names;
  }
};

// ---------------------------------------------------------------- options

TEST(AbcOptions, LettersValuesAndDecisions) {
  // A value is written before its letter, between "$" and ";". In "$24;v$1.5;sSqZ" the 24 goes to
  // v and 1.5 to s, while S, q and Z stand without one. A letter without a value counts up where
  // the option is a counter, so "SS" gives 2.
  struct Case {
    const char* text;
    bool ok;
    int vgrid, doScreen, doQuad, which;
    double scaling;
    bool zUp;
  } cases[] = {
      {"", true, 10, 0, 0, 1, 1.0, false},
      {"$24;v$1.5;sSqZ", true, 24, 1, 1, 1, 1.5, true},
      {"SS$0;vqq$3;w", true, 1, 2, 2, 3, 1.0, false},  // counters add; rows at least 1
      {"$5000;v", true, 1000, 0, 0, 1, 1.0, false},    // and at most 1000
      {"$-7;v$;w", true, 1, 0, 0, 0, 1.0, false},      // an empty value reads 0
      {"x", false, 10, 0, 0, 1, 1.0, false},           // no letter of the table
      {"$2;s ", false, 10, 0, 0, 1, 2.0, false},
      {"$12", false, 10, 0, 0, 1, 1.0, false},         // a value no ";" closes
  };
  for (const Case& c : cases) {
    AbcExportOptions o;
    std::string error;
    EXPECT_EQ(ParseAbcOptions(c.text, &o, &error), c.ok) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
    // For a rejected text only the return value and the message are compared. The numbers in those
    // rows are not checked.
    if (!c.ok) continue;
    EXPECT_EQ(o.vgrid, c.vgrid) << c.text;
    EXPECT_EQ(o.doScreen, c.doScreen) << c.text;
    EXPECT_EQ(o.doQuad, c.doQuad) << c.text;
    EXPECT_EQ(o.which, c.which) << c.text;
    EXPECT_EQ(o.scaling, c.scaling) << c.text;
    EXPECT_EQ(o.wantZup, c.zUp) << c.text;
  }
  // The mesh id must fit a signed 64-bit integer. INT64_MAX is the last accepted value; one more
  // is marked invalid and the id stays 0 instead of wrapping.
  struct Id {
    const char* text;
    bool valid;
    int64_t id;
  } ids[] = {{"$123;M", true, 123},
             {"$-5;M", true, -5},
             {"$;M", true, 0},
             {"$9223372036854775807;M", true, INT64_MAX},
             {"$9223372036854775808;M", false, 0},
             {"$123456789012345678901234;M", false, 0}};
  for (const Id& c : ids) {
    AbcExportOptions o;
    std::string error;
    // An id out of range is not a syntax error: parsing succeeds, and singleMeshGiven with
    // singleMeshValid false tells the exporter that an id was asked for but can't be used.
    ASSERT_TRUE(ParseAbcOptions(c.text, &o, &error));
    EXPECT_TRUE(o.singleMeshGiven);
    EXPECT_EQ(o.singleMeshValid, c.valid) << c.text;
    EXPECT_EQ(o.singleMeshId, c.id) << c.text;
  }
}

// One counter serves all names of an export and goes up with each suffix tried, whatever the name.
// If the suffixed name is taken too, the next suffix is added to that longer name: with Cube and
// Cube_0001 in use, another Cube tries Cube_0001 at count 1 and ends as Cube_0001_0002 at count 2.
// Case matters, so "cube" is free.
TEST(AbcNames, SuffixesCountAcrossTheExport) {
  // Each list is one export's names in order, each with the name it gets.
  const std::vector<std::vector<std::pair<std::string, std::string>>> exports = {
      {{"Camera01", "Camera01"}, {"Camera01", "Camera01_0001"}, {"Mesh01", "Mesh01"}, {"Mesh01", "Mesh01_0002"}},
      {{"Cube", "Cube"}, {"Cube_0001", "Cube_0001"}, {"Cube", "Cube_0001_0002"}, {"cube", "cube"}},
      {{"A", "A"}, {"A", "A_0001"}, {"A", "A_0002"}, {"A_0001", "A_0001_0003"}},
  };
  for (const auto& names : exports) {
    QilI scene(1);
    // The used names and the counter belong to the context, so a new one for each list starts
    // again without names and with _0001 as the first suffix.
    AbcExportContext ctx(&scene);
    for (const auto& n : names) {
      std::string name = n.first;
      MakeUniqueAbcName(&ctx, &name);
      EXPECT_EQ(name, n.second) << n.first;
    }
  }
}

TEST(AbcTiming, ScreenColumnsRoundToEven) {
  // Columns are aspect times rows, rounded. Here 12.5 goes down to 12, where rounding halves up
  // would give 13, so this row tells the two rules apart.
  EXPECT_EQ(AbcScreenColumns(1.25, 10), 12);
  EXPECT_EQ(AbcScreenColumns(0.1, 10), 1);
  EXPECT_EQ(AbcScreenColumns(0.15, 10), 2);  // 1.5 rounds to even
  EXPECT_EQ(AbcScreenColumns(16.0 / 9, 10), 18);
}

TEST(AbcTexture, OrientationsFollowTheTable) {
  // The first four orientations repeat the step (u, v) to (v, 1 - u): (a, b), (b, 1 - a), (1 - a,
  // 1 - b), (1 - b, a). The last four repeat the same step from the mirrored start (1 - a, b).
  // Both inputs and their complements are exact in binary, which allows an exact comparison.
  const float a = 0.25f, b = 0.75f;
  const float expected[8][2] = {{a, b},     {b, 1 - a}, {1 - a, 1 - b}, {1 - b, a},
                                {1 - a, b}, {b, a},     {a, 1 - b},     {1 - b, 1 - a}};
  for (int f = 0; f < 8; ++f) {
    float u, v;
    AbcFlipTexCoord(f, a, b, &u, &v);
    EXPECT_EQ(u, expected[f][0]) << f;
    EXPECT_EQ(v, expected[f][1]) << f;
  }
}

// ---------------------------------------------------------------- the archive

TEST_F(AbcExportTest, MetadataAndTheSameBytesWithoutOptions) {
  AbcIArchive a;
  // Null options must act as an empty string; the byte comparison with empty.abc below relies on
  // this file being written under its own name.
  Write(nullptr, &a, "none.abc");
  EXPECT_EQ(AbcMetaValue(a.Metadata(), "_ai_Description"), "Exported from: (unnamed)");
  EXPECT_EQ(AbcMetaValue(a.Metadata(), "_ai_Application"), "Quillmere 2025.2.2068");
  const time_t when = FixedClock();
  char date[64];
  ASSERT_NE(ctime_r(&when, date), nullptr);
  // ctime_r ends its 25 characters with a newline, which the archive leaves out; hence the added
  // "\n" and the length of 24. Both sides use the process's time zone, so the test holds in any
  // zone.
  EXPECT_EQ(AbcMetaValue(a.Metadata(), "_ai_DateWritten") + "\n", date);
  EXPECT_EQ(AbcMetaValue(a.Metadata(), "_ai_DateWritten").size(), 24u);
  AbcIArchive b;
  Write("", &b, "empty.abc");
  EXPECT_EQ(FileBytes(dir + "/none.abc"), FileBytes(dir + "/empty.abc"));
  // The method form takes null arguments: a null path gives 0, while null options still export.
  EXPECT_EQ(ExportAlembicMethod(&scene, nullptr, ""), 0);
  EXPECT_EQ(ExportAlembicMethod(&scene, (dir + "/m.abc").c_str(), nullptr), 1);

  // Archive metadata is one text of key=value entries, so a "=" inside a value could not be told
  // from a separator. The description is then left out altogether, and the export still succeeds.
  scene.fileName.Set("/shots/a=b.qmf");
  AbcIArchive c;
  Write("", &c, "named.abc");
  // Shows that the key can be found by a plain search when it is there, which gives the next
  // line's failed search its meaning.
  EXPECT_EQ(a.Metadata().find("_ai_Description") != std::string::npos, true);
  EXPECT_EQ(c.Metadata().find("_ai_Description"), std::string::npos) << c.Metadata();
  scene.fileName.Set("/shots/plain.qmf");
  AbcIArchive d;
  Write("", &d, "plain.abc");
  EXPECT_EQ(AbcMetaValue(d.Metadata(), "_ai_Description"), "Exported from: /shots/plain.qmf");
}

// The cases fail at different stages: the first two while the options are parsed, the last two on
// the camera's name. After each one the earlier file must hold the same bytes as before.
TEST_F(AbcExportTest, AFailedExportKeepsTheLastGoodFile) {
  const std::string path = dir + "/keep.abc";
  ASSERT_EQ(ExportAlembic(&scene, path.c_str(), ""), 1);
  const std::string good = FileBytes(path);
  struct Case {
    const char* cameraName;
    const char* options;
  } cases[] = {
      {"Cam", "k"},        // no letter of the table
      {"Cam", "$3"},       // an unclosed value
      {"a/b", ""},         // the format's names hold no "/"
      {"", ""},            // nor are they empty
  };
  for (const Case& c : cases) {
    scene.SetString(c.cameraName, A_OBJ, cam.row, ObjF::Name);
    EXPECT_EQ(ExportAlembic(&scene, path.c_str(), c.options), 0) << c.cameraName << " " << c.options;
    EXPECT_EQ(FileBytes(path), good) << c.cameraName << " " << c.options;
  }
  EXPECT_EQ(ExportAlembic(&scene, (dir + "/no/such/folder/x.abc").c_str(), ""), 0);
  // Nothing is left beside the file.
  int entries = 0;
  // Counts the entries whose name begins with keep.abc, so a temporary file named after the target
  // would be counted as well. Only the target itself may remain.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) entries += std::string(e->d_name).rfind("keep.abc", 0) == 0;
    closedir(d);
  }
  EXPECT_EQ(entries, 1);
}

// ---------------------------------------------------------------- cameras

TEST_F(AbcExportTest, StillCameraAndConstantLensGetOneSampleOnSamplingZero) {
  AbcIArchive a;
  Write("", &a);
  // The header's next is the index the next sample would get, which is also the number of samples.
  // Sampling 0 is Alembic's built-in default, used here for values that don't change.
  EXPECT_EQ(AbcHeaderOf(a, "/Cam", ".xform/.vals").next, 1u);
  EXPECT_EQ(AbcHeaderOf(a, "/Cam", ".xform/.vals").timeSampling, 0u);
  const AbcPropertyHeader core = AbcHeaderOf(a, "/Cam/CamData", ".geom/.core");
  EXPECT_EQ(core.next, 1u);
  EXPECT_EQ(core.timeSampling, 0u);
  // 36 mm back plate at 60 degrees: focal 18 / tan 30°.
  const std::vector<double> c = AbcValues<double>(a, "/Cam/CamData", ".geom/.core", 0);
  // The core array follows Alembic's camera order: focal length in millimetres at 0, horizontal
  // and vertical aperture in centimetres at 1 and 3. That explains the factor 0.1: a 36 mm plate
  // gives 3.6, and 3.6 * 9 / 16 = 2.025 for the height.
  const double plate = scene.GetShotBackPlateWidth(0);
  EXPECT_NEAR(c[0], plate * 0.5 / std::tan(kPi / 6), 1e-9);
  EXPECT_DOUBLE_EQ(c[1], plate * 0.1);
  EXPECT_DOUBLE_EQ(c[3], plate * 0.1 * 9 / 16);
  // Entries 12 and 13 are the shutter's opening and closing, 14 and 15 the near and far clipping
  // distances.
  EXPECT_EQ(c[12], -0.25);
  EXPECT_EQ(c[13], 0.25);
  EXPECT_EQ(c[14], 0.1);
  EXPECT_EQ(c[15], 100000.0);
}

// The camera turns, travels and zooms at once, so transform and lens both need a sample on each of
// the ten frames, 0 to 9. The three cases vary the up axis and the scale one at a time.
TEST_F(AbcExportTest, MovingZoomingCameraGetsOneSamplePerFrameInFileAxes) {
  for (int f = 0; f <= 9; ++f) {
    Transform t = Turn(10.0 * f);
    t.m[9] = f;
    t.m[10] = 2;
    t.m[11] = 3;
    SetPose(cam, f, t);
    scene.SetObjFOV(cam, f, 1, kPi / 3 + 0.01 * f);
  }
  struct Case {
    const char* options;
    bool zUp;
    double scale;
  } cases[] = {{"", false, 1}, {"Z", true, 1}, {"$2;s", false, 2}};
  for (const Case& c : cases) {
    AbcIArchive a;
    Write(c.options, &a);
    // Sampling 0 is the default and sampling 1 is the one at the shot's frame rate; animated
    // properties refer to the second by its index.
    ASSERT_EQ(a.TimeSamplings().size(), 2u);
    EXPECT_DOUBLE_EQ(a.TimeSamplings()[1].timePerCycle, 1.0 / 24);
    EXPECT_EQ(AbcHeaderOf(a, "/Cam", ".xform/.vals").next, 10u);
    EXPECT_EQ(AbcHeaderOf(a, "/Cam", ".xform/.vals").timeSampling, 1u);
    EXPECT_EQ(AbcHeaderOf(a, "/Cam/CamData", ".geom/.core").next, 10u);
    for (uint32_t f : {0u, 5u, 9u}) {
      const std::vector<double> m = AbcValues<double>(a, "/Cam", ".xform/.vals", f);
      // The transform is a 4 by 4 matrix for row vectors, so the translation stands at 12 to 14
      // and the constant 1 at 15.
      ASSERT_EQ(m.size(), 16u);
      // Translation (f, 2, 3) becomes (f, 3, -2) in Y-up files.
      const double expect[3] = {1.0 * f, c.zUp ? 2.0 : 3.0, c.zUp ? 3.0 : -2.0};
      // Scale applies to the translation only. With "$2;s" frame 5 is expected at (10, 6, -4),
      // while the rotation entries checked below stay unscaled and the focal length doesn't
      // change.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[12 + k], expect[k] * c.scale, 1e-12) << c.options << f;
      EXPECT_EQ(m[15], 1.0);
      // The camera's local X axis, turned 10 f degrees about the scene's Z.
      const double a0 = 10.0 * f * kPi / 180;
      EXPECT_NEAR(m[0], std::cos(a0), 1e-12);
      // The turned X axis is (cos, sin, 0) in the scene. A Z-up file keeps it, with the sine at 1;
      // a Y-up file maps (x, y, z) to (x, z, -y), so the sine moves to 2 and changes sign.
      EXPECT_NEAR(m[c.zUp ? 1 : 2], c.zUp ? std::sin(a0) : -std::sin(a0), 1e-12) << c.options;
      const std::vector<double> core = AbcValues<double>(a, "/Cam/CamData", ".geom/.core", f);
      EXPECT_NEAR(core[0], scene.GetShotBackPlateWidth(0) * 0.5 / std::tan((kPi / 3 + 0.01 * f) / 2), 1e-9);
    }
  }
}

// The second camera has a shot of its own, so each camera can be accepted or dropped by comparing
// shots.
TEST_F(AbcExportTest, TwoCamerasOfOneNameAndTheirSampling) {
  const ObjRef second = scene.NewCamera();
  scene.SetString("Camera01", A_OBJ, cam.row, ObjF::Name);
  scene.SetString("Camera01", A_OBJ, second.row, ObjF::Name);
  const int shot2 = scene.GetInt(A_OBJ, second.row, ObjF::Shot);
  // Same frame rate as the first shot but fewer frames: a different length doesn't keep a camera
  // out of the export.
  SetShot(shot2, 0, 4, 24.0);
  AbcIArchive a;
  Write("", &a);
  // The data node is named from the camera's own name plus "Data", not from its suffixed name.
  // Camera01 takes _0001 and then Camera01Data, also taken, gets _0002 from the shared counter.
  EXPECT_EQ(Children(a, ""), (std::vector<std::string>{"Camera01", "Camera01_0001"}));
  EXPECT_EQ(Children(a, "/Camera01_0001"), std::vector<std::string>{"Camera01Data_0002"});
  // which 0: the active shot's camera alone; 4: none.
  struct Case {
    const char* options;
    size_t cameras;
  } cases[] = {{"$0;w", 1}, {"$2;w", 1}, {"$3;w", 2}, {"$4;w", 0}};
  for (const Case& c : cases) {
    AbcIArchive b;
    Write(c.options, &b);
    EXPECT_EQ(Children(b, "").size(), c.cameras) << c.options;
  }
  // Only the rate changes, 24 to 25, and the second camera drops out of a default export.
  SetShot(shot2, 0, 4, 25.0);
  AbcIArchive r;
  Write("", &r);
  EXPECT_EQ(Children(r, ""), std::vector<std::string>{"Camera01"});
}

// What is under test is the time of the first sample, which depends on the shot's image name, its
// start frame and the W and o options.
TEST_F(AbcExportTest, FrameNumbersOfSequencesAndWorkAreas) {
  for (int n = 1001; n <= 1010; ++n) readertest::WriteBMP(dir + "/plate." + std::to_string(n) + ".bmp", 4, 2);
  // The camera has to move: a still one would refer to sampling 0, and the frame times are checked
  // on sampling 1.
  for (int f = 0; f <= 9; ++f) {
    Transform t = Identity();
    t.m[9] = f;
    SetPose(cam, f, t);
  }
  struct Case {
    std::string shotName;
    const char* options;
    int first;
    double firstTime;  // in frames
  } cases[] = {
      {dir + "/plate.1001.bmp", "", 0, 1001},          // image-file numbers
      {dir + "/plate.1001.bmp", "$1;W$50;o", 0, 50},   // the entire shot from 50
      {dir + "/plate.1001.bmp", "$3;W$50;o", 2, 50},   // the selected part's start at 50
      {"empty_shot_64_48_1.333_50_24", "$7;o", 0, 7},  // a movie: the user's start
  };
  for (const Case& c : cases) {
    SetShotName(0, c.shotName);
    // Start frame, end frame and rate of shot 0. The samples run from the start to frame 9
    // inclusive, so a start of 2 leaves 10 - 2 = 8 of them.
    SetShot(0, c.first, 9, 24.0);
    AbcIArchive a;
    Write(c.options, &a);
    ASSERT_EQ(a.TimeSamplings().size(), 2u) << c.options;
    // Alembic stores seconds; multiplying by the rate gives frames back. Image number 1001 is
    // stored as 1001 / 24, about 41.708 s.
    EXPECT_NEAR(a.TimeSamplings()[1].times.at(0) * 24, c.firstTime, 1e-9) << c.options << " " << c.shotName;
    EXPECT_EQ(AbcHeaderOf(a, "/Cam", ".xform/.vals").next, static_cast<uint32_t>(10 - c.first));
  }
}

// ---------------------------------------------------------------- objects and meshes

TEST_F(AbcExportTest, MovingObjectsNestAsTheirHierarchy) {
  const ObjRef parent = scene.NewObject(1), child = scene.NewObject(1);
  scene.SetString("Parent", A_OBJ, parent.row, ObjF::Name);
  scene.SetString("Child", A_OBJ, child.row, ObjF::Name);
  // Objects refer to each other by unique id, not by row, and the link is kept on both sides: the
  // child names its parent, and the parent lists its children.
  int64_t parentId = 0, childId = 0;
  scene.Get(DT_LONG, &parentId, 8, A_OBJ, parent.row, ObjF::UniqueId);
  scene.Get(DT_LONG, &childId, 8, A_OBJ, child.row, ObjF::UniqueId);
  scene.Set(DT_LONG, &parentId, 8, A_OBJ, child.row, ObjF::GeoHParent);
  scene.Set(DT_LONG, &childId, 8, A_OBJ, parent.row, ObjF::GeoHChildren, 0);
  const int64_t stray = 987654321;
  scene.Set(DT_LONG, &stray, 8, A_OBJ, parent.row, ObjF::GeoHChildren, 1);  // names no row: skipped
  for (int f = 0; f <= 9; ++f) {
    // Poses are set in world space, while the archive stores a child relative to its parent. The
    // child's x is (f + 1) - f = 1 on all frames, so one sample is enough for it, although both
    // objects move in the world.
    Transform p = Identity(), c = Identity();
    p.m[9] = f;                 // the parent moves
    c.m[9] = f + 1;             // the child rides along, one unit ahead
    SetPose(parent, f, p);
    SetPose(child, f, c);
  }
  AbcIArchive a;
  Write("", &a);
  EXPECT_EQ(Children(a, ""), (std::vector<std::string>{"Cam", "Parent"}));
  EXPECT_EQ(Children(a, "/Parent"), std::vector<std::string>{"Child"});
  EXPECT_EQ(AbcHeaderOf(a, "/Parent", ".xform/.vals").next, 10u);
  EXPECT_EQ(AbcHeaderOf(a, "/Parent/Child", ".xform/.vals").next, 1u);
  EXPECT_EQ(AbcValues<double>(a, "/Parent/Child", ".xform/.vals", 0)[12], 1.0);
  EXPECT_EQ(AbcValues<double>(a, "/Parent", ".xform/.vals", 7)[12], 7.0);
  // Leaving out the child must not disturb the parent, which is still found and now has no
  // children.
  scene.SetInt(0, A_OBJ, child.row, ObjF::IsExported);
  AbcIArchive b;
  Write("", &b);
  EXPECT_TRUE(Children(b, "/Parent").empty());
}

TEST_F(AbcExportTest, QuadsAreTheTrianglesJoinedAcrossTheirHiddenDiagonal) {
  // The two halves of the quad (0, 1, 2, 3) hide their shared edge 0-2 and
  // lie apart in the face list; the triangle between shows every edge.
  const std::vector<Vector> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  // In flags 3 (binary 011) bit 2 is clear, which hides the edge from corner 2 back to corner 0,
  // that is 2-0. In flags 6 (binary 110) bit 0 is clear, which hides the edge 0-2 of the face (0,
  // 2, 3). Both triangles must hide the shared edge to be joined.
  const int m = Mesh("Card", v, {{3, {0, 1, 2}}, {7, {4, 5, 6}}, {6, {0, 2, 3}}});
  std::vector<Face> joined;
  GetMeshFacesWithQuads(&scene, m, &joined);
  ASSERT_EQ(joined.size(), 2u);
  // A quad is marked by negative flags that hold its fourth corner as the bitwise complement. ~0
  // is -1, so vertex 0 can be stored this way too; a plain minus sign would lose it.
  ASSERT_LT(joined[1].flags, 0);
  AbcIArchive q;
  Write("q", &q);
  const std::string shape = "/Card/CardShape";
  // Each face in the reverse of the program's order, a quad's fourth corner first.
  const Face& quad = joined[1];
  EXPECT_EQ(AbcValues<int32_t>(q, shape, ".geom/.faceIndices", 0),
            (std::vector<int32_t>{6, 5, 4, ~quad.flags, quad.v[2], quad.v[1], quad.v[0]}));
  EXPECT_EQ(AbcValues<int32_t>(q, shape, ".geom/.faceCounts", 0), (std::vector<int32_t>{3, 4}));
  // Which corner becomes the fourth is left open here: sorting checks only that the quad uses
  // vertices 0 to 3 once each.
  std::vector<int32_t> corners = {~quad.flags, quad.v[0], quad.v[1], quad.v[2]};
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(AbcExportTest, MeshShapesFacesTextureCoordinatesAndNormals) {
  const std::vector<Vector> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  // Two triangles of one quad, then the triangle (4, 5, 6).
  const int m = Mesh("Cube", v, {{7, {0, 1, 2}}, {7, {0, 2, 3}}, {7, {4, 5, 6}}});
  // Entry i is (0.1 i, 0.2 i). Vertices 5 and 6 get none.
  for (int i = 0; i < 5; ++i) {  // fewer entries than vertices: the rest read the default
    const Point t{0.1 * i, 0.2 * i};
    scene.Set(DT_POINT, &t, sizeof t, A_MESH, m, MeshF::TexCoords, i);
  }
  // Orientation 2 maps (u, v) to (1 - u, 1 - v). Vertex 3 has (0.3, 0.6) and so must come out as
  // (0.7, 0.4).
  scene.SetInt(2, A_MESH, m, MeshF::TexFlip);
  Transform local = Identity();
  local.m[11] = 5;  // up 5 in the scene
  scene.Set(DT_TRANSFORM, &local, sizeof local, A_MESH, m, MeshF::Xform);
  AbcIArchive a;
  Write("", &a);
  EXPECT_EQ(Children(a, "/Cube"), std::vector<std::string>{"CubeShape"});
  // Element 13 is the y of the translation: the scene's height z = 5 becomes the file's y.
  EXPECT_EQ(AbcValues<double>(a, "/Cube", ".xform/.vals", 0)[13], 5.0);  // Y-up
  const std::string shape = "/Cube/CubeShape";
  // Corners are written in reverse order, (0, 1, 2) as 2, 1, 0, and the face order stays.
  EXPECT_EQ(AbcValues<int32_t>(a, shape, ".geom/.faceIndices", 0),
            (std::vector<int32_t>{2, 1, 0, 3, 2, 0, 6, 5, 4}));
  EXPECT_EQ(AbcValues<int32_t>(a, shape, ".geom/.faceCounts", 0), (std::vector<int32_t>{3, 3, 3}));
  const std::vector<float> p = AbcValues<float>(a, shape, ".geom/P", 0);
  // Seven vertices of three floats; the last one starts at 18.
  ASSERT_EQ(p.size(), 21u);
  EXPECT_EQ(std::vector<float>(p.begin() + 18, p.end()), (std::vector<float>{0, 1, -1}));  // (0, 1, 1)
  const std::vector<float> uv = AbcValues<float>(a, shape, ".geom/uv", 0);
  ASSERT_EQ(uv.size(), 14u);
  EXPECT_FLOAT_EQ(uv[2 * 3], 1 - 0.3f);
  EXPECT_FLOAT_EQ(uv[2 * 3 + 1], 1 - 0.6f);
  EXPECT_FLOAT_EQ(uv[2 * 6], 1.0f);  // the default (0, 0) flipped
  AbcPropertyHeader n;
  EXPECT_FALSE(AbcPropertyAt(a, AbcObjectAt(a, shape), ".geom/N", &n));  // the mesh has no normals
  EXPECT_EQ(AbcHeaderOf(a, shape, ".geom/P").next, 1u);

  // Every edge shown: no hidden diagonal, so no quads either.
  AbcIArchive q;
  Write("q", &q, "shown.abc");
  EXPECT_EQ(AbcValues<int32_t>(q, shape, ".geom/.faceCounts", 0), (std::vector<int32_t>{3, 3, 3}));

  // One normal for each vertex, so N has as many floats as P, 21.
  for (size_t i = 0; i < v.size(); ++i) {
    const Vector up{0, 0, 1};
    scene.Set(DT_VECTOR, &up, sizeof up, A_MESH, m, MeshF::Normals, static_cast<int>(i));
  }
  AbcIArchive withNormals, without;
  Write("", &withNormals);
  EXPECT_EQ(AbcValues<float>(withNormals, shape, ".geom/N", 0).size(), 21u);
  EXPECT_EQ(AbcValues<float>(withNormals, shape, ".geom/N", 0)[1], 1.0f);  // scene up is file Y
  // Normals are written by default when the mesh has them; a 0 given to n leaves the property out,
  // rather than writing it empty.
  Write("$0;n", &without);
  EXPECT_FALSE(AbcPropertyAt(without, AbcObjectAt(without, shape), ".geom/N", &n));
}

// Two meshes share the camera, the local transform and the shape, and differ only in IsFar. Any
// difference in their samples therefore comes from position-only parenting.
TEST_F(AbcExportTest, MeshesOnACameraAndPositionOnlyParenting) {
  for (int f = 0; f <= 9; ++f) {
    Transform t = Turn(10.0 * f);
    t.m[9] = f;
    t.m[10] = -1;
    SetPose(cam, f, t);
  }
  const int rigid = Mesh("Rigid", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, {0, 1, 2}}});
  const int far = Mesh("Far", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, {0, 1, 2}}});
  Transform local = Identity();
  local.m[11] = 5;
  for (int m : {rigid, far}) {
    SetMeshParent(&scene, m, cam.row);
    scene.Set(DT_TRANSFORM, &local, sizeof local, A_MESH, m, MeshF::Xform);
  }
  scene.SetInt(1, A_MESH, far, MeshF::IsFar);
  AbcIArchive a;
  // Z-up output keeps the scene's axes, so the matrices below can be compared without a change of
  // axes.
  Write("Z", &a);
  EXPECT_EQ(Children(a, "/Cam"), (std::vector<std::string>{"CamData", "Rigid", "Far"}));
  // A rigid child keeps its place relative to the camera, however the camera turns, and needs one
  // sample. The far mesh ignores the camera's turn, so relative to the turning camera it changes
  // on each frame.
  EXPECT_EQ(AbcHeaderOf(a, "/Cam/Rigid", ".xform/.vals").next, 1u);
  EXPECT_EQ(AbcValues<double>(a, "/Cam/Rigid", ".xform/.vals", 0)[14], 5.0);
  const AbcPropertyHeader vals = AbcHeaderOf(a, "/Cam/Far", ".xform/.vals");
  EXPECT_EQ(vals.next, 10u);
  EXPECT_EQ(vals.timeSampling, 1u);
  // Position-only: the world transform W follows the camera's position
  // alone; relative to the camera it is W · inverse(P).
  for (int f : {0, 4, 9}) {
    Transform w, p, inverse, m;
    GetMeshWorldTransform(&scene, far, f, &w);
    OldTransformKey key{};
    scene.GetObjPose(cam, f, &key, kPathSolvedElseSeed);
    p = key.xform;
    XformInvert(&inverse, &p);
    // With row vectors the child's matrix times the parent's gives the world transform: M · P = W,
    // hence M = W · inverse(P). The other order would be wrong as soon as the camera is turned.
    XformMul(&m, &w, &inverse);
    const std::vector<double> got = AbcValues<double>(a, "/Cam/Far", ".xform/.vals", static_cast<uint32_t>(f));
    ASSERT_EQ(got.size(), 16u);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[4 * r + k], m.m[3 * r + k], 1e-12) << f;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[12 + k], m.m[9 + k], 1e-12) << f;
  }
  // Position-only parenting animates the transform alone; the vertices stay a single sample.
  EXPECT_EQ(AbcHeaderOf(a, "/Cam/Far/FarShape", ".geom/P").next, 1u);
  // Not exported: neither is written, unless it is the single mesh.
  scene.SetInt(0, A_MESH, rigid, MeshF::IsExported);
  AbcIArchive b;
  Write("Z", &b);
  EXPECT_EQ(Children(b, "/Cam"), (std::vector<std::string>{"CamData", "Far"}));
}

// Relative transforms are computed from two moving poses, so rounding leaves small differences
// that must not count as motion. An offset of 4e-6 passes as still and 2e-5 doesn't, which puts
// the limit between them.
TEST_F(AbcExportTest, RelativeMotionBelowTheToleranceIsStill) {
  const ObjRef parent = scene.NewObject(1), child = scene.NewObject(1);
  int64_t parentId = 0;
  scene.Get(DT_LONG, &parentId, 8, A_OBJ, parent.row, ObjF::UniqueId);
  scene.Set(DT_LONG, &parentId, 8, A_OBJ, child.row, ObjF::GeoHParent);
  struct Case {
    double wobble;
    int motion;
  } cases[] = {{0, 0}, {4e-6, 0}, {2e-5, 1}};
  for (const Case& c : cases) {
    for (int f = 0; f <= 9; ++f) {
      Transform p = Identity(), q = Identity();
      p.m[9] = 3.0 * f;
      // The child keeps one unit ahead of its parent except on frame 5. There, with 4e-6, it
      // stands at 16.000004 against 15.
      q.m[9] = 3.0 * f + 1 + (f == 5 ? c.wobble : 0);
      SetPose(parent, f, p);
      SetPose(child, f, q);
    }
    AbcExportContext ctx(&scene);
    // Only the lowest bit is compared for the child; the parent, which really moves, must report
    // something other than 0.
    EXPECT_EQ(GetAbcObjectMotion(&ctx, child.row) & 1, c.motion) << c.wobble;
    EXPECT_NE(GetAbcObjectMotion(&ctx, parent.row), 0);
  }
  // Without a parent the comparison is exact.
  SetPose(parent, 5, [] {
    Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    t.m[9] = 4e-6;
    return t;
  }());
  for (int f = 0; f <= 9; ++f)
    if (f != 5) SetPose(parent, f, Identity());
  AbcExportContext ctx(&scene);
  // The same 4e-6 that was ignored between child and parent counts as motion here, because the
  // object's own keys are compared without a tolerance.
  EXPECT_NE(GetAbcObjectMotion(&ctx, parent.row), 0);
}

TEST_F(AbcExportTest, AnamorphicCamerasBendMeshVertices) {
  scene.SetObjAnamorphicDistanceKey(cam, 0, 0.5);
  // Two vertices share the height 2 but lie 10 and 1.4 deep, so one mesh shows both the bent and
  // the unbent case.
  const int m = Mesh("Card", {{0.3, 2, -10}, {0.3, 2, -1.4}, {0, 0, -10}}, {{7, {0, 1, 2}}});
  // With the distance 0.5 the deep vertex's y is multiplied by depth / (depth + 0.5): 2 * 10 /
  // 10.5, about 1.905. An adjusted mesh gets a sample on each of the ten frames; an unadjusted one
  // keeps a single sample on sampling 0.
  struct Case {
    const char* options;
    int isFar;
    uint32_t samples;
    float y;  // of the deep vertex
  } cases[] = {
      {"Z", 0, 10, static_cast<float>(2 * 10 / 10.5)},  // deep points move, near ones stay
      {"$0;DZ", 0, 1, 2.0f},                             // compensation off
      {"Z", 1, 1, 2.0f},                                 // position-only parenting: never adjusted
  };
  for (const Case& c : cases) {
    scene.SetInt(c.isFar, A_MESH, m, MeshF::IsFar);
    AbcIArchive a;
    Write(c.options, &a);
    const AbcPropertyHeader p = AbcHeaderOf(a, "/Card/CardShape", ".geom/P");
    EXPECT_EQ(p.next, c.samples) << c.options << c.isFar;
    EXPECT_EQ(p.timeSampling, c.samples > 1 ? 1u : 0u);
    const std::vector<float> v = AbcValues<float>(a, "/Card/CardShape", ".geom/P", p.next - 1);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_FLOAT_EQ(v[1], c.y) << c.options << c.isFar;
    EXPECT_FLOAT_EQ(v[4], 2.0f);
    // The depth stays as it was; the adjustment checked here is in y.
    EXPECT_FLOAT_EQ(v[2], -10.0f);
  }
}

TEST_F(AbcExportTest, SingleMeshAndMeshIdsPastSixtyFourBits) {
  const int m = Mesh("Solo", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, {0, 1, 2}}});
  // The mesh is switched off for export, so it can appear only because its id is asked for. This
  // also makes the second half of the test meaningful.
  scene.SetInt(0, A_MESH, m, MeshF::IsExported);
  int64_t id = 0;
  scene.Get(DT_LONG, &id, 8, A_MESH, m, MeshF::UniqueId);
  const std::string single = "$" + std::to_string(id) + ";M";
  AbcIArchive a;
  Write(single.c_str(), &a);
  EXPECT_EQ(Children(a, ""), std::vector<std::string>{"Solo"});
  // The property exists but holds no sample, so reading sample 0 of it would be out of range.
  EXPECT_EQ(AbcHeaderOf(a, "/Solo", ".xform/.vals").next, 0u);  // no transform sample
  EXPECT_EQ(AbcValues<float>(a, "/Solo/SoloShape", ".geom/P", 0).size(), 9u);
  // An id past 64 bits must not wrap onto a mesh: id + 2^64 would land on
  // this one. The whole scene goes out instead.
  unsigned __int128 big = static_cast<unsigned __int128>(static_cast<uint64_t>(id)) + (static_cast<unsigned __int128>(1) << 64);
  std::string digits;
  // std::to_string has no 128-bit form, so the digits are taken from the low end and put in front.
  // For an id of 5 the text is 18446744073709551621, which cut to 64 bits would be 5 again.
  for (; big; big /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(big % 10)));
  const std::string wrapped = "$" + digits + ";M";
  AbcIArchive b;
  Write(wrapped.c_str(), &b);
  // The whole scene goes out, and Solo, still switched off, is not in it. Seeing Solo here would
  // mean that the id had wrapped.
  EXPECT_EQ(Children(b, ""), std::vector<std::string>{"Cam"});
}

// ---------------------------------------------------------------- vertex caches

TEST_F(AbcExportTest, ArchivesReadBackAsVertexCachesOfSceneMeshes) {
  // The cache readers are installed before any mesh cache is created, so that the file named below
  // can be opened through them.
  InstallVertexCaches();
  InstallAbcVertexCaches();
  // The vertices all start at zero, so any other position read below must come from the archive.
  // Eight are made because point 6 of the file's mesh is read.
  const std::vector<Vector> eight(8, Vector{0, 0, 0});
  const int m = Mesh("Cube", eight, {});
  const std::string file = std::string(QM_ABC_DATA_DIR) + "/mesh_anim.abc";
  scene.SetString(file.c_str(), A_MESH, m, MeshF::VertexCache);
  // With axis 1 a file point (x, y, z) arrives as (x, -z, y), which is why the corner (1, 1, 1) is
  // expected at (1, -1, 1) times the factor.
  scene.SetInt(1, A_MESH, m, MeshF::VertexCacheAxis);
  scene.SetInt(0, A_MESH, m, MeshF::VertexCacheOffset);
  struct Case {
    int frame;
    float factor;
  } cases[] = {{1, 1.0f}, {3, 1.2f}, {0, 1.0f}, {99, 1.4f}};
  // Frames before the first or past the last sample hold the nearest one: frame 0 reads like frame
  // 1, and frame 99 keeps the last factor, 1.4.
  for (const Case& c : cases) {
    GMCache cache(&scene, m, c.frame);
    cache.UpdateVertices(0);
    double p[3];
    cache.GetVertex(6, p);  // (1, 1, 1) in the file
    EXPECT_FLOAT_EQ(static_cast<float>(p[0]), c.factor) << c.frame;
    EXPECT_FLOAT_EQ(static_cast<float>(p[1]), -c.factor) << c.frame;
    EXPECT_FLOAT_EQ(static_cast<float>(p[2]), c.factor) << c.frame;
  }
  // Exported, the cached mesh is animated: the file's points come back
  // (Y-up to Z-up on reading, Z-up to Y-up on writing), one sample a frame,
  // and read back through the vertex-cache path again.
  AbcIArchive a;
  Write("", &a);
  ASSERT_EQ(AbcHeaderOf(a, "/Cube/CubeShape", ".geom/P").next, 10u);
  EXPECT_EQ(AbcHeaderOf(a, "/Cube/CubeShape", ".geom/P").timeSampling, 1u);
  const std::vector<float> p3 = AbcValues<float>(a, "/Cube/CubeShape", ".geom/P", 3);
  ASSERT_EQ(p3.size(), 24u);
  // The scene holds (1.2, -1.2, 1.2) at frame 3. Writing maps (x, y, z) to (x, z, -y) and gives
  // the file's original (1.2, 1.2, 1.2) again, so the two changes of axes cancel.
  EXPECT_EQ(std::vector<float>(p3.begin() + 18, p3.begin() + 21), (std::vector<float>{1.2f, 1.2f, 1.2f}));
  AbcVertexCache back;
  ASSERT_TRUE(back.OpenAlembic((dir + "/out.abc").c_str()));
  float corner[3];
  const int32_t six = 6;
  const double one[3] = {1, 1, 1};
  // Asks for one point, index 6, since the buffer has room for three floats. The result is in the
  // file's own axes, so no sign changes.
  ASSERT_TRUE(back.GetAbcPointsF(3, "Cube", 1, corner, &six, one, 0));
  EXPECT_EQ(std::vector<float>(corner, corner + 3), (std::vector<float>{1.2f, 1.2f, 1.2f}));
}

// ---------------------------------------------------------------- trackers

class AbcTrackerTest : public AbcExportTest {
 protected:
  // Adds a tracker to the object in the given row and returns the tracker's row. It counts as
  // solved unless 0 is passed, and an unsolved tracker is left out of the export.
  int Tracker(int object, const char* name, Vector pos, int solved = 1) {
    const int t = scene.CreateTracker(object);
    scene.SetString(name, A_TRACKER, t, TrkF::Name);
    scene.Set(DT_VECTOR, &pos, sizeof pos, A_TRACKER, t, TrkF::SolvedPos);
    scene.SetInt(solved, A_TRACKER, t, TrkF::SolveState);
    return t;
  }
};

TEST_F(AbcTrackerTest, StillCameraTrackersGetASampleEachFrameOnSamplingZero) {
  Tracker(cam.row, "A", {1, 2, 3});
  Tracker(cam.row, "A", {4, 5, 6});  // the same name
  Tracker(cam.row, "Unsolved", {0, 0, 0}, 0);
  AbcIArchive a;
  // With scale 2 the position (1, 2, 3) first becomes (1, 3, -2) in Y-up axes and then (2, 6, -4).
  Write("$2;s", &a);
  EXPECT_EQ(Children(a, "/CamTrackers").size(), 2u);
  const std::vector<std::string> kids = Children(a, "/CamTrackers");
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], "A");
  EXPECT_NE(kids[1], "A");
  const AbcPropertyHeader vals = AbcHeaderOf(a, "/CamTrackers/A", ".xform/.vals");
  EXPECT_EQ(vals.timeSampling, 0u);
  // Trackers get a sample for each frame even when nothing moves, unlike a still camera, which
  // gets one. Each sample is a bare translation of three numbers rather than a matrix of sixteen.
  EXPECT_EQ(vals.next, 10u);
  for (uint32_t f = 0; f < 10; ++f)
    EXPECT_EQ(AbcValues<double>(a, "/CamTrackers/A", ".xform/.vals", f), (std::vector<double>{2, 6, -4})) << f;
  // One translation operation.
  EXPECT_EQ(AbcValues<uint8_t>(a, "/CamTrackers/A", ".xform/.ops", 0), std::vector<uint8_t>{0x10});
  EXPECT_EQ(AbcValues<double>(a, "/CamTrackers/" + kids[1], ".xform/.vals", 0), (std::vector<double>{8, 12, -10}));
}

// One tracker is unsolved and the other is switched off, so both reasons for leaving one out are
// covered. The group node is still written and can be opened; it just has no children.
TEST_F(AbcTrackerTest, AllTrackersLeftOutGiveAnEmptyGroup) {
  Tracker(cam.row, "U", {0, 0, 0}, 0);
  const int t = Tracker(cam.row, "X", {0, 0, 0});
  scene.SetInt(0, A_TRACKER, t, TrkF::IsExported);
  AbcIArchive a;
  Write("", &a);
  EXPECT_TRUE(Children(a, "/CamTrackers").empty());
}

TEST_F(AbcTrackerTest, ChiselSitsOnItsTipWithTheBaseAbove) {
  Tracker(cam.row, "A", {0, 0, 0});
  AbcIArchive a;
  Write("$1;m", &a);
  const std::vector<float> p = AbcValues<float>(a, "/CamTrackers/A/AChisel", ".geom/P", 0);
  // Five vertices: the tip, which is the tracker's own position, and the four corners of the base.
  ASSERT_EQ(p.size(), 15u);
  // World size 100: h = 0.2, so the base is 0.4 wide and 0.6 above, along
  // the archive's Y.
  EXPECT_EQ(std::vector<float>(p.begin(), p.begin() + 3), (std::vector<float>{0, 0, 0}));
  // The first base corner is (-h, 3h, h) with h = 0.2.
  EXPECT_FLOAT_EQ(p[3], -0.2f);
  EXPECT_FLOAT_EQ(p[4], 0.6f);
  EXPECT_FLOAT_EQ(p[5], 0.2f);
  EXPECT_FLOAT_EQ(p[9] - p[3], 0.4f);
  // Six triangles: the four that contain vertex 0 are the sides, and the last two close the base.
  EXPECT_EQ(AbcValues<int32_t>(a, "/CamTrackers/A/AChisel", ".geom/.faceIndices", 0),
            (std::vector<int32_t>{2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 0, 3, 1, 2, 1, 3, 4}));
}

TEST_F(AbcTrackerTest, FarCameraTrackersMoveAndObjectTrackersStayInTheirFrame) {
  ObjRef object = scene.NewObject(1);
  scene.SetString("Obj", A_OBJ, object.row, ObjF::Name);
  for (int f = 0; f <= 9; ++f) {
    Transform t = Identity();
    t.m[9] = f;
    SetPose(cam, f, t);
    // The object both turns and travels, so a tracker written in world space by mistake would
    // change from frame to frame.
    Transform o = Turn(10.0 * f);
    o.m[10] = 2.0 * f;
    SetPose(object, f, o);
  }
  // A far tracker keeps its offset from the camera's position: at frame f it is at (f, 100, 0) in
  // the scene, which is (f, 0, -100) in the file. So it is animated even though its solved
  // position is fixed.
  const int far = Tracker(cam.row, "Far", {0, 100, 0});
  scene.SetInt(1, A_TRACKER, far, TrkF::IsFar);
  Tracker(object.row, "OnObj", {1, 2, 3});
  AbcIArchive a;
  Write("", &a);
  const AbcPropertyHeader vals = AbcHeaderOf(a, "/CamTrackers/Far", ".xform/.vals");
  EXPECT_EQ(vals.timeSampling, 1u);
  ASSERT_EQ(vals.next, 10u);
  for (uint32_t f = 0; f < 10; ++f) {
    const std::vector<double> v = AbcValues<double>(a, "/CamTrackers/Far", ".xform/.vals", f);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], f, 1e-9) << f;
    EXPECT_NEAR(v[2], -100, 1e-9) << f;
  }
  const std::vector<std::string> kids = Children(a, "/Obj");
  ASSERT_FALSE(kids.empty());
  // The tracker is stored below its object, which carries the motion, so (1, 2, 3) stays (1, 3,
  // -2) on all frames and refers to sampling 0.
  const AbcPropertyHeader on = AbcHeaderOf(a, "/Obj/ObjTrackers/OnObj", ".xform/.vals");
  EXPECT_EQ(on.timeSampling, 0u);
  for (uint32_t f = 0; f < 10; f += 3) {
    const std::vector<double> v = AbcValues<double>(a, "/Obj/ObjTrackers/OnObj", ".xform/.vals", f);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 1, 1e-9) << f;
    EXPECT_NEAR(v[1], 3, 1e-9) << f;
    EXPECT_NEAR(v[2], -2, 1e-9) << f;
  }
}

// ---------------------------------------------------------------- screens

class AbcScreenTest : public AbcExportTest {
 protected:
  // The base set-up comes first because it makes the folder and the shot that this line uses.
  void SetUp() override {
    AbcExportTest::SetUp();
    SetShotName(0, dir + "/plate.png");
  }
  // The screen hangs below the camera, so its points are in the camera's own space and no camera
  // transform has to be undone.
  std::vector<float> Points(const AbcIArchive& a, uint32_t sample = 0) {
    return AbcValues<float>(a, "/Cam/CamScreen/CamScreenShape", ".geom/P", sample);
  }
};

// Grid corners projected through the exported camera (looking along -Z,
// +Y up): the corner of row 0, the image's top, must land at the top of
// the camera's view where its texture coordinate is the texture's top.
TEST_F(AbcScreenTest, TheImageTopSitsAtTheTopOfTheView) {
  AbcIArchive a;
  Write("S$1;v", &a);
  const std::vector<float> p = Points(a);
  const std::vector<float> uv = AbcValues<float>(a, "/Cam/CamScreen/CamScreenShape", ".geom/uv", 0);
  // One row at an aspect of 16:9 gives round(1.78) = 2 columns, so the grid has 2 * 3 = 6
  // vertices, stored row by row.
  ASSERT_EQ(p.size(), 3u * 2 * 3);
  ASSERT_EQ(uv.size(), 2u * 2 * 3);
  // Perspective division onto the plane one unit ahead. The camera looks along -Z, so the depth is
  // -z, and x and y keep their signs.
  const auto project = [&](int k, double out[2]) {
    out[0] = p[3 * k] / -p[3 * k + 2];
    out[1] = p[3 * k + 1] / -p[3 * k + 2];
  };
  double first[2], last[2];
  project(0, first);  // row 0, column 0: the image's top left
  project(5, last);   // row 1, column 2: its bottom right
  EXPECT_LT(first[0], 0);
  EXPECT_GT(first[1], 0);
  EXPECT_GT(last[0], 0);
  EXPECT_LT(last[1], 0);
  EXPECT_EQ(std::vector<float>(uv.begin(), uv.begin() + 2), (std::vector<float>{0, 1}));
  // The corner's view coordinates are the image's edge: tan(30 degrees)
  // across, that over the aspect up.
  EXPECT_NEAR(first[0], -std::tan(kPi / 6), 1e-6);
  // At 60 degrees the half width is tan(30 degrees), about 0.577; divided by 16 / 9 it gives a
  // half height of about 0.325.
  EXPECT_NEAR(first[1], std::tan(kPi / 6) / (16.0 / 9.0), 1e-6);
  // Faces keep the turn the grid's normal (0, 0, 1) gives them: the first
  // triangle runs counter-clockwise seen from the camera.
  const std::vector<int32_t> f = AbcValues<int32_t>(a, "/Cam/CamScreen/CamScreenShape", ".geom/.faceIndices", 0);
  ASSERT_GE(f.size(), 3u);
  double q[3][2];
  for (int k = 0; k < 3; ++k) project(f[k], q[k]);
  // Twice the signed area of the projected triangle. With x to the right and y up, a positive
  // value means counter-clockwise.
  const double cross = (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[1][1] - q[0][1]) * (q[2][0] - q[0][0]);
  EXPECT_GT(cross, 0);
}

TEST_F(AbcScreenTest, DistanceCountsAndSamples) {
  // No far distance in the scene: the preference's share of the world size.
  const double d = 0.995 * TheWFPrefs->GetDouble(PrefId::RelFarClip) * 100;
  AbcIArchive a;
  Write("S$10;v", &a);
  const std::vector<float> p = Points(a);
  // Ten rows give round(17.78) = 18 columns, so there are 11 * 19 = 209 vertices. The 180 cells
  // make 360 triangles, or 180 faces with q.
  ASSERT_EQ(p.size(), 3u * 209);
  EXPECT_FLOAT_EQ(p[2], static_cast<float>(-d));
  // A distance given is the distance itself.
  AbcIArchive c;
  Write("S$10;v$995;c", &c, "given.abc");
  // The factor 0.995 is applied only to the distance taken from the preference; a given 995 must
  // come out unchanged.
  EXPECT_FLOAT_EQ(Points(c)[2], -995.0f);
  EXPECT_EQ(AbcValues<int32_t>(a, "/Cam/CamScreen/CamScreenShape", ".geom/.faceCounts", 0).size(), 360u);
  // A still camera with a still lens: no scale samples, one mesh sample.
  EXPECT_EQ(AbcHeaderOf(a, "/Cam/CamScreen/CamScreenShape", ".geom/P").next, 1u);
  AbcIArchive q;
  Write("S$10;vq", &q, "quads.abc");
  EXPECT_EQ(AbcValues<int32_t>(q, "/Cam/CamScreen/CamScreenShape", ".geom/.faceCounts", 0).size(), 180u);
}

TEST_F(AbcScreenTest, ZoomsScaleOrResampleTheGrid) {
  // The view widens by 0.01 radian a frame, so the screen has to grow to keep filling it. How it
  // grows depends on whether the lens distortion changes as well.
  for (int f = 0; f <= 9; ++f) scene.SetObjFOV(cam, f, 1, kPi / 3 + 0.01 * f);
  scene.SetDouble(0.05, A_OBJ, cam.row, ObjF::Distortion);
  // The squashing zoom animates the solver lens: a mesh sample per frame.
  ASSERT_TRUE(scene.IsObjLensAnimated(cam));
  AbcIArchive a;
  Write("S$0;g$1;L", &a);
  EXPECT_EQ(AbcHeaderOf(a, "/Cam/CamScreen/CamScreenShape", ".geom/P").next, 10u);
  // Ten samples alone could all be equal; the first and last must really differ.
  EXPECT_NE(Points(a, 0), Points(a, 9));
  // The UV screen keeps one grid.
  AbcIArchive uv;
  Write("S$0;g$1;L$2;G", &uv, "uv.abc");
  EXPECT_EQ(AbcHeaderOf(uv, "/Cam/CamScreen/CamScreenShape", ".geom/P").next, 1u);
  // A still lens: scale samples from 1, one mesh sample.
  scene.SetDouble(0, A_OBJ, cam.row, ObjF::ZoomSquashSlope);
  // With the squash slope at 0 the distortion no longer follows the zoom, so the grid keeps its
  // shape and a scale on the screen's transform is enough.
  AbcIArchive still;
  Write("S$0;g$1;L", &still, "still.abc");
  const AbcPropertyHeader vals = AbcHeaderOf(still, "/Cam/CamScreen", ".xform/.vals");
  ASSERT_EQ(vals.next, 10u);
  EXPECT_EQ(AbcValues<double>(still, "/Cam/CamScreen", ".xform/.vals", 0), (std::vector<double>{1, 1, 1}));
  // The scale is the ratio of the half widths, tan(half the view at frame 9) to tan(half the view
  // at frame 0), about 1.107. Frame 0 is the reference and so has exactly 1.
  const double k9 = std::tan((kPi / 3 + 0.09) / 2) / std::tan(kPi / 6);
  EXPECT_NEAR(AbcValues<double>(still, "/Cam/CamScreen", ".xform/.vals", 9)[0], k9, 1e-9);
  EXPECT_EQ(AbcHeaderOf(still, "/Cam/CamScreen/CamScreenShape", ".geom/P").next, 1u);
}

}  // namespace
