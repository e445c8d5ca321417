// The tracker node's curves and key rows (Fetch, FetchKeys) and its edits:
// the edit batch, the spike tools and Exactify.
#include <cmath>

#include "camview/map3d.h"
#include "core/base/assert.h"
#include "graph/chantracker_pvt.h"
#include "graph/keylist.h"
#include "phase/passthru.h"
#include "platform/keys.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/predict.h"

namespace {

// Samples a tracker's curves frame by frame, lists its key frames and writes edits back to the
// scene. Fetch and FetchKeys clip the request to the shot and make records by the presence flags
// taken in the constructor, so a channel without data stays null. A batch of edits runs
// Precalculate, then SetValue and DeleteKey, then Postcalculate: the first supplies the rotations
// that world edits need, the edits gather bits in changeMask, and the last reads those bits to
// decide on smoothing. Size, search and offset edits also track the frame again.
constexpr double kPi = 3.14159265358979323846;
// Bits 15 to 17, or 0x38000. SetValue and DeleteKey set them and Postcalculate tests them.
constexpr int kWorldBits = (1 << kTkX) | (1 << kTkY) | (1 << kTkZ);

// An on/off track read under the tracker's direction.
struct OnOffTrack {
  BinKeys keys;
  bool backward = false;
  bool bound = false;
  OnOffTrack(QilI* scene, int t, int field, bool back) : backward(back) {
    // A row without the list stays unbound; State then answers false and EntryAt -1, so a missing
    // track reads as off with no changes.
    bound = scene->GetSafeType(A_TRACKER, t, field) == DT_LIS;
    if (bound) keys.Attach(scene, A_TRACKER, t, field);
  }
  bool State(int f) const { return bound && keys.StateAt(f, backward); }
  // The index of the change word at the frame, -1 none.
  int EntryAt(int f) const {
    if (!bound) return -1;
    // Finds the first word at or after f, which needs the words in ascending frame order. With
    // changes at 10, 20 and 30, f = 20 ends at index 1 and matches; f = 25 ends at index 2, whose
    // frame is 30, so the result is -1.
    int lo = 0, hi = keys.WordCount();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (EnableFrame(keys.Words()[mid]) < f)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < keys.WordCount() && EnableFrame(keys.Words()[lo]) == f ? lo : -1;
  }
};

// The field of a keyed channel value, its dimensions; 0 for the others.
int KeyedField(int value, int* dims) {
  *dims = 2;
  // Both halves of a pair name the same list, so a key type set through U. Size is also the type
  // of V. Size at that frame.
  switch (value) {
    case kTkUSize:
    case kTkVSize:
      return TrkF::SizeWH;
    case kTkUSearch:
    case kTkVSearch:
      return TrkF::Search;
    case kTkUOffset:
    case kTkVOffset:
      return TrkF::Offset;
    case kTkRed:
    case kTkGreen:
    case kTkBlue:
      *dims = 1;
      // Relies on the three illumination fields being numbered consecutively; blue is 20 - 18 = 2
      // past IllumR.
      return TrkF::IllumR + (value - kTkRed);
    default:
      return 0;
  }
}

void ToAxes(const Transform& t, const double* in, double* out) { XformApplyRot(out, in, &t); }

int ShotWidthOf(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  // Without shot images a width of 1920 is assumed, so errors can still be given in pixels.
  return images ? images->GetWidth() : 1920;
}

}  // namespace

void ChannelTracker::Retrack(int frame) { scene->TrackFrame(trackerRow, frame); }

// ------------------------------------------------------------ Fetch

void ChannelTracker::FetchErrors(int start, int end, ChannelData* rec) {
  const int t = trackerRow;
  const int shot = GetShot();
  const double aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  const int width = ShotWidthOf(scene, shot);
  const bool offsetTrack = hasOffset;
  for (int f = start; f <= end; ++f) {
    double u, v;
    const bool valid = (TrackHistoryAt(scene, t, f, &u, &v, nullptr) & kTrkValid) != 0;
    // The projection is compared with the track plus its offset, so the offset is added before
    // measuring. An invalid frame gets none.
    if (valid && offsetTrack && scene->IsOffsetActive(t, f)) {
      double du, dv;
      scene->GetOffset(t, f, &du, &dv);
      u += du, v += dv;
    }
    Vector w;
    // A frame without a world position keeps the contents that Size gave it; so does a point
    // behind the camera in a flat image.
    if (!scene->GetWorldPos3D(t, f, &w)) continue;
    Map3DUV uv(scene);
    ObjRef cam{-1};
    uv.Setup(nullptr, f, &cam);
    const double p[3] = {w.x, w.y, w.z};
    double n[2];
    const bool front = uv.WorldToNormalized(p, n) != 0;
    double e;
    // A full turn spans the image width, so a quarter turn (pi/2) at width 3840 is 960 pixels.
    // Front and back do not matter here, since the sphere covers both.
    if (uv.Is360VR())
      e = SphereAngle(u, v, n[0], n[1]) * width / (2 * kPi);
    else if (front)
      e = FlatErrorPx(u, v, n[0], n[1], aspect, width);
    else
      continue;
    // The arrays begin at start, not at frame 0. An invalid frame still gets its number but with
    // status 0.
    rec->values[f - start] = static_cast<float>(e);
    rec->status[f - start] = valid ? 1 : 0;
  }
}

int ChannelTracker::Fetch(int first, int last, Tab<ChannelData*>* out) {
  const int t = trackerRow;
  // The position in the table is the channel number, so absent channels keep their slot as null
  // and later code can index by value.
  out->SetCount(kTkChannels);
  for (int i = 0; i < kTkChannels; ++i) (*out)[i] = nullptr;
  auto make = [&](int v) { (*out)[v] = NewChannelData(this, v, kTrackerValues[v].id); };
  for (int v : {kTkEnable, kTkUVel, kTkVVel, kTkFom, kTkUPos, kTkVPos, kTkHandAnim}) make(v);
  if (hasWeight) make(kTkWeight);
  if (hasOffset)
    for (int v : {kTkIsOffset, kTkUOffset, kTkVOffset}) make(v);
  if (hasSize) make(kTkUSize), make(kTkVSize);
  if (hasSearch) make(kTkUSearch), make(kTkVSearch);
  if (solveState != 0) make(kTkError);
  if (solveState != 0 && hasWorldPath)
    for (int v : {kTkX, kTkY, kTkZ}) make(v);
  if (hasIllum)
    for (int v : {kTkRed, kTkGreen, kTkBlue}) make(v);

  const int shot = GetShot();
  const int shotStart = scene->GetInt(A_SHOT, shot, ShotF::Start);
  const int shotStop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  // A request for 0 to 100 on a shot from 10 to 50 gives start 10, end 50 and count 41. If the
  // request misses the shot, count is 0 or less and the frame loops do not run.
  const int start = first > shotStart ? first : shotStart;
  const int end = last < shotStop ? last : shotStop;
  const int count = end - start + 1;
  for (ChannelData* d : *out)
    if (d) d->Size(start, count);
  auto rec = [&](int v) -> ChannelData* { return (*out)[v]; };
  auto put = [&](int v, int f, double x, int status) {
    rec(v)->values[f - start] = static_cast<float>(x);
    rec(v)->status[f - start] = static_cast<uint8_t>(status);
  };

  // Errors need a projection per frame, so they are worked out only for ranges of up to nine
  // frames or when the error curve is drawn.
  bool errors = solveState != 0 && (end - start <= 8 || IsChannelDrawn(context->index, kTkError));
  // For the active object the context's trackerErrors, when present, takes over the record;
  // clearing errors keeps FetchErrors from filling it as well.
  if (errors && OfActiveObject() && context->trackerErrors && count > 0) {
    context->trackerErrors->SetData(t, start, end, rec(kTkError));
    errors = false;
  }
  if (errors && count > 0) FetchErrors(start, end, rec(kTkError));

  const bool back = TrackerIntField(scene, t, TrkF::Direction) != 0;
  OnOffTrack offsetOn(scene, t, TrkF::OffsetActive, back);
  TrackerKeyChan offset;
  offset.Bind(scene, 2, t, TrkF::Offset);
  Transform display{};
  if (solveState != 0 && hasWorldPath) GetAxisModeTransform(scene, nullptr, &display, -1);
  double prevU = 0, prevV = 0;
  bool prevValid = false;
  for (int f = start; f <= end; ++f) {
    const bool on = offsetOn.State(f);
    double d[2] = {0, 0};
    if (offset.ok) offset.chan.Eval2(f, d);
    if (hasOffset) {
      // Status 2 marks a key or change at the frame and 1 a value without one. The offset curves
      // show the stored offset even while the switch is off.
      put(kTkIsOffset, f, on ? 1 : 0, offsetOn.EntryAt(f) >= 0 ? 2 : 1);
      const int keyed = offset.ok && offset.chan.FindKey(f) >= 0 ? 2 : 1;
      put(kTkUOffset, f, d[0], keyed);
      put(kTkVOffset, f, d[1], keyed);
    }
    double u, v, fom;
    const int flags = TrackHistoryAt(scene, t, f, &u, &v, &fom);
    const bool valid = (flags & kTrkValid) != 0;
    // The switch matters here: position, and the velocity derived from it, include the offset only
    // on frames where it is on and the track is valid.
    if (on && valid) u += d[0], v += d[1];
    // Velocity is the change since the previous frame, so 0.10 then 0.12 gives 0.02. It needs two
    // valid frames in a row; the first frame of the range has no predecessor and gets status 0.
    const int velStatus = valid && prevValid ? 1 : 0;
    put(kTkUVel, f, u - prevU, velStatus);
    put(kTkVVel, f, v - prevV, velStatus);
    const int posStatus = !valid ? 0 : (flags & kTrkKey) ? 2 : 1;
    put(kTkUPos, f, u, posStatus);
    put(kTkVPos, f, v, posStatus);
    put(kTkFom, f, fom, valid ? 1 : 0);
    if (solveState == 2) {
      double p[3], s[3];
      // The stored flag becomes the status directly, so 2 shows as a key; 0 means no position and
      // the frame is skipped.
      const int rflag = scene->GetFramePos3D(t, f, p);
      if (rflag != 0) {
        ToAxes(display, p, s);
        for (int c = 0; c < 3; ++c) put(kTkX + c, f, s[c], rflag);
      }
    } else if (solveState == 1 && hasWorldPath) {
      Vector w;
      if (scene->GetWorldPos3D(t, f, &w)) {
        const double p[3] = {w.x, w.y, w.z};
        double s[3];
        ToAxes(display, p, s);
        for (int c = 0; c < 3; ++c) put(kTkX + c, f, s[c], 1);
      }
    }
    prevU = u, prevV = v, prevValid = valid;
  }

  const OnOffTrack enable(scene, t, TrkF::Enable, back);
  const OnOffTrack handAnim(scene, t, TrkF::HandAnimated, back);
  TrackerKeyChan size, search, weight, illum[3];
  if (hasSize) size.Bind(scene, 2, t, TrkF::SizeWH);
  if (hasSearch) search.Bind(scene, 2, t, TrkF::Search);
  if (hasWeight) weight.Bind(scene, 1, t, TrkF::Weight);
  if (hasIllum)
    for (int c = 0; c < 3; ++c) illum[c].Bind(scene, 1, t, TrkF::IllumR + c);
  for (int f = start; f <= end; ++f) {
    put(kTkEnable, f, enable.State(f) ? 1 : 0, enable.EntryAt(f) >= 0 ? 2 : 1);
    put(kTkHandAnim, f, handAnim.State(f) ? 1 : 0, handAnim.EntryAt(f) >= 0 ? 2 : 1);
    // Fills v0 and v0 + 1 from one two-value key, which needs U and V to be neighbours in the
    // channel numbering.
    auto pair = [&](TrackerKeyChan& c, int v0) {
      double xy[2] = {0, 0};
      if (c.ok) c.chan.Eval2(f, xy);
      const int s = c.ok && c.chan.FindKey(f) >= 0 ? 2 : 1;
      put(v0, f, xy[0], s);
      put(v0 + 1, f, xy[1], s);
    };
    auto single = [&](TrackerKeyChan& c, int v) {
      put(v, f, c.ok ? c.chan.Eval1(f) : 0, c.ok && c.chan.FindKey(f) >= 0 ? 2 : 1);
    };
    if (hasSize) pair(size, kTkUSize);
    if (hasSearch) pair(search, kTkUSearch);
    if (hasWeight) single(weight, kTkWeight);
    if (hasIllum)
      for (int c = 0; c < 3; ++c) single(illum[c], kTkRed + c);
  }
  return CompactChannelData(out);
}

// ------------------------------------------------------------ FetchKeys

int ChannelTracker::FetchKeys(int first, int last, Tab<ChannelKeyList*>* keyset) {
  // The caller must pass an empty table: the slots are reset to null below without freeing what
  // they held. The new lists are left to the caller.
  if (keyset->Count() != 0) AssertFailAt("keyset.Count() == 0", __FILE__, __LINE__);
  const int t = trackerRow;
  const int shot = GetShot();
  const int shotStart = scene->GetInt(A_SHOT, shot, ShotF::Start);
  const int shotStop = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  const int start = first > shotStart ? first : shotStart;
  const int end = last < shotStop ? last : shotStop;
  keyset->SetCount(kTkChannels);
  for (int i = 0; i < kTkChannels; ++i) (*keyset)[i] = nullptr;
  auto make = [&](int v) {
    (*keyset)[v] = new ChannelKeyList;
    (*keyset)[v]->value = v;
  };
  // A pair has one list under its U value. The conditions mirror IsTrackUsed, which tells callers
  // which rows to expect.
  for (int v : {kTkEnable, kTkUPos, kTkHandAnim}) make(v);
  if (hasWeight) make(kTkWeight);
  if (hasOffset) make(kTkIsOffset), make(kTkUOffset);
  if (hasSize) make(kTkUSize);
  if (hasSearch) make(kTkUSearch);
  if (solveState == 2) make(kTkX);
  if (hasIllum)
    for (int v : {kTkRed, kTkGreen, kTkBlue}) make(v);
  // The lists already exist at this point, so a range that misses the shot returns them empty
  // rather than null.
  if (end < start - 1) return kTkChannels;

  auto words = [&](int v, int field) {
    // A list that was not made or a field that is not a list is passed over, so the calls below
    // need no conditions of their own.
    if (!(*keyset)[v] || scene->GetSafeType(A_TRACKER, t, field) != DT_LIS) return;
    BinKeys k;
    k.Attach(scene, A_TRACKER, t, field);
    for (int i = 0; i < k.WordCount(); ++i) {
      const int f = EnableFrame(k.Words()[i]);
      // The words are in frame order, so nothing after the first one past the end can be in range.
      if (f > end) break;
      if (f >= start) (*keyset)[v]->frames.Add(f);
    }
  };
  words(kTkEnable, TrkF::Enable);
  words(kTkHandAnim, TrkF::HandAnimated);
  words(kTkIsOffset, TrkF::OffsetActive);

  Tab<int> ranges;
  // The result is read as pairs of first and last frame, both inclusive. Keys and ranges ascend
  // together, so r moves forward only. With ranges 10-20 and 30-40, keys at 5 and 25 are left out
  // while 15 and 30 are listed.
  scene->GetEnabledRanges(t, start, end, &ranges);
  const int keys = scene->KeyCount(t);
  int r = 0;
  for (int i = 0; i < keys && r + 1 < ranges.Count(); ++i) {
    double u, v;
    int f;
    scene->GetKey(t, i, &u, &v, true, &f);
    if (f > end) break;
    while (r + 1 < ranges.Count() && ranges[r + 1] < f) r += 2;
    if (r + 1 < ranges.Count() && f >= ranges[r] && f >= start) (*keyset)[kTkUPos]->frames.Add(f);
  }

  auto keyFrames = [&](int v, int dims, int field) {
    if (!(*keyset)[v]) return;
    TrackerKeyChan c;
    if (!c.Bind(scene, dims, t, field)) return;
    // Lists every key of the bound list inside the range, once per key even when it holds two
    // values.
    for (int i = 0; i < c.chan.KeyCount(); ++i) {
      const int f = c.chan.Keys()[i].frame;
      if (f > end) break;
      if (f >= start) (*keyset)[v]->frames.Add(f);
    }
  };
  keyFrames(kTkUSize, 2, TrkF::SizeWH);
  keyFrames(kTkUSearch, 2, TrkF::Search);
  keyFrames(kTkWeight, 1, TrkF::Weight);
  keyFrames(kTkUOffset, 2, TrkF::Offset);
  for (int c = 0; c < 3; ++c) keyFrames(kTkRed + c, 1, TrkF::IllumR + c);

  if (solveState == 2) {
    const int n = scene->GetSafeCount(A_TRACKER, t, TrkF::PerFramePos);
    // The per-frame list may end before the shot does, so the walk stops at whichever comes first.
    // Only flag 2, a position set by hand, is a key; SetValue writes that flag.
    const int stop = n < end + 1 ? n : end + 1;
    for (int f = start; f < stop; ++f)
      if (scene->GetFramePos3D(t, f, nullptr) == 2) (*keyset)[kTkX]->frames.Add(f);
  }
  return kTkChannels;
}

// ------------------------------------------------------------ the edit batch

void ChannelTracker::Precalculate() { GetAxisModeTransform(scene, &fromDisplay, &toDisplay, -1); }

namespace {

// Zeroes the stored 2-D result of one frame, so that a result from before an enable change or a
// key deletion does not linger.
void ClearRecord(QilI* scene, int t, int f) { scene->SetPos2D(t, f, 0, 0, 0, true, 0); }

}  // namespace

// Pairs are edited by reading both numbers at the frame, replacing one and writing both back, so
// changing the width keeps the height. Cases that break go on to Retrack and set their bit; those
// that return skip the retrack.
void ChannelTracker::SetValue(int value, int frame, double x) {
  const int t = trackerRow;
  // Velocity, figure of merit and error are results, not settings, so they cannot be written.
  if (!InRange(frame) || value == kTkUVel || value == kTkVVel || value == kTkFom || value == kTkError) return;
  // Some edits below write the scene directly; a locked tracker is refused
  // here so that none of them changes it.
  if (scene->RefuseLocked(t)) return;
  const int bit = 1 << value;
  switch (value) {
    case kTkEnable:
      // On/off values arrive as curve heights, so 0.5 and above means on.
      scene->SetEnable(t, frame, x >= 0.5);
      ClearRecord(scene, t, frame);
      changeMask |= bit;
      return;
    case kTkUSize:
    case kTkVSize: {
      double w, h;
      scene->GetSizeWH(t, frame, &w, &h);
      (value == kTkUSize ? w : h) = x;
      scene->SetSizeWHKey(t, frame, w, h);
      break;
    }
    case kTkUSearch:
    case kTkVSearch: {
      double u, v;
      scene->GetSearchSize(t, frame, &u, &v);
      (value == kTkUSearch ? u : v) = x;
      scene->SetSearchSize(t, frame, u, v);
      break;
    }
    case kTkUPos:
    case kTkVPos: {
      double u, v;
      // Supplies the coordinate that is not being edited. An existing key comes first, then the
      // valid tracked position with its active offset, and last a prediction, so a key can be set
      // on a frame that was never tracked.
      const int k = scene->FindKey(t, frame);
      if (k >= 0) {
        scene->GetKey(t, k, &u, &v, false);
      } else if (TrackHistoryAt(scene, t, frame, &u, &v, nullptr) & kTrkValid) {
        if (scene->IsOffsetActive(t, frame)) {
          double du, dv;
          scene->GetOffset(t, frame, &du, &dv);
          u += du, v += dv;
        }
      } else {
        PredictPos2D(scene, t, frame, &u, &v);
      }
      (value == kTkUPos ? u : v) = x;
      scene->SetKey(t, frame, u, v, false);
      break;
    }
    case kTkWeight:
      scene->SetWeightKey(t, frame, x);
      changeMask |= bit;
      return;
    case kTkIsOffset:
      scene->SetOffsetActive(t, frame, x >= 0.5);
      break;
    case kTkUOffset:
    case kTkVOffset: {
      double du, dv;
      scene->GetOffset(t, frame, &du, &dv);
      (value == kTkUOffset ? du : dv) = x;
      scene->SetOffset(t, frame, du, dv);
      break;
    }
    case kTkX:
    case kTkY:
    case kTkZ: {
      // Only solveState 2 keeps a position per frame that can be edited; in state 1 the X, Y and Z
      // curves are read-only.
      if (solveState != 2) return;
      double p[3], s[3];
      // A frame with no position starts from the origin, so the two axes not being set become 0 in
      // display axes.
      if (scene->GetFramePos3D(t, frame, p) == 0) p[0] = p[1] = p[2] = 0;
      // The edit is made in display axes and turned back, so setting one displayed axis may change
      // more than one stored coordinate. Both rotations come from Precalculate and are all zero
      // until it has run.
      ToAxes(toDisplay, p, s);
      s[value - kTkX] = x;
      ToAxes(fromDisplay, s, p);
      const IndividKey rec{2, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
      scene->Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t, TrkF::PerFramePos, frame);
      changeMask |= bit;
      return;
    }
    case kTkRed:
    case kTkGreen:
    case kTkBlue: {
      TrackerKeyChan c;
      // Needs an existing illumination list; without one the edit does nothing.
      if (c.Bind(scene, 1, t, TrkF::IllumR + (value - kTkRed))) c.chan.SetKey1(frame, x);
      return;
    }
    case kTkHandAnim:
      scene->SetHandAnimated(t, frame, x >= 0.5);
      break;
    default:
      return;
  }
  Retrack(frame);
  changeMask |= bit;
}

// Gives -1 alike for a channel without typed keys, a frame out of range, a missing list and a
// frame without a key.
int ChannelTracker::GetKeyType(int value, int frame) {
  int dims;
  const int field = KeyedField(value, &dims);
  if (!field || !InRange(frame)) return -1;
  TrackerKeyChan c;
  if (!c.Bind(scene, dims, trackerRow, field)) return -1;
  const int k = c.chan.FindKey(frame);
  return k < 0 ? -1 : c.chan.GetKeyType(k);
}

void ChannelTracker::SetKeyType(int value, int frame, bool linear) {
  int dims;
  const int field = KeyedField(value, &dims);
  if (!field || !InRange(frame) || scene->RefuseLocked(trackerRow)) return;
  TrackerKeyChan c;
  if (!c.Bind(scene, dims, trackerRow, field)) return;
  const int k = c.chan.FindKey(frame);
  // Changes only a key that is already on the frame; it does not add one.
  if (k >= 0) c.chan.SetKeyType(k, linear ? 1 : 0);
}

void ChannelTracker::DeleteKey(int value, int frame) {
  const int t = trackerRow;
  if (!InRange(frame) || value == kTkFom || value == kTkError || value < 0 || value >= kTkChannels) return;
  if (scene->RefuseLocked(t)) return;
  const int bit = 1 << value;
  const bool back = TrackerIntField(scene, t, TrkF::Direction) != 0;
  auto deleteWord = [&](int field) {
    if (scene->GetSafeType(A_TRACKER, t, field) != DT_LIS) return;
    BinKeys k;
    k.Attach(scene, A_TRACKER, t, field);
    // The tracker's direction is passed along because a change word takes effect according to the
    // way the tracker runs, as in StateAt.
    k.DeleteKeys(frame, 0, back);
  };
  bool retrack = true;
  switch (value) {
    case kTkEnable:
      deleteWord(TrkF::Enable);
      ClearRecord(scene, t, frame);
      // Like switching enable in SetValue, this clears the record but does not track the frame
      // again.
      retrack = false;
      break;
    case kTkUSize:
    case kTkVSize:
      scene->DeleteSizeKeys(t, frame, 0);
      break;
    case kTkUSearch:
    case kTkVSearch:
      scene->DeleteSearchKeys(t, frame, 0);
      break;
    case kTkUVel:
    case kTkVVel:
    case kTkUPos:
    case kTkVPos: {
      // Velocity has no keys of its own, so deleting there removes the position key. Without a key
      // on the frame the record is kept and nothing is tracked again.
      const int k = scene->FindKey(t, frame);
      retrack = k >= 0;
      if (retrack) {
        scene->DeleteKey(t, k);
        ClearRecord(scene, t, frame);
      }
      break;
    }
    case kTkWeight:
      scene->DeleteWeightKeys(t, frame, 0);
      retrack = false;
      break;
    case kTkIsOffset:
      scene->DeleteOffsetActiveKeys(t, frame, 0);
      break;
    case kTkUOffset:
    case kTkVOffset:
      scene->DeleteOffsetKeys(t, frame, 0);
      break;
    case kTkX:
    case kTkY:
    case kTkZ: {
      retrack = false;
      if (solveState != 2) break;
      double p[3];
      if (scene->GetFramePos3D(t, frame, p) == 0) break;
      // Writes the same coordinates back with flag 0, so the frame is no longer a key but keeps
      // its place in the list. The smoothing in Postcalculate then runs over the tracker's
      // positions.
      const IndividKey rec{0, static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
      scene->Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t, TrkF::PerFramePos, frame);
      break;
    }
    case kTkRed:
    case kTkGreen:
    case kTkBlue: {
      retrack = false;
      TrackerKeyChan c;
      if (c.Bind(scene, 1, t, TrkF::IllumR + (value - kTkRed))) c.chan.DeleteKeys(frame, 0, 0);
      break;
    }
    case kTkHandAnim:
      deleteWord(TrkF::HandAnimated);
      break;
  }
  if (retrack) Retrack(frame);
  changeMask |= bit;
}

void ChannelTracker::Postcalculate() {
  // Smoothing covers the tracker's whole path, so it runs once per batch however many X, Y or Z
  // keys were changed. The mask is cleared afterwards so that the next batch starts empty.
  if (changeMask & kWorldBits) {
    PassThruPhase* phase = CreatePassThruPhase(scene);
    const int t = trackerRow;
    phase->SmoothTrackerFramePos(&t);
    delete phase;
  }
  changeMask = 0;
}

// ------------------------------------------------------------ spike tools

bool ChannelTracker::RepairGlitch(int value, int frame) {
  const int t = trackerRow;
  // The high bit of GetAsyncKeyState means that Shift is down at this moment. With it held, values
  // 5 to 10 split the tracker at the frame instead of repairing it.
  if (value >= kTkUVel && value <= kTkError && (GetAsyncKeyState(VK_SHIFT) & 0x8000)) {
    const bool locked = TrackerIntField(scene, t, TrkF::IsDone) != 0;
    // The lock is lifted for the split and put back afterwards; a new tracker, reported by a row
    // of 0 or more, is locked as well.
    if (locked) scene->SetInt(0, A_TRACKER, t, TrkF::IsDone);
    const int made = scene->SplitAt(t, frame);
    if (locked) {
      scene->SetInt(1, A_TRACKER, t, TrkF::IsDone);
      if (made >= 0) scene->SetInt(1, A_TRACKER, made, TrkF::IsDone);
    }
    return true;
  }
  if (value == kTkUVel || value == kTkVVel) {
    // The third argument picks the axis of the spike: 0 for U and 1 for V.
    scene->FixGlitch(t, frame, value == kTkVVel ? 1 : 0, 1);
    return true;
  }
  // Figure of merit, both positions and error get here, and the repair works on the whole frame
  // rather than one axis.
  if (value >= kTkFom && value <= kTkError) {
    scene->FixFrame(t, frame, 1);
    return true;
  }
  return false;
}

// A zero-weighted tracker's solved position follows its keys, so its key
// is moved onto the new projection until that settles (at most 50 more
// passes).
void ChannelTracker::Exactify(int frame) {
  const int t = trackerRow;
  if (!InRange(frame) || TrackerIntField(scene, t, TrkF::IsDone)) return;
  double u, v;
  // Without a projection of the solved point there is no target, so the tracker is left unchanged,
  // including its enable track.
  if (!scene->ProjectSolved(t, frame, &u, &v)) return;
  // The frame is enabled before the key is set and tracked, so Retrack works on an enabled frame.
  scene->SetEnable(t, frame, true);
  scene->SetKey(t, frame, u, v, false);
  Retrack(frame);
  // For a tracker with normal weighting one placement is enough and the loop is skipped.
  if (!TrackerIntField(scene, t, TrkF::ZeroWeighted)) return;
  for (int pass = 0; pass < 50; ++pass) {
    double pu, pv;
    if (!scene->ProjectSolved(t, frame, &pu, &pv)) continue;
    // Settled means the projection moved less than 1e-6 from the last key: from u = 0.5 to
    // 0.5000005 with v unchanged is 5e-7, so the key stays. A larger move sets the key again and
    // becomes the new reference.
    if (std::hypot(pu - u, pv - v) < 1e-6) return;
    scene->SetKey(t, frame, pu, pv, false);
    Retrack(frame);
    u = pu, v = pv;
  }
}
