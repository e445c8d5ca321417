// A tracker's per-frame track, its keys and its three on/off tracks (enable,
// offset active, hand animated). On/off words hold one change of state each;
// forward, a word rules from its frame on, backward from its frame back, so
// the state always holds on the side the tracker moves to.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/access/keyinterp.h"

namespace {
// Rows made by older code or foreign files may lack a plain field: it reads 0.
int IntOr0(Scene* db, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0;
}
}  // namespace

// Any nonzero direction counts as backward, and a row without the field as forward.
bool TrackerAccess::IsBackward(int t) { return IntOr0(Db(), t, TrkF::Direction) != 0; }

bool TrackerAccess::FrameInRange(int t, int f) {
  if (f < 0) return false;
  Scene* db = Db();
  const int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  return f < Q()->GetShotFrameCount(shot);  // fields of an interlaced shot count twice
}

namespace {
// The state n words w give frame f: a halving search for the ruling word,
// forward the last at or before f, backward the first at or after f; none
// means off.
bool WordsStateAt(const uint32_t* w, int n, bool backward, int f) {
  // The words must be in rising frame order. With on at 10 and off at 20, frame 15 is on when read
  // forward, since word 10 rules, but off when read backward, since word 20 rules.
  if (n <= 0 || f < 0) return false;
  if (!backward) {
    int lo = 0, hi = n;  // first word with frame > f
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (EnableFrame(w[mid]) <= f)
        lo = mid + 1;
      else
        hi = mid;
    }
    // A lo of 0 means f lies before the first word, so nothing rules it yet.
    return lo > 0 && EnableState(w[lo - 1]);
  }
  int lo = 0, hi = n;  // first word with frame >= f
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (EnableFrame(w[mid]) < f)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < n && EnableState(w[lo]);
}
}  // namespace

bool TrackerAccess::OnOffState(int t, int field, int f) {
  Scene* db = Db();
  const int n = ListCount(t, field);
  if (n <= 0 || f < 0) return false;
  const uint32_t* w = static_cast<const uint32_t*>(db->GetElemPtr(DT_ENABLE, 4, A_TRACKER, t, field, 0));
  return WordsStateAt(w, n, IsBackward(t), f);
}

// Finds only a word that sits exactly on f and returns its index, or -1. OnOffState instead
// answers for frames between words too.
int TrackerAccess::FindWordAt(int t, int field, int f) {
  Scene* db = Db();
  const int n = ListCount(t, field);
  if (n <= 0) return -1;
  const uint32_t* w = static_cast<const uint32_t*>(db->GetElemPtr(DT_ENABLE, 4, A_TRACKER, t, field, 0));
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int g = EnableFrame(w[mid]);
    if (g == f) return mid;
    if (g < f)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// The direction goes along with the change because it decides which side of f the new word rules.
void TrackerAccess::SetOnOff(int t, int field, int f, bool on) {
  if (RefuseLocked(t) || f < 0) return;
  BinKeys k;
  k.Attach(Db(), A_TRACKER, t, field);
  k.SetState(f, on, IsBackward(t));
}

// The state at f may come from a word many frames away; HasEnableKeyAt asks whether a word sits on
// f itself.
bool TrackerAccess::IsEnabled(int t, int f) { return OnOffState(t, TrkF::Enable, f); }
bool TrackerAccess::HasEnableKeyAt(int t, int f) { return FindWordAt(t, TrkF::Enable, f) >= 0; }
void TrackerAccess::SetEnable(int t, int f, bool on) { SetOnOff(t, TrkF::Enable, f, on); }
bool TrackerAccess::IsOffsetActive(int t, int f) { return OnOffState(t, TrkF::OffsetActive, f); }
void TrackerAccess::SetOffsetActive(int t, int f, bool on) { SetOnOff(t, TrkF::OffsetActive, f, on); }
int TrackerAccess::FindOffsetActiveKey(int t, int f) { return FindWordAt(t, TrkF::OffsetActive, f); }
bool TrackerAccess::HasOffsetTrack(int t) { return ListCount(t, TrkF::OffsetActive) > 0; }
bool TrackerAccess::IsHandAnimated(int t, int f) { return OnOffState(t, TrkF::HandAnimated, f); }
void TrackerAccess::SetHandAnimated(int t, int f, bool on) { SetOnOff(t, TrkF::HandAnimated, f, on); }

void TrackerAccess::DeleteOffsetActiveKeys(int t, int f, int mode) {
  BinKeys k;
  k.Attach(Db(), A_TRACKER, t, TrkF::OffsetActive);
  k.DeleteKeys(f, mode, IsBackward(t));
}

// Changes f without letting the new state spill onto the frames the tracker moves to next. Forward
// with no words, switching 10 on also puts an off word at 11, so only frame 10 is enabled.
void TrackerAccess::SetEnableTracked(int t, int f, bool on) {
  if (RefuseLocked(t) || f < 0) return;
  const bool back = IsBackward(t);
  const int n = back ? f - 1 : f + 1;
  // A backward tracker at frame 0 has no next frame, so there is nothing to hold there.
  const bool hasNeighbour = n >= 0;
  // Read before f is written: afterwards the new word at f could already rule n, and the old state
  // would be lost.
  const bool old = hasNeighbour && IsEnabled(t, n);
  BinKeys k;
  k.Attach(Db(), A_TRACKER, t, TrkF::Enable);
  k.SetState(f, on, back);
  if (hasNeighbour) k.SetState(n, old, back);
}

// Fills out with inclusive first, last pairs in rising order, clipped to a..b. An on state that no
// off word ends runs to b, or down to a for a backward tracker.
void TrackerAccess::GetEnabledRanges(int t, int a, int b, Tab<int>* out) {
  out->Clear();
  Scene* db = Db();
  const int n = ListCount(t, TrkF::Enable);
  const uint32_t* w =
      n > 0 ? static_cast<const uint32_t*>(db->GetElemPtr(DT_ENABLE, 4, A_TRACKER, t, TrkF::Enable, 0)) : nullptr;
  if (!IsBackward(t)) {
    for (int i = 0; i < n; ++i) {
      if (!EnableState(w[i])) continue;
      // Several on words in a row make one range. On at 10, on at 15 and off at 20 give 10-19.
      int j = i + 1;
      while (j < n && EnableState(w[j])) ++j;
      out->Add(EnableFrame(w[i]));
      out->Add(j < n ? EnableFrame(w[j]) - 1 : b);
      // j is the off word that closed the range; the loop's own step then moves past it.
      i = j;
    }
  } else {
    // Backward, an on word rules downwards until just above the next lower off word: off at 10 and
    // on at 20 give 11-20. The walk starts at the highest word, so rev holds high, low pairs in
    // falling order and the copy below turns both around.
    Tab<int> rev;
    for (int i = n - 1; i >= 0; --i) {
      if (!EnableState(w[i])) continue;
      int j = i - 1;
      while (j >= 0 && EnableState(w[j])) --j;
      rev.Add(EnableFrame(w[i]));
      rev.Add(j >= 0 ? EnableFrame(w[j]) + 1 : a);
      i = j;
    }
    for (int k = rev.Count() - 2; k >= 0; k -= 2) {
      out->Add(rev[k + 1]);
      out->Add(rev[k]);
    }
  }
  while (out->Count() >= 2 && (*out)[out->Count() - 2] > b) out->SetCount(out->Count() - 2);
  // Ranges starting after b are gone by now, so only the last one left can still run past it.
  if (out->Count() >= 2 && (*out)[out->Count() - 1] > b) (*out)[out->Count() - 1] = b;
  if (a != 0) {
    int drop = 0;
    while (drop + 2 <= out->Count() && (*out)[drop + 1] < a) drop += 2;
    // Ranges ending before a are dropped whole, then the first one left is cut. With a at 15, 5-9
    // goes and 12-20 becomes 15-20.
    for (int k = 0; k < drop; ++k) out->RemoveAt(0);
    if (out->Count() >= 2 && (*out)[0] < a) (*out)[0] = a;
  }
}

// ------------------------------------------------------------ positions

int TrackerAccess::GetPos2D(int t, int f, double* u, double* v, double* merit, bool raw) {
  Scene* db = Db();
  // Stays all zero for a negative frame or a tracker without a track list, which reads as position
  // 0, 0 with no flags.
  TrackerHist e{0, 0, 0, 0};
  if (f >= 0 && db->GetSafeType(A_TRACKER, t, TrkF::Track) == DT_LIS)
    db->Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
  double pu = e.u, pv = e.v;
  // The record holds the position without its offset; the offset is added on reading, and only
  // where the record is valid and the offset is active.
  if (!raw && (e.flags & kTrkValid) && IsOffsetActive(t, f)) {
    double du, dv;
    GetOffset(t, f, &du, &dv);
    pu += du;
    pv += dv;
  }
  if (u) *u = pu;
  if (v) *v = pv;
  if (merit) *merit = e.fom;
  // A done tracker no longer consults its enable track. SetDone has taken the valid flag off the
  // disabled frames beforehand, so the stored flags suffice.
  if (IsDone(t)) return e.flags;
  if (IsEnabled(t, f)) return e.flags | kTrkEnabled;
  // On a disabled frame the stored flags are not passed on; the caller learns only whether a valid
  // record lies there.
  return (e.flags & kTrkValid) ? kTrkValidDisabled : 0;
}

// Looks up the lists, counts and switches once, so that reading many frames does not repeat it for
// each. The walk keeps pointers into the track and enable lists, so neither list may change while
// it is in use.
TrackerAccess::TrackWalk::TrackWalk(TrackerAccess* trackers, int t) : trackers(trackers), t(t) {
  Scene* db = trackers->Db();
  isList = db->GetSafeType(A_TRACKER, t, TrkF::Track) == DT_LIS;
  count = isList ? db->GetCount(A_TRACKER, t, TrkF::Track) : 0;
  if (count > 0)
    track = static_cast<const TrackerHist*>(
        db->GetElemPtr(DT_TRACKERHIST, sizeof(TrackerHist), A_TRACKER, t, TrkF::Track, 0));
  done = trackers->IsDone(t);
  backward = trackers->IsBackward(t);
  offsets = trackers->HasOffsetTrack(t);
  words = trackers->ListCount(t, TrkF::Enable);
  if (words > 0)
    enable = static_cast<const uint32_t*>(db->GetElemPtr(DT_ENABLE, 4, A_TRACKER, t, TrkF::Enable, 0));
}

int TrackerAccess::TrackWalk::GetPos2D(int f, double* u, double* v) {
  TrackerHist e{0, 0, 0, 0};
  if (f >= 0 && f < count)
    e = track[f];
  else if (f >= 0 && isList)  // the list's default record
    trackers->Db()->Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
  double pu = e.u, pv = e.v;
  // The cached offsets switch spares trackers without an offset track the search in each frame.
  if ((e.flags & kTrkValid) && offsets && trackers->IsOffsetActive(t, f)) {
    double du, dv;
    trackers->GetOffset(t, f, &du, &dv);
    pu += du;
    pv += dv;
  }
  if (u) *u = pu;
  if (v) *v = pv;
  if (done) return e.flags;
  // WordsStateAt tests the count before it touches the pointer, so a tracker without enable words
  // simply reads as off.
  if (WordsStateAt(enable, words, backward, f)) return e.flags | kTrkEnabled;
  return (e.flags & kTrkValid) ? kTrkValidDisabled : 0;
}

// Asks for the raw position because the offset has no effect on the flags and would cost a lookup.
int TrackerAccess::GetKeyFlags(int t, int f) { return GetPos2D(t, f, nullptr, nullptr, nullptr, true); }

void TrackerAccess::GetPos2DRaw(int t, int f, double* u, double* v, bool raw) { GetPos2D(t, f, u, v, nullptr, raw); }

// The counterpart of GetPos2D: an active offset is taken off before storing. With an offset of
// 0.1, a u of 0.5 is stored as 0.4 and reads back as 0.5.
void TrackerAccess::SetPos2D(int t, int f, int flags, double u, double v, bool raw, double merit) {
  if (RefuseLocked(t) || !FrameInRange(t, f)) return;
  if ((flags & kTrkValid) && !raw && IsOffsetActive(t, f)) {
    double du, dv;
    GetOffset(t, f, &du, &dv);
    u -= du;
    v -= dv;
  }
  // Positions and merit are narrowed to float here, so a value read back can differ slightly from
  // the double passed in.
  TrackerHist e{flags, static_cast<float>(u), static_cast<float>(v), static_cast<float>(merit)};
  Db()->Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
}

void TrackerAccess::ClearTrack(int t) {
  if (RefuseLocked(t)) return;
  int n = ListCount(t, TrkF::Track);
  if (n > 0) Db()->Delete(n, A_TRACKER, t, TrkF::Track, 0);
}

// ------------------------------------------------------------ keys

int TrackerAccess::KeyCount(int t) { return std::max(0, ListCount(t, TrkF::HandKeys)); }

// The halving search relies on keys in rising frame order with one key per frame, which SetKey
// maintains.
int TrackerAccess::FindKey(int t, int f) {
  const int n = KeyCount(t);
  if (n == 0) return -1;
  const TrackerKey* k = static_cast<const TrackerKey*>(Db()->GetElemPtr(DT_TRACKERKEY, sizeof(TrackerKey), A_TRACKER, t, TrkF::HandKeys, 0));
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (k[mid].frame == f) return mid;
    if (k[mid].frame < f)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Adds a key at f or replaces the one there, keeping the list sorted. The position is stored
// without its offset, as in SetPos2D; the track record itself is not written here.
void TrackerAccess::SetKey(int t, int f, double u, double v, bool raw) {
  if (RefuseLocked(t) || !FrameInRange(t, f)) return;
  if (!raw && IsOffsetActive(t, f)) {
    double du, dv;
    GetOffset(t, f, &du, &dv);
    u -= du;
    v -= dv;
  }
  Scene* db = Db();
  const int n = KeyCount(t);
  int at = n;
  bool replace = false;
  if (n > 0) {
    TrackerKey last;
    db->Get(DT_TRACKERKEY, &last, sizeof last, A_TRACKER, t, TrkF::HandKeys, n - 1);
    // A key at or after the last one needs no search. With keys at 10 and 20, frame 20 replaces
    // index 1 and frame 30 is written at index 2.
    if (last.frame <= f) {
      replace = last.frame == f;
      at = replace ? n - 1 : n;
    } else {
      const TrackerKey* k = static_cast<const TrackerKey*>(db->GetElemPtr(DT_TRACKERKEY, sizeof(TrackerKey), A_TRACKER, t, TrkF::HandKeys, 0));
      int lo = 0, hi = n;  // first key with frame >= f
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (k[mid].frame < f)
          lo = mid + 1;
        else
          hi = mid;
      }
      at = lo;
      // The last key lies after f, so lo is below n and k[lo] exists. The test comes before
      // Insert, because k points into the list that Insert changes.
      replace = k[lo].frame == f;
      if (!replace) db->Insert(1, A_TRACKER, t, TrkF::HandKeys, at);
    }
  }
  TrackerKey key{f, static_cast<float>(u), static_cast<float>(v)};
  db->Set(DT_TRACKERKEY, &key, sizeof key, A_TRACKER, t, TrkF::HandKeys, at);
  // Runs once the key is stored, so the hook finds it in the list.
  if (TheKeyInterpolation) TheKeyInterpolation(Q(), t, f);
}

// Null until something sets it; SetKey then skips the call.
void (*TheKeyInterpolation)(QilI* scene, int t, int f) = nullptr;

// A key on a disabled frame does not count, although FindKey still finds it.
bool TrackerAccess::HasKeyAt(int t, int f) { return FindKey(t, f) >= 0 && IsEnabled(t, f); }

// u and v must point to storage, while frame may be null. The index is not checked here. The
// offset is looked up at the key's own frame.
void TrackerAccess::GetKey(int t, int i, double* u, double* v, bool raw, int* frame) {
  TrackerKey k;
  Db()->Get(DT_TRACKERKEY, &k, sizeof k, A_TRACKER, t, TrkF::HandKeys, i);
  *u = k.u;
  *v = k.v;
  if (frame) *frame = k.frame;
  if (!raw && k.frame >= 0 && IsOffsetActive(t, k.frame)) {
    double du, dv;
    GetOffset(t, k.frame, &du, &dv);
    *u += du;
    *v += dv;
  }
}

// Removes the key only; the track record at its frame keeps its flags and position.
void TrackerAccess::DeleteKey(int t, int i) {
  if (RefuseLocked(t)) return;
  Db()->Delete(1, A_TRACKER, t, TrkF::HandKeys, i);
}

// Both ends of the range are included. Keys at 5, 10, 15 and 20 with the range 10 to 15 give first
// 1 and end 3, so two keys go.
void TrackerAccess::DeleteKeysInRange(int t, int from, int to, bool keep) {
  if (RefuseLocked(t)) return;
  Scene* db = Db();
  const int n = KeyCount(t);
  int first = 0;
  TrackerKey k;
  for (; first < n; ++first) {
    db->Get(DT_TRACKERKEY, &k, sizeof k, A_TRACKER, t, TrkF::HandKeys, first);
    if (k.frame >= from) break;
  }
  if (first >= n) return;
  int end = first;
  const int records = ListCount(t, TrkF::Track);
  for (; end < n; ++end) {
    db->Get(DT_TRACKERKEY, &k, sizeof k, A_TRACKER, t, TrkF::HandKeys, end);
    if (k.frame > to) break;
    // Skipping the record does not spare the key, which still falls between first and end and is
    // deleted below.
    if (k.frame < 0 || k.frame >= records) continue;  // no record to change
    // With keep, the frame's position and merit are written back with the key flag taken off;
    // otherwise a zero record wipes the frame.
    if (keep) {
      double u, v, m;
      int w = GetPos2D(t, k.frame, &u, &v, &m, false);
      SetPos2D(t, k.frame, w & ~kTrkKey, u, v, false, m);
    } else {
      TrackerHist e{0, 0, 0, 0};
      db->Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, k.frame);
    }
  }
  // Deleted in one go after the loop, so the indices used while walking stay valid.
  if (end > first) db->Delete(end - first, A_TRACKER, t, TrkF::HandKeys, first);
}

// ------------------------------------------------------------ direction, done

void TrackerAccess::SetDirection(int t, int d) {
  // Stores the direction alone. The on/off words keep their frames and would now be read from the
  // other side; ChangeDirection converts them as well.
  if (RefuseLocked(t)) return;
  Db()->SetInt(d, A_TRACKER, t, TrkF::Direction);
}

void TrackerAccess::ChangeDirection(int t, int d) {
  if (RefuseLocked(t)) return;
  // Compared as a truth value, so any nonzero d matches an already backward tracker and nothing is
  // done.
  if ((d != 0) == IsBackward(t)) return;
  Scene* db = Db();
  const int n = std::max(0, ListCount(t, TrkF::Track));
  // c counts frames since the last key. Starting above 7 makes the first valid frame in the new
  // direction earn a key.
  int first = -1, last = -1, c = 16;
  bool run = false;
  GenKeyChan offset;
  offset.Attach(db, 2, A_TRACKER, t, TrkF::Offset);
  for (int i = 0; i < n; ++i) {
    // Walks in the new direction, so first is where the tracker will start and last is where it
    // will end. With 100 records and d 1, the walk goes from 99 down to 0.
    const int g = d == 0 ? i : n - 1 - i;
    double u, v;
    int w = GetPos2D(t, g, &u, &v, nullptr, false);
    if (w & kTrkKey) {
      if (first < 0) first = g;
      last = g;
      run = true;
      c = 0;
    } else if (w & kTrkValid) {
      // After a gap a valid frame needs a key of its own once the last one is 8 or more frames
      // back. Frames carrying an offset key get one in any case.
      if ((!run && c > 7) || offset.FindKey(g) >= 0) {
        SetKey(t, g, u, v, false);
        TrackFrame(t, g);
        // Attached afresh because the calls above write to the scene the channel reads from.
        offset.Attach(db, 2, A_TRACKER, t, TrkF::Offset);
        c = 0;
      }
      if (first < 0) first = g;
      last = g;
      run = true;
    } else {
      run = false;
    }
    // A change of the offset's state breaks the run and resets the count, so the next valid frame
    // is keyed again.
    if (FindOffsetActiveKey(t, g) >= 0) {
      run = false;
      c = 16;
    } else {
      ++c;
    }
  }
  // Converted only after the walk, which reads enable and offset states through the old words and
  // direction. The direction itself is stored last for the same reason.
  const int tracks[3] = {TrkF::Enable, TrkF::OffsetActive, TrkF::HandAnimated};
  for (int field : tracks) {
    BinKeys k;
    k.Attach(db, A_TRACKER, t, field);
    k.ConvertDirection(d != 0, first, last);
  }
  SetDirection(t, d);
}

// Takes the valid flag off the records outside the enabled ranges; their positions stay in place.
// With 30 records and the range 10-19, frames 0-9 and 20-29 are stripped.
void TrackerAccess::StripDisabledFrames(int t) {
  Scene* db = Db();
  const int n = std::max(0, ListCount(t, TrkF::Track));
  if (n == 0) return;
  Tab<int> ranges;
  GetEnabledRanges(t, 0, n - 1, &ranges);
  int r = 0;
  for (int g = 0; g < n; ++g) {
    while (r + 1 < ranges.Count() && ranges[r + 1] < g) r += 2;
    // Frames and ranges both rise, so r only moves forward and one pass is enough.
    bool inside = r + 1 < ranges.Count() && ranges[r] <= g && g <= ranges[r + 1];
    if (inside) continue;
    TrackerHist e;
    db->Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, g);
    if (!(e.flags & kTrkValid)) continue;
    e.flags &= ~(kTrkEnabled | kTrkValid);
    db->Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, g);
  }
}

void TrackerAccess::SetDone(int t, int v) {
  Scene* db = Db();
  // Needed because GetPos2D ignores the enable track of a done tracker: disabled frames would
  // otherwise read as valid again. Clearing done later does not bring the flags back.
  if (v) StripDisabledFrames(t);
  db->SetInt(v, A_TRACKER, t, TrkF::IsDone);
  if (db->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0) {
    db->SetInt(-1, A_TRACKER, t, TrkF::BlipSource);
    db->SetInt(-1, A_TRACKER, t, TrkF::BlipFrame);
    GenKey def;
    db->GetDefault(DT_GENKEY, &def, sizeof def, A_TRACKER, t, TrkF::Search);
    // Only a search default that is zero in both directions is replaced; a size already set is
    // kept.
    if (def.x == 0 && def.y == 0) {
      def.x = 0.015;
      def.y = 0.02;
      db->SetDefault(DT_GENKEY, &def, sizeof def, A_TRACKER, t, TrkF::Search);
    }
  }
}

// Passes each frame through GetPos2D and SetPos2D, so the stored flags take on the enable state
// that GetPos2D reports.
void RewriteTrackerTrack(QilI* scene, const int* tracker) {
  const int t = *tracker;
  const int obj = scene->GetInt(A_TRACKER, t, TrkF::Owner);
  const int shot = scene->GetInt(A_OBJ, obj, ObjF::Shot);
  int count = scene->GetInt(A_SHOT, shot, ShotF::FrameCount);
  const int interlace = scene->GetInt(A_SHOT, shot, ShotF::Interlace);
  // Fields are stored one by one: 100 interlaced frames make 200 records.
  if (interlace == 1 || interlace == 2) count *= 2;
  count = std::max(count, scene->GetInt(A_SHOT, shot, ShotF::Stop));
  for (int f = 0; f < count; ++f) {
    double u = 0, v = 0, merit = 0;
    const int flags = scene->GetPos2D(t, f, &u, &v, &merit, false);
    scene->SetPos2D(t, f, flags, u, v, false, merit);
  }
}

// ------------------------------------------------------------ the frame tracked from

int FindTrackedFrameNear(QilI* s, int t, int f, int within) {
  const bool planar = IntOr0(s, t, TrkF::Kind) == 4;
  // A key on f itself wins at once, before any search and whatever within says.
  if (planar ? s->IsPlanarCornerKeyed(0, t, f) : s->HasKeyAt(t, f)) return f;
  const int shot = s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  const int first = s->GetInt(A_SHOT, shot, ShotF::Start), last = s->GetInt(A_SHOT, shot, ShotF::Stop);
  TrackerAccess::TrackWalk walk(s, t);
  auto valid = [&](int g) { return (walk.GetPos2D(g, nullptr, nullptr) & kTrkValid) != 0; };
  // Looks first to the side the tracker came from: earlier frames for a forward tracker, later
  // ones for a backward one.
  const int step = s->IsBackward(t) ? +1 : -1;
  // A planar tracker's frame ahead counts only when none lies behind, at
  // any distance: its walk behind is never cut short.
  const int reach = planar || within <= 0 ? INT_MAX : within;
  // With f at 50, within 5 and a forward tracker, frames 49 to 45 are tried. A planar one walks on
  // to the shot's end, but a hit at 40 still gives -1 and the frames ahead are not tried.
  for (int g = f + step, k = 1; g >= first && g <= last && k <= reach; g += step, ++k)
    if (valid(g)) return within > 0 && std::abs(g - f) > within ? -1 : g;
  if (planar)
    for (int g = f - step; g >= first && g <= last; g -= step)
      if (valid(g)) return within > 0 && std::abs(g - f) > within ? -1 : g;
  return -1;
}
