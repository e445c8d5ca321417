// The time scrub shared by every view that lets the user change the current
// frame by dragging sideways (by convention Control with the middle button).
// The base does the drag: speed by modifier, clamping to the shot, the status
// text, the hidden cursor and its return; the view says how its frame is read
// and written and how it is redrawn. Main thread only.
#pragma once

#include "core/base/win32.h"
#include "scene/objaxs.h"

class QilI;

class TimeScrub {
public:
  virtual int GetFrame() = 0;
  virtual void SetFrame(int frame) = 0;
  virtual void Refresh() = 0;

  // `point` is packed like a mouse message's lParam; `keyFlags` like its
  // wParam (Shift 4, Control 8).
  static void Begin(TimeScrub* scrub, QilI* scene, HWND window, ObjRef object, WPARAM keyFlags,
                    LPARAM point, void* clientData);
  static void Drag(TimeScrub* scrub, WPARAM keyFlags, LPARAM point);
  // Leaves the frame where the drag took it.
  static void End(TimeScrub* scrub);
  // Goes back to the frame at the start of the last speed segment.
  static void Cancel(TimeScrub* scrub, WPARAM keyFlags, LPARAM point);

  QilI* scene = nullptr;
  HWND window = nullptr;  // null while no scrub runs
  ObjRef object{0};
  int shot = 0;
  void* clientData = nullptr;
  int frameOffset = 0;  // added to frame indexes where they are shown
  int firstFrame = 0, lastFrame = 0;
  int keyState = 0;  // the Shift and Control bits of the current speed segment
  int startFrame = 0;
  POINT reference{0, 0};
  POINT press{0, 0};

protected:
  ~TimeScrub() = default;
};

// The time bar's scrub: the scene's current frame.
class TimeBarTimeScrub : public TimeScrub {
public:
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;
};

// Lets a drag go on past the screen edge (preference 20): a cursor within 24
// pixels of an edge of its display jumps to the other side, and the given
// references move by the same amount. `point` is in the window's client
// coordinates, packed like an lParam. 0 nothing wrapped, 1 x, 2 y, 3 both.
int WrapCursorAtScreenEdge(HWND window, int flags, LPARAM point, int* xRef, int* yRef);
