// Mesh rows (table 4, fields in scene/types/fields.h MeshF): making, copying,
// deleting and parenting them, their transforms, import file, texture
// defaults, illumination and display colour.
//
// A mesh is passed as its row. Every write goes through the path interface
// and belongs to the caller's open hold; nothing here opens one. A row,
// field or element outside the table is a programming error and asserts in
// the database. Rows move down when an earlier row is deleted; keep a mesh
// across changes by its unique id (field 53).
//
// The transform operations and SetMeshParent refuse a locked mesh (field 61
// non-zero): nothing changes and LockedItemAlert (scene/sceneaxs.h) reports
// it. Geometry, texture, illumination and name writes ignore the lock.
#pragma once

#include <cstdint>

#include "core/transform.h"
#include "scene/types/datatypes.h"

class QilI;
class Str;

// Groups of SetMeshTextureDefaults.
enum : int {
  kMeshTexMain = 1,      // fields 27-40, 42 (the scene's alpha adjustment), 36 and 43 emptied, 35 on from 0
  kMeshTexTilt = 2,      // field 47 = 0.1
  kMeshTexCompact = 4,   // field 76 emptied
  kMeshTexAll = 7,
};

// Appends a row with every one of the 78 fields at its default (slot 41
// stays empty) and a new unique id; its row. Not parented, selected or
// locked.
int CreateMesh(QilI* scene);
void SetMeshTextureDefaults(QilI* scene, int mesh, int groups);
// A deep copy of the row appended at the end with a new unique id, the
// original's parent (joining its child-mesh list whatever the lock) and the
// first free name "<base>_<n>", base being the name without a trailing
// "_<digits>"; its row.
int CloneMesh(QilI* scene, int mesh);
// Whether some mesh is called exactly `name`.
bool MeshNameExists(QilI* scene, const char* name);

// Deletes the row whatever its lock: it leaves its parent's child-mesh list;
// the edited mesh (scene field 12) and the selected meshes (field 63) are
// renumbered; the mesh's drawing cache goes.
void DeleteMesh(QilI* scene, int mesh);
// Deletes every selected mesh, highest row first; the selection ends empty.
void DeleteSelectedMeshes(QilI* scene);

// The parent camera or moving object (row of table 3, -1 none): the mesh's
// unique id leaves the old parent's ascending child-mesh list and joins the
// new one's. The local transform is kept. Refused when locked.
void SetMeshParent(QilI* scene, int mesh, int object);
// Mesh to world at the frame: the local transform, then the parent's pose
// (solved path, else seed path); with position-only parenting (field 50)
// only the parent's translation is added.
void GetMeshWorldTransform(QilI* scene, int mesh, int frame, Transform* out);
// Stores the local transform that gives `world` at the frame (a singular
// parent pose gives a zero matrix). Refused when locked.
void SetMeshWorldTransform(QilI* scene, int mesh, int frame, const Transform& world);
// Each stores its field as given; each refused when locked. A scale change
// rebuilds the mesh's drawing cache on its next use.
void SetMeshLocalTransform(QilI* scene, int mesh, const Transform& local);
void SetMeshScale(QilI* scene, int mesh, const double scale[3]);
void SetMeshPositionOnlyParenting(QilI* scene, int mesh, int on);
bool IsMeshLocked(QilI* scene, int mesh);

// Fields 24 and 25. A null stamp writes now as the local time then UTC:
// "2025-04-15T12:20:16 (2025-04-15T10:20:16GMT)".
void GetMeshImportFile(QilI* scene, int mesh, Str* file, Str* stamp);
void SetMeshImportFile(QilI* scene, int mesh, const char* file, const char* stamp);
void SetMeshTextureFileName(QilI* scene, int mesh, const char* text);
void SetMeshTextureCompression(QilI* scene, int mesh, const char* text);

// Illumination channels (fields 69-71) at a frame, each at least 0; a
// channel without keys gives its default, 1.
void GetMeshIllumination(QilI* scene, int mesh, int frame, double rgb[3]);
void SetMeshIllumination(QilI* scene, int mesh, int frame, const double rgb[3]);
bool IsMeshIlluminated(QilI* scene, int mesh);
void ClearMeshIllumination(QilI* scene, int mesh);
// The shot row whose unique id is field 72, -1 none; a negative shot stores 0.
int GetMeshIlluminationShot(QilI* scene, int mesh);
void SetMeshIlluminationShot(QilI* scene, int mesh, int shot);
// 0x00BBGGRR: the mesh colour (field 6) while no channel has a key, else
// the illumination at the frame, each channel round(255 c) (half to even),
// clamped to 0 .. 255.
int GetMeshDisplayColor(QilI* scene, int mesh, int frame);
