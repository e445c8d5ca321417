// The camera view's script mouse overlay: see the header.
#include "script/camtamsel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camview/camview.h"
#include "camview/overlaypoints.h"
#include "mesh/data/gmcache.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/camdrag.h"
#include "scene/qili.h"
#include "script/listthing.h"
#include "script/geomthings.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "ui/appcursor.h"
#include "ui/viewrefresh.h"

namespace {

// Used for a point pick; a rectangle pick hides the cursor instead.
constexpr int kPickCursor = 100;
// The main window's title update (WMU_UPDATETITLE of its window procedure).
constexpr UINT kUpdateMainTitle = 3873;

// The name comparison stands in for a type check before the cast, so no other overlay class may
// return this name.
TamselCamOverlay* AsScriptOverlay(CamMouseOverlay* o) {
  if (!o || std::strcmp(o->Name(), "TamselCamOverlay") != 0) return nullptr;
  return static_cast<TamselCamOverlay*>(o);
}

// Takes any two opposite corners, so the drag may run in any direction, and lists the four corners
// in order round the rectangle.
void SetLassoRect(QilI* s, const double a[2], const double b[2]) {
  Tab<Point>& lasso = s->camDrag.lassoPts;
  const double x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]);
  const double y0 = std::min(a[1], b[1]), y1 = std::max(a[1], b[1]);
  lasso.Clear();
  lasso.Add(Point{x0, y0});
  lasso.Add(Point{x1, y0});
  lasso.Add(Point{x1, y1});
  lasso.Add(Point{x0, y1});
}

// A number rounded to the nearest integer; 0 for nothing or any other value.
int Rounded(TmsRef* v) {
  if (!v || v->Kind() != kTmsNumber) return 0;
  // The range test comes before lround because long has 32 bits on Windows. Halves round away from
  // zero, so 2.5 gives 3.
  const double x = v->ToDouble();
  return std::isfinite(x) && std::fabs(x) < 2147483647.0 ? static_cast<int>(std::lround(x)) : 0;
}

// The list's element under the key, or null.
TmsRef* Named(ListThing* list, const char* key) {
  const int i = list->FindKey(key);
  return i >= 0 ? list->ElementAt(i) : nullptr;
}

TmsRef* NewPoint(Tamsel* in, double x, double y) {
  const double uv[2] = {x, y};
  return NewPointThing(in, uv, 0);
}

}  // namespace

// Deletes an overlay, or, while its own script call runs, marks it for
// deletion when that call has returned. It has already left the slot.
void DisposeOverlay(CamMouseOverlay* o) {
  TamselCamOverlay* t = AsScriptOverlay(o);
  // A member function of the object is still on the stack then, so deleting it here would leave
  // that function with freed memory. Pick sees the mark and deletes.
  if (t && t->calls > 0) {
    t->deletePending = 1;
    return;
  }
  delete o;
}

// Puts a new overlay in the scene's one slot, from where OnMouse leads to Pick or EndFromUser and
// both to CallScript. The cancel kind only removes this interpreter's overlay.
void TamselCamOverlay::Install(QilI* s, HWND dialog, Tamsel* interp, int kind,
                               const char* pickFunction, const char* endFunction) {
  if (kind == kPickCancel) {
    RemoveForInterpreter(s, interp);
    return;
  }
  auto* o = new TamselCamOverlay;
  o->scene = s;
  o->dialog = dialog;
  o->kind = kind;
  o->interp = interp;
  o->pickFunction.Set(pickFunction);
  o->endFunction.Set(endFunction);
  // The one in the slot ends first (its destructor calls its end function).
  if (CamMouseOverlay* old = TakeScriptCamOverlay(s)) DisposeOverlay(old);
  SetScriptCamOverlay(s, o);
}

void TamselCamOverlay::RemoveForInterpreter(QilI* s, Tamsel* interp) {
  TamselCamOverlay* t = AsScriptOverlay(s->scriptOverlay);
  // An overlay set by another interpreter stays in place.
  if (!t || t->interp != interp || !t->active) return;
  // Cleared before disposal so that the destructor does not call the end function: a cancel ends
  // silently, a replacement does not.
  t->active = 0;
  TakeScriptCamOverlay(s);
  DisposeOverlay(t);
}

TamselCamOverlay::~TamselCamOverlay() {
  // An overlay that has been cancelled, has finished, or has already run its end function is
  // inactive by now, so that function is not called a second time.
  if (!active || silenced) return;
  CallScript(this, nullptr, 1);
  if (scene->mainWindow) PostMessage(scene->mainWindow, WMU_DEFERREDREFRESH, 0, 0);
}

// Runs the pick function (which = 0) or the end function (1) and returns its rounded answer. A
// missing function returns 0, which makes Pick remove the overlay.
int TamselCamOverlay::CallScript(TamselCamOverlay* o, HWND view, int which) {
  QilI* s = o->scene;
  Tamsel* in = o->interp;
  const Str& name = which ? o->endFunction : o->pickFunction;
  TmsRef* function = in->GetGlobal(name.Text());
  // An empty variable; a built-in function is an object defined directly.
  if (std::strcmp(function->TypeName(), "Container") == 0 && !function->Evaluate()) {
    in->ExecError("Camera view's mouse overlay function is undefined", 0);
    return 0;
  }
  // A call after a failed one runs again.
  in->errorCount = 0;
  if (in->frameVar) in->frameVar->Assign(NewDoubleThing(in, 0, s->currentFrame));

  Tab<TmsRef*> args;  // held
  auto add = [&args](TmsRef* v) { args.Add(v ? v->AddRef() : nullptr); };
  if (which == 1) {
    // The end function gets no arguments. Clearing the flag before the call keeps the destructor,
    // or a cancel made by the function itself, from ending the overlay again.
    o->active = 0;
  } else {
    CamView* cv = nullptr;
    add(view && IsCamViewWindow(view, &cv) && cv ? new QilShotThing(in, 0, cv->shotRow) : nullptr);
    if (o->kind == kPickPoint) {
      add(NewPoint(in, o->first[0], o->first[1]));
    } else if (o->kind == kPickRectangle) {
      // The smaller corner comes first whatever the drag direction: from (0.5, -0.2) to (0.1, 0.3)
      // the script gets (0.1, -0.2) and (0.5, 0.3).
      add(NewPoint(in, std::min(o->first[0], o->second[0]), std::min(o->first[1], o->second[1])));
      add(NewPoint(in, std::max(o->first[0], o->second[0]), std::max(o->first[1], o->second[1])));
    } else {
      add(NewStringThing(in, o->pickedGroup.Text(), 0));
    }
  }

  // A hold is opened only where none is open, and only those opened here are accepted below;
  // otherwise the script's changes join the hold already running.
  const bool openedScene = s->holding == 0;
  if (openedScene) s->Begin(QM_BEGIN_TAG);
  const bool openedStore = TheWFPStore && TheWFPStore->holding == 0;
  if (openedStore) TheWFPStore->Begin(WFP_BEGIN_TAG);
  Str label;
  label.Printf("%s::%s", in->scriptName.Text(), name.Text());

  // The script may replace or cancel this overlay while it runs; the count makes DisposeOverlay
  // postpone the deletion until the call is back.
  ++o->calls;
  TmsHold answer(function->Call(name.Text(), args, 0));
  --o->calls;

  TmsRef* value = answer.get();
  int cancel = 0;
  // A list answer may carry "rv" for the result, "accept" for the undo label in place of
  // "script::function", and "cancel" to drop the changes. A list without "rv" counts as 0. The
  // elements stay alive because answer holds the list.
  if (value && std::strcmp(value->TypeName(), "List") == 0) {
    auto* list = static_cast<ListThing*>(value);
    if (TmsRef* accept = Named(list, "accept"); accept && accept->Kind() == kTmsString) accept->ToStr(label);
    TmsRef* rv = Named(list, "rv");
    if (TmsRef* c = Named(list, "cancel")) cancel = Rounded(c->Evaluate());
    value = rv ? rv->Evaluate() : nullptr;
  }
  const int result = Rounded(value);
  if (cancel && !(openedScene && openedStore)) {
    // Undoing needs both holds to be this call's own; a hold already open
    // before the call belongs to someone else and stays.
    in->ExecError("Camera view's mouse overlay function cannot cancel: changes were already held", 0);
    cancel = 0;
  }
  if (cancel) {
    s->Cancel();
    TheWFPrefs->Cancel();
  } else {
    if (openedScene) s->Accept(label.Text());
    if (openedStore) TheWFPStore->Accept(label.Text());
  }
  // Balances the AddRef made by add; null arguments were stored as null.
  for (int i = 0; i < args.Count(); ++i)
    if (args[i]) args[i]->Release();
  FlushMeshGLCaches();
  UpdateAllViews(s, 0);
  if (s->mainWindow) SendMessage(s->mainWindow, kUpdateMainTitle, 0, 0);
  return result;
}

bool TamselCamOverlay::NormalisedMouse(HWND wnd, LPARAM lParam, double out[2]) {
  // Set first, so that callers who ignore the result still read defined values.
  out[0] = out[1] = 0;
  CamView* cv = nullptr;
  if (!IsCamViewWindow(wnd, &cv) || !cv) return false;
  // Coordinates are signed: with the mouse captured, a position left of the window arrives as
  // 65531 and must be read as -5.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  cv->ClientToNDC(x, y, out);
  return true;
}

int TamselCamOverlay::Pick(HWND wnd) {
  // Copied because the object may be deleted before the last refresh.
  QilI* s = scene;
  const int result = CallScript(this, wnd, 0);
  if (deletePending) {
    delete this;  // replaced or cancelled during its own call
  } else if (result == 0) {
    // The script ended the pick itself by answering 0, so the end function is not called. Any
    // other answer keeps the overlay for the next pick.
    active = 0;
    if (s->scriptOverlay == this) TakeScriptCamOverlay(s);
    delete this;
  }
  UpdateAllViews(s, 0);
  return 1;
}

void TamselCamOverlay::EndFromUser(HWND wnd, UINT msg) {
  QilI* s = scene;
  // Must precede ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the mode at 0,
  // OnMouse ignores that message instead of ending the overlay twice.
  s->camDrag.mouseMode = 0;
  UpdateAllViews(s, 0);
  // On WM_CAPTURECHANGED the capture has already gone, so there is nothing to release.
  if (msg == WM_RBUTTONDOWN) ReleaseCapture();
  if (kind == kPickPoint) {
    SetCursor(savedCursor);
  } else if (kind == kPickRectangle) {
    s->camDrag.lassoPts.Clear();
    ShowCursor(TRUE);
  }
  CallScript(this, wnd, 1);
  // The end function may have installed another overlay, which must stay in the slot.
  if (s->scriptOverlay == this) TakeScriptCamOverlay(s);
  delete this;
  UpdateAllViews(s, 0);
}

// Returns 1 for a message it takes and 0 for the rest. A drag runs from button down to button up
// with mouseMode at kScriptPickDrag; the right button or a lost capture breaks it off.
int TamselCamOverlay::OnMouse(HWND wnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg < WM_MOUSEMOVE || msg > WM_CAPTURECHANGED) return 0;
  int& mode = scene->camDrag.mouseMode;
  double pos[2];
  switch (msg) {
    case WM_MOUSEMOVE:
      if (mode != kScriptPickDrag) return 0;
      if (kind == kPickRectangle && NormalisedMouse(wnd, lParam, pos)) {
        second[0] = pos[0], second[1] = pos[1];
        SetLassoRect(scene, first, second);
        UpdateAllViews(scene, 0);
      }
      return 1;
    case WM_LBUTTONDOWN:
      if (mode != 0) return 0;
      // A graphic is picked on the press itself, without capture or drag. A press that hits
      // nothing is still taken, and the overlay waits for the next.
      if (kind == kPickGraphic) {
        CamView* cv = nullptr;
        if (!IsCamViewWindow(wnd, &cv) || !cv) return 1;
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        int g = PickOverlaySegment(cv, pt);
        if (g < 0) return 1;
        pickedGroup.Set(scene->overlayPoints->At(g)->name.Text());
        return Pick(wnd);
      }
      SetCapture(wnd);
      mode = kScriptPickDrag;
      NormalisedMouse(wnd, lParam, pos);
      // Both corners start at the press, so a click without movement gives a rectangle of no size.
      first[0] = second[0] = pos[0], first[1] = second[1] = pos[1];
      if (kind == kPickRectangle) ShowCursor(FALSE);
      else savedCursor = SetCursor(GetAppCursor(kPickCursor));
      UpdateAllViews(scene, 0);
      return 1;
    case WM_LBUTTONUP:
      if (mode != kScriptPickDrag) return 0;
      // Reset before the capture is released, so the WM_CAPTURECHANGED that follows does not count
      // as an abort.
      mode = 0;
      ReleaseCapture();
      NormalisedMouse(wnd, lParam, pos);
      if (kind == kPickPoint) {
        first[0] = pos[0], first[1] = pos[1];  // where the button is released
      } else {
        scene->camDrag.lassoPts.Clear();
        ShowCursor(TRUE);
        second[0] = pos[0], second[1] = pos[1];
      }
      // Pick may delete this object, so no member may be used after it.
      return Pick(wnd);
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      if (mode != kScriptPickDrag) return 0;
      EndFromUser(wnd, msg);
      return 1;
    default:
      return 0;
  }
}
