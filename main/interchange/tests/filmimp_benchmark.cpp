// The FBX mesh import on a binary 7500 file of a 500 x 500 quad grid (one
// million polygon corners, normals by polygon corner through an index, UVs
// by control point) beside assimp's FBX importer with Triangulate. The file
// is written once into the temporary folder and removed at the end; each
// run reads the whole file from the page cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "interchange/fbxkit.h"
#include "interchange/filmimp.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// The grid has 501 x 501 = 251,001 control points and 250,000 quads, so triangulation gives
// 500,000 faces, the number both benchmarks should report in their counter.
constexpr int kCells = 500;

// The process id in the name keeps two benchmark processes running at once from writing the same
// file.
std::string TempPath() { return "/tmp/qm_filmimp_bench_" + std::to_string(getpid()) + ".fbx"; }
void RemoveFile() { unlink(TempPath().c_str()); }
// The constant exists so that the handler is registered during static initialisation. It runs on a
// normal exit, and unlinking a file that was not written does no harm.
const int kRemoveAtExit = std::atexit(RemoveFile);

// The first call writes the file and later calls return its path, so both benchmarks read the same
// bytes and the writing stays outside the timed loops.
const std::string& GridFile() {
  static const std::string path = TempPath();
  static bool written = false;
  if (written) return path;
  FbxManager* m = FbxManager::Create();
  FbxScene* s = FbxScene::Create(m, "Bench");
  FbxMesh* mesh = FbxMesh::Create(s, "GridData");
  const int n = kCells + 1;
  mesh->InitControlPoints(n * n);
  // Heights repeat over 11 steps from 0 to 0.10, which keeps the grid from being flat.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) mesh->SetControlPointAt(FbxVector4(x, 0.01 * ((x * 7 + y * 3) % 11), y, 1), y * n + x);
  FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(mesh, "");
  normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
  normals->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
  FbxLayerElementUV* uv = FbxLayerElementUV::Create(mesh, "map1");
  uv->SetMappingMode(FbxLayerElement::eByControlPoint);
  uv->SetReferenceMode(FbxLayerElement::eDirect);
  for (int k = 0; k < n * n; ++k) uv->GetDirectArray().Add(FbxVector2((k % n) / double(kCells), (k / n) / double(kCells)));
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) {
      const int a = y * n + x;
      mesh->BeginPolygon();
      // The corners go round the cell: the first one is 0, 1, 502, 501.
      for (int c : {a, a + 1, a + n + 1, a + n}) {
        mesh->AddPolygon(c);
        normals->GetIndexArray().Add(0);
      }
    }
  FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
  layer->SetNormals(normals);
  layer->SetUVs(uv, FbxLayer::eTextureDiffuse);
  FbxNode* node = FbxNode::Create(s, "Grid");
  node->SetNodeAttribute(mesh);
  s->GetRootNode()->AddChild(node);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a reader opens it.
  std::ofstream(path, std::ios::binary) << EncodeFbxBinary(s->BuildRecords(7500, FbxDateTime()), 7500);
  m->Destroy();
  written = true;
  return path;
}

void BM_ImportFbxMesh(benchmark::State& state) {
  const std::string& path = GridFile();
  if (!TheWFPrefs) WFPStore::Create();
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;  // no undo records
  int faces = 0;
  for (auto _ : state) {
    int row = -1;
    if (!ImportFbxMesh(&scene, path.c_str(), &row)) state.SkipWithError("import");
    faces = scene.GetCount(A_MESH, row, MeshF::Faces);
    // Deleting the mesh is left out of the time, and it keeps the scene from growing from one run
    // to the next.
    state.PauseTiming();
    scene.Delete(1, A_MESH, row);
    state.ResumeTiming();
  }
  state.counters["faces"] = faces;
}

void BM_AssimpFbx(benchmark::State& state) {
  const std::string& path = GridFile();
  unsigned faces = 0;
  for (auto _ : state) {
    // The importer owns the scene it returns, so freeing that scene at the end of the loop body is
    // part of the measured time.
    Assimp::Importer importer;
    const aiScene* s = importer.ReadFile(path, aiProcess_Triangulate);
    faces = s && s->mNumMeshes ? s->mMeshes[0]->mNumFaces : 0;
    if (!s) state.SkipWithError(importer.GetErrorString());
    benchmark::DoNotOptimize(s);
  }
  state.counters["faces"] = faces;
}

BENCHMARK(BM_ImportFbxMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpFbx)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
