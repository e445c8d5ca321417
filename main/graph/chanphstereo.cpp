// The stereo pairs of a phase's subtree: read-only channels of each pair as
// the phase sees them.
#include "graph/chanobj_pvt.h"
#include "graph/chanphase.h"
#include "phase/phase.h"
#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

struct StereoValue {
  const char* name;
  const char* suffix;
  int colour;
};

const StereoValue kStereoValues[8] = {
    {"Distance", "dst", 135}, {"Direction", "dir", 136}, {"Elevation", "elev", 137},
    {"Vergence", "verg", 138}, {"Tilt", "tilt", 139},    {"Roll", "roll", 140},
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

void NameOfObject(QilI* scene, int row, Str* out) {
  Str name;
  if (row >= 0) RowName(scene, A_OBJ, row, &name);
  out->AppendStr(name);
}

}  // namespace

PhStereoFork::PhStereoFork(GreditCore* context, int phaseRow) : ChannelNode(context), phaseRow(phaseRow) {
  const int n = scene->GetSafeCount(A_SHOT);
  for (int s = 0; s < n; ++s)
    if (scene->IsShotStereo(s) && scene->GetStereoLeft(s) == s) leftShots.Add(s);
}

bool PhStereoFork::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 224;
  *a0 = A_PHASE;
  *a1 = phaseRow;
  return true;
}

ChannelNode* PhStereoFork::NewChild(int index) {
  if (index < 0 || index >= leftShots.Count()) return nullptr;
  const int s = leftShots[index];
  return new PhChannelStereo(context, phaseRow, scene->GetStereoLeft(s), scene->GetStereoRight(s));
}

PhChannelStereo::PhChannelStereo(GreditCore* context, int phaseRow, int leftShot, int rightShot)
    : ChannelNode(context),
      phaseRow(phaseRow),
      leftShot(leftShot),
      rightShot(rightShot),
      leftCamera(CameraOnShot(scene, leftShot)),
      rightCamera(CameraOnShot(scene, rightShot)) {}

void PhChannelStereo::GetName(Str* out) {
  out->Empty();
  NameOfObject(scene, leftCamera, out);
  out->AppendChar('/');
  NameOfObject(scene, rightCamera, out);
  out->Append(" Pair");
}

bool PhChannelStereo::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 224;
  *a0 = A_SHOT;
  *a1 = leftShot;
  return true;
}

ChannelNode* PhChannelStereo::NewChild(int index) {
  return index >= 0 && index < 5 ? new PhChannelSubStereo(context, *this, index) : nullptr;
}

int PhChannelStereo::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }

PhChannelSubStereo::PhChannelSubStereo(GreditCore* context, const PhChannelStereo& pair, int type)
    : ChannelNode(context),
      phaseRow(pair.phaseRow),
      leftShot(pair.leftShot),
      rightShot(pair.rightShot),
      leftCamera(pair.leftCamera),
      rightCamera(pair.rightCamera),
      type(type) {}

void PhChannelSubStereo::GetName(Str* out) { *out = type >= 0 && type < 5 ? kTypeNames[type] : "????"; }

int PhChannelSubStereo::Flags() {
  return type == 3 || type == 4 ? kChanGroup | kChanVisitClosed | kChanMasterDraw
                                : kChanMasterInclude | kChanVisitClosed | kChanMasterDraw;
}

bool PhChannelSubStereo::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 225 + type;
  if (type == 3 || type == 4) {
    *a0 = A_OBJ;
    *a1 = leftCamera;
  } else {
    *a0 = A_SHOT;
    *a1 = leftShot;
  }
  return true;
}

void PhChannelSubStereo::ChannelName(int value, Str* out) {
  *out = value >= 0 && value < NChannel() ? kStereoValues[value].name : "???";
}

int PhChannelSubStereo::GetChannelColorIndex(int value) {
  return value >= 0 && value < NChannel() ? kStereoValues[value].colour : 0;
}

int PhChannelSubStereo::GetChannelRangeIndex(int value) {
  if (type == 0) return 0;
  if (type == 1) return 11;
  if (value == 0) return type == 4 ? 31 : 30;
  if (value >= 1 && value <= 5) return type == 4 ? 8 : 7;
  return 0;
}

int PhChannelSubStereo::GetChannelOffsetIndex(int value) {
  return ChannelOffsetAllocator::Assign(12, 30, value + 6 * type);
}

int PhChannelSubStereo::Fetch(int a, int b, Tab<ChannelData*>* out) {
  const int n = NChannel();
  out->SetCount(n);
  for (int v = 0; v < n; ++v) (*out)[v] = nullptr;
  PhaseOfRow phase(scene, phaseRow);
  if (!phase || type < 0 || type > 4) return CompactChannelData(out);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < n; ++v) {
    Str id(kTypePrefixes[type]);
    id.Append(kStereoValues[v].suffix);
    (*out)[v] = NewCurve(this, v, id, start, count);
  }
  const ObjRef camera{leftCamera};
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    double values[8] = {};
    if (type == 0) {
      const int bits = phase->GetShotFrameInt(leftShot, f) & 0xFF;
      for (int v = 0; v < 8; ++v) values[v] = (bits >> v) & 1;
    } else if (type == 1) {
      for (int v = 0; v < 6; ++v) values[v] = phase->GetShotStereoWeightAt(v, leftShot, f);
    } else {
      double commanded[6], actual[6] = {};
      for (int v = 0; v < 6; ++v) commanded[v] = phase->GetShotStereoParamAt(v, leftShot, f);
      if (type != 2 && leftCamera >= 0) {
        StereoGeometry g{};
        phase->GetStereoGeometry(&camera, f, &g);
        for (int v = 0; v < 6; ++v) actual[v] = g.v[v];
      }
      for (int v = 0; v < 6; ++v) {
        const double x = type == 2 ? commanded[v] : type == 3 ? actual[v] : actual[v] - commanded[v];
        values[v] = v == 0 ? x : x * kDegPerRad;
      }
    }
    for (int v = 0; v < n; ++v) {
      (*out)[v]->values[i] = static_cast<float>(values[v]);
      (*out)[v]->status[i] = 1;
    }
  }
  return CompactChannelData(out);
}

int PhChannelSubStereo::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }
