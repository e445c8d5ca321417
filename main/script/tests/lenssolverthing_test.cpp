// The lens solver base from a script, through a camera's grid solver: its
// attributes, the methods that need a lens model, the argument checks and
// the files it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "script/tests/scenescript.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Drives the lens solver through scripts on a camera's grid solver and checks the values, reports,
// files, tracker names and meshes that result. SetUp gives the shot three frames, 0 to 2, and
// Expect covers the cases where one global and the reports tell the outcome. Tests that must look
// into the scene call Run themselves and read the scene afterwards. Many scripts call SetLensType
// first, because several methods refuse to work without a lens model.
class LensSolverThingTest : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.SetInt(3, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(2, A_SHOT, 0, ShotF::Stop);
  }
  void Expect(const std::string& script, const char* value, const char* report = "") {
    auto run = Run("g = Obj[1].Groovy()\n" + script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

// A known method called with arguments that do not fit gives this text too: Preserve(1) is
// reported this way, while Preserve() runs.
constexpr const char* kNoCall = "Call, but not a function, or no member functions\n";

TEST_F(LensSolverThingTest, AttributesInScriptUnits) {
  // Bracketed values are joined without a gap, so "3-23" reads 3, -2, 3: refFrame rounds 2.6 up,
  // while iter and anamode cut -2.7 and 3.9 toward zero. That refFrame lies past the last frame,
  // 2, and is still kept. "179.9179.9100" shows the upper limits 179.9, 179.9 and 100, and a value
  // of the wrong kind leaves the attribute as it was.
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = g.anavradadj", "1"},
      {"g.anavradadj = -0.5\nr = g.anavradadj", "-0.5"},
      {"g.lensfov = 90\ng.SetLensType(1, 16)\ng.outfov = 90\nr = (g.outfov g.HPlate())", "901"},
      {"r = (g.outfov g.maxoutfov g.outaspect g.fixedadj g.padcomp g.alpha)", "601601.777777778111"},
      {"g.outfov = 400\ng.maxoutfov = 1e9\ng.outaspect = 1e20\nr = (g.outfov g.maxoutfov g.outaspect)", "179.9179.9100"},
      {"g.refFrame = 2.6\ng.iter = -2.7\ng.anamode = 3.9\nr = (g.refFrame g.iter g.anamode)", "3-23"},
      {"g.anarot = 2\ng.lensfov = 45\nr = (g.anarot g.lensfov)", "245"},
      {"g.uvCenter = Point(0.1, -0.2)\ng.tilt = Point(0.01, 0)\nr = (g.uvCenter g.tilt)", "{0.1,-0.2}{0.01,0}"},
      {"g.uvCenter = 3\ng.outfov = Point(1, 2)\nr = (g.uvCenter g.outfov)", "{0,0}60"},
      {"g.SetLensType(1, 17)\nr = (g.lenstype g.distotype)", "117"},
      {"r = (g.lenstype g.distotype)", "00"},
      {"r = g.mesh", "none"},
      {"g.lensfov = 60\ng.SetLensType(1, 16)\ng.outfov = 60\nr = g.trueFOV", "60"},
  };
  for (const auto& c : cases) Expect(c.script, c.value);
}

TEST_F(LensSolverThingTest, RollbackGivesBackThePreservedLens) {
  // Read after the two points, the expected text is lensfov 0, lensradius 1, three zero
  // coefficients, anarot 0, anavsqz 1, anavradadj 1, outfov 80 and lenstype 3. The 80 was set
  // after Preserve and survives, so Rollback does not cover outfov.
  Expect("g.SetLensType(3, 16)\ng.Preserve()\ng.uvCenter = Point(0.1, 0.2)\ng.tilt = Point(0.05, 0.06)\n"
         "g.lensfov = 33\ng.lensradius = 0.7\ng.quadratic = 0.1\ng.cubic = 0.2\ng.quartic = 0.3\n"
         "g.anarot = 4\ng.anavsqz = 0.9\ng.anavradadj = 2\ng.outfov = 80\ng.Rollback()\n"
         "r = (g.uvCenter g.tilt g.lensfov g.lensradius g.quadratic g.cubic g.quartic g.anarot g.anavsqz g.anavradadj "
         "g.outfov g.lenstype)",
         "{0,0}{0,0}01000011803");
}

TEST_F(LensSolverThingTest, CallsThatCannotRunAreErrors) {
  // The size and file rows choose a lens model first, as otherwise the missing model could be what
  // stops the call. SaveLinMap takes two size pairs, and a row tests each: 0 x 4 in the first and
  // 40000 x 4 in the second.
  const struct {
    const char* script;
    const char* report;
  } cases[] = {
      {"r = 1\ng.Preserve(1)", kNoCall},
      {"r = 1\ng.SaveVRMap(\"a.exr\", 4, 4, 1)", kNoCall},
      {"r = 1\ng.SaveLinMap(\"a.exr\", \"w\", 4, 1, \"\", 1, 4, 4)", kNoCall},
      {"r = 1\ng.MaxInscribe()", "MaxInscribe: no lens model (call SetLensType first)\n"},
      {"r = 1\ng.WriteLNI(\"t\", \"x.lni\")", "WriteLNI: no lens model (call SetLensType first)\n"},
      {"r = 1\ng.SetLensType(1, 16)\ng.SaveLinMap(\"a.exr\", 0, 4, 1, \"\", 1, 4, 4)",
       "SaveLinMap: the map size 0 x 4 is outside 1 to 32768\n"},
      {"r = 1\ng.SetLensType(1, 16)\ng.SaveLinMap(\"a.exr\", 4, 4, 1, \"\", 1, 40000, 4)",
       "SaveLinMap: the map size 40000 x 4 is outside 1 to 32768\n"},
      {"r = 1\ng.SetLensType(1, 16)\ng.SaveVRMap(\"a.exr\", 4, -1, 1, \"\")",
       "SaveVRMap: the map size 4 x -1 is outside 1 to 32768\n"},
      {"r = 1\ng.SetLensType(1, 16)\ng.SaveVRMap(\"a.exr\", 4, 32769, 1, \"\")",
       "SaveVRMap: the map size 4 x 32769 is outside 1 to 32768\n"},
      {"r = 1\ng.SetLensType(1, 16)\ng.WriteLNI(\"t\", \"/nonexistent-dir/x.lni\")",
       "Could not write /nonexistent-dir/x.lni\n"},
      {"r = 1\ng.SetLensType(1, 16)\ng.SaveVRMap(\"/nonexistent-dir/x.exr\", 4, 4, 1, \"\")",
       "Could not write /nonexistent-dir/x.exr\n"},
  };
  for (const auto& c : cases) Expect(c.script, "1", c.report);
}

TEST_F(LensSolverThingTest, FramingsAndMapsFromAScript) {
  // Without an outline the bounding searches answer -1 radian.
  Expect("g.lensfov = 60\ng.SetLensType(1, 16)\nr = (g.MinBounding() \" \" g.MinAimedBounding())", "-57.29577951 -57.29577951");
  // An array and not a pointer to the literal, because mkdtemp writes the final name over the X
  // characters.
  char dir[] = "/tmp/lenssolverthingXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string map = std::string(dir) + "/lin.exr", lni = std::string(dir) + "/lens.lni";
  // The bounding answers above are in degrees, but SaveLinMap answers in radians: the outfov of 70
  // degrees comes back as 70 * pi / 180 = 1.2217.
  Expect("g.lensfov = 60\ng.SetLensType(1, 16)\ng.outfov = 70\nr = g.SaveLinMap(\"" + map +
             "\", 16, 9, 0, \"\", 1, 16, 9)\ng.WriteLNI(\"Lens <1>\", \"" + lni + "\")",
         "1.221730476");
  std::ifstream in(lni);
  std::stringstream text;
  text << in.rdbuf();
  // A search backwards from position 0 can match only at the start, so this tests the file's first
  // line, with the angle brackets of the title escaped.
  EXPECT_EQ(text.str().rfind("<Lens title=\"Lens &lt;1&gt;\">\n", 0), 0u);
  EXPECT_NE(text.str().find("<sample rin=\"0.0000000\" rout=\"0.0000000\"/>"), std::string::npos);
  std::ifstream image(map, std::ios::binary);
  EXPECT_TRUE(image.good());
  // Both files must go first, since rmdir removes only an empty folder.
  unlink(map.c_str());
  unlink(lni.c_str());
  rmdir(dir);
}

// The method answers an empty text once it named the grid, and reads back
// the names an earlier run wrote (there numbered from another centre), so a
// script keeps its numbering; with nothing valid at the reference frame it
// names the object.
TEST_F(LensSolverThingTest, TrackersAreNamedAfterTheirGridCells) {
  // The numbers in want are tracker indices, (r + 1) * 5 + c + 2 for column c and row r. Index 7
  // is thus the middle cell (0, 0), 0 is (-2, -1) and 14 is (2, 1).
  const struct {
    bool earlierNames;  // "Grid<c+3>x<r>" from a run centred elsewhere
    const char* script;
    const char* answer;
    struct {
      int t;
      const char* name;
    } want[4];
  } cases[] = {
      {false, "r = g.AssignTrackerNames()", "",
       {{7, "Grid0x0"}, {0, "Grid-2x-1"}, {14, "Grid2x1"}, {8, "Grid1x0"}}},
      {true, "r = g.AssignTrackerNames()", "",
       {{7, "Grid3x0"}, {0, "Grid1x-1"}, {14, "Grid5x1"}, {8, "Grid4x0"}}},
      {false, "g.refFrame = 2\nr = g.AssignTrackerNames()", "No valid trackers on ",
       {{7, "Tracker"}, {0, "Tracker"}, {14, "Tracker"}, {8, "Tracker"}}},
  };
  // A 5 x 3 lattice at frame 0, slightly off square, with its middle point
  // nearest the image centre.
  for (int r = -1; r <= 1; ++r)
    for (int c = -2; c <= 2; ++c) {
      const int t = scene.CreateTracker(0);
      scene.SetEnable(t, 0, true);
      // Only frame 0 gets a position, which is why the case with refFrame 2 finds nothing valid.
      // Column 1 of row 1 lands at (0.113, 0.116).
      scene.SetPos2D(t, 0, kTrkValid | 3, 0.1 * c + 0.01 * r + 0.003, 0.12 * r - 0.004 * c, false, 1);
    }
  scene.RebuildObjectTrackerLists();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    for (int r = -1; r <= 1; ++r)
      for (int col = -2; col <= 2; ++col) {
        const std::string earlier = "Grid" + std::to_string(col + 3) + "x" + std::to_string(r);
        // The cases share one scene and a run renames its trackers, so the names are set again
        // before each run.
        scene.SetString(c.earlierNames ? earlier.c_str() : "Tracker", A_TRACKER, (r + 1) * 5 + col + 2, TrkF::Name);
      }
    auto run = Run("g = Obj[1].Groovy()\n" + std::string(c.script));
    EXPECT_EQ(Reports(*run), "");
    const std::string answer = Text(*run, "r");
    if (*c.answer) {
      EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
      EXPECT_GT(answer.size(), std::string(c.answer).size()) << "the object's name";
    } else {
      EXPECT_EQ(answer, "");
    }
    for (const auto& w : c.want) {
      Str name;
      scene.GetString(&name, A_TRACKER, w.t, TrkF::Name);
      EXPECT_STREQ(name.Text(), w.name) << w.t;
    }
  }
}

TEST_F(LensSolverThingTest, TheGridMeshFollowsItsSize) {
  auto run = Run("g = Obj[1].Groovy()\ng.lensfov = 60\ng.SetLensType(1, 16)\ng.MakeGridMesh(3, 2)\nr = typeof(g.mesh)");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "QilMesh");
  ASSERT_EQ(scene.GetSafeCount(A_MESH), 1);
  Str name;
  scene.GetString(&name, A_MESH, 0, MeshF::Name);
  EXPECT_STREQ(name.Text(), "Grid");
  EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::Parent), 0);
  // A grid of 3 columns and 2 rows has 3 * 2 = 6 vertices and 2 * 1 cells of two triangles each,
  // hence 4 faces.
  EXPECT_EQ(scene.GetSafeCount(A_MESH, 0, MeshF::Vertices), 6);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, 0, MeshF::Faces), 4);
  Face f{};
  scene.Get(DT_FACE, &f, sizeof f, A_MESH, 0, MeshF::Faces, 1);
  EXPECT_EQ(f.flags, 3);
  EXPECT_EQ(f.v[0], 3);  // (k + nu, k + nu + 1, k + 1) of cell 0
  EXPECT_EQ(f.v[1], 4);
  EXPECT_EQ(f.v[2], 1);
  // Vertex 1 is the middle of the three in the first row, so its x is 0 and its texture u is 1 /
  // 2.
  Vector centreTop{};
  scene.Get(DT_VECTOR, &centreTop, sizeof centreTop, A_MESH, 0, MeshF::Vertices, 1);
  EXPECT_NEAR(centreTop.x, 0.0, 1e-12);
  EXPECT_GT(centreTop.y, 0.0);  // the top row looks up
  Point uv{};
  scene.Get(DT_POINT, &uv, sizeof uv, A_MESH, 0, MeshF::TexCoords, 1);
  EXPECT_EQ(uv.x, 0.5);
  EXPECT_EQ(uv.y, 1.0);
  // A second call on the same mesh: the vertices of its size, and faces
  // only between them.
  const struct {
    // Faces number 2 * (nu - 1) * (nv - 1), so 4 x 3 gives 12. With fewer than two columns or rows
    // there is no cell, and the mesh is left without vertices too: 1 x 5 gives 0 and not 5.
    int nu, nv, vertices, faces;
  } sizes[] = {{2, 2, 4, 2}, {1, 5, 0, 0}, {4, 3, 12, 12}, {0, 0, 0, 0}};
  for (const auto& c : sizes) {
    // The 3 x 2 grid comes first so that the second call has to shrink or grow a filled mesh.
    auto again = Run("g = Obj[1].Groovy()\ng.lensfov = 60\ng.SetLensType(1, 16)\ng.MakeGridMesh(3, 2)\ng.MakeGridMesh(" +
                     std::to_string(c.nu) + ", " + std::to_string(c.nv) + ")\nr = 1");
    EXPECT_EQ(Reports(*again), "");
    // Earlier runs leave their meshes in the scene, so the one just made is the last.
    const int m = scene.GetSafeCount(A_MESH) - 1;
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), c.vertices) << c.nu << "x" << c.nv;
    const int faces = scene.GetSafeCount(A_MESH, m, MeshF::Faces);
    EXPECT_EQ(faces, c.faces) << c.nu << "x" << c.nv;
    for (int i = 0; i < faces; ++i) {
      scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
      // After shrinking from 6 vertices to 4, a face kept from the larger grid could still point
      // at vertex 4 or 5.
      for (int v : f.v) EXPECT_LT(v, c.vertices);
    }
  }
  auto big = Run("g = Obj[1].Groovy()\ng.SetLensType(1, 16)\ng.MakeGridMesh(5000, 2)\nr = 1");
  EXPECT_EQ(Reports(*big), "MakeGridMesh: at most 4096 columns and rows\n");
}

}  // namespace
