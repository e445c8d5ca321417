// The path nodes of an object: sampling and key-by-key edits of the seed
// and solved paths and the camera's field of view.
#include <cmath>

#include "graph/chanobj_pvt.h"
#include "graph/chanobject.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The rows follow the channel value numbers, of which 0 to 5 are the path itself and the last two
// are stored elsewhere.
struct PathValue {
  const char* name;
  const char* suffix;
  int colour;
  int range;  // path; the velocity's is one more
};

const PathValue kPathValues[8] = {
    {"X", "px", 135, 5},          {"Y", "py", 136, 5},         {"Z", "pz", 137, 5},
    {"Pan angle", "rx", 138, 7},  {"Tilt angle", "ry", 139, 7}, {"Roll angle", "rz", 140, 7},
    {"FOV", "fov", 141, 9},       {"Distance", "dist", 216, 5},
};
const char* const kPathPrefixes[3] = {"sd", "ps", "vl"};

// The six flags from 0x100 to 0x2000 in keyTypes, one per component. A set flag means that the
// component is not keyed on that frame; the low six bits of the same word hold the linear key
// types.
constexpr int kNotKeyedAll = 0x3F00;
constexpr int kFovValue = 6;
constexpr int kDistValue = 7;

// Takes a component number from Component(), not a channel value: 3 is tilt and 4 is pan, the
// reverse of the channel order.
double* AngleOf(HexKey* k, int component) {
  return component == 3 ? &k->tilt : component == 4 ? &k->pan : &k->roll;
}

double Length(const HexKey& k) { return std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z); }

}  // namespace

ChannelSubObject::ChannelSubObject(GreditCore* context, int object, int kind, bool axisFlag)
    : ChannelNode(context), object(object), kind(kind), axisFlag(axisFlag) {}

// The edit context is owned here and may still exist if Postcalculate did not follow the last
// edit.
ChannelSubObject::~ChannelSubObject() { delete edit; }

void ChannelSubObject::GetName(Str* out) {
  switch (kind) {
    case kPathNodeSeed:
      *out = "Seed Path";
      break;
    case kPathNodeSolved:
      *out = "Solved Path";
      break;
    case kPathNodeVelocity:
      *out = "Solved Velocity";
      break;
    default:
      *out = "????";
  }
}

int ChannelSubObject::Flags() {
  return kind == kPathNodeVelocity ? kChanGroup | kChanVisitClosed | kChanMasterDraw
                                   : kChanMasterInclude | kChanVisitClosed | kChanMasterDraw;
}

bool ChannelSubObject::ScratchInfo(int* k, int* a0, int* a1, int*) {
  *k = kind;
  *a0 = A_OBJ;
  *a1 = object;
  return true;
}

void ChannelSubObject::ChannelName(int value, Str* out) { *out = value >= 0 && value < 8 ? kPathValues[value].name : "???"; }

int ChannelSubObject::GetChannelColorIndex(int value) { return value >= 0 && value < 8 ? kPathValues[value].colour : 0; }

// The velocity uses the range after the path's, for example 6 instead of 5 for X.
int ChannelSubObject::GetChannelRangeIndex(int value) {
  if (value < 0 || value >= 8) return 0;
  return kPathValues[value].range + (kind == kPathNodeVelocity ? 1 : 0);
}

// When the preference is non-zero the seed path takes the solved path's slots, so both curves move
// together. Without a preferences object sharing is assumed.
int ChannelSubObject::GetChannelOffsetIndex(int value) {
  int k = kind;
  if (kind == kPathNodeSeed && (TheWFPrefs ? PrefInt(kPrefSeedSharesSolved) : 1) != 0) k = kPathNodeSolved;
  return ChannelOffsetAllocator::Assign(2, 48, value + 8 * k);
}

int ChannelSubObject::GetShot() {
  return scene->GetSafeType(A_OBJ, object, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, object, ObjF::Shot) : -1;
}

// The velocity is derived from the solved path, so its glitches map to the same channel of the
// solved node. With no parent or no such child the node answers for itself.
bool ChannelSubObject::GlitchMap(int value, ChannelNode** node, int* valueOut) {
  *node = this;
  *valueOut = value;
  if (kind == kPathNodeVelocity && parent)
    if (ChannelNode* solved = parent->Child(kPathNodeSolved)) *node = solved;
  return true;
}

// Maps a channel to its bit position in keyTypes. Pan and tilt trade places, so channel 3 gives 4;
// with axisFlag set Y and Z do as well, 1 becoming 2 through 3 - c. The table has six entries, so
// value must be below 6.
int ChannelSubObject::Component(int value) {
  static const int kComponent[6] = {0, 1, 2, 4, 3, 5};
  int c = kComponent[value];
  if (axisFlag && (c == 1 || c == 2)) c = 3 - c;
  return c;
}

// The velocity has no path of its own and reads the solved one.
int ChannelSubObject::PathWhich() { return kind == kPathNodeSeed ? kPathSeed : kPathSolved; }

// Created on first use and kept until Precalculate or Postcalculate drops it, so a run of edits
// looks up the camera and axis mode once. The camera member is set here, so editing methods must
// call this before using it.
ChannelSubObject::EditContext* ChannelSubObject::Context() {
  if (!edit) {
    camera = HostCameraOf(scene, object);
    edit = new EditContext{camera == object, SceneAxisMode(scene)};
  }
  return edit;
}

// Starts from a new context, so that no camera or axis mode is left over from earlier edits.
void ChannelSubObject::Precalculate() {
  delete edit;
  edit = nullptr;
  Context();
}

// Interpolation is put off until here, so that many key edits cost one pass. The low six mask bits
// stand for the path channels and bit 6 for the field of view; a distance edit alone interpolates
// nothing.
void ChannelSubObject::Postcalculate() {
  ObjRef o{object};
  if (changeMask & 0x3F) scene->InterpolateObjPath(o, kind == kPathNodeSeed ? 1 : 0, 1);
  if (changeMask & (1 << kFovValue))
    scene->InterpolateObjFOV(ObjRef{HostCameraOf(scene, object)}, kind == kPathNodeSeed ? 1 : 0, 1);
  // Without this reset the next pass would interpolate again for edits already handled.
  changeMask = 0;
  delete edit;
  edit = nullptr;
}

int ChannelSubObject::Fetch(int a, int b, Tab<ChannelData*>* out) {
  const int solvedCount = scene->GetSafeCount(A_OBJ, object, ObjF::SolvedPath);
  // The seed node has something to show if either path has entries; the other two need a solved
  // path.
  if (solvedCount == 0 && (kind != kPathNodeSeed || scene->GetSafeCount(A_OBJ, object, ObjF::SeedPath) == 0))
    return 0;
  const int axisMode = SceneAxisMode(scene);
  const int cam = HostCameraOf(scene, object);
  ObjRef o{object}, c{cam};
  out->SetCount(8);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  const char* prefix = kind >= 0 && kind < 3 ? kPathPrefixes[kind] : "";
  for (int v = 0; v < 8; ++v) {
    Str id(prefix);
    id.Append(kPathValues[v].suffix);
    (*out)[v] = NewCurve(this, v, id, start, count);
  }
  KeyCursor distance(scene, A_OBJ, object, ObjF::DistanceConstraint);
  // Holds the frame before, in displayed units, for the velocity differences.
  double prev[8] = {};
  int prevState = 0, prevFovState = 0;
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    HexKey k{};
    const int s = scene->GetObjPathKey(o, f, &k, PathWhich());
    double fov = 0;
    // The field of view is stored with the host camera, not with the object.
    const int sf = kind == kPathNodeSeed ? scene->GetObjSeedFOV(c, f, &fov) : scene->GetObjSolvedFOV(c, f, &fov);
    double values[8];
    const double p[3] = {k.x, k.y, k.z};
    // Fills only the first three entries of values, which are the X, Y and Z channels.
    ToSceneAxes(axisMode, p, values);
    values[3] = k.pan * kDegPerRad;
    values[4] = k.tilt * kDegPerRad;
    values[5] = k.roll * kDegPerRad;
    values[kFovValue] = fov * kDegPerRad;
    int distStatus = 1;
    // Distance has three sources: the seed node shows the distance constraint's keys, a camera its
    // distance from the origin, and any other object its distance from the host camera.
    if (kind == kPathNodeSeed) {
      values[kDistValue] = distance.Eval(f);
      distStatus = distance.KeyAt(f) ? 2 : 1;
    } else if (cam == object) {
      values[kDistValue] = Length(k);
    } else {
      HexKey mine{}, theirs{};
      // Both positions are requested with the same fallback from solved to seed path, as the seed
      // path may be all there is.
      scene->GetObjPathKey(o, f, &mine, kPathSolvedElseSeed);
      scene->GetObjPathKey(c, f, &theirs, kPathSolvedElseSeed);
      HexKey d = mine;
      d.x -= theirs.x;
      d.y -= theirs.y;
      d.z -= theirs.z;
      values[kDistValue] = Length(d);
    }
    for (int v = 0; v < 8; ++v) {
      ChannelData* rec = (*out)[v];
      int status;
      if (v < 6) {
        // A velocity needs a valid frame on both sides, so the first fetched frame has status 0.
        // Positions 4, 6 and 9 give a hidden first value and then 2 and 3.
        if (kind == kPathNodeVelocity)
          status = s && prevState && i > 0 ? 1 : 0;
        else if (s == 2)
          status = (k.keyTypes & (0x100 << Component(v))) ? 1 : 2;
        else
          status = s;
      } else if (v == kFovValue) {
        status = kind == kPathNodeVelocity ? (sf && prevFovState && i > 0 ? 1 : 0) : sf;
      } else {
        status = kind == kPathNodeVelocity ? (i > 0 ? 1 : 0) : distStatus;
      }
      const double shown = kind == kPathNodeVelocity ? values[v] - prev[v] : values[v];
      rec->values[i] = static_cast<float>(shown);
      rec->status[i] = static_cast<uint8_t>(status);
      // Keeps the plain value rather than the shown one; otherwise the velocity would subtract
      // differences from positions.
      prev[v] = values[v];
    }
    prevState = s;
    prevFovState = sf;
  }
  return CompactChannelData(out);
}

// Edits one component of the frame's key record by reading it, changing it and writing it back.
// The velocity node writes to the solved path.
void ChannelSubObject::SetValue(int value, int frame, double v) {
  if (!InRange(frame) || value < 0 || value > 7) return;
  EditContext* ctx = Context();
  ObjRef o{object};
  changeMask |= 1 << value;
  if (value < 6) {
    HexKey k{};
    scene->GetObjPathKey(o, frame, &k, PathWhich());
    // A frame that was no key becomes a key of the edited component only.
    if (k.state != 2) k.keyTypes |= kNotKeyedAll;
    // A frame with no state has no usable pose, so the components not being edited start from
    // zero.
    if (k.state == 0) k.x = k.y = k.z = k.tilt = k.pan = k.roll = 0;
    if (value < 3) {
      const double p[3] = {k.x, k.y, k.z};
      // The edit is made in displayed axes and converted back. In mode 1 a stored (1, 2, 3) shows
      // as (1, 3, -2); setting Y to 5 gives (1, 5, -2) and stores (1, 2, 5), so the Y channel
      // changes the stored z.
      double shown[3], back[3];
      ToSceneAxes(ctx->axisMode, p, shown);
      shown[value] = v;
      FromSceneAxes(ctx->axisMode, shown, back);
      k.x = back[0];
      k.y = back[1];
      k.z = back[2];
    } else {
      *AngleOf(&k, Component(value)) = v * kRadPerDeg;
    }
    // Clears the edited component's not-keyed flag and leaves the others. For pan, component 4,
    // that is 0x1000.
    k.keyTypes &= ~(0x100 << Component(value));
    k.state = 2;
    scene->SetObjPathKey(o, frame, &k, PathWhich());
  } else if (value == kFovValue) {
    const int field = kind == kPathNodeSeed ? ObjF::SeedFov : ObjF::SolvedFov;
    FOVKey k{};
    // The record is read before it is changed so that its key type survives.
    scene->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, camera, field, frame);
    k.fovRad = v * kRadPerDeg;
    k.state = 2;
    scene->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, camera, field, frame);
  } else if (kind == kPathNodeSeed) {
    // Distance can be set on the seed node only, where it is a constraint; for the other kinds it
    // is computed in Fetch.
    scene->SetObjDistanceConstraintKey(o, frame, v);
  }
}

void ChannelSubObject::DeleteKey(int value, int frame) {
  if (!InRange(frame) || value < 0 || value > 7) return;
  Context();
  ObjRef o{object};
  changeMask |= 1 << value;
  if (value < 6) {
    HexKey k{};
    scene->GetObjPathKey(o, frame, &k, PathWhich());
    k.keyTypes |= 0x100 << Component(value);
    // The frame stops being a key once no component is keyed. If only X was, the flags go from
    // 0x3E00 to 0x3F00 and the state drops from 2 to 1; with another component still keyed it
    // stays 2.
    if ((k.keyTypes & kNotKeyedAll) == kNotKeyedAll && k.state == 2) k.state = 1;
    scene->SetObjPathKey(o, frame, &k, PathWhich());
  } else if (value == kFovValue) {
    const int field = kind == kPathNodeSeed ? ObjF::SeedFov : ObjF::SolvedFov;
    FOVKey k{};
    scene->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, camera, field, frame);
    // The old angle is not kept: state 1 marks the frame as no key, and the mask bit set above
    // makes Postcalculate interpolate the field of view again.
    k.fovRad = 1.0;
    k.state = 1;
    scene->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, camera, field, frame);
  } else if (kind == kPathNodeSeed) {
    scene->DeleteObjDistanceConstraintKeys(o, frame, 0);
  }
}

// Returns 1 for linear, 0 for not, and -1 for a bad channel or frame. The camera is looked up
// directly, so a query does not create an edit context.
int ChannelSubObject::GetKeyType(int value, int frame) {
  if (!InRange(frame) || value < 0 || value > 7) return -1;
  const int cam = HostCameraOf(scene, object);
  if (value < 6) {
    HexKey k{};
    scene->GetObjPathKey(ObjRef{object}, frame, &k, PathWhich());
    return (k.keyTypes >> Component(value)) & 1;
  }
  if (value == kFovValue) {
    FOVKey k{};
    scene->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, cam, kind == kPathNodeSeed ? ObjF::SeedFov : ObjF::SolvedFov, frame);
    return k.keyType;
  }
  return KeyCursor(scene, A_OBJ, object, ObjF::DistanceConstraint).KeyType(frame);
}

void ChannelSubObject::SetKeyType(int value, int frame, bool linear) {
  if (!InRange(frame) || value < 0 || value > 7) return;
  Context();
  ObjRef o{object};
  if (value < 6) {
    HexKey k{};
    scene->GetObjPathKey(o, frame, &k, PathWhich());
    // The type bits lie below the not-keyed flags, so this does not alter which components are
    // keyed: pan uses 0x10 here and 0x1000 there.
    const int bit = 1 << Component(value);
    k.keyTypes = linear ? (k.keyTypes | bit) : (k.keyTypes & ~bit);
    scene->SetObjPathKey(o, frame, &k, PathWhich());
    changeMask |= 1 << value;
  } else if (value == kFovValue) {
    changeMask |= 1 << value;
    if (kind == kPathNodeSeed) {
      scene->SetObjSeedFOVKeyType(ObjRef{camera}, frame, linear ? 1 : 0);
    } else {
      FOVKey k{};
      scene->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, camera, ObjF::SolvedFov, frame);
      k.keyType = linear ? 1 : 0;
      scene->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, camera, ObjF::SolvedFov, frame);
    }
  } else if (kind == kPathNodeSeed) {
    // The mask is set inside each branch, so a distance request on a solved or velocity node
    // leaves no trace.
    changeMask |= 1 << value;
    KeyCursor(scene, A_OBJ, object, ObjF::DistanceConstraint).SetKeyType(frame, linear ? 1 : 0);
  }
}
