// The stabiliser-output node of a shot: see chanshot.h.
#include "graph/chanobj_pvt.h"
#include "graph/chanshot.h"
#include "image/fetchspec.h"
#include "prep/prepshot.h"
#include "prep/warpmap.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// There is no field here, unlike in the tables of keyed values, because these numbers are measured
// from the warp and cannot be keyed.
struct ResValue {
  const char* name;
  const char* id;
  int colour;
  int range;
};

// The order is that of the rows in kRes, and kResCount sizes both the measurement array and the
// table of curves.
enum : int { kResU, kResV, kResRoll, kResLeft, kResRight, kResTop, kResBottom, kResCount };
const ResValue kRes[] = {
    {"U Rot", "shtrku", 164, 22},    {"V Rot", "shtrkv", 165, 22}, {"Roll Rot", "shtrkr", 166, 22},
    {"Left Edge", "shle", 167, 23},  {"Right Edge", "shre", 168, 23}, {"Top Edge", "shte", 169, 23},
    {"Bottom Edge", "shbe", 170, 23},
};

// The rotations (degrees) and the four borders of one frame through the
// preprocessor's warp; all 0 when the frame cannot be warped (a shot without
// images has no size to warp).
void MeasureFrame(QilI* scene, int shot, int frame, double out[kResCount]) {
  // Clearing first gives every value a defined result on the early return and when the bounds
  // below turn out empty.
  for (int v = 0; v < kResCount; ++v) out[v] = 0;
  FetchSpec spec;
  WarpMap map;
  if (!SetupShotWarp(scene, shot, frame, &spec, &map)) return;
  double box[4];
  map.SourceBounds(box);
  // Bounds with a minimum above their maximum enclose nothing: the borders then stay 0, but the
  // angles are still measured.
  if (box[0] <= box[2] && box[1] <= box[3]) {
    // Each border is the gap between the source bounds and the frame edge at -1 or +1. Bounds from
    // -0.9 to 0.8 across give a left border of 0.1 and a right one of 0.2; bounds reaching past
    // the edge give a negative border.
    out[kResLeft] = box[0] + 1;
    out[kResTop] = box[1] + 1;
    out[kResRight] = 1 - box[2];
    out[kResBottom] = 1 - box[3];
  }
  double angles[3];
  StabilizerAngles(map, angles);
  out[kResU] = angles[0];
  out[kResV] = angles[1];
  out[kResRoll] = angles[2];
}

const ResValue* Row(int value) { return value >= 0 && value < kResCount ? &kRes[value] : nullptr; }

}  // namespace

ChannelShotRes::ChannelShotRes(GreditCore* context, int shot) : ChannelNode(context), shot(shot) {}

bool ChannelShotRes::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = kShotNodeRes;
  *a0 = A_SHOT;
  *a1 = shot;
  return true;
}

void ChannelShotRes::ChannelName(int value, Str* out) {
  const ResValue* r = Row(value);
  *out = r ? r->name : "???";
}
int ChannelShotRes::GetChannelColorIndex(int value) {
  const ResValue* r = Row(value);
  return r ? r->colour : 0;
}
int ChannelShotRes::GetChannelRangeIndex(int value) {
  const ResValue* r = Row(value);
  return r ? r->range : 0;
}
int ChannelShotRes::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(8, kResCount, value); }

// The status is 1 on every frame, as no keys stand behind these curves.
int ChannelShotRes::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(kResCount);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < kResCount; ++v) (*out)[v] = NewCurve(this, v, kRes[v].id, start, count);
  for (int i = 0; i < count; ++i) {
    double m[kResCount];
    // One warp per frame yields all seven values, which is why the frames form the outer loop.
    MeasureFrame(scene, shot, start + i, m);
    for (int v = 0; v < kResCount; ++v) {
      (*out)[v]->values[i] = static_cast<float>(m[v]);
      (*out)[v]->status[i] = 1;
    }
  }
  return CompactChannelData(out);
}
