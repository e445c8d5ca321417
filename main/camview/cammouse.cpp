// The camera view's mouse and keyboard: what a press starts, what each drag
// does while the mouse moves, what the release records, and how a drag is
// cancelled (right button, lost capture, Escape). Every change runs inside
// one hold per gesture; a drag step reverts the previous step to the hold's
// sub-start point and applies the change from the values at the press.
#include "camview/cammouse.h"
#include "camview/pointerstatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "camview/camcreate.h"
#include "camview/cammenu.h"
#include "camview/camhooks.h"
#include "camview/camlasso.h"
#include "camview/cammouseoverlay.h"
#include "camview/camplanar.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "image/imgbuffer.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/lightplace.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/shots/shotimages.h"
#include "scene/things.h"
#include "ui/appcursor.h"
#include "ui/mouselog.h"
#include "ui/shortcut.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kCursorPlain = 100, kCursorItem = 105;
constexpr int kCursorSizeAll = 32646, kCursorSizeNWSE = 32642, kCursorSizeNESW = 32643;

// The halves are read as signed, because a captured pointer can lie left of or above the window:
// 0xFFFB must become -5, not 65531.
POINT At(LPARAM lp) {
  return POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
}

bool KeyHeld(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
// GetKeyState answers for the message being handled, whereas KeyHeld asks for the state of the key
// at this moment.
bool AltHeld() { return (GetKeyState(VK_OPTION) & 0x8000) != 0; }

void Alert() {
  if (TheAlertSound) TheAlertSound();
}

bool OnlySelected(QilI* s, int t) { return s->SelectedCount() == 1 && s->GetSelected(0) == t; }

void SelectOnly(QilI* s, int t) {
  s->DeselectAll();
  s->SetSelected(t, 1);
}

// Trackers that flash after a click created, linked or picked them.
void Flash(QilI* s, std::initializer_list<int> trackers) {
  FlashTrackers(s, trackers.begin(), static_cast<int>(trackers.size()));
}

// The steps of a mouse gesture. An object of this class lives for one message only, so whatever a
// drag must remember sits in the scene's camDrag, which `d` refers to. d.mouseMode is the state: a
// press sets it, Move acts on it, and LeftUp or Cancel closes the hold and calls End. All views of
// a scene share camDrag, so d.view tells which window owns the drag.
class MouseDrag {
 public:
  MouseDrag(CamView* view) : v(view), s(view->scene), d(view->scene->camDrag) {}

  // ShowCursor keeps a count, so cursorHidden makes sure that one hide here is matched by one show
  // in End.
  void Capture(bool hideCursor) {
    d.view = v->hwnd;
    if (v->hwnd) SetCapture(v->hwnd);
    if (hideCursor && !d.cursorHidden) {
      ShowCursor(FALSE);
      d.cursorHidden = 1;
    }
  }
  // Ends the drag: the mode first, so the capture change the release sends
  // finds no drag to cancel.
  void End(bool release) {
    d.mouseMode = kCamIdle;
    d.offsetDragActive = 0;
    v->DestroyTrackerPopup();
    if (d.cursorHidden) {
      ShowCursor(TRUE);
      d.cursorHidden = 0;
    }
    // The capture is given up only while this window has it, so one that another window has taken
    // meanwhile is left alone.
    if (release && v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
    d.view = nullptr;
  }
  void Hold() { s->Begin(QM_BEGIN_TAG); }
  // Acts only while `holding` is exactly 1. AcceptHold has the same condition, so a gesture whose
  // hold is already closed can still run through the common ending.
  void CancelHold() {
    if (s->holding == 1) s->Cancel();
  }
  void AcceptHold(const char* label) {
    if (s->holding == 1) s->Accept(label);
  }
  bool ShowsActive() const { return v->objRow == s->activeObject.row; }
  int Frame() const { return s->currentFrame; }
  bool IsSurvey() const {
    return v->shotRow >= 0 && s->GetInt(A_SHOT, v->shotRow, ShotF::IsSurvey) != 0;
  }
  void Ndc(POINT p, double out[2]) const { v->ClientToNDC(p.x, p.y, out); }
  // The movement since the press in normalised units.
  void Delta(POINT p, double out[2]) const {
    double a[2], b[2];
    Ndc(p, a);
    // Measured from lastMouse, not downMouse, because Wrap moves lastMouse along with a warped
    // pointer and the travel goes on without a jump.
    Ndc(d.lastMouse, b);
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
  }
  // Travel along one axis is enough here, while note and offset drags compare the sum of both axes
  // with the same limit.
  bool PastDeadZone(POINT p) const {
    return std::abs(p.x - d.downMouse.x) >= kCamDeadZone ||
           std::abs(p.y - d.downMouse.y) >= kCamDeadZone;
  }
  void Wrap(LPARAM lp) {
    if (v->hwnd) {
      int x = d.lastMouse.x, y = d.lastMouse.y;
      WrapCursorAtScreenEdge(v->hwnd, 0, lp, &x, &y);
      d.lastMouse = POINT{x, y};
    }
  }
  // Answers -1 for several selected trackers as well as for none, so the drags that use it act on
  // a single tracker.
  int Selected() { return s->SelectedCount() == 1 ? s->GetSelected(0) : -1; }

  void LeftDown(WPARAM wp, LPARAM lp);
  void Move(WPARAM wp, LPARAM lp);
  void LeftUp(LPARAM lp);
  void Cancel(bool release);
  void StartCreate(POINT p, bool cKey);
  void Drop(LPARAM lp);
  void StartLasso(POINT p, WPARAM wp, bool keepSelection);
  bool StartHandleDrag(WPARAM wp);
  void ClickTracker(int t, POINT p, WPARAM wp, LPARAM lp);
  void ClickEmpty(POINT p, WPARAM wp, LPARAM lp);
  void MoveTracker(WPARAM wp, LPARAM lp);
  bool StartNoteDrag(POINT p);
  void MoveNote(POINT p);
  void NoteNdc(int note, POINT p, double out[2]) const;
  int NoteRow(int64_t uid) const;
  void LassoStep(POINT p, WPARAM wp);
  void SetCursorShape(LPARAM lp, LRESULT* result, bool* handled);

  CamView* v;
  QilI* s;
  CamDragState& d;
};

// Creates a tracker at the press and goes on as a drag that moves it. On the C key path, without
// an open panel, a selected planar tracker hands the press to the planar tool, and anything else
// switches to room 0 first.
void MouseDrag::StartCreate(POINT p, bool cKey) {
  const bool panelOpen = s->panelWindows[0] != nullptr;
  if (cKey) {
    const int one = Selected();
    if (one >= 0 && s->GetInt(A_TRACKER, one, TrkF::Kind) == 4 && !panelOpen) {
      // A planar tracker gets the planar tool's own creation, in its room.
      CamChangeRoom(s, 12, 1);
      if (const auto& planar = TheCamPlanarHooks(); planar.createAt) planar.createAt(s, v, p);
      return;
    }
    if (!panelOpen) CamChangeRoom(s, 0, 1);
  }
  s->viewFlags |= 1u << 5;
  s->ui.shouldLock = 0;
  d.mouseMode = kCamCreateTracker;
  Hold();
  // Looked up before the creation, so the answer refers to the trackers that existed at the press.
  const int partner = FindUnpairedStereoTracker(s, v->objRow);
  v->MakeShotActive();
  double x, y;
  v->SetMouseNDC(PackMousePoint(p.x, p.y), &x, &y);
  // CreateTrackerAtMouse reports nothing here, so the count before and after tells whether a
  // tracker was made.
  const int before = s->GetCount(A_TRACKER);
  v->CreateTrackerAtMouse(x, y);
  if (s->GetCount(A_TRACKER) == before) {
    // Without the tracker panel's settings there is nothing to create.
    CancelHold();
    d.mouseMode = kCamIdle;
    return;
  }
  if (partner >= 0) CamLinkStereoPair(s, partner, 0);
  // Set after creation and pairing. Each move step reverts to this point, so the tracker and its
  // link survive while its position is set afresh.
  s->SetSubStart();
  d.lastMouse = d.downMouse = p;
  UpdateAllViews(s, 0);
  Capture(true);
}

// Brings the one selected tracker to the press point at once and continues as a move drag. A view
// that does not show the active object only sounds the alert.
void MouseDrag::Drop(LPARAM lp) {
  if (!ShowsActive()) {
    Alert();
    return;
  }
  const int t = Selected();
  if (t < 0) return;
  d.mouseMode = kCamMoveTracker;
  Hold();
  if (IsSurvey())
    s->SetEnableTracked(t, Frame(), true);
  else
    s->SetEnable(t, Frame(), true);
  double x, y;
  v->SetMouseNDC(lp, &x, &y);
  // Set after the enable but before the position, so the first move step undoes the placement
  // below and keeps the tracker enabled.
  s->SetSubStart();
  // A planar tracker moves by its corners (with Shift only its search corners).
  if (s->GetInt(A_TRACKER, t, TrkF::Kind) == 4)
    s->MovePlanarTo(t, Frame(), x, y, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
  else
    s->SetKey(t, Frame(), x, y, false);
  s->TrackFrame(t, Frame());
  CamUpdateMixing(s, t, Frame());
  // SetMouseNDC has just cleared this flag. Setting it makes MoveTracker skip the dead zone and
  // makes the release record a move, even when the mouse never moves.
  d.dragStarted = 1;
  v->ShowTrackerPopup(1);
  UpdateAllViews(s, 0);
  Capture(true);
}

void MouseDrag::StartLasso(POINT p, WPARAM wp, bool keepSelection) {
  d.mouseMode = (wp & MK_CONTROL) ? kCamLassoCtrl : kCamLasso;
  Hold();
  v->MakeShotActive();
  if (!keepSelection) s->DeselectAll();
  // The deselection comes before this point, so reverting to it does not bring the old selection
  // back.
  s->SetSubStart();
  double n[2];
  Ndc(p, n);
  d.lassoPts.SetCount(0);
  // The press point opens the outline. A click without a drag leaves just this point, which LeftUp
  // does not treat as a lasso.
  d.lassoPts.Add(Point{n[0], n[1]});
  Capture(false);
}

// The handles of the one selected tracker: search, pattern, offset and
// cross-hair ends, in that order.
bool MouseDrag::StartHandleDrag(WPARAM wp) {
  const int t = Selected();
  if (t < 0 || !ShowsActive() || s->currentPanel != 0) return false;
  // More than one bit may be set, and the order of the tests below settles it: with bits 6 (2 and
  // 4) the search handle wins over the offset.
  const int bits = v->HitTrackerHandles(t, Frame(), d.downMouse.x, d.downMouse.y);
  int mode = 0;
  if (bits & 2)
    mode = kCamResizeSearch;
  else if (bits & 1)
    mode = kCamResizePattern;
  else if (bits & 4)
    mode = (wp & MK_SHIFT) ? kCamDragNotOffset : kCamDragOffset;
  else if (bits & 0xF00)
    mode = kCamCrossHair + (bits & 0x100 ? 0 : bits & 0x200 ? 1 : bits & 0x400 ? 2 : 3);
  if (!mode) return false;
  d.mouseMode = mode;
  Hold();
  s->SetSubStart();
  if (mode == kCamDragOffset) {
    d.offsetDragActive = 1;
    d.dragMoved = 0;
    v->ShowTrackerPopup(0);
  }
  Capture(true);
  return true;
}

// Decides what a press on tracker t means. The first matching case wins, and later cases rely on
// the earlier ones having returned: the pick modes, Alt, Shift, delete mode, the lock, the stereo
// partner, a finished tracker, an offset, and last the plain move. Cases completed by the press
// close their own hold and leave mouseMode idle; those that start a drag leave the hold open for
// LeftUp.
void MouseDrag::ClickTracker(int t, POINT p, WPARAM wp, LPARAM lp) {
  const int f = Frame();
  if (d.coordPickMode) {
    if (!ShowsActive()) return Alert();
    CamCoordPanelPick(s, t);
    Flash(s, {t});
    return;
  }
  if (d.lightRayMode) {
    Hold();
    v->MakeShotActive();
    PlaceLightRayPoint(s, t);
    AcceptHold("Set ray to tracker");
    Flash(s, {t});
    return;
  }
  if (AltHeld()) {
    const int one = Selected();
    const auto& hooks = TheCamViewHooks();
    const bool tiles = hooks.tileViewOpen && hooks.tileViewOpen(s);
    // Linking needs exactly one selected tracker, no open tile view and a pair that
    // CanLinkTrackers accepts.
    if (one < 0 || tiles || !CanLinkTrackers(s, &t)) return Alert();
    Hold();
    CamLinkStereoPair(s, t, static_cast<int>(wp));
    AcceptHold("Set linked tracker");
    Flash(s, {one, t});
    return;
  }
  if (wp & MK_SHIFT) {
    if (!ShowsActive()) return Alert();
    // Shift on the sole selected tracker, when it is not done and its offset is active, drags it
    // beneath its offset. In other cases Shift toggles the selection, unless the lock is on.
    if (OnlySelected(s, t) && !s->IsDone(t) && s->IsOffsetActive(t, f)) {
      d.mouseMode = kCamDragNotOffset;
      Hold();
      s->SetSubStart();
      Capture(true);
    } else if (!s->ui.shouldLock) {
      Hold();
      s->SetSelected(t, s->GetInt(A_TRACKER, t, TrkF::Selected) ? 0 : 1);
      AcceptHold("Toggle Selection");
    }
    return;
  }
  if (s->ui.deleteTrkMode) {
    Hold();
    Tab<int> rows;
    rows.Add(t);
    DeleteTrackers(s, &rows);
    AcceptHold("Delete tracker");
    return;
  }
  // Under the lock only the tracker that is already the sole selection reacts to a press.
  if (s->ui.shouldLock && !OnlySelected(s, t)) return;
  // A press in the view of the active object's stereo partner, with two or more trackers selected
  // and the opposite of this one among them, switches the active object and keeps the selection.
  // The plain case further down would reduce it to one tracker.
  const ObjRef partner = s->GetStereoPartnerObj(s->activeObject);
  const int opposite = s->GetOpposite(t);
  if (partner.Ok() && partner.row == v->objRow && s->SelectedCount() >= 2 && opposite >= 0 &&
      s->GetInt(A_TRACKER, opposite, TrkF::Selected)) {
    s->Continue("Change active object");
    v->MakeShotActive();  // keeps the play range; the selection flags stay
    AcceptHold("Change active object");
    return;
  }
  if (s->IsDone(t)) {
    // Only the sole selected tracker gets this far under the lock. It is done and starts no move,
    // so the attempt is reported instead.
    if (s->ui.shouldLock) return ReportLockedChange(s);
    Hold();
    SelectOnly(s, t);
    AcceptHold("Select tracker");
    return;
  }
  if (s->ui.editOffsets && s->IsOffsetActive(t, f)) {
    d.mouseMode = kCamDragOffset;
    Hold();
    v->MakeShotActive();
    SelectOnly(s, t);
    s->SetSubStart();
    d.offsetDragActive = 1;
    d.dragMoved = 0;
    v->ShowTrackerPopup(0);
    Capture(true);
    return;
  }
  d.mouseMode = kCamMoveTracker;
  Hold();
  v->MakeShotActive();
  SelectOnly(s, t);
  s->SetEnable(t, f, true);
  // Selection and enable come before the sub-start, so they outlast the revert in each move step,
  // and a click without a drag can still be recorded as a selection.
  s->SetSubStart();
  double x, y;
  v->SetMouseNDC(lp, &x, &y);
  Map3DCamView map(v);
  ObjRef camera{v->objRow};
  map.Setup(nullptr, f, &camera);
  double u = x, w = y;
  // Bit 8 of the hit asks for the predicted position. Without that bit, or when no prediction is
  // found, the raw position is read instead.
  if ((v->HitTestTracker(p, t, f, &map) & 8) && PredictTrackerPos2D(s, t, f, &u, &w)) {
  } else {
    s->GetPos2DRaw(t, f, &u, &w, false);
  }
  // Replaces the pointer position that SetMouseNDC stored with the tracker's own. DragToNDC adds
  // the pointer travel to it, so a tracker grabbed off its centre does not jump to the pointer.
  v->mouseNdcX = u;
  v->mouseNdcY = w;
  v->ShowTrackerPopup(0);
  Capture(true);
}

// Handles a press for which PickTracker found nothing. Check lines and the two creation modes come
// first, then the lock stops everything else, and only then is PickThing asked. An empty spot
// starts a lasso or, with zdropLock on and one tracker selected, drops that tracker there.
void MouseDrag::ClickEmpty(POINT p, WPARAM wp, LPARAM lp) {
  int part = 0;
  if (s->currentPanel == 3 && v->PickCheckline(p, &v->objRow, &part)) {
    Hold();
    v->MakeShotActive();
    ChecklineThing line(s, v->objRow * 262144 + part);
    SelectThing(s, &line);
    s->SetSubStart();
    d.dragIndex = part;
    d.dragStarted = 0;
    d.mouseMode = kCamMoveCheckline;
    Capture(false);
    return;
  }
  if (s->ui.createTrkMode) return StartCreate(p, false);
  if (s->ui.createCklMode) {
    d.mouseMode = kCamAddCheckline;
    Hold();
    v->MakeShotActive();
    const int n = s->AddCheckLine(ObjRef{v->objRow});
    double c[2];
    Ndc(p, c);
    const Point end{c[0], c[1]};
    s->Set(DT_POINT, &end, sizeof end, A_OBJ, v->objRow, ObjF::CheckPoints, 2 * n);
    // Both ends start at the press point. The drag then moves only this second one, at index 2n +
    // 1.
    s->Set(DT_POINT, &end, sizeof end, A_OBJ, v->objRow, ObjF::CheckPoints, 2 * n + 1);
    ChecklineThing second(s, v->objRow * 262144 + 4 * n + 2);
    SelectThing(s, &second);
    s->SetInt(Frame(), A_OBJ, v->objRow, ObjF::CheckFrame);
    d.dragIndex = 4 * n + 2;
    Capture(true);
    return;
  }
  if (s->ui.shouldLock) return;
  // The thing returned belongs to this method: every path below takes what it needs from it and
  // then deletes it.
  Thing* thing = v->PickThing(Frame(), p);
  const int kind = thing ? thing->GetKind() : 0;
  const bool shift = (wp & MK_SHIFT) != 0;
  // With zdropLock on, a mesh counts as empty space, so a selected tracker can be dropped in front
  // of it.
  if (!thing || (kind == KIND_MESH && s->ui.zdropLock)) {
    delete thing;
    if (shift) return StartLasso(p, wp, true);
    if (Selected() >= 0 && s->ui.zdropLock) return Drop(lp);
    return StartLasso(p, wp, false);
  }
  if (shift && kind == KIND_MESH) {
    const int mesh = thing->GetMesh();
    delete thing;
    Hold();
    if (const auto toggle = TheCamViewHooks().toggleMeshSelected) toggle(s, mesh);
    AcceptHold("Toggle Mesh Selection");
    return;
  }
  if (shift) {
    // A Shift click on any other item starts a lasso that keeps the selection.
    delete thing;
    return StartLasso(p, wp, true);
  }
  if (kind == KIND_TRACKER) {
    const int t = thing->GetTracker();
    const int owner = s->GetInt(A_TRACKER, t, TrkF::Owner);
    Hold();
    // Kept because the play range is put back after the switch when the newly active object, or
    // its stereo partner, is on the shot that was active before.
    const int oldShot = s->activeShot, start = s->playStart, stop = s->playStop;
    ObjRef o{owner};
    SetActiveObject(s, &o, 0);
    const ObjRef partner = s->GetStereoPartnerObj(o);
    const int shot = s->GetInt(A_OBJ, owner, ObjF::Shot);
    if (shot == oldShot ||
        (partner.Ok() && s->GetInt(A_OBJ, partner.row, ObjF::Shot) == oldShot)) {
      s->playStart = start;
      s->playStop = stop;
    }
    SelectOnly(s, t);
    AcceptHold("Switch and Select");
  } else {
    Hold();
    SelectThing(s, thing);
    AcceptHold("Select something");
  }
  delete thing;
}

// Offers the press to one taker after another: a pending matte pick, a note, the create key, the
// drop keys, a blip, a handle of the selected tracker, and last a tracker or whatever else is
// there. Handles come before PickTracker, so a handle lying over another tracker can still be
// grabbed.
void MouseDrag::LeftDown(WPARAM wp, LPARAM lp) {
  const POINT p = At(lp);
  // The two points start out equal. Later lastMouse shifts with warps and re-anchoring, while
  // downMouse stays at the press, except in a lasso.
  d.lastMouse = d.downMouse = p;
  d.dragStarted = 0;
  d.dragMoved = 0;
  if (d.mattePickPending) return (void)CamScreenMattePick(v, p);
  if (StartNoteDrag(p)) return;
  if (KeyHeld('C')) return StartCreate(p, true);
  if (Selected() >= 0 && (KeyHeld('Z') || KeyHeld(222))) return Drop(lp);
  if (d.showBlips) {
    const int blip = v->PickBlip(p, v->shotRow, Frame());
    const auto& hooks = TheCamViewHooks();
    // Without a peelBlip hook the blip is passed over and the press goes on to handles and
    // trackers.
    if (blip >= 0 && hooks.peelBlip) {
      Hold();
      v->MakeShotActive();
      const int t = hooks.peelBlip(s, v->objRow, Frame(), blip);
      AcceptHold("Peel blip to tracker");
      if (t >= 0) Flash(s, {t});
      UpdateAllViews(s, 0);
      return;
    }
  }
  if (StartHandleDrag(wp)) return;
  const int t = v->PickTracker(p, Frame());
  if (t >= 0)
    ClickTracker(t, p, wp, lp);
  else
    ClickEmpty(p, wp, lp);
  UpdateAllViews(s, 0);
}

// A press on a note: the note editor follows it, and mode 42 moves it.
bool MouseDrag::StartNoteDrag(POINT p) {
  const int note = v->PickNote(p, Frame());
  if (note < 0) return false;
  // The unique id is kept instead of the row, and NoteRow finds the row again at each step.
  d.noteRuid = 0;
  s->Get(DT_LONG, &d.noteRuid, sizeof d.noteRuid, A_NOTE, note, NoteF::UniqueId);
  if (const auto& hooks = TheCamViewHooks(); hooks.showNote) hooks.showNote(s, d.noteRuid);
  d.noteStart = Point{0, 0};
  s->Get(DT_POINT, &d.noteStart, sizeof d.noteStart, A_NOTE, note, NoteF::Location);
  d.mouseMode = kCamMoveNote;
  d.dragMoved = 0;
  Hold();
  Capture(true);
  return true;
}

// A client point in the note's own units: the image's, or the view's for a
// stationary note.
void MouseDrag::NoteNdc(int note, POINT p, double out[2]) const {
  if (s->GetSafeType(A_NOTE, note, NoteF::Stationary) == DT_INT &&
      s->GetInt(A_NOTE, note, NoteF::Stationary) != 0) {
    // Pixel centres are mapped into -1 to 1: in a view 200 pixels wide, pixel 0 gives -0.995 and
    // pixel 199 gives 0.995. A view without width gives 0 instead of a division by zero.
    out[0] = v->clientW > 0 ? 2 * (p.x + 0.5) / v->clientW - 1 : 0;
    out[1] = v->clientH > 0 ? 2 * (p.y + 0.5) / v->clientH - 1 : 0;
    return;
  }
  Ndc(p, out);
}

// Answers -1 when no note has the id any more; MoveNote then leaves the scene as it is.
int MouseDrag::NoteRow(int64_t uid) const {
  for (int n = 0, count = s->GetSafeCount(A_NOTE); n < count; ++n) {
    int64_t at = 0;
    s->Get(DT_LONG, &at, sizeof at, A_NOTE, n, NoteF::UniqueId);
    if (at == uid) return n;
  }
  return -1;
}

// Each step starts a fresh hold from the press, so only the last place stays.
void MouseDrag::MoveNote(POINT p) {
  // The test applies only until the drag has begun, so the note can later be brought back close to
  // where it started.
  if (!d.dragMoved &&
      std::abs(p.x - d.downMouse.x) + std::abs(p.y - d.downMouse.y) < kCamDeadZone)
    return;
  d.dragMoved = 1;
  const int note = NoteRow(d.noteRuid);
  if (note < 0) return;
  CancelHold();
  Hold();
  double at[2], from[2];
  NoteNdc(note, p, at);
  NoteNdc(note, d.downMouse, from);
  // Only the difference of the two points is added, so the note keeps its distance from the
  // pointer wherever it was grabbed.
  const Point moved{d.noteStart.x + at[0] - from[0], d.noteStart.y + at[1] - from[1]};
  s->Set(DT_POINT, &moved, sizeof moved, A_NOTE, note, NoteF::Location);
  UpdateAllViews(s, 0);
}

// Modes 2 and 3: the tracker follows the mouse at the fine-motion gain,
// spot trackers snapping onto their feature unless Alt is held.
void MouseDrag::MoveTracker(WPARAM wp, LPARAM lp) {
  const POINT p = At(lp);
  if (!d.dragStarted) {
    // A press with a slight shake stays a click: nothing moves, and LeftUp records it as a
    // selection.
    if (!PastDeadZone(p)) return;
    d.dragStarted = 1;
  }
  double x, y;
  v->DragToNDC(wp, lp, true, &x, &y);
  const int t = Selected();
  if (t < 0) return;
  const int f = Frame();
  const int kind = s->GetInt(A_TRACKER, t, TrkF::Kind);
  if (kind == 4)
    ErrorLog::ShowStatus(TheErrorLog,
                         "Hold down SHIFT to reposition the *search* window of the planar tracker, "
                         "to avoid changing the keyed position.");
  // Goes back to the sub-start set at the press, so the position below replaces the one of the
  // step before.
  s->RevertToSubStart();
  const auto& hooks = TheCamViewHooks();
  if (!AltHeld() && (kind == 1 || kind == 2 || kind == 3 || kind == 5) && hooks.refineFrame &&
      v->imgW > 0 && v->imgH > 0) {
    double q[2] = {x, y};
    // A snap counts only close to the pointer. The image is 2 units wide, so 4.0 / imgW is two
    // image pixels, about 0.0021 for a width of 1920; a feature found further away is ignored.
    if (hooks.refineFrame(s, t, f, q, 3) && std::fabs(q[0] - x) <= 4.0 / v->imgW &&
        std::fabs(q[1] - y) <= 4.0 / v->imgH) {
      x = q[0];
      y = q[1];
    }
  }
  if (kind == 4)
    s->MovePlanarTo(t, f, x, y, (wp & MK_SHIFT) != 0);
  else
    s->SetKey(t, f, x, y, false);
  s->TrackFrame(t, f);
  CamUpdateMixing(s, t, f);
  v->ShowTrackerPopup(2);
  v->PlaceTrackerPopup();
}

void MouseDrag::LassoStep(POINT p, WPARAM wp) {
  if (!PastDeadZone(p)) return;
  // The dead zone now counts from the last accepted point, so the lasso advances in steps of at
  // least that size instead of with every mouse message.
  d.downMouse = p;
  CamLassoStep(v, p, &d.mouseMode, wp);
}

void MouseDrag::Move(WPARAM wp, LPARAM lp) {
  const POINT p = At(lp);
  const int f = Frame();
  const int t = Selected();
  double delta[2];
  Delta(p, delta);
  switch (d.mouseMode) {
    case kCamIdle:
      break;
    case kCamZoomDrag:
      if (std::abs(p.y - d.lastMouse.y) > 2) {
        const int previous = d.lastMouse.y;
        // lastMouse.y follows at each step, so ZoomAt gets only the travel since the step before,
        // positive for upward. The press point is passed along unchanged throughout the drag.
        d.lastMouse.y = p.y;
        v->ZoomAt(previous - p.y, d.downMouse.x, d.downMouse.y);
        Wrap(lp);
        d.dragMoved = 1;
      }
      return;  // no status line while zooming
    case kCamPan:
      // Computed from the pan at the press plus the whole travel. The pan lives in the view and
      // not in the hold, which is why Cancel restores it from downPan.
      v->panX = d.downPan[0] + (p.x - d.lastMouse.x);
      v->panY = d.downPan[1] + (p.y - d.lastMouse.y);
      v->UpdateImageGeometry(0, 0);
      if (v->hwnd) RedrawWindow(v->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      Wrap(lp);
      break;
    case kCamCreateTracker:
    case kCamMoveTracker:
      MoveTracker(wp, lp);
      UpdateAllViews(s, 0);
      break;
    case kCamMoveCheckline: {
      if (!d.dragStarted) {
        if (!PastDeadZone(p)) break;
        d.dragStarted = 1;
      }
      s->RevertToSubStart();
      const int line = d.dragIndex / 4, k = d.dragIndex % 4;
      double now[2], down[2];
      Ndc(p, now);
      Ndc(d.downMouse, down);
      for (int e = 1; e <= 2; ++e) {
        if (k != 0 && k != e) continue;
        Point pt{now[0], now[1]};
        if (k == 0) {
          // Read after the revert, so this is where the end stood at the press and the full travel
          // can be added.
          s->Get(DT_POINT, &pt, sizeof pt, A_OBJ, v->objRow, ObjF::CheckPoints, 2 * line + e - 1);
          pt.x += now[0] - down[0];
          pt.y += now[1] - down[1];
        }
        s->Set(DT_POINT, &pt, sizeof pt, A_OBJ, v->objRow, ObjF::CheckPoints, 2 * line + e - 1);
      }
      UpdateAllViews(s, 0);
      break;
    }
    case kCamLasso:
    case kCamLassoCtrl:
      LassoStep(p, wp);
      UpdateAllViews(s, 0);
      break;
    case kCamResizePattern:
    case kCamResizeSearch:
      if (t < 0) break;
      s->RevertToSubStart();
      if (d.mouseMode == kCamResizePattern) {
        double w, h;
        s->GetSizeWH(t, f, &w, &h);
        // The floor keeps the pattern size above zero: a width of 0.05 with a delta of -0.2 would
        // come to -0.01 and becomes 0.0001. The search size below may go down to 0.
        s->SetSizeWHKey(t, f, std::max(0.0001, w + 0.3 * delta[0]),
                        std::max(0.0001, h + 0.3 * delta[1]));
      } else {
        double w, h;
        s->GetSearchSize(t, f, &w, &h);
        s->SetSearchSize(t, f, std::max(0.0, w + 0.3 * delta[0]), std::max(0.0, h + 0.3 * delta[1]));
      }
      Wrap(lp);
      UpdateAllViews(s, 0);
      break;
    case kCamDragOffset: {
      if (t < 0) break;
      if (!d.dragMoved) {
        if (std::abs(p.x - d.downMouse.x) + std::abs(p.y - d.downMouse.y) < kCamDeadZone) break;
        d.dragMoved = 1;
      }
      s->RevertToSubStart();
      double du, dv;
      s->GetOffset(t, f, &du, &dv);
      s->SetOffset(t, f, du + 0.3 * delta[0], dv + 0.3 * delta[1]);
      Wrap(lp);
      v->ShowTrackerPopup(2);
      v->PlaceTrackerPopup();
      UpdateAllViews(s, 0);
      break;
    }
    case kCamDragNotOffset: {
      if (t < 0) break;
      s->RevertToSubStart();
      double pu, pv, ou, ov;
      s->GetPos2DRaw(t, f, &pu, &pv, true);
      CamCarryOffset(s, t, f);
      s->GetOffset(t, f, &ou, &ov);
      const double nu = pu + 0.3 * delta[0], nv = pv + 0.3 * delta[1];
      s->SetKey(t, f, nu, nv, true);
      // The offset takes up the opposite of the key's move, so their sum stays put: a key at 0.20
      // with offset 0.05, moved by 0.03, becomes 0.23 with offset 0.02.
      s->SetOffset(t, f, ou + pu - nu, ov + pv - nv);
      s->TrackFrame(t, f);
      CamUpdateMixing(s, t, f);
      Wrap(lp);
      UpdateAllViews(s, 0);
      break;
    }
    case kCamAddCheckline: {
      double now[2];
      Ndc(p, now);
      const Point end{now[0], now[1]};
      // Each step overwrites the same point with the pointer position, so no revert is needed
      // before it.
      s->Set(DT_POINT, &end, sizeof end, A_OBJ, v->objRow, ObjF::CheckPoints,
             2 * (d.dragIndex / 4) + 1);
      UpdateAllViews(s, 0);
      break;
    }
    case kCamMoveNote:
      MoveNote(p);
      break;
    case kCamTimeScrub:
      TimeScrub::Drag(v, wp, lp);
      break;
    case kCamCrossHair:
    case kCamCrossHair + 1:
    case kCamCrossHair + 2:
    case kCamCrossHair + 3: {
      if (t < 0) break;
      s->RevertToSubStart();
      // The four modes are two indices with two ends each: kCamCrossHair + 3 gives index 1 with
      // -0.3. The opposite signs make the same movement change the value in opposite directions at
      // the two ends.
      const int i = (d.mouseMode - kCamCrossHair) / 2;
      const double sign = (d.mouseMode - kCamCrossHair) % 2 == 0 ? 0.3 : -0.3;
      double cx, cy;
      s->GetCrossHair(i, t, f, &cx, &cy);
      s->SetCrossHair(i, t, f, cx + sign * delta[0], cy + sign * delta[1]);
      Wrap(lp);
      UpdateAllViews(s, 0);
      break;
    }
    default:
      break;
  }
  if (wp & MK_CONTROL) {
    // Only a frame already in the cache: a move never waits for a read.
    ShotImages* images = s->GetShotImages(v->shotRow);
    if (ImgBuffer* frame = images && images->IsFrameCached(f) ? images->GetFrame(f, 0) : nullptr) {
      // Undoes pan and zoom to get image pixels: with panX 100 and scaleX 2, client x 300 is image
      // x 100.
      double e[2] = {(p.x - v->panX) / v->scaleX, (p.y - v->panY) / v->scaleY};
      Str text;
      const bool inside = CamPixelStatusText(frame, e[0], e[1], &text);
      // Released as soon as the text is made, ahead of the early return below.
      frame->Release();
      if (inside) {
        ErrorLog::ShowStatus(TheErrorLog, text.Text());
        return;
      }
    }
  }
  ShowCamMouseStatus(v, p.x, p.y);
}

// Records the gesture's hold under the name shown for undo, or cancels it when nothing came of it.
// Zoom, pan and time scrub belong to the other buttons, so they reach the default and carry on.
void MouseDrag::LeftUp(LPARAM lp) {
  // Kept because End sets d.mouseMode back to idle and the check line menu at the bottom still
  // asks for the mode.
  const int mode = d.mouseMode;
  const int t = Selected();
  switch (mode) {
    case kCamCreateTracker:
      AcceptHold("Create Tracker");
      break;
    case kCamMoveTracker:
      if (!d.dragStarted) {
        AcceptHold("Select Tracker");
        break;
      }
      // The tracker moved at a reduced gain under a hidden cursor, so the two have drifted apart.
      // The pointer is put on the tracker before End shows it again.
      if (t >= 0 && v->hwnd) {
        double u, w, x, y;
        s->GetPos2DRaw(t, Frame(), &u, &w, true);
        const double ndc[2] = {u, w};
        v->NDCToClient(ndc, &x, &y);
        POINT c{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
        ClientToScreen(v->hwnd, &c);
        SetCursorPos(c.x, c.y);
      }
      AcceptHold("Move Tracker");
      break;
    case kCamMoveCheckline:
      if (d.dragStarted) {
        s->SetInt(Frame(), A_OBJ, v->objRow, ObjF::CheckFrame);
        AcceptHold("Move checkline");
      } else {
        AcceptHold("Select checkline");
      }
      break;
    case kCamLasso:
    case kCamLassoCtrl:
      // A click without a drag leaves the last real outline in lastLasso untouched.
      if (d.lassoPts.Count() >= 2) d.lastLasso = d.lassoPts;
      if (d.lassoPts.Count() < 2) {
        // A plain click records what the press did to the selection. With Control the hold is
        // cancelled, which brings the earlier selection back.
        if (mode == kCamLasso)
          AcceptHold("Clear Selection");
        else
          CancelHold();
      } else if (s->ui.deleteTrkMode) {
        Tab<int> rows;
        // The rows are collected before the deletion, so the loop does not walk a selection that
        // is changing.
        for (int i = 0, n = s->SelectedCount(); i < n; ++i) rows.Add(s->GetSelected(i));
        DeleteTrackers(s, &rows);
        AcceptHold("Delete lassoed trackers");
      } else {
        AcceptHold("Lasso Selection");
      }
      d.lassoPts.SetCount(0);
      break;
    case kCamResizePattern:
      AcceptHold("Resize Tracker");
      break;
    case kCamResizeSearch:
      AcceptHold("Resize Search");
      break;
    case kCamDragOffset:
      AcceptHold("Change offset channel");
      break;
    case kCamDragNotOffset:
      AcceptHold("Drag tracker, not offset");
      break;
    case kCamAddCheckline:
      AcceptHold("Add Checkline");
      break;
    case kCamMoveNote:
      if (d.dragMoved)
        AcceptHold("Moved note");
      else
        CancelHold();
      break;
    case kCamCrossHair:
    case kCamCrossHair + 1:
    case kCamCrossHair + 2:
    case kCamCrossHair + 3:
      AcceptHold("Change crosshair");
      break;
    default:
      return;  // other modes ignore the left release
  }
  End(true);
  UpdateAllViews(s, 0);
  // A new line's orientation is chosen at once, from the "Checkline" menu.
  HMENU lines = s->rightClickMenus ? GetSubMenu(s->rightClickMenus, kPopupCheckline) : nullptr;
  POINT at = At(lp);
  if (mode == kCamAddCheckline && lines && v->hwnd && ClientToScreen(v->hwnd, &at))
    TrackPopupMenu(lines, TPM_RIGHTBUTTON, at.x, at.y, 0, v->hwnd, nullptr);
}

void MouseDrag::Cancel(bool release) {
  switch (d.mouseMode) {
    case kCamIdle:
      return;
    case kCamPan:
      v->panX = d.downPan[0];
      v->panY = d.downPan[1];
      v->UpdateImageGeometry(0, 0);
      break;
    case kCamCreateTracker:
    case kCamMoveTracker:
      CancelHold();
      s->SyncCache();
      break;
    case kCamLasso:
    case kCamLassoCtrl:
      d.lassoPts.SetCount(0);
      CancelHold();
      break;
    case kCamTimeScrub:
      TimeScrub::Cancel(v, 0, 0);
      break;
    // Zoom steps already taken stay in effect; only the drag ends.
    case kCamZoomDrag:
      break;
    default:
      CancelHold();
      break;
  }
  End(release);
  UpdateAllViews(s, 0);
}

// Picks the cursor for what lies under the pointer: a blip, a note, then any other thing, with a
// tracker's handles or planar parts refining the shape. During a drag, or outside the client area
// with nothing hit, `handled` stays false and the caller reports the message as not taken.
void MouseDrag::SetCursorShape(LPARAM lp, LRESULT* result, bool* handled) {
  *handled = false;
  if (d.mouseMode != kCamIdle) return;
  if (DispatchCamMouseOverlays(s, v->hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(v->hwnd), lp)) {
    *result = 1;
    *handled = true;
    return;
  }
  // WM_SETCURSOR carries a hit-test code in lParam and no position, so the pointer has to be asked
  // for separately.
  LPARAM at = GetCursorClientPos(v->hwnd);
  const POINT p = At(at);
  const int f = Frame();
  int64_t id = 0;
  if (d.showBlips && v->PickBlip(p, v->shotRow, f) >= 0) {
    id = kCursorItem;
  } else if (v->PickNote(p, f) >= 0) {
    id = kCursorPlain;
  } else if (Thing* thing = v->PickThing(f, p)) {
    id = kCursorItem;
    if (thing->GetKind() == KIND_TRACKER) {
      const int t = thing->GetTracker();
      if (s->GetInt(A_TRACKER, t, TrkF::Kind) == 4) {
        if (ShowsActive()) {
          int corner = -1;
          const int code = v->HitPlanarTracker(t, p, f, nullptr, &corner, nullptr);
          const PlanarPartInfo* part = FindPlanarPart(code);
          if (part && part->cursor) id = part->cursor;
          // With Shift a corner drag resizes: the diagonal through that corner.
          if ((code == kPlanarHitCorner || code == kPlanarHitSearchCorner) &&
              (GetKeyState(VK_SHIFT) & 0x8000))
            id = corner == 0 || corner == 3 ? kCursorSizeNWSE : kCursorSizeNESW;
        }
      } else if (ShowsActive()) {
        // Bits 4 and 0xF00 are the offset and cross-hair ends, which get the move cursor; the size
        // handles get the diagonal arrow.
        const int bits = v->HitTrackerHandles(t, f, p.x, p.y);
        if (bits & (4 | 0xF00))
          id = kCursorSizeAll;
        else if (bits)
          id = kCursorSizeNWSE;
      }
    }
    delete thing;
  } else if (LOWORD(lp) == HTCLIENT) {
    SetCursor(AppArrowCursor());
    *result = 1;
    *handled = true;
    return;
  } else {
    return;
  }
  SetCursor(GetAppCursor(id, 0));
  *result = 1;
  *handled = true;
}

}  // namespace

// The masks keep a negative x from spilling into the half that holds y: (-5, 10) packs to
// 0x000AFFFB, and At reads it back with its sign.
LPARAM PackMousePoint(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xffff) << 16) |
                             static_cast<uint32_t>(x & 0xffff));
}

// Anchors a drag at the point. DragToNDC later adds the pointer travel, measured from
// camDrag.lastMouse, which the caller has to set itself. As dragStarted is cleared here, a caller
// that wants it set must do so afterwards.
void CamView::SetMouseNDC(LPARAM point, double* x, double* y) {
  const POINT p = At(point);
  double ndc[2];
  ClientToNDC(p.x, p.y, ndc);
  mouseNdcX = ndc[0];
  mouseNdcY = ndc[1];
  // This is the gain without a modifier. If Control or Shift is held at the press, the first
  // DragToNDC sees a different gain and re-anchors.
  dragGain = scene->ui.panToFollow == 1 ? -0.25 : 0.25;
  scene->camDrag.dragStarted = 0;
  *x = ndc[0];
  *y = ndc[1];
}

void CamView::DragToNDC(WPARAM wParam, LPARAM lParam, bool allowMirror, double* x, double* y) {
  CamDragState& d = scene->camDrag;
  const POINT p = At(lParam);
  double g = (wParam & MK_CONTROL) ? 0.02 : (wParam & MK_SHIFT) ? 2.0 : 0.25;
  if (allowMirror && scene->ui.panToFollow == 1) g = -g;
  // Normalised units per client pixel: an image 1920 wide at scale 0.5 covers 960 pixels, so sx is
  // 2 / 960. At gain 0.25, 40 pixels of travel come to about 0.021.
  const double sx = imgW > 0 ? 2.0 / (imgW * scaleX) : 0, sy = imgH > 0 ? 2.0 / (imgH * scaleY) : 0;
  // Uses the gain in force until now, because the travel since the anchor was made under it. A new
  // gain counts only from the new anchor.
  const double px = mouseNdcX + dragGain * sx * (p.x - d.lastMouse.x);
  const double py = mouseNdcY + dragGain * sy * (p.y - d.lastMouse.y);
  if (g != dragGain) {
    // A modifier pressed or released: re-anchor here, so nothing jumps.
    mouseNdcX = px;
    mouseNdcY = py;
    d.lastMouse = p;
    dragGain = g;
  }
  // Wrapping comes last, since px and py above need the reference point that belongs to the
  // pointer position in this message.
  if (hwnd) {
    int rx = d.lastMouse.x, ry = d.lastMouse.y;
    WrapCursorAtScreenEdge(hwnd, 0, lParam, &rx, &ry);
    d.lastMouse = POINT{rx, ry};
  }
  *x = px;
  *y = py;
}

// lParam must be the address of a POINT. The answer is 0 when there is no window or
// ContextPointAtCentre declines, and otherwise 1. The point is then moved onto the one selected
// tracker, active offset included, if that tracker is shown and lies within the client area.
LRESULT CamView::ContextPoint(LPARAM lParam) {
  if (!hwnd || !ContextPointAtCentre(hwnd, lParam)) return 0;
  QilI* s = scene;
  const int t = s->SelectedCount() == 1 ? s->GetSelected(0) : -1;
  const int frame = s->currentFrame;
  double u = 0, w = 0, ou = 0, ow = 0;
  if (t < 0 || !s->GetInt(A_TRACKER, t, TrkF::Show) || !(s->GetPos2D(t, frame, &u, &w, nullptr, true) & 4))
    return 1;
  if (s->IsOffsetActive(t, frame)) s->GetOffset(t, frame, &ou, &ow);
  const double ndc[2] = {u + ou, w + ow};
  double x = 0, y = 0;
  NDCToClient(ndc, &x, &y);
  RECT r{};
  GetClientRect(hwnd, &r);
  // A tracker outside the shown part of the image keeps the centre.
  if (std::isfinite(x) && std::isfinite(y) && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
    *reinterpret_cast<POINT*>(lParam) = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  return 1;
}

// Answers true when the message is used up, with its result in *result, and false to leave it to
// others. Mouse messages go to the tool overlays first, and only what they decline reaches the
// view's own gestures.
bool CamView::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  MouseDrag drag(this);
  CamDragState& d = scene->camDrag;
  *result = 0;
  // The range runs through the left and right buttons, double clicks included, and ends with the
  // middle button's release.
  const bool mouse = msg == WM_MOUSEMOVE || (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONUP);
  if (mouse) LogMouseMessage(hwnd, msg, d.mouseMode);
  // The right release skips the overlays, so a zoom drag begun in this view gets to its End
  // wherever the pointer is.
  if (mouse && msg != WM_RBUTTONUP) {
    const int answer = DispatchCamMouseOverlays(scene, hwnd, msg, wParam, lParam);
    // An answer of 2 takes even a move completely. Any other non-zero answer takes a button
    // message completely, but lets a move update the status line.
    if (answer == 2 || (answer && msg != WM_MOUSEMOVE)) return true;
    if (answer) {  // a move the overlay took: only the status line
      const POINT p = At(lParam);
      ShowCamMouseStatus(this, p.x, p.y);
      return true;
    }
  }
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && d.mouseMode != kCamIdle && d.view == hwnd) {
        LogMouseMessage(hwnd, WM_KEYDOWN, d.mouseMode);
        if (hwnd && GetCapture() == hwnd) ReleaseCapture();  // the capture change cancels
        // If the window had the capture, releasing it has already sent WM_CAPTURECHANGED and
        // cancelled the drag, and this call finds the idle mode and returns. Without a capture the
        // work is done here.
        drag.Cancel(false);
        return true;
      }
      *result = scene->mainWindow ? SendMessage(scene->mainWindow, msg, wParam, lParam) : 0;
      return true;
    case WM_SETCURSOR: {
      bool handled = false;
      drag.SetCursorShape(lParam, result, &handled);
      return handled;
    }
    case WM_CAPTURECHANGED:
      // A tool overlay's drag ends too (the planar tool keeps its own).
      if (DispatchCamMouseOverlays(scene, hwnd, msg, wParam, lParam)) return true;
      if (d.mouseMode != kCamIdle && d.view == hwnd) drag.Cancel(false);
      return true;
    case WM_MOUSEMOVE:
      drag.Move(wParam, lParam);
      return true;
    case WM_LBUTTONDOWN: {
      // One gesture at a time: a left press during a zoom, pan or scrub is swallowed.
      if (d.mouseMode != kCamIdle) return true;
      if (hwnd) SetFocus(hwnd);
      double ndc[2];
      const POINT p = At(lParam);
      ClientToNDC(p.x, p.y, ndc);
      if (const auto& hooks = TheCamViewHooks(); hooks.eyedropper && hooks.eyedropper(scene, shotRow, ndc[0], ndc[1]))
        return true;
      drag.LeftDown(wParam, lParam);
      return true;
    }
    case WM_LBUTTONUP:
      drag.LeftUp(lParam);
      return true;
    // The first click of the pair has already gone through LeftDown and LeftUp; only a note reacts
    // to the second.
    case WM_LBUTTONDBLCLK: {
      const int note = PickNote(At(lParam), scene->currentFrame);
      if (const auto& hooks = TheCamViewHooks(); note >= 0 && hooks.editNote)
        hooks.editNote(scene, hwnd, note);
      return true;
    }
    case WM_RBUTTONDOWN:
      if (d.mouseMode != kCamIdle) {
        // Cancels the drag without starting a zoom. The release that follows finds the idle mode
        // and so opens no menu.
        drag.Cancel(true);
        return true;
      }
      if (hwnd) SetFocus(hwnd);
      d.mouseMode = kCamZoomDrag;
      d.dragMoved = 0;
      d.lastMouse = d.downMouse = At(lParam);
      drag.Capture(true);
      return true;
    case WM_RBUTTONUP: {
      if (d.mouseMode != kCamZoomDrag) return true;
      // Vertical travel of no more than 2 pixels never sets dragMoved, so such a press counts as a
      // click and opens the menu.
      const bool zoomed = d.dragMoved != 0;
      drag.End(true);
      if (!zoomed) {
        HMENU menu = reinterpret_cast<HMENU>(HandleMessage(hwnd, WMU_CAMMENUSTATE, 0, 0));
        POINT at = At(lParam);
        if (menu && hwnd && ClientToScreen(hwnd, &at))
          TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
      }
      return true;
    }
    case WM_MBUTTONDOWN:
      if (d.mouseMode != kCamIdle) return true;
      if (hwnd) SetFocus(hwnd);
      if (wParam & MK_CONTROL) {
        d.mouseMode = kCamTimeScrub;
        TimeScrub::Begin(this, scene, hwnd, ObjRef{objRow}, wParam, lParam, nullptr);
        // Capture is not called on this path, so the owner is set by hand; Escape and a lost
        // capture compare d.view with the window before they cancel.
        d.view = hwnd;
      } else {
        d.mouseMode = kCamPan;
        d.downPan[0] = panX;
        d.downPan[1] = panY;
        d.lastMouse = At(lParam);
        drag.Capture(false);
      }
      return true;
    case WM_MBUTTONUP:
      if (d.mouseMode == kCamTimeScrub) {
        TimeScrub::End(this);
        drag.End(true);
      } else if (d.mouseMode == kCamPan) {
        drag.End(true);
      }
      return true;
    default:
      return false;
  }
}

namespace {

// The read-out's parts around the selection: the image and normalised
// coordinates under (x, y) before it, the Z-drop lock after it.
void CamMouseStatusParts(CamView* view, int x, int y, Str* before, const char** after) {
  // A scale of zero shows 0 instead of dividing by it.
  const double ex = view->scaleX != 0 ? (x - view->panX) / view->scaleX : 0;
  const double ey = view->scaleY != 0 ? (y - view->panY) / view->scaleY : 0;
  double ndc[2];
  view->ClientToNDC(x, y, ndc);
  before->Printf("X: %10.1lf\tY: %10.1lf\tU: %10.4lf\tV: %10.4lf\t", ex, ey, ndc[0], ndc[1]);
  *after = view->scene->ui.zdropLock ? "   ZDROP-LOCK" : "";
}

}  // namespace

void CamMouseStatusText(CamView* view, int x, int y, Str* out) {
  Str before;
  const char* after = "";
  CamMouseStatusParts(view, x, y, &before, &after);
  PointerStatusText(view->scene, before.Text(), after, out);
}

void ShowCamMouseStatus(CamView* view, int x, int y) {
  Str before;
  const char* after = "";
  CamMouseStatusParts(view, x, y, &before, &after);
  ShowPointerStatus(view->scene, before.Text(), after);
}

bool CamPixelStatusText(ImgBuffer* frame, double px, double py, Str* out) {
  // Pixel n covers positions n to n + 1, so half a pixel is taken off before rounding: 10.2 and
  // 10.9 both give pixel 10.
  const int x = static_cast<int>(std::lround(px - 0.5)), y = static_cast<int>(std::lround(py - 0.5));
  if (x < 0 || y < 0 || x >= frame->Wid() || y >= frame->Hei()) return false;
  uint16_t wide[4] = {0, 0, 0, 0};
  float rgb[3] = {0, 0, 0};
  frame->GetRow16(x, y, 1, wide);
  frame->GetRowFloat(x, y, 1, rgb);
  ImgLayout layout{};
  void* pixels = nullptr;
  uint8_t* alpha = nullptr;
  frame->GetLayout(&layout, &pixels, &alpha);
  // Scales 16 bits to 8 with rounding, 257 being 65535 / 255: 65535 gives 255 and 32768 gives 128.
  auto eight = [](uint16_t w) { return static_cast<int>((w + 128) / 257); };
  char text[256];
  if (alpha && layout.alphaRowBytes > 0) {
    // The alpha plane has one byte per pixel and its own row length. The cast comes before the
    // product, so the offset is not computed in int.
    const int a = alpha[static_cast<size_t>(y) * layout.alphaRowBytes + x];
    CFormat(text, sizeof text, "X: %d\tY: %d\tRGBA %d, %d, %d, %d\tFLT: %.4lf, %.4lf, %.4lf, %.4lf",
             x, y, eight(wide[0]), eight(wide[1]), eight(wide[2]), a, rgb[0], rgb[1], rgb[2],
             a / 255.0);
  } else {
    CFormat(text, sizeof text, "X: %d\tY: %d\tRGB %d, %d, %d\tFLT: %.4lf, %.4lf, %.4lf", x, y,
             eight(wide[0]), eight(wide[1]), eight(wide[2]), rgb[0], rgb[1], rgb[2]);
  }
  *out = text;
  return true;
}
