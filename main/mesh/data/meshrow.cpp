/*
 * Creates, copies and deletes mesh rows, and reads and writes their parent, transforms, texture
 * settings and illumination. A mesh is known by its row number, so deleting one shifts those
 * behind it, and the edit mesh and the selection are renumbered to match. The stored transform is
 * relative to the parent object; the world transform is worked out from it and the parent's pose
 * at a frame, and setting it does the reverse. The parent and transform setters refuse a locked
 * mesh, so code here that must get past the lock clears that field first.
 */
#include "mesh/data/meshrow.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "core/base/str.h"
#include "mesh/data/gmcache.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneaxs.h"
#include "scene/types/uid.h"
#include "tracker/access/trackeraxs.h"

namespace {

// The 3x3 part row by row, then the translation in entries 9 to 11.
const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

void SetVector(QilI* s, int mesh, int field, double x, double y, double z) {
  const Vector v{x, y, z};
  s->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, field);
}
void SetPoint(QilI* s, int mesh, int field, double x, double y) {
  const Point p{x, y};
  s->Set(DT_POINT, &p, sizeof p, A_MESH, mesh, field);
}
void SetLong(QilI* s, int mesh, int field, int64_t v) { s->Set(DT_LONG, &v, sizeof v, A_MESH, mesh, field); }
void NewIntList(QilI* s, int mesh, int field, int32_t def) { s->NewList(DT_INT, &def, 4, A_MESH, mesh, field); }
void NewIllumChannel(QilI* s, int mesh, int field) {
  const GenKey def{1.0, 0, 0, -1, 1};
  s->NewList(DT_GENKEY, &def, sizeof def, A_MESH, mesh, field);
}

// Rows made before every field existed may lack these; read them as a new
// row would hold them.
int IntField(QilI* s, int mesh, int field, int fallback) {
  // The type test doubles as a test for presence, so GetInt is reached only for a field that holds
  // an integer.
  return s->GetSafeType(A_MESH, mesh, field) == DT_INT ? s->GetInt(A_MESH, mesh, field) : fallback;
}
int ParentOf(QilI* s, int mesh) { return IntField(s, mesh, MeshF::Parent, -1); }

// The parent's pose at the frame (solved path, else seed; identity when the
// path has no valid entry there).
Transform ParentPose(QilI* s, int parent, int frame) {
  OldTransformKey pose{};
  s->GetObjPose(ObjRef{parent}, frame, &pose, kPathSolvedElseSeed);
  return pose.xform;
}

// True means the alert has been raised and the caller must return before writing anything.
bool RefusedLocked(QilI* s, int mesh) {
  if (!IsMeshLocked(s, mesh)) return false;
  LockedItemAlert(s);
  return true;
}

// The name without a trailing "_<digits>" (a name of digits only, or with
// digits after another character, stays whole).
void CloneBaseName(const Str& name, Str* base) {
  int i = name.Len();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  // "Box_12" gives "Box", while "Box12" and "12" stay whole. A bare trailing underscore goes too,
  // as no digit is required: "Box_" also gives "Box".
  if (i > 0 && name[i - 1] == '_') {
    base->SetMid(name, 0, i - 1);
    return;
  }
  base->Set(name.Text());
}

// Renumbers a list of ascending mesh rows after `row` was deleted.
void RenumberSelectedMeshes(QilI* s, int row) {
  // Going backwards keeps a deletion from moving entries not yet visited. With 1, 3, 5 selected
  // and row 3 deleted, 5 becomes 4, the 3 goes, and 1, 4 remain.
  for (int i = s->GetSafeCount(A_SCENE, ScnF::MultiSelection) - 1; i >= 0; --i) {
    const int m = s->GetInt(A_SCENE, ScnF::MultiSelection, i);
    if (m == row) s->Delete(1, A_SCENE, ScnF::MultiSelection, i);
    else if (m > row) s->SetInt(m - 1, A_SCENE, ScnF::MultiSelection, i);
  }
}

uint8_t ChannelByte(double c) {
  // Illumination above 1 clamps rather than wrapping to a dark colour.
  const double v = std::nearbyint(255.0 * c);  // the process rounds half to even
  // The negated test also sends NaN to 0. For values in range, 0.5 gives 127.5, which rounds to
  // the even 128.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

int CreateMesh(QilI* s) {
  // The row is added at the end, so the row numbers of existing meshes stay valid.
  const int row = s->GetCount(A_MESH);
  s->NewNodeTab(A_MESH, row);
  const int64_t uid = CurrentTimeStamp();
  s->SetString("Unknown", A_MESH, row, MeshF::Name);
  s->SetInt(-1, A_MESH, row, MeshF::Parent);
  s->SetInt(1, A_MESH, row, MeshF::Show);
  SetVector(s, row, MeshF::Scale, 1, 1, 1);
  s->SetInt(0, A_MESH, row, MeshF::BackFace);
  s->SetInt(0, A_MESH, row, MeshF::InvertNormals);
  s->SetInt(0xFF00FF, A_MESH, row, MeshF::Color);
  s->Set(DT_TRANSFORM, &kIdentity, sizeof kIdentity, A_MESH, row, MeshF::Xform);
  const Vector zero{0, 0, 0}, up{0, 0, 1};
  const Point zeroPt{0, 0};
  // Minus one is no valid vertex index, so a face entry that was never filled in can be told from
  // a real one.
  const Face noFace{0, {-1, -1, -1}};
  s->NewList(DT_VECTOR, &zero, sizeof zero, A_MESH, row, MeshF::Vertices);
  s->NewList(DT_FACE, &noFace, sizeof noFace, A_MESH, row, MeshF::Faces);
  SetVector(s, row, MeshF::BoxLow, 0, 0, 0);
  SetVector(s, row, MeshF::BoxHigh, 0, 0, 0);
  s->SetString("Custom", A_MESH, row, MeshF::Kind);
  s->NewList(DT_VECTOR, &up, sizeof up, A_MESH, row, MeshF::Normals);
  s->NewList(DT_POINT, &zeroPt, sizeof zeroPt, A_MESH, row, MeshF::TexCoords);
  SetPoint(s, row, MeshF::TexLow, 0, 0);
  SetPoint(s, row, MeshF::TexHigh, 0, 0);
  NewIntList(s, row, MeshF::SelVertices, -1);
  NewIntList(s, row, MeshF::VertexFlags, 0);
  NewIntList(s, row, MeshF::SelFaces, -1);
  NewIntList(s, row, MeshF::FaceFlags, 0);
  s->SetInt(-1, A_MESH, row, MeshF::TexObject);
  s->SetInt(-1, A_MESH, row, MeshF::TexFrame);
  s->SetInt(0, A_MESH, row, MeshF::Shadow);
  s->SetString("", A_MESH, row, MeshF::ImportFile);
  s->SetString("", A_MESH, row, MeshF::ImportTime);
  s->SetDouble(1.0, A_MESH, row, MeshF::Opacity);
  const VertexTrackerLink noLink{-1, -1, -1};
  s->NewList(DT_VTXTRKLINK, &noLink, sizeof noLink, A_MESH, row, MeshF::TrackerLinks);
  const StrokeHeader noStroke{};
  s->NewList(DT_STROKEHDR, &noStroke, sizeof noStroke, A_MESH, row, MeshF::StrokeHeaders);
  s->NewList(DT_POINT, &zeroPt, sizeof zeroPt, A_MESH, row, MeshF::StrokePoints);
  s->SetInt(-1, A_MESH, row, MeshF::PrimType);
  SetVector(s, row, MeshF::Divisions, 5, 5, 5);
  s->SetInt(0, A_MESH, row, MeshF::IsFar);
  TripleLink noTriple;
  // Sets every byte, padding included, so that signed integer members read as -1.
  std::memset(&noTriple, 0xFF, sizeof noTriple);
  s->NewList(DT_TRIPLELINK, &noTriple, sizeof noTriple, A_MESH, row, MeshF::TripleLinks);
  s->NewNodeTab(A_MESH, row, MeshF::Attributes);
  SetLong(s, row, MeshF::UniqueId, uid);
  // The value is above the largest int32_t, so the cast is needed to keep its bit pattern in a
  // signed entry.
  NewIntList(s, row, MeshF::VertexColors, static_cast<int32_t>(0xFF000000u));
  s->SetInt(0, A_MESH, row, MeshF::ShowVertices);
  SetLong(s, row, MeshF::PinShot, 0);
  s->SetInt(-1, A_MESH, row, MeshF::PinFrame);
  s->SetInt(3, A_MESH, row, MeshF::PinFlags);
  s->NewList(DT_VECTOR, &zero, sizeof zero, A_MESH, row, MeshF::PinVertices);
  s->NewList(DT_POINT, &zeroPt, sizeof zeroPt, A_MESH, row, MeshF::PinImage);
  s->SetInt(0, A_MESH, row, MeshF::Lock);
  s->SetString("", A_MESH, row, MeshF::DedupeFile);
  s->SetInt(0, A_MESH, row, MeshF::DedupeState);
  NewIntList(s, row, MeshF::SourceVertices, -1);
  NewIntList(s, row, MeshF::SourceNormals, -1);
  NewIntList(s, row, MeshF::SourceTexCoords, -1);
  s->SetInt(0, A_MESH, row, MeshF::TexIsLit);
  s->SetInt(1, A_MESH, row, MeshF::IsExported);
  NewIllumChannel(s, row, MeshF::IllumRed);
  NewIllumChannel(s, row, MeshF::IllumGreen);
  NewIllumChannel(s, row, MeshF::IllumBlue);
  SetLong(s, row, MeshF::IllumShot, 0);
  // Without loaded preferences a fixed level stands in, so rows can be made before or without
  // them.
  s->SetDouble(TheWFPrefs ? PrefDouble(kPrefShadowLevel) : 0.75, A_MESH, row, MeshF::ShadowLevel);
  s->SetString("", A_MESH, row, MeshF::VertexCache);
  s->SetInt(1, A_MESH, row, MeshF::VertexCacheAxis);
  s->SetInt(0, A_MESH, row, MeshF::VertexCacheOffset);
  // The texture fields are filled by the same function that resets them later, so a new mesh and a
  // reset one agree.
  SetMeshTextureDefaults(s, row, kMeshTexAll);
  return row;
}

void SetMeshTextureDefaults(QilI* s, int mesh, int groups) {
  // `groups` is a bit mask. Each group is tested by itself, so resetting one leaves the fields of
  // the others alone.
  if (groups & kMeshTexMain) {
    s->SetString("", A_MESH, mesh, MeshF::TextureFile);
    s->SetInt(0, A_MESH, mesh, MeshF::TexFlip);
    s->SetInt(0, A_MESH, mesh, MeshF::TextureMode);
    s->SetInt(2, A_MESH, mesh, MeshF::TexWantAlpha);
    s->SetInt(0, A_MESH, mesh, MeshF::TexIgnoreGarbage);
    s->SetInt(0, A_MESH, mesh, MeshF::TexBlockingMode);
    s->SetInt(1024, A_MESH, mesh, MeshF::TexXRes);
    s->SetInt(1024, A_MESH, mesh, MeshF::TexYRes);
    s->SetInt(0, A_MESH, mesh, MeshF::TexFormat);
    s->SetInt(1, A_MESH, mesh, MeshF::TexFilter);
    s->SetInt(-1, A_MESH, mesh, MeshF::TexShot);
    s->SetString("", A_MESH, mesh, MeshF::TexCompression);
    Vector tweak{0, 0, 0};
    // The scene's own adjustment is taken over when it has one of the right type; otherwise the
    // zeros above are stored.
    if (s->GetSafeType(A_SCENE, ScnF::TexAlphaAdjust) == DT_VECTOR)
      s->Get(DT_VECTOR, &tweak, sizeof tweak, A_SCENE, ScnF::TexAlphaAdjust);
    s->Set(DT_VECTOR, &tweak, sizeof tweak, A_MESH, mesh, MeshF::TexAlphaAdjust);
    s->Set(DT_TEXTURE, nullptr, 0, A_MESH, mesh, MeshF::TexImage);
    s->Set(DT_TEXALPHA, nullptr, 0, A_MESH, mesh, MeshF::TexAlpha);
    const uint32_t off = 0xFFFFFFFFu, onFromZero = kEnableOn;
    s->NewList(DT_ENABLE, &off, 4, A_MESH, mesh, MeshF::TexEnable);
    // The list must exist before its entry 0 can be switched on; its default is the off value.
    s->Set(DT_ENABLE, &onFromZero, 4, A_MESH, mesh, MeshF::TexEnable, 0);
  }
  if (groups & kMeshTexTilt) s->SetDouble(0.1, A_MESH, mesh, MeshF::TiltLimit);
  if (groups & kMeshTexCompact) s->Set(DT_TEXTURE, nullptr, 0, A_MESH, mesh, MeshF::TexCompact);
}

bool MeshNameExists(QilI* s, const char* name) {
  Str other;
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m) {
    if (s->GetSafeType(A_MESH, m, MeshF::Name) != DT_STR) continue;
    s->GetString(&other, A_MESH, m, MeshF::Name);
    // The comparison is exact, so names that differ only in case count as different.
    if (std::strcmp(other.Text(), name) == 0) return true;
  }
  return false;
}

int CloneMesh(QilI* s, int src) {
  const int row = s->GetCount(A_MESH);
  // The copy brings everything along, including what must not be shared: the unique id, the parent
  // and the name are replaced below.
  s->PutNode(s->GetNode(A_MESH, src)->Clone(), A_MESH, row);
  SetLong(s, row, MeshF::UniqueId, CurrentTimeStamp());
  // Cleared directly, not through SetMeshParent, which would take the copied parent for an old one
  // and try to remove this row from it, though it was never added there.
  s->SetInt(-1, A_MESH, row, MeshF::Parent);
  const int parent = ParentOf(s, src);
  if (parent >= 0) {
    const int lock = IntField(s, row, MeshF::Lock, 0);
    // A copy of a locked mesh is locked too, and SetMeshParent would refuse it with an alert. The
    // lock is lifted for the call and then put back.
    s->SetInt(0, A_MESH, row, MeshF::Lock);
    SetMeshParent(s, row, parent);
    s->SetInt(lock, A_MESH, row, MeshF::Lock);
  }
  Str name, base, candidate;
  if (s->GetSafeType(A_MESH, src, MeshF::Name) == DT_STR) s->GetString(&name, A_MESH, src, MeshF::Name);
  CloneBaseName(name, &base);
  // Counting starts at 1 whatever number the source had: a copy of "Box_3" becomes "Box_1" if that
  // is free. The new row still carries the source's name here, so that name counts as taken.
  for (int k = 1;; ++k) {
    candidate.Printf("%s_%d", base.Text(), k);
    if (!MeshNameExists(s, candidate.Text())) break;
  }
  s->SetString(candidate.Text(), A_MESH, row, MeshF::Name);
  return row;
}

void DeleteMesh(QilI* s, int mesh) {
  // Unlocking comes first, or SetMeshParent would refuse and the parent would keep a reference to
  // a row that is about to go.
  s->SetInt(0, A_MESH, mesh, MeshF::Lock);
  SetMeshParent(s, mesh, -1);
  s->Delete(1, A_MESH, mesh);
  RemoveMeshCacheRow(s, mesh);
  const int edit = s->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? s->GetInt(A_SCENE, ScnF::EditMesh) : -1;
  // With mesh 5 being edited, deleting 2 makes it 4 and deleting 5 itself leaves -1; deleting a
  // later row changes nothing.
  if (edit >= 0 && edit >= mesh) s->SetInt(edit == mesh ? -1 : edit - 1, A_SCENE, ScnF::EditMesh);
  RenumberSelectedMeshes(s, mesh);
}

void DeleteSelectedMeshes(QilI* s) {
  const int n = s->GetSafeCount(A_SCENE, ScnF::MultiSelection);
  Tab<int> rows;
  // The rows are copied out because the selection is emptied before the deletions, and DeleteMesh
  // edits that list as well.
  for (int i = 0; i < n; ++i) rows.Add(s->GetInt(A_SCENE, ScnF::MultiSelection, i));
  ++SelectionSerial;
  if (n > 0) s->Delete(n, A_SCENE, ScnF::MultiSelection, 0);
  // The list is ascending, so this deletes the highest row first and the remaining numbers stay
  // right. With 2 and 5 selected, deleting 2 first would make 5 mean the former row 6.
  for (int i = rows.Count() - 1; i >= 0; --i) DeleteMesh(s, rows[i]);
}

bool IsMeshLocked(QilI* s, int mesh) { return IntField(s, mesh, MeshF::Lock, 0) != 0; }

// Only the link changes, not the stored transform, so the mesh generally moves in the world. To
// keep its place, read the world transform before this call and set it again afterwards.
void SetMeshParent(QilI* s, int mesh, int object) {
  if (RefusedLocked(s, mesh)) return;
  const int old = ParentOf(s, mesh);
  // The old object gives up the mesh before the new one takes it, which also leaves a single entry
  // when both are the same. A negative object just detaches.
  if (old >= 0) s->RemoveParentedMesh(ObjRef{old}, mesh);
  if (object >= 0) s->AddParentedMesh(ObjRef{object}, mesh);
  s->SetInt(object, A_MESH, mesh, MeshF::Parent);
}

void GetMeshWorldTransform(QilI* s, int mesh, int frame, Transform* out) {
  Transform local = kIdentity;
  if (s->GetSafeType(A_MESH, mesh, MeshF::Xform) == DT_TRANSFORM)
    s->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
  const int parent = ParentOf(s, mesh);
  if (parent < 0) {
    *out = local;
    return;
  }
  const Transform pose = ParentPose(s, parent, frame);
  // Such a mesh follows the parent's position but not its rotation or scale. With local x = 100
  // and a parent at x = 5, it lies at 105 however the parent is turned.
  if (IntField(s, mesh, MeshF::IsFar, 0)) {
    *out = local;
    for (int k = 9; k < 12; ++k) out->m[k] += pose.m[k];
    return;
  }
  // Local first, then the parent's pose; the setter below relies on this order.
  XformMul(out, &local, &pose);
}

void SetMeshWorldTransform(QilI* s, int mesh, int frame, const Transform& world) {
  if (RefusedLocked(s, mesh)) return;
  Transform local = world;
  const int parent = ParentOf(s, mesh);
  if (parent >= 0) {
    // One local transform is stored for all frames, so under a moving parent the requested world
    // transform holds at this frame only.
    const Transform pose = ParentPose(s, parent, frame);
    if (IntField(s, mesh, MeshF::IsFar, 0)) {
      for (int k = 9; k < 12; ++k) local.m[k] -= pose.m[k];
    } else {
      Transform inverse;
      XformInvert(&inverse, &pose);
      // Multiplying by the inverse on the right makes local times pose give `world` again in
      // GetMeshWorldTransform.
      XformMul(&local, &world, &inverse);
    }
  }
  s->Set(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
}

void SetMeshLocalTransform(QilI* s, int mesh, const Transform& local) {
  if (RefusedLocked(s, mesh)) return;
  s->Set(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
}

void SetMeshScale(QilI* s, int mesh, const double scale[3]) {
  if (RefusedLocked(s, mesh)) return;
  SetVector(s, mesh, MeshF::Scale, scale[0], scale[1], scale[2]);
}

// The stored transform is not converted. It is merely read by the other rule from now on, so a
// parented mesh may change its place in the world.
void SetMeshPositionOnlyParenting(QilI* s, int mesh, int on) {
  if (RefusedLocked(s, mesh)) return;
  s->SetInt(on, A_MESH, mesh, MeshF::IsFar);
}

void GetMeshImportFile(QilI* s, int mesh, Str* file, Str* stamp) {
  s->GetString(file, A_MESH, mesh, MeshF::ImportFile);
  s->GetString(stamp, A_MESH, mesh, MeshF::ImportTime);
}

void SetMeshImportFile(QilI* s, int mesh, const char* file, const char* stamp) {
  s->SetString(file ? file : "", A_MESH, mesh, MeshF::ImportFile);
  // Declared outside the branch because `stamp` may point into its text until SetString below has
  // used it.
  Str now;
  if (!stamp) {
    FormatSceneDate(static_cast<int64_t>(std::time(nullptr)), &now);
    stamp = now.Text();
  }
  s->SetString(stamp, A_MESH, mesh, MeshF::ImportTime);
}

void SetMeshTextureFileName(QilI* s, int mesh, const char* text) {
  s->SetString(text, A_MESH, mesh, MeshF::TextureFile);
}
void SetMeshTextureCompression(QilI* s, int mesh, const char* text) {
  s->SetString(text, A_MESH, mesh, MeshF::TexCompression);
}

namespace {
// The order matches rgb[0..2], so one index serves both the channel and the colour component.
constexpr int kIllumFields[3] = {MeshF::IllumRed, MeshF::IllumGreen, MeshF::IllumBlue};
}

void GetMeshIllumination(QilI* s, int mesh, int frame, double rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_MESH, mesh, kIllumFields[c]);
    const double v = chan.Eval1(frame);
    // Negative values are cut to 0, but values above 1 pass through; clamping those is left to
    // ChannelByte.
    rgb[c] = v < 0 ? 0 : v;
  }
}

void SetMeshIllumination(QilI* s, int mesh, int frame, const double rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_MESH, mesh, kIllumFields[c]);
    chan.SetKey1(frame, rgb[c]);
  }
}

// Keys in a single channel are enough to count as illuminated.
bool IsMeshIlluminated(QilI* s, int mesh) {
  for (int f : kIllumFields)
    if (s->GetSafeCount(A_MESH, mesh, f) > 0) return true;
  return false;
}

void ClearMeshIllumination(QilI* s, int mesh) {
  for (int f : kIllumFields) {
    GenKeyChan chan;
    chan.Attach(s, 1, A_MESH, mesh, f);
    chan.DeleteKeys(0, 8, 0);
  }
}

int GetMeshIlluminationShot(QilI* s, int mesh) {
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_MESH, mesh, MeshF::IllumShot);
  // The shot is kept by its unique id, so the link does not depend on the shot's row number. An id
  // of 0 means no shot.
  return id ? FindRowByRuid(s, id, A_SHOT, ShotF::UniqueId) : -1;
}

void SetMeshIlluminationShot(QilI* s, int mesh, int shot) {
  int64_t id = 0;
  // A negative shot skips the lookup and stores 0, which clears the link.
  if (shot >= 0) s->Get(DT_LONG, &id, sizeof id, A_SHOT, shot, ShotF::UniqueId);
  SetLong(s, mesh, MeshF::IllumShot, id);
}

int GetMeshDisplayColor(QilI* s, int mesh, int frame) {
  // The mesh's plain colour is used only while no illumination channel has keys.
  if (!IsMeshIlluminated(s, mesh)) return s->GetInt(A_MESH, mesh, MeshF::Color);
  double rgb[3];
  GetMeshIllumination(s, mesh, frame, rgb);
  // Red goes into the lowest byte: (1, 0.5, 0) gives 255 and 128, packed as 0x0080FF.
  return ChannelByte(rgb[0]) | ChannelByte(rgb[1]) << 8 | ChannelByte(rgb[2]) << 16;
}
