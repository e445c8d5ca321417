// "Convert to Mesh": trackers become vertices at their 3-D positions, each
// linked to its tracker, in the edit mesh or in a new "TrkMesh%02d" mesh.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "mesh/data/meshgeom.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

bool MeshNamed(QilI* scene, const char* name) {
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m) {
    if (scene->GetSafeType(A_MESH, m, MeshF::Name) != DT_STR) continue;
    Str s;
    scene->GetString(&s, A_MESH, m, MeshF::Name);
    if (std::strcmp(s.Text(), name) == 0) return true;
  }
  return false;
}

}  // namespace

std::string PerspTrackerMeshName(QilI* scene) {
  char name[64];
  for (int k = 1;; ++k) {
    std::snprintf(name, sizeof name, "TrkMesh%02d", k);
    if (!MeshNamed(scene, name)) return name;
  }
}

int PerspNewTrackerMesh(QilI* scene) {
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (!ops.createMesh) return -1;
  const std::string name = PerspTrackerMeshName(scene);
  const int m = ops.createMesh(scene);
  if (m < 0) return -1;
  scene->SetString(name.c_str(), A_MESH, m, MeshF::Name);
  scene->SetString("TrackerMesh", A_MESH, m, MeshF::Kind);
  scene->SetInt(1, A_MESH, m, MeshF::BackFace);
  scene->SetInt(static_cast<int>(PerspClockNow() & 0xFFFFFF), A_MESH, m, MeshF::Color);
  const int active = scene->activeObject.row;
  const bool moving = active >= 0 && active < scene->GetSafeCount(A_OBJ) &&
                      scene->GetSafeType(A_OBJ, active, ObjF::Host) == DT_INT &&
                      scene->GetInt(A_OBJ, active, ObjF::Host) != active;
  if (ops.setParent) ops.setParent(scene, m, moving ? active : -1);
  return m;
}

int Perspect::ConvertTrackersToMesh() {
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (!ops.createMesh || !ops.setVertexWorldPos) return -1;
  const int frame = ViewFrame();
  int m = EditMesh();
  const bool intoEdit = m >= 0;
  if (!intoEdit && (m = PerspNewTrackerMesh(scene)) < 0) return -1;
  std::vector<int> trackers;
  for (int i = 0, n = scene->SelectedCount(); i < n; ++i) trackers.push_back(scene->GetSelected(i));
  if (trackers.empty()) {
    const int active = scene->activeObject.row;
    for (int i = 0, n = scene->GetSafeCount(A_OBJ, active, ObjF::Trackers); i < n; ++i)
      trackers.push_back(scene->GetInt(A_OBJ, active, ObjF::Trackers, i));
  }
  if (intoEdit) {
    if (ops.clearVertexSelection) ops.clearVertexSelection(scene, m);
    if (ops.clearFaceSelection) ops.clearFaceSelection(scene, m);
  }
  // Vertex b + i stays the i-th tracker's, so a tracker with neither a
  // solved nor a seed position still gets one: at the centre of those that
  // have one (the world origin when none has), among the others where it
  // stretches the mesh least, until a solve gives the link a place.
  std::vector<Vector> at(trackers.size());
  std::vector<bool> placed(trackers.size());
  Vector centre{0, 0, 0};
  int placedCount = 0;
  for (size_t i = 0; i < trackers.size(); ++i) {
    double p[3];
    placed[i] = PerspTrackerPoint(scene, trackers[i], frame, p);
    if (!placed[i]) continue;
    at[i] = Vector{p[0], p[1], p[2]};
    centre = Vector{centre.x + p[0], centre.y + p[1], centre.z + p[2]};
    ++placedCount;
  }
  if (placedCount > 0)
    centre = Vector{centre.x / placedCount, centre.y / placedCount, centre.z / placedCount};
  int next = scene->GetSafeCount(A_MESH, m, MeshF::Vertices);
  for (size_t i = 0; i < trackers.size(); ++i) {
    const int t = trackers[i];
    if (!ops.setVertexWorldPos(scene, m, next, placed[i] ? at[i] : centre, frame)) continue;
    if (ops.linkVertexToTracker) ops.linkVertexToTracker(scene, m, next, t);
    if (intoEdit && ops.setVertexSelected) ops.setVertexSelected(scene, m, next, true);
    ++next;
  }
  UpdateMeshBoundingBox(scene, m);
  scene->SetInt(m, A_SCENE, ScnF::EditMesh);
  DropMeshGLData(m);
  return m;
}
