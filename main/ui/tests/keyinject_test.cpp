// A key press that comes from the X server, as a user's does, reaches its
// action through the key map.
#include <gtest/gtest.h>

#include "platform/message.h"
#include "platform/tests/xinput.h"
#include "platform/view.h"
#include "ui/tests/actiontest.h"

namespace {

class KeyInject : public ActionTest {};

bool KeyMapFilter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
  return msg == WM_KEYDOWN && HandleShortcutKey(&TheKeyMgr, hwnd, static_cast<int>(wParam)) != 0;
}

TEST_F(KeyInject, ControlSFromTheServerIsTheSaveCommand) {
  SetMessagePreFilter(KeyMapFilter);
  ShowWindow(main, SW_SHOW);
  Pump(50);
  const bool pressed = FakeKey(main, 0x73 /* s */, true);
  const bool arrived = pressed && RunUntil([&] { return Commands(main) == "40003"; });
  SetMessagePreFilter(nullptr);
  ASSERT_TRUE(pressed) << "no XTest";
  EXPECT_TRUE(arrived) << "commands: " << Commands(main);
}

}  // namespace
