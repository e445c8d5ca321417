// FBX files from outside, binary or ASCII: whatever their lengths, counts,
// ids and indices claim, reading them must stay inside their bytes and the
// memory cap, the node tree must stay a tree, and the mesh import must
// give a mesh whose faces name its vertices; the whole import, skins and
// vertex caches included, must stay clean.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzinput.h"
#include "fuzz/fuzzscene.h"
#include "fuzz/meshcheck.h"
#include "interchange/fbxkit.h"
#include "interchange/filmimp.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {
QilI* gScene = nullptr;

void Walk(FbxNode* node, int depth) {
  if (depth > 300) __builtin_trap();  // the importer cuts deeper trees
  node->EvaluateGlobalTransform(FbxTime(0));
  node->EvaluateGlobalTransform(FbxTime(FbxTime::kTicksPerSecond));
  for (int k = 0; k < node->GetChildCount(); ++k) Walk(node->GetChild(k), depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  gScene = fuzzinput::NewQuietScene();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".fbx");
  bool overCap = false;
  {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxImporter* importer = FbxImporter::Create(manager, "");
    importer->memoryCap = size_t(64) << 20;
    const bool read = importer->Initialize(path);
    // The program's own imports allow 2 GB: a small file that unpacks to
    // more than the cap here is a legal file that would take them seconds
    // to read, so the cap's refusal is all this input tries.
    const char* why = importer->GetStatus().GetErrorString();
    overCap = !read && (std::strstr(why, "more memory than allowed") || std::strstr(why, "too large"));
    if (read && importer->Import(scene)) Walk(scene->GetRootNode(), 0);
    manager->Destroy();
  }
  if (overCap) return 0;
  {
    // Everything the import reads, skins and caches included, into a scene
    // of its own.
    QilI* scene = fuzzinput::NewQuietScene();
    ImportFbx(scene, path, "$127;wrr$4;k");
    delete scene;
  }
  int row = -1;
  if (ImportFbxMesh(gScene, path, &row) && row >= 0) {
    fuzzinput::CheckMeshRow(gScene, row);
    gScene->Delete(1, A_MESH, row);
  }
  return 0;
}
