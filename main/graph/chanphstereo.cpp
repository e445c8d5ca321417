// The stereo pairs of a phase's subtree: read-only channels of each pair as
// the phase sees them.
#include "graph/chanobj_pvt.h"
#include "graph/chanphase.h"
#include "phase/interface/phase.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Shows each stereo pair of the scene with its five aspects, as one phase sees them. The group
// lists the left shots once, when it is made, and looks up a pair's rows when its child is made.
// Curves come only from the aspect nodes, whose Fetch reads the phase frame by frame according to
// type; the pair itself has none.
PhStereoFork::PhStereoFork(GreditCore* context, int phaseRow) : ChannelNode(context), phaseRow(phaseRow) {
  ListStereoPairs(scene, &leftShots);
}

bool PhStereoFork::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 224;
  *a0 = A_PHASE;
  *a1 = phaseRow;
  return true;
}

ChannelNode* PhStereoFork::NewChild(int index) {
  if (index < 0 || index >= leftShots.Count()) return nullptr;
  return new PhChannelStereo(context, phaseRow, StereoPairOfShot(scene, leftShots[index]));
}

PhChannelStereo::PhChannelStereo(GreditCore* context, int phaseRow, const StereoPairRows& rows)
    : ChannelNode(context), phaseRow(phaseRow), rows(rows) {}

bool PhChannelStereo::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 224;
  *a0 = A_SHOT;
  *a1 = rows.leftShot;
  return true;
}

ChannelNode* PhChannelStereo::NewChild(int index) {
  // The index is the aspect's type, which Fetch branches on.
  return index >= 0 && index < 5 ? new PhChannelSubStereo(context, *this, index) : nullptr;
}

int PhChannelStereo::FetchKeys(int, int, Tab<ChannelKeyList*>* out) { return NoKeyLists(this, out); }

PhChannelSubStereo::PhChannelSubStereo(GreditCore* context, const PhChannelStereo& pair, int type)
    : StereoAspectNode(context, pair.rows, type), phaseRow(pair.phaseRow) {}

int PhChannelSubStereo::Fetch(int a, int b, Tab<ChannelData*>* out) {
  const int n = NChannel();
  PhaseOfRow phase(scene, phaseRow);
  int start = 0, count = 0;
  if (!phase) {
    out->SetCount(n);
    for (int v = 0; v < n; ++v) (*out)[v] = nullptr;
    return CompactChannelData(out);
  }
  // Also sets the start and count that the loop below runs over.
  if (!NewCurves(a, b, out, &start, &count)) return CompactChannelData(out);
  const int leftShot = rows.leftShot, leftCamera = rows.leftCamera;
  const ObjRef camera{leftCamera};
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    // Sized for type 0, which fills all eight; the other types fill six.
    double values[8] = {};
    if (type == 0) {
      // One bit per channel: 5 turns on channels 0 and 2.
      const int bits = phase->GetShotFrameInt(leftShot, f) & 0xFF;
      for (int v = 0; v < 8; ++v) values[v] = (bits >> v) & 1;
    } else if (type == 1) {
      for (int v = 0; v < 6; ++v) values[v] = phase->GetShotStereoWeightAt(v, leftShot, f);
    } else {
      double commanded[6], actual[6] = {};
      for (int v = 0; v < 6; ++v) commanded[v] = phase->GetShotStereoParamAt(v, leftShot, f);
      // Without a left camera the actual values stay 0, so type 4 then shows the commanded values
      // negated.
      if (type != 2 && leftCamera >= 0) {
        StereoGeometry g{};
        phase->GetStereoGeometry(&camera, f, &g);
        for (int v = 0; v < 6; ++v) actual[v] = g.v[v];
      }
      for (int v = 0; v < 6; ++v) {
        // Type 4 is the error: 2.5 actual against 2 commanded gives 0.5.
        const double x = type == 2 ? commanded[v] : type == 3 ? actual[v] : actual[v] - commanded[v];
        // Entry 0 is passed on unscaled; the other five go from radians to degrees.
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
