// The commands of the views' right-click menus that the main window runs:
// the creation objects of the 3-D views, the time bar's frame ranges and
// saved ranges, the room tabs, the hierarchy-tracking options, and the
// solve.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/menu.h"
#include "app/menu_pvt.h"
#include "panels/roomgr.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/actions.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toptabber.h"
#include "ui/panels/viewport.h"
#include "geoh/jeotrack.h"
#include "ui/viewrefresh.h"

namespace {

// --- time bar -------------------------------------------------------------------

int ShotFirst(QilI* s) { return s->GetInt(A_SHOT, s->activeShot, ShotF::Start); }
int ShotLast(QilI* s) { return s->GetInt(A_SHOT, s->activeShot, ShotF::Stop); }
// The click may lie outside the shot, so callers that store the frame limit it themselves.
int ClickFrame(QilI* s) { return TimeBarFrameAt(s, s->tbarClickX); }
// std::clamp needs its lower bound not above its upper one, hence the max. With start 10 and stop
// 5, every frame becomes 10.
int Clamp(QilI* s, int f) { return std::clamp(f, ShotFirst(s), std::max(ShotFirst(s), ShotLast(s))); }

// The current frame follows the playback range when it fell outside.
void KeepFrameInRange(QilI* s) {
  // Both ends belong to the range, so a frame on either edge stays.
  if (s->currentFrame >= s->playStart && s->currentFrame <= s->playStop) return;
  // A range of 10..50 with the current frame at 60 moves it to 10 when playing forward, and to 50
  // when the rate is negative.
  SetCurrentFrame(s, s->ui.pbRate < 0 ? s->playStop : s->playStart);
}

// Nothing is checked here: limiting the range to the shot is the caller's task.
void SetPlayback(QilI* s, int start, int stop) {
  s->playStart = start;
  s->playStop = stop;
}

// Slot 4 holds the previous range; slots 0 to 3 hold the ranges the user saves.
void RememberPrevious(QilI* s) {
  s->tbarSavedStart[4] = s->playStart;
  s->tbarSavedEnd[4] = s->playStop;
}

void ZoomToPlayback(QilI* s) {
  const int width = s->tbarWidth > 0 ? s->tbarWidth : 1;
  // The playback range is made to fill the bar. At 1000 pixels, range 100..199 has 100 frames,
  // giving 10 pixels per frame and an offset of -1000, which puts frame 100 at the left edge. The
  // lower limits of 1 prevent a zero scale and a division by zero.
  s->tbarPixelsPerFrame = static_cast<double>(width) / std::max(1, s->playStop - s->playStart + 1);
  s->tbarOffset = static_cast<int>(std::lround(s->tbarPixelsPerFrame * -s->playStart));
}

// Runs `change` in a hold named `label`.
template <typename F>
void InHold(QilI* s, const char* label, F change) {
  // `change` runs at once, between Begin and Accept, so lambdas may capture locals by reference.
  // There is no cancel path, so checks that could refuse belong before the call.
  s->Begin(QM_BEGIN_TAG);
  change();
  s->Accept(label);
}

// With the FollowSel preference on, the selected thing's object wins; without a selection, or with
// a negative row, the active object is used. The returned Thing is owned here, so its row is
// copied before the delete.
int SolverRangeObject(QilI* s) {
  if (PrefInt(PrefId::FollowSel)) {
    Thing* sel = GetSelectionThing(s);
    const int row = sel ? sel->GetObject().row : -1;
    delete sel;
    if (row >= 0) return row;
  }
  return s->activeObject.row;
}

void TimeBarCommand(QilI* s, int id) {
  const int shot = s->activeShot;
  switch (id) {
    case 40618: SetCurrentFrame(s, ClickFrame(s)); break;
    case 40619: {
      // The limit is 0 and not the present start, so the start can also move earlier. With the
      // shot ending at 99, a click at -3 gives 0 and one at 120 gives 99.
      const int f = std::min(std::max(ClickFrame(s), 0), ShotLast(s));
      InHold(s, "Set shot start to click", [&] {
        // The playback start is only pushed forward: a new shot start of 20 moves 5 to 20 but
        // leaves 30 alone.
        s->playStart = std::max(s->playStart, f);
        s->SetShotStart(shot, f);
      });
      if (s->currentFrame < f) SetCurrentFrame(s, f);
      break;
    }
    case 40620:
      InHold(s, "Set shot start at current", [&] {
        s->playStart = std::max(s->playStart, s->currentFrame);
        s->SetShotStart(shot, s->currentFrame);
      });
      break;
    case 40621: {
      // The mirror of the start case: the upper limit is the last image, not the present end, so
      // the end can also move later, but never before the shot's start.
      const int f = std::max(std::min(ClickFrame(s), s->GetShotLength(shot) - 1), ShotFirst(s));
      InHold(s, "Set shot end to click", [&] {
        s->playStop = std::min(s->playStop, f);
        s->SetShotStop(shot, f);
      });
      if (s->currentFrame > f) SetCurrentFrame(s, f);
      break;
    }
    case 40622:
      InHold(s, "Set shot end at current", [&] {
        s->playStop = std::min(s->playStop, s->currentFrame);
        s->SetShotStop(shot, s->currentFrame);
      });
      break;
    case 40623:
      InHold(s, "Set shot range to playback", [&] {
        s->SetShotStart(shot, s->playStart);
        s->SetShotStop(shot, s->playStop);
      });
      KeepFrameInRange(s);
      break;
    case 40624:
      ZoomToPlayback(s);
      KeepFrameInRange(s);
      break;
    case 40625: {
      RememberPrevious(s);
      // The last visible pixel is width - 1. Both edge frames must be read before ZoomToPlayback
      // changes the scale they are computed from.
      const int right = TimeBarFrameAt(s, std::max(s->tbarWidth, 1) - 1);
      SetPlayback(s, std::max(ShotFirst(s), TimeBarFrameAt(s, 0)), std::min(ShotLast(s), right));
      ZoomToPlayback(s);
      KeepFrameInRange(s);
      break;
    }
    case 40626: SetPlayback(s, ShotFirst(s), ShotLast(s)); break;
    case 40627:
      // The shot may have been shortened since the range was stored, so it is cut to the shot's
      // present limits.
      SetPlayback(s, std::max(ShotFirst(s), s->tbarSavedStart[4]), std::min(s->tbarSavedEnd[4], ShotLast(s)));
      KeepFrameInRange(s);
      break;
    case 40628: case 40630: case 40632: case 40634: {
      // Save and restore ids alternate, so half the distance is the slot: 40632 gives 2, reported
      // as SaveTBarRange3.
      const int n = (id - 40628) / 2;
      s->tbarSavedStart[n] = s->playStart;
      s->tbarSavedEnd[n] = s->playStop;
      RememberPrevious(s);
      char event[32];
      std::snprintf(event, sizeof event, "SaveTBarRange%d", n + 1);
      UsageEvent(event);
      break;
    }
    case 40629: case 40631: case 40633: case 40635: {
      const int n = (id - 40629) / 2;
      // The old range must be stored before SetPlayback overwrites it, or "previous" would return
      // the new one.
      RememberPrevious(s);
      SetPlayback(s, std::max(ShotFirst(s), s->tbarSavedStart[n]), std::min(s->tbarSavedEnd[n], ShotLast(s)));
      KeepFrameInRange(s);
      break;
    }
    case 40636:
      s->playStart = Clamp(s, ClickFrame(s));
      // The other end is pulled along so that the range never turns round: a start set to 60 in
      // 10..50 gives 60..60.
      if (s->playStop < s->playStart) s->playStop = s->playStart;
      break;
    case 40637:
      s->playStart = s->currentFrame;
      if (s->playStop < s->playStart) s->playStop = s->playStart;
      break;
    case 40638:
      s->playStop = Clamp(s, ClickFrame(s));
      if (s->playStart > s->playStop) s->playStart = s->playStop;
      break;
    case 40639:
      s->playStop = s->currentFrame;
      if (s->playStart > s->playStop) s->playStart = s->playStop;
      break;
    case 40640: SetCurrentFrame(s, s->playStart); break;
    case 40641: SetCurrentFrame(s, s->playStop); break;
    case 40642:
      InHold(s, "Set shot to full length", [&] {
        s->SetShotStart(shot, 0);
        // Frames count from 0, so a shot of 100 images runs 0..99.
        s->SetShotStop(shot, s->GetShotLength(shot) - 1);
      });
      break;
    case 40644: SetCurrentFrame(s, s->GetInt(A_OBJ, SolverRangeObject(s), ObjF::SolveBegin)); break;
    case 40645: SetCurrentFrame(s, s->GetInt(A_OBJ, SolverRangeObject(s), ObjF::SolveEnd)); break;
    case 40646: {
      const int o = SolverRangeObject(s);
      InHold(s, "Set solver Begin frame at current", [&] {
        s->SetInt(s->currentFrame, A_OBJ, o, ObjF::SolveBegin);
        // The Auto field is cleared in the same hold, so the chosen frame and its non-automatic
        // state are undone together.
        s->SetInt(0, A_OBJ, o, ObjF::SolveBeginAuto);
      });
      break;
    }
    case 40647: {
      const int o = SolverRangeObject(s);
      InHold(s, "Set solver End frame at current", [&] {
        s->SetInt(s->currentFrame, A_OBJ, o, ObjF::SolveEnd);
        s->SetInt(0, A_OBJ, o, ObjF::SolveEndAuto);
      });
      break;
    }
    default: return;
  }
  UpdateAllViews(s, 0);
}

// --- room tabs ---------------------------------------------------------------------

void RoomTabCommand(QilI* s, int id) {
  TopTabber* tabs = s->roomTabBar ? TopTabberOf(s->roomTabBar) : nullptr;
  RoomMgr rooms(s, -1);
  // Without a tab bar the current tab is passed as -1.
  rooms.HandleTabCommand(id, tabs ? tabs->current : -1);
  // A label left by the room manager means its preference change still has to be accepted. It is
  // emptied afterwards so that it is not taken twice.
  if (rooms.label && *rooms.label && TheWFPStore) {
    TheWFPStore->Accept(rooms.label);
    rooms.label = "";
  }
}

// --- hierarchy options ---------------------------------------------------------------

void GeoHOption(QilI* s, int id) {
  Thing* sel = GetSelectionThing(s);
  // Only a selected moving object counts. The row is copied out before the Thing is deleted, and
  // without one the command does nothing.
  const bool moving = sel && sel->GetKind() == KIND_OBJECT;
  const int o = moving ? sel->GetObject().row : -1;
  delete sel;
  if (o < 0) return;
  // Through the guarded setters: a locked object is refused with the
  // lock-out message, and "Fine" reaches the whole subtree.
  static const struct {
    // A null setter marks Affect Parent, which is read and set per frame and so has no single
    // field; the other rows flip an integer field.
    int id, field;
    void (ObjectAccess::*set)(ObjRef, int);
    const char* label;
  } kOptions[] = {{40573, -1, nullptr, "Set GeoH Affect Parent"},
                  {40574, ObjF::GeoHCareful, &ObjectAccess::SetGeoHCareful, "Set GeoH Careful"},
                  {40575, ObjF::GeoHIsFine, &ObjectAccess::SetGeoHIsFine, "Set GeoH IsFine"},
                  {40576, ObjF::GeoHSpinny, &ObjectAccess::SetGeoHSpinny, "Set GeoH Spinny"},
                  {40577, ObjF::GeoHUnbound, &ObjectAccess::SetGeoHUnbound, "Set GeoH Unbound"}};
  for (const auto& opt : kOptions) {
    if (opt.id != id) continue;
    s->Begin(QM_BEGIN_TAG);
    const ObjRef ref{o};
    if (!opt.set)
      s->SetGeoHAffectParent(ref, s->currentFrame, !s->GetGeoHAffectParent(ref, s->currentFrame));
    else if (s->GetSafeType(A_OBJ, o, opt.field) == DT_INT)
      (s->*opt.set)(ref, !s->GetInt(A_OBJ, o, opt.field));
    // The whole hierarchy is tracked again from its root, inside the hold, so the recomputed frame
    // belongs to the same undo step as the option.
    TrackGeoHFrame(s, GeoHRoot(s, o), s->currentFrame, -99, 0);
    s->Accept(opt.label);
    UpdateAllViews(s, 0);
    return;
  }
}

}  // namespace

namespace {
bool IsTimeBarCommand(int id) { return id >= 40618 && id <= 40647; }
bool IsRoomTabCommand(int id) { return id >= 40453 && id <= 40461; }
bool IsGeoHOption(int id) { return id >= 40573 && id <= 40577; }
constexpr int kIdmSolve = 40214;
}  // namespace

void RunRightClickCommand(QilI* s, int id) {
  // The creation objects come from a table and are tried first; the fixed id ranges follow.
  for (const VptCreationObject& r : kVptCreationObjects)
    if (r.id == id) return ChooseCreationObject(s, r.code, r.viewBits);
  if (IsTimeBarCommand(id)) return TimeBarCommand(s, id);
  if (IsRoomTabCommand(id)) return RoomTabCommand(s, id);
  if (IsGeoHOption(id)) return GeoHOption(s, id);
  if (id == kIdmSolve) DoAction(s, 1160, 0);
}

bool IsRightClickCommand(int id) {
  for (const VptCreationObject& r : kVptCreationObjects)
    if (r.id == id) return true;
  // This must accept the same ids as RunRightClickCommand handles, since MenuCommandRuns relies on
  // it to decide what is enabled.
  return IsTimeBarCommand(id) || IsRoomTabCommand(id) || IsGeoHOption(id) || id == kIdmSolve;
}


void ChooseCreationObject(QilI* scene, int code, unsigned viewBits) {
  // An object half created by earlier clicks keeps its type; the choice is ignored until the count
  // is back to 0.
  if (scene->creationClickCount != 0) return;
  scene->ui.createType = code;
  scene->ui.createMshMode = 1;
  scene->viewFlags |= viewBits;
  UpdateAllViews(scene, 0);
}

// Climbs from parent to parent. With ids 10, 20, 30 in rows 0 to 2, each the parent of the next,
// row 2 leads to 1 and then 0, whose parent id is 0, so 0 is returned.
int GeoHRoot(QilI* s, int object) {
  const int n = s->GetCount(A_OBJ);
  int at = object;
  // One pass over the objects at most: a cycle in a file ends here.
  for (int steps = 0; steps < n; ++steps) {
    if (s->GetSafeType(A_OBJ, at, ObjF::GeoHParent) != DT_LONG) break;
    int64_t parent = 0;
    s->Get(DT_LONG, &parent, 8, A_OBJ, at, ObjF::GeoHParent);
    // Rows are in ascending unique-id order.
    int lo = 0, hi = n - 1, found = -1;
    // Parents are stored as unique ids, not rows, so each step needs this binary search, which
    // works only while the rows keep their id order.
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      int64_t uid = 0;
      s->Get(DT_LONG, &uid, 8, A_OBJ, mid, ObjF::UniqueId);
      if (uid == parent) {
        found = mid;
        break;
      }
      if (uid < parent) lo = mid + 1;
      else hi = mid - 1;
    }
    // A parent id of 0, or one that no object has, makes the present row the root.
    if (found < 0 || parent == 0) break;
    at = found;
  }
  return at;
}
