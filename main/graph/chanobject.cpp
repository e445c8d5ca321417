// The node of one camera or moving object and a camera's lens node: see
// chanobject.h.
#include "graph/chanobject.h"

#include <memory>

#include "graph/chanobj_pvt.h"
#include "graph/chantkfork.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"

// Shows one row of the objects table as a node of ten value channels, and a camera's lens
// parameters as a separate child node. Fetch clips the asked span to the node's frame range,
// samples the channels that are present and compacts the table. Edits go straight to the scene and
// record the touched value as a bit of changeMask. The hold and zero-weight channels share one
// soft-lock word per frame, so an edit of one has to carry the other along.
JointChannelHooks TheJointChannelHooks;

namespace {

// Here colour and range are indexes, handed out by GetChannelColorIndex and GetChannelRangeIndex;
// colour is no packed 0x00BBGGRR value.
struct ObjectValue {
  const char* name;
  const char* id;
  int colour;
  int range;
};

// The numbers are at once positions in kObjectValues and bits of changeMask and of the default
// drawn mask: 0xE0 is bits 5, 6 and 7, the three GeoH values. Renumbering means changing the table
// and that mask too, and the count 10 is repeated in NChannel and GetChannelOffsetIndex.
enum : int {
  kObjSolved = 0,
  kObjHold = 1,
  kObjZeroWeight = 2,
  kObjFilterFreq = 3,
  kObjFilterStrength = 4,
  kObjJeoAffect = 5,
  kObjJeoKey = 6,
  kObjJeoError = 7,
  kObjAnamorphic = 8,
  kObjFocus = 9,
  kObjValues = 10,
};

// One row per enumerator, in the same order, since the value number indexes the table directly.
const ObjectValue kObjectValues[kObjValues] = {
    {"Solved", "objsolv", 133, 0},
    {"Hold", "objhold", 134, 0},
    {"Zero-Weight Frame", "objfreeze", 344, 0},
    {"Filter Freq.", "objffrq", 231, 33},
    {"Filter Strength", "objfstr", 232, 3},
    {"GeoH Affect Parent", "jeoaff", 123, 0},
    {"GeoH Key frame", "jeokey", 209, 0},
    {"GeoH Error", "jeoerr", 129, 3},
    {"Anamorphic Distance", "objanadis", 209, 30},
    {"Focus", "objfocus", 129, 5},
};

// Both flags lie in the low 12 bits of a soft-lock word. The matching explicit bit sits 12 places
// higher, so hold is 0x100 and its explicit mark 0x100000.
constexpr int kHoldBit = 0x100;
constexpr int kZeroWeightBit = 0x200;

// The type test comes first, so a row without the datum, or with one that is no int, gives the
// fallback instead of being read.
int IntOr(QilI* scene, int row, int field, int fallback) {
  return scene->GetSafeType(A_OBJ, row, field) == DT_INT ? scene->GetInt(A_OBJ, row, field) : fallback;
}

bool AnamorphicType(int t) { return t == 3 || t == 5 || t == 7 || t == 8; }

// The key-list field of a value that has key types, 0 for the others.
int KeyedField(int value) {
  // Zero can stand for "no key types" because field 0 of a row is its name, never a key list.
  switch (value) {
    case kObjFilterFreq:
      return ObjF::FilterFrequency;
    case kObjFilterStrength:
      return ObjF::FilterStrength;
    case kObjAnamorphic:
      return ObjF::AnamorphicDistance;
    case kObjFocus:
      return ObjF::Focus;
    default:
      return 0;
  }
}

// The solved path's state at the frame, the last entry past the end.
int SolvedState(QilI* scene, int object, int frame) {
  // An empty path is answered with 0 before any key is read. Otherwise only the returned state
  // matters, and the pose read into k is dropped; the callers take state 2 as solved.
  if (scene->GetSafeCount(A_OBJ, object, ObjF::SolvedPath) == 0) return 0;
  HexKey k{};
  return scene->GetObjPathKey(ObjRef{object}, frame, &k, kPathSolved);
}

}  // namespace

ChannelObject::ChannelObject(GreditCore* context, int object, bool isCamera)
    : ChannelNode(context), object(object), isCamera(isCamera) {}

void ChannelObject::GetName(Str* out) { RowName(scene, A_OBJ, object, out); }
int ChannelObject::SetName(const char* name) { return SetRowName(scene, A_OBJ, object, name); }

int ChannelObject::DeleteUnderlying() {
  // The active object is moved to row 0 before the deletion, so that it does not go on naming the
  // deleted row. When row 0 itself is deleted there is nothing to switch to.
  if (object != 0 && object == scene->activeObject.row) {
    const ObjRef first{0};
    SetActiveObject(scene, &first, 0);
  }
  ObjRef doomed{object};
  DeleteSceneObject(scene, &doomed);
  return 1;
}

int ChannelObject::GetColor() { return IntOr(scene, object, ObjF::Color, 0); }
void ChannelObject::SetColor(int colour) { scene->SetInt(colour, A_OBJ, object, ObjF::Color); }
bool ChannelObject::IsVisible() { return IntOr(scene, object, ObjF::Show, 0) != 0; }
void ChannelObject::SetVisible(bool on) { scene->SetInt(on ? 1 : 0, A_OBJ, object, ObjF::Show); }

bool ObjectRowSelected(QilI* scene, int object) {
  // The selection record is owned here and may be null. Its kind is checked before its object is
  // compared, so a selected thing of another kind never counts as this row.
  std::unique_ptr<Thing> sel(GetSelectionThing(scene));
  if (!sel) return false;
  const int kind = sel->GetKind();
  return (kind == KIND_CAMERA || kind == KIND_OBJECT) && sel->GetObject().row == object;
}

void SelectObjectRow(QilI* scene, int object) {
  ObjThing item(scene, object);
  SelectThing(scene, &item);
}

int ObjIntOr(QilI* scene, int object, int field, int fallback) { return IntOr(scene, object, field, fallback); }

bool ChannelObject::IsSelected() { return ObjectRowSelected(scene, object); }

// Clicking an object row always selects it; there is no multiple selection
// of objects to keep or to take it out of.
void ChannelObject::SetSelected(bool, bool) { SelectObjectRow(scene, object); }

// Kind and the last path entry keep the caller's presets (255 and -1). The lens node binds to the
// same row with kind 6, which keeps the scratch ids of the two apart.
bool ChannelObject::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_OBJ;
  *a1 = object;
  return true;
}

int ChannelObject::GetShot() { return IntOr(scene, object, ObjF::Shot, -1); }

// A camera never has the GeoH nodes (they belong to moving objects), even
// with the GeoH solver mode.
int ChannelObject::NChild() {
  // Lens type 1, also the fallback, has no parameters, so its camera gets no lens node; another
  // type adds it as child 6.
  if (isCamera) return IntOr(scene, object, ObjF::AdvLensType, 1) != 1 ? 7 : 6;
  return IntOr(scene, object, ObjF::SolverMode, 0) == 10 ? 10 : 6;
}

ChannelNode* ChannelObject::NewChild(int index) {
  if (index < 0 || index >= NChild()) return nullptr;
  // Children receive the flag as it is when they are made.
  const bool axisFlag = SceneAxisMode(scene) != 0;
  // The index doubles as the child's kind: 0 to 2 are path kinds, 3 and 4 lock kinds, 6 to 8 joint
  // kinds. Index 6 means the lens for a camera and the joints for a GeoH object.
  switch (index) {
    case 0:
    case 1:
    case 2:
      return new ChannelSubObject(context, object, index, axisFlag);
    case 3:
    case 4:
      return new ChannelLockObject(context, object, index);
    case 5:
      return new TrackerFork(context, object);
    case 6:
      if (isCamera) return new ChannelObjectLens(context, object);
      return new ChannelJeoObject(context, object, kJeoNodeJoints, axisFlag);
    case 7:
    case 8:
      return new ChannelJeoObject(context, object, index, axisFlag);
    default:
      return new ChannelJeoLockObject(context, object, axisFlag);
  }
}

void ChannelObject::ChannelName(int value, Str* out) {
  *out = value >= 0 && value < kObjValues ? kObjectValues[value].name : "???";
}

int ChannelObject::GetChannelRangeIndex(int value) {
  return value >= 0 && value < kObjValues ? kObjectValues[value].range : 0;
}

int ChannelObject::GetChannelColorIndex(int value) {
  return value >= 0 && value < kObjValues ? kObjectValues[value].colour : 0;
}

// Object nodes share these ten numbers, so a value channel has one pan offset across all objects.
int ChannelObject::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(1, 10, value); }

// Fetch makes records by this answer. SetValue and DeleteKey check only the frame and the value
// number, not presence.
bool ChannelObject::IsChannelPresent(int value) {
  switch (value) {
    case kObjSolved:
      return scene->GetSafeCount(A_OBJ, object, ObjF::SolvedPath) > 0;
    case kObjHold:
    case kObjFocus:
      return isCamera;
    case kObjZeroWeight:
      return (scene->GetObjSoftAnyLock(ObjRef{object}) & kZeroWeightBit) != 0;
    case kObjFilterFreq:
    case kObjFilterStrength:
      return true;
    case kObjJeoAffect:
    case kObjJeoKey:
    case kObjJeoError:
      return IntOr(scene, object, ObjF::SolverMode, 0) == 10;
    case kObjAnamorphic:
      return isCamera && AnamorphicType(IntOr(scene, object, ObjF::AdvLensType, 1));
    default:
      return false;
  }
}

int ChannelObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(kObjValues);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  // Until the final compaction the table is indexed by value number, with null for an absent
  // channel; the code below relies on that.
  for (int v = 0; v < kObjValues; ++v)
    (*out)[v] = IsChannelPresent(v) ? NewCurve(this, v, kObjectValues[v].id, start, count) : nullptr;
  ObjRef o{object};
  for (int v : {kObjFilterFreq, kObjFilterStrength, kObjAnamorphic, kObjFocus})
    if ((*out)[v]) SampleKeys((*out)[v], scene, A_OBJ, object, KeyedField(v), 1);
  const int errors = scene->GetSafeCount(A_OBJ, object, ObjF::GeoHFrameError);
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    if (ChannelData* d = (*out)[kObjSolved]) {
      d->values[i] = SolvedState(scene, object, f) == 2 ? 1.0f : 0.0f;
      d->status[i] = 1;
    }
    // Read once per frame for both flags. A word 0x100100 gives Hold the value 1 with status 2, a
    // key; 0x000100 gives 1 with status 1, a state carried on from an earlier frame.
    const int w = LockWordAt(scene, object, f);
    for (int v : {kObjHold, kObjZeroWeight}) {
      ChannelData* d = (*out)[v];
      if (!d) continue;
      const int bit = v == kObjHold ? kHoldBit : kZeroWeightBit;
      d->values[i] = (w & bit) ? 1.0f : 0.0f;
      d->status[i] = (w & (bit << 12)) ? 2 : 1;
    }
    if (ChannelData* d = (*out)[kObjJeoAffect]) {
      d->values[i] = scene->GetGeoHAffectParent(o, f) ? 1.0f : 0.0f;
      // The state holds between changes, so the key mark comes from the change word on this very
      // frame, not from the value.
      d->status[i] = TrackWordAt(scene, A_OBJ, object, ObjF::GeoHAffectParent, f) ? 2 : 1;
    }
    if (ChannelData* d = (*out)[kObjJeoKey]) {
      const bool key = scene->IsGeoHKeyFrame(o, f) != 0;
      d->values[i] = key ? 1.0f : 0.0f;
      d->status[i] = key ? 2 : 1;
    }
    if (ChannelData* d = (*out)[kObjJeoError]) {
      // Frames past the error list or not solved keep the zeroed status 0, "no value", so they do
      // not read as an error of 0.
      if (f >= 0 && f < errors && SolvedState(scene, object, f) == 2) {
        float e = 0;
        scene->Get(DT_FLOAT, &e, sizeof e, A_OBJ, object, ObjF::GeoHFrameError, f);
        d->values[i] = e;
        d->status[i] = 1;
      }
    }
  }
  // After this a position no longer tells the value number; use the record's value field.
  return CompactChannelData(out);
}

void ChannelObject::SetValue(int value, int frame, double v) {
  if (!InRange(frame) || value < 0 || value >= kObjValues) return;
  ObjRef o{object};
  const int w = LockWordAt(scene, object, frame);
  switch (value) {
    case kObjHold:
    case kObjZeroWeight: {
      const int bit = value == kObjHold ? kHoldBit : kZeroWeightBit;
      // Marking the bit explicit makes the frame hold its own state instead of following the frame
      // before. With zero-weight already explicit (0x200), setting Hold passes explicit bits
      // 0x300, so the other flag's key survives.
      SetLockWord(scene, object, frame, (w & ~bit) | (v >= 0.5 ? bit : 0), ((w >> 12) & 0xFFF) | bit);
      break;
    }
    case kObjFilterFreq:
      scene->SetObjFilterFrequencyKey(o, frame, v);
      break;
    case kObjFilterStrength:
      scene->SetObjFilterStrengthKey(o, frame, v);
      break;
    case kObjJeoAffect:
      scene->SetGeoHAffectParent(o, frame, v >= 0.5 ? 1 : 0);
      break;
    case kObjJeoKey:
      scene->SetGeoHKeyFrame(o, frame, v >= 0.5 ? 1 : 0);
      break;
    case kObjAnamorphic:
      scene->SetObjAnamorphicDistanceKey(o, frame, v);
      break;
    case kObjFocus: {
      // The cursor binds only when the slot holds a list; without one the value is dropped.
      KeyCursor focus(scene, A_OBJ, object, ObjF::Focus);
      if (focus.ok) focus.chan.SetKey1(frame, v);
      break;
    }
    default:
      // Solved and GeoH Error leave here, before changeMask is touched.
      return;  // read only
  }
  changeMask |= 1 << value;
}

void ChannelObject::DeleteKey(int value, int frame) {
  if (!InRange(frame) || value < 0 || value >= kObjValues) return;
  ObjRef o{object};
  const int w = LockWordAt(scene, object, frame);
  switch (value) {
    case kObjHold:
    case kObjZeroWeight: {
      const int bit = value == kObjHold ? kHoldBit : kZeroWeightBit;
      // Only the explicit bit goes; SetLockWord then lets the flag follow the frame before. For a
      // word 0x300300, deleting Hold passes explicit bits 0x200 and leaves zero-weight keyed.
      SetLockWord(scene, object, frame, w & 0xFFF, ((w >> 12) & 0xFFF) & ~bit);
      break;
    }
    case kObjFilterFreq:
      scene->DeleteObjFilterFrequencyKeys(o, frame, 0);
      break;
    case kObjFilterStrength:
      scene->DeleteObjFilterStrengthKeys(o, frame, 0);
      break;
    case kObjJeoAffect:
      scene->DeleteGeoHAffectParentKeys(o, frame, 0);
      break;
    case kObjJeoKey:
      scene->DeleteGeoHKeyFrames(o, frame, 0);
      break;
    case kObjAnamorphic:
      scene->DeleteObjAnamorphicDistanceKeys(o, frame, 0);
      break;
    case kObjFocus: {
      KeyCursor focus(scene, A_OBJ, object, ObjF::Focus);
      if (focus.ok) focus.chan.DeleteKeys(frame, 0, 0);
      break;
    }
    default:
      return;
  }
  changeMask |= 1 << value;
}

int ChannelObject::GetKeyType(int value, int frame) {
  const int field = KeyedField(value);
  // -1 covers a value without key types and a frame out of range; KeyType also gives it when no
  // key is on the frame.
  if (!field || !InRange(frame)) return -1;
  return KeyCursor(scene, A_OBJ, object, field).KeyType(frame);
}

void ChannelObject::SetKeyType(int value, int frame, bool linear) {
  const int field = KeyedField(value);
  if (!field || !InRange(frame)) return;
  changeMask |= 1 << value;
  KeyCursor(scene, A_OBJ, object, field).SetKeyType(frame, linear ? 1 : 0);
}

// ------------------------------------------------------------- lens node

namespace {

// Parameters of lens types 1 to 12; any other type has none.
constexpr int kLensValueCount[13] = {0, 0, 8, 23, 7, 14, 8, 23, 14, 8, 8, 8, 8};

// The one parameter kept in radians and shown in degrees, the last of its type: 22 of 23, or 13 of
// 14. The -1 matches no valid value, so Scale stays 1 for the other types.
int RotationParam(int type) {
  switch (type) {
    case 3:
    case 7:
      return 22;
    case 5:
    case 8:
      return 13;
    default:
      return -1;
  }
}

const int kLockColours[8] = {142, 143, 144, 145, 146, 147, 148, 217};

}  // namespace

ChannelObjectLens::ChannelObjectLens(GreditCore* context, int camera) : ChannelNode(context), object(camera) {}

int ChannelObjectLens::LensType() { return IntOr(scene, object, ObjF::AdvLensType, 1); }

bool ChannelObjectLens::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 6;
  *a0 = A_OBJ;
  *a1 = object;
  return true;
}

int ChannelObjectLens::NChannel() {
  const int t = LensType();
  // The range test guards the table index; an unknown type simply has no channels.
  return t >= 1 && t <= 12 ? kLensValueCount[t] : 0;
}

void ChannelObjectLens::ChannelName(int value, Str* out) {
  const char* name = value >= 0 && value < NChannel() ? AdvLensParamName(LensType(), value) : nullptr;
  *out = name ? name : "???";
}

// Fetch multiplies by this and SetValue divides by it, so both must use the same factor: a stored
// 0.5 shows as about 28.65 degrees.
double ChannelObjectLens::Scale(int value) { return value == RotationParam(LensType()) ? kDegPerRad : 1; }

int ChannelObjectLens::GetChannelRangeIndex(int value) {
  const int t = LensType();
  return (t == 3 && value == 22) || (t == 5 && value == 13) ? 42 : 41;
}

// The block of 128 is fixed whatever the lens type, because only the first call for a class sets
// its size.
int ChannelObjectLens::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(22, 128, value); }

// Colours repeat after eight parameters: value 9 takes entry 1, colour 143. Masking off the sign
// bit keeps the remainder from going negative.
int ChannelObjectLens::GetChannelColorIndex(int value) { return kLockColours[(value & 0x7FFFFFFF) % 8]; }

int ChannelObjectLens::GetShot() { return IntOr(scene, object, ObjF::Shot, -1); }

int ChannelObjectLens::Fetch(int a, int b, Tab<ChannelData*>* out) {
  const int n = NChannel();
  out->SetCount(n);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int i = 0; i < n; ++i) {
    Str id;
    id.Printf("lensparm%d", i);
    ChannelData* d = NewCurve(this, i, id, start, count);
    // Parameter i lives in the i-th field from AdvLensParamFirst, so those fields must stay
    // consecutive.
    SampleKeys(d, scene, A_OBJ, object, ObjF::AdvLensParamFirst + i, Scale(i));
    (*out)[i] = d;
  }
  return CompactChannelData(out);
}

void ChannelObjectLens::SetValue(int value, int frame, double v) {
  if (!InRange(frame) || value < 0 || value >= NChannel()) return;
  // The mask keeps the shift within an int's 32 bits; with at most 23 parameters each still has
  // its own bit.
  changeMask |= 1 << (value & 31);
  scene->SetObjAdvLensParamKey(value, ObjRef{object}, frame, v / Scale(value));
}

void ChannelObjectLens::DeleteKey(int value, int frame) {
  // NChannel follows the lens type at the time of the call: value 13 is valid for type 5 but
  // refused for type 4, which has 7 parameters.
  if (!InRange(frame) || value < 0 || value >= NChannel()) return;
  changeMask |= 1 << (value & 31);
  scene->DeleteObjAdvLensParamKeys(value, ObjRef{object}, frame, 0);
}
