// The lock nodes of an object: "Active Locks" and "Soft Lock Weights".
#include "graph/chanobj_pvt.h"
#include "graph/chanobject.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// One row per channel, indexed by the channel's value number. The suffix is joined to "hl" or "sl"
// in Fetch to form the channel id.
struct LockValue {
  const char* name;
  const char* suffix;
  int colour;
  int bit[2];     // lock bit, axis mode 0 / other modes
  int weight[2];  // weight channel id, likewise
};

// Only Y and Z depend on the axis mode, where they trade places: Y uses lock bit 2 and weight 1 in
// mode 0, but bit 4 and weight 2 otherwise.
const LockValue kLockValues[8] = {
    {"X", "px", 142, {1, 1}, {0, 0}},           {"Y", "py", 143, {2, 4}, {1, 2}},
    {"Z", "pz", 144, {4, 2}, {2, 1}},           {"Pan", "rx", 145, {16, 16}, {4, 4}},
    {"Tilt", "ry", 146, {8, 8}, {3, 3}},        {"Roll", "rz", 147, {32, 32}, {5, 5}},
    {"FOV", "fov", 148, {64, 64}, {6, 6}},      {"Distance", "dist", 217, {128, 128}, {7, 7}},
};

// The distance weight has a field of its own; ids 0 to 6 are consecutive fields.
int WeightField(int id) { return id == 7 ? ObjF::DistanceWeight : ObjF::SoftWeightFirst + id; }

}  // namespace

ChannelLockObject::ChannelLockObject(GreditCore* context, int object, int kind)
    : ChannelNode(context), object(object), kind(kind) {}

void ChannelLockObject::GetName(Str* out) {
  *out = kind == kLockNodeActive ? "Active Locks" : kind == kLockNodeWeights ? "Soft Lock Weights" : "????";
}

// The last output is not written, so the caller's initial value stands.
bool ChannelLockObject::ScratchInfo(int* k, int* a0, int* a1, int*) {
  *k = kind;
  *a0 = A_OBJ;
  *a1 = object;
  return true;
}

void ChannelLockObject::ChannelName(int value, Str* out) { *out = value >= 0 && value < 8 ? kLockValues[value].name : "???"; }

int ChannelLockObject::GetChannelColorIndex(int value) { return value >= 0 && value < 8 ? kLockValues[value].colour : 0; }

// Each kind gets its own block of eight slots, so the same channel of two kinds asks for different
// ones.
int ChannelLockObject::GetChannelOffsetIndex(int value) {
  return ChannelOffsetAllocator::Assign(2, 48, value + 8 * kind);
}

int ChannelLockObject::GetShot() {
  return scene->GetSafeType(A_OBJ, object, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, object, ObjF::Shot) : -1;
}

// Fetch, SetValue and DeleteKey run this first, so that the column they take from kLockValues
// agrees with the scene's current axis mode.
void ChannelLockObject::Refresh() {
  camera = HostCameraOf(scene, object);
  axisFlag = SceneAxisMode(scene) != 0;
}

void ChannelLockObject::Precalculate() { Refresh(); }

int ChannelLockObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  Refresh();
  const int m = axisFlag ? 1 : 0;
  out->SetCount(8);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  const char* prefix = kind == kLockNodeActive ? "hl" : "sl";
  for (int v = 0; v < 8; ++v) {
    Str id(prefix);
    id.Append(kLockValues[v].suffix);
    ChannelData* d = NewCurve(this, v, id, start, count);
    (*out)[v] = d;
    const int row = RowOf(v);
    if (kind == kLockNodeWeights) {
      SampleKeys(d, scene, A_OBJ, row, WeightField(kLockValues[v].weight[m]), 1);
      // Negative weights are shown as 0; the key status set by SampleKeys stays.
      for (int i = 0; i < count; ++i)
        if (d->values[i] < 0) d->values[i] = 0;
      continue;
    }
    const int bit = kLockValues[v].bit[m];
    for (int i = 0; i < count; ++i) {
      // The explicit flag sits 12 bits above its lock bit. For X, word 0x1001 gives value 1 with
      // status 2, while 0x0001 gives value 1 with status 1, a lock carried from an earlier frame.
      const int w = LockWordAt(scene, row, start + i);
      d->values[i] = (w & bit) ? 1.0f : 0.0f;
      d->status[i] = (w & (bit << 12)) ? 2 : 1;
    }
  }
  return CompactChannelData(out);
}

void ChannelLockObject::SetValue(int value, int frame, double v) {
  if (!InRange(frame) || value < 0 || value > 7) return;
  Refresh();
  const int m = axisFlag ? 1 : 0;
  const int row = RowOf(value);
  changeMask |= 1 << value;
  if (kind == kLockNodeWeights) {
    scene->SetObjSoftWeightKey(kLockValues[value].weight[m], ObjRef{row}, frame, v);
    return;
  }
  const int bit = kLockValues[value].bit[m];
  // The current word is read first because SetLockWord replaces all the bits together, and the
  // other locks have to survive the edit.
  const int w = LockWordAt(scene, row, frame);
  // Values from 0.5 up lock. With word 0x1001, locking Y in axis mode 0 passes locks 3 and
  // explicit bits 3, so X keeps both its lock and its flag. Unlocking is explicit too.
  SetLockWord(scene, row, frame, v >= 0.5 ? (w | bit) : (w & ~bit), ((w >> 12) & 0xFFF) | bit);
}

void ChannelLockObject::DeleteKey(int value, int frame) {
  if (!InRange(frame) || value < 0 || value > 7) return;
  Refresh();
  const int m = axisFlag ? 1 : 0;
  const int row = RowOf(value);
  changeMask |= 1 << value;
  if (kind == kLockNodeWeights) {
    scene->DeleteObjSoftWeightKeys(kLockValues[value].weight[m], ObjRef{row}, frame, 0);
    return;
  }
  const int bit = kLockValues[value].bit[m];
  const int w = LockWordAt(scene, row, frame);
  // Only the explicit flag is dropped; the lock bits are handed over unchanged. Deleting Y from
  // 0x3003 in axis mode 0 passes locks 3 and explicit bits 1, leaving the accessor to settle Y's
  // value.
  SetLockWord(scene, row, frame, w & 0xFFF, ((w >> 12) & 0xFFF) & ~bit);
}
