#include "ui/timescrub.h"

#include <cmath>
#include <cstdio>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kModifierBits = MK_SHIFT | MK_CONTROL;
constexpr int kEdgeMargin = 24;

POINT Unpack(LPARAM point) { return POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)}; }

void ShowFrameStatus(const char* format, int shown) {
  char text[64];
  CFormat(text, sizeof text, format, shown);
  ErrorLog::ShowStatus(TheErrorLog, text);
}

// Puts the cursor back where the button went down and shows it again.
void ReturnCursor(TimeScrub* scrub) {
  POINT p = scrub->press;
  ClientToScreen(scrub->window, &p);
  SetCursorPos(p.x, p.y);
  ShowCursor(TRUE);
}

void Finish(TimeScrub* scrub) {
  scrub->window = nullptr;
  scrub->clientData = nullptr;
}

}  // namespace

void TimeScrub::Begin(TimeScrub* scrub, QilI* scene, HWND window, ObjRef object, WPARAM keyFlags,
                      LPARAM point, void* clientData) {
  scrub->scene = scene;
  scrub->window = window;
  scrub->object = object;
  scrub->clientData = clientData;
  scrub->shot = scene->GetInt(A_OBJ, object.row, ObjF::Shot);
  scrub->frameOffset = scene->GetShotFrameUIOffset(scrub->shot);
  scrub->firstFrame = scene->GetInt(A_SHOT, scrub->shot, ShotF::Start);
  scrub->lastFrame = scene->GetInt(A_SHOT, scrub->shot, ShotF::Stop);
  scrub->keyState = static_cast<int>(keyFlags) & kModifierBits;
  scrub->reference = scrub->press = Unpack(point);
  scrub->startFrame = scrub->GetFrame();
  SetCapture(window);
  ShowCursor(FALSE);
}

void TimeScrub::Drag(TimeScrub* scrub, WPARAM keyFlags, LPARAM point) {
  POINT p = Unpack(point);
  const int keys = static_cast<int>(keyFlags) & kModifierBits;
  int base = scrub->startFrame;
  if (keys != scrub->keyState) {
    // A new speed segment from here, so a change of modifier never jumps.
    scrub->reference.x = p.x;
    base = scrub->GetFrame();
    scrub->startFrame = base;
    scrub->keyState = keys;
  }
  const double speed = (keys & MK_SHIFT) ? 0.5 : (keys & MK_CONTROL) ? 0.02 : 0.1;
  // The position comes from the reference point, not from the last move, so
  // going back from a clamped end moves the frame at once.
  int frame = base + static_cast<int>(std::nearbyint(speed * (p.x - scrub->reference.x)));
  if (frame <= scrub->firstFrame) frame = scrub->firstFrame;
  if (frame >= scrub->lastFrame) frame = scrub->lastFrame;
  ShowFrameStatus("Scrub to Frame %d", frame + scrub->frameOffset);
  scrub->SetFrame(frame);
  int refX = scrub->reference.x, refY = scrub->reference.y;
  WrapCursorAtScreenEdge(scrub->window, 0, point, &refX, &refY);
  scrub->reference.x = refX;
  scrub->reference.y = refY;
  scrub->Refresh();
}

void TimeScrub::End(TimeScrub* scrub) {
  ReleaseCapture();
  if (scrub->window) ReturnCursor(scrub);
  Finish(scrub);
}

void TimeScrub::Cancel(TimeScrub* scrub, WPARAM, LPARAM) {
  ReleaseCapture();
  if (scrub->window) {
    ReturnCursor(scrub);
    ShowFrameStatus("Back to Frame %d", scrub->startFrame + scrub->frameOffset);
    scrub->SetFrame(scrub->startFrame);
    scrub->Refresh();
  }
  Finish(scrub);
}

int TimeBarTimeScrub::GetFrame() { return scene->currentFrame; }
void TimeBarTimeScrub::SetFrame(int frame) { SetCurrentFrame(scene, frame); }
void TimeBarTimeScrub::Refresh() { UpdateAllViews(scene, 0); }

int WrapCursorAtScreenEdge(HWND window, int, LPARAM point, int* xRef, int* yRef) {
  if (PrefInt(kPrefWrapCursor) == 0) return 0;
  POINT p = Unpack(point);
  ClientToScreen(window, &p);
  RECT display;
  GetDisplayBoundsAtPoint(static_cast<uint32_t>(p.x) | (static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32),
                          &display);
  int result = 2;
  bool xWrapped = false;
  if (xRef) {
    const int d = (display.right - display.left) - 2 * kEdgeMargin;
    if (p.x < display.left + kEdgeMargin) {
      p.x += d;
      *xRef += d;
      xWrapped = true;
    } else if (p.x > display.right - kEdgeMargin) {
      p.x -= d;
      *xRef -= d;
      xWrapped = true;
    }
    if (xWrapped) result = 3;
  }
  if (yRef) {
    const int d = (display.bottom - display.top) - 2 * kEdgeMargin;
    int dy = 0;
    if (p.y < display.top + kEdgeMargin) dy = d;
    else if (p.y > display.bottom - kEdgeMargin) dy = -d;
    if (dy) {
      p.y += dy;
      *yRef += dy;
      SetCursorPos(p.x, p.y);
      return result;
    }
  }
  if (xWrapped) {
    SetCursorPos(p.x, p.y);
    return 1;
  }
  return 0;
}
