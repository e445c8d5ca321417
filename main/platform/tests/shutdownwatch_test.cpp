// logind's PrepareForShutdown, as the system bus would deliver it: the
// session ends once, as on SIGTERM; the end of a shutdown changes nothing.
#include <gtest/gtest.h>

#include "platform/message.h"
#include "platform/tests/wintest.h"

namespace {

using ShutdownWatch = WindowTest;

int EndSessions(HWND w) {
  int n = 0;
  for (const Recorded& r : Log()) n += r.hwnd == w && r.msg == WM_ENDSESSION && r.wParam == 1;
  return n;
}

TEST_F(ShutdownWatch, TheShutdownEndsTheSessionOnce) {
  HWND main = Top(40, 40, 300, 200, WS_OVERLAPPEDWINDOW, "Quillmere");
  Log().clear();
  HandlePrepareForShutdown(0);
  EXPECT_FALSE(SessionEnding());
  EXPECT_EQ(EndSessions(main), 0);
  HandlePrepareForShutdown(1);
  EXPECT_TRUE(SessionEnding());
  EXPECT_EQ(EndSessions(main), 1);
  HandlePrepareForShutdown(1);
  EXPECT_EQ(EndSessions(main), 1) << "told once";
}

}  // namespace
