// The exporters that ship in the system script folder, run as File > Export
// runs them over a solved scene: the text exporter's path and points against
// the scene's ground truth, and the FBX and Alembic exporters' files read
// back.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/abcwriter.h"
#include "interchange/filmbox.h"
#include "interchange/tests/abcfixture.h"
#include "interchange/tests/fbxread.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "script/sceneinterchange.h"
#include "script/tests/scenescript.h"
#include "script/tests/solvedscene.h"
#include "testing/localetest.h"

namespace {

using namespace solvedscene;

constexpr int kFrames = 24, kTrackers = 6;

std::string ShippedScript(const char* name) { return ScriptFolder::Read(std::string(QM_SHIPPED_DIR) + "/" + name); }

// Rotations of row vectors (p' = p R) about one axis, angle in degrees.
Mat3 Turn(int axis, double deg) {
  const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  Mat3 m{};
  m[axis][axis] = 1;
  m[i][i] = c;
  m[i][j] = s;
  m[j][i] = -s;
  m[j][j] = c;
  return m;
}

// One camera row of the text export.
struct Row {
  int frame;
  double p[3], r[3], focal, filmW, filmH;
};

struct TextExport {
  std::string camera;
  std::vector<Row> rows;
  std::vector<std::array<double, 3>> points;
  std::string header;
};

TextExport ParseText(const std::string& text) {
  TextExport out;
  std::istringstream in(text);
  std::string line;
  bool inPoints = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      out.header += line + "\n";
      continue;
    }
    std::istringstream w(line);
    std::string word;
    w >> word;
    if (word == "camera") {
      w >> out.camera;
    } else if (word == "points") {
      inPoints = true;
    } else if (inPoints) {
      std::array<double, 3> p{};
      w >> p[0] >> p[1] >> p[2];
      out.points.push_back(p);
    } else {
      Row r{};
      r.frame = std::stoi(word);
      w >> r.p[0] >> r.p[1] >> r.p[2] >> r.r[0] >> r.r[1] >> r.r[2] >> r.focal >> r.filmW >> r.filmH;
      out.rows.push_back(r);
    }
  }
  return out;
}

class ShippedExporterTest : public SceneScriptTest {
 protected:
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    SceneScriptTest::SetUp();
    ASSERT_TRUE(MakeSolvedScene(scene, kFrames, kTrackers, &truth));
    InstallSceneInterchange({ExportFbxMethod, ExportAlembicMethod, nullptr});
  }
  void TearDown() override {
    InstallSceneInterchange({});
    SceneScriptTest::TearDown();
  }

  // Runs the shipped script as an exporter into `target` (the scene's
  // export file, as the exporter run sets it) in `mode` (0 the dialog
  // answered OK, 1 export again); the text the script wrote, or what the
  // export put in its place.
  std::string Export(const char* script, const std::string& target, int mode = 1) {
    scene.SetString(target.c_str(), A_SCENE, ScnF::ExportFile);
    const std::string text = ShippedScript(script);
    const size_t eol = text.find('\n');
    ScriptRun run(0, &scene);
    if (!run.Parse(text.substr(eol + 1), text.substr(0, eol))) return "parse failed";
    run.interp.exportMode = mode;
    run.interp.scriptKind = 3;
    // As the exporter run does: the script writes a file beside the target,
    // which takes the target's place once the run ends.
    const std::string part = target + ".part";
    run.interp.output = new Tamsel::Stream{std::fopen(part.c_str(), "w"), TmsCopyText(target.c_str()),
                                           TmsCopyText(part.c_str())};
    if (run.interp.program) TmsHold(run.interp.program->Evaluate());
    run.interp.CloseFiles();
    std::rename(part.c_str(), target.c_str());
    // The settings dialog answers with an empty text; messages and errors
    // carry theirs.
    reports.clear();
    for (const std::string& b : run.reports.boxes)
      if (!b.empty()) reports += b + "\n";
    return ScriptFolder::Read(target);
  }

  Truth truth;
  std::string reports;
  ScriptFolder out;
};

TEST_F(ShippedExporterTest, TheirHeadersNameTheMenuTitlesAndExtensions) {
  const struct {
    const char* file;
    const char* header;
  } kScripts[] = {{"filmbox.tms", "//TAMSELX .fbx Filmbox FBX\n"},
                  {"alembic.tms", "//TAMSELX .abc Alembic\n"},
                  {"camerapath.tms", "//TAMSELX .txt Camera Path and Points (text)\n"}};
  for (const auto& s : kScripts) EXPECT_EQ(ShippedScript(s.file).rfind(s.header, 0), 0u) << s.file;
}

TEST_F(ShippedExporterTest, TheTextPathAndPointsAreTheSolvedScenesInYUp) {
  for (int mode : {0, 1}) {
    const TextExport e = ParseText(Export("camerapath.tms", out.dir + "/path.txt", mode));
    ASSERT_EQ(reports, "") << mode;
    EXPECT_NE(e.header.find("order ZXY"), std::string::npos) << e.header;
    ASSERT_EQ(e.rows.size(), size_t(kFrames)) << mode;
    // Y up: (x, y, z) of the scene is (x, z, -y); the camera keeps its own
    // axes (looking down -Z, +Y up), so its rotation is R C.
    const Mat3 toYUp{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    const double focal = kPlate / 2 / std::tan(kFov / 2);
    // Frames are numbered as the image files would be: from the first's.
    const int first = e.rows[0].frame;
    EXPECT_GE(first, 0);
    for (const Row& r : e.rows) {
      ASSERT_EQ(r.frame - first, &r - e.rows.data());
      const Camera& c = truth.cams[r.frame - first];
      EXPECT_NEAR(r.p[0], c.p[0], 1e-5);
      EXPECT_NEAR(r.p[1], c.p[2], 1e-5);
      EXPECT_NEAR(r.p[2], -c.p[1], 1e-5);
      const Mat3 want = Mul(c.r, toYUp);
      // Z first, then X, then Y.
      const Mat3 got = Mul(Mul(Turn(2, r.r[2]), Turn(0, r.r[0])), Turn(1, r.r[1]));
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-5) << r.frame << " " << i << j;
      EXPECT_NEAR(r.focal, focal, 1e-5);
      EXPECT_NEAR(r.filmW, kPlate, 1e-6);
      EXPECT_NEAR(r.filmH, kPlate / kAspect, 1e-6);
    }
    ASSERT_EQ(e.points.size(), size_t(kTrackers));
    for (int t = 0; t < kTrackers; ++t) {
      EXPECT_NEAR(e.points[t][0], truth.points[t][0], 1e-5);
      EXPECT_NEAR(e.points[t][1], truth.points[t][2], 1e-5);
      EXPECT_NEAR(e.points[t][2], -truth.points[t][1], 1e-5);
    }
  }
}

TEST_F(ShippedExporterTest, ALevelCameraPanningPastTheBackShowsNoJump) {
  // Level (no tilt, no roll) and panning 400 degrees.
  for (int f = 0; f < kFrames; ++f) {
    HexKey k{0, 0, 1.5, 0 * kDeg, (-170 + 400.0 * f / (kFrames - 1)) * kDeg, 0, 2, 0};
    scene.SetObjPathKey(ObjRef{0}, f, &k, kPathSeed);
  }
  const TextExport e = ParseText(Export("camerapath.tms", out.dir + "/pan.txt"));
  ASSERT_EQ(e.rows.size(), size_t(kFrames));
  const double step = 400.0 / (kFrames - 1);
  for (size_t i = 0; i < e.rows.size(); ++i) {
    EXPECT_NEAR(e.rows[i].r[0], 0, 1e-4) << i;  // no tilt
    EXPECT_NEAR(e.rows[i].r[2], 0, 1e-4) << i;  // no roll
    if (i) {
      EXPECT_NEAR(std::fabs(e.rows[i].r[1] - e.rows[i - 1].r[1]), step, 1e-4) << i;
    }
  }
}

// The markers' sizes in a read FBX tree: every node attribute's "Size".
std::vector<double> MarkerSizes(const std::vector<FbxRecord>& tree) {
  std::vector<double> sizes;
  if (const FbxRecord* objects = FindRecord(tree, "Objects"))
    for (const FbxRecord& o : objects->children)
      if (const FbxRecord* size = o.name == "NodeAttribute" ? FindP(o, "Size") : nullptr)
        sizes.push_back(size->values.back().d);
  return sizes;
}

// The same in a locale that writes "0,5" as in C: the settings' decimal
// defaults (a marker size of 0.002 of the world) keep their fractions.
TEST_F(ShippedExporterTest, FbxAndAlembicFilesHoldTheCameraWithItsLens) {
  for (const char* locale : {"C", "de_DE.UTF-8", "tr_TR.UTF-8"}) {
    for (int mode : {0, 1}) {
      ProcessLocale in(locale);
      SCOPED_TRACE(locale);
      const std::string fbx = out.dir + "/scene.fbx", abc = out.dir + "/scene.abc";
      const std::string fbxBytes = Export("filmbox.tms", fbx, mode);
      ASSERT_EQ(reports, "");
      std::vector<FbxRecord> tree;
      int version = 0;
      std::string error;
      ASSERT_TRUE(ReadFbxBinary(fbxBytes, &tree, &version, &error)) << error;
      const FbxRecord* model = FindObject(tree, "Model", "Camera01");
      ASSERT_NE(model, nullptr);
      const FbxRecord* attr = nullptr;
      for (const auto& s : SourcesOf(tree, model->values[0].i))
        if (const FbxRecord* o = ObjectById(tree, s.first); o && o->name == "NodeAttribute") attr = o;
      ASSERT_NE(attr, nullptr);
      // Focal length is the default lens value, so it carries the value.
      const FbxRecord* focal = FindP(*attr, "FocalLength");
      ASSERT_NE(focal, nullptr);
      EXPECT_NEAR(focal->values.back().d, kPlate / 2 / std::tan(kFov / 2), 1e-3);
      const std::vector<double> sizes = MarkerSizes(tree);
      EXPECT_EQ(sizes.size(), size_t(kTrackers));
      for (double size : sizes) EXPECT_NEAR(size, 0.002 * 100.0, 1e-9);

      Export("alembic.tms", abc, mode);
      ASSERT_EQ(reports, "");
      int status = -1;
      const std::string walk = AbcWalk(abc, &status);
      EXPECT_EQ(status, 0) << walk;
      EXPECT_NE(walk.find("AbcGeom_Camera_v1"), std::string::npos) << walk;
    }
  }
}

}  // namespace
