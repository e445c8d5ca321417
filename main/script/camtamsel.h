// The camera view's mouse overlay of a script: a script running a detached
// dialog asks the user to click a point, drag a rectangle or click one of
// its graphics groups in a camera view; each pick calls the script's pick
// function, and the pick's end calls its end function.
//
// Points are normalised image coordinates. While a point or rectangle drag
// runs, the camera views' drag mode is kScriptPickDrag. A function that
// replaces or cancels the overlay whose function is running leaves that
// overlay alive until its own call has returned. Main thread only.
#pragma once

#include "camview/cammouseoverlay.h"
#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;
class Tamsel;

constexpr int kScriptPickDrag = 650;

enum ScriptPickKind { kPickCancel = 0, kPickPoint = 1, kPickRectangle = 2, kPickGraphic = 3 };

class TamselCamOverlay : public CamMouseOverlay {
 public:
  // Kind 0 removes this interpreter's active overlay without its end call;
  // kinds 1-3 replace whatever is in the script slot (an active overlay
  // there gets its end call) with a new active overlay.
  static void Install(QilI* scene, HWND dialog, Tamsel* interp, int kind, const char* pickFunction,
                      const char* endFunction);
  // The interpreter's overlay leaves the slot without its end call (its
  // dialog closes).
  static void RemoveForInterpreter(QilI* scene, Tamsel* interp);
  // Calls the pick function (which 0) or the end function (which 1) with the
  // scene and preset store held; the result rounded, 0 when none.
  static int CallScript(TamselCamOverlay* overlay, HWND view, int which);

  ~TamselCamOverlay() override;
  int OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  const char* Name() override { return "TamselCamOverlay"; }

  QilI* scene = nullptr;
  HWND dialog = nullptr;
  int kind = kPickPoint;
  Tamsel* interp = nullptr;
  Str pickFunction;
  Str endFunction;
  Str pickedGroup;
  double first[2] = {0, 0};
  double second[2] = {0, 0};
  int active = 1;
  HCURSOR savedCursor = nullptr;

 private:
  TamselCamOverlay() = default;
  // Pick function, then what its answer asks; 1 (consumed).
  int Pick(HWND wnd);
  void EndFromUser(HWND wnd, UINT msg);
  bool NormalisedMouse(HWND wnd, LPARAM lParam, double out[2]);
  int calls = 0;           // script calls running
  int deletePending = 0;   // left the slot during a call
  friend void DisposeOverlay(CamMouseOverlay* overlay);
};
