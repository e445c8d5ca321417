#include "scene/meshimport.h"

#include <climits>
#include <strings.h>

#include "scene/fields.h"
#include "scene/qbmfile.h"
#include "scene/qili.h"

namespace {
VertexCacheHook gVertexCache;
MeshImporters gImporters;

void Discard(QilI* scene, int mesh) {
  if (gVertexCache.discard) gVertexCache.discard(scene, mesh);
}
}  // namespace

void InstallVertexCacheHook(const VertexCacheHook& hook) { gVertexCache = hook; }
void InstallMeshImporters(const MeshImporters& importers) { gImporters = importers; }

void PathExtension(const char* path, Str* out) {
  out->Empty();
  Str p(path ? path : "");
  int start = p.Len() >= 2 && p[1] == ':' ? 2 : 0;
  for (int i = start; i < p.Len(); i++)
    if (p[i] == '/' || p[i] == '\\') start = i + 1;
  int dot = -1;
  for (int i = start; i < p.Len(); i++)
    if (p[i] == '.') dot = i;
  if (dot < 0) return;
  bool digits = true;
  for (int i = dot + 1; i < p.Len(); i++)
    if (p[i] < '0' || p[i] > '9') digits = false;
  if (digits) return;
  out->SetMidC(p.Text(), dot, p.Len() - dot);
}

int ImportMeshFile(QilI* scene, const char* path, int* mesh, int option) {
  Str ext;
  PathExtension(path, &ext);
  const char* e = ext.Text();
  const MeshImporters& in = gImporters;
  if (!strcasecmp(e, ".dxf")) return in.dxf ? in.dxf(scene, path, mesh) : 0;
  if (!strcasecmp(e, ".obj")) return in.obj ? in.obj(scene, path, mesh, option) : 0;
  if (!strcasecmp(e, ".fbx")) return in.fbx ? in.fbx(scene, path, mesh) : 0;
  if (!strcasecmp(e, ".qbm")) return ReadQbmFile(scene, path, mesh) ? 1 : 0;
  if (!strcasecmp(e, ".xyz") || !strcasecmp(e, ".pts")) return in.lidar ? in.lidar(scene, path, mesh) : 0;
  return 0;
}

void SetMeshVertexCache(QilI* scene, int mesh, const char* file, int axisMode, int frameOffset) {
  scene->Put(new UndoChangeVtxCache(scene, mesh, 0));
  if (file) scene->SetString(file, A_MESH, mesh, MeshF::VertexCache);
  if (axisMode >= 0) scene->SetInt(axisMode, A_MESH, mesh, MeshF::VertexCacheAxis);
  if (frameOffset != INT_MIN) scene->SetInt(frameOffset, A_MESH, mesh, MeshF::VertexCacheOffset);
  scene->Put(new UndoChangeVtxCache(scene, mesh, 1));
  Discard(scene, mesh);
}

void UndoChangeVtxCache::Undo() {
  if (phase == 0) Discard(scene, mesh);
}

void UndoChangeVtxCache::Redo() {
  if (phase == 1) Discard(scene, mesh);
}

void UndoChangeVtxCache::GetName(Str* out) { *out = "Change vertex cache"; }
