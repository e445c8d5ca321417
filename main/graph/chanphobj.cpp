// The cameras and objects of a phase's subtree: the objects group, the
// object nodes and their path and lock nodes, read through the phase.
#include <cmath>

#include "core/base/assert.h"
#include "graph/chanobj_pvt.h"
#include "graph/chanphase.h"
#include "phase/interface/phase.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"

namespace {

// Builds the nodes that show the scene's cameras and objects as one phase sees them. The group
// makes an object node per object row, and that node makes three path nodes, two lock nodes and a
// tracker group. Names, colours, selection and deletion go straight to the scene's object row,
// while curves are filled by Fetch. Each Fetch here makes its own phase object, cuts the asked
// frames to the phase's range for the shot, makes curves for the channels that have data and fills
// them frame by frame.
struct ValueRow {
  const char* name;
  const char* id;
  int colour;
  int range;
};

// Indexed by channel number. Rows 5 to 7 only hold their places, and row 9 has a name but never
// gets a curve, so neither needs an id.
const ValueRow kObjectValues[10] = {
    {"Solved", "objsolv", 133, 0},          {"Hold", "objhold", 134, 0},
    {"Zero-Weight Frame", "objfreeze", 344, 0}, {"Filter Freq.", "objffrq", 231, 33},
    {"Filter Strength", "objfstr", 232, 3},     {"???", "", 0, 0},
    {"???", "", 0, 0},                          {"???", "", 0, 0},
    {"Anamorphic Distance", "objanadis", 209, 30}, {"Focus", "", 129, 5},
};

// One part of a pose, shared by the path and lock nodes. The suffix is joined to the kind's prefix
// to make the curve id.
struct PartRow {
  const char* pathName;
  const char* lockName;
  const char* suffix;
  int pathColour;
  int lockColour;
};

// The order is fixed: Fetch takes 0 to 2 as position, 3 to 5 as angles, 6 as field of view and 7
// as distance.
const PartRow kPartValues[8] = {
    {"X", "X", "px", 135, 142},           {"Y", "Y", "py", 136, 143},
    {"Z", "Z", "pz", 137, 144},           {"Pan angle", "Pan", "rx", 138, 145},
    {"Tilt angle", "Tilt", "ry", 139, 146}, {"Roll angle", "Roll", "rz", 140, 147},
    {"FOV", "FOV", "fov", 141, 148},      {"Distance", "Distance", "dist", 216, 217},
};
// Indexed by node kind, 0 to 2 for paths and 3 to 4 for locks. Kind 1 with part 3 gives the id
// "psrx".
const char* const kPartPrefixes[5] = {"sd", "ps", "vl", "hl", "sl"};

bool ValidPart(int value) { return value >= 0 && value < 8; }

// The phase's frames of the object's shot within [a, b]: *start and the count.
int PhaseSpan(Phase* phase, int shot, int a, int b, int* start) {
  // The range comes from the phase, not from the scene's shot, so a phase covering part of a shot
  // yields curves for that part only.
  const int first = phase->GetShotStart(shot), last = phase->GetShotStop(shot);
  *start = a > first ? a : first;
  // Both ends count: asking for 10 to 50 of a phase that covers 20 to 40 gives start 20 and count
  // 21.
  return (b < last ? b : last) - *start + 1;
}

// Uses the positions only; the angles of the keys play no part.
double Distance(const HexKey& a, const HexKey& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ------------------------------------------------------------ the group

PhChannelFork::PhChannelFork(GreditCore* context, int phaseRow, int kind)
    : ChannelNode(context), phaseRow(phaseRow), kind(kind) {}

void PhChannelFork::GetName(Str* out) { *out = kind == 1 ? "Cameras & Objects" : "???"; }

// The group adds nothing to its members' qualified names.
void PhChannelFork::GetFQName(Str* out) {
  // Without a parent there is nothing to qualify with, so the group's own name is used.
  if (parent)
    parent->GetFQName(out);
  else
    GetName(out);
}

// Keyed by the phase row, so the groups of two phases do not share a record. The object nodes
// below are keyed by object row alone and need PhaseExposed to keep phases apart.
bool PhChannelFork::ScratchInfo(int*, int* a0, int* a1, int* a2) {
  if (kind != 1) AssertFailAt("0", __FILE__, __LINE__);
  *a0 = A_PHASE;
  *a1 = phaseRow;
  *a2 = PhzF::ObjKey;
  return true;
}

// Counted afresh on each call, and a child's index is its object row.
int PhChannelFork::NChild() { return kind == 1 ? scene->GetSafeCount(A_OBJ) : 0; }

ChannelNode* PhChannelFork::NewChild(int index) {
  if (kind != 1 || index < 0 || index >= NChild()) return nullptr;
  return new PhChannelObject(context, phaseRow, index);
}

// ------------------------------------------------------------ the object

PhChannelObject::PhChannelObject(GreditCore* context, int phaseRow, int objectRow)
    : ChannelNode(context),
      phaseRow(phaseRow),
      objectRow(objectRow),
      isCamera(scene->GetInt(A_OBJ, objectRow, ObjF::Host) == objectRow) {}

void PhChannelObject::GetName(Str* out) { RowName(scene, A_OBJ, objectRow, out); }
int PhChannelObject::SetName(const char* name) { return SetRowName(scene, A_OBJ, objectRow, name); }

// Removes the object from the scene itself, not just from this phase's subtree.
int PhChannelObject::DeleteUnderlying() {
  ObjRef doomed{objectRow};
  DeleteSceneObject(scene, &doomed);
  return 1;
}

int PhChannelObject::GetColor() { return ObjIntOr(scene, objectRow, ObjF::Color, 0); }
void PhChannelObject::SetColor(int colour) { scene->SetInt(colour, A_OBJ, objectRow, ObjF::Color); }
bool PhChannelObject::IsSelected() { return ObjectRowSelected(scene, objectRow); }
void PhChannelObject::SetSelected(bool, bool) { SelectObjectRow(scene, objectRow); }

bool PhChannelObject::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_OBJ;
  *a1 = objectRow;
  return true;
}

// The index becomes the child's kind. The solved path has to stay at 1, because the velocity node
// looks it up there in GlitchMap.
ChannelNode* PhChannelObject::NewChild(int index) {
  if (index >= 0 && index <= 2) return new PhChannelSubObject(context, phaseRow, objectRow, index);
  if (index == 3 || index == 4) return new PhChannelLockObject(context, phaseRow, objectRow, index);
  if (index == 5) return new PhTrackerFork(context, phaseRow, objectRow);
  return nullptr;
}

int PhChannelObject::GetShot() { return ObjIntOr(scene, objectRow, ObjF::Shot, -1); }

void PhChannelObject::ChannelName(int value, Str* out) { *out = value >= 0 && value < 10 ? kObjectValues[value].name : "???"; }
int PhChannelObject::GetChannelRangeIndex(int value) { return value >= 0 && value < 10 ? kObjectValues[value].range : 0; }
int PhChannelObject::GetChannelColorIndex(int value) { return value >= 0 && value < 10 ? kObjectValues[value].colour : 0; }
int PhChannelObject::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(1, 10, value); }

// Kept in step with Fetch, which makes a curve only for channels reported present here.
bool PhChannelObject::IsChannelPresent(int value) {
  switch (value) {
    case 0: {
      PhaseOfRow phase(scene, phaseRow);
      const ObjRef o{objectRow};
      return phase && phase->HasPath(&o, false);
    }
    case 1:
      // isCamera is worked out once, in the constructor, from the object being its own host.
      return isCamera;
    case 2:
      // Read from the scene, not the phase. It is the same bit that Fetch tests frame by frame.
      return (scene->GetObjSoftAnyLock(ObjRef{objectRow}) & 0x200) != 0;
    case 3:
    case 4:
      return true;
    case 8: {
      const int t = ObjIntOr(scene, objectRow, ObjF::AdvLensType, 1);
      // The lens type falls back to 1, which is not in the list, so the channel is then absent.
      return isCamera && (t == 3 || t == 5 || t == 7 || t == 8);
    }
    default:
      // Channels 5 to 7 and 9 are absent, as are negative numbers; numbers past the table count as
      // present.
      return value > 9;
  }
}

int PhChannelObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(10);
  // Null marks a channel without a curve, which the fill loop below relies on.
  for (int v = 0; v < 10; ++v) (*out)[v] = nullptr;
  PhaseOfRow phase(scene, phaseRow);
  if (!phase) return CompactChannelData(out);
  const ObjRef o{objectRow};
  int start;
  const int count = PhaseSpan(phase.phase, GetShot(), a, b, &start);
  // Asking about channel 0 makes a second, short-lived phase object beside the one held here.
  for (int v : {0, 1, 2, 3, 4, 8})
    if (IsChannelPresent(v)) (*out)[v] = NewCurve(this, v, kObjectValues[v].id, start, count);
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    double values[10] = {};
    HexKey k{};
    // Only a result of exactly 2 counts as solved; the key itself is not used.
    values[0] = phase->GetPathKey(&o, f, &k, kPathSolved) == 2 ? 1 : 0;
    values[1] = (phase->GetSoftLockBits(&o, f) & 0x100) ? 1 : 0;
    // Hold above follows the phase's lock bits, but this one is taken from the scene's lock word.
    values[2] = (LockWordAt(scene, objectRow, f) & 0x200) ? 1 : 0;
    values[3] = phase->GetFilterFrequencyAt(&o, f);
    values[4] = phase->GetFilterStrengthAt(&o, f);
    if ((*out)[8]) values[8] = phase->GetAnamorphicDistanceAt(&o, f);
    for (int v = 0; v < 10; ++v) {
      if (!(*out)[v]) continue;
      (*out)[v]->values[i] = static_cast<float>(values[v]);
      (*out)[v]->status[i] = 1;
    }
  }
  return CompactChannelData(out);
}

int PhChannelObject::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }

// ------------------------------------------------------------ paths

PhChannelSubObject::PhChannelSubObject(GreditCore* context, int phaseRow, int objectRow, int kind)
    : ChannelNode(context), phaseRow(phaseRow), objectRow(objectRow), kind(kind) {}

void PhChannelSubObject::GetName(Str* out) {
  static const char* const kNames[3] = {"Seed Path", "Solved Path", "Solved Velocity"};
  *out = kind >= 0 && kind < 3 ? kNames[kind] : "????";
}

int PhChannelSubObject::Flags() {
  return kind == 2 ? kChanGroup | kChanVisitClosed | kChanMasterDraw
                   : kChanMasterInclude | kChanVisitClosed | kChanMasterDraw;
}

// The three path nodes of an object share table and row, so the kind tells their records apart.
// The lock nodes do the same with 3 and 4.
bool PhChannelSubObject::ScratchInfo(int* k, int* a0, int* a1, int*) {
  *k = kind;
  *a0 = A_OBJ;
  *a1 = objectRow;
  return true;
}

int PhChannelSubObject::GetShot() { return ObjIntOr(scene, objectRow, ObjF::Shot, -1); }
void PhChannelSubObject::ChannelName(int value, Str* out) { *out = ValidPart(value) ? kPartValues[value].pathName : "???"; }
int PhChannelSubObject::GetChannelColorIndex(int value) { return ValidPart(value) ? kPartValues[value].pathColour : 0; }

int PhChannelSubObject::GetChannelRangeIndex(int value) {
  if (!ValidPart(value)) return 0;
  // Velocity uses the entry after that of the plain value: pan is 7 on a path and 8 as velocity,
  // field of view 9 and 10.
  const int base = value == 6 ? 9 : (value >= 3 && value <= 5) ? 7 : 5;
  return base + (kind == 2 ? 1 : 0);
}

int PhChannelSubObject::GetChannelOffsetIndex(int value) {
  // Eight slots per kind, in a numbering shared with the lock nodes: Y of the solved path is 1 + 8
  // = 9, and kinds 0 to 4 fill 0 to 39 without overlap.
  return ChannelOffsetAllocator::Assign(2, 48, value + 8 * kind);
}

bool PhChannelSubObject::GlitchMap(int value, ChannelNode** node, int* valueOut) {
  *node = this;
  *valueOut = value;
  // A velocity is the difference of solved values, so a glitch in it is traced to the same channel
  // of the solved path. Without a parent or that child the node stands for itself.
  if (kind == 2 && parent)
    if (ChannelNode* solved = parent->Child(1)) *node = solved;
  return true;
}

int PhChannelSubObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(8);
  for (int v = 0; v < 8; ++v) (*out)[v] = nullptr;
  PhaseOfRow phase(scene, phaseRow);
  if (!phase || kind < 0 || kind > 2) return CompactChannelData(out);
  const ObjRef o{objectRow};
  // The flag picks the path asked about: true for the seed path, false for the solved one.
  const bool havePath = phase->HasPath(&o, kind == 0);
  const bool haveFov = kind == 0 || phase->HasSolvedFOV(&o);
  // Field of view is read from the host camera, so an object shows that of its camera. The
  // camera's path also serves as the reference for distance.
  const ObjRef camera = PhaseHostCamera(phase.phase, &o);
  const int axisMode = SceneAxisMode(scene);
  int start;
  const int count = PhaseSpan(phase.phase, GetShot(), a, b, &start);
  for (int v = 0; v < 8; ++v) {
    // Distance always gets a curve; where it cannot be measured its status is 0 instead.
    if ((v < 6 && !havePath) || (v == 6 && !haveFov)) continue;
    Str id(kPartPrefixes[kind]);
    id.Append(kPartValues[v].suffix);
    (*out)[v] = NewCurve(this, v, id, start, count);
  }
  // The previous frame's plain values and field of view state, needed for velocity.
  double prev[8] = {};
  int prevFov = 0;
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    double values[8] = {};
    HexKey k{};
    if (havePath) {
      phase->GetPathKey(&o, f, &k, kind == 0 ? kPathSeed : kPathSolved);
      const double p[3] = {k.x, k.y, k.z};
      // Only the displayed position is converted. The distance below is taken from the unconverted
      // key.
      ToSceneAxes(axisMode, p, values);
      values[3] = k.pan * kDegPerRad;
      values[4] = k.tilt * kDegPerRad;
      values[5] = k.roll * kDegPerRad;
    }
    int fovState = 0;
    if (haveFov) {
      double fov = 0;
      fovState = kind == 0 ? phase->GetSeedFOVKey(&camera, f, &fov) : phase->GetSolvedFOVKey(&camera, f, &fov);
      // States 1 and 2 are both shown as status 1; 0 stays 0 and marks no value.
      if (fovState == 2) fovState = 1;
      values[6] = fov * kDegPerRad;
    }
    // Without a solved path there is no position to measure the distance of
    // a solved path from.
    bool haveDistance = true;
    // For the seed path this is the phase's distance constraint, not a measured distance.
    if (kind == 0) {
      values[7] = phase->GetDistanceConstraintAt(&o, f);
    } else if (!havePath) {
      haveDistance = false;
    } else if (camera.row == objectRow) {
      // A camera is measured from the origin: a key at (3, 4, 0) gives 5.
      values[7] = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z);
    } else {
      // Any other object is measured to its camera at the same frame, with the seed path asked for
      // where the camera has no solved one.
      HexKey theirs{};
      phase->GetPathKey(&camera, f, &theirs, kPathSolvedElseSeed);
      values[7] = Distance(k, theirs);
    }
    for (int v = 0; v < 8; ++v) {
      ChannelData* d = (*out)[v];
      if (!d) continue;
      int status = v == 6 ? fovState : 1;
      if (v == 7 && !haveDistance) status = 0;
      if (kind == 2) {
        // The first fetched frame has nothing before it to subtract, even in mid-shot. Field of
        // view also needs a valid previous frame.
        if (i == 0 || (v == 6 && prevFov == 0)) status = 0;
        // Change per frame: a pan of 10 and then 12.5 degrees gives 2.5.
        d->values[i] = static_cast<float>(values[v] - prev[v]);
      } else {
        d->values[i] = static_cast<float>(values[v]);
      }
      d->status[i] = static_cast<uint8_t>(status);
      // Keeps the plain value, not the difference, and so must follow the subtraction.
      prev[v] = values[v];
    }
    // Set only after all channels are done, since the field of view channel compares against the
    // frame before.
    prevFov = fovState;
  }
  return CompactChannelData(out);
}

int PhChannelSubObject::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }

// ------------------------------------------------------------ locks

PhChannelLockObject::PhChannelLockObject(GreditCore* context, int phaseRow, int objectRow, int kind)
    : ChannelNode(context), phaseRow(phaseRow), objectRow(objectRow), kind(kind) {}

void PhChannelLockObject::GetName(Str* out) {
  *out = kind == 3 ? "Active Locks" : kind == 4 ? "Soft Lock Weights" : "????";
}

bool PhChannelLockObject::ScratchInfo(int* k, int* a0, int* a1, int*) {
  *k = kind;
  *a0 = A_OBJ;
  *a1 = objectRow;
  return true;
}

int PhChannelLockObject::GetShot() { return ObjIntOr(scene, objectRow, ObjF::Shot, -1); }
void PhChannelLockObject::ChannelName(int value, Str* out) { *out = ValidPart(value) ? kPartValues[value].lockName : "???"; }
int PhChannelLockObject::GetChannelColorIndex(int value) { return ValidPart(value) ? kPartValues[value].lockColour : 0; }
int PhChannelLockObject::GetChannelOffsetIndex(int value) {
  // Same numbering as the path nodes; kinds 3 and 4 take 24 to 39.
  return ChannelOffsetAllocator::Assign(2, 48, value + 8 * kind);
}

int PhChannelLockObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(8);
  for (int v = 0; v < 8; ++v) (*out)[v] = nullptr;
  PhaseOfRow phase(scene, phaseRow);
  if (!phase || (kind != 3 && kind != 4)) return CompactChannelData(out);
  // The second row is for swapped axes, where Y reads the Z lock and Z the Y lock. Pan and tilt
  // are stored in the opposite order to the channels.
  static const int kMasks[2][8] = {{1, 2, 4, 16, 8, 32, 64, 128}, {1, 4, 2, 16, 8, 32, 64, 128}};
  // Each entry is the bit number of the mask in the same place, as 16 is bit 4 for pan, so the two
  // tables must change together.
  static const int kWeights[2][8] = {{0, 1, 2, 4, 3, 5, 6, 7}, {0, 2, 1, 4, 3, 5, 6, 7}};
  const int m = SceneAxisMode(scene) != 0 ? 1 : 0;
  const ObjRef o{objectRow};
  const ObjRef camera = PhaseHostCamera(phase.phase, &o);
  int start;
  const int count = PhaseSpan(phase.phase, GetShot(), a, b, &start);
  for (int v = 0; v < 8; ++v) {
    Str id(kPartPrefixes[kind]);
    id.Append(kPartValues[v].suffix);
    ChannelData* d = NewCurve(this, v, id, start, count);
    (*out)[v] = d;
    // The field of view lock belongs to the host camera, the other seven to the object itself.
    const ObjRef row = v == 6 ? camera : o;
    for (int i = 0; i < count; ++i) {
      const int f = start + i;
      const double x = kind == 3 ? ((phase->GetSoftLockBits(&row, f) & kMasks[m][v]) ? 1 : 0)
                                 : phase->GetSoftWeightAt(kWeights[m][v], &row, f);
      d->values[i] = static_cast<float>(x);
      // An unlocked frame is a valid 0, not a gap in the curve.
      d->status[i] = 1;
    }
  }
  return CompactChannelData(out);
}

int PhChannelLockObject::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }
