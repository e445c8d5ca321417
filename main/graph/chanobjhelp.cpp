// Helpers of the object, tracker-part and phase nodes: see chanobj_pvt.h.
#include <cmath>

#include "core/base/assert.h"
#include "graph/chanobj_pvt.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"

// Intersects the inclusive span a..b with the node's frame range and returns the number of frames
// left. With a range of 0..99, a = -10 and b = 20, start becomes 0 and the result is 21. A span
// that misses the range gives zero or less.
int ClipSpan(ChannelNode* node, int a, int b, int* start) {
  int first, last;
  node->FrameRange(&first, &last);
  *start = a > first ? a : first;
  const int end = b < last ? b : last;
  return end - *start + 1;
}

ChannelData* NewCurve(ChannelNode* node, int value, const char* id, int start, int count) {
  ChannelData* d = NewChannelData(node, value, id);
  d->Size(start, count);
  return d;
}

// The channel is attached only when the field holds a key list, so ok must be tested before chan
// is used, as KeyType and SetKeyType do.
KeyCursor::KeyCursor(QilI* scene, int table, int row, int field, int dims) {
  ok = scene->GetSafeType(table, row, field) == DT_LIS;
  if (ok) chan.Attach(scene, dims, table, row, field);
}

// A result of -1 means either that the field has no list or that the frame has no key.
int KeyCursor::KeyType(int frame) {
  const int k = ok ? chan.FindKey(frame) : -1;
  return k < 0 ? -1 : chan.GetKeyType(k);
}

// Changes an existing key only; a frame without one returns false and no key is created.
bool KeyCursor::SetKeyType(int frame, int type) {
  const int k = ok ? chan.FindKey(frame) : -1;
  if (k < 0) return false;
  chan.SetKeyType(k, type);
  return true;
}

// The type is tested before the count is read, and an attached but empty list does not count as
// having keys.
bool AnyKeyIn(QilI* scene, int table, int row, int firstField, int count) {
  for (int f = firstField; f < firstField + count; ++f)
    if (scene->GetSafeType(table, row, f) == DT_LIS && scene->GetCount(table, row, f) > 0) return true;
  return false;
}

// An id of zero means no shot, so a field of another type and an unset id both end as -1 without a
// search.
int ShotOfIdField(QilI* scene, int table, int row, int field) {
  int64_t id = 0;
  if (scene->GetSafeType(table, row, field) == DT_LONG) scene->Get(DT_LONG, &id, sizeof id, table, row, field);
  return id ? FindRowByRuid(scene, id, A_SHOT, ShotF::UniqueId) : -1;
}

// The curve must already be sized, since its value count drives the loop. Status 2 marks a frame
// that carries a key, 1 a frame whose value is only evaluated.
void SampleKeys(ChannelData* d, QilI* scene, int table, int row, int field, double scale) {
  KeyCursor keys(scene, table, row, field);
  for (int i = 0; i < d->values.Count(); ++i) {
    const int f = d->firstFrame + i;
    d->values[i] = static_cast<float>(keys.Eval(f) * scale);
    d->status[i] = keys.KeyAt(f) ? 2 : 1;
  }
}

// Frames outside the stored array read as 0: nothing locked and nothing explicit. In a word the
// low 12 bits are the locks and the next 12 say which of them are explicit at that frame.
int LockWordAt(QilI* scene, int object, int frame) {
  const int n = scene->GetSafeCount(A_OBJ, object, ObjF::SoftLocks);
  return frame >= 0 && frame < n ? scene->GetInt(A_OBJ, object, ObjF::SoftLocks, frame) : 0;
}

// Callers may pass a whole lock word as lockBits, because the mask drops the explicit bits above
// the low 12.
void SetLockWord(QilI* scene, int object, int frame, int lockBits, int explicitBits) {
  // The accessor keeps the masked bits' values and carries every bit that
  // was or is explicit here forward to the next explicit frame.
  scene->SetObjSoftLockBits(ObjRef{object}, frame, lockBits & 0xFFF, explicitBits & 0xFFF);
}

void AttachTrack(QilI* scene, BinKeys* keys, int table, int row, int field) {
  if (scene->GetSafeType(table, row, field) == DT_LIS) keys->Attach(scene, table, row, field);
}

namespace {

// The index of the last word at or before the frame, -1 none.
int LastWordAt(const BinKeys& keys, int frame) {
  // The words must be in frame order. The search ends with lo as the number of words at or before
  // the frame: for words at 0, 10 and 20 and frame 15, lo is 2 and the result is index 1.
  int lo = 0, hi = keys.WordCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (EnableFrame(keys.Words()[mid]) <= frame)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo - 1;
}

}  // namespace

// A word's state holds until the next word, and before the first word the track is off.
bool TrackOnAt(const BinKeys& keys, int frame) {
  const int i = LastWordAt(keys, frame);
  return i >= 0 && EnableState(keys.Words()[i]);
}

// The word found may lie on an earlier frame, so its frame has to be compared exactly.
bool TrackWordOn(const BinKeys& keys, int frame) {
  const int i = LastWordAt(keys, frame);
  return i >= 0 && EnableFrame(keys.Words()[i]) == frame;
}

// Searches the scene's list directly, with no BinKeys attached, for the first word at or after the
// frame. Past the last word lo equals the count, hence the bounds test before the final read.
bool TrackWordAt(QilI* scene, int table, int row, int field, int frame) {
  if (scene->GetSafeType(table, row, field) != DT_LIS) return false;
  int lo = 0, hi = scene->GetCount(table, row, field);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (EnableFrame(static_cast<uint32_t>(scene->GetInt(table, row, field, mid))) < frame)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < scene->GetCount(table, row, field) &&
         EnableFrame(static_cast<uint32_t>(scene->GetInt(table, row, field, lo))) == frame;
}

// Column 0 holds the name; a row without a string there yields an empty one.
void RowName(QilI* scene, int table, int row, Str* out) {
  out->Empty();
  if (scene->GetSafeType(table, row, 0) == DT_STR) scene->GetString(out, table, row, 0);
}

// A null name leaves the row as it is and still returns 1.
int SetRowName(QilI* scene, int table, int row, const char* name) {
  if (name) scene->SetString(name, table, row, 0);
  return 1;
}

int HostCameraOf(QilI* scene, int object) { return scene->GetObjCamera(ObjRef{object}).row; }

int SceneAxisMode(QilI* scene) { return scene->GetInt(A_SCENE, ScnF::AxisMode); }

// X is the same in every mode. Mode 1 turns (1, 2, 3) into (1, 3, -2), mode 2 into (1, 3, 2). The
// two arrays must be distinct, since out[1] is written before in[1] is read.
void ToSceneAxes(int axisMode, const double in[3], double out[3]) {
  out[0] = in[0];
  switch (axisMode) {
    case 0:
      out[1] = in[1];
      out[2] = in[2];
      break;
    case 1:
      out[1] = in[2];
      out[2] = -in[1];
      break;
    case 2:
      out[1] = in[2];
      out[2] = in[1];
      break;
    default:
      AssertFailAt("0", __FILE__, __LINE__);
  }
}

// Inverse of ToSceneAxes: mode 1 takes (1, 3, -2) back to (1, 2, 3). Modes 0 and 2 are their own
// inverses, so only mode 1 differs between the two functions.
void FromSceneAxes(int axisMode, const double in[3], double out[3]) {
  out[0] = in[0];
  switch (axisMode) {
    case 0:
      out[1] = in[1];
      out[2] = in[2];
      break;
    case 1:
      out[1] = -in[2];
      out[2] = in[1];
      break;
    case 2:
      out[1] = in[2];
      out[2] = in[1];
      break;
    default:
      AssertFailAt("0", __FILE__, __LINE__);
  }
}
