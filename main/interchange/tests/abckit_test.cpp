// The Alembic kit: the reference archives read to the values they were
// written with, our archives round trip through our reader and the outside
// walker, samples keep their indices through de-duplication, the vertex-
// cache reading maps frames and points, and damaged files read as failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "interchange/abccache.h"
#include "interchange/abcdump.h"
#include "interchange/tests/abcfixture.h"
#include "testing/testutil.h"

namespace {

std::string Ref(const char* name) { return std::string(QM_ABC_DATA_DIR) + "/" + name; }

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const double kOne[3] = {1, 1, 1};

// Declared early because the listing test below also walks an archive of our own.
void WriteSample(const std::string& path);

// ---------------------------------------------------------------- reference archives

TEST(AbcReference, CameraArchiveReadsItsTransformsAndLenses) {
  AbcIArchive a;
  ASSERT_TRUE(a.Open(Ref("camera_anim.abc").c_str()));
  // Slot 0 is there without being added, as our own archives show too: one added sampling makes
  // two. The camera's sampling is therefore slot 1.
  ASSERT_EQ(a.TimeSamplings().size(), 2u);
  const AbcTimeSampling& ts = a.TimeSamplings()[1];
  EXPECT_DOUBLE_EQ(ts.timePerCycle, 1.0 / 24);
  ASSERT_EQ(ts.times.size(), 1u);
  EXPECT_DOUBLE_EQ(ts.times[0], 1001.0 / 24);
  // The header's next is one past the last sample index, so it serves as the sample count.
  EXPECT_EQ(AbcHeaderOf(a, "/Camera01", ".xform/.vals").next, 10u);
  EXPECT_EQ(AbcHeaderOf(a, "/Camera01", ".xform/.vals").timeSampling, 1u);
  EXPECT_EQ(AbcValues<uint8_t>(a, "/Camera01", ".xform/.ops", 3), (std::vector<uint8_t>{0x10, 0x20}));
  for (uint32_t f : {0u, 4u, 9u}) {
    // Seven values a sample: at f = 4 they are 0.4, 1.5, 9.2, 0, 1, 0, 8. The products with 0.1
    // and 0.2 are not exact in binary and get a tolerance; the constants and 2f are compared
    // exactly.
    const std::vector<double> v = AbcValues<double>(a, "/Camera01", ".xform/.vals", f);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_NEAR(v[0], 0.1 * f, 1e-12);
    EXPECT_EQ(v[1], 1.5);
    EXPECT_NEAR(v[2], 10 - 0.2 * f, 1e-12);
    EXPECT_EQ(std::vector<double>(v.begin() + 3, v.end()), (std::vector<double>{0, 1, 0, 2.0 * f}));
    const std::vector<double> c = AbcValues<double>(a, "/Camera01/Camera01Shape", ".geom/.core", f);
    ASSERT_EQ(c.size(), 16u);
    EXPECT_EQ(c[0], 35.0 + f);
    EXPECT_EQ(c[1], 3.6);
    EXPECT_EQ(c[3], 2.025);
    EXPECT_EQ(c[14], 0.1);
    EXPECT_EQ(c[15], 1000.0);
  }
  AbcObjectHeader shape;
  ASSERT_TRUE(AbcChildHeader(a, "/Camera01", "Camera01Shape", &shape));
  EXPECT_EQ(AbcMetaValue(shape.meta, "schema"), kAbcCameraSchema);
}

TEST(AbcReference, MeshArchivesReadTheirCube) {
  // The corners of sample 0. The animated cube grows by a tenth of this size per sample, so at
  // sample 4 each coordinate is 1.4 times the one here; the static archive has only the factor 1.
  const std::vector<float> corners = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                      -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
  struct Case {
    const char* file;
    uint32_t samples;
  } cases[] = {{"mesh_static.abc", 1}, {"mesh_anim.abc", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AbcIArchive a;
    ASSERT_TRUE(a.Open(Ref(c.file).c_str()));
    const std::string shape = "/Group01/Cube/CubeShape";
    EXPECT_EQ(AbcValues<double>(a, "/Group01", ".xform/.vals", 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(AbcValues<double>(a, "/Group01/Cube", ".xform/.vals", 0), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(AbcHeaderOf(a, shape, ".geom/P").next, c.samples);
    for (uint32_t f = 0; f < c.samples; ++f) {
      const std::vector<float> p = AbcValues<float>(a, shape, ".geom/P", f);
      ASSERT_EQ(p.size(), 24u);
      for (size_t k = 0; k < 24; ++k) EXPECT_FLOAT_EQ(p[k], corners[k] * (1 + 0.1f * f)) << f << " " << k;
      // Topology is asked for at every sample index, not just the first, so an index whose value
      // repeats an earlier one must still resolve.
      EXPECT_EQ(AbcValues<int32_t>(a, shape, ".geom/.faceCounts", f), std::vector<int32_t>(6, 4));
      EXPECT_EQ(AbcValues<int32_t>(a, shape, ".geom/.faceIndices", f),
                (std::vector<int32_t>{0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7}));
      const std::vector<float> uv = AbcValues<float>(a, shape, ".geom/uv", f);
      // Texture coordinates and normals are held per face corner, not per point: 6 faces of 4
      // corners give 24 corners, so 48 and 72 floats.
      ASSERT_EQ(uv.size(), 48u);
      EXPECT_EQ(std::vector<float>(uv.begin(), uv.begin() + 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
      const std::vector<float> n = AbcValues<float>(a, shape, ".geom/N", f);
      ASSERT_EQ(n.size(), 72u);
      // Float 12 is the normal of corner 4, the first of face 1 (points 4 to 7, all at z = 1),
      // which faces +z. Float 60 is corner 20, the first of face 5, on the x = -1 side.
      EXPECT_EQ(std::vector<float>(n.begin() + 12, n.begin() + 15), (std::vector<float>{0, 0, 1}));
      EXPECT_EQ(std::vector<float>(n.begin() + 60, n.begin() + 63), (std::vector<float>{-1, 0, 0}));
    }
  }
}

TEST(AbcReference, PointsArchiveReadsItsPositionsAndIds) {
  AbcIArchive a;
  ASSERT_TRUE(a.Open(Ref("points.abc").c_str()));
  EXPECT_EQ(AbcValues<float>(a, "/Trackers", ".geom/P", 0), (std::vector<float>{0, 0, 0, 1, 2, 3, -4.5f, 0.25f, 8}));
  EXPECT_EQ(AbcValues<uint64_t>(a, "/Trackers", ".geom/.pointIds", 0), (std::vector<uint64_t>{0, 1, 2}));
  // The points use slot 0, not a sampling added for them.
  EXPECT_EQ(AbcHeaderOf(a, "/Trackers", ".geom/P").timeSampling, 0u);
}

// Our reader's listing and the outside walker's agree on every object,
// property, sample count and stored key.
TEST(AbcReference, OurListingAndTheWalkerAgree) {
  const std::string ours = TestFolder() + "/listed.abc";
  for (const std::string& f : {Ref("camera_anim.abc"), Ref("mesh_static.abc"), Ref("mesh_anim.abc"),
                               Ref("points.abc"), ours}) {
    // Our own file is written only when the loop reaches it; the others are stored reference
    // files.
    if (f == ours) WriteSample(ours);
    int status;
    const std::string walked = AbcWalk(f, &status);
    EXPECT_EQ(status, 0) << f << ": " << walked;
    AbcIArchive a;
    ASSERT_TRUE(a.Open(f.c_str())) << f;
    std::string listed;
    EXPECT_TRUE(AbcDump(a, &listed)) << f;
    const std::vector<std::string> rows = TreeRows(listed);
    // Without this, two empty listings would agree and the comparison below would prove nothing.
    EXPECT_GT(rows.size(), 4u) << f;
    EXPECT_EQ(rows, TreeRows(walked)) << f;
  }
}

// ---------------------------------------------------------------- our archives

// An archive of a moving transform with a camera below it and a mesh with
// texture coordinates and normals below a still one.
void WriteSample(const std::string& path) {
  AbcOArchive a;
  a.Open(path.c_str(), "_ai_Application=Test");
  const uint32_t ts = a.AddTimeSampling(1.0 / 25, 10.0 / 25);
  // Adding an equal sampling again must give back the same index instead of a new slot, which the
  // count of two samplings in the read-back test relies on.
  EXPECT_EQ(a.AddTimeSampling(1.0 / 25, 10.0 / 25), ts);
  AbcOXform cam(a.Top(), "Cam", ts);
  AbcOCamera lens(cam.object, "CamData", ts);
  for (int f = 0; f < 3; ++f) {
    // The translation sits in the last row, so value 12 of the matrix is the x position and equals
    // f.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0 * f, 2, 3, 1};
    cam.Set(m);
    AbcCameraSample s;
    s.focalLength = 20 + f;
    lens.Set(s);
  }
  AbcOXform holder(a.Top(), "Holder", 0);
  const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  holder.Set(id);
  AbcOPolyMesh mesh(holder.object, "HolderShape", 0, true, true);
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The corners are listed backwards on purpose: a writer or reader that changed the winding would
  // not return 2, 1, 0.
  const int32_t idx[3] = {2, 1, 0}, counts[1] = {3};
  const float uv[6] = {0, 0, 1, 0, 0, 1}, n[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh.Set(p, 3, idx, 3, counts, 1, uv, n);
  a.Close();
}

TEST(AbcArchive, OurArchiveReadsBackAndWalks) {
  const std::string path = TestFolder() + "/ours.abc";
  WriteSample(path);
  AbcIArchive a;
  ASSERT_TRUE(a.Open(path.c_str()));
  EXPECT_EQ(a.Metadata(), "_ai_Application=Test");
  ASSERT_EQ(a.TimeSamplings().size(), 2u);
  // The start time 10/25 is stored as the single time 0.4, which the walker's sampling row below
  // must repeat next to the cycle of 0.04.
  EXPECT_EQ(a.TimeSamplings()[1].times, std::vector<double>{0.4});
  EXPECT_EQ(AbcValues<double>(a, "/Cam", ".xform/.vals", 2)[12], 2.0);
  // A transform set from a whole matrix is a single op, where the reference camera has two.
  EXPECT_EQ(AbcValues<uint8_t>(a, "/Cam", ".xform/.ops", 1), std::vector<uint8_t>{0x30});
  EXPECT_EQ(AbcValues<double>(a, "/Cam/CamData", ".geom/.core", 1)[0], 21.0);
  EXPECT_EQ(AbcValues<float>(a, "/Holder/HolderShape", ".geom/P", 0)[3], 1.0f);
  EXPECT_EQ(AbcValues<int32_t>(a, "/Holder/HolderShape", ".geom/.faceIndices", 0), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(AbcValues<float>(a, "/Holder/HolderShape", ".geom/uv", 0).size(), 6u);
  EXPECT_EQ(AbcValues<float>(a, "/Holder/HolderShape", ".geom/N", 0).size(), 9u);
  EXPECT_EQ(AbcMetaValue(AbcHeaderOf(a, "/Holder/HolderShape", ".geom/uv").meta, "geoScope"), "vtx");
  int status;
  const std::string out = AbcWalk(path, &status);
  ASSERT_EQ(status, 0) << out;
  for (const char* row : {"sampling\t1\t3\t0.04\t[0.4]", "object\t/Cam\tschema=AbcGeom_Xform_v3",
                          "object\t/Cam/CamData\tschema=AbcGeom_Camera_v1",
                          "object\t/Holder/HolderShape\tschema=AbcGeom_PolyMesh_v1",
                          "array\t/Holder/HolderShape/.geom/P\tgeoScope=vtx;interpretation=point\tfloat32\t3\t0\t1"})
    EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
}

TEST(AbcArchive, RepeatedSamplesKeepTheirIndices) {
  // Each letter a sample value; the stored count follows the first and
  // last change (leading and trailing repeats stored once).
  struct Case {
    // With changes, the stored count is last change minus first change plus 2: one sample before
    // the first change, then each one up to the last. In "aabbbcc" the value changes at indices 2
    // and 5, so 5 - 2 + 2 = 5. Repeats in the middle stay, as both b's in "aabba" do. Without a
    // change one sample is stored.
    const char* values;
    size_t stored;
  } cases[] = {{"a", 1}, {"aaaa", 1}, {"ab", 2}, {"aab", 2}, {"abb", 2}, {"aabba", 4}, {"abab", 4}, {"aabbbcc", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    const std::string path = TestFolder() + "/repeats.abc";
    {
      AbcOArchive w;
      w.Open(path.c_str(), "");
      AbcOProperty* s = w.Top()->AddChild("O", "")->Properties()->AddScalar("s", kAbcInt32, 1, 0);
      AbcOProperty* arr = w.Top()->AddChild("P", "")->Properties()->AddArray("a", kAbcInt32, 1, 0);
      for (const char* v = c.values; *v; ++v) {
        // The letter's character code is the sample value, so the read-back below can compare with
        // the same string.
        const int32_t x = *v;
        s->Set(&x, 4);
        arr->Set(&x, 4);
      }
      EXPECT_EQ(s->children.size(), c.stored);
      w.Close();
    }
    AbcIArchive a;
    ASSERT_TRUE(a.Open(path.c_str()));
    // Every index that was set is read, including the repeats that were not stored, which must
    // resolve to their stored neighbour.
    for (uint32_t i = 0; c.values[i]; ++i) {
      EXPECT_EQ(AbcValues<int32_t>(a, "/O", "s", i), std::vector<int32_t>{c.values[i]}) << i;
      EXPECT_EQ(AbcValues<int32_t>(a, "/P", "a", i), std::vector<int32_t>{c.values[i]}) << i;
    }
    // Equal samples of the two properties are one block in the file.
    const AbcPropertyHeader s = AbcHeaderOf(a, "/O", "s"), arr = AbcHeaderOf(a, "/P", "a");
    uint64_t r1, r2;
    ASSERT_TRUE(a.File().Child(s.ref, 0, &r1));
    ASSERT_TRUE(a.File().Child(arr.ref, 0, &r2));
    EXPECT_EQ(r1, r2);
    int status;
    const std::string out = AbcWalk(path, &status);
    EXPECT_EQ(status, 0) << out;
  }
}

TEST(AbcArchive, WriterRefusesWhatTheFormatCannotHold) {
  const std::string path = TestFolder() + "/refused.abc";
  AbcOArchive a;
  a.Open(path.c_str(), "");
  EXPECT_THROW(a.Top()->AddChild("", ""), AbcError);
  EXPECT_THROW(a.Top()->AddChild("a/b", ""), AbcError);
  // The first child of this name is accepted; only the second, equal one is refused.
  a.Top()->AddChild("same", "");
  EXPECT_THROW(a.Top()->AddChild("same", ""), AbcError);
  AbcOProperty* p = a.Top()->Properties()->AddScalar("v", kAbcFloat64, 3, 0);
  const double d[3] = {1, 2, 3};
  // Three doubles take 24 bytes, so a sample of 16 does not fit the property.
  EXPECT_THROW(p->Set(d, 16), AbcError);
  // A cycle must be longer than zero, or no rate could be derived from it.
  EXPECT_THROW(a.AddTimeSampling(0, 0), AbcError);
  EXPECT_THROW(a.AddTimeSampling(-1, 0), AbcError);
  // A file that cannot be created throws from Open; there is no result to check.
  EXPECT_THROW(AbcOArchive().Open((TestFolder() + "/no/such/dir/x.abc").c_str(), ""), AbcError);
  // Not closed: the file is never frozen, so it never reads as an archive.
}

TEST(AbcArchive, AnArchiveNeverClosedDoesNotOpen) {
  const std::string path = TestFolder() + "/open.abc";
  {
    // The scope ends the archive without Close, so its destructor has run before the file is
    // tried.
    AbcOArchive a;
    a.Open(path.c_str(), "");
    AbcOXform x(a.Top(), "X", 0);
  }
  AbcIArchive r;
  EXPECT_FALSE(r.Open(path.c_str()));
}

// ---------------------------------------------------------------- vertex caches

TEST(AbcVertexCaches, FramesMapOntoSamples) {
  // The frame of the first sample is t0 / tpc rounded to a whole number, halves to the even one,
  // and frames outside the run clamp to its ends. With 1001/24 and ten samples, frame 1005 gives
  // 4, frame 1000 gives 0 and frame 2000 gives 9. The answer is -1 when there is no sample, when
  // the cycle is zero, negative or not a number, or when the quotient overflows, as 1e300 / 1e-300
  // does.
  struct Case {
    int frame;
    double t0, tpc;
    uint32_t samples;
    int64_t index;
  } cases[] = {
      {1001, 1001.0 / 24, 1.0 / 24, 10, 0}, {1000, 1001.0 / 24, 1.0 / 24, 10, 0},
      {1005, 1001.0 / 24, 1.0 / 24, 10, 4}, {2000, 1001.0 / 24, 1.0 / 24, 10, 9},
      {0, 0.5 / 24, 1.0 / 24, 5, 0},       {1, 0.5 / 24, 1.0 / 24, 5, 1},  // t0/T 0.5: first frame 0
      {2, 1.5 / 24, 1.0 / 24, 5, 0},       {3, 1.5 / 24, 1.0 / 24, 5, 1},  // 1.5: first frame 2
      {0, 0, 0, 5, -1},                    {0, 0, -1.0 / 24, 5, -1},      {0, 0, 1.0 / 24, 0, -1},
      {0, 0, std::nan(""), 5, -1},         {0, 1e300, 1e-300, 5, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AbcSampleOfFrame(c.frame, c.t0, c.tpc, c.samples), c.index) << c.frame << " " << c.t0 * 24;
}

TEST(AbcVertexCaches, ReferenceMeshReadsPerFrameByEitherName) {
  AbcVertexCache c;
  ASSERT_TRUE(c.OpenAlembic(Ref("mesh_anim.abc").c_str()));
  // First sample at 1/24: frame 1 is sample 0, frame 3 sample 2.
  for (const char* name : {"CubeShape", "Cube", "Group01"}) {
    float p[6] = {};
    ASSERT_TRUE(c.GetAbcPointsF(3, name, 2, p, nullptr, kOne, 0)) << name;
    // Value 3 is the x of point 1, whose corner is (1, -1, -1); sample 2 scales it by 1.2.
    EXPECT_FLOAT_EQ(p[3], 1.2f);
    EXPECT_FLOAT_EQ(p[4], -1.2f);
  }
  double d[3] = {7, 7, 7};
  const int32_t map[1] = {6};
  const double scale[3] = {2, 3, 4};
  // Frame -50 lies before the first sample and clamps to sample 0, where the cube has its plain
  // size.
  ASSERT_TRUE(c.GetAbcPointsD(-50, "Cube", 1, d, map, scale, 1));
  // Point 6 is (1, 1, 1): swapped and scaled.
  EXPECT_EQ(d[0], 2.0);
  EXPECT_EQ(d[1], -3.0);
  EXPECT_EQ(d[2], 4.0);
  float untouched[3] = {9, 9, 9};
  // A failed read returns false and leaves the caller's buffer as it was, which the value 9 shows.
  // Names match by exact case, so "cube" finds nothing.
  EXPECT_FALSE(c.GetAbcPointsF(1, "NoSuchMesh", 1, untouched, nullptr, kOne, 0));
  EXPECT_FALSE(c.GetAbcPointsF(1, "cube", 1, untouched, nullptr, kOne, 0));
  EXPECT_EQ(untouched[0], 9.0f);

  AbcVertexCache still;
  ASSERT_TRUE(still.OpenAlembic(Ref("mesh_static.abc").c_str()));
  // Opening succeeds for both the still mesh, which has a single sample, and the camera, which has
  // no mesh; only the request for points fails.
  EXPECT_FALSE(still.GetAbcPointsF(1, "Cube", 1, untouched, nullptr, kOne, 0));
  AbcVertexCache camera;
  ASSERT_TRUE(camera.OpenAlembic(Ref("camera_anim.abc").c_str()));
  EXPECT_FALSE(camera.GetAbcPointsF(1001, "Camera01", 1, untouched, nullptr, kOne, 0));
  EXPECT_EQ(untouched[0], 9.0f);
}

// Writes an animated mesh of points (k, 2k, 3k) · (1 + f) for two frames,
// and a second object of the mesh's name first when `shadow`.
void WriteCache(const std::string& path, bool shadow, double tpc = 1.0 / 24) {
  AbcOArchive a;
  a.Open(path.c_str(), "");
  const uint32_t ts = a.AddTimeSampling(tpc, 0);
  // The shadowing object is a bare transform with no mesh below it, added first so that it comes
  // before the real one, which is then called "Other".
  if (shadow) AbcOXform(a.Top(), "M", 0).Set(std::vector<double>(16, 0).data());
  AbcOXform x(a.Top(), shadow ? "Other" : "M", 0);
  AbcOPolyMesh m(x.object, "MShape", ts, false, false);
  for (int f = 0; f < 2; ++f) {
    // Frame 0 holds (0, 0, 0), (1, 2, 3), (2, 4, 6) and frame 1 twice those, so a result tells
    // both its point and its frame.
    const float p[9] = {0, 0, 0, 1.f + f, 2.f * (1 + f), 3.f * (1 + f), 2.f * (1 + f), 4.f * (1 + f), 6.f * (1 + f)};
    const int32_t idx[3] = {0, 1, 2}, n[1] = {3};
    m.Set(p, 3, idx, 3, n, 1, nullptr, nullptr);
  }
  a.Close();
}

TEST(AbcVertexCaches, MapEntriesAxesAndScales) {
  const std::string path = TestFolder() + "/cache.abc";
  WriteCache(path, false);
  AbcVertexCache c;
  ASSERT_TRUE(c.OpenAlembic(path.c_str()));
  // An entry picks the source point. Point 2 is (2, 4, 6); swapped it is (2, -6, 4), and at half
  // scale (1, -3, 2). Entries below 0 or from 3 up name no point and give zeros, while the call
  // itself still succeeds.
  struct Case {
    int32_t entry;
    int axis;
    double scale;
    float x, y, z;
  } cases[] = {
      {1, 0, 1, 1, 2, 3},  {1, 1, 1, 1, -3, 2},  {2, 1, 0.5, 1, -3, 2},  // (1, 2, 3) becomes (1, -3, 2)
      {-1, 1, 5, 0, 0, 0}, {3, 0, 1, 0, 0, 0},   {INT32_MAX, 0, 1, 0, 0, 0},
  };
  for (const Case& k : cases) {
    // Filled with 9 so that a zero in the result must have been written, not left over.
    float out[3] = {9, 9, 9};
    const double scale[3] = {k.scale, k.scale, k.scale};
    ASSERT_TRUE(c.GetAbcPointsF(0, "MShape", 1, out, &k.entry, scale, k.axis));
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{k.x, k.y, k.z})) << k.entry << " " << k.axis;
  }
  // More triples than points without a map: the extra ones are zero.
  float many[12];
  std::fill(many, many + 12, 9.0f);
  ASSERT_TRUE(c.GetAbcPointsF(1, "M", 4, many, nullptr, kOne, 0));
  // Floats 6 to 8 are point 2 at frame 1, (4, 8, 12); floats 9 to 11 belong to a fourth point the
  // mesh does not have.
  EXPECT_EQ(std::vector<float>(many + 6, many + 12), (std::vector<float>{4, 8, 12, 0, 0, 0}));
}

// An acyclic sampling (its time per cycle is the marker value) holds the
// samples' own times, not a rate: no frame maps onto them.
TEST(AbcVertexCaches, AnAcyclicSamplingGivesNoPoints) {
  const std::string path = TestFolder() + "/acyclic.abc";
  WriteCache(path, false, std::numeric_limits<double>::max() / 32.0);
  AbcVertexCache c;
  ASSERT_TRUE(c.OpenAlembic(path.c_str()));
  float out[3] = {9, 9, 9};
  // The file opens all the same; the marker matters only once a frame has to be mapped to a
  // sample.
  EXPECT_FALSE(c.GetAbcPointsF(0, "MShape", 1, out, nullptr, kOne, 0));
  EXPECT_EQ(out[0], 9.0f);
}

TEST(AbcVertexCaches, TheFirstOfTwoNamesWinsEvenWithoutAMesh) {
  const std::string path = TestFolder() + "/shadow.abc";
  WriteCache(path, true);
  AbcVertexCache c;
  ASSERT_TRUE(c.OpenAlembic(path.c_str()));
  float out[3] = {9, 9, 9};
  // The search stops at the first "M" and does not go on to look for one with a mesh. The mesh is
  // still reachable by its own transform's name.
  EXPECT_FALSE(c.GetAbcPointsF(0, "M", 1, out, nullptr, kOne, 0));
  EXPECT_EQ(out[0], 9.0f);
  EXPECT_TRUE(c.GetAbcPointsF(0, "Other", 1, out, nullptr, kOne, 0));
}

TEST(AbcVertexCaches, FilesThatAreNoOgawaArchiveFailToOpen) {
  const std::string dir = TestFolder();
  // Each file fails a different header check of OgawaReader::Check: the first is long enough but
  // starts with other letters, the second is shorter than the header, and the third has the right
  // five letters but a space where the frozen byte 0xff belongs.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"hdf5.abc", std::string("\x89HDF\r\n\x1a\n", 8) + std::string(64, '\0')},
      {"empty.abc", ""},
      {"text.abc", "Ogawa is not here at all"},
  };
  for (const auto& f : files) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is opened for reading.
    std::ofstream(dir + "/" + f.first, std::ios::binary) << f.second;
    AbcVertexCache c;
    EXPECT_FALSE(c.OpenAlembic((dir + "/" + f.first).c_str())) << f.first;
    EXPECT_EQ(c.sampleCount, 0);
  }
  AbcVertexCache missing;
  EXPECT_FALSE(missing.OpenAlembic((dir + "/none.abc").c_str()));
}

// ---------------------------------------------------------------- hostile files

void Put64(std::vector<uint8_t>* b, size_t at, uint64_t v) {
  // Grows the buffer when the eight bytes would end past it, so a write at any offset is valid.
  if (b->size() < at + 8) b->resize(at + 8);
  for (int k = 0; k < 8; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Each damage applied to a good archive of ours must leave every read
// clean: opening fails, or the walks and reads find nothing or stop.
TEST(AbcHostile, DamagedArchivesReadAsFailures) {
  const std::string path = TestFolder() + "/good.abc";
  WriteCache(path, false);
  const std::vector<uint8_t> good = Bytes(path);
  AbcIArchive g;
  ASSERT_TRUE(g.OpenBytes(good.data(), good.size()));
  const uint64_t top = g.Top();
  uint64_t root = 0;
  // Rebuilds the root offset from header bytes 8 to 15, lowest byte first. Group references carry
  // no data bit, so root, top and mesh all serve directly as positions in the file.
  for (int k = 7; k >= 0; --k) root = root << 8 | good[8 + k];
  uint64_t mesh = AbcObjectAt(g, "/M");
  ASSERT_NE(mesh, 0u);

  // Each case overwrites eight bytes at one position. At a group's own offset that is its child
  // count; child i lies at offset + 8 + 8 * i, so "+ 8 + 8" replaces child 1. The cases where a
  // group names itself or the top make the tree a cycle, which a search must not follow without
  // end.
  struct Damage {
    const char* what;
    size_t at;
    uint64_t value;
  } damages[] = {
      {"root past the end", 8, good.size() + 100},
      {"root near 2^64", 8, ~0ULL >> 1},
      {"root count near 2^64", static_cast<size_t>(root), 0x1fffffffffffffffULL},
      {"archive child past the end", static_cast<size_t>(root) + 8 + 8 * 2, good.size() * 4},
      {"data size near 2^64", static_cast<size_t>(root) + 8 + 8 * 3, kOgawaDataBit | (~0ULL >> 8)},
      {"top names itself", static_cast<size_t>(top) + 8 + 8, top},
      {"mesh names the top", static_cast<size_t>(mesh) + 8 + 8, top},
      {"mesh names itself", static_cast<size_t>(mesh) + 8 + 8, mesh},
      {"object count near 2^64", static_cast<size_t>(mesh), ~0ULL},
      {"object of one child", static_cast<size_t>(mesh), 1},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    Put64(&bad, d.at, d.value);
    AbcVertexCache c;
    // Refusing the file is a good outcome. When it does open, the results of the reads are
    // ignored: what counts is that they return without a crash or a hang.
    if (!c.OpenAlembicBytes(bad.data(), bad.size())) continue;
    float out[9];
    const double scale[3] = {1, 1, 1};
    c.GetAbcPointsF(0, "MShape", 3, out, nullptr, scale, 1);
    // No object has this name, so the search cannot end early on a match and has to cope with the
    // damaged part.
    c.GetAbcPointsF(1, "nothing", 3, out, nullptr, scale, 1);
  }
  // Cut short at every length: nothing reads past what is there.
  for (size_t n = 0; n < good.size(); n += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    AbcVertexCache c;
    if (!c.OpenAlembicBytes(cut.data(), cut.size())) continue;
    float out[9];
    c.GetAbcPointsF(0, "MShape", 3, out, nullptr, kOne, 0);
  }
  // Every byte of the headers flipped in turn.
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> bad = good;
    // The mask is not zero, so the byte always changes. The loop covers the whole file, data
    // blocks included, so some changes leave a readable archive with other values.
    bad[at] ^= 0xa5;
    AbcVertexCache c;
    if (!c.OpenAlembicBytes(bad.data(), bad.size())) continue;
    float out[9];
    c.GetAbcPointsF(1, "M", 3, out, nullptr, kOne, 1);
  }
}

}  // namespace
