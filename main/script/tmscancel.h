// A script function run as a long operation: it runs on a worker thread
// while the main thread shows a modal progress window with a message, a bar
// and Cancel. Meanwhile the global "Cancellable" holds the operation's
// object, through which the function reports progress, learns whether the
// user asked to stop, and runs pieces of work on the main thread.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "script/tmsref.h"

constexpr int kCancellableDialog = 242;

class QilCancellableThing : public TmsRef {
public:
  // The argument list of the call (function name first) is the caller's.
  QilCancellableThing(Tamsel* interp, Tab<TmsRef*>* arguments, int line);
  ~QilCancellableThing() override;
  // A copy is detached: no window, no call, the same texts and percentage.
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override;
  const char* TypeName() override { return "QilCancellable"; }
  void Describe(char* buf) override;
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;

  void SetMessage(const char* text);
  double Elapsed() const;

  HWND hCancellable = nullptr;
  double percent = 0;
  double startTime;  // seconds of the operations' clock
  TmsRef* savedGlobal = nullptr;  // held
  Str message;
  Str title;
  Tab<TmsRef*>* arguments;
  TmsRef* result = nullptr;  // held
  int callLine;
  Tab<TmsRef*>* foregroundArguments = nullptr;
  TmsRef* foregroundResult = nullptr;  // held
  int foregroundLine = 0;
  int timerOn = 0;
  double halfLife = 0;
  int barPosition = 0;  // what the progress bar was last given
  HCURSOR previousCursor = nullptr;
};

// Runs the function named by the first argument with the others and returns
// its result (null when none); without a name, the member-call error.
TmsRef* RunCancellableCall(Tamsel* interp, Tab<TmsRef*>& arguments, int line);

// The bar's position for half-life progress: (1 - 2^(-elapsed / half life))
// x 100, truncated.
int HalfLifePercent(double elapsed, double halfLife);

// The clock of the operations, in seconds (tests set their own; null
// restores the monotonic clock).
void SetCancellableClock(double (*seconds)());
double CancellableClockSeconds();
