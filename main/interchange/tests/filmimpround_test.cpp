// Our FBX exports read back by our FBX import: cameras, their fields of
// view and GeoH pairs of moving objects land where the scene had them, in
// every rotation order and file version.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/folders.h"
#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "interchange/fbxkit.h"
#include "interchange/filmimp.h"
#include "mesh/data/meshrow.h"
#include "scene/lights.h"
#include "scene/nodetab.h"
#include "interchange/tests/filmboxfixture.h"
#include "scene/master.h"

namespace {

// The three translation elements follow the nine rotation ones. They are overwritten, not added
// to, so a translation already in r is dropped.
Transform Posed(const Transform& r, double x, double y, double z) {
  Transform t = r;
  t.m[9] = x;
  t.m[10] = y;
  t.m[11] = z;
  return t;
}

using FbxRoundTrip = FilmboxTest;

// The poses and the field of view are formulas of the frame, used once to key the scene and again
// as the expected values. Each option string gets its own export, which is read into a new scene
// and compared there.
TEST_F(FbxRoundTrip, ExportsReadBackWithTheirPoses) {
  SetShot(0, 0, 9, 24.0);
  auto camPose = [](int f) {
    // Over frames 0 to 9 the angle about axis 0 runs from 80 to 98 and passes 90 at frame 5, while
    // the one about axis 2 runs from 30 to 183. Different angle triples can stand for one
    // rotation, so the checks below compare matrices and not angles.
    return Posed(Mul(Mul(AxisRotation(0, 80 + 2.0 * f), AxisRotation(1, 5.0 * f - 20)), AxisRotation(2, 30 + 17.0 * f)), f, -2,
                 1.5 + 0.1 * f);
  };
  auto parentPose = [](int f) { return Posed(AxisRotation(2, 7.0 * f), 3, f, 0); };
  auto childPose = [](int f) { return Posed(Mul(AxisRotation(0, 4.0 * f), AxisRotation(1, 20)), -f, 0, 2); };
  ObjRef parent = scene.NewObject(1), child = scene.NewObject(1);
  scene.SetString("Parent", A_OBJ, parent.row, ObjF::Name);
  scene.SetString("Child", A_OBJ, child.row, ObjF::Name);
  // The child refers to its parent by unique id, not by row, so the id is fetched first and then
  // written into the child's field.
  int64_t id = 0;
  scene.Get(DT_LONG, &id, sizeof id, A_OBJ, parent.row, ObjF::UniqueId);
  scene.Set(DT_LONG, &id, sizeof id, A_OBJ, child.row, ObjF::GeoHParent);
  for (int f = 0; f <= 9; ++f) {
    SetPose(cam, f, camPose(f));
    SetPose(parent, f, parentPose(f));
    SetPose(child, f, childPose(f));
    // The value grows by 0.01 a frame, so a field of view read back as a constant would fail at
    // all frames but one.
    scene.SetObjFOV(cam, f, 1, kPi / 3 + 0.01 * f);
  }
  // The importer writes its log into this global folder, so it points at the test's directory
  // while the imports run. The copy made by strdup belongs to the test: it is freed at the end
  // before the old pointer goes back, as its address would be lost afterwards.
  char* savedLogs = LogsFolder;
  LogsFolder = strdup(dir.c_str());
  for (const char* options : {"$0;R", "$1;R", "$2;R", "$3;R", "$FBX201400;V", "$FBX201800;V"}) {
    SCOPED_TRACE(options);
    const std::string path = Export(options);
    // A new scene for each option string keeps objects read in one pass from satisfying the checks
    // of the next.
    QilI other(1);
    NewScene(&other);
    other.mondoDepth++;
    ASSERT_EQ(ImportFbx(&other, path.c_str(), "$35;w"), 1);
    ASSERT_EQ(other.GetSafeCount(A_OBJ), 4);  // the new scene's camera and the three read
    // Reads the seed path of the new scene. Row 0 is that scene's own camera, so the objects from
    // the file start at row 1.
    auto Seed = [&](int row, int f) {
      OldTransformKey k{};
      other.GetObjPose(ObjRef{row}, f, &k, kPathSeed);
      return k.xform;
    };
    // The shot is found through the camera that was read, and its range must be the 0 to 9 set on
    // the source scene.
    const int shot = other.GetInt(A_OBJ, 1, ObjF::Shot);
    EXPECT_EQ(other.GetInt(A_SHOT, shot, ShotF::Start), 0);
    EXPECT_EQ(other.GetInt(A_SHOT, shot, ShotF::Stop), 9);
    for (int f = 0; f <= 9; ++f) {
      // The order matches rows 1 to 3. The child is expected at exactly the pose it was given, not
      // multiplied by its parent's, although the parent moves too.
      const Transform want[3] = {camPose(f), parentPose(f), childPose(f)};
      for (int o = 0; o < 3; ++o) {
        const Transform got = Seed(1 + o, f);
        for (int k = 0; k < 12; ++k) ASSERT_NEAR(got.m[k], want[o].m[k], 1e-6) << "object " << o << " frame " << f;
      }
      double fov = 0;
      other.GetObjSeedFOV(ObjRef{1}, f, &fov);
      EXPECT_NEAR(fov, kPi / 3 + 0.01 * f, 1e-6) << f;
    }
    // The link must name the row the parent received in the new scene.
    EXPECT_EQ(other.GetGeoHParentRow(ObjRef{3}), 2);
    other.mondoDepth--;
  }
  std::free(LogsFolder);
  LogsFolder = savedLogs;
}

// Looks at direct children only and returns the first match. A null node gives null, so lookups
// can be chained and the result checked once at the end.
FbxNode* ChildNamed(FbxNode* n, const std::string& name) {
  for (int k = 0; n && k < n->GetChildCount(); ++k)
    if (name == n->GetChild(k)->GetName()) return n->GetChild(k);
  return nullptr;
}

// The file is read with the kit's own importer instead of ours, so that the node tree itself can
// be inspected. The first pass expects a pivot node and a skin, the second the same skeletons and
// mesh with neither.
TEST_F(FbxRoundTrip, RigsExportAsNestedSkeletonsWithSkinsAndPivots) {
  // Root → Middle → Tip, a mesh of four vertices on the root: Middle moves
  // vertices 0 (0.5) and 1 (1), Tip vertex 1 (0.5); vertex 2 and 3 belong
  // to the root alone. Middle's bind is the identity, Tip's is not.
  const ObjRef root = CreateGeoHObject(&scene, 0, 0, ObjRef{-1}, -1, 0);
  // Takes the object made just before as its parent, so the chain has to be built from the root
  // down.
  const ObjRef middle = CreateGeoHObject(&scene, 0, 0, root, -1, 0);
  const ObjRef tip = CreateGeoHObject(&scene, 0, 0, middle, -1, 0);
  const char* names[] = {"Root", "Middle", "Tip"};
  const ObjRef rows[] = {root, middle, tip};
  for (int k = 0; k < 3; ++k) {
    scene.SetString(names[k], A_OBJ, rows[k].row, ObjF::Name);
    // All three joints stand at the identity in every frame, so this test says nothing about
    // poses: it checks nesting, skeleton types, pivots and weights.
    for (int f = 0; f <= 9; ++f) SetPose(rows[k], f, Identity());
  }
  scene.SetGeoHPivot(middle, Identity());
  // Tip's bind differs from the identity only by a shift of 1 along the third axis, which is
  // enough to call for a pivot node.
  Transform bind = Identity();
  bind.m[11] = 1;
  scene.SetGeoHPivot(tip, bind);
  const int mesh = CreateMesh(&scene);
  scene.SetString("Skin", A_MESH, mesh, MeshF::Name);
  const Vector zero{0, 0, 0};
  // The list is padded to its full count before the elements are written, because the loop below
  // stores straight through the address Elem returns.
  auto* list = new ListHdr(DT_VECTOR, &zero, sizeof zero);
  list->PadToCount(4);
  for (int v = 0; v < 4; ++v) *reinterpret_cast<Vector*>(list->Elem(v)) = Vector{double(v), 0, 0};
  scene.PutNode(list, A_MESH, mesh, MeshF::Vertices);
  // The filler's corners of -1 are replaced in both elements. The two triangles, 0 1 2 and 0 2 3,
  // share the edge from 0 to 2.
  const Face none{0, {-1, -1, -1}};
  auto* faces = new ListHdr(DT_FACE, &none, sizeof none);
  faces->PadToCount(2);
  *reinterpret_cast<Face*>(faces->Elem(0)) = Face{7, {0, 1, 2}};
  *reinterpret_cast<Face*>(faces->Elem(1)) = Face{7, {0, 2, 3}};
  scene.PutNode(faces, A_MESH, mesh, MeshF::Faces);
  // Hanging the mesh on the root makes the root the joint that takes whatever weight the others
  // leave.
  SetMeshParent(&scene, mesh, root.row);
  // Mask and weights run parallel, one entry per vertex. Vertex 0 totals 0.5 and needs another 0.5
  // from the root, vertex 1 totals 1.5 and has to be scaled down, and vertices 2 and 3 total 0 and
  // rest wholly on the root.
  const uint8_t middleMask[4] = {1, 1, 0, 0}, tipMask[4] = {0, 1, 0, 0};
  const float middleWeights[4] = {0.5f, 1, 0, 0}, tipWeights[4] = {0, 0.5f, 0, 0};
  SetGeoHVertexWeights(&scene, middle, mesh, middleMask, middleWeights);
  SetGeoHVertexWeights(&scene, tip, mesh, tipMask, tipWeights);

  for (const char* options : {"$3;p", "$1;p"}) {
    SCOPED_TRACE(options);
    // The character after the dollar sign chooses the expectations: '3' is the pass with pivots
    // and a skin.
    const bool bones = options[1] == '3';
    const std::string path = Export(options, bones ? "bones.fbx" : "cache.fbx");
    FbxManager* m = FbxManager::Create();
    FbxScene* read = FbxScene::Create(m, "R");
    FbxImporter* importer = FbxImporter::Create(m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
    ASSERT_TRUE(importer->Import(read));
    FbxNode* r = ChildNamed(read->GetRootNode(), "Root");
    FbxNode* mid = ChildNamed(r, "Middle");
    ASSERT_TRUE(r && mid);
    // The identity bind has no pivot; Tip's sits between Middle and Tip.
    EXPECT_EQ(ChildNamed(r, "MiddlePivot"), nullptr);
    // With a pivot the path is Middle, TipPivot, Tip; without one Tip hangs directly under Middle.
    // If the pivot is missing in the first pass, the lookup below starts from null and the
    // assertion on Tip reports it.
    FbxNode* pivot = ChildNamed(mid, "TipPivot");
    FbxNode* t = bones ? ChildNamed(pivot, "Tip") : ChildNamed(mid, "Tip");
    ASSERT_TRUE(t) << "Tip nested";
    EXPECT_EQ(bones, pivot != nullptr);
    const FbxNode* chain[] = {r, mid, t};
    // The type follows from the place in the chain: the top joint, one with a joint below it, and
    // the last one.
    const int types[] = {FbxSkeleton::eRoot, FbxSkeleton::eLimb, FbxSkeleton::eEffector};
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(chain[k]->GetSkeleton()) << k;
      EXPECT_EQ(chain[k]->GetSkeleton()->GetSkeletonType(), types[k]) << k;
    }
    FbxNode* skinNode = ChildNamed(r, "Skin");
    ASSERT_TRUE(skinNode && skinNode->GetMesh());
    // A mesh may carry several deformers, so the cast picks out the skin; the pointer stays null
    // when there is none.
    FbxSkin* skin = nullptr;
    for (FbxObject* d : skinNode->GetMesh()->deformers)
      if (auto* s = dynamic_cast<FbxSkin*>(d)) skin = s;
    // This pass still needs the mesh but must find no skin. The manager is destroyed here because
    // continue skips the call at the end of the loop.
    if (!bones) {
      EXPECT_EQ(skin, nullptr);
      m->Destroy();
      continue;
    }
    ASSERT_TRUE(skin);
    // One cluster each for Root, Middle and Tip: the root gets one even though no weights were set
    // on it.
    ASSERT_EQ(skin->GetClusterCount(), 3);
    // Weights are added up per control point across the clusters, and each point must reach 1.
    // Point 0 takes 0.5 from Middle and 0.5 from the root; point 1 takes 1 / 1.5 from Middle and
    // 0.5 / 1.5 from Tip.
    double sums[4] = {0, 0, 0, 0};
    double middleOf1 = 0;
    for (int c = 0; c < 3; ++c) {
      FbxCluster* cl = skin->GetCluster(c);
      ASSERT_TRUE(cl->GetLink());
      for (int i = 0; i < cl->GetControlPointIndicesCount(); ++i) {
        const int u = cl->GetControlPointIndices()[i];
        ASSERT_TRUE(u >= 0 && u < 4);
        sums[u] += cl->GetControlPointWeights()[i];
        if (std::string(cl->GetLink()->GetName()) == "Middle" && u == 1) middleOf1 = cl->GetControlPointWeights()[i];
      }
    }
    for (double sum : sums) EXPECT_NEAR(sum, 1, 1e-6);
    EXPECT_NEAR(middleOf1, 1 / 1.5, 1e-6);  // over-weighted vertex scaled back
    m->Destroy();
  }
}

// Returns what the command printed. A failing command is reported in the text, with "FAILED: " in
// front, and the callers look for that at position 0. Error output is included only because their
// commands end in 2>&1.
std::string RunTool(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command to end, so the files it wrote are complete when this returns. A
  // run cut off by timeout also gives a nonzero status.
  if (pclose(p) != 0) out = "FAILED: " + out;
  return out;
}

// The frames of an object's world matrices (16 numbers, row by row) in the
// script's JSON.
std::vector<std::vector<double>> Matrices(const std::string& json, const std::string& object) {
  std::vector<std::vector<double>> out;
  // The match depends on the exact spacing, one blank after the colon and none between the
  // brackets. An object that is not found gives an empty list, which the callers catch by checking
  // the size.
  const size_t at = json.find("\"" + object + "\": [[");
  if (at == std::string::npos) return out;
  // For an object named Cam the offset is 3 + 5 = 8: two quotes, the name, the colon, the blank
  // and the outer bracket are passed.
  const char* p = json.c_str() + at + object.size() + 5;  // the first frame's "["
  while (*p == '[') {
    std::vector<double> m;
    ++p;
    while (*p && *p != ']') {
      char* end = nullptr;
      m.push_back(std::strtod(p, &end));
      // When strtod reads nothing the text is not a number. Returning here drops the unfinished
      // frame and keeps the loop from standing still.
      if (end == p) return out;
      p = end;
      while (*p == ',' || *p == ' ') ++p;
    }
    out.push_back(m);
    ++p;  // ]
    while (*p == ',' || *p == ' ') ++p;
  }
  return out;
}

// Blender writes both the FBX file and a JSON file with its own world matrices, so the expected
// values come from Blender and not from our exporter.
TEST_F(FbxRoundTrip, BlenderExportsImportToBlendersOwnPoses) {
  const std::string fbx = dir + "/blender.fbx", json = dir + "/blender.json";
  // With --python-exit-code an exception in the script ends Blender with status 1; otherwise it
  // could exit with 0 and RunTool would see a success. What follows the bare -- is left for the
  // script.
  const std::string log = RunTool("timeout 240 blender -b --factory-startup --python-exit-code 1 --python " +
                                  std::string(QM_FBX_CHECK_DIR) + "/blender_scene.py -- " + fbx + " " +
                                  json + " 2>&1");
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;
  const std::string result = ReadFile(json);
  char* savedLogs = LogsFolder;
  LogsFolder = strdup(dir.c_str());
  QilI other(1);
  NewScene(&other);
  other.mondoDepth++;
  // Blender writes centimetres: 0.01 takes them back to its own units.
  ASSERT_EQ(ImportFbx(&other, fbx.c_str(), "$0.01;s$43;w"), 1);
  ASSERT_EQ(other.GetSafeCount(A_OBJ), 4);
  const char* names[] = {"Cam", "Parent", "Child"};
  for (int row = 1; row <= 3; ++row) {
    Str name;
    other.GetString(&name, A_OBJ, row, ObjF::Name);
    ASSERT_STREQ(name.Text(), names[row - 1]);
    const auto want = Matrices(result, name.Text());
    // Twelve matrices are listed but the loop compares eleven: frame f uses index f - 1, so the
    // last one is not read.
    ASSERT_EQ(want.size(), 12u) << name.Text();
    // The take spans Blender's frames 1 to 11 (its end is the stop time).
    for (int f = 1; f <= 11; ++f) {
      OldTransformKey k{};
      other.GetObjPose(ObjRef{row}, f, &k, kPathSeed);
      const std::vector<double>& m = want[f - 1];
      // Blender's world matrix (column vectors) in our row form; a camera's
      // is our pose, an empty's axes arrive as the file holds them: its
      // pose is the axis change followed by Blender's matrix.
      double r[3][3];
      // Transposes the rotation: row 0 of r is m[0], m[4], m[8]. The translation stays in m[3],
      // m[7] and m[11], which the position check reads directly.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[4 * j + i];
      if (row > 1)
        for (int j = 0; j < 3; ++j) {
          // Both values are saved first because both rows are overwritten. Identity rows (0, 1, 0)
          // and (0, 0, 1) become (0, 0, -1) and (0, 1, 0).
          const double y = r[1][j], z = r[2][j];
          r[1][j] = -z;
          r[2][j] = y;
        }
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(k.xform.m[3 * i + j], r[i][j], 1e-5) << name.Text() << f;
        EXPECT_NEAR(k.xform.m[9 + i], m[4 * i + 3], 1e-4) << name.Text() << f;
      }
    }
  }
  double fov = 0;
  other.GetObjSeedFOV(ObjRef{1}, 1, &fov);
  // The searched text is 8 characters long, so the number starts 8 past the match.
  const size_t at = result.find("\"@fov\": ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(fov, std::strtod(result.c_str() + at + 8, nullptr), 1e-6);
  ASSERT_EQ(other.GetSafeCount(A_LIGHT), 2);
  const int bulb = FindLightByName(&other, "Bulb");
  ASSERT_GE(bulb, 0);
  Vector p;
  // The position is compared in Blender's units, so it also shows that the 0.01 scale reaches
  // lights and not just object paths.
  other.Get(DT_VECTOR, &p, sizeof p, A_LIGHT, bulb, LightF::FixedPos);
  EXPECT_NEAR(p.x, 4, 1e-5);
  EXPECT_NEAR(p.y, 5, 1e-5);
  EXPECT_NEAR(p.z, 6, 1e-5);
  other.mondoDepth--;
  std::free(LogsFolder);
  LogsFolder = savedLogs;
}

// The weights are compared per control point, because the imported mesh may number its vertices
// differently from the file.
TEST_F(FbxRoundTrip, BlenderSkinsImportWithBlendersWeights) {
  const std::string fbx = dir + "/skin.fbx", json = dir + "/skin.json";
  const std::string log = RunTool("timeout 240 blender -b --factory-startup --python-exit-code 1 --python " +
                                  std::string(QM_FBX_CHECK_DIR) + "/blender_skin.py -- " + fbx + " " + json +
                                  " 2>&1");
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;
  const std::string result = ReadFile(json);
  char* savedLogs = LogsFolder;
  LogsFolder = strdup(dir.c_str());
  QilI other(1);
  NewScene(&other);
  other.mondoDepth++;
  ASSERT_EQ(ImportFbx(&other, fbx.c_str(), "$0.01;s$22;w"), 1);
  // The log is found here because the folder was switched before the import ran.
  const std::string importLog = ReadFile(dir + "/fbximplog.txt");
  EXPECT_NE(importLog.find("'Upper' is the root\n"), std::string::npos) << importLog;
  // Blender's normalised weights of the lower bone, per control point.
  std::vector<double> lower;
  const size_t at = result.find("\"Lower\": [");
  ASSERT_NE(at, std::string::npos);
  // The searched text is 10 characters long, so parsing starts at the first number. Text that is
  // not a number ends the loop, and the size check below then fails.
  for (const char* p = result.c_str() + at + 10; *p && *p != ']';) {
    char* end = nullptr;
    lower.push_back(std::strtod(p, &end));
    if (end == p) break;
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  ASSERT_EQ(lower.size(), 6u);
  // The mesh is taken from the last row, while the bone is found by name among all the objects.
  int lowerRow = -1, mesh = other.GetSafeCount(A_MESH) - 1;
  for (int row = 0; row < other.GetSafeCount(A_OBJ); ++row) {
    Str name;
    other.GetString(&name, A_OBJ, row, ObjF::Name);
    if (std::string(name.Text()) == "Lower") lowerRow = row;
  }
  ASSERT_GE(lowerRow, 0);
  const int vertices = other.GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  ASSERT_EQ(vertices, 6);
  std::vector<double> got(6, 0);
  // The bone lists only the vertices it holds, with index and weight in two parallel lists. A
  // vertex that is not listed keeps the 0 set above and is still compared.
  const int listed = other.GetSafeCount(A_OBJ, lowerRow, ObjF::GeoHVertices);
  for (int i = 0; i < listed; ++i) {
    int v = 0;
    float w = 0;
    other.Get(DT_INT, &v, 4, A_OBJ, lowerRow, ObjF::GeoHVertices, i);
    other.Get(DT_FLOAT, &w, 4, A_OBJ, lowerRow, ObjF::GeoHWeights, i);
    ASSERT_TRUE(v >= 0 && v < 6);
    got[v] = w;
  }
  for (int v = 0; v < 6; ++v) {
    // SourceVertices leads from a mesh vertex to its control point, which is the index Blender's
    // weights use.
    int cp = -1;
    other.Get(DT_INT, &cp, 4, A_MESH, mesh, MeshF::SourceVertices, v);
    ASSERT_TRUE(cp >= 0 && cp < 6);
    EXPECT_NEAR(got[v], lower[cp], 1e-6) << "vertex " << v;
  }
  // Lower must be tied to this mesh, and the mesh must hang on Lower's parent. If the tie is
  // absent the expected value is -2, which is no row.
  EXPECT_EQ(other.GetInt(A_MESH, mesh, MeshF::Parent), other.GetGeoHMesh(ObjRef{lowerRow}) == mesh
                                                            ? other.GetGeoHParentRow(ObjRef{lowerRow})
                                                            : -2);
  other.mondoDepth--;
  std::free(LogsFolder);
  LogsFolder = savedLogs;
}

// A node transform property the kit's node does not declare, set.
void SetVectorProperty(FbxNode* n, const char* name, const FbxDouble3& v) {
  // Appends a record without looking for one of the same name, so it suits only properties the
  // node does not have yet. PreRotation is declared and is set through FindProperty instead.
  FbxPropertyRec rec;
  rec.name = name;
  rec.type = FbxProperty::kVector;
  rec.set = true;
  for (int k = 0; k < 3; ++k) rec.d[k] = v[k];
  n->props.push_back(rec);
}

// Post-rotations are left out: Blender applies them as they are, the
// documented order of the transform their inverse.
TEST_F(FbxRoundTrip, PivotsOffsetsAndPreRotationsEvaluateAsBlenderDoes) {
  // One file is evaluated twice, by Blender and by the kit's EvaluateGlobalTransform, and the two
  // world matrices must agree.
  FbxManager* m = FbxManager::Create();
  FbxScene* w = FbxScene::Create(m, "W");
  FbxNode* parent = FbxNode::Create(w, "Pivoted");
  parent->SetNodeAttribute(FbxNull::Create(m, ""));
  parent->LclTranslation.Set(FbxDouble3(1, -2, 3));
  parent->LclRotation.Set(FbxDouble3(20, -35, 50));
  // The uneven scale can skew the axes of the rotated child, so the results are compared element
  // by element and not as angles.
  parent->LclScaling.Set(FbxDouble3(1.5, 0.5, 2));
  parent->RotationOrder.Set(4);
  parent->FindProperty("PreRotation").Set(FbxDouble3(10, 20, 30));
  SetVectorProperty(parent, "RotationPivot", FbxDouble3(1, 2, 3));
  SetVectorProperty(parent, "RotationOffset", FbxDouble3(0.5, 0, -0.25));
  SetVectorProperty(parent, "ScalingPivot", FbxDouble3(-1, 0.5, 0));
  SetVectorProperty(parent, "ScalingOffset", FbxDouble3(0, 0.75, 0));
  FbxNode* child = FbxNode::Create(w, "Inner");
  child->SetNodeAttribute(FbxNull::Create(m, ""));
  child->LclTranslation.Set(FbxDouble3(0, 2, 0));
  child->LclRotation.Set(FbxDouble3(-15, 5, 25));
  child->RotationOrder.Set(2);
  child->FindProperty("PreRotation").Set(FbxDouble3(-30, 0, 15));
  SetVectorProperty(child, "RotationPivot", FbxDouble3(0, 0, 1));
  parent->AddChild(child);
  w->GetRootNode()->AddChild(parent);
  const std::string path = dir + "/pivots.fbx";
  // The version is passed to both the record builder and the encoder; keep the two equal.
  WriteTextFile(path, EncodeFbxBinary(w->BuildRecords(7500, FbxDateTime()), 7500));
  m->Destroy();

  const std::string json = dir + "/pivots.json";
  const std::string log = RunTool("timeout 240 blender -b --factory-startup --python-exit-code 1 --python " +
                                  std::string(QM_FBX_CHECK_DIR) + "/blender_matrices.py -- " + json + " 0 0 " +
                                  path + " 2>&1");
  ASSERT_EQ(log.rfind("FAILED", 0), std::string::npos) << log;
  const std::string result = ReadFile(json);

  // A second manager and scene are filled from the file, so what is evaluated has been through
  // writing and reading.
  FbxManager* rm = FbxManager::Create();
  FbxScene* r = FbxScene::Create(rm, "R");
  FbxImporter* importer = FbxImporter::Create(rm, "");
  ASSERT_TRUE(importer->Initialize(path.c_str()));
  ASSERT_TRUE(importer->Import(r));
  for (const char* name : {"Pivoted", "Inner"}) {
    // Inner is searched for under Pivoted, so a lost parent link fails here before any matrix is
    // compared.
    FbxNode* n = ChildNamed(r->GetRootNode(), "Pivoted");
    if (std::string(name) == "Inner") n = ChildNamed(n, "Inner");
    ASSERT_TRUE(n) << name;
    const FbxAMatrix g = n->EvaluateGlobalTransform();
    const auto want = Matrices(result, name);
    ASSERT_EQ(want.size(), 1u) << name << result.substr(0, 500);
    // Blender turns the file's Y-up world to its Z-up one: (x, y, z) to (x, -z, y).
    const double axes[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    // Applies the axis change from the left to the 3 x 4 part of the matrix, with the translation
    // in column 3. A translation of (1, -2, 3) would become (1, -3, -2).
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) {
        double v = 0;
        for (int k = 0; k < 3; ++k) v += axes[i][k] * g.m[k][j];
        EXPECT_NEAR(v, want[0][4 * i + j], 1e-5) << name << " " << i << "," << j;
      }
  }
  rm->Destroy();
}

}  // namespace
