// Grid rectification reports to a script's cancellable object: the bar and
// the message land on the object, and the script's cancel request stops it.
#include "script/rectifycancel.h"

#include <gtest/gtest.h>

#include "script/tamsel.h"
#include "script/tmscancel.h"

namespace {

TEST(RectifyCancellable, ProgressMessageAndCancelGoThroughTheObject) {
  Tamsel interp(nullptr, 1);
  auto* op = new QilCancellableThing(&interp, nullptr, 0);
  op->AddRef();
  CancellableRectifyProgress progress(op);
  EXPECT_FALSE(progress.Cancelled());
  progress.SetProgress(37);
  progress.SetStatus("Undistort map: 3/8");
  EXPECT_EQ(op->barPosition, 37);
  EXPECT_EQ(op->percent, 37);
  EXPECT_STREQ(op->message.Text(), "Undistort map: 3/8");
  interp.cancelRequested = 1;
  EXPECT_TRUE(progress.Cancelled());
  op->Release();
  CancellableRectifyProgress none(nullptr);
  EXPECT_FALSE(none.Cancelled());
  none.SetProgress(5);
}

}  // namespace
