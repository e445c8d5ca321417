// The light node: see chanlight.h.
#include "graph/chanlight.h"

#include "graph/chanobj_pvt.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/lightsolve.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"

namespace {

struct LightValue {
  const char* name;
  const char* id;
  int colour;
  int range;
};

// The order carries meaning: IllumField, IsChannelPresent and Fetch take 0 to 2 as illumination,
// which has keys, and 3 to 5 as position, which is computed.
const LightValue kLightValues[6] = {
    {"Red", "liter", 333, 17}, {"Green", "liteg", 334, 17}, {"Blue", "liteb", 335, 17},
    {"X", "litepx", 336, 5},   {"Y", "litepy", 337, 5},     {"Z", "litepz", 339, 5},
};

// The illumination list of value 0 to 2, -1 for the others.
int IllumField(int value) { return value >= 0 && value <= 2 ? LightRowF::IllumR + value : -1; }

// Gives -1 when the scene holds no integer there, so the comparisons with KIND_LIGHT simply fail.
int SelectionKind(QilI* scene) {
  return scene->GetSafeType(A_SCENE, ScnF::SelectionKind) == DT_INT ? scene->GetInt(A_SCENE, ScnF::SelectionKind) : -1;
}

}  // namespace

ChannelLight::ChannelLight(GreditCore* context, int light) : ChannelNode(context), light(light) {}

void ChannelLight::GetName(Str* out) { RowName(scene, A_LIGHT, light, out); }
int ChannelLight::SetName(const char* name) { return SetRowName(scene, A_LIGHT, light, name); }

int ChannelLight::DeleteUnderlying() {
  // The single selection names a light by row: keep it pointing at the
  // same light, or at none when it was this one.
  if (SelectionKind(scene) == KIND_LIGHT) {
    // The row sits above the low 16 bits of the code, so subtracting 65536 moves it down by one
    // and keeps the rest. With row 3 selected and light 1 deleted, 262143 becomes 196607, which is
    // row 2.
    const int code = scene->GetInt(A_SCENE, ScnF::SelectionRow);
    if (CodeRow(code) == light)
      SelectThing(scene, nullptr);
    else if (CodeRow(code) > light)
      scene->SetInt(code - 65536, A_SCENE, ScnF::SelectionRow);
  }
  // Comes after the selection update, which compares row numbers as they were before the deletion.
  scene->Delete(1, A_LIGHT, light);
  return 1;
}

int ChannelLight::GetColor() { return scene->GetInt(A_LIGHT, light, LightF::Color); }
void ChannelLight::SetColor(int colour) { scene->SetInt(colour, A_LIGHT, light, LightF::Color); }

// The kind is tested first because the row alone could belong to a selected thing of another kind.
bool ChannelLight::IsSelected() {
  return SelectionKind(scene) == KIND_LIGHT && CodeRow(scene->GetInt(A_SCENE, ScnF::SelectionRow)) == light;
}

void ChannelLight::SetSelected(bool, bool) {
  const LightThing item(scene, light * 65536 + 0xFFFF);
  SelectThing(scene, &item);
}

bool ChannelLight::IsVisible() { return scene->GetInt(A_LIGHT, light, LightF::Show) != 0; }
void ChannelLight::SetVisible(bool on) { scene->SetInt(on ? 1 : 0, A_LIGHT, light, LightF::Show); }

bool ChannelLight::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_LIGHT;
  *a1 = light;
  return true;
}

void ChannelLight::ChannelName(int value, Str* out) {
  *out = value >= 0 && value < 6 ? kLightValues[value].name : "???";
}
int ChannelLight::GetChannelColorIndex(int value) { return value >= 0 && value < 6 ? kLightValues[value].colour : 0; }
int ChannelLight::GetChannelRangeIndex(int value) { return value >= 0 && value < 6 ? kLightValues[value].range : 0; }
int ChannelLight::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(19, 6, value); }

// The three colours are judged together: keys in one of the lists are enough for Fetch to build
// all three curves.
bool ChannelLight::Illuminated() { return AnyKeyIn(scene, A_LIGHT, light, LightRowF::IllumR, 3); }

// Position curves exist only with time mode 0 and at least one tracker. Each type is tested before
// its value is read, so a light without these fields counts as not placed.
bool ChannelLight::Placed() {
  return scene->GetSafeType(A_LIGHT, light, LightF::TimeMode) == DT_INT &&
         scene->GetInt(A_LIGHT, light, LightF::TimeMode) == 0 &&
         scene->GetSafeType(A_LIGHT, light, LightF::Trackers) == DT_LIS &&
         scene->GetCount(A_LIGHT, light, LightF::Trackers) > 0;
}

bool ChannelLight::IsChannelPresent(int value) {
  if (value >= 0 && value <= 2) return Illuminated();
  return value >= 3 && value <= 5 && Placed();
}

// A light with no shot of its own falls back to the active shot, so its answer can change with the
// active shot.
int ChannelLight::GetShot() {
  const int s = ShotOfIdField(scene, A_LIGHT, light, LightRowF::IllumShot);
  return s >= 0 ? s : scene->activeShot;
}

int ChannelLight::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(6);
  // Either group may be absent; its entries must be null rather than unset when the list reaches
  // CompactChannelData.
  for (int v = 0; v < 6; ++v) (*out)[v] = nullptr;
  int start;
  const int count = ClipSpan(this, a, b, &start);
  if (Illuminated())
    for (int v = 0; v <= 2; ++v) {
      (*out)[v] = NewCurve(this, v, kLightValues[v].id, start, count);
      // Colours are sampled from their key lists, unlike the positions below, which are solved
      // frame by frame.
      SampleKeys((*out)[v], scene, A_LIGHT, light, IllumField(v), 1);
    }
  if (Placed()) {
    for (int v = 3; v <= 5; ++v) (*out)[v] = NewCurve(this, v, kLightValues[v].id, start, count);
    // The fallback for frames that cannot be solved: the light's fixed position, or the origin if
    // it has none.
    Vector stored{0, 0, 0};
    if (scene->GetSafeType(A_LIGHT, light, LightF::FixedPos) == DT_VECTOR)
      scene->Get(DT_VECTOR, &stored, sizeof stored, A_LIGHT, light, LightF::FixedPos);
    for (int i = 0; i < count; ++i) {
      // Starts afresh from the stored position each time, so a frame without a solution shows that
      // and not the result of the frame before.
      Vector p = stored;
      SolveLightPosition(scene, light, start + i, &p);  // leaves p when it finds nothing
      const double xyz[3] = {p.x, p.y, p.z};
      // Positions have no keys, so their status is 1 on every frame, in line with GetKeyType,
      // which gives -1 for them.
      for (int c = 0; c < 3; ++c) {
        (*out)[3 + c]->values[i] = static_cast<float>(xyz[c]);
        (*out)[3 + c]->status[i] = 1;
      }
    }
  }
  return CompactChannelData(out);
}

void ChannelLight::SetValue(int value, int frame, double v) {
  if (!InRange(frame)) return;
  // The mask keeps the shift within the 32 bits of an int, as a negative or larger count would be
  // undefined; value 33 would set bit 1.
  changeMask |= 1 << (value & 31);
  if (const int field = IllumField(value); field >= 0) {
    KeyCursor(scene, A_LIGHT, light, field).Key(frame, v);
  }
}

// Only the colours have keys; a position value or a frame out of range gives -1.
int ChannelLight::GetKeyType(int value, int frame) {
  const int field = IllumField(value);
  return InRange(frame) && field >= 0 ? KeyCursor(scene, A_LIGHT, light, field).KeyType(frame) : -1;
}

void ChannelLight::SetKeyType(int value, int frame, bool linear) {
  const int field = IllumField(value);
  if (InRange(frame) && field >= 0) KeyCursor(scene, A_LIGHT, light, field).SetKeyType(frame, linear ? 1 : 0);
}

void ChannelLight::DeleteKey(int value, int frame) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  // Only a colour has a key list to remove from; for the other values IllumField gives -1.
  if (const int field = IllumField(value); field >= 0) {
    KeyCursor(scene, A_LIGHT, light, field).Unkey(frame);
  }
}
