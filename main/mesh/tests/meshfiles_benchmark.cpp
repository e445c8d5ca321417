// The lidar reader on a 10-million-point ".xyz" (x y z) and ".pts" (a count
// line, then x y z intensity r g b) beside Open3D's ReadPointCloud of the
// same files, and the OBJ reader on a mesh of one million triangles beside
// assimp with Triangulate and JoinIdenticalVertices. The files are written
// once into the temporary folder before the runs and removed at the end;
// each run reads the whole file from the page cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <open3d/geometry/PointCloud.h>
#include <open3d/io/PointCloudIO.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mesh/lidarread.h"
#include "mesh/objread.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

// Each reader is timed against a library reading the same generated file, and the number of points
// or faces read goes out as a counter, so a reader that drops data shows up beside its time.
// PointFile and MeshFile write their file on first use and hand back its path; the runs call them
// ahead of the timed loop, so writing never counts. The registrations at the end pair each of our
// readers with its rival.
constexpr int kPoints = 10000000;
constexpr int kCols = 1001, kRows = 501;  // 1000 x 500 cells, two triangles each

// The process id in the name keeps two runs started side by side from writing or deleting each
// other's files.
std::string TempPath(const char* name) { return std::string("/tmp/qm_meshfiles_bench_") + std::to_string(getpid()) + name; }

// Unlinking a file that no run wrote just fails, so a filtered run needs no special case.
void RemoveFiles() {
  for (const char* ext : {".xyz", ".pts", ".obj"}) unlink(TempPath(ext).c_str());
}
// Registered during static initialisation, hence before the path strings inside PointFile and
// MeshFile exist; those are destroyed before this handler runs, which is why it builds the paths
// anew.
const int kRemoveAtExit = std::atexit(RemoveFiles);

// A scan-like cloud: positions with three decimals, colours 0 .. 255.
const std::string& PointFile(bool pts) {
  static const std::string xyz = TempPath(".xyz"), ptsPath = TempPath(".pts");
  static bool written[2] = {};
  const std::string& path = pts ? ptsPath : xyz;
  if (written[pts]) return path;
  FILE* f = fopen(path.c_str(), "w");
  if (pts) fprintf(f, "%d\n", kPoints);
  for (int i = 0; i < kPoints; ++i) {
    // The grid has 4001 x 3001 places, more than kPoints, so no two points share x and y. Point
    // 4001 starts the second row: x 0, y 0.25, z 0.093.
    const double x = (i % 4001) * 0.125, y = (i / 4001 % 3001) * 0.25, z = (i % 977) * 0.001;
    if (pts)
      fprintf(f, "%.3f %.3f %.3f %d %d %d %d\n", x, y, z, i % 2048 - 1024, i % 256, i / 7 % 256, i / 13 % 256);
    else
      fprintf(f, "%.3f %.3f %.3f\n", x, y, z);
  }
  fclose(f);
  written[pts] = true;
  return path;
}

const std::string& MeshFile() {
  static const std::string path = TempPath(".obj");
  static bool written = false;
  if (written) return path;
  FILE* f = fopen(path.c_str(), "w");
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) fprintf(f, "v %d %.4f %d\n", x, 0.01 * ((x * 7 + y * 3) % 11), y);
  for (int y = 0; y + 1 < kRows; ++y)
    for (int x = 0; x + 1 < kCols; ++x) {
      // OBJ indices start at 1. The first cell has a = 1 and gives the triangles 1 2 1003 and 1
      // 1003 1002, which share the diagonal 1 to 1003.
      const int a = y * kCols + x + 1;
      fprintf(f, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + kCols + 1, a, a + kCols + 1, a + kCols);
    }
  fclose(f);
  written = true;
  return path;
}

void OurCloud(benchmark::State& state, bool pts) {
  const std::string& path = PointFile(pts);
  int64_t points = 0;
  for (auto _ : state) {
    LidarReadState s;
    if (!s.Open(path.c_str())) state.SkipWithError("open");
    // The estimate is taken between Open and the read, and the single LidarReadPoints call is
    // expected to take in the whole file.
    s.estimatedPoints = EstimateLidarPoints(&s);
    s.budget = 1e12;
    s.axisMode = 0;
    LidarReadPoints(&s);
    points = s.pointCount;
    benchmark::DoNotOptimize(s.points->Elem(0));
  }
  state.counters["points"] = static_cast<double>(points);
}

void Open3DCloud(benchmark::State& state, bool pts) {
  const std::string& path = PointFile(pts);
  size_t points = 0;
  for (auto _ : state) {
    open3d::geometry::PointCloud cloud;
    // The format is named outright, and the three flags turn off the removal of NaN and infinite
    // points and the progress output, so the library does no extra work.
    open3d::io::ReadPointCloud(path, cloud, {pts ? "pts" : "xyz", false, false, false});
    points = cloud.points_.size();
    benchmark::DoNotOptimize(cloud.points_.data());
  }
  state.counters["points"] = static_cast<double>(points);
}

void BM_LidarXyz(benchmark::State& state) { OurCloud(state, false); }
void BM_Open3DXyz(benchmark::State& state) { Open3DCloud(state, false); }
void BM_LidarPts(benchmark::State& state) { OurCloud(state, true); }
void BM_Open3DPts(benchmark::State& state) { Open3DCloud(state, true); }

void BM_ReadOBJ(benchmark::State& state) {
  const std::string& path = MeshFile();
  if (!TheWFPrefs) WFPStore::Create();
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;  // no undo records
  int faces = 0;
  for (auto _ : state) {
    int row = -1;
    ReadOBJ(&scene, path.c_str(), &row, 1);
    faces = scene.GetCount(A_MESH, row, MeshF::Faces);
    state.PauseTiming();
    // Deleting the mesh with the clock stopped lets the next iteration start from an equally empty
    // scene, and keeps the cost of deletion out of the result.
    scene.Delete(1, A_MESH, row);
    state.ResumeTiming();
  }
  state.counters["faces"] = faces;
}

void BM_AssimpOBJ(benchmark::State& state) {
  const std::string& path = MeshFile();
  unsigned faces = 0;
  for (auto _ : state) {
    // The importer owns the scene it returns, so the face count must be taken before it goes out
    // of scope; freeing the scene is part of the timed iteration.
    Assimp::Importer importer;
    const aiScene* s = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
    faces = s && s->mNumMeshes ? s->mMeshes[0]->mNumFaces : 0;
    benchmark::DoNotOptimize(s);
  }
  state.counters["faces"] = faces;
}

// A fixed three iterations keeps the library from choosing its own count for these long runs.
BENCHMARK(BM_LidarXyz)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open3DXyz)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LidarPts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open3DPts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadOBJ)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpOBJ)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
