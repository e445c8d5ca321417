// The plain settings of a shot row and the values derived from them.
#include <cstring>

#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"

bool ShotAccess::GetShotName(int shot, char* buf, int capacity) {
  Str name;
  Qil()->GetString(&name, A_SHOT, shot, ShotF::Name);
  // Tested before buf is touched, since a capacity of zero leaves no room even for a terminator.
  if (capacity <= 0) return false;
  // Paths can be longer than the callers' fixed buffers: a name that does
  // not fit is refused whole rather than cut or overrun.
  if (name.Len() + 1 >= capacity) {
    // The buffer becomes an empty string, so a caller that ignores the result does not read stale
    // text.
    buf[0] = 0;
    return false;
  }
  std::memcpy(buf, name.Text(), name.Len() + 1);
  return true;
}

// These accessors handle one field each and leave related ones to the caller: SetShotFrameCount
// does not move Stop, and SetShotSqueeze does not recompute an aspect.
void ShotAccess::SetShotName(int shot, const char* name) { Qil()->SetString(name, A_SHOT, shot, ShotF::Name); }
double ShotAccess::GetShotAspect(int shot) { return Qil()->GetDouble(A_SHOT, shot, ShotF::ImageAspect); }
void ShotAccess::SetShotStart(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::Start); }
void ShotAccess::SetShotStop(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::Stop); }
double ShotAccess::GetShotRate(int shot) { return Qil()->GetDouble(A_SHOT, shot, ShotF::Rate); }
void ShotAccess::SetShotRate(int shot, double v) { Qil()->SetDouble(v, A_SHOT, shot, ShotF::Rate); }
void ShotAccess::SetShotHiRezFactor(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::HiRezFactor); }
void ShotAccess::SetShotProcessFormat(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::ProcessFormat); }
void ShotAccess::SetShotStoreFormat(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::StoreFormat); }
double ShotAccess::GetShotSqueeze(int shot) { return Qil()->GetDouble(A_SHOT, shot, ShotF::Squeeze); }
void ShotAccess::SetShotSqueeze(int shot, double v) { Qil()->SetDouble(v, A_SHOT, shot, ShotF::Squeeze); }
double ShotAccess::GetShotAspectRef(int shot) { return Qil()->GetDouble(A_SHOT, shot, ShotF::ReferenceAspect); }
void ShotAccess::SetShotAspectRef(int shot, double v) { Qil()->SetDouble(v, A_SHOT, shot, ShotF::ReferenceAspect); }
void ShotAccess::SetShotKeepAlpha(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::KeepAlpha); }
void ShotAccess::SetShotTrackerFilterType(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::TrackerFilterType); }
void ShotAccess::SetShotFrameCount(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::FrameCount); }
void ShotAccess::SetShotStereoType(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::StereoType); }
void ShotAccess::SetShotMatchFrameNumbers(int shot, int v) { Qil()->SetInt(v, A_SHOT, shot, ShotF::MatchFrameNumbers); }

int ShotAccess::GetShotFieldFactor(int shot) {
  int mode = Qil()->GetInt(A_SHOT, shot, ShotF::Interlace);
  // Modes 1 and 2 make two shot frames of each image frame. The factor converts between the
  // reader's frames and the units of Start and Stop.
  return mode == 1 || mode == 2 ? 2 : 1;
}

int ShotAccess::GetShotLength(int shot) {
  // 100 image frames in mode 1 give a length of 200.
  return Qil()->GetInt(A_SHOT, shot, ShotF::FrameCount) * GetShotFieldFactor(shot);
}

bool ShotAccess::IsShotOddParity(int shot) {
  int mode = Qil()->GetInt(A_SHOT, shot, ShotF::Interlace);
  // Mode 4 has odd parity although its field factor is 1, so parity cannot be inferred from the
  // factor.
  return mode == 2 || mode == 4;
}

int ShotAccess::GetShotStoreFormat(int shot) {
  int store = Qil()->GetInt(A_SHOT, shot, ShotF::StoreFormat);
  // A negative store format means "same as processing", so a later change of ProcessFormat shows
  // through without touching this field.
  return store >= 0 ? store : Qil()->GetInt(A_SHOT, shot, ShotF::ProcessFormat);
}

bool ShotAccess::IsShotFrameSkipped(int shot, int frame) {
  // A shot without a list of frame bytes has no skipped frames, and the type test keeps the read
  // below from reaching into a missing list.
  if (frame < 0 || Qil()->GetSafeType(A_SHOT, shot, ShotF::FrameBytes) != DT_LIS) return false;
  char b = 0;
  Qil()->Get(DT_CHAR, &b, 1, A_SHOT, shot, ShotF::FrameBytes, frame);
  return b != 0;
}

int ShotAccess::GetShotSplineOrder(int shot, int position) {
  int v = -1;
  Qil()->Get(DT_INT, &v, 4, A_SHOT, shot, ShotF::Splines, position);
  return v;
}

int ShotAccess::TakeShotSplineOrder(int shot, int position) {
  // The value is read before the delete closes the gap. Later entries then move down by one, so a
  // position for reinserting it must be counted in the shortened list.
  int v = GetShotSplineOrder(shot, position);
  Qil()->Delete(1, A_SHOT, shot, ShotF::Splines, position);
  return v;
}

void ShotAccess::InsertShotSplineOrder(int shot, int position, int value) {
  // Insert opens the slot and Set fills it; without the insert, the entry now at this position
  // would be overwritten.
  Qil()->Insert(1, A_SHOT, shot, ShotF::Splines, position);
  Qil()->Set(DT_INT, &value, 4, A_SHOT, shot, ShotF::Splines, position);
}

void ShotAccess::ResetShotFramePoints(int shot, int first, int last) {
  Scene* db = Qil();
  int c = db->GetCount(A_SHOT, shot, ShotF::Points);
  int n = last - first + 1;
  // An empty range or a negative first frame leaves the list untouched.
  if (n <= 0 || first < 0) return;
  // Only entries that exist are deleted: with 10 entries, resetting 8 to 12 deletes 2 and inserts
  // 5, leaving 13. With 20 entries, 5 go and 5 come, so later frames keep their positions.
  if (first < c) db->Delete(c - first < n ? c - first : n, A_SHOT, shot, ShotF::Points, first);
  // A list that ends before the range is padded up to it first: 5 entries and a range from 8 get 3
  // blanks, so that the insert below lands on 8.
  if (c < first) db->Insert(first - c, A_SHOT, shot, ShotF::Points, c);
  db->Insert(n, A_SHOT, shot, ShotF::Points, first);
}

int ShotAccess::GetShotFrameUIOffset(int shot) {
  // A scene still without its tables (or without that shot) shows first1.
  if (shot < 0 || Qil()->GetSafeType(A_SHOT) != DT_NOD || shot >= Qil()->GetCount(A_SHOT)) return PrefInt(kPrefFirst1);
  // The number in the file name is shown only when the shot matches frame numbers; a missing or
  // non-integer setting counts as off.
  if (Qil()->GetSafeType(A_SHOT, shot, ShotF::MatchFrameNumbers) != DT_INT ||
      Qil()->GetInt(A_SHOT, shot, ShotF::MatchFrameNumbers) == 0)
    return PrefInt(kPrefFirst1);
  return GetShotFirstFileFrame(shot);
}

// The stored offset is a copy that does not follow the row by itself, so it must be refreshed when
// another shot is meant or the matching setting changes.
void ShotAccess::UpdateFrameUIOffset(int shot) { frameUIOffset = GetShotFrameUIOffset(shot); }
