/*
 * Appends rows to the scene's mesh table with default fields and keeps the values derived from a
 * mesh's lists in step with them. A new row starts with empty geometry and zero bounds; the two
 * bounds functions do not run by themselves, so a caller that writes vertices or texture
 * coordinates must call them afterwards. All state lives in the scene, addressed by row and field,
 * and nothing is cached here.
 */
#include "mesh/meshgeom_standin.h"

#include <ctime>

#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/meshlists.h"
#include "scene/qili.h"
#include "scene/scene.h"
#include "scene/sceneupgrade.h"
#include "scene/sceneaxs.h"
#include "scene/uid.h"

namespace {

const Vector kZeroVector{0, 0, 0};
const Point kZeroPoint{0, 0};
}  // namespace

// Replaces each list named in the shared table by a new one of that entry's type, default and
// length. The stored bounds are not touched.
void ClearMeshGeometry(Scene* scene, int mesh) {
  for (const MeshGeometryList& g : kMeshGeometryLists)
    scene->NewList(g.type, g.def, g.len, A_MESH, mesh, g.field);
}

int CreateMeshRow(QilI* scene) {
  // The count before the insertion is the new row's index, and it is also the value returned.
  const int row = scene->GetCount(A_MESH);
  scene->NewNodeTab(A_MESH, row);
  scene->SetString("", A_MESH, row, MeshF::Name);
  scene->SetInt(-1, A_MESH, row, MeshF::Parent);
  scene->SetInt(1, A_MESH, row, MeshF::Show);
  const Vector one{1, 1, 1};
  scene->Set(DT_VECTOR, &one, sizeof one, A_MESH, row, MeshF::Scale);
  scene->SetInt(0, A_MESH, row, MeshF::BackFace);
  scene->SetInt(0, A_MESH, row, MeshF::InvertNormals);
  scene->SetInt(0, A_MESH, row, MeshF::Color);
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  scene->Set(DT_TRANSFORM, &identity, sizeof identity, A_MESH, row, MeshF::Xform);
  // Relies on the table's first two entries being the vertex and face lists; reordering the table
  // would create other fields here.
  for (int i = 0; i < 2; i++) {
    const MeshGeometryList& g = kMeshGeometryLists[i];  // vertices, faces
    scene->NewList(g.type, g.def, g.len, A_MESH, row, g.field);
  }
  scene->Set(DT_VECTOR, &kZeroVector, sizeof kZeroVector, A_MESH, row, MeshF::BoxLow);
  scene->Set(DT_VECTOR, &kZeroVector, sizeof kZeroVector, A_MESH, row, MeshF::BoxHigh);
  scene->SetString("Custom", A_MESH, row, MeshF::Kind);
  // The fields after the kind, as an older file's row gets them; a row
  // already in the current form is left alone.
  UpgradeMeshRows(scene, SceneFileVersion{});
  // Runs after the upgrade and goes through the whole table, so the vertex and face lists made
  // above are set up again along with the remaining ones.
  ClearMeshGeometry(scene, row);
  scene->Set(DT_POINT, &kZeroPoint, sizeof kZeroPoint, A_MESH, row, MeshF::TexLow);
  scene->Set(DT_POINT, &kZeroPoint, sizeof kZeroPoint, A_MESH, row, MeshF::TexHigh);
  scene->SetInt(0, A_MESH, row, MeshF::Shadow);
  scene->SetString("", A_MESH, row, MeshF::ImportFile);
  scene->SetString("", A_MESH, row, MeshF::ImportTime);
  // An id already present as a DT_LONG is kept; a time stamp is written only when the field does
  // not yet hold one.
  if (scene->GetSafeType(A_MESH, row, MeshF::UniqueId) != DT_LONG) {
    const int64_t uid = CurrentTimeStamp();
    scene->Set(DT_LONG, &uid, sizeof uid, A_MESH, row, MeshF::UniqueId);
  }
  scene->SetString("", A_MESH, row, MeshF::DedupeFile);
  scene->SetInt(0, A_MESH, row, MeshF::DedupeState);
  return row;
}

// A null path is stored as an empty string. A null time means the current time, while an empty
// time string is stored as given.
void SetMeshImportFile(Scene* scene, int mesh, const char* path, const char* time) {
  scene->SetString(path ? path : "", A_MESH, mesh, MeshF::ImportFile);
  // Declared outside the if because time may point into its text until the last SetString.
  Str now;
  if (!time) {
    FormatSceneDate(static_cast<int64_t>(std::time(nullptr)), &now);
    time = now.Text();
  }
  scene->SetString(time, A_MESH, mesh, MeshF::ImportTime);
}

// Works on stored coordinates, without the row's scale or transform. A mesh without vertices
// returns early and keeps the box it had.
void UpdateMeshBoundingBox(Scene* scene, int mesh) {
  const int n = scene->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  if (n <= 0) return;
  Vector lo, hi;
  scene->Get(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::Vertices, 0);
  // Starting both corners from the first vertex, not from zero, keeps the origin out of the box:
  // (2,5,1) and (4,3,1) give (2,3,1) to (4,5,1).
  hi = lo;
  for (int i = 1; i < n; i++) {
    Vector v;
    scene->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    if (v.x < lo.x) lo.x = v.x;
    if (v.y < lo.y) lo.y = v.y;
    if (v.z < lo.z) lo.z = v.z;
    if (v.x > hi.x) hi.x = v.x;
    if (v.y > hi.y) hi.y = v.y;
    if (v.z > hi.z) hi.z = v.z;
  }
  scene->Set(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
  scene->Set(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
}

// The same scan in two dimensions. Coordinates are not wrapped or clamped, so x values of 0.25 and
// 1.5 give bounds of 0.25 to 1.5; an empty list leaves the old bounds.
void UpdateMeshTexCoordBounds(Scene* scene, int mesh) {
  const int n = scene->GetSafeCount(A_MESH, mesh, MeshF::TexCoords);
  if (n <= 0) return;
  Point lo, hi;
  scene->Get(DT_POINT, &lo, sizeof lo, A_MESH, mesh, MeshF::TexCoords, 0);
  hi = lo;
  for (int i = 1; i < n; i++) {
    Point p;
    scene->Get(DT_POINT, &p, sizeof p, A_MESH, mesh, MeshF::TexCoords, i);
    if (p.x < lo.x) lo.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
  }
  scene->Set(DT_POINT, &lo, sizeof lo, A_MESH, mesh, MeshF::TexLow);
  scene->Set(DT_POINT, &hi, sizeof hi, A_MESH, mesh, MeshF::TexHigh);
}

int ImportDXFMesh(QilI*, const char*, int*) { return 0; }
int ImportOBJMesh(QilI*, const char*, int*, int) { return 0; }
int ImportLidarPoints(QilI*, const char*, int*) { return 0; }
