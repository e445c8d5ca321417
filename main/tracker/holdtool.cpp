// The hold-region preparation; see holdtool.h.
#include "tracker/holdtool.h"

#include <algorithm>
#include <cstdlib>

#include "core/random.h"
#include "core/base/str.h"
#include "platform/dialog.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"

namespace {

// Prepares the trackers of one camera shot for the stretches where the camera is held. Init loads
// the scene and settings and must run before Prepare, which marks the held frames, finds where
// holding starts and ends, and picks the trackers. For each pair of tracker and transition it then
// truncates the track, converts it to far, clones a far copy or leaves it alone. Differences
// between frames are multiplied by the transition's direction, so the same tests serve both ends
// of a region, and ClearRange does the cutting for all of them.
constexpr int kHoldBit = 0x100;  // of a camera's per-frame soft-lock word
constexpr int kNearestWithin = 10;

// The tool's own generator, seeded once for the program's lifetime, so a
// convert-some run goes on where the last one stopped.
ShuffledRandomState& HoldRandom() {
  static ShuffledRandomState state = [] {
    ShuffledRandomState s{};
    ShuffledRandomSeed(&s, kShuffledRandomDefaultSeed);
    return s;
  }();
  return state;
}

// A field that is absent or not an integer reads as 0.
int IntField(Scene* db, int t, int field) {
  return db->GetSafeType(A_TRACKER, t, field) == DT_INT ? db->GetInt(A_TRACKER, t, field) : 0;
}

// A valid position, enabled there or not.
bool HasPosition(QilI* q, int t, int f) {
  return (q->GetPos2D(t, f, nullptr, nullptr) & (kTrkValid | kTrkValidDisabled)) != 0;
}

// Far, unsolved, without axis locks or a distance, not done.
void MakeFar(QilI* q, int t) {
  Scene* db = q;
  db->SetInt(0, A_TRACKER, t, TrkF::IsDone);
  db->SetInt(1, A_TRACKER, t, TrkF::FarRequest);
  // Only the low four bits are cleared: 0x35 becomes 0x30. IsDone stays 0 here, and the callers
  // set it to 1 once their cuts are made.
  db->SetInt(IntField(db, t, TrkF::AxisLocks) & ~0x0F, A_TRACKER, t, TrkF::AxisLocks);
  db->SetDouble(0.0, A_TRACKER, t, TrkF::Dist);
  q->SetSolvedPos3D(t, Vector{0, 0, 0}, 0);
}

}  // namespace

HoldSettings ReadHoldSettings(QilI* scene) {
  HoldSettings s;
  Scene* db = scene;
  auto get = [&](int field, int* out) {
    // A missing or wrongly typed field leaves the default of HoldSettings in place.
    if (db->GetSafeType(A_SCENE, field) == DT_INT) *out = db->GetInt(A_SCENE, field);
  };
  get(ScnF::HoldMode, &s.mode);
  get(ScnF::HoldAllTrackers, &s.allTrackers);
  get(ScnF::HoldAllTransitions, &s.allTransitions);
  get(ScnF::HoldMinimumLength, &s.minimumLength);
  get(ScnF::HoldFarOverlap, &s.farOverlap);
  get(ScnF::HoldCombineFar, &s.combineFar);
  if (db->GetSafeType(A_SCENE, ScnF::HoldFraction) == DT_DBL) s.fraction = db->GetDouble(A_SCENE, ScnF::HoldFraction);
  return s;
}

std::vector<HoldTransition> FindHoldTransitions(const std::vector<uint8_t>& hold, int first, int last) {
  std::vector<HoldTransition> out;
  for (int i = first + 1; i <= last; ++i) {
    if (hold[i] == hold[i - 1]) continue;
    // Both frame and end lie just outside the held run. With frames 10 to 20 held in a shot of 0
    // to 30, the start gives {9, +1} ending at 21 and the stop gives {21, -1} ending at 9. A shot
    // that begins held has no transition at its start.
    HoldTransition t = hold[i] ? HoldTransition{i - 1, +1, 0} : HoldTransition{i, -1, 0};
    int g = t.frame + t.direction;
    while (g >= first && g <= last && hold[g]) g += t.direction;
    t.end = g;
    out.push_back(t);
  }
  return out;
}

void HoldTool::Init(QilI* q) {
  scene = q;
  settings = ReadHoldSettings(q);
  camera = -1;
}

int HoldTool::Prepare(HWND owner, int cam, int currentFrame) {
  QilI* q = scene;
  Scene* db = q;
  messageWindow = owner;
  camera = cam;
  const int shot = db->GetInt(A_OBJ, cam, ObjF::Shot);
  first = db->GetInt(A_SHOT, shot, ShotF::Start);
  last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  transitionFrames = db->GetSafeType(A_OBJ, cam, ObjF::TransitionFrames) == DT_INT
                         ? db->GetInt(A_OBJ, cam, ObjF::TransitionFrames)
                         : 0;
  // Indexed by absolute frame number, so it covers 0 to last rather than the shot's length; a
  // negative last gives an empty list.
  hold.assign(std::max(0, last + 1), 0);
  const int words = db->GetSafeType(A_OBJ, cam, ObjF::SoftLocks) == DT_LIS ? db->GetCount(A_OBJ, cam, ObjF::SoftLocks) : 0;
  for (int f = std::max(0, first); f <= last; ++f)
    hold[f] = f < words && (db->GetInt(A_OBJ, cam, ObjF::SoftLocks, f) & kHoldBit) != 0;
  transitions = FindHoldTransitions(hold, std::max(0, first), last);

  if (!settings.allTransitions) {
    int best = -1;
    for (size_t i = 0; i < transitions.size(); ++i) {
      const int dist = std::abs(transitions[i].frame - currentFrame);
      // The strict comparison keeps the earlier of two equally near transitions: from frame 15,
      // one at 9 wins over one at 21.
      if (dist <= kNearestWithin && (best < 0 || dist < std::abs(transitions[best].frame - currentFrame)))
        best = static_cast<int>(i);
    }
    if (best < 0) {
      MessageBox(owner, "No nearby transition to consider", "Quillmere", MB_OK | MB_ICONERROR);
      return 0;
    }
    transitions = {transitions[best]};
  }

  trackers.Clear();
  Tab<int> candidates;
  if (settings.allTrackers) {
    const int n = db->GetSafeType(A_OBJ, cam, ObjF::Trackers) == DT_LIS ? db->GetCount(A_OBJ, cam, ObjF::Trackers) : 0;
    for (int i = 0; i < n; ++i) candidates.Append(db->GetInt(A_OBJ, cam, ObjF::Trackers, i));
  } else {
    q->RefreshSelection();
    for (int t : q->selected) candidates.Append(t);
  }
  for (int t : candidates)
    if (!IntField(db, t, TrkF::FarRequest)) trackers.Append(t);
  farClone.assign(trackers.Count(), -1);

  const HoldSettings& s = settings;
  for (int k = 0; k < trackers.Count(); ++k) {
    const int x = trackers[k];
    lastCloned[0] = lastCloned[1] = -1;
    for (const HoldTransition& tr : transitions) {
      const int t = tr.frame, d = tr.direction, e = tr.end;
      const int bFar = d > 0 ? last : first, bNear = d > 0 ? first : last;
      // With frames 10 to 20 held and transitionFrames 2, the forward transition has innerStart 11
      // and innerEnd 18, so 12 to 18 count as inside; the backward one yields the same frames. If
      // the hold reaches the shot's edge, no margin is kept there and innerEnd is that edge.
      const int innerEnd = (bFar - e) * d > 0 ? e - (transitionFrames + 1) * d : bFar;
      const int innerStart = t + transitionFrames * d;
      int before = 0, after = 0, inside = 0;
      for (int f = first; f <= last; ++f) {
        if (!(q->GetPos2D(x, f, nullptr, nullptr) & kTrkValid)) continue;
        // Frames up to and including t count as before, those from e on as after. Frames in the
        // margins between count as neither.
        if ((f - t) * d <= 0)
          ++before;
        else if ((f - e) * d >= 0)
          ++after;
        else if ((f - innerStart) * d > 0 && (f - innerEnd) * d <= 0)
          ++inside;
      }
      enum { kLeave, kTruncate, kConvert, kClone, kConvertSome } action = kLeave;
      if (before == 0) {
        // From the region's opposite transition these same frames count as before, so the tracker
        // is dealt with there if that transition is in the list.
        if (after != 0) continue;
        // Only inside the hold region: wholly far.
        db->SetInt(0, A_TRACKER, x, TrkF::IsDone);
        db->SetInt(1, A_TRACKER, x, TrkF::FarRequest);
        q->SetSolvedPos3D(x, Vector{0, 0, 0}, 0);
        // Tested before clearing, so the message appears only when a lock or distance is really
        // removed, and not again at a second transition.
        if ((IntField(db, x, TrkF::AxisLocks) & 0x0F) || db->GetDouble(A_TRACKER, x, TrkF::Dist) != 0) {
          db->SetInt(IntField(db, x, TrkF::AxisLocks) & ~0x0F, A_TRACKER, x, TrkF::AxisLocks);
          db->SetDouble(0.0, A_TRACKER, x, TrkF::Dist);
          Str name, text;
          db->GetString(&name, A_TRACKER, x, TrkF::Name);
          text.Printf("Converting tracker %.254s to far, removing axis locks\r or distance constraint. Check and undo if needed.",
                      name.Text());
          MessageBox(owner, text.Text(), "Quillmere", MB_OK | MB_ICONINFORMATION);
        }
        db->SetInt(1, A_TRACKER, x, TrkF::IsDone);
        continue;
      }
      if (inside == 0) continue;
      // The length tests come before the mode. With a minimum of 12, a tracker with 5 frames
      // before the hold is converted even in mode 0, because the part that truncation would keep
      // is too short.
      if (before < s.minimumLength)
        action = kConvert;
      else if (inside + after < s.minimumLength)
        action = kTruncate;
      else if (s.mode == 0)
        action = kTruncate;
      else if (s.mode == 1)
        action = kConvert;
      else if (s.mode == 2)
        action = kClone;
      else if (s.mode == 3)
        action = kConvertSome;
      // One draw is made per tracker and transition that gets this far in mode 3; a larger
      // fraction converts more often.
      if (action == kConvertSome) action = s.fraction > ShuffledRandomDouble(&HoldRandom()) ? kConvert : kLeave;
      // With t = 9, e = 21 and an overlap of 3 these are 6 and 24, so the far track keeps 7 to 23.
      // The opposite transition yields 24 and 6, which is why the clone check below compares them
      // crosswise.
      const int nearEnd = t - s.farOverlap * d, farStart = e + s.farOverlap * d;
      switch (action) {
        case kLeave:
        case kConvertSome:  // settled into kConvert or kLeave above
          break;
        case kTruncate:
          db->SetInt(0, A_TRACKER, x, TrkF::IsDone);
          // Cuts only the inner frames, so the margin of transitionFrames next to t keeps its
          // track.
          ClearRange(x, innerStart + d, d, innerEnd);
          db->SetInt(1, A_TRACKER, x, TrkF::IsDone);
          break;
        case kConvert:
          MakeFar(q, x);
          ClearRange(x, bNear, d, nearEnd);
          ClearRange(x, farStart, d, bFar);
          db->SetInt(1, A_TRACKER, x, TrkF::IsDone);
          break;
        case kClone: {
          // The other transition of a region already cloned gives the same
          // range from its other end.
          if (lastCloned[0] == farStart && lastCloned[1] == nearEnd) break;
          lastCloned[0] = nearEnd, lastCloned[1] = farStart;
          const int c = q->CloneTracker(x, " Far", false);
          MakeFar(q, c);
          ClearRange(c, bNear, d, nearEnd);
          ClearRange(c, farStart, d, bFar);
          db->SetInt(1, A_TRACKER, c, TrkF::IsDone);
          if (!s.combineFar) break;
          if (farClone[k] < 0) {
            // The first clone of a tracker is kept across transitions; clones for later regions
            // are merged into it and then deleted.
            farClone[k] = c;
          } else {
            q->CombineTrackers(c, farClone[k]);
            Tab<int> rows;
            rows.Append(c);  // the last row: no other row moves
            DeleteTrackers(q, &rows);
          }
          break;
        }
      }
    }
  }
  // Done once after the loop, because cloning and deleting have changed which trackers exist.
  q->RebuildObjectTrackerLists();
  q->SyncCache();
  return 1;
}

void HoldTool::ClearRange(int x, int a, int d, int c) {
  // Both ends are included. An end that lies before the start, seen in direction d, means an empty
  // range, as when the overlap reaches past the shot's edge.
  if ((c - a) * d < 0) return;
  QilI* q = scene;
  const int lo = std::max(first, std::min(a, c)), hi = std::min(last, std::max(a, c));
  const bool back = q->IsBackward(x);
  for (int i = 0; i <= hi - lo; ++i) {
    // Frames are disabled in the tracker's own direction, from the high end down for a backward
    // one.
    const int f = back ? hi - i : lo + i;
    if (q->IsEnabled(x, f)) q->SetEnable(x, f, false);
  }
  auto keyHere = [&](int f) {
    double u, v;
    q->GetPos2D(x, f, &u, &v);
    q->SetKey(x, f, u, v, false);
  };
  // Restart where tracking would continue, and key the other side so the
  // frames next to the cut keep their place.
  const int ahead = back ? lo - 1 : hi + 1, behind = back ? hi + 1 : lo - 1;
  if (ahead >= first && ahead <= last && HasPosition(q, x, ahead)) {
    // An existing key is kept; otherwise one is set at the frame's current position. The frame is
    // then enabled, because HasPosition also accepts a disabled one.
    if (q->FindKey(x, ahead) < 0) keyHere(ahead);
    q->SetEnable(x, ahead, true);
    q->TrackFrame(x, ahead);
  }
  if (behind >= first && behind <= last && HasPosition(q, x, behind) && q->FindKey(x, behind) < 0) {
    keyHere(behind);
    q->TrackFrame(x, behind);
  }
  // The cut frames are processed last, when the keys on both sides are in place.
  for (int f = lo; f <= hi; ++f) q->TrackFrame(x, f);
}
