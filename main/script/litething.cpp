// A light's script object: its transform at the frame in the script's and
// the scene's axes, its illumination shot and camera, colour bytes, kind,
// selection and illumination colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"
#include "script/attrtable.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// The row with the null name ends the table. Names that need computing or conversion, such as
// "color" and "kind", are handled in CodeAttr and SetCodeAttr instead.
const TmsAttr kLightAttrs[] = {
    {"nm", 0, LightF::Name, -1, 0},
    // The illumination channels, animated: read at the frame.
    {"illumR", 0, LightRowF::IllumR, -1, 0},
    {"illumG", 0, LightRowF::IllumG, -1, 0},
    {"illumB", 0, LightRowF::IllumB, -1, 0},
    {"show", 0, LightF::Show, -1, 0},
    {"isExported", 0, LightF::IsExported, -1, 0},
    {"uniqueID", kAttrReadOnly, LightRowF::UniqueId, -1, 0},
    {"castShadow", 0, LightRowF::CastShadow, -1, 0},
    {"timeMode", 0, LightF::TimeMode, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
// A row of the table with the fields a new light has; a damaged file's bare
// row answers only the common names, since the light's readers expect them.
bool Valid(QilI* s, int row) {
  return s && row >= 0 && row < s->GetSafeCount(A_LIGHT) && s->GetSafeType(A_LIGHT, row, LightF::FixedPos) == DT_VECTOR &&
         s->GetSafeType(A_LIGHT, row, LightF::Trackers) == DT_LIS && s->GetSafeType(A_LIGHT, row, LightF::TimeMode) == DT_INT;
}
// The type is checked before the read, so a field that is absent or of another type gives `def`.
int IntOr(QilI* s, int def, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}
int64_t LongOr0(QilI* s, int table, int row, int field) {
  int64_t v = 0;
  if (s->GetSafeType(table, row, field) == DT_LONG) s->Get(DT_LONG, &v, sizeof v, table, row, field);
  return v;
}

// The shot whose unique id the light names; shots are in ascending id order.
int IllumShot(QilI* s, int row) {
  const int64_t id = LongOr0(s, A_LIGHT, row, LightRowF::IllumShot);
  // Zero stands for "no shot". LongOr0 also gives 0 for a field of another type, so such a light
  // counts as unlinked.
  if (id == 0) return -1;
  // An empty table makes `hi` -1 and the loop never runs. With ids 3, 7, 9 and 9 wanted, mid 1
  // holds 7, so `lo` moves to 2 and the next probe matches.
  int lo = 0, hi = s->GetSafeCount(A_SHOT) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int64_t at = LongOr0(s, A_SHOT, mid, ShotF::UniqueId);
    if (at == id) return mid;
    if (at < id) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

// An object row qualifies when it names the shot and its Host field is its own row number; the
// lowest such row wins.
int CameraOfShot(QilI* s, int shot) {
  const int n = s->GetSafeCount(A_OBJ);
  for (int r = 0; r < n; ++r)
    if (IntOr(s, -1, A_OBJ, r, ObjF::Shot) == shot && IntOr(s, -1, A_OBJ, r, ObjF::Host) == r) return r;
  return -1;
}

bool IsSelectedLight(QilI* s, int row) {
  Thing* t = GetSelectionThing(s);
  const bool mine = t && t->GetKind() == KIND_LIGHT && CodeRow(t->GetCode()) == row;
  // The selection object belongs to the caller, so it is deleted once its kind and row have been
  // compared; deleting null is harmless.
  delete t;
  return mine;
}

// One channel with a single element is enough to count as illuminated.
bool Illuminated(QilI* s, int row) {
  for (int field : {LightRowF::IllumR, LightRowF::IllumG, LightRowF::IllumB})
    if (s->GetSafeCount(A_LIGHT, row, field) > 0) return true;
  return false;
}

// Red is the lowest byte: 0x0080FF gives 255, 128 and 0 for i = 0, 1, 2.
int ColorByte(int color, int i) { return (color >> (8 * i)) & 255; }
int ColorIndex(const char* name) { return Is(name, "red") ? 0 : Is(name, "green") ? 1 : Is(name, "blue") ? 2 : -1; }

}  // namespace

const TmsAttr* QilLiteThing::Attributes() const { return kLightAttrs; }

TmsRef* QilLiteThing::CodeAttr(const char* name, int at) {
  QilI* s = interp ? interp->scene : nullptr;
  if (!Valid(s, row)) return QilItemThing::CodeAttr(name, at);
  const int f = interp->CurrentFrame();
  // Starts as the identity, which is what the transform attributes are read from when the current
  // frame is negative.
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (f >= 0) GetLightXform(s, row, f, &t);
  TmsRef* r = nullptr;
  if (std::strncmp(name, "zup", 3) == 0) r = interp->GetTransformAttr(t.m, name, 0, "zup");
  else r = interp->GetTransformAttr(t.m, name, 2, "");
  // A null result means the name is not a transform attribute, so the search goes on below.
  if (r) {
    r->line = at;
    return r;
  }
  const int color = IntOr(s, 0, A_LIGHT, row, LightF::Color);
  if (Is(name, "illumShot") || Is(name, "illumCam")) {
    const int shot = IllumShot(s, row);
    // The light stores only a shot id, so its camera is found through the shot; the scan over all
    // objects is made only when "illumCam" is asked for.
    const int cam = shot >= 0 && Is(name, "illumCam") ? CameraOfShot(s, shot) : -1;
    if (Is(name, "illumShot")) return shot >= 0 ? new QilShotThing(interp, at, shot) : nullptr;
    return cam >= 0 ? new QilObjThing(interp, at, cam) : nullptr;
  }
  if (Is(name, "isSelected")) return NewDoubleThing(interp, at, IsSelectedLight(s, row));
  if (Is(name, "kind")) return NewStringThing(interp, IntOr(s, 0, A_LIGHT, row, LightF::Kind) ? "directional" : "omni", at);
  if (Is(name, "color")) return NewDoubleThing(interp, at, color);
  if (const int i = ColorIndex(name); i >= 0) return NewDoubleThing(interp, at, ColorByte(color, i) / 255.0);
  if (Is(name, "illumination")) {
    double rgb[3];
    // With illumination keys the colour is read at the frame, a negative frame counting as 0;
    // without them it comes from the stored colour bytes.
    if (Illuminated(s, row)) GetLightColorAt(s, row, f < 0 ? 0 : f, rgb);
    else
      for (int i = 0; i < 3; ++i) rgb[i] = ColorByte(color, i) / 255.0;
    return NewVectorThing(interp, rgb, at);
  }
  if (Is(name, "illumColor")) {
    double rgb[3];
    GetLightColorAt(s, row, f < 0 ? 0 : f, rgb);
    int packed = 0;
    // Packs the channels in ColorByte's order: (1, 0.5, 0) gives 255, 128 and 0, so 255 + 128 *
    // 256 = 33023.
    for (int i = 0; i < 3; ++i) packed |= (static_cast<int>(std::lround(255 * rgb[i])) & 255) << (8 * i);
    return NewDoubleThing(interp, at, packed);
  }
  if (Is(name, "isIlluminated")) return NewDoubleThing(interp, at, Illuminated(s, row));
  return QilItemThing::CodeAttr(name, at);
}

int QilLiteThing::SetCodeAttr(const char* name, TmsRef* v) {
  QilI* s = interp ? interp->scene : nullptr;
  if (!Valid(s, row)) return QilItemThing::SetCodeAttr(name, v);
  const int f = interp->CurrentFrame();
  const bool number = v && v->Kind() == kTmsNumber;
  if (Is(name, "vec")) {
    if (!v || v->Kind() != kTmsVector) return 0;
    double p[3] = {0, 0, 0};
    v->GetComponents(p);
    // Converts `p` in place before it is stored, passing the same 2 that CodeAttr uses for names
    // without the "zup" prefix.
    interp->VectorFromScript(p, 2);
    const Vector pos{p[0], p[1], p[2]};
    s->Set(DT_VECTOR, &pos, sizeof pos, A_LIGHT, row, LightF::FixedPos);
    return 1;
  }
  if (Is(name, "illumShot") || Is(name, "illumCam")) {
    const char* type = Is(name, "illumShot") ? "QilShot" : "QilObj";
    int shot = -1;
    if (v && v->Kind() == kTmsObject && Is(v->TypeName(), type)) {
      // The cast relies on the type name compared just above.
      const int r = static_cast<QilItemThing*>(v)->row;
      shot = Is(name, "illumShot") ? r : (r >= 0 && r < s->GetSafeCount(A_OBJ) ? IntOr(s, -1, A_OBJ, r, ObjF::Shot) : -1);
    }
    // A null value, another type or a row out of range leaves the id at 0, which unlinks the
    // light. The unique id is stored rather than the row, and IllumShot looks the row up again at
    // each read.
    const int64_t id = shot >= 0 && shot < s->GetSafeCount(A_SHOT) ? LongOr0(s, A_SHOT, shot, ShotF::UniqueId) : 0;
    s->Set(DT_LONG, &id, sizeof id, A_LIGHT, row, LightRowF::IllumShot);
    return 1;
  }
  // Zero or more from the base is final; a negative result lets the names below be tried. "vec"
  // and the two shot names are handled before this, so the base does not see them for a valid row.
  if (const int r = QilItemThing::SetCodeAttr(name, v); r >= 0) return r;
  if (Is(name, "kind")) {
    Str text;
    if (v) v->ToStr(text);
    // Only the first letter counts: "directional" and "Dir" both store 1, and text starting with
    // anything else stores 0, read back as "omni".
    s->SetInt(text.Text()[0] == 'D' || text.Text()[0] == 'd', A_LIGHT, row, LightF::Kind);
    return 1;
  }
  if (Is(name, "isSelected") && number) {
    LightThing me(s, row << 16 | 0xFFFF);
    if (TmsToInt(v->ToDouble()) != 0) SelectThing(s, &me);
    else if (IsSelectedLight(s, row)) SelectThing(s, nullptr);
    return 1;
  }
  // Past this point `v` is a non-null number, except for "illumination", which checks for a vector
  // itself.
  if (!number && !Is(name, "illumination")) return -1;
  if (Is(name, "color")) {
    s->SetInt(TmsToInt(v->ToDouble()), A_LIGHT, row, LightF::Color);
    return 1;
  }
  if (Is(name, "illumination") || Is(name, "illumColor")) {
    double rgb[3] = {0, 0, 0};
    if (Is(name, "illumination")) {
      if (!v || v->Kind() != kTmsVector) return -1;
      v->GetComponents(rgb);
    } else {
      const int c = TmsToInt(v->ToDouble());
      for (int i = 0; i < 3; ++i) rgb[i] = ColorByte(c, i) / 255.0;
    }
    // Reading falls back to frame 0, but a write needs a real frame to set its colour at, so it
    // reports an error and changes nothing.
    if (f < 0) {
      interp->ExecError("frame outside the shot", line);
      return 1;
    }
    SetLightColor(s, row, f, rgb);
    return 1;
  }
  if (const int i = ColorIndex(name); i >= 0) {
    // Clamped before rounding, so a huge value is 255, not past the int range.
    const int c = std::clamp(TmsToInt(std::clamp(255 * v->ToDouble(), 0.0, 255.0)), 0, 255);
    // Clears the one byte being replaced and drops anything above the low 24 bits. Setting green
    // to 0.5 on 0x0000FF gives 0x0080FF.
    const int color = IntOr(s, 0, A_LIGHT, row, LightF::Color) & 0xFFFFFF & ~(255 << (8 * i));
    s->SetInt(color | c << (8 * i), A_LIGHT, row, LightF::Color);
    return 1;
  }
  return -1;
}

TmsRef* QilLiteThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  // A worker's call (a cancellable call) reaches the scene on its own thread.
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = interp ? interp->scene : nullptr;
  if (Valid(s, row) && Is(name, "ClearIllumination")) {
    ClearLightColorKeys(s, row);
    return nullptr;
  }
  return QilItemThing::Call(name, args, at);
}
