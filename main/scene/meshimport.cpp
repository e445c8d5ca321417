/*
 * Picks a reader by file extension, runs it, and keeps copies of an existing target row's lists in
 * case that reader fails. ImportMeshFile only derives the extension; the copies are made and put
 * back in ImportMeshFileOfKind. The rest changes a mesh's vertex-cache fields between two undo
 * records, so that the loaded cache is dropped on the change, on its undo and on its redo. Other
 * subsystems are reached through hooks held in file-level variables.
 */
#include "scene/meshimport.h"

#include <climits>
#include <strings.h>

#include "core/base/localefree.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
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
  // The search starts after the last separator, so a dot in a folder name does not count:
  // "a.b/mesh" has no extension.
  int dot = -1;
  for (int i = start; i < p.Len(); i++)
    if (p[i] == '.') dot = i;
  if (dot < 0) return;
  // Starts true, so a bare trailing dot counts as digits only: "mesh." and "mesh.001" give
  // nothing, "mesh.3ds" gives ".3ds".
  bool digits = true;
  for (int i = dot + 1; i < p.Len(); i++)
    if (p[i] < '0' || p[i] > '9') digits = false;
  if (digits) return;
  out->SetMidC(p.Text(), dot, p.Len() - dot);
}

namespace {

// The reader's result for the extension, 0 for one no reader takes.
int ReadByExtension(QilI* scene, const char* path, const char* e, int* mesh, int option) {
  // A reader that is not installed gives 0, an extension outside this list -1;
  // ImportMeshFileOfKind turns both into 0 for its caller.
  const MeshImporters& in = gImporters;
  if (!AsciiCaseCompare(e, ".dxf")) return in.dxf ? in.dxf(scene, path, mesh) : 0;
  if (!AsciiCaseCompare(e, ".obj")) return in.obj ? in.obj(scene, path, mesh, option) : 0;
  if (!AsciiCaseCompare(e, ".fbx")) return in.fbx ? in.fbx(scene, path, mesh) : 0;
  if (!AsciiCaseCompare(e, ".qbm")) return ReadQbmFile(scene, path, mesh) ? 1 : 0;
  if (!AsciiCaseCompare(e, ".xyz") || !AsciiCaseCompare(e, ".pts")) return in.lidar ? in.lidar(scene, path, mesh) : 0;
  return -1;
}

// What a reader clears in its target row before reading.
constexpr int kKeptFields[] = {MeshF::Vertices,     MeshF::Faces,          MeshF::Normals,        MeshF::TexCoords,
                               MeshF::VertexColors, MeshF::SourceVertices, MeshF::SourceNormals,  MeshF::SourceTexCoords,
                               MeshF::SelVertices,  MeshF::VertexFlags,    MeshF::SelFaces,       MeshF::FaceFlags,
                               MeshF::BoxLow,       MeshF::BoxHigh};

}  // namespace

int ImportMeshFile(QilI* scene, const char* path, int* mesh, int option) {
  Str ext;
  PathExtension(path, &ext);
  return ImportMeshFileOfKind(scene, path, ext.Text(), mesh, option);
}

int ImportMeshFileOfKind(QilI* scene, const char* path, const char* extension, int* mesh, int option) {
  // Read before the import because the reader may change *mesh; the copies must go back to the row
  // they came from.
  const int target = mesh ? *mesh : -1;
  if (target < 0 || target >= scene->GetSafeCount(A_MESH)) {
    const int r = ReadByExtension(scene, path, extension, mesh, option);
    return r < 0 ? 0 : r;
  }
  // A reader that fails half way has already cleared the row: copies of
  // what it clears go back then.
  NodeHdr* kept[sizeof kKeptFields / sizeof kKeptFields[0]] = {};
  int i = 0;
  for (int field : kKeptFields) {
    // The type is asked first so that an empty slot leaves a null entry, which the loop after the
    // import skips.
    NodeHdr* node = scene->GetSafeType(A_MESH, target, field) != DT_NUL ? scene->GetNode(A_MESH, target, field) : nullptr;
    kept[i++] = node ? node->Clone() : nullptr;
  }
  const int r = ReadByExtension(scene, path, extension, mesh, option);
  i = 0;
  for (int field : kKeptFields) {
    NodeHdr* node = kept[i++];
    if (!node) continue;
    // Each copy ends in one place: handed to PutNode after a failure, or deleted. The row count is
    // checked again because the reader may have changed the table.
    if (r <= 0 && target < scene->GetSafeCount(A_MESH)) scene->PutNode(node, A_MESH, target, field);
    else delete node;
  }
  return r < 0 ? 0 : r;
}

void SetMeshVertexCache(QilI* scene, int mesh, const char* file, int axisMode, int frameOffset) {
  // The two records enclose the field changes. Undo runs backwards and reaches phase 0 once the
  // old values are back; redo runs forwards and reaches phase 1 once the new ones are set.
  // Dropping the cache at the other end would let it be reloaded from the wrong file.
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
