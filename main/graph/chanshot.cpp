// The shot node and the rules its preprocessor nodes share: see chanshot.h.
#include "graph/chanshot.h"

#include <cmath>

#include "graph/chanobj_pvt.h"
#include "graph/chanroto.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Shows a shot's skipped frames as a channel and holds the editing rules its preprocessor nodes
// share. ChannelShot reads the interlace shift and hands it to the children that keep values per
// frame. In ChannelShotSub, SetValue and DeleteKey check the range, note the change and call the
// subclass's Key or Unkey, while the key-type calls find their list through KeyField. Names,
// colours and ranges come from the value table given to the constructor.
int ShotInterlaceShift(QilI* scene, int shot) {
  const int mode = scene->GetSafeType(A_SHOT, shot, ShotF::Interlace) == DT_INT
                       ? scene->GetInt(A_SHOT, shot, ShotF::Interlace)
                       : 0;
  return mode == 1 || mode == 2 ? 1 : 0;
}

// ------------------------------------------------------------------ shot

ChannelShot::ChannelShot(GreditCore* context, int shot, int camera)
    : ChannelNode(context), shot(shot), camera(camera) {}

void ChannelShot::GetName(Str* out) {
  out->Empty();
  if (camera >= 0) RowName(scene, A_OBJ, camera, out);
  out->Append(" Shot");
}

bool ChannelShot::ScratchInfo(int*, int* a0, int* a1, int*) {
  *a0 = A_SHOT;
  *a1 = shot;
  return true;
}

ChannelNode* ChannelShot::NewChild(int index) {
  // The shift is read when a child is made and stored in it, so a later change of the interlace
  // setting does not reach existing nodes. The stabiliser nodes and the roto fork are made without
  // it.
  const int shift = ShotInterlaceShift(scene, shot);
  switch (index) {
    case kShotNodeFilter:
      return new ChannelShotFilter(context, shot, shift);
    case kShotNodeLens:
      return new ChannelShotLens(context, shot, shift);
    case kShotNodeColor:
      return new ChannelShotColor(context, shot, shift);
    case kShotNodeROI:
      return new ChannelShotROI(context, shot, shift);
    case kShotNodeStab:
      return new ChannelShotStab(context, shot);
    case kShotNodeRes:
      return new ChannelShotRes(context, shot);
    case kShotNodeRoto:
      return new RotoFork(context, shot);
    default:
      return nullptr;
  }
}

void ChannelShot::ChannelName(int value, Str* out) { *out = value == 0 ? "Skip Frame" : "???"; }
int ChannelShot::GetChannelColorIndex(int value) { return value == 0 ? 149 : 0; }
int ChannelShot::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(3, 1, value); }

void ChannelShot::SetValue(int value, int frame, double) {
  // An unknown value is turned away before changeMask is touched, unlike in ChannelShotSub, where
  // it still sets a bit.
  if (value != 0 || !InRange(frame)) return;
  changeMask |= 1;
  const char skip = 1;
  scene->Set(DT_CHAR, &skip, 1, A_SHOT, shot, ShotF::FrameBytes, frame);
}

void ChannelShot::DeleteKey(int value, int frame) {
  if (value != 0 || !InRange(frame)) return;
  changeMask |= 1;
  // The frame's byte is set to 0 and not removed, so the bytes of later frames keep their places
  // in the list.
  const char keep = 0;
  scene->Set(DT_CHAR, &keep, 1, A_SHOT, shot, ShotF::FrameBytes, frame);
}

int ChannelShot::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(1);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  ChannelData* d = NewCurve(this, 0, "shskip", start, count);
  for (int i = 0; i < count; ++i) {
    // Past the list's end the scene answers the list's default byte.
    const bool skipped = scene->IsShotFrameSkipped(shot, start + i);
    d->values[i] = skipped ? 1.0f : 0.0f;
    // Each skipped frame counts as a key of its own: with frames 4 to 6 skipped, three keys show.
    d->status[i] = skipped ? 2 : 1;
  }
  (*out)[0] = d;
  return CompactChannelData(out);
}

// ------------------------------------------------- shared by the sub-nodes

ChannelShotSub::ChannelShotSub(GreditCore* context, int shot, int kind, int interlaceShift, const ShotValueRow* rows,
                               int rowCount)
    : ChannelNode(context), shot(shot), kind(kind), interlaceShift(interlaceShift), rows(rows), rowCount(rowCount) {}

// A subclass without a table passes a row count of 0, so Row gives null for every value and the
// null rows pointer is not followed.
void ChannelShotSub::ChannelName(int value, Str* out) {
  const ShotValueRow* r = Row(value);
  *out = r ? r->name : "???";
}

int ChannelShotSub::GetChannelColorIndex(int value) {
  const ShotValueRow* r = Row(value);
  return r ? r->colour : 0;
}

int ChannelShotSub::GetChannelRangeIndex(int value) {
  const ShotValueRow* r = Row(value);
  return r ? r->range : 0;
}

bool ChannelShotSub::ScratchInfo(int* k, int* a0, int* a1, int*) {
  *k = kind;
  *a0 = A_SHOT;
  *a1 = shot;
  return true;
}

// Key receives the editor's frame unshifted, so a subclass that stores at the addressed frame has
// to convert it itself.
void ChannelShotSub::SetValue(int value, int frame, double v) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  if (std::isfinite(v)) Key(value, frame, v);
}

void ChannelShotSub::DeleteKey(int value, int frame) {
  if (!InRange(frame)) return;
  changeMask |= 1 << (value & 31);
  Unkey(value, frame);
}

// With a shift of 1, editor frames 6 and 7 both give 3; with a shift of 0 the frame is unchanged.
// On false the outputs are left unset, so callers must test the result first.
bool ChannelShotSub::KeyField(int value, int frame, int* field, int* at) {
  const ShotValueRow* r = Row(value);
  if (!r || r->field < 0) return false;
  *field = r->field;
  *at = Addressed(frame);
  return true;
}

// Gives -1 both outside the range and for a value without a key list. On an interlaced shot, both
// frames of a pair report the same key when the default KeyField is used.
int ChannelShotSub::GetKeyType(int value, int frame) {
  int field, at;
  if (!InRange(frame) || !KeyField(value, frame, &field, &at)) return -1;
  return KeyCursor(scene, A_SHOT, shot, field).KeyType(at);
}

void ChannelShotSub::SetKeyType(int value, int frame, bool linear) {
  if (!InRange(frame)) return;
  // The change is noted before the key list is looked up, so the bit is set even for a value that
  // has none.
  changeMask |= 1 << (value & 31);
  int field, at;
  if (KeyField(value, frame, &field, &at)) KeyCursor(scene, A_SHOT, shot, field).SetKeyType(at, linear ? 1 : 0);
}
