// The part nodes of a tracker: see chantkpart.h.
#include "graph/chantkpart.h"

#include <cmath>

#include "core/transform.h"

#include "graph/chanobj_pvt.h"
#include "graph/errorcurve.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Shows and edits the cross-hairs, corners and plane pose of one tracker as child nodes of its
// row. NewTrackerPart picks the node class from what the tracker holds at that moment, and each
// node's Fetch fills one curve per channel, with status 2 on a keyed frame and 1 on a frame that
// has a value but no key. Corners and pose share the corner keys: the pose is computed from the
// scene per frame, and deleting a key from either node goes through DeleteCornerKey. Edits to
// corner keys are followed by TrackFrame, so that the frame is derived again from the new keys.
struct PartValue {
  const char* name;
  const char* id;
  int colour;
};

const PartValue kCornerValues[8] = {
    {"Top Left U", "TLu", 135},     {"Top Left V", "TLv", 136},     {"Top Right U", "TRu", 137},
    {"Top Right V", "TRv", 138},    {"Bottom Left U", "BLu", 139},  {"Bottom Left V", "BLv", 140},
    {"Bottom Right U", "BRu", 134}, {"Bottom Right V", "BRv", 141},
};
const PartValue kPoseValues[7] = {
    {"X", "X", 135},     {"Y", "Y", 136},       {"Z", "Z", 137},     {"Pitch", "Pitch", 139},
    {"Yaw", "Yaw", 138}, {"Roll", "Roll", 140}, {"FOV", "FOV", 141},
};
// X, Y and Z share one range index, the three angles another, and FOV has its own.
const int kPoseRanges[7] = {5, 5, 5, 7, 7, 7, 9};
const PartValue kCrosshairValues[4] = {
    {"U Horizontalish", "XHu0", 135},
    {"V Horizontalish", "XHv0", 136},
    {"U Verticalish", "XHu1", 137},
    {"V Verticalish", "XHv1", 138},
};

int TrackerInt(QilI* scene, int t, int field) {
  return scene->GetSafeType(A_TRACKER, t, field) == DT_INT ? scene->GetInt(A_TRACKER, t, field) : 0;
}

bool IsPlanar(QilI* scene, int t) { return TrackerInt(scene, t, TrkF::Kind) == 4; }
// A 3-D planar tracker is by definition also planar, so a pose node never appears without a corner
// node. TrackerPartCount and NewTrackerPart depend on this.
bool Is3DPlanar(QilI* scene, int t) { return IsPlanar(scene, t) && (TrackerInt(scene, t, TrkF::PlanarMotion) & 1); }

// The 2 is the number of values per key: U and V of a line are stored together. A cursor that
// cannot be opened counts as no keys.
int HairKeyCount(QilI* scene, int t, int hair) {
  KeyCursor keys(scene, A_TRACKER, t, TrkF::CrossHair0 + hair, 2);
  return keys.ok ? keys.chan.KeyCount() : 0;
}

// Asking corner 0 is enough, because SetValue keys all four corners on the same frame.
bool CornerKeyed(QilI* scene, int t, int f) { return scene->IsPlanarCornerKeyed(0, t, f); }

void NameOf(const PartValue* table, int n, int value, Str* out) {
  *out = value >= 0 && value < n ? table[value].name : "???";
}

// Removes the corner keys of the frame (all four corners share them) and
// re-derives it.
void DeleteCornerKey(ChannelTrackerPart* node, QilI* scene, int frame) {
  if (!node->InRange(frame) || !CornerKeyed(scene, node->tracker, frame)) return;
  // The frame is tracked again only when DeletePlanarKeys reports a removal.
  if (scene->DeletePlanarKeys(node->tracker, frame, 0)) scene->TrackFrame(node->tracker, frame);
}

}  // namespace

bool ChannelTrackerPart::Bind(int kindByte, int field, int* kind, int* a0, int* a1, int* a2) {
  *kind = kindByte;
  *a0 = A_TRACKER;
  *a1 = tracker;
  *a2 = field;
  return true;
}

// ------------------------------------------------------------ corners

bool ChannelCorner::ScratchInfo(int* kind, int* a0, int* a1, int* a2) {
  return Bind(128, TrkF::PlanarCornerKeys, kind, a0, a1, a2);
}
void ChannelCorner::ChannelName(int value, Str* out) { NameOf(kCornerValues, 8, value, out); }
// The eight channels share one set of keys, so track 0 stands for all of them and is the only one
// in use.
void ChannelCorner::TrackName(int value, Str* out) {
  if (value == 0)
    *out = "All Keyed";
  else
    ChannelName(value, out);
}
int ChannelCorner::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(14, 8, value); }
int ChannelCorner::GetChannelColorIndex(int value) { return value >= 0 && value < 8 ? kCornerValues[value].colour : 0; }

int ChannelCorner::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(8);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < 8; ++v) (*out)[v] = NewCurve(this, v, kCornerValues[v].id, start, count);
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    // Keys are looked at before the track history, so a keyed frame shows its corners even when
    // its track record is not valid.
    if (CornerKeyed(scene, tracker, f)) {
      for (int c = 0; c < 4; ++c) {
        const Point uv = scene->GetPlanarCornerKey(c, tracker, f);
        (*out)[2 * c]->values[i] = static_cast<float>(uv.x);
        (*out)[2 * c + 1]->values[i] = static_cast<float>(uv.y);
        (*out)[2 * c]->status[i] = (*out)[2 * c + 1]->status[i] = 2;
      }
      continue;
    }
    double u, v;
    if (!(TrackHistoryAt(scene, tracker, f, &u, &v, nullptr) & kTrkValid)) continue;
    Vector records[4];
    scene->GetPlanarCorners(tracker, f, records, nullptr, nullptr);
    for (int c = 0; c < 4; ++c) {
      // The records are homogeneous: x and y are divided by z, so (2, 1, 4) gives U 0.5 and V
      // 0.25. A zero z would divide by zero, and that corner is left as NewCurve made it.
      if (records[c].z == 0) continue;  // no position to show
      (*out)[2 * c]->values[i] = static_cast<float>(records[c].x / records[c].z);
      (*out)[2 * c + 1]->values[i] = static_cast<float>(records[c].y / records[c].z);
      (*out)[2 * c]->status[i] = (*out)[2 * c + 1]->status[i] = 1;
    }
  }
  return CompactChannelData(out);
}

void ChannelCorner::SetValue(int value, int frame, double v) {
  if (value < 0 || value > 7 || !InRange(frame)) return;
  double u, w;
  // Without a key or any track record, there are no positions to take for the three corners that
  // are not being edited.
  if (!CornerKeyed(scene, tracker, frame) && TrackHistoryAt(scene, tracker, frame, &u, &w, nullptr) == 0) return;
  double image[8];
  scene->GetPlanarCorners(tracker, frame, nullptr, nullptr, image);
  // Corner c has U at 2c and V at 2c + 1. Value 5 is therefore V of corner 2, Bottom Left; the
  // other seven numbers go back as they were read, and all four corners become keyed on this
  // frame.
  image[value] = v;
  for (int c = 0; c < 4; ++c) scene->SetPlanarCornerKey(c, tracker, frame, Point{image[2 * c], image[2 * c + 1]});
  scene->TrackFrame(tracker, frame);
}

void ChannelCorner::DeleteKey(int, int frame) { DeleteCornerKey(this, scene, frame); }

// ------------------------------------------------------------ pose

void PlanePoseAngles(const Transform& pose, double angles[3]) {
  const double* r = pose.m;
  // s is the length of the first two entries of row 0, the cosine of the yaw. As it is never
  // negative, the yaw stays within -90 to 90 degrees: r[0] = 0.866, r[1] = 0 and r[2] = -0.5 give
  // atan2(0.5, 0.866), or 30 degrees.
  const double s = std::sqrt(r[0] * r[0] + r[1] * r[1]);
  if (s < 1e-8) {
    // Here r[0], r[1], r[5] and r[8] are all close to 0, so the usual formulas would return noise.
    // Pitch and roll turn about the same axis, and only their combination can be recovered, from
    // row 1.
    angles[0] = 0;
    angles[1] = std::atan2(-r[2], 0.0);
    angles[2] = std::atan2(-r[3], r[4]);
  } else {
    angles[0] = std::atan2(r[5], r[8]);
    angles[1] = std::atan2(-r[2], s);
    angles[2] = std::atan2(r[1], r[0]);
  }
}

bool ChannelPose::ScratchInfo(int* kind, int* a0, int* a1, int* a2) {
  return Bind(129, TrkF::PlanarCornerKeys + 1, kind, a0, a1, a2);
}
void ChannelPose::ChannelName(int value, Str* out) { NameOf(kPoseValues, 7, value, out); }
void ChannelPose::TrackName(int value, Str* out) {
  if (value == 0)
    *out = "All Keyed";
  else
    ChannelName(value, out);
}
int ChannelPose::GetChannelRangeIndex(int value) { return value >= 0 && value < 7 ? kPoseRanges[value] : 0; }
int ChannelPose::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(15, 7, value); }
int ChannelPose::GetChannelColorIndex(int value) { return value >= 0 && value < 7 ? kPoseValues[value].colour : 0; }

int ChannelPose::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(7);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < 7; ++v) (*out)[v] = NewCurve(this, v, kPoseValues[v].id, start, count);
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    Transform x{};
    double fov = 0;
    // Frames without a pose are skipped and keep the state NewCurve gave them.
    if (!scene->GetPlanar3DPose(tracker, f, 1, &x, &fov, nullptr, nullptr)) continue;
    double angles[3];
    PlanePoseAngles(x, angles);
    const double values[7] = {x.m[9],
                              x.m[10],
                              x.m[11],
                              angles[0] * kDegPerRad,
                              angles[1] * kDegPerRad,
                              angles[2] * kDegPerRad,
                              fov * kDegPerRad};
    // The pose has no keys of its own; all seven channels are marked as keyed where the corners
    // are.
    const uint8_t status = CornerKeyed(scene, tracker, f) ? 2 : 1;
    for (int v = 0; v < 7; ++v) {
      (*out)[v]->values[i] = static_cast<float>(values[v]);
      (*out)[v]->status[i] = status;
    }
  }
  return CompactChannelData(out);
}

// The value is ignored: deleting a key on any pose channel removes the corner keys of that frame,
// so it disappears from the Corners node too.
void ChannelPose::DeleteKey(int, int frame) { DeleteCornerKey(this, scene, frame); }

// ------------------------------------------------------------ cross-hairs

bool ChannelCrosshair::ScratchInfo(int* kind, int* a0, int* a1, int* a2) {
  return Bind(130, TrkF::CrossHair0, kind, a0, a1, a2);
}
void ChannelCrosshair::ChannelName(int value, Str* out) { NameOf(kCrosshairValues, 4, value, out); }
bool ChannelCrosshair::HasKeys(int hair) { return HairKeyCount(scene, tracker, hair) > 0; }
bool ChannelCrosshair::IsChannelPresent(int value) { return value >= 0 && value < 4 && HasKeys(value / 2); }
// Clearing the low bit leads from V to the U of the same line, 3 to 2 and 1 to 0, because the pair
// shares its keys. IsTrackUsed accepts the same two numbers.
int ChannelCrosshair::GetChannelPrimary(int value) { return value >= 0 && value < 4 ? value & ~1 : -1; }
bool ChannelCrosshair::IsTrackUsed(int value) { return (value == 0 || value == 2) && HasKeys(value / 2); }
void ChannelCrosshair::TrackName(int value, Str* out) {
  if (value >= 0 && value < 4)
    *out = value < 2 ? "Horizontalish" : "Verticalish";
  else
    ChannelName(value, out);
}
int ChannelCrosshair::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(16, 4, value); }
// 135 + value repeats the colours in kCrosshairValues, so a change there must be made here as
// well.
int ChannelCrosshair::GetChannelColorIndex(int value) { return value >= 0 && value < 4 ? 135 + value : 0; }

int ChannelCrosshair::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(4);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int hair = 0; hair < 2; ++hair) {
    (*out)[2 * hair] = (*out)[2 * hair + 1] = nullptr;
    KeyCursor keys(scene, A_TRACKER, tracker, TrkF::CrossHair0 + hair, 2);
    // A line without keys leaves both of its slots null, in agreement with IsChannelPresent.
    if (!keys.ok || keys.chan.KeyCount() == 0) continue;
    ChannelData* u = NewCurve(this, 2 * hair, kCrosshairValues[2 * hair].id, start, count);
    ChannelData* v = NewCurve(this, 2 * hair + 1, kCrosshairValues[2 * hair + 1].id, start, count);
    (*out)[2 * hair] = u;
    (*out)[2 * hair + 1] = v;
    for (int i = 0; i < count; ++i) {
      double uv[2];
      // The key list is evaluated on every frame of the span, with no look at the track history,
      // so the curve also covers frames where the tracker has no record.
      keys.chan.Eval2(start + i, uv);
      u->values[i] = static_cast<float>(uv[0]);
      v->values[i] = static_cast<float>(uv[1]);
      u->status[i] = v->status[i] = keys.KeyAt(start + i) ? 2 : 1;
    }
  }
  return CompactChannelData(out);
}

void ChannelCrosshair::SetValue(int value, int frame, double v) {
  if (value < 0 || value > 3 || !InRange(frame)) return;
  const int hair = value / 2;
  double uv[2];
  // A key holds U and V together, so the current pair is read, one half replaced and both written
  // back. Value 3 gives hair 1 and slot 1, the V of the Verticalish line.
  scene->GetCrossHair(hair, tracker, frame, &uv[0], &uv[1]);
  uv[value & 1] = v;
  scene->SetCrossHair(hair, tracker, frame, uv[0], uv[1]);
}

void ChannelCrosshair::DeleteKey(int value, int frame) {
  if (value < 0 || value > 3 || !InRange(frame)) return;
  // Removes the whole key, so U and V of the line lose it together. Once the last key of both
  // lines is gone, TrackerPartCount drops by one and the parts after the cross-hairs move up an
  // index.
  if (scene->HasCrossHairKeyAt(value / 2, tracker, frame)) scene->DeleteCrossHairKeys(value / 2, tracker, frame, 0);
}

int ChannelCrosshair::GetKeyType(int value, int frame) {
  if (value < 0 || value > 3 || !InRange(frame)) return -1;
  return KeyCursor(scene, A_TRACKER, tracker, TrkF::CrossHair0 + value / 2, 2).KeyType(frame);
}

void ChannelCrosshair::SetKeyType(int value, int frame, bool linear) {
  if (value < 0 || value > 3 || !InRange(frame)) return;
  // The type belongs to the shared key, so setting it through U also changes V.
  KeyCursor(scene, A_TRACKER, tracker, TrkF::CrossHair0 + value / 2, 2).SetKeyType(frame, linear ? 1 : 0);
}

// ------------------------------------------------------------ the tracker's parts

bool TrackerHasCrosshairs(QilI* scene, int tracker) {
  return HairKeyCount(scene, tracker, 0) > 0 || HairKeyCount(scene, tracker, 1) > 0;
}

// Counted afresh from the scene on each call. A 3-D planar tracker with cross-hairs has 3 parts, a
// planar one without them has 1.
int TrackerPartCount(QilI* scene, int tracker) {
  return (TrackerHasCrosshairs(scene, tracker) ? 1 : 0) + (IsPlanar(scene, tracker) ? 1 : 0) +
         (Is3DPlanar(scene, tracker) ? 1 : 0);
}

ChannelNode* NewTrackerPart(GreditCore* context, QilI* scene, int tracker, int shot, int index) {
  if (index < 0 || index >= TrackerPartCount(scene, tracker)) return nullptr;
  if (TrackerHasCrosshairs(scene, tracker)) {
    if (index == 0) return new ChannelCrosshair(context, tracker, shot);
    // With the cross-hairs taken out, 0 means corners and 1 means pose. For a 3-D planar tracker
    // with cross-hairs, index 2 becomes 1 and falls through to the pose; the range check above
    // lets 1 get this far only when the tracker is 3-D planar.
    --index;
  }
  if (index == 0) return new ChannelCorner(context, tracker, shot);
  return new ChannelPose(context, tracker, shot);
}
