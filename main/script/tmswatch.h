// The watch over a script run on the main thread (from a menu, a key, a
// tool bar or a start file): a script that runs on past two seconds shows
// the progress window of the cancellable calls, which keeps answering while
// the script runs, and its Cancel ends the script with a run-time error at
// its next loop pass. The scene stays as the script left it. Main thread
// only: loops on a cancellable call's worker are not watched.
#pragma once

#include "core/base/win32.h"
#include "script/tamsel.h"

constexpr double kScriptWatchSeconds = 2;
// Loop passes between two looks at the clock.
constexpr int kScriptWatchPasses = 1024;

class ScriptWatch {
 public:
  // Watches the interpreter's run until destroyed; `title` names the window.
  ScriptWatch(Tamsel* interp, const char* title);
  ~ScriptWatch();
  ScriptWatch(const ScriptWatch&) = delete;
  ScriptWatch& operator=(const ScriptWatch&) = delete;

  // A look at the clock: shows the window once the run has passed its two
  // seconds, serves the events waiting (at most every 50 ms), and after a
  // Cancel closes the window and reports the error at `line`: true then.
  bool Check(int line);
  // The Cancel of the window.
  void Cancel() { cancelled = true; }
  HWND Window() const { return window; }

 private:
  void Show();
  void Close();

  Tamsel* interp;
  char title[256];
  double start, lastServed = 0;
  HWND window = nullptr;
  HWND owner = nullptr;  // disabled while the window shows
  bool cancelled = false;
};

// In every loop pass: a countdown until the next look at the clock.
inline bool TmsWatchTick(Tamsel* interp, int line) {
  return interp->watch && --interp->watchCountdown <= 0 && interp->watch->Check(line);
}
