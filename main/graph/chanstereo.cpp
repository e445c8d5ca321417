// The stereo pair nodes: see chanstereo.h.
#include "graph/chanstereo.h"

#include "graph/chanobj_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/stereopair.h"

namespace {

// The suffix is joined to the prefix of the aspect to form the curve id, so it must stay unique
// within the table.
struct StereoValue {
  const char* name;
  const char* suffix;
  int colour;
};

// The row index does more than select a name. It is the bit number in the lock flags, the
// parameter number passed to the scene, and for rows 0 to 5 the offset from the first stereo
// field, so rows cannot be reordered freely. The two hold rows have no key field.
const StereoValue kValueRows[8] = {
    {"Distance", "dst", 135},           {"Direction", "dir", 136},          {"Elevation", "elev", 137},
    {"Vergence", "verg", 138},          {"Tilt", "tilt", 139},              {"Roll", "roll", 140},
    {"Hold: Distance", "dsthold", 134}, {"Hold: Vergence", "verghold", 141},
};
const char* const kTypeNames[5] = {"Locks", "Weights", "Values", "Actuals", "Differences"};
const char* const kTypePrefixes[5] = {"lok", "wei", "cmd", "act", "diff"};

// The first camera on the shot (a row hosting itself), -1 none.
int CameraOnShot(QilI* scene, int shot) {
  const int n = scene->GetSafeCount(A_OBJ);
  for (int c = 0; c < n; ++c)
    if (scene->GetInt(A_OBJ, c, ObjF::Shot) == shot && scene->GetInt(A_OBJ, c, ObjF::Host) == c) return c;
  return -1;
}

// A missing camera still leaves a readable name: a pair without a left camera starts with a
// question mark before the slash.
void AppendCameraName(QilI* scene, int row, Str* out) {
  if (row < 0) {
    out->AppendChar('?');
    return;
  }
  Str name;
  RowName(scene, A_OBJ, row, &name);
  out->AppendStr(name);
}

// Shown = stored x this: the distance as stored, the angles in degrees.
double Shown(int value) { return value == 0 ? 1 : kDegPerRad; }

}  // namespace

// The given shot is resolved again through the scene, and each camera is looked up only when its
// shot exists. Any of the four members can therefore be negative, and users of the rows have to
// allow for that.
StereoPairRows StereoPairOfShot(QilI* scene, int leftShot) {
  StereoPairRows r;
  r.leftShot = scene->GetStereoLeft(leftShot);
  r.rightShot = scene->GetStereoRight(leftShot);
  r.leftCamera = r.leftShot >= 0 ? CameraOnShot(scene, r.leftShot) : -1;
  r.rightCamera = r.rightShot >= 0 ? CameraOnShot(scene, r.rightShot) : -1;
  return r;
}

// A pair is listed under the shot that is its own left, so its right shot does not add a second
// entry.
void ListStereoPairs(QilI* scene, Tab<int>* out) {
  for (int s = 0, n = scene->GetSafeCount(A_SHOT); s < n; ++s)
    if (scene->IsShotStereo(s) && scene->GetStereoLeft(s) == s) out->Add(s);
}

// The output is cleared first because the rest appends. Cameras named A and B give "A/B Pair".
void StereoPairName(QilI* scene, const StereoPairRows& rows, Str* out) {
  out->Empty();
  AppendCameraName(scene, rows.leftCamera, out);
  out->AppendChar('/');
  AppendCameraName(scene, rows.rightCamera, out);
  out->Append(" Pair");
}

// ---------------------------------------------------------------- aspects

StereoAspectNode::StereoAspectNode(GreditCore* context, const StereoPairRows& rows, int type)
    : ChannelNode(context), rows(rows), type(type) {}

void StereoAspectNode::GetName(Str* out) { *out = type >= 0 && type < 5 ? kTypeNames[type] : "????"; }

int StereoAspectNode::Flags() {
  return type == kStereoActuals || type == kStereoDiffs ? kChanGroup | kChanVisitClosed | kChanMasterDraw
                                                        : kChanMasterInclude | kChanVisitClosed | kChanMasterDraw;
}

bool StereoAspectNode::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 225 + type;
  // The two measured aspects identify themselves by the left camera, the stored ones by the left
  // shot. The left camera is -1 when the shot has none.
  if (type == kStereoActuals || type == kStereoDiffs) {
    *a0 = A_OBJ;
    *a1 = rows.leftCamera;
  } else {
    *a0 = A_SHOT;
    *a1 = rows.leftShot;
  }
  return true;
}

void StereoAspectNode::ChannelName(int value, Str* out) {
  *out = value >= 0 && value < NChannel() ? kValueRows[value].name : "???";
}

int StereoAspectNode::GetChannelColorIndex(int value) {
  return value >= 0 && value < NChannel() ? kValueRows[value].colour : 0;
}

// Locks and weights have one range for all their values, so the type is tested before the value.
// After that the distance is split from the five angles, and the differences get ranges of their
// own.
int StereoAspectNode::GetChannelRangeIndex(int value) {
  if (type == kStereoLocks) return 0;
  if (type == kStereoWeights) return 11;
  if (value == 0) return type == kStereoDiffs ? 31 : 30;
  if (value >= 1 && value <= 5) return type == kStereoDiffs ? 8 : 7;
  return 0;
}

int StereoAspectNode::GetChannelOffsetIndex(int value) {
  return ChannelOffsetAllocator::Assign(12, 30, value + 6 * type);
}

// On an unknown type it returns false with all curves null and with start and count unwritten, so
// the caller must initialise those two itself.
bool StereoAspectNode::NewCurves(int a, int b, Tab<ChannelData*>* out, int* start, int* count) {
  const int n = NChannel();
  out->SetCount(n);
  for (int v = 0; v < n; ++v) (*out)[v] = nullptr;
  if (type < 0 || type > 4) return false;
  *count = ClipSpan(this, a, b, start);
  for (int v = 0; v < n; ++v) {
    // For example, type 2 with value 3 makes the id cmdverg.
    Str id(kTypePrefixes[type]);
    id.Append(kValueRows[v].suffix);
    (*out)[v] = NewCurve(this, v, id, *start, *count);
  }
  return true;
}

// ------------------------------------------------------------ group, pair

StereoFork::StereoFork(GreditCore* context) : ChannelNode(context) { ListStereoPairs(scene, &leftShots); }

bool StereoFork::ScratchInfo(int* kind, int* a0, int*, int*) {
  *kind = 224;
  *a0 = A_SHOT;
  return true;
}

// The list holds just left shots; the other rows of the pair are looked up when the child is made.
ChannelNode* StereoFork::NewChild(int index) {
  if (index < 0 || index >= leftShots.Count()) return nullptr;
  return new ChannelStereo(context, StereoPairOfShot(scene, leftShots[index]));
}

// Returns the child index for a left shot, or -1. The list was filled in the constructor, so a
// pair made later is not found.
int StereoFork::Locate(int shot) {
  for (int i = 0; i < leftShots.Count(); ++i)
    if (leftShots[i] == shot) return i;
  return -1;
}

// Finds the pair through a camera. A row that is not its own host is refused, and so is a camera
// whose shot is not the left one of its pair, which means that a right camera gives -1.
int StereoFork::Locate(int object, int* which) {
  *which = 0;
  if (object < 0 || object >= scene->GetSafeCount(A_OBJ) || scene->GetInt(A_OBJ, object, ObjF::Host) != object)
    return -1;
  const int shot = scene->GetInt(A_OBJ, object, ObjF::Shot);
  return scene->GetStereoLeft(shot) == shot ? Locate(shot) : -1;
}

ChannelStereo::ChannelStereo(GreditCore* context, const StereoPairRows& rows) : ChannelNode(context), rows(rows) {}

// The kind is the same as the fork's; what sets a pair apart is the left shot in a1, which the
// fork does not write.
bool ChannelStereo::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 224;
  *a0 = A_SHOT;
  *a1 = rows.leftShot;
  return true;
}

// The child index doubles as the aspect type, so the five children follow the order of kTypeNames.
ChannelNode* ChannelStereo::NewChild(int index) {
  return index >= 0 && index < 5 ? new ChannelSubStereo(context, rows, index) : nullptr;
}

// ----------------------------------------------------------------- edits

ChannelSubStereo::ChannelSubStereo(GreditCore* context, const StereoPairRows& rows, int type)
    : StereoAspectNode(context, rows, type) {}

// Only weights and values have key lists. Locks live in the frame flags and the measured aspects
// have no storage, so they get -1, as do the hold rows.
int ChannelSubStereo::KeyField(int value) {
  if (value < 0 || value > 5) return -1;
  if (type == kStereoWeights) return ShotF::StereoWeightFirst + value;
  if (type == kStereoValues) return ShotF::StereoChanFirst + value;
  return -1;
}

int ChannelSubStereo::Fetch(int a, int b, Tab<ChannelData*>* out) {
  int start = 0, count = 0;
  if (!NewCurves(a, b, out, &start, &count)) return CompactChannelData(out);
  const int shot = rows.leftShot;
  const int n = NChannel();
  if (type == kStereoLocks) {
    for (int i = 0; i < count; ++i) {
      // The low bits of the word hold the lock values and the bits from 16 up tell which are set
      // explicitly on this frame. A word of 0x00020002 shows value 1 as locked and keyed;
      // 0x00000002 shows it locked but without a key.
      const int w = scene->GetShotFrameFlags(shot, start + i);
      for (int v = 0; v < n; ++v) {
        (*out)[v]->values[i] = (w >> v) & 1 ? 1.0f : 0.0f;
        (*out)[v]->status[i] = (w >> (16 + v)) & 1 ? 2 : 1;
      }
    }
  } else if (type == kStereoWeights || type == kStereoValues) {
    // Weights are shown as stored. Values pass through Shown, which turns the angles into degrees.
    for (int v = 0; v < n; ++v)
      SampleKeys((*out)[v], scene, A_SHOT, shot, KeyField(v), type == kStereoValues ? Shown(v) : 1);
  } else {
    for (int i = 0; i < count; ++i) {
      const int f = start + i;
      StereoRelation actual;
      MeasureStereoRelation(scene, shot, f, &actual);
      for (int v = 0; v < n; ++v) {
        // The difference is taken in stored units and converted afterwards, so a gap of 0.1 radian
        // shows as about 5.7 degrees.
        const double x = type == kStereoActuals ? actual.v[v] : actual.v[v] - scene->GetShotStereoParam(v, shot, f);
        (*out)[v]->values[i] = static_cast<float>(x * Shown(v));
        (*out)[v]->status[i] = 1;
      }
    }
  }
  return CompactChannelData(out);
}

// This is more than a query: it also records the value in changeMask. Call it only when an edit is
// about to follow. The measured aspects are refused before anything is recorded.
bool ChannelSubStereo::Editable(int value, int frame) {
  if (!InRange(frame) || type == kStereoActuals || type == kStereoDiffs) return false;
  changeMask |= 1 << (value & 31);
  return value >= 0 && value < NChannel();
}

void ChannelSubStereo::SetValue(int value, int frame, double v) {
  if (!Editable(value, frame)) return;
  const int shot = rows.leftShot;
  if (type == kStereoLocks) {
    const int w = scene->GetShotFrameFlags(shot, frame);
    // Anything from 0.5 up counts as locked. With a word of 0x00010001, locking value 1 makes the
    // value bits 3 and the explicit bits 3, leaving value 0 as it was.
    const int bits = v >= 0.5 ? (w | 1 << value) : (w & ~(1 << value));
    scene->SetShotFrameFlags(shot, frame, bits & 0xFF, ((w >> 16) & 0xFF) | 1 << value);
  } else if (type == kStereoWeights) {
    scene->SetShotStereoWeightKey(value, shot, frame, v);
  } else {
    // The distance is stored as entered, the angles are converted from degrees to radians,
    // matching Shown in Fetch.
    scene->SetShotStereoParamKey(value, shot, frame, value == 0 ? v : v * kRadPerDeg);
  }
}

// Locks report -1 even on frames where they are explicit, because the type belongs to a key list
// and they have none.
int ChannelSubStereo::GetKeyType(int value, int frame) {
  const int field = KeyField(value);
  if (!InRange(frame) || field < 0) return -1;
  return KeyCursor(scene, A_SHOT, rows.leftShot, field).KeyType(frame);
}

void ChannelSubStereo::SetKeyType(int value, int frame, bool linear) {
  if (!InRange(frame)) return;
  // The change is recorded before the field is looked up, so it is noted even for a value without
  // a key list.
  changeMask |= 1 << (value & 31);
  const int field = KeyField(value);
  if (field >= 0) KeyCursor(scene, A_SHOT, rows.leftShot, field).SetKeyType(frame, linear ? 1 : 0);
}

void ChannelSubStereo::DeleteKey(int value, int frame) {
  if (!Editable(value, frame)) return;
  const int shot = rows.leftShot;
  if (type == kStereoLocks) {
    // The frame's bit is no longer explicit; its value follows the frames
    // before it.
    const int w = scene->GetShotFrameFlags(shot, frame);
    // Only the explicit bit is cleared: with explicit bits 3, deleting value 1 leaves 1. The value
    // bits are passed back unchanged.
    scene->SetShotFrameFlags(shot, frame, w & 0xFF, ((w >> 16) & 0xFF) & ~(1 << value));
  } else if (type == kStereoWeights) {
    scene->DeleteShotStereoWeightKeys(value, shot, frame, 0);
  } else {
    scene->DeleteShotStereoParamKeys(value, shot, frame, 0);
  }
}
