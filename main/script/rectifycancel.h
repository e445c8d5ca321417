// Grid rectification's progress and cancel through a script's cancellable
// object: the bar of its progress window, its message, and the script's
// cancel request.
#pragma once

#include "lens/rectifygrid.h"

class QilCancellableThing;

class CancellableRectifyProgress : public RectifyCancel {
public:
  // The object is the caller's and outlives the run; null never cancels.
  explicit CancellableRectifyProgress(QilCancellableThing* op) : op(op) {}
  bool Cancelled() override;
  void SetStatus(const char* text) override;
  void SetProgress(int barPosition) override;

private:
  QilCancellableThing* op;
};
