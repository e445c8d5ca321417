// A key press that comes from the X server, as a user's does, reaches its
// action through the key map.
#include <gtest/gtest.h>

#include <string>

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

// On a German layout Z and Y trade places: a shortcut is the key whose
// symbol it names (Ctrl+Z the key marked Z), as the menus show it, never
// the key at the US layout's place of that letter.
TEST_F(KeyInject, ShortcutsFollowTheKeysSymbolOnAGermanLayout) {
  SetMessagePreFilter(KeyMapFilter);
  ShowWindow(main, SW_SHOW);
  Pump(50);
  const bool german = UseKeyboardLayout("de", 'z');
  const struct {
    unsigned long keysym;
    bool shift;
    const char* commands;
  } cases[] = {
      {'z', false, "40008"},  // Undo
      {'z', true, "40009"},   // Redo
      {'y', false, ""},       // the key at the US Z's place: nothing
      {'s', false, "40003"},  // Save, where it always was
  };
  for (const auto& c : cases) {
    if (!german) break;
    SCOPED_TRACE(std::string(1, static_cast<char>(c.keysym)) + (c.shift ? " with Shift" : ""));
    Log().clear();
    if (c.shift) FakeKeyTransition(kKeysymShiftL, true);
    const bool pressed = FakeKey(main, c.keysym, true);
    if (c.shift) FakeKeyTransition(kKeysymShiftL, false);
    ASSERT_TRUE(pressed) << "no XTest";
    // A plain Save after the key: once it has come, the key has been handled.
    ASSERT_TRUE(FakeKey(main, 's', true));
    const std::string want = std::string(c.commands) + (*c.commands ? " " : "") + "40003";
    RunUntil([&] { return Commands(main).size() >= want.size(); });
    EXPECT_EQ(Commands(main), want);
  }
  const bool us = UseKeyboardLayout("us", 'z');
  SetMessagePreFilter(nullptr);
  ASSERT_TRUE(german) << "setxkbmap could not set the German layout";
  EXPECT_TRUE(us);
}

}  // namespace
