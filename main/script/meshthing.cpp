// A mesh's script attributes: related objects, element lists, transforms in
// the script's and the scene's axes, local and in the world, scale, colour
// bytes, counts, box, texture, pins, illumination and the vertex cache;
// then the user's attributes and the mesh attribute table.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/transform.h"
#include "geoh/meshmaps.h"
#include "image/imgbuffer.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/texstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "script/attrtable.h"
#include "script/geomthings.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/meshthings.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Lets scripts read and write a mesh through an object that keeps the mesh's row and goes to the
// scene on each access. Plain names map straight to fields through this table, while names that
// need work go through CodeAttr and SetCodeAttr. Reading tries the special names first and the
// base class last; writing asks the base class first. Both check the row before touching the mesh
// and work at the interpreter's current frame where a value depends on time. The small helpers
// test a field's stored type before reading it, so an absent field gives a default.
const TmsAttr kMeshAttrs[] = {
    {"nm", 0, MeshF::Name, -1, 0},
    {"uniqueID", kAttrReadOnly, MeshF::UniqueId, -1, 0},
    {"kind", 0, MeshF::Kind, -1, 0},
    {"color", 0, MeshF::Color, -1, 0},
    {"file", 0, MeshF::ImportFile, -1, 0},
    {"date", 0, MeshF::ImportTime, -1, 0},
    {"invertNormal", 0, MeshF::InvertNormals, -1, 0},
    {"backFace", 0, MeshF::BackFace, -1, 0},
    {"texFrame", 0, MeshF::TexFrame, -1, 0},
    {"isFar", 0, MeshF::IsFar, -1, 0},
    {"show", 0, MeshF::Show, -1, 0},
    {"isExported", 0, MeshF::IsExported, -1, 0},
    {"showVertices", 0, MeshF::ShowVertices, -1, 0},
    {"shadow", 0, MeshF::Shadow, -1, 0},
    {"opacity", 0, MeshF::Opacity, -1, 0},
    {"shadowLevel", 0, MeshF::ShadowLevel, -1, 0},
    {"txLow", 0, MeshF::TexLow, -1, 0},
    {"txHigh", 0, MeshF::TexHigh, -1, 0},
    {"txFilename", 0, MeshF::TextureFile, -1, 0},
    {"txFlip", 0, MeshF::TexFlip, -1, 0},
    {"txCreate", 0, MeshF::TextureMode, -1, 0},
    {"txWantAlpha", 0, MeshF::TexWantAlpha, -1, 0},
    {"txIgnoreGarbage", 0, MeshF::TexIgnoreGarbage, -1, 0},
    {"txBlockingMode", 0, MeshF::TexBlockingMode, -1, 0},
    {"txXRes", 0, MeshF::TexXRes, -1, 0},
    {"txYRes", 0, MeshF::TexYRes, -1, 0},
    {"txFormat", 0, MeshF::TexFormat, -1, 0},
    {"txCompression", 0, MeshF::TexCompression, -1, 0},
    {"txFilter", 0, MeshF::TexFilter, -1, 0},
    {"txAlphaAdjust", 0, MeshF::TexAlphaAdjust, -1, 0},
    {"txTiltLimit", 0, MeshF::TiltLimit, -1, 0},
    {"txIsLit", 0, MeshF::TexIsLit, -1, 0},
    {"typeno", 0, MeshF::PrimType, -1, 0},
    {"segments", 0, MeshF::Divisions, -1, 0},
    {"pinFrame", 0, MeshF::PinFrame, -1, 0},
    {"pinFlags", 0, MeshF::PinFlags, -1, 0},
    {"isDone", 0, MeshF::Lock, -1, 0},
    {"lock", 0, MeshF::Lock, -1, 0},
    {"dedupeFile", 0, MeshF::DedupeFile, -1, 0},
    {"dedupeState", 0, MeshF::DedupeState, -1, 0},
    {"vtxCacheAxisMode", 0, MeshF::VertexCacheAxis, -1, 0},
    {"vtxCacheFrameOffset", 0, MeshF::VertexCacheOffset, -1, 0},
    {"illumR", 0, MeshF::IllumRed, -1, 0},
    {"illumG", 0, MeshF::IllumGreen, -1, 0},
    {"illumB", 0, MeshF::IllumBlue, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
// Rows are checked on each access because a script can keep a mesh object after the mesh list has
// changed.
bool Valid(QilI* s, int row) { return s && row >= 0 && row < s->GetSafeCount(A_MESH); }

// A field that does not hold an integer gives def, so callers choose what absence means: -1 for a
// row, 0 for a colour.
int IntOr(QilI* s, int def, int row, int field) {
  return s->GetSafeType(A_MESH, row, field) == DT_INT ? s->GetInt(A_MESH, row, field) : def;
}
// Gives 0 for a field that is not a list, which is how the "has" attributes come out false.
int ListCount(QilI* s, int row, int field) {
  return s->GetSafeType(A_MESH, row, field) == DT_LIS ? s->GetSafeCount(A_MESH, row, field) : 0;
}
Vector VectorOr0(QilI* s, int row, int field) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(A_MESH, row, field) == DT_VECTOR) s->Get(DT_VECTOR, &v, sizeof v, A_MESH, row, field);
  return v;
}
// Starts as the identity, nine matrix entries and then three of translation, and keeps it when no
// transform is stored.
Transform LocalTransform(QilI* s, int row) {
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (s->GetSafeType(A_MESH, row, MeshF::Xform) == DT_TRANSFORM) s->Get(DT_TRANSFORM, &t, sizeof t, A_MESH, row, MeshF::Xform);
  return t;
}

// The shot whose unique id the field holds, -1 none.
int ShotById(QilI* s, int row, int field) {
  // An id of 0 means no shot and skips the search.
  int64_t id = 0;
  if (s->GetSafeType(A_MESH, row, field) == DT_LONG) s->Get(DT_LONG, &id, sizeof id, A_MESH, row, field);
  return id ? FindRowByRuid(s, id, A_SHOT, ShotF::UniqueId) : -1;
}
// Stores the shot's unique id, not its row. A row that is out of range, or a shot without an id,
// writes 0, which clears the link.
void SetShotId(QilI* s, int row, int field, int shot) {
  int64_t id = 0;
  if (shot >= 0 && shot < s->GetSafeCount(A_SHOT) && s->GetSafeType(A_SHOT, shot, ShotF::UniqueId) == DT_LONG)
    s->Get(DT_LONG, &id, sizeof id, A_SHOT, shot, ShotF::UniqueId);
  s->Set(DT_LONG, &id, sizeof id, A_MESH, row, field);
}

// The row of an object of the type, -1 for any other value.
int RowOf(TmsRef* v, const char* type) {
  return v && v->Kind() == kTmsObject && Is(v->TypeName(), type) ? static_cast<QilItemThing*>(v)->row : -1;
}
// The shot of a camera or object value, -1 for anything else.
int ShotOfObject(QilI* s, TmsRef* v) {
  const int obj = RowOf(v, "QilObj");
  // The range is tested before the field type, and the type before GetInt, so the read happens
  // only on an existing object with an integer shot.
  if (obj < 0 || obj >= s->GetSafeCount(A_OBJ) || s->GetSafeType(A_OBJ, obj, ObjF::Shot) != DT_INT) return -1;
  return s->GetInt(A_OBJ, obj, ObjF::Shot);
}

// Serves the paired attributes such as pinShot and pinCam, which share one stored shot. A bad shot
// row, or a shot without a camera, gives no value.
TmsRef* ShotOrCamera(Tamsel* interp, QilI* s, int shot, bool camera, int at) {
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return nullptr;
  if (!camera) return new QilShotThing(interp, at, shot);
  const int cam = s->GetShotCamera(shot);
  return cam >= 0 ? new QilObjThing(interp, at, cam) : nullptr;
}

// The index doubles as the byte position in a packed colour: red is the lowest byte, then green,
// then blue.
int ColorIndex(const char* name) { return Is(name, "red") ? 0 : Is(name, "green") ? 1 : Is(name, "blue") ? 2 : -1; }

// The box corners in the script's axes, each axis kept in order; a box that
// is inverted on some axis (a mesh without vertices) as stored.
void ScriptBox(Tamsel* interp, QilI* s, int row, double low[3], double high[3]) {
  const Vector l = VectorOr0(s, row, MeshF::BoxLow), h = VectorOr0(s, row, MeshF::BoxHigh);
  low[0] = l.x, low[1] = l.y, low[2] = l.z;
  high[0] = h.x, high[1] = h.y, high[2] = h.z;
  // The early return matters: the swap below would turn an inverted box, say low 5 and high -5,
  // into one that looks real.
  for (int i = 0; i < 3; ++i)
    if (low[i] > high[i]) return;
  Transform toInternal, toScript;
  GetAxisModeTransform(s, &toInternal, &toScript, interp->ScriptAxisMode());
  XformApplyRot(low, low, &toScript);
  XformApplyRot(high, high, &toScript);
  // The change of axes can negate a component. A range of 1 to 3 then becomes -1 to -3 and is
  // swapped to -3 to -1.
  for (int i = 0; i < 3; ++i)
    if (low[i] > high[i]) std::swap(low[i], high[i]);
}

// Fills a whole set of maps to return one count, so a script loop should read these attributes
// once and keep the number.
int UniqueCount(QilI* s, int row, int kind) {
  MeshNumberMaps maps;
  GetMeshUniqueMaps(s, row, &maps, 0);
  return maps.fromCount[kind];
}

TmsRef* Image(Tamsel* interp, ImgBuffer* b, int at) {
  if (!b) return nullptr;
  // The wrapper must be built before the Release, or the buffer could lose its last reference
  // first.
  TmsRef* r = new QilImageThing(interp, at, b);
  b->Release();  // the object holds the one reference now
  return r;
}

TmsRef* Num(Tamsel* interp, int at, double v) { return NewDoubleThing(interp, at, v); }

}  // namespace

// The table ends with a null name, so whoever walks it needs no separate count.
const TmsAttr* QilMeshThing::Attributes() const { return kMeshAttrs; }

// The tests run from special names to general ones, and a helper that does not know a name returns
// null so that the next can try. For some attributes null is also the final answer, meaning no
// value.
TmsRef* QilMeshThing::CodeAttr(const char* name, int at) {
  QilI* s = interp ? interp->scene : nullptr;
  if (!Valid(s, row)) return QilItemThing::CodeAttr(name, at);
  if (Is(name, "obj")) {
    const int parent = IntOr(s, -1, row, MeshF::Parent);
    if (parent >= 0 && parent < s->GetSafeCount(A_OBJ)) return new QilObjThing(interp, at, parent);
    // A mesh without a parent reads as the number 0, unlike texCam, which gives no value.
    return Num(interp, at, 0);
  }
  if (Is(name, "texCam")) {
    const int cam = IntOr(s, -1, row, MeshF::TexObject);
    return cam >= 0 && cam < s->GetSafeCount(A_OBJ) ? new QilObjThing(interp, at, cam) : nullptr;
  }
  // The element lists are given the mesh's row, not its elements.
  if (Is(name, "vtx")) return new QilMeshVtxListThing(interp, at, row);
  if (Is(name, "vtxColor")) return new QilMeshVtxColorListThing(interp, at, row);
  if (Is(name, "norm")) return new QilMeshNormListThing(interp, at, row);
  if (Is(name, "texco")) return new QilMeshTexCoListThing(interp, at, row);
  if (Is(name, "face")) return new QilMeshFaceListThing(interp, at, row);

  const Transform local = LocalTransform(s, row);
  // The local transform is tried with no prefix first. The 2 asks for the script's axes; the zup
  // forms below pass 0 and stay in the scene's axes.
  TmsRef* r = interp->GetTransformAttr(local.m, name, 2, "");
  if (!r && std::strncmp(name, "zupw", 4) == 0) {
    // "zupw" before "zup": "zupwtrans" is the world transform, unconverted.
    Transform world{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    // With no current frame the world transform stays the identity, so a read does not fail,
    // whereas a write to it reports an error.
    if (interp->CurrentFrame() >= 0) GetMeshWorldTransform(s, row, interp->CurrentFrame(), &world);
    r = interp->GetTransformAttr(world.m, name, 0, "zupw");
  }
  if (!r && std::strncmp(name, "zup", 3) == 0) r = interp->GetTransformAttr(local.m, name, 0, "zup");
  // The first letter is only a cheap filter that avoids working out the world transform for
  // unrelated names.
  if (!r && name[0] == 'w') {
    Transform world{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    if (interp->CurrentFrame() >= 0) GetMeshWorldTransform(s, row, interp->CurrentFrame(), &world);
    r = interp->GetTransformAttr(world.m, name, 2, "w");
  }
  // Names such as "show" and "segments" also come through here; they are expected to find no match
  // and carry on to the tests below.
  if (!r && name[0] == 's') {
    const Vector sc = VectorOr0(s, row, MeshF::Scale);
    const double v[3] = {sc.x, sc.y, sc.z};
    r = interp->GetVectorAttr(v, name, 3, "s");
  }
  if (r) {
    // The transform and vector helpers are not given the line, so it is set on their result here.
    r->line = at;
    return r;
  }

  const int color = IntOr(s, 0, row, MeshF::Color);
  // With a colour of 0x0080FF, red is 255 / 255 = 1, green is 128 / 255, about 0.5, and blue is 0.
  if (const int i = ColorIndex(name); i >= 0) return Num(interp, at, ((color >> (8 * i)) & 255) / 255.0);
  if (Is(name, "isSelected")) return Num(interp, at, IsMeshSelected(s, row));
  if (Is(name, "hasNormals")) return Num(interp, at, ListCount(s, row, MeshF::Normals) > 0);
  if (Is(name, "hasTexCos")) return Num(interp, at, ListCount(s, row, MeshF::TexCoords) > 0);
  if (Is(name, "hasVertexColors")) return Num(interp, at, ListCount(s, row, MeshF::VertexColors) > 0);
  if (Is(name, "isDeformed")) return Num(interp, at, MeshAccess::IsDeformed(s, row));
  if (Is(name, "nUniqueVertex")) return Num(interp, at, UniqueCount(s, row, kMapVertex));
  if (Is(name, "nUniqueNormal")) return Num(interp, at, UniqueCount(s, row, kMapNormal));
  if (Is(name, "nUniqueTexture")) return Num(interp, at, UniqueCount(s, row, kMapTexture));
  if (Is(name, "hasOriginalVertexNumbers")) return Num(interp, at, HasMeshOriginalVertexNumbers(s, row));
  if (Is(name, "hasOriginalNormalNumbers")) return Num(interp, at, HasMeshOriginalNormalNumbers(s, row));
  if (Is(name, "hasOriginalTextureNumbers")) return Num(interp, at, HasMeshOriginalTexCoordNumbers(s, row));
  if (Is(name, "nOriginalVertex")) return Num(interp, at, MeshOriginalVertexCount(s, row));
  if (Is(name, "nOriginalNormal")) return Num(interp, at, MeshOriginalNormalCount(s, row));
  if (Is(name, "nOriginalTexture")) return Num(interp, at, MeshOriginalTexCoordCount(s, row));
  if (Is(name, "nVertex")) return Num(interp, at, ListCount(s, row, MeshF::Vertices));
  if (Is(name, "nFace")) return Num(interp, at, ListCount(s, row, MeshF::Faces));
  if (Is(name, "bboxLow") || Is(name, "bboxHigh")) {
    double low[3], high[3];
    ScriptBox(interp, s, row, low, high);
    return NewVectorThing(interp, Is(name, "bboxLow") ? low : high, at);
  }

  // The texture shot is stored as a row and used directly, while the pin shot is a unique id that
  // ShotById has to look up.
  const int texShot = IntOr(s, -1, row, MeshF::TexShot);
  if (Is(name, "txShot") || Is(name, "txCam")) return ShotOrCamera(interp, s, texShot, Is(name, "txCam"), at);
  if (Is(name, "txSize") || Is(name, "txCompactSize")) {
    const int field = Is(name, "txSize") ? MeshF::TexImage : MeshF::TexCompact;
    // A field that holds no texture counts as size 0.
    return Num(interp, at, s->GetSafeType(A_MESH, row, field) == DT_TEXTURE ? s->GetLen(A_MESH, row, field) : 0);
  }
  if (Is(name, "txHasTexture")) {
    // Either the full or the compact image is enough; each must be of the texture type and longer
    // than 0.
    const bool has = (s->GetSafeType(A_MESH, row, MeshF::TexImage) == DT_TEXTURE && s->GetLen(A_MESH, row, MeshF::TexImage) > 0) ||
                     (s->GetSafeType(A_MESH, row, MeshF::TexCompact) == DT_TEXTURE && s->GetLen(A_MESH, row, MeshF::TexCompact) > 0);
    return Num(interp, at, has);
  }
  if (Is(name, "txHasAlpha")) return Num(interp, at, MeshTextureHasAlpha(s, row));
  if (Is(name, "txImage")) return Image(interp, GetMeshTextureImage(s, row), at);
  if (Is(name, "txCompactImage")) return Image(interp, GetMeshCompactTextureImage(s, row), at);
  if (Is(name, "pinShot") || Is(name, "pinCam"))
    return ShotOrCamera(interp, s, ShotById(s, row, MeshF::PinShot), Is(name, "pinCam"), at);
  if (Is(name, "illumShot") || Is(name, "illumCam"))
    return ShotOrCamera(interp, s, GetMeshIlluminationShot(s, row), Is(name, "illumCam"), at);
  // Reads outside the shot fall back to frame 0; writes of illumination there are refused.
  const int f = std::max(0, interp->CurrentFrame());
  if (Is(name, "illumination")) {
    double rgb[3];
    // A mesh without illumination reports its plain colour, so the script gets a usable value
    // either way.
    if (IsMeshIlluminated(s, row)) GetMeshIllumination(s, row, f, rgb);
    else
      for (int i = 0; i < 3; ++i) rgb[i] = ((color >> (8 * i)) & 255) / 255.0;
    return NewVectorThing(interp, rgb, at);
  }
  if (Is(name, "illumColor")) {
    double rgb[3];
    // Unlike "illumination", this does not test for illumination first or fall back to the mesh's
    // colour here.
    GetMeshIllumination(s, row, f, rgb);
    // Bright channels wrap and do not saturate: 1.0 packs as 255, but 1.2 gives 306, whose low
    // byte is 50.
    int packed = 0;
    // Each channel's low byte, as stored colours pack them; bounded first
    // only so that the rounding stays defined.
    for (int i = 0; i < 3; ++i) packed |= (static_cast<int>(std::lround(255 * std::min(rgb[i], 1e6))) & 255) << (8 * i);
    return Num(interp, at, packed);
  }
  if (Is(name, "isIlluminated")) return Num(interp, at, IsMeshIlluminated(s, row));
  if (Is(name, "vtxCacheFile")) {
    Str file;
    if (s->GetSafeType(A_MESH, row, MeshF::VertexCache) == DT_STR) s->GetString(&file, A_MESH, row, MeshF::VertexCache);
    return NewStringThing(interp, file.Text(), at);
  }
  return QilItemThing::CodeAttr(name, at);
}

// Returns 1 once a name has been dealt with, including after an error was reported, and -1 when
// the name is unknown or the value is of the wrong kind. Any result of 0 or more from the base
// class is passed straight back, so names it accepts do not reach the code below.
int QilMeshThing::SetCodeAttr(const char* name, TmsRef* v) {
  QilI* s = interp ? interp->scene : nullptr;
  if (!Valid(s, row)) return QilItemThing::SetCodeAttr(name, v);
  if (const int r = QilItemThing::SetCodeAttr(name, v); r >= 0) return r;
  // A null value becomes kTmsNone, so the kind tests below fail for it without each having to
  // check the pointer.
  const int kind = v ? v->Kind() : kTmsNone;
  const int f = interp->CurrentFrame();
  if (Is(name, "obj")) {
    const int obj = RowOf(v, "QilObj");
    // Any value that is not a valid object, 0 included, removes the parent. This lets a script
    // write back what reading an unparented mesh gave it.
    SetMeshParent(s, row, obj >= 0 && obj < s->GetSafeCount(A_OBJ) ? obj : -1);
    return 1;
  }
  if (Is(name, "texCam")) {
    // A value that is not an object stores -1, which reads back as no value.
    s->SetInt(RowOf(v, "QilObj"), A_MESH, row, MeshF::TexObject);
    return 1;
  }
  if (Is(name, "isSelected") && kind == kTmsNumber) {
    SetMeshSelectedState(s, row, TmsToInt(v->ToDouble()) != 0);
    return 1;
  }
  const bool local = Is(name, "trans") || Is(name, "zuptrans");
  const bool world = Is(name, "wtrans") || Is(name, "zupwtrans");
  if ((local || world) && kind == kTmsTransform) {
    Transform t{};
    v->GetComponents(t.m);
    // Of the four names accepted here only the zup ones begin with 'z'. They are already in the
    // scene's axes and must not be converted.
    if (name[0] != 'z') interp->TransformFromScript(t.m, 2);
    // The local transform does not depend on time and is set even without a current frame; the
    // world one needs a frame to be worked back from.
    if (local) SetMeshLocalTransform(s, row, t);
    else if (f < 0) interp->ExecError("frame outside the shot", line);
    else SetMeshWorldTransform(s, row, f, t);
    return 1;
  }
  if (Is(name, "svec") && kind == kTmsVector) {
    double sc[3] = {1, 1, 1};
    v->GetComponents(sc);
    interp->VectorFromScript(sc, 1);
    SetMeshScale(s, row, sc);
    return 1;
  }
  if (Is(name, "txShot") || Is(name, "txCam")) {
    // Both names write the same field. Setting txCam stores the shot of the given object, so
    // reading it back gives that shot's camera, which need not be the object assigned.
    s->SetInt(Is(name, "txShot") ? RowOf(v, "QilShot") : ShotOfObject(s, v), A_MESH, row, MeshF::TexShot);
    return 1;
  }
  if (Is(name, "pinShot") || Is(name, "pinCam")) {
    // Goes through SetShotId because this field holds an id; a value that yields no shot clears
    // it.
    SetShotId(s, row, MeshF::PinShot, Is(name, "pinShot") ? RowOf(v, "QilShot") : ShotOfObject(s, v));
    return 1;
  }
  if (Is(name, "illumShot") || Is(name, "illumCam")) {
    SetMeshIlluminationShot(s, row, Is(name, "illumShot") ? RowOf(v, "QilShot") : ShotOfObject(s, v));
    return 1;
  }
  // The two names take different kinds, a vector or a packed number, and both end up as three
  // channels from 0 to 1 for packed input or as given for a vector.
  if ((Is(name, "illumination") && kind == kTmsVector) || (Is(name, "illumColor") && kind == kTmsNumber)) {
    double rgb[3] = {0, 0, 0};
    if (kind == kTmsVector) {
      v->GetComponents(rgb);
    } else {
      const int c = TmsToInt(v->ToDouble());
      for (int i = 0; i < 3; ++i) rgb[i] = ((c >> (8 * i)) & 255) / 255.0;
    }
    // Illumination is set per frame, so without a current frame there is nowhere to put it. The
    // error still counts as handled.
    if (f < 0) interp->ExecError("frame outside the shot", line);
    else SetMeshIllumination(s, row, f, rgb);
    return 1;
  }
  if (const int i = ColorIndex(name); i >= 0 && kind == kTmsNumber) {
    // Limited before rounding, so a huge value is 255, not past the int range.
    const int d = std::clamp(TmsToInt(std::clamp(255 * v->ToDouble(), 0.0, 255.0)), 0, 255);
    // Keeps the low 24 bits and empties the one channel before the new byte goes in. Setting green
    // to 1 on 0x112233 first leaves 0x110033, then gives 0x11FF33.
    const int color = IntOr(s, 0, row, MeshF::Color) & 0xFFFFFF & ~(255 << (8 * i));
    s->SetInt(color | d << (8 * i), A_MESH, row, MeshF::Color);
    return 1;
  }
  if (Is(name, "vtxCacheFile") && kind == kTmsString) {
    Str file;
    v->ToStr(file);
    // The three cache attributes share this setter. Each passes its own value and fills the other
    // places with null, -1 or INT_MIN, which stand for "not given".
    SetMeshVertexCache(s, row, file.Text(), -1, INT_MIN);
    return 1;
  }
  if (Is(name, "vtxCacheAxisMode") && kind == kTmsNumber) {
    SetMeshVertexCache(s, row, nullptr, TmsToInt(v->ToDouble()), INT_MIN);
    return 1;
  }
  if (Is(name, "vtxCacheFrameOffset") && kind == kTmsNumber) {
    SetMeshVertexCache(s, row, nullptr, -1, TmsToInt(v->ToDouble()));
    return 1;
  }
  if (Is(name, "txImage") || Is(name, "txCompactImage")) {
    const bool compact = Is(name, "txCompactImage");
    // A value that is no image, or an image object without a buffer, takes the other branch and
    // empties the chosen texture field. The other texture field is not written here.
    if (QilImageThing* img = AsImageThing(v); img && img->image) {
      if (compact) SetCompactTextureFromImage(s, row, img->image);
      else SetTextureFromImage(s, row, img->image);
    } else {
      s->Set(DT_TEXTURE, nullptr, 0, A_MESH, row, compact ? MeshF::TexCompact : MeshF::TexImage);
    }
    return 1;
  }
  if (Is(name, "bboxLow") || Is(name, "bboxHigh")) {
    // Answers with 1 even though nothing is stored, so the script sees this message and the name
    // is not treated as unknown.
    interp->ExecError("bboxLow/bboxHigh are read only, use Mesh.vtx.Update()", line);
    return 1;
  }
  // Also reached by a known name whose value was of the wrong kind, such as a string for
  // "isSelected".
  return -1;
}
