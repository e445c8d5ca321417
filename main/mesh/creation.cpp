#include "mesh/creation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/analyticsfields.h"
#include "core/random.h"
#include "core/base/str.h"
#include "core/transform.h"
#include "curves/access/flexthing.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshbuiltin.h"
#include "mesh/meshcustom.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshprim.h"
#include "mesh/data/meshrow.h"
#include "platform/keys.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "ui/analytics.h"
#include "ui/ocreator.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

namespace {

// Client pixel where the current stage began: the button press, then each
// stage-ending release. One creation runs at a time, on the main thread.
POINT& Anchor() {
  static POINT anchor{0, 0};
  return anchor;
}

// The scene whose creation is in progress (its hold is the creation's), or
// null: the later calls of a gesture whose button press made nothing, or
// that reach a scene with someone else's hold open, leave it alone.
QilI*& Creating() {
  static QilI* scene = nullptr;
  return scene;
}

// Type name, back faces and shadow bits (1 catches, 2 casts) of each
// primitive and table kind.
struct KindRow {
  int kind;
  const char* name;
  int backFaces, shadow;
};
constexpr KindRow kKinds[] = {
    {kPrimBox, "Box", 0, 2},         {kPrimPyramid, "Pyramid", 0, 2},     {kPrimPlane, "Plane", 1, 1},
    {kPrimSphere, "Sphere", 0, 2},   {kPrimCylinder, "Cylinder", 0, 2},   {kPrimCone, "Cone", 0, 2},
    {kPrimGuy, "Guy", 0, 2},         {kPrimTeapot, "Teapot", 0, 2},       {kPrimMatrix, "Matrix", 0, 0},
    {kPrimDisk, "Disk", 1, 2},       {kPrimDummyCam, "DummyCam", 0, 0},   {kPrimHemisphere, "Hemisphere", 1, 0},
};

const KindRow* FindKind(int kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

// The tool's own generator, stepped once per mesh made since start-up.
ShuffledRandomState& ToolRandom() {
  static ShuffledRandomState state = [] {
    ShuffledRandomState s{};
    s.Seed(kShuffledRandomDefaultSeed);
    return s;
  }();
  return state;
}

bool IsCustomKind(QilI* s, int kind) {
  return kind >= kCustomMeshKindBase && kind - kCustomMeshKindBase < s->customMeshes.Count();
}

bool CanCreate(QilI* s, int kind) {
  return kind == kCreateHelper || kind == kCreateFlex || FindKind(kind) || IsCustomKind(s, kind);
}

bool IsRectangleKind(int kind) {
  return kind == kPrimBox || kind == kPrimPyramid || kind == kPrimPlane || kind == kPrimMatrix || kind == kPrimDisk;
}

// The active object when it is a moving object (not its own host), else -1.
int MovingActiveObject(QilI* s) {
  const int o = s->activeObject.row;
  if (o < 0 || o >= s->GetCount(A_OBJ)) return -1;
  return s->GetInt(A_OBJ, o, ObjF::Host) != o ? o : -1;
}

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// p (a row vector) carried by t's 3×3 part and translation.
Vector Apply(const Transform& t, const Vector& p) {
  const double in[3] = {p.x, p.y, p.z};
  double out[3];
  XformApplyRot(out, in, &t);
  return {out[0] + t.m[9], out[1] + t.m[10], out[2] + t.m[11]};
}

// A world point as a point of the flex's host, where its points live.
Vector FlexPoint(QilI* s, int flex, const Vector& world) {
  const Transform host = s->GetFlexHostTransform(flex, s->currentFrame);
  Transform inverse;
  XformInvert(&inverse, &host);
  return Apply(inverse, world);
}

int SeedCount(QilI* s, int flex) { return s->GetSafeCount(A_FLEX, flex, FlexF::SeedPoints); }

Vector SeedPoint(QilI* s, int flex, int i) {
  Vector p{0, 0, 0};
  s->Get(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::SeedPoints, i);
  return p;
}

void WriteEvent(const char* type) { Analytics::Write(&TheAnalytics, "Event", AnalyticsFields{}, type); }

// The object made, the views go on with the tool it hands them (Move for a
// point or a flex, Scale for a mesh). Choosing a tool ends the create mode,
// as the 3-D panel's tool buttons do: the next object is asked for again
// with Create or a creation object, and no view, Escape or saved scene is
// left in a mode whose object already exists.
void HandOverToTool(QilI* s, int tool) {
  s->ui.toolType = tool;
  s->ui.createMshMode = 0;
}

int BeginHelper(QilI* s, OCreator* c, int x, int y) {
  s->Begin(QM_BEGIN_TAG);
  const int h = s->NewHelper();
  WriteEvent("CreateHelperPt");
  s->SetHelperPos(h, c->PointAt(x, y));
  HandOverToTool(s, 0);
  const ExtraThing item(s, h);
  SelectThing(s, &item);
  return 1;
}

int BeginFlex(QilI* s, OCreator* c, int x, int y) {
  s->Begin(QM_BEGIN_TAG);
  const int f = s->NewFlex();
  if (f < 0) {
    s->Cancel();
    return 0;
  }
  const int host = MovingActiveObject(s);
  if (host >= 0) s->SetInt(host, A_FLEX, f, FlexF::Object);
  s->SetSeedPoint(f, 0, FlexPoint(s, f, c->PointAt(x, y)));
  HandOverToTool(s, 0);
  const FlexThing item(s, FlexThingCode(f));
  SelectThing(s, &item);
  return 1;
}

// The first "<kind>NN" that no other mesh is called.
void NameMesh(QilI* s, int mesh, const char* kind) {
  char name[300];
  for (int d = 1;; ++d) {
    std::snprintf(name, sizeof name, "%s%02d", kind, d);
    bool taken = false;
    Str other;
    for (int m = 0, n = s->GetCount(A_MESH); m < n && !taken; ++m) {
      if (m == mesh) continue;
      s->GetString(&other, A_MESH, m, MeshF::Name);
      taken = std::strcmp(other.Text(), name) == 0;
    }
    if (!taken) break;
  }
  s->SetString(name, A_MESH, mesh, MeshF::Name);
}

// A colour from the mesh's geometry and from how many meshes were made.
int MeshColour(QilI* s, int mesh) {
  const uint32_t product = static_cast<uint32_t>(s->GetSafeCount(A_MESH, mesh, MeshF::Vertices)) *
                           static_cast<uint32_t>(s->GetSafeCount(A_MESH, mesh, MeshF::Faces));
  ShuffledRandomState r{};
  r.Seed(static_cast<int32_t>(product));  // 0 stands for the default seed
  int32_t a = 0;
  for (int i = 0; i < 40; ++i) a = ShuffledRandom(&r);
  const int32_t b = ShuffledRandom(&ToolRandom());
  return (a ^ b) & 0xFFFFFF;
}

int BeginMesh(QilI* s, OCreator* c, int kind, int x, int y) {
  s->Begin(QM_BEGIN_TAG);
  HandOverToTool(s, 2);
  int m = CreateMesh(s);
  Str name;
  if (kind >= kCustomMeshKindBase) {
    const char* path = s->customMeshes[kind - kCustomMeshKindBase];
    ImportMeshFile(s, path, &m, 1);
    CustomMeshName(path, &name);
    s->SetString(name.Text(), A_MESH, m, MeshF::Kind);
    s->SetInt(2, A_MESH, m, MeshF::Shadow);
    Analytics::Event(&TheAnalytics, "CreateMesh", "MeshType", "(custom)");
  } else {
    if (!GenerateMeshPrimitive(s, m, kind, 1)) LoadBuiltInMesh(s, m, kind);
    const KindRow* row = FindKind(kind);
    name.Set(row->name);
    s->SetInt(row->shadow, A_MESH, m, MeshF::Shadow);
    s->SetInt(row->backFaces, A_MESH, m, MeshF::BackFace);
    Analytics::Event(&TheAnalytics, "CreateMesh", "MeshType", row->name);
    s->SetString(row->name, A_MESH, m, MeshF::Kind);
  }
  const int parent = MovingActiveObject(s);
  if (parent >= 0) SetMeshParent(s, m, parent);
  NameMesh(s, m, name.Text());
  s->SetInt(MeshColour(s, m), A_MESH, m, MeshF::Color);
  const int o = s->activeObject.row;
  const double size = o >= 0 && o < s->GetCount(A_OBJ) ? s->GetDouble(A_OBJ, o, ObjF::WorldSize) : 1.0;
  const double k = size * static_cast<double>(0.05f);
  const double scale[3] = {k, k, k};
  SetMeshScale(s, m, scale);
  Transform place;
  c->PlaceAt(x, y, &place);
  SetMeshWorldTransform(s, m, s->currentFrame, place);
  const MeshThing item(s, m);
  SelectThing(s, &item);
  return 1;
}

Vector MeshScale(QilI* s, int mesh) {
  Vector v{1, 1, 1};
  s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Scale);
  return v;
}

void StoreScale(QilI* s, int mesh, const Vector& v) {
  const double scale[3] = {v.x, v.y, v.z};
  SetMeshScale(s, mesh, scale);
}

// The height stages: scale z follows the cursor's vertical distance from the
// anchor, and the cursor may wrap at the screen edge, moving the anchor.
void DragHeight(QilI* s, OCreator* c, int mesh, WPARAM keys, int x, int y, double ppu) {
  const double z = std::fabs(y - Anchor().y) / ppu;
  if (std::isfinite(z)) {
    Vector v = MeshScale(s, mesh);
    v.z = z;
    StoreScale(s, mesh, v);
  }
  const LPARAM packed =
      static_cast<LPARAM>(static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
  WrapCursorAtScreenEdge(c->GetWindow(), static_cast<int>(keys), packed, nullptr, &Anchor().y);
}

// The rectangle stage: the footprint spans anchor and cursor in the mesh's
// own plane; with Shift it is the square of the same area with one corner
// at the anchor.
void DragRectangle(QilI* s, OCreator* c, int mesh, int x, int y) {
  const int frame = s->currentFrame;
  Transform w;
  GetMeshWorldTransform(s, mesh, frame, &w);
  const Vector o{w.m[9], w.m[10], w.m[11]};
  Transform rot = w;
  rot.m[9] = rot.m[10] = rot.m[11] = 0;
  Transform inverse;
  XformInvert(&inverse, &rot);
  const Vector pa = c->PointAt(Anchor().x, Anchor().y), pc = c->PointAt(x, y);
  const Vector la = Apply(inverse, Sub(pa, o)), lc = Apply(inverse, Sub(pc, o));
  const double dx = lc.x - la.x, dy = lc.y - la.y;
  Vector scale = MeshScale(s, mesh);
  if (GetAsyncKeyState(VK_SHIFT) < 0) {
    const double side = std::sqrt(std::fabs(dx * dy));
    const Vector centre{la.x + (lc.x < la.x ? -side : side) / 2, la.y + (lc.y < la.y ? -side : side) / 2, la.z};
    const Vector moved = Apply(rot, centre);
    w.m[9] = o.x + moved.x, w.m[10] = o.y + moved.y, w.m[11] = o.z + moved.z;
    scale.x = scale.y = side;
  } else {
    w.m[9] = (pa.x + pc.x) / 2, w.m[10] = (pa.y + pc.y) / 2, w.m[11] = (pa.z + pc.z) / 2;
    scale.x = std::fabs(dx);
    scale.y = std::fabs(dy);
  }
  SetMeshWorldTransform(s, mesh, frame, w);
  StoreScale(s, mesh, scale);
}

// The size stage: the mesh's largest extent becomes twice the cursor's
// distance from the anchor. A mesh without extent (a custom file that read
// as nothing) keeps its scale rather than take an infinite one.
void DragSize(QilI* s, int mesh, int x, int y, double ppu) {
  Vector lo, hi;
  GetMeshBoundingBox(s, mesh, &lo, &hi);
  const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  const double d = std::max(std::abs(x - Anchor().x), std::abs(y - Anchor().y));
  const double k = 2 * d / (ppu * extent);
  if (!(extent > 0) || !std::isfinite(k)) return;
  StoreScale(s, mesh, Vector{k, k, k});
}

void DragMesh(QilI* s, OCreator* c, int mesh, WPARAM keys, int x, int y) {
  const int kind = s->ui.createType, stage = s->creationClickCount;
  const double ppu = c->PixelsPerUnit(Anchor().x, Anchor().y);
  if (IsRectangleKind(kind)) {
    if (stage == 0) DragRectangle(s, c, mesh, x, y);
    else DragHeight(s, c, mesh, keys, x, y, ppu);
  } else if (stage == 0) {
    Transform w;
    GetMeshWorldTransform(s, mesh, s->currentFrame, &w);
    const Vector p = c->PointAt(x, y);
    w.m[9] = p.x, w.m[10] = p.y, w.m[11] = p.z;
    SetMeshWorldTransform(s, mesh, s->currentFrame, w);
  } else if (stage == 1) {
    DragSize(s, mesh, x, y, ppu);
  } else if (kind == kPrimCylinder || kind == kPrimCone) {
    DragHeight(s, c, mesh, keys, x, y, ppu);
  }
  // The markers keep their world size whatever the scale.
  if (kind == kPrimMatrix) GenerateMeshPrimitive(s, mesh, kPrimMatrix, 1);
  FlushMeshGLCaches(s);
}

}  // namespace

int CreationFinalStage(int kind) {
  switch (kind) {
    case kCreateFlex: return -1;
    case kCreateHelper:
    case kPrimPlane:
    case kPrimDisk: return 0;
    case kPrimCylinder:
    case kPrimCone: return 2;
    default: return 1;
  }
}

void CreationButtonDown(QilI* scene, OCreator* creator, int x, int y) {
  Anchor() = POINT{x, y};
  const int kind = scene->ui.createType;
  if (scene->holding || !CanCreate(scene, kind)) return;
  int made;
  if (kind == kCreateHelper) made = BeginHelper(scene, creator, x, y);
  else if (kind == kCreateFlex) made = BeginFlex(scene, creator, x, y);
  else made = BeginMesh(scene, creator, kind, x, y);
  if (!made) return;
  Creating() = scene;
  scene->SetSubStart();
  UpdateAllViews(scene, 0);
}

void CreationDrag(QilI* scene, OCreator* creator, WPARAM keyFlags, int x, int y) {
  if (Creating() != scene || !scene->holding) return;
  Thing* item = GetSelectionThing(scene);
  if (!item) return;
  const int kind = item->GetKind();
  if (kind == KIND_FLEX) {
    scene->RevertToSubStart();
    const int f = item->GetFlex(), n = SeedCount(scene, f);
    const Vector p = FlexPoint(scene, f, creator->PointAt(x, y)), last = n > 0 ? SeedPoint(scene, f, n - 1) : p;
    if (n > 0 && (p.x != last.x || p.y != last.y || p.z != last.z)) scene->SetSeedPoint(f, n, p);
  } else if (kind == KIND_EXTRA) {
    scene->RevertToSubStart();
    scene->SetHelperPos(item->GetCode(), creator->PointAt(x, y));
  } else if (kind == KIND_MESH) {
    scene->RevertToSubStart();
    DragMesh(scene, creator, item->GetMesh(), keyFlags, x, y);
  }
  delete item;
}

int CreationButtonUp(QilI* scene, OCreator*, WPARAM, int x, int y) {
  const int kind = scene->ui.createType;
  if (Creating() != scene || !scene->holding) {
    scene->creationClickCount = 0;
    return 1;
  }
  if (kind == -1 || kind == kCreateHelper || CreationFinalStage(kind) == scene->creationClickCount) {
    Creating() = nullptr;
    scene->Accept("Created mesh object");
    UpdateAllViews(scene, 0);
    scene->creationClickCount = 0;
    return 1;
  }
  ++scene->creationClickCount;
  Anchor() = POINT{x, y};
  scene->SetSubStart();
  return 0;
}

void CreationCancel(QilI* scene) {
  scene->creationClickCount = 0;
  if (Creating() != scene || !scene->holding) return;
  Creating() = nullptr;
  Thing* item = scene->ui.createType == kCreateFlex ? GetSelectionThing(scene) : nullptr;
  if (item && item->GetKind() == KIND_FLEX) {
    scene->RevertToSubStart();
    if (SeedCount(scene, item->GetFlex()) < 2) {
      scene->Cancel();
    } else {
      WriteEvent("CreateFlex");
      scene->Accept("Created new flex");
    }
  } else {
    scene->Cancel();
    FlushMeshGLCaches(scene);
  }
  delete item;
}
