// The GeoH nodes of a moving object: its joint channels, their
// frame-to-frame change, the lock values and the lock enables.
#include "graph/chanobj_pvt.h"
#include "graph/chanobject.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// One row per shown value. The row number is the value index that every method of both node
// classes takes; the stored GeoH channel is looked up from it and can differ.
struct JointValue {
  const char* name;
  const char* suffix;
  int channel[2];  // GeoH channel, axis flag 0 / 1
  int colour;
  int lockColour;
};

// The axis flag only swaps Y and Z: value 1 (Y) is channel 1 without it and channel 2 with it.
// Rotations are out of channel order either way: Pan is channel 5, Tilt 3, Roll 4. Distance comes
// last, so the rotations stay at values 3 to 5.
const JointValue kJointValues[7] = {
    {"X", "px", {0, 0}, 135, 142},    {"Y", "py", {1, 2}, 136, 143},   {"Z", "pz", {2, 1}, 137, 144},
    {"Pan", "rx", {5, 5}, 138, 145},  {"Tilt", "ry", {3, 3}, 139, 146}, {"Roll", "rz", {4, 4}, 140, 147},
    {"Distance", "dist", {6, 6}, 216, 217},
};

// Guards the table lookups. ChannelOf does not check its argument, so callers test the value first
// or loop over 0 to 6.
bool ValidValue(int value) { return value >= 0 && value < 7; }
int ChannelOf(int value, bool axisFlag) { return kJointValues[value].channel[axisFlag ? 1 : 0]; }
bool IsRotation(int value) { return value >= 3 && value <= 5; }
// Rotations are stored in radians and shown in degrees: multiply on the way out, divide on the way
// in. The argument is the shown value, not the channel.
double ShownPerStored(int value) { return IsRotation(value) ? kDegPerRad : 1; }

// Keeps the list ascending and free of duplicates. Adding 5 to {3, 9} finds position 1, appends to
// get {3, 9, 5}, shifts to {3, 9, 9} and stores to give {3, 5, 9}.
void AddFrame(Tab<int>* frames, int frame) {
  int at = 0;
  while (at < frames->Count() && (*frames)[at] < frame) ++at;
  if (at < frames->Count() && (*frames)[at] == frame) return;
  frames->Add(frame);
  // Runs from the back so that no entry is overwritten before it has been copied; the appended
  // element only makes room.
  for (int i = frames->Count() - 1; i > at; --i) (*frames)[i] = (*frames)[i - 1];
  (*frames)[at] = frame;
}

// The type is tested before the read, so an object whose shot field holds no integer reports -1.
int ShotOf(QilI* scene, int object) {
  return scene->GetSafeType(A_OBJ, object, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, object, ObjF::Shot) : -1;
}

// The solved path's state at the frame, the last entry past the end.
int PathState(QilI* scene, int object, int frame) {
  // An object without a solved path reports state 0, which JointsAt treats as no pose.
  if (scene->GetSafeCount(A_OBJ, object, ObjF::SolvedPath) == 0) return 0;
  HexKey k{};
  return scene->GetObjPathKey(ObjRef{object}, frame, &k, kPathSolved);
}

// Fills all seven channels, in stored units and channel order, only for a frame in state 2 and
// with a get hook installed. On false the values may be unset and must not be read.
bool JointsAt(QilI* scene, int object, int frame, double values[7]) {
  if (PathState(scene, object, frame) != 2 || !TheJointChannelHooks.get) return false;
  return TheJointChannelHooks.get(scene, object, frame, values) != 0;
}

}  // namespace

ChannelJeoObject::ChannelJeoObject(GreditCore* context, int object, int kind, bool axisFlag)
    : ChannelNode(context), object(object), kind(kind), axisFlag(axisFlag) {}

void ChannelJeoObject::GetName(Str* out) {
  switch (kind) {
    case kJeoNodeJoints:
      *out = "Joint Variables";
      break;
    case kJeoNodeVelocities:
      *out = "Joint Velocities";
      break;
    case kJeoNodeLockValues:
      *out = "Lock Values";
      break;
    default:
      *out = "????";
  }
}

int ChannelJeoObject::Flags() {
  return kind == kJeoNodeVelocities ? kChanGroup | kChanVisitClosed | kChanMasterDraw
                                    : kChanMasterInclude | kChanVisitClosed | kChanMasterDraw;
}

bool ChannelJeoObject::ScratchInfo(int* k, int* a0, int* a1, int*) {
  *k = kind;
  *a0 = A_OBJ;
  *a1 = object;
  return true;
}

void ChannelJeoObject::ChannelName(int value, Str* out) { *out = ValidValue(value) ? kJointValues[value].name : "???"; }
int ChannelJeoObject::GetChannelColorIndex(int value) { return ValidValue(value) ? kJointValues[value].colour : 0; }

// Rotations need other ranges than lengths, and velocities other ranges than the values they come
// from. Distance counts as a length and shares the range of X, Y and Z.
int ChannelJeoObject::GetChannelRangeIndex(int value) {
  if (!ValidValue(value)) return 0;
  if (IsRotation(value)) return kind == kJeoNodeVelocities ? 8 : 37;
  return kind == kJeoNodeVelocities ? 6 : 5;
}

// Each kind has its own block of seven indices, so the same value in two kinds does not share one:
// value 2 is index 2 for the joints and 9 for the kind numbered one higher.
int ChannelJeoObject::GetChannelOffsetIndex(int value) {
  return ChannelOffsetAllocator::Assign(18, 28, value + 7 * (kind - kJeoNodeJoints));
}

int ChannelJeoObject::GetShot() { return ShotOf(scene, object); }

// Velocities are derived from the joint curves and cannot be edited, so they point to the same
// value of the sibling joints node. Without a parent or such a sibling the node names itself.
bool ChannelJeoObject::GlitchMap(int value, ChannelNode** node, int* valueOut) {
  *node = this;
  *valueOut = value;
  if (kind == kJeoNodeVelocities && parent)
    if (ChannelNode* joints = parent->Child(kJeoNodeJoints)) *node = joints;
  return true;
}

// Builds seven curves over the clipped span, where sample i belongs to frame start + i. Unless the
// solver mode is the integer 10 it returns 0 before touching the output list.
int ChannelJeoObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  if (scene->GetSafeType(A_OBJ, object, ObjF::SolverMode) != DT_INT ||
      scene->GetInt(A_OBJ, object, ObjF::SolverMode) != 10)
    return 0;
  static const char* const kPrefix[3] = {"jnm", "jvl", "jlv"};
  const char* prefix = kind >= kJeoNodeJoints && kind <= kJeoNodeLockValues ? kPrefix[kind - kJeoNodeJoints] : "";
  out->SetCount(7);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < 7; ++v) {
    Str id(prefix);
    id.Append(kJointValues[v].suffix);
    (*out)[v] = NewCurve(this, v, id, start, count);
  }
  ObjRef o{object};
  double prev[7];
  bool havePrev = false;
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    // Lock values come from their own keys, so they are sampled on every frame, solved or not.
    // Status 2 marks a frame that has a key itself, 1 a frame where the value is only evaluated.
    if (kind == kJeoNodeLockValues) {
      for (int v = 0; v < 7; ++v) {
        const int c = ChannelOf(v, axisFlag);
        (*out)[v]->values[i] = static_cast<float>(scene->EvalGeoHLock(o, c, f) * ShownPerStored(v));
        (*out)[v]->status[i] = scene->FindGeoHLockKey(o, c, f) >= 0 ? 2 : 1;
      }
      continue;
    }
    double now[7];
    const bool have = JointsAt(scene, object, f, now);
    // A velocity needs this frame and the one before it, both inside the span. With frames 10, 11,
    // 13 and 14 solved and 12 not, a span from 10 gets velocities at 11 and 14 only.
    if (have && (kind == kJeoNodeJoints || havePrev)) {
      for (int v = 0; v < 7; ++v) {
        const int c = ChannelOf(v, axisFlag);
        // The difference is taken in stored units per frame and scaled afterwards: a change of 0.1
        // radians in Pan shows as about 5.73 degrees.
        const double x = kind == kJeoNodeJoints ? now[c] : now[c] - prev[c];
        (*out)[v]->values[i] = static_cast<float>(x * ShownPerStored(v));
        (*out)[v]->status[i] = kind == kJeoNodeJoints ? 2 : 1;
      }
    }
    // Updated on failed frames too, so that a gap ends the run and no difference is taken across
    // it.
    havePrev = have;
    if (have)
      for (int c = 0; c < 7; ++c) prev[c] = now[c];
  }
  return CompactChannelData(out);
}

// Writes joints through the set hook and lock values as keys. Velocities are refused, since they
// are computed from the joints.
void ChannelJeoObject::SetValue(int value, int frame, double v) {
  if (!InRange(frame) || !ValidValue(value) || kind == kJeoNodeVelocities) return;
  const int c = ChannelOf(value, axisFlag);
  // Undoes the scaling of Fetch: 90 entered for Pan is stored as about 1.5708 in channel 5.
  const double stored = v / ShownPerStored(value);
  if (kind == kJeoNodeJoints) {
    if (TheJointChannelHooks.set) TheJointChannelHooks.set(scene, c, object, frame, stored);
  } else if (kind == kJeoNodeLockValues) {
    scene->SetGeoHLockKey(ObjRef{object}, c, frame, stored);
  } else {
    return;
  }
  // The bit is that of the shown value, not of the channel: with the axis flag set, an edit of Y
  // writes channel 2 but sets bit 1.
  changeMask |= 1 << value;
  AddFrame(&editedFrames, frame);
}

// Joint values report type 1 on any frame in range, without looking for a key; only lock values
// ask their key list. Everything else gives -1.
int ChannelJeoObject::GetKeyType(int value, int frame) {
  if (!InRange(frame) || !ValidValue(value)) return -1;
  if (kind == kJeoNodeJoints) return 1;
  if (kind != kJeoNodeLockValues) return -1;
  // The lock value lists are consecutive fields in channel order, so the offset must be the
  // channel and not the shown value.
  return KeyCursor(scene, A_OBJ, object, ObjF::GeoHLockValueFirst + ChannelOf(value, axisFlag)).KeyType(frame);
}

void ChannelJeoObject::SetKeyType(int value, int frame, bool linear) {
  if (!InRange(frame) || !ValidValue(value) || kind != kJeoNodeLockValues) return;
  changeMask |= 1 << value;
  KeyCursor(scene, A_OBJ, object, ObjF::GeoHLockValueFirst + ChannelOf(value, axisFlag)).SetKeyType(frame, linear);
  AddFrame(&editedFrames, frame);
}

// Only lock keys can be deleted here; joint values and velocities are left alone.
void ChannelJeoObject::DeleteKey(int value, int frame) {
  if (!InRange(frame) || !ValidValue(value) || kind != kJeoNodeLockValues) return;
  changeMask |= 1 << value;
  scene->DeleteGeoHLockKeys(ObjRef{object}, ChannelOf(value, axisFlag), frame, 0);
  AddFrame(&editedFrames, frame);
}

// ------------------------------------------------------------ lock enables

ChannelJeoLockObject::ChannelJeoLockObject(GreditCore* context, int object, bool axisFlag)
    : ChannelNode(context), object(object), axisFlag(axisFlag) {}

// Reports a fixed kind, where ChannelJeoObject reports the one it was built with.
bool ChannelJeoLockObject::ScratchInfo(int* k, int* a0, int* a1, int*) {
  *k = 9;
  *a0 = A_OBJ;
  *a1 = object;
  return true;
}

void ChannelJeoLockObject::ChannelName(int value, Str* out) { *out = ValidValue(value) ? kJointValues[value].name : "???"; }
int ChannelJeoLockObject::GetChannelColorIndex(int value) { return ValidValue(value) ? kJointValues[value].lockColour : 0; }
int ChannelJeoLockObject::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(17, 7, value); }
int ChannelJeoLockObject::GetShot() { return ShotOf(scene, object); }

// Needs neither a solved path nor a particular solver mode: the enables are read straight from the
// scene at each frame.
int ChannelJeoLockObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(7);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  ObjRef o{object};
  for (int v = 0; v < 7; ++v) {
    Str id("gle");
    id.Append(kJointValues[v].suffix);
    ChannelData* d = NewCurve(this, v, id, start, count);
    (*out)[v] = d;
    const int c = ChannelOf(v, axisFlag);
    for (int i = 0; i < count; ++i) {
      d->values[i] = scene->GetGeoHLocked(o, c, start + i) ? 1.0f : 0.0f;
      // As for the lock values, 2 means that the enable is keyed on this very frame, 1 that it
      // only holds there.
      d->status[i] = scene->FindGeoHLockedKey(o, c, start + i) >= 0 ? 2 : 1;
    }
  }
  return CompactChannelData(out);
}

void ChannelJeoLockObject::SetValue(int value, int frame, double v) {
  if (!InRange(frame) || !ValidValue(value)) return;
  changeMask |= 1 << value;
  // The curve is a switch, so any height is rounded to a state: 0.5 and above locks, 0.49 unlocks.
  scene->SetGeoHLocked(ObjRef{object}, ChannelOf(value, axisFlag), frame, v >= 0.5 ? 1 : 0);
  AddFrame(&editedFrames, frame);
}

void ChannelJeoLockObject::DeleteKey(int value, int frame) {
  if (!InRange(frame) || !ValidValue(value)) return;
  changeMask |= 1 << value;
  scene->DeleteGeoHLockedKeys(ObjRef{object}, ChannelOf(value, axisFlag), frame, 0);
  AddFrame(&editedFrames, frame);
}
