// The roto nodes of a shot: see chanroto.h.
#include "graph/chanroto.h"

#include "graph/chanobj_pvt.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Shows a shot's splines in the channel tree and edits them. RotoFork gathers the matching spline
// rows, makes a ChannelRoto for each, and that node makes a ChannelRotoPoint per control point.
// Fetch samples the scene frame by frame into curves, while SetValue and DeleteKey pass the edit
// on to the scene and note it in changeMask. For points, an edit batch runs between Precalculate,
// which loads the aspect SetValue needs, and Postcalculate, which recalculates the point and
// clears the mask.
int SplineShot(QilI* scene, int spline) {
  return scene->GetSafeType(A_SPLINE, spline, SplF::Shot) == DT_INT ? scene->GetInt(A_SPLINE, spline, SplF::Shot) : -1;
}

// The length of the point's per-frame list, 0 when it has none.
int TrackLength(QilI* scene, int spline, int point) {
  // The type is tested before the count, so an entry that is not a list counts as length 0.
  return scene->GetSafeType(A_SPLINEVTX, spline, point) == DT_LIS ? scene->GetCount(A_SPLINEVTX, spline, point) : 0;
}

}  // namespace

// ------------------------------------------------------------------ fork

RotoFork::RotoFork(GreditCore* context, int shot) : ChannelNode(context), shot(shot) {
  // The list holds row numbers, so a child index is not a spline number: if rows 1 and 4 belong to
  // the shot, child 1 is spline 4. A spline without an integer shot field reads as shot -1.
  for (int s = 0, n = scene->GetSafeCount(A_SPLINE); s < n; ++s)
    if (SplineShot(scene, s) == shot) splines.Add(s);
}

// The shot node binds to the same table and row, so the kind is what tells the fork's binding from
// it; 6 equals kShotNodeRoto, the fork's child index under the shot.
bool RotoFork::ScratchInfo(int* kind, int* a0, int* a1, int*) {
  *kind = 6;
  *a0 = A_SHOT;
  *a1 = shot;
  return true;
}

ChannelNode* RotoFork::NewChild(int index) {
  return index >= 0 && index < splines.Count() ? new ChannelRoto(context, splines[index]) : nullptr;
}

// ---------------------------------------------------------------- spline

ChannelRoto::ChannelRoto(GreditCore* context, int spline) : ChannelNode(context), spline(spline) {}

void ChannelRoto::GetName(Str* out) {
  out->Empty();
  if (scene->GetSafeType(A_SPLINE, spline, SplF::Name) == DT_STR) scene->GetString(out, A_SPLINE, spline, SplF::Name);
}

int ChannelRoto::SetName(const char* name) {
  if (name) scene->SetSplineName(spline, name);
  return 1;
}

int ChannelRoto::DeleteUnderlying() {
  scene->DeleteSpline(spline);
  return 1;
}

// The range test comes first, so the enable track is not looked up for a frame outside the range.
bool ChannelRoto::IsEnabled(int frame) { return InRange(frame) && GetTrackEnable(0, frame); }

void ChannelRoto::SetEnable(int frame, bool on) {
  if (InRange(frame)) scene->SetSplineEnabled(spline, frame, on);
}

bool ChannelRoto::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_SPLINE;
  *a1 = spline;
  return true;
}

// A spline whose vertex entry is not a node has no children, and NewChild then returns null for
// any index.
int ChannelRoto::NChild() {
  return scene->GetSafeType(A_SPLINEVTX, spline) == DT_NOD ? scene->GetCount(A_SPLINEVTX, spline) : 0;
}

ChannelNode* ChannelRoto::NewChild(int index) {
  return index >= 0 && index < NChild() ? new ChannelRotoPoint(context, spline, index) : nullptr;
}

int ChannelRoto::GetShot() { return SplineShot(scene, spline); }
void ChannelRoto::ChannelName(int value, Str* out) { *out = value == 0 ? "Enable" : "???"; }
int ChannelRoto::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(9, 1, value); }

void ChannelRoto::SetValue(int value, int frame, double v) {
  if (!InRange(frame)) return;
  // The mask keeps the shift count within 0 to 31, as a shift by the full width of an int is
  // undefined. The bit is set before the value is tested, so a value other than 0 is noted too.
  changeMask |= 1 << (value & 31);
  // 0.5 enables and 0.49 disables; a NaN compares false and so disables as well.
  if (value == 0) scene->SetSplineEnabled(spline, frame, v >= 0.5);
}

void ChannelRoto::DeleteKey(int value, int frame) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  if (value == 0) scene->DeleteSplineEnableKeys(spline, frame, 0);
}

// The value argument is ignored, as the spline has a single enable track. The track is attached
// anew on each call, so edits made since the last call are seen.
bool ChannelRoto::GetTrackEnable(int, int frame) {
  BinKeys keys;
  AttachTrack(scene, &keys, A_SPLINE, spline, SplF::Enables);
  return TrackOnAt(keys, frame);
}

int ChannelRoto::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(1);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  ChannelData* d = NewCurve(this, 0, "rotena", start, count);
  BinKeys keys;
  AttachTrack(scene, &keys, A_SPLINE, spline, SplF::Enables);
  for (int i = 0; i < count; ++i) {
    // Sample i belongs to frame start + i, with start as set by ClipSpan, which need not be the
    // requested first frame.
    const int f = start + i;
    d->values[i] = TrackOnAt(keys, f) ? 1.0f : 0.0f;
    // Status 2 marks a frame with a transition of its own, 1 a frame that only carries a state.
    d->status[i] = TrackWordOn(keys, f) ? 2 : 1;
  }
  (*out)[0] = d;
  return CompactChannelData(out);
}

// ----------------------------------------------------------------- point

ChannelRotoPoint::ChannelRotoPoint(GreditCore* context, int spline, int point)
    : ChannelNode(context), spline(spline), point(point) {}

// The first two points have fixed roles, so the numbering starts at the third: point 2 is "Point1"
// and point 5 is "Point4".
void ChannelRotoPoint::GetName(Str* out) {
  if (point == 0)
    *out = "Origin";
  else if (point == 1)
    *out = "Scale/Rotate";
  else
    out->Printf("Point%d", point - 1);
}

bool ChannelRotoPoint::ScratchInfo(int*, int* a0, int* a1, int* a2) {
  *a0 = A_SPLINEVTX;
  *a1 = spline;
  *a2 = point;
  return true;
}

int ChannelRotoPoint::GetShot() { return SplineShot(scene, spline); }

void ChannelRotoPoint::ChannelName(int value, Str* out) {
  *out = value == 0 ? "U" : value == 1 ? "V" : "???";
}

int ChannelRotoPoint::GetChannelColorIndex(int value) { return value == 0 ? 177 : value == 1 ? 178 : 0; }
int ChannelRotoPoint::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(10, 2, value); }

void ChannelRotoPoint::TrackName(int value, Str* out) {
  if (value == 0 || value == 1)
    *out = "Pos";
  else
    ChannelName(value, out);
}

bool ChannelRotoPoint::IsTrackUsed(int value) { return value == 1 ? false : IsChannelPresent(value); }

// Must run before SetValue in a batch: until then aspect is 1, and a U typed in shown units would
// be stored unscaled.
void ChannelRotoPoint::Precalculate() { aspect = scene->GetSplineAspect(spline); }

void ChannelRotoPoint::SetValue(int value, int frame, double v) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  if (value != 0 && value != 1) return;
  double u, w;
  // The scene stores the pair at once, so both coordinates are read first; otherwise an edit of U
  // would overwrite V, and the reverse.
  scene->GetSplineVertexUV(spline, point, frame, true, &u, &w);
  // Undoes the division made in Fetch: with an aspect of 1.5, a shown U of 0.4 is stored as 0.6,
  // and Fetch shows 0.6 / 1.5 = 0.4 again. V is stored as given.
  if (value == 0)
    u = v * aspect;
  else
    w = v;
  scene->SetSplineVertexUV(spline, point, frame, u, w, false, true);
}

void ChannelRotoPoint::DeleteKey(int value, int frame) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  // The key belongs to the point, not to a coordinate, so deleting either U or V removes the key
  // of both.
  if (value == 0 || value == 1) scene->UnkeySplineVertex(spline, point, frame);
}

void ChannelRotoPoint::Postcalculate() {
  // However many edits the batch made, the point is recalculated once. Clearing the mask
  // afterwards keeps the next batch from repeating the work without an edit.
  if (changeMask) scene->RecalcSplineVertex(spline, point);
  changeMask = 0;
}

int ChannelRotoPoint::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(2);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  ChannelData* us = NewCurve(this, 0, "rotptu", start, count);
  ChannelData* vs = NewCurve(this, 1, "rotptv", start, count);
  // The aspect is read here and not taken from the member, so drawing does not depend on
  // Precalculate having run.
  const double across = scene->GetSplineAspect(spline);
  // A point without a track has nothing to show: no samples.
  if (TrackLength(scene, spline, point) > 0) {
    for (int i = 0; i < count; ++i) {
      const int f = start + i;
      double u, v;
      scene->GetSplineVertexUV(spline, point, f, true, &u, &v);
      us->values[i] = static_cast<float>(u * (1 / across));
      vs->values[i] = static_cast<float>(v);
      // Both curves get the same status, since one key holds both coordinates.
      us->status[i] = vs->status[i] = scene->IsSplineVertexKeyed(spline, point, f) ? 2 : 1;
    }
  }
  (*out)[0] = us;
  (*out)[1] = vs;
  return CompactChannelData(out);
}
