// The FBX export of meshes, trackers and vertex caches: cache files and
// where they go (read back through the scene's vertex-cache reader),
// polygons, normals, UV sets and textures of meshes, and trackers as
// chisels, nulls and markers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "duzeruzur/vtxcache.h"
#include "interchange/abccache.h"
#include "interchange/filmbox_pvt.h"
#include "interchange/tests/filmboxfixture.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"

namespace {

const FbxRecord* Objects(const std::vector<FbxRecord>& tree) { return FindRecord(tree, "Objects"); }

// The geometry record connected to the model, or null.
const FbxRecord* GeometryOf(const std::vector<FbxRecord>& tree, const FbxRecord* model) {
  // Null goes in and comes out, so a test can pass the result of FindObject straight on and let
  // one ASSERT_NE on the geometry catch a model that was not written.
  if (!model) return nullptr;
  // A model's first value is its object id. SourcesOf yields pairs of a source's id and the
  // property it drives, so curve nodes and materials turn up here too and are passed over by
  // record name.
  for (const auto& s : SourcesOf(tree, model->values[0].i)) {
    const FbxRecord* o = ObjectById(tree, s.first);
    if (o && o->name == "Geometry") return o;
  }
  return nullptr;
}
// Chisels hang a Geometry on their model while nulls and markers hang a NodeAttribute, so either
// record counts and the first in connection order wins.
const FbxRecord* AttributeOf(const std::vector<FbxRecord>& tree, const FbxRecord* model) {
  if (!model) return nullptr;
  for (const auto& s : SourcesOf(tree, model->values[0].i)) {
    const FbxRecord* o = ObjectById(tree, s.first);
    if (o && (o->name == "NodeAttribute" || o->name == "Geometry")) return o;
  }
  return nullptr;
}
// An absent record or child gives an empty array, which then fails the size or content check in
// the test. A child that is present but holds no value makes at(0) throw instead.
std::vector<int64_t> Ints(const FbxRecord* r, const char* name) {
  return r && r->Find(name) ? r->Find(name)->values.at(0).is : std::vector<int64_t>();
}
std::vector<double> Doubles(const FbxRecord* r, const char* name) {
  return r && r->Find(name) ? r->Find(name)->values.at(0).ds : std::vector<double>();
}
std::string Text(const FbxRecord* r, const char* name) {
  return r && r->Find(name) ? r->Find(name)->values.at(0).s : std::string();
}
// The element record (LayerElementNormal, ...) of that number, or null.
const FbxRecord* Element(const FbxRecord* geometry, const char* type, int index) {
  // A layer element's first value is its layer number: UV layer 0 is the diffuse set and layer 1,
  // where there is one, the emissive set. The pointer points into the tree, which must outlive it.
  if (!geometry) return nullptr;
  for (const FbxRecord& c : geometry->children)
    if (c.name == type && c.values.at(0).i == index) return &c;
  return nullptr;
}
// Counts direct children of Objects by record name, so Geometry, Cache or Texture records are
// counted whatever model they belong to. A tree without Objects counts as 0.
int CountObjects(const std::vector<FbxRecord>& tree, const std::string& recordName) {
  int n = 0;
  if (const FbxRecord* o = Objects(tree))
    for (const FbxRecord& r : o->children) n += r.name == recordName;
  return n;
}
// The texture connected to a property of the material, or null.
const FbxRecord* TextureOn(const std::vector<FbxRecord>& tree, const FbxRecord* material,
                           const std::string& property) {
  if (!material) return nullptr;
  // In a material's connections the second half of the pair is the material property the texture
  // feeds, such as DiffuseColor; the first match is taken.
  for (const auto& s : SourcesOf(tree, material->values[0].i))
    if (s.second == property) return ObjectById(tree, s.first);
  return nullptr;
}

// Adds mesh and tracker rows to the one-camera scene of the base fixture. The builders return the
// row number, which a test uses to set further fields before it exports; rows stay in the scene,
// so later exports in the same test contain them too.
class FbxGeometryTest : public FilmboxTest {
 protected:
  // A face is given as {d, a, b, c}: d is 0 for a triangle and ~d, the complement of the fourth
  // vertex, for a quad. A complement is negative even for vertex 0 (~0 is -1), so a quad is told
  // from a triangle by this field alone.
  int Mesh(const char* name, const std::vector<Vector>& vertices, const std::vector<Face>& faces) {
    const int m = CreateMesh(&scene);
    scene.SetString(name, A_MESH, m, MeshF::Name);
    for (size_t i = 0; i < vertices.size(); ++i)
      scene.Set(DT_VECTOR, &vertices[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, static_cast<int>(i));
    for (size_t i = 0; i < faces.size(); ++i)
      scene.Set(DT_FACE, &faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, static_cast<int>(i));
    return m;
  }
  // Creates the tracker on the fixture's camera. State 0 leaves it unsolved and keeps it out of
  // the export; the default 1 goes with the single solved position set here, while the test of
  // per-frame positions passes 2.
  int Tracker(const char* name, Vector pos, int solved = 1) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetString(name, A_TRACKER, t, TrkF::Name);
    scene.Set(DT_VECTOR, &pos, sizeof pos, A_TRACKER, t, TrkF::SolvedPos);
    scene.SetInt(solved, A_TRACKER, t, TrkF::SolveState);
    return t;
  }
};

// ---------------------------------------------------------------- cache files

// The Maya description's data file is its name with ".mcx": a description
// named so, or not named at all, must be refused before any frame is
// written, not overwritten by the description on closing.
TEST(FbxCacheFiles, AMayaCacheNamedLikeItsDataIsRefused) {
  const std::string dir = TestFolder();
  for (const std::string& name : {dir + "/take.mcx", dir + "/.mcx", std::string()}) {
    FbxScene* scene = FbxScene::Create(TheFbxManager(), "");
    FbxCache* cache = FbxCache::Create(scene, "Head");
    // The relative name is the same in the three cases and just the absolute one varies, so the
    // refusal has to come from the absolute path.
    cache->SetCacheFileName("take.mcx", name.c_str());
    cache->SetCacheFileFormat(FbxCache::eMayaCache);
    FbxStatus status;
    EXPECT_FALSE(cache->OpenFileForWrite(0, 24.0, "Head", 1, 6, "positions", &status)) << name;
    EXPECT_NE(std::strstr(status.GetErrorString(), ".mcx"), nullptr) << name;
    // Channel 0 exists here only if the open went through against expectation. Writing one point
    // and closing then shows the damage: a close that reports success would mean the frames were
    // lost without an error.
    if (cache->GetChannelIndex("Head") == 0) {  // opened all the same: finish it to show what is lost
      FbxTime t;
      t.SetFrame(1, FbxTime::eFrames24);
      const float single[3] = {1, 2, 3};
      cache->BeginWriteAt(t, &status);
      cache->Write(0, t, single, 1, &status);
      cache->EndWriteAt(&status);
      EXPECT_FALSE(cache->CloseFile(&status)) << name << ": the description replaced the frames";
    }
    // The manager is shared between tests, so each case drops the scene it created.
    scene->Destroy();
  }
}

// Writes the same three frames of two points as PC2 and as a Maya cache, then loads both with the
// scene's own VertexCache. The two must agree on frame count, point count, first frame and values.
TEST(FbxCacheFiles, BothFormatsReadBackThroughTheSceneReader) {
  const std::string dir = TestFolder();
  // For PC2 the named file holds the data. For Maya the named file is the XML description and the
  // points lie beside it in b.mcx, which is the file to load.
  struct Case {
    const char* file;
    int format;
    const char* readBack;
  } cases[] = {{"a.pc2", FbxCache::eMaxPointCacheV2, "a.pc2"}, {"b.xml", FbxCache::eMayaCache, "b.mcx"}};
  // The files store floats, so the values are ones a float holds exactly, such as 0.5 and 12.25.
  // That is what allows the exact EXPECT_EQ after the round trip from double to float and back.
  const double frame[3][6] = {{0, 1, 2, 3, 4, 5}, {0.5, 1, 2, 3, 4, -5}, {7, 8, 9, 10, 11, 12.25}};
  for (const Case& c : cases) {
    FbxManager* manager = TheFbxManager();
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxCache* cache = FbxCache::Create(scene, "Head");
    const std::string path = dir + "/" + c.file;
    cache->SetCacheFileName(c.file, path.c_str());
    cache->SetCacheFileFormat(c.format);
    FbxStatus status;
    if (c.format == FbxCache::eMayaCache) {
      ASSERT_TRUE(cache->OpenFileForWrite(0, 24.0, "Head", 1, 6, "positions", &status)) << status.GetErrorString();
      ASSERT_EQ(cache->GetChannelIndex("Head"), 0);
      // The Maya cache takes a time with each frame, here frames 5, 6 and 7 at the rate the file
      // was opened with. The reader's first frame of 5 comes from these times.
      for (int f = 0; f < 3; ++f) {
        FbxTime t;
        t.SetFrame(5 + f, FbxTime::eFrames24);
        float single[6];
        for (int k = 0; k < 6; ++k) single[k] = static_cast<float>(frame[f][k]);
        EXPECT_TRUE(cache->BeginWriteAt(t, &status));
        // The count is in points, not floats: 2 points are the 6 floats filled above.
        EXPECT_TRUE(cache->Write(0, t, single, 2, &status));
        EXPECT_TRUE(cache->EndWriteAt(&status));
      }
    } else {
      ASSERT_TRUE(cache->OpenFileForWrite(5.0, 24.0, 3, 2, &status)) << status.GetErrorString();
      // PC2 frames are addressed by sample index from 0, with frame 5 given once at the open.
      // Writing them as 2, 1, 0 proves that a sample lands by its index and not by the order of
      // the calls.
      for (int f = 2; f >= 0; --f) EXPECT_TRUE(cache->Write(f, frame[f], &status));
    }
    // Closing comes before loading because the Maya description is written on closing, and neither
    // file can be counted on to be complete until then.
    ASSERT_TRUE(cache->CloseFile(&status)) << status.GetErrorString();
    scene->Destroy();

    VertexCache back;
    ASSERT_EQ(back.Load((dir + "/" + c.readBack).c_str()), 1) << c.file;
    EXPECT_EQ(back.frameCount, 3) << c.file;
    EXPECT_EQ(back.vertexCount, 2) << c.file;
    EXPECT_EQ(back.firstFrame, 5) << c.file;
    for (int f = 0; f < 3; ++f) {
      double got[6];
      const double one[3] = {1, 1, 1};
      back.GetFrameDouble(5 + f, "Head", 2, got, nullptr, one, 0);
      for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], frame[f][k]) << c.file << " frame " << f;
    }
  }
  // One sample a frame: the header's rate counts frames per sample.
  const std::string pc2 = ReadFile(dir + "/a.pc2");
  // A PC2 header is 32 bytes long and its sample rate is the float at byte 24. The copy through
  // memcpy avoids reading a float through a char pointer.
  ASSERT_GE(pc2.size(), 32u);
  float rate;
  std::memcpy(&rate, pc2.data() + 24, 4);
  EXPECT_EQ(rate, 1.0f);
  // The description names one file of float vectors at 250 ticks a frame.
  const std::string xml = ReadFile(dir + "/b.xml");
  // Maya counts 6000 ticks a second, which at 24 frames a second is 250 a frame. Frames 5 to 7
  // therefore span 5 * 250 = 1250 to 7 * 250 = 1750.
  EXPECT_NE(xml.find("Type=\"OneFile\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("TimePerFrame=\"250\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Range=\"1250-1750\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("ChannelName=\"Head\" ChannelType=\"FloatVectorArray\""), std::string::npos) << xml;
}

// A node name must become one path component. Slashes and backslashes turn into underscores, and
// so do the dots at the start: "../../x" becomes "__" for its leading dots, "_" for the slash,
// then ".._x". Inner dots stay, since without a separator they are just part of a name, and an
// empty name becomes "_".
TEST(FbxCacheFiles, NodeNamesStayInsideTheCacheFolder) {
  struct Case {
    const char* node;
    const char* file;
  } cases[] = {
      {"Head", "Head.pc2"},   {"a/b", "a_b.pc2"},        {"..", "__.pc2"},
      {"../../x", "___.._x.pc2"}, {"\\..\\y", "_.._y.pc2"}, {".hidden", "_hidden.pc2"},
      {"", "_.pc2"},          {"v1.2", "v1.2.pc2"},
  };
  for (const Case& c : cases) {
    // The folder is the export's name without its extension plus "_fpc", next to the FBX file. The
    // last argument chooses between .pc2 (false) and .xml (true).
    const FbxCachePaths p = GetFbxCachePaths("/tmp/q/shot.fbx", c.node, false);
    EXPECT_EQ(p.folder, "/tmp/q/shot_fpc") << c.node;
    EXPECT_EQ(p.file, std::string("/tmp/q/shot_fpc/") + c.file) << c.node;
    // The relative path starts at the FBX file's own folder, so it leaves out /tmp/q.
    EXPECT_EQ(p.relative, std::string("shot_fpc/") + c.file) << c.node;
  }
  // The path is normalised first, so "./r/.." drops out, and just the last extension is cut:
  // "shot.v2.fbx" gives "shot.v2_fpc", not "shot_fpc".
  EXPECT_EQ(GetFbxCachePaths("/tmp/q/./r/../shot.v2.fbx", "Head", true).file, "/tmp/q/shot.v2_fpc/Head.xml");
}

// ---------------------------------------------------------------- meshes

TEST_F(FbxGeometryTest, UnexportedMeshWritesNoNode) {
  // The mesh is a valid triangle, so the export flag alone is what keeps it out. No geometry may
  // be left behind without its model either, hence the count.
  const int m = Mesh("Head", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 2}});
  scene.SetInt(0, A_MESH, m, MeshF::IsExported);
  const auto tree = ExportTree("");
  EXPECT_EQ(FindObject(tree, "Model", "Head"), nullptr);
  EXPECT_EQ(CountObjects(tree, "Geometry"), 0);
}

TEST_F(FbxGeometryTest, PolygonsPointsAndFaceNormals) {
  // A triangle in the ground plane, a degenerate one and the quad stored as
  // (~d, a, b, c), which runs a, b, c, d.
  Mesh("Head", {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {4, 0, 0}},
       {{0, 0, 1, 2}, {0, 0, 1, 4}, {~3, 0, 1, 2}});
  // In the option string the text between "$" and ";" is the value of the letter after it, so this
  // sets s, the scaling, to 2.
  const auto tree = ExportTree("$2;s");
  const FbxRecord* g = GeometryOf(tree, FindObject(tree, "Model", "Head"));
  ASSERT_NE(g, nullptr);
  // A polygon's last corner is stored as its complement, which marks the end: 2 becomes -3, 4
  // becomes -5 and the quad's 3 becomes -4. The degenerate triangle is still written, so the
  // polygon count and the normals below stay in step with the faces.
  EXPECT_EQ(Ints(g, "PolygonVertexIndex"), (std::vector<int64_t>{0, 1, -3, 0, 1, -5, 0, 1, 2, -4}));
  // (x, y, z) is written (x, z, -y), times the scaling 2.
  const std::vector<double> v = Doubles(g, "Vertices");
  ASSERT_EQ(v.size(), 15u);
  // Values 6 to 8 are vertex 2: (2, 3, 0) turns into (2, 0, -3) and doubles to (4, 0, -6). A zero
  // written as -0 still compares equal.
  EXPECT_EQ(std::vector<double>(v.begin() + 6, v.begin() + 9), (std::vector<double>{4, 0, -6}));
  const FbxRecord* n = Element(g, "LayerElementNormal", 0);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Text(n, "MappingInformationType"), "ByPolygon");
  EXPECT_EQ(Text(n, "ReferenceInformationType"), "Direct");
  // The scene's +Z is the file's +Y; the degenerate face has none.
  const std::vector<double> want = {0, 1, 0, 0, 0, 0, 0, 1, 0};
  // One normal per polygon makes 9 values. The three points of the middle triangle lie on one
  // line, so its normal has no length to divide by and must come out as zeros; a NaN would fail
  // the comparison.
  ASSERT_EQ(Doubles(n, "Normals").size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(Doubles(n, "Normals")[k], want[k], 1e-12) << k;
}

// Each side two polygons share is listed once, by the corner that first
// starts it; the others by their own corners, in polygon order.
TEST_F(FbxGeometryTest, EdgesListEachSideOnceByItsFirstCorner) {
  Mesh("Head", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1, 2}, {0, 0, 2, 3}});
  const auto tree = ExportTree("");
  const FbxRecord* g = GeometryOf(tree, FindObject(tree, "Model", "Head"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Ints(g, "PolygonVertexIndex"), (std::vector<int64_t>{0, 1, -3, 0, 2, -4}));
  // Corners are numbered through both polygons, 0 to 5. The second triangle starts with side 0-2
  // at corner 3, which the first one already listed as 2-0 at corner 2, so 3 is left out although
  // the direction is reversed.
  EXPECT_EQ(Ints(g, "Edges"), (std::vector<int64_t>{0, 1, 2, 4, 5}));
}

TEST_F(FbxGeometryTest, StoredNormalsFollowTheScaleCofactorPerControlPoint) {
  const int m = Mesh("Head", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 2}});
  // The uneven scale tells the right rule from the wrong one. Multiplying the normal by the scale
  // itself would give (2, 0, 1), whose first two file components are the expected ones swapped.
  const Vector tilted{1, 0, 1}, scale{2, 1, 1};
  for (int i = 0; i < 3; ++i) scene.Set(DT_VECTOR, &tilted, sizeof tilted, A_MESH, m, MeshF::Normals, i);
  scene.Set(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  const auto tree = ExportTree("");
  const FbxRecord* n = Element(GeometryOf(tree, FindObject(tree, "Model", "Head")), "LayerElementNormal", 0);
  ASSERT_NE(n, nullptr);
  // Normals stored on the mesh replace the computed face normals, and the mapping changes from one
  // per polygon to one per control point.
  EXPECT_EQ(Text(n, "MappingInformationType"), "ByVertice");
  // (1, 0, 1) ⊙ (1, 2, 2) = (1, 0, 2), normalised, then (x, z, -y).
  const std::vector<double> got = Doubles(n, "Normals");
  ASSERT_EQ(got.size(), 9u);
  EXPECT_NEAR(got[0], 1 / std::sqrt(5.0), 1e-12);
  EXPECT_NEAR(got[1], 2 / std::sqrt(5.0), 1e-12);
  EXPECT_NEAR(got[2], 0, 1e-12);
}

TEST_F(FbxGeometryTest, UniqueAndImportedNumberings) {
  // Two triangles of a quad, each with its own copies of the shared corners.
  const int m = Mesh("Head", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                     {{0, 0, 1, 2}, {0, 3, 4, 5}});
  // Texture coordinates repeat exactly where the positions do (3 like 0, 4 like 2), so merging
  // corners loses nothing in either array.
  const Point uv[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 6; ++i) scene.Set(DT_POINT, &uv[i], sizeof uv[i], A_MESH, m, MeshF::TexCoords, i);
  const auto plain = ExportTree("");
  const auto unique = ExportTree("$1;M");
  const FbxRecord* p = GeometryOf(plain, FindObject(plain, "Model", "Head"));
  const FbxRecord* u = GeometryOf(unique, FindObject(unique, "Model", "Head"));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(u, nullptr);
  // Six points are 18 values as they stand; with M set to 1 the two repeated points go and four
  // are left, 12 values.
  EXPECT_EQ(Doubles(p, "Vertices").size(), 18u);
  EXPECT_EQ(Doubles(u, "Vertices").size(), 12u);
  // The corners of both triangles name the merged points.
  const std::vector<int64_t> corners = Ints(u, "PolygonVertexIndex");
  ASSERT_EQ(corners.size(), 6u);
  // Corners 0 and 3 both stand at the start of their triangle, so they compare without a
  // complement.
  EXPECT_EQ(corners[0], corners[3]);
  EXPECT_EQ(corners[4], ~corners[2]);  // vertex 4 repeats vertex 2, the first triangle's last corner
  std::set<int64_t> used;
  // The complement has to be undone before counting, or a point used both inside and at the end of
  // a polygon would count as two.
  for (int64_t c : corners) used.insert(c < 0 ? ~c : c);
  EXPECT_EQ(used.size(), 4u);
  const FbxRecord* t = Element(u, "LayerElementUV", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Text(t, "MappingInformationType"), "ByPolygonVertex");
  EXPECT_EQ(Text(t, "ReferenceInformationType"), "IndexToDirect");
  EXPECT_EQ(Ints(t, "UVIndex").size(), 6u);
  // The corners index the UV array, so it holds the four distinct pairs, 8 values, while the index
  // array still has an entry for each of the 6 corners.
  EXPECT_EQ(Doubles(t, "UV").size(), 8u);

  // A mesh without repeats writes the same geometry either way.
  const int single = Mesh("One", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 2}});
  (void)single;
  const auto a = ExportTree("");
  const auto b = ExportTree("$1;M");
  const FbxRecord* ga = GeometryOf(a, FindObject(a, "Model", "One"));
  const FbxRecord* gb = GeometryOf(b, FindObject(b, "Model", "One"));
  EXPECT_EQ(Doubles(ga, "Vertices"), Doubles(gb, "Vertices"));
  EXPECT_EQ(Ints(ga, "PolygonVertexIndex"), Ints(gb, "PolygonVertexIndex"));

  // Imported numbers reorder the control points.
  const int32_t source[3] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) scene.Set(DT_INT, &source[i], 4, A_MESH, single, MeshF::SourceVertices, i);
  const auto c = ExportTree("$1;o");
  const FbxRecord* gc = GeometryOf(c, FindObject(c, "Model", "One"));
  // Place 0 now holds vertex 1, (1, 0, 0); place 1 holds vertex 2, (0, 1, 0), written (0, 0, -1);
  // place 2 holds the origin. The triangle 0, 1, 2 is renumbered to 2, 0, 1 and its last corner
  // stored as ~1 = -2.
  EXPECT_EQ(Doubles(gc, "Vertices"), (std::vector<double>{1, 0, 0, 0, 0, -1, 0, 0, 0}));
  EXPECT_EQ(Ints(gc, "PolygonVertexIndex"), (std::vector<int64_t>{2, 0, -2}));
}

// Values 0 to 3 are quarter turns: (u, v), (v, 1-u), (1-u, 1-v), (1-v, u). Values 4 to 7 are the
// mirrored forms, such as 4 for (1-u, v) and 5 for (v, u). From 8 on the low bits act separately:
// 1 and 2 together in 11 flip both axes, and 4 in 12 swaps them.
TEST(FbxTexCoords, FlipsSwapsAndBitSets) {
  struct Case {
    int flip;
    double u, v;
  } cases[] = {{0, 0.2, 0.7}, {1, 0.7, 0.8}, {2, 0.8, 0.3}, {3, 0.3, 0.2}, {4, 0.8, 0.7},
               {5, 0.7, 0.2}, {6, 0.2, 0.3}, {7, 0.3, 0.8}, {8, 0.2, 0.7}, {12, 0.7, 0.2}, {11, 0.8, 0.3}};
  for (const Case& c : cases) {
    double u, v;
    // With u = 0.2 and v = 0.7 the four numbers u, v, 1-u and 1-v are 0.2, 0.7, 0.8 and 0.3. They
    // all differ, so no two of the eight orientations can be mistaken for each other.
    FbxFlipTexCoord(c.flip, 0.2, 0.7, &u, &v);
    EXPECT_NEAR(u, c.u, 1e-12) << c.flip;
    EXPECT_NEAR(v, c.v, 1e-12) << c.flip;
  }
}

TEST_F(FbxGeometryTest, UvSetsAndTexturesFollowTheLighting) {
  const int m = Mesh("Head", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 2}});
  const Point uv[3] = {{0.25, 0.5}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) scene.Set(DT_POINT, &uv[i], sizeof uv[i], A_MESH, m, MeshF::TexCoords, i);
  // Flip 2 turns (u, v) into (1-u, 1-v), so the three pairs above are expected as (0.75, 0.5), (0,
  // 1) and (1, 0).
  scene.SetInt(2, A_MESH, m, MeshF::TexFlip);
  scene.SetString("/img/head.png", A_MESH, m, MeshF::TextureFile);
  struct Case {
    const char* options;
    bool emissive;
  } cases[] = {{"", false}, {"$4;t", true}, {"$1;t", true}};
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    const FbxRecord* g = GeometryOf(tree, FindObject(tree, "Model", "Head"));
    const FbxRecord* diff = Element(g, "LayerElementUV", 0);
    ASSERT_NE(diff, nullptr) << c.options;
    EXPECT_EQ(Text(diff, "Name"), "Head_UVDiff");
    EXPECT_EQ(Doubles(diff, "UV"), (std::vector<double>{0.75, 0.5, 0, 1, 1, 0})) << c.options;
    // A self-lit mesh gets a second UV set for the emissive texture; the diffuse set stays on
    // layer 0 in both cases.
    EXPECT_EQ(Element(g, "LayerElementUV", 1) != nullptr, c.emissive) << c.options;
    const FbxRecord* material = FindObject(tree, "Material", "HeadMaterial");
    const FbxRecord* diffTex = TextureOn(tree, material, "DiffuseColor");
    ASSERT_NE(diffTex, nullptr) << c.options;
    EXPECT_EQ(Text(diffTex, "FileName"), "/img/head.png");
    const std::vector<double> black = {0, 0, 0}, white = {1, 1, 1};
    // The diffuse texture stays connected when the mesh is self-lit, but the material's diffuse
    // colour goes from white to black.
    EXPECT_EQ(PValues(FindP(*material, "DiffuseColor")), c.emissive ? black : white) << c.options;
    const FbxRecord* emitTex = TextureOn(tree, material, "EmissiveColor");
    EXPECT_EQ(emitTex != nullptr, c.emissive) << c.options;
    if (emitTex) {
      const FbxRecord* set = FindP(*emitTex, "UVSet");
      ASSERT_NE(set, nullptr);
      // A P record has four leading values before its data, so the fifth, at index 4, is the
      // property's value. The emissive texture has to name the set of layer 1, or it would be
      // mapped through the wrong coordinates.
      EXPECT_EQ(set->values.at(4).s, "Head_UVEmit");
    }
  }
  // A lit texture keeps "$1;t" from making the mesh self-lit.
  scene.SetInt(1, A_MESH, m, MeshF::TexIsLit);
  const auto tree = ExportTree("$1;t");
  EXPECT_EQ(Element(GeometryOf(tree, FindObject(tree, "Model", "Head")), "LayerElementUV", 1), nullptr);
}

TEST_F(FbxGeometryTest, MeshWithoutTexCoordsHasNoUvSetsOrTextures) {
  const int m = Mesh("Head", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 2}});
  scene.SetString("/img/head.png", A_MESH, m, MeshF::TextureFile);
  // Both a texture file and the self-lit option are present, yet without coordinates there is
  // nothing to map by, so neither a UV set nor a texture is written.
  const auto tree = ExportTree("$4;t");
  EXPECT_EQ(Element(GeometryOf(tree, FindObject(tree, "Model", "Head")), "LayerElementUV", 0), nullptr);
  EXPECT_EQ(CountObjects(tree, "Texture"), 0);
}

TEST_F(FbxGeometryTest, FarMeshesFollowTheirHostsPosition) {
  for (int f = 0; f <= 9; ++f) {
    Transform t = Identity();
    // Elements 9 to 11 of a transform are its translation, so the camera stands at (f, 0, 2) on
    // frame f.
    t.m[9] = f;
    t.m[11] = 2;
    SetPose(cam, f, t);
  }
  const int m = Mesh("Sky", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 2}});
  // A far mesh takes its host from the parent field, so the camera must be set here for the mesh
  // to move with it.
  scene.SetInt(cam.row, A_MESH, m, MeshF::Parent);
  scene.SetInt(1, A_MESH, m, MeshF::IsFar);
  Transform placement = Identity();
  placement.m[11] = 5;
  scene.Set(DT_TRANSFORM, &placement, sizeof placement, A_MESH, m, MeshF::Xform);
  const auto tree = ExportTree("$2;s");
  const FbxRecord* model = FindObject(tree, "Model", "Sky");
  ASSERT_NE(model, nullptr);
  std::map<std::string, std::vector<double>> keys;
  // Curves are reached in two steps: the model's "Lcl Translation" source is a curve node, and
  // that node's own sources are the curves, labelled "d|X" and so on. An axis without a curve
  // shows up as an empty vector and fails the size checks.
  for (const auto& node : SourcesOf(tree, model->values[0].i))
    if (node.second == "Lcl Translation")
      for (const auto& c : SourcesOf(tree, node.first))
        keys[c.second] = Doubles(ObjectById(tree, c.first), "KeyValueFloat");
  ASSERT_EQ(keys["d|X"].size(), 10u);
  ASSERT_EQ(keys["d|Y"].size(), 10u);
  // (f, 0, 2) and the placement's (0, 0, 5) in file axes, times 2.
  for (int f = 0; f <= 9; ++f) {
    // The position is the sum (f, 0, 2 + 5), in file axes (f, 7, 0). Doubled, X runs 0, 2, ... 18
    // and Y stays at 14.
    EXPECT_NEAR(keys["d|X"][f], 2.0 * f, 1e-6) << f;
    EXPECT_NEAR(keys["d|Y"][f], 14, 1e-6) << f;
  }
}

TEST_F(FbxGeometryTest, HiddenMeshAndItsShadowFlags) {
  const int m = Mesh("Head", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1, 2}});
  scene.SetInt(0, A_MESH, m, MeshF::Show);
  scene.SetInt(2, A_MESH, m, MeshF::Shadow);
  const auto tree = ExportTree("");
  const FbxRecord* model = FindObject(tree, "Model", "Head");
  ASSERT_NE(model, nullptr);
  // Hiding a mesh differs from not exporting it: the model and its geometry are still written,
  // with visibility 0.
  EXPECT_EQ(PValues(FindP(*model, "Visibility")), std::vector<double>{0});
  const FbxRecord* g = GeometryOf(tree, model);
  ASSERT_NE(g, nullptr);
  // The shadow flags are properties of the geometry, not of the model. Setting 2 means the mesh
  // casts shadows and does not receive them.
  EXPECT_EQ(PValues(FindP(*g, "Casts Shadows")), std::vector<double>{1});
  EXPECT_EQ(PValues(FindP(*g, "Receive Shadows")), std::vector<double>{0});
}

// ---------------------------------------------------------------- mesh caches

class FbxMeshCacheTest : public FbxGeometryTest {
 protected:
  // The base set-up has to run first because it makes the camera scene and the folder. The cache
  // readers must be installed before the mesh's vertex cache is used.
  void SetUp() override {
    FbxGeometryTest::SetUp();
    InstallVertexCaches();
    InstallAbcVertexCaches();
    // The reference archive's animated cube drives the mesh.
    mesh = Mesh("Cube", std::vector<Vector>(8, Vector{0, 0, 0}), {{0, 0, 1, 2}});
    const std::string file = std::string(QM_ABC_DATA_DIR) + "/mesh_anim.abc";
    scene.SetString(file.c_str(), A_MESH, mesh, MeshF::VertexCache);
    scene.SetInt(1, A_MESH, mesh, MeshF::VertexCacheAxis);
    scene.SetInt(0, A_MESH, mesh, MeshF::VertexCacheOffset);
  }
  // The mesh's points at the frame as the exporter writes them.
  std::vector<double> Expected(int frame, double scaling) {
    // Takes the points from the scene's own geometry cache rather than from the exporter, then
    // applies the file's axes and scaling, so both sides of the comparison are computed
    // separately. UpdateVertices must come before GetVertex, as it brings the points to this
    // frame.
    GMCache cache(&scene, mesh, frame);
    cache.UpdateVertices(0);
    std::vector<double> out;
    for (int i = 0; i < 8; ++i) {
      double p[3];
      cache.GetVertex(i, p);
      out.insert(out.end(), {p[0] * scaling, p[2] * scaling, -p[1] * scaling});
    }
    return out;
  }
  int mesh = -1;
};

TEST_F(FbxMeshCacheTest, CachesGoBesideTheFileAndReadBackFrameByFrame) {
  struct Case {
    const char* options;
    const char* named;
    const char* data;
  } cases[] = {{"$1;p", "Cube.pc2", "Cube.pc2"}, {"$2;p$3;s", "Cube.xml", "Cube.mcx"}};
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    const FbxRecord* cache = FindObject(tree, "Cache", "Cube");
    ASSERT_NE(cache, nullptr) << c.options;
    const FbxRecord* rel = FindP(*cache, "CacheFile");
    const FbxRecord* abs = FindP(*cache, "CacheFileAbsolutePath");
    ASSERT_NE(rel, nullptr);
    ASSERT_NE(abs, nullptr);
    // The Cache object names the file an importer should open, which for Maya is the XML
    // description and not the .mcx with the points. The relative path starts at the folder of
    // out.fbx.
    EXPECT_EQ(rel->values.at(4).s, std::string("out_fpc/") + c.named);
    EXPECT_EQ(abs->values.at(4).s, dir + "/out_fpc/" + c.named);
    const FbxRecord* deformer = FindObject(tree, "Deformer", "Cube");
    ASSERT_NE(deformer, nullptr);
    EXPECT_EQ(deformer->values.at(2).s, "VertexCacheDeformer");
    // The deformer finds its points by channel name, so this must be the name the cache was
    // written under; the read below asks for the same one.
    EXPECT_EQ(FindP(*deformer, "ChannelName")->values.at(4).s, "Cube");

    VertexCache back;
    ASSERT_EQ(back.Load((dir + "/out_fpc/" + c.data).c_str()), 1) << c.options;
    ASSERT_EQ(back.frameCount, 10);
    ASSERT_EQ(back.vertexCount, 8);
    EXPECT_EQ(back.firstFrame, 0);
    // Character 1 of the options is the digit after the first "$", so '2' picks out the Maya case
    // with its scaling of 3.
    const double scaling = c.options[1] == '2' ? 3 : 1;
    for (int f = 0; f <= 9; ++f) {
      double got[24];
      const double one[3] = {1, 1, 1};
      back.GetFrameDouble(f, "Cube", 8, got, nullptr, one, 0);
      const std::vector<double> want = Expected(f, scaling);
      // The cache holds floats, so the tolerance grows with the value: 1e-6 up to a size of 1, and
      // 3e-4 for a coordinate of 300.
      for (int k = 0; k < 24; ++k) EXPECT_NEAR(got[k], want[k], 1e-6 * std::max(1.0, std::fabs(want[k]))) << f;
    }
  }
  // The cube moves in the archive: the cache is no copy of one frame.
  EXPECT_NE(Expected(0, 1), Expected(3, 1));
}

TEST_F(FbxMeshCacheTest, MeshesOfOneFileNameGetCachesOfTheirOwn) {
  // "Cube" again, read three frames later, and "Cube_2", the name the
  // second one's file takes: each cache keeps its own mesh's frames.
  const int later = Mesh("Cube", std::vector<Vector>(8, Vector{0, 0, 0}), {{0, 0, 1, 2}});
  const int slash = Mesh("Cube_2", std::vector<Vector>(8, Vector{0, 0, 0}), {{0, 0, 1, 2}});
  const std::string file = std::string(QM_ABC_DATA_DIR) + "/mesh_anim.abc";
  for (int m : {later, slash}) {
    scene.SetString(file.c_str(), A_MESH, m, MeshF::VertexCache);
    scene.SetInt(1, A_MESH, m, MeshF::VertexCacheAxis);
  }
  // Offsets 0, 3 and 6 make the three meshes show different archive frames on frame 0, so a cache
  // written to another mesh's file would be noticed.
  scene.SetInt(3, A_MESH, later, MeshF::VertexCacheOffset);
  scene.SetInt(6, A_MESH, slash, MeshF::VertexCacheOffset);
  ExportTree("$1;p");
  const int rows[3] = {mesh, later, slash};
  const char* files[3] = {"Cube.pc2", "Cube_2.pc2", "Cube_2_2.pc2"};
  for (int i = 0; i < 3; ++i) {
    VertexCache back;
    ASSERT_EQ(back.Load((dir + "/out_fpc/" + files[i]).c_str()), 1) << files[i];
    ASSERT_EQ(back.vertexCount, 8);
    GMCache cache(&scene, rows[i], 0);
    cache.UpdateVertices(0);
    double got[24];
    const double one[3] = {1, 1, 1};
    // PC2 has no channel names, so the same name serves for the three files.
    back.GetFrameDouble(0, "Cube", 8, got, nullptr, one, 0);
    for (int v = 0; v < 8; ++v) {
      double p[3];
      cache.GetVertex(v, p);
      EXPECT_NEAR(got[3 * v], p[0], 1e-6) << files[i] << " vertex " << v;
      // File Y is the scene's Z, hence p[2] in the second place.
      EXPECT_NEAR(got[3 * v + 1], p[2], 1e-6) << files[i] << " vertex " << v;
    }
  }
}

TEST_F(FbxMeshCacheTest, WithoutACacheModeTheMeshKeepsItsPoints) {
  const auto tree = ExportTree("");
  EXPECT_NE(FindObject(tree, "Model", "Cube"), nullptr);
  EXPECT_EQ(CountObjects(tree, "Cache"), 0);
  EXPECT_EQ(CountObjects(tree, "Deformer"), 0);
  // Not even the empty folder may appear when nothing is cached.
  EXPECT_FALSE(std::filesystem::exists(dir + "/out_fpc"));
}

TEST_F(FbxGeometryTest, AnamorphicCamerasGiveTheirMeshesAPc2CacheOnly) {
  // The distance runs from 1.0 to 1.9 over the shot. A changing anamorphic distance bends the
  // camera's meshes anew on each frame, which fixed control points cannot express.
  for (int f = 0; f <= 9; ++f) scene.SetObjAnamorphicDistanceKey(cam, f, 1.0 + 0.1 * f);
  const int m = Mesh("Head", {{0, 1, -20}, {1, 1, -20}, {0, 2, -20}}, {{0, 0, 1, 2}});
  // The mesh belongs to this camera through its parent field, and that ties it to the camera's
  // anamorphic distance.
  scene.SetInt(cam.row, A_MESH, m, MeshF::Parent);
  struct Case {
    const char* options;
    const char* file;  // null: no cache
  } cases[] = {{"", "Head.pc2"}, {"$2;p", "Head.xml"}, {"$3;p", "Head.pc2"}, {"$0;D", nullptr}};
  for (const Case& c : cases) {
    std::error_code ec;
    // The cases share one output folder, so a file left by the case before would make the check
    // below pass wrongly.
    std::filesystem::remove_all(dir + "/out_fpc", ec);
    const auto tree = ExportTree(c.options);
    EXPECT_EQ(FindObject(tree, "Cache", "Head") != nullptr, c.file != nullptr) << c.options;
    if (c.file) {
      EXPECT_TRUE(std::filesystem::exists(dir + "/out_fpc/" + c.file)) << c.options;
    }
  }
}

TEST_F(FbxMeshCacheTest, AFailedOpenIsPrintedAndTheExportGoesOn) {
  // A folder where the cache file would go.
  std::filesystem::create_directories(dir + "/out_fpc/Cube.pc2");
  testing::internal::CaptureStdout();
  // ExportTree also expects a return value of 1, so the export must still report success after the
  // failed open.
  const auto tree = ExportTree("$1;p");
  const std::string printed = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match nowhere but at the start, so this is a prefix test: the error
  // is the first thing printed.
  EXPECT_EQ(printed.rfind("File open error: ", 0), 0u) << printed;
  EXPECT_EQ(printed.back(), '\n');
  // The deformer and its cache stay; the rest of the scene is written.
  EXPECT_NE(FindObject(tree, "Cache", "Cube"), nullptr);
  EXPECT_NE(FindObject(tree, "Model", "Cam"), nullptr);
}

// ---------------------------------------------------------------- trackers

TEST_F(FbxGeometryTest, NoQualifyingTrackerMeansNoGroup) {
  // One tracker fails on its solve state and the other on its export flag, so each condition is
  // enough to leave a tracker out.
  const int unsolved = Tracker("T1", {1, 2, 3}, 0);
  const int unexported = Tracker("T2", {1, 2, 3});
  scene.SetInt(0, A_TRACKER, unexported, TrkF::IsExported);
  (void)unsolved;
  // FindObject points into the temporary tree, which is gone after the statement, so the result is
  // compared with null at once and not kept.
  EXPECT_EQ(FindObject(ExportTree("T"), "Model", "CamTrackers"), nullptr);
  // Without "T" even a solved tracker is left out.
  Tracker("T3", {1, 2, 3});
  EXPECT_EQ(FindObject(ExportTree(""), "Model", "CamTrackers"), nullptr);
  // The counterpart of the checks above: on the same scene, T together with one solved and
  // exported tracker does write the group.
  EXPECT_NE(FindObject(ExportTree("T"), "Model", "CamTrackers"), nullptr);
}

TEST_F(FbxGeometryTest, ChiselsShareOneMeshWithTheirBase) {
  Tracker("A", {1, 2, 3});
  Tracker("B", {4, 5, 6});
  struct Case {
    const char* options;
    size_t points;
    std::vector<int64_t> base;
  } cases[] = {{"T$Chisel;mq", 16, {12, 13, 14, -16}}, {"T$Chisel;m", 18, {12, 13, -15, 15, 16, -18}}};
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    const FbxRecord* a = GeometryOf(tree, FindObject(tree, "Model", "A"));
    const FbxRecord* b = GeometryOf(tree, FindObject(tree, "Model", "B"));
    ASSERT_NE(a, nullptr) << c.options;
    // The same record is expected, not an equal one: both models connect to a single geometry.
    EXPECT_EQ(a, b);
    EXPECT_EQ(CountObjects(tree, "Geometry"), 1);
    const std::vector<double> v = Doubles(a, "Vertices");
    ASSERT_EQ(v.size(), 3 * c.points) << c.options;
    const std::vector<int64_t> polys = Ints(a, "PolygonVertexIndex");
    // The first 12 corners are the four sides, so what follows is the base alone, with -16
    // standing for the last point, 15.
    EXPECT_EQ(std::vector<int64_t>(polys.begin() + 12, polys.end()), c.base) << c.options;
    // World size 100 at 0.002: s = 0.2; the tip at the tracker, the base
    // 0.6 above along the file's Y.
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_NEAR(v[3], -0.2, 1e-12);
    EXPECT_NEAR(v[4], 0.6, 1e-12);
    EXPECT_NEAR(v[5], 0.2, 1e-12);
    if (c.points == 18) {
      // The base's first triangle is (2, 1, 3): P2 = (-s, s, 3s) is (-s, 3s, -s).
      EXPECT_NEAR(v[36], -0.2, 1e-12);
      EXPECT_NEAR(v[37], 0.6, 1e-12);
      EXPECT_NEAR(v[38], -0.2, 1e-12);
    }
    const FbxRecord* model = FindObject(tree, "Model", "A");
    // A shared mesh cannot hold a tracker's place, so the model's translation does: (1, 2, 3) is
    // written as (1, 3, -2).
    EXPECT_EQ(PValues(FindP(*model, "Lcl Translation")), (std::vector<double>{1, 3, -2}));
  }
}

TEST_F(FbxGeometryTest, MarkersNullsVisibilityAndStillTrackers) {
  const int hidden = Tracker("Hidden", {1, 2, 3});
  // A hidden tracker that is still exported has to appear, with visibility 0.
  scene.SetInt(0, A_TRACKER, hidden, TrkF::Show);
  Tracker("Shown", {1, 2, 3});
  struct Case {
    const char* options;
    const char* subClass;
    // An unknown shape such as "Spiral" is still written as a marker but gets no Look property,
    // and that is what -1 stands for here. A null has no look either.
    double look;  // -1: the default look
  } cases[] = {{"T$Null;m", "Null", -1}, {"T$Sphere;m", "Marker", 3}, {"T$None;m", "Marker", 10},
               {"T$Spiral;m", "Marker", -1}};
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    const FbxRecord* h = FindObject(tree, "Model", "Hidden");
    const FbxRecord* s = FindObject(tree, "Model", "Shown");
    ASSERT_NE(h, nullptr) << c.options;
    ASSERT_NE(s, nullptr) << c.options;
    EXPECT_EQ(PValues(FindP(*h, "Visibility")), std::vector<double>{0}) << c.options;
    EXPECT_EQ(PValues(FindP(*s, "Visibility")), std::vector<double>{1}) << c.options;
    const FbxRecord* attr = AttributeOf(tree, s);
    ASSERT_NE(attr, nullptr);
    // The third value of an attribute record, after its id and name, is its subclass, which is
    // where a null and a marker differ.
    EXPECT_EQ(attr->values.at(2).s, c.subClass) << c.options;
    const FbxRecord* look = FindP(*attr, "Look");
    if (c.look < 0) {
      EXPECT_EQ(look, nullptr) << c.options;
    } else {
      ASSERT_NE(look, nullptr) << c.options;
      EXPECT_EQ(PValues(look), std::vector<double>{c.look}) << c.options;
    }
    // A tracker fixed in the world of a still camera has no curve.
    EXPECT_TRUE(SourcesOf(tree, s->values[0].i).size() <= 1u) << c.options;
    for (const auto& src : SourcesOf(tree, s->values[0].i)) EXPECT_NE(src.second, "Lcl Translation");
  }
}

TEST_F(FbxGeometryTest, FarTrackersOfAMovingCameraAreKeyedEachFrame) {
  for (int f = 0; f <= 9; ++f) {
    Transform t = Identity();
    t.m[9] = f;
    SetPose(cam, f, t);
  }
  // The tracker stands straight ahead along Y while the camera slides along X, so its keyed X
  // equals the camera's: 0, 1, ... 9.
  const int far = Tracker("Far", {0, 100, 0});
  scene.SetInt(1, A_TRACKER, far, TrkF::IsFar);
  const int near = Tracker("Near", {0, 5, 0});
  EXPECT_EQ(IsTrackerPositionAnimated(&scene, far), 1);
  // A tracker that is not far has its own fixed place in the world, so the moving camera does not
  // animate it.
  EXPECT_EQ(IsTrackerPositionAnimated(&scene, near), 0);
  const auto tree = ExportTree("T$Null;m");
  const FbxRecord* model = FindObject(tree, "Model", "Far");
  ASSERT_NE(model, nullptr);
  int curves = 0;
  for (const auto& node : SourcesOf(tree, model->values[0].i)) {
    if (node.second != "Lcl Translation") continue;
    for (const auto& c : SourcesOf(tree, node.first)) {
      if (c.second != "d|X") continue;
      ++curves;
      const FbxRecord* curve = ObjectById(tree, c.first);
      ASSERT_NE(curve, nullptr);
      const std::vector<double> x = Doubles(curve, "KeyValueFloat");
      ASSERT_EQ(x.size(), 10u);
      for (int f = 0; f <= 9; ++f) EXPECT_NEAR(x[f], f, 1e-6) << f;
    }
  }
  // The checks on the keys sit inside the loops and would be skipped if there were no curve. The
  // count makes that case fail and also rules out a second X curve.
  EXPECT_EQ(curves, 1);
}

TEST_F(FbxGeometryTest, AnamorphicCamerasKeyNearTrackersButNeverFarOnes) {
  for (int f = 0; f <= 9; ++f) scene.SetObjAnamorphicDistanceKey(cam, f, 1.0 + 0.1 * f);
  ASSERT_NE(scene.HasObjAnamorphicDistance(cam), 0);
  // Both trackers have the same position and the camera stands still, so the far flag is the one
  // difference between them.
  const int near = Tracker("Near", {0, 2, -20});
  const int far = Tracker("Far", {0, 2, -20});
  scene.SetInt(1, A_TRACKER, far, TrkF::IsFar);
  (void)near;
  struct Case {
    const char* options;
    bool nearKeyed;
  } cases[] = {{"T$Null;m", true}, {"T$Null;m$0;D", false}};
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    // ASSERT macros return void and cannot be used in a lambda that returns bool, so a model that
    // was not found is reported with EXPECT and then left by hand.
    const auto keyed = [&](const char* name) {
      const FbxRecord* model = FindObject(tree, "Model", name);
      EXPECT_NE(model, nullptr) << name;
      if (!model) return false;
      for (const auto& src : SourcesOf(tree, model->values[0].i))
        if (src.second == "Lcl Translation") return true;
      return false;
    };
    EXPECT_EQ(keyed("Near"), c.nearKeyed) << c.options;
    EXPECT_FALSE(keyed("Far")) << c.options;
  }
}

TEST_F(FbxGeometryTest, PositionsThatTurnNanCountAsMoving) {
  // Solve state 2 goes with the per-frame keys set below. They agree on all ten frames except for
  // the third coordinate of frame 6, which is NaN.
  const int t = Tracker("P", {0, 0, 0}, 2);
  for (int f = 0; f <= 9; ++f) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    IndividKey k{1, 1, 2, f == 6 ? nan : 3};
    scene.Set(DT_INDIVIDKEY, &k, sizeof k, A_TRACKER, t, TrkF::PerFramePos, f);
  }
  // NaN compares false with everything, so a check for a difference above some tolerance would
  // call this tracker still. It has to count as moving.
  EXPECT_EQ(IsTrackerPositionAnimated(&scene, t), 1);
}

// ---------------------------------------------------------------- screens

class FbxScreenTest : public FbxGeometryTest {
 protected:
  // The base set-up comes first because the plate's path uses the test folder. The recorded boxes
  // are static and outlast a test, so they are emptied before the hook goes in.
  void SetUp() override {
    FbxGeometryTest::SetUp();
    SetShotName(0, dir + "/plate.png");
    boxes().clear();
    // Dialogs with a template number are left alone through kNoAnswer. Message boxes arrive as -1;
    // their text is recorded, null as an empty string, and they are answered No, so no test waits
    // for a user.
    old = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      boxes().push_back(text ? text : "");
      return IDNO;
    });
  }
  // The old hook goes back before the base tears down, so this test's answers do not reach the
  // next one.
  void TearDown() override {
    SetDialogAnswerHook(old);
    FbxGeometryTest::TearDown();
  }
  // The hook captures nothing and has no access to the fixture object, so the list it writes to
  // has to be static.
  static std::vector<std::string>& boxes() {
    static std::vector<std::string> shown;
    return shown;
  }
  const FbxRecord* Screen(const std::vector<FbxRecord>& tree) {
    return GeometryOf(tree, FindObject(tree, "Model", "CamScreen"));
  }
  DialogAnswerHook old = nullptr;
};

TEST_F(FbxScreenTest, GridCountsAndCornerOrder) {
  struct Case {
    const char* options;
    size_t polygons;
    std::vector<int64_t> first;
  } cases[] = {
      // Row 1 starts at 19: bottom-left, bottom-right, top-right, top-left.
      {"S$10;vq", 180, {19, 20, 1, -1}},
      {"S$10;v", 360, {19, 20, -2, 19, 1, -1}},
  };
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    const FbxRecord* g = Screen(tree);
    ASSERT_NE(g, nullptr) << c.options;
    EXPECT_EQ(Doubles(g, "Vertices").size(), 3u * 209) << c.options;
    const std::vector<int64_t> corners = Ints(g, "PolygonVertexIndex");
    size_t ends = 0;
    // A negative entry closes a polygon, so counting them counts the polygons.
    for (int64_t k : corners) ends += k < 0;
    EXPECT_EQ(ends, c.polygons) << c.options;
    EXPECT_EQ(std::vector<int64_t>(corners.begin(), corners.begin() + c.first.size()), c.first) << c.options;
  }
}

TEST_F(FbxScreenTest, FlatScreenAtTheFallbackDistanceWithPlainTexCoords) {
  // With no other distance given, the screen stands at 99.5 percent of the far clip, which is the
  // preference times the scene's world size of 100.
  const double fallback = TheWFPrefs->GetDouble(PrefId::RelFarClip) * 100 * 0.995;
  scene.SetDouble(0.1, A_OBJ, cam.row, ObjF::Distortion);  // a solver lens, left alone in mode 0
  const auto tree = ExportTree("S$0;g$0;L$1;v");
  const FbxRecord* g = Screen(tree);
  ASSERT_NE(g, nullptr);
  const std::vector<double> v = Doubles(g, "Vertices");
  const int n = static_cast<int>(v.size() / 3);
  ASSERT_EQ(n, 2 * 3);  // one row of two columns (aspect 16:9 at one row)
  // Half of the 60-degree field of view, so t0 is about 0.577.
  const double t0 = std::tan(kPi / 6);
  for (int k = 0; k < n; ++k) {
    // Points run row by row from the top left. Point 0 (r = 0, c = 0) lies at distance d, about
    // 0.325 d up and 0.577 d to the negative side; column 1 is on the axis. File X is the viewing
    // direction here.
    const int r = k / 3, c = k % 3;
    EXPECT_NEAR(v[3 * k], fallback, 1e-9) << k;
    EXPECT_NEAR(v[3 * k + 1], -fallback * (2.0 * r - 1) * t0 / (16.0 / 9.0), 1e-9) << k;
    EXPECT_NEAR(v[3 * k + 2], fallback * (c - 1.0) * t0, 1e-9) << k;
  }
  const std::vector<double> uv = Doubles(Element(g, "LayerElementUV", 0), "UV");
  // The top row has v = 1 and the middle column u = 0.5, so texture v counts upward while the rows
  // count down.
  EXPECT_EQ(std::vector<double>(uv.begin(), uv.begin() + 4), (std::vector<double>{0, 1, 0.5, 1}));
  // With L at 0 the exporter does not ask about the source of the distortion, although the camera
  // has some.
  EXPECT_TRUE(boxes().empty());
}

TEST_F(FbxScreenTest, SolverLensBendsVerticesOrTexCoordsByMode) {
  scene.SetDouble(0.2, A_OBJ, cam.row, ObjF::Distortion);
  // Returns the first values of an array, which belong to the top-left point: 3 for a position, 2
  // for a UV pair. The corner is far from the image centre, where the distortion shows. The values
  // are copied out because the tree ends with the lambda.
  const auto corner = [&](const char* options, const char* record, int width) {
    const auto tree = ExportTree(options);
    const FbxRecord* g = Screen(tree);
    const FbxRecord* from = std::string(record) == "UV" ? Element(g, "LayerElementUV", 0) : g;
    const std::vector<double> v = Doubles(from, record);
    return std::vector<double>(v.begin(), v.begin() + width);
  };
  const std::vector<double> flat = corner("S$0;g$0;L$0;G", "Vertices", 3);
  const std::vector<double> bent = corner("S$0;g$1;L$0;G", "Vertices", 3);
  EXPECT_NE(flat, bent);
  EXPECT_DOUBLE_EQ(flat[0], bent[0]);  // the distance stays
  // A lens mode outside 0 to 2 counts as 0.
  EXPECT_EQ(corner("S$0;g$7;L$0;G", "Vertices", 3), flat);
  // Out-of-range g values are tried on both sides and for both kinds of screen: 7 on the vertices
  // and -1 on the texture coordinates.
  EXPECT_EQ(corner("S$0;g$-1;L$2;G", "UV", 2), (std::vector<double>{0, 1}));
  // The UV screen keeps the regular grid and moves the texture instead.
  EXPECT_EQ(corner("S$0;g$1;L$2;G", "Vertices", 3), flat);
  EXPECT_NE(corner("S$0;g$1;L$2;G", "UV", 2), (std::vector<double>{0, 1}));
  EXPECT_EQ(corner("S$0;g$0;L$2;G", "UV", 2), (std::vector<double>{0, 1}));
}

TEST_F(FbxScreenTest, ZoomKeysOnlyWhenTheFieldOfViewChanges) {
  // Collects the screen model's Y scale keys by way of its curve node, and returns an empty vector
  // when the scale is not animated.
  const auto keys = [&](const char* options) {
    const auto tree = ExportTree(options);
    const FbxRecord* model = FindObject(tree, "Model", "CamScreen");
    std::vector<double> out;
    for (const auto& node : SourcesOf(tree, model->values[0].i))
      if (node.second == "Lcl Scaling")
        for (const auto& c : SourcesOf(tree, node.first))
          if (c.second == "d|Y") out = Doubles(ObjectById(tree, c.first), "KeyValueFloat");
    return out;
  };
  EXPECT_TRUE(keys("S").empty());
  // The field of view grows by 0.01 radians a frame. This replaces the constant one from the
  // fixture, under which no keys were written above.
  for (int f = 0; f <= 9; ++f) scene.SetObjFOV(cam, f, 1, kPi / 3 + 0.01 * f);
  // A zoom that squashes the lens animates the distortion: the zoom then
  // travels in the screen's per-frame cache, not in scale keys.
  ASSERT_TRUE(scene.IsObjLensAnimated(cam));
  EXPECT_TRUE(keys("S$0;g$1;p").empty());
  VertexCache cache;
  ASSERT_EQ(cache.Load((dir + "/out_fpc/CamScreen.pc2").c_str()), 1);
  EXPECT_EQ(cache.frameCount, 10);
  // The default screen also has 10 rows, so the grid is again 19 by 11 points.
  EXPECT_EQ(cache.vertexCount, 19 * 11);
  double first[3], last[3];
  const double one[3] = {1, 1, 1};
  // Reads just the first point, a corner. PC2 has no channels, so the name can be empty.
  cache.GetFrameDouble(0, "", 1, first, nullptr, one, 0);
  cache.GetFrameDouble(9, "", 1, last, nullptr, one, 0);
  EXPECT_GT(std::fabs(last[2]), std::fabs(first[2]));  // the grid widens with the zoom

  // With the squash slope at zero the zoom no longer changes the distortion, and a plain scale of
  // the screen is enough to follow it.
  scene.SetDouble(0, A_OBJ, cam.row, ObjF::ZoomSquashSlope);
  ASSERT_FALSE(scene.IsObjLensAnimated(cam));
  const std::vector<double> k = keys("S");
  ASSERT_EQ(k.size(), 10u);
  for (int f = 0; f <= 9; ++f)
    EXPECT_NEAR(k[f], std::tan((kPi / 3 + 0.01 * f) / 2) / std::tan(kPi / 6), 1e-6) << f;
}

TEST_F(FbxScreenTest, AFailedCacheOpenIsPrintedAndTheExportGoesOn) {
  // The zoom animates the lens, as in the test above, which is what makes the screen ask for a
  // cache file at all.
  for (int f = 0; f <= 9; ++f) scene.SetObjFOV(cam, f, 1, kPi / 3 + 0.01 * f);
  // The directory takes the place of the cache file, so the open fails. The object naming the
  // cache and the screen itself must be written all the same.
  std::filesystem::create_directories(dir + "/out_fpc/CamScreen.pc2");
  testing::internal::CaptureStdout();
  const auto tree = ExportTree("S$0;g$3;p");  // bones mode still caches the screen, as PC2
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("Vertex cache write open error: ", 0), 0u) << printed;
  EXPECT_NE(FindObject(tree, "Cache", "CamScreen"), nullptr);
  EXPECT_NE(Screen(tree), nullptr);
}

TEST_F(FbxScreenTest, DistortionInBothPlacesWarnsAndTheExportGoesOn) {
  scene.SetDouble(0.1, A_OBJ, cam.row, ObjF::Distortion);
  // Together with the solver's distortion set above, this gives the camera distortion in both
  // places. The export must then show exactly one box and still write the screen after the answer
  // No.
  scene.SetInt(9, A_SHOT, 0, ShotF::PreLensType);
  const auto tree = ExportTree("S$0;L");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].rfind("Cam has distortion in both the solver and image preprocessor.", 0), 0u) << boxes()[0];
  EXPECT_NE(Screen(tree), nullptr);
}

TEST_F(FbxScreenTest, BasedOnQuestionsAnswerTheDistortionSource) {
  // Only the solver has distortion while 'Based on' is the preprocessor:
  // No keeps the solver.
  scene.SetDouble(0.1, A_OBJ, cam.row, ObjF::Distortion);
  // The last argument is the 'Based on' choice, with 1 for the preprocessor. The result 0 means
  // the solver is used, which follows from the hook's answer No.
  EXPECT_EQ(ScreenUsesPreprocessor(&scene, cam.row, 1), 0);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("has distortion in the solver, but 'Based on' is set to Image preprocessor"),
            std::string::npos);
  // Based on the solver, without preprocessor distortion: nothing asked.
  EXPECT_EQ(ScreenUsesPreprocessor(&scene, cam.row, 0), 0);
  // The count is still 1, from the first call, so the second call put up no box.
  EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(FbxScreenTest, OnlyTheShotTextureBitLightsTheScreen) {
  struct Case {
    const char* options;
    const char* uvSet;
    const char* property;
  } cases[] = {{"S", "CamScreen_UVEmit", "EmissiveColor"},
               {"S$2;t", "CamScreen_UVDiff", "DiffuseColor"},
               {"S$4;t", "CamScreen_UVEmit", "EmissiveColor"},
               {"S$1;t", "CamScreen_UVEmit", "EmissiveColor"}};
  for (const Case& c : cases) {
    const auto tree = ExportTree(c.options);
    const FbxRecord* texture = FindObject(tree, "Texture", "CamScreenTexture");
    ASSERT_NE(texture, nullptr) << c.options;
    const FbxRecord* set = FindP(*texture, "UVSet");
    ASSERT_NE(set, nullptr) << c.options;
    EXPECT_EQ(set->values.at(4).s, c.uvSet) << c.options;
    // Both sides point into the same tree, so equal addresses prove that the texture found by name
    // is the one connected to this property.
    EXPECT_EQ(TextureOn(tree, FindObject(tree, "Material", "CamScreenMaterial"), c.property), texture) << c.options;
  }
}

TEST(FbxScreenRules, FieldFlagsAndUvModes) {
  struct Field {
    int interlace, frame, flag;
  } fields[] = {{0, 3, 0}, {1, 3, 1}, {1, 4, 0}, {2, 3, 0}, {2, 4, 1}, {3, 3, 0}, {4, 2, 1}, {5, 3, 0}, {99, 1, 0}};
  for (const Field& f : fields) EXPECT_EQ(ScreenFieldFlag(f.interlace, f.frame), f.flag) << f.interlace;
  QilI scene(1);
  NewScene(&scene);
  struct Mode {
    int mode;
    bool uv;
  } modes[] = {{0, false}, {-99, false}, {1, false}, {2, true}, {3, false}, {-1, false}};
  for (const Mode& m : modes) EXPECT_EQ(ScreenIsUvScreen(&scene, 0, m.mode), m.uv) << m.mode;
}

}  // namespace
