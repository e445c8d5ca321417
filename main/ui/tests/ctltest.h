// Shared fixture of the control tests: a recording parent window and the
// notifications it received.
#pragma once

#include <vector>

#include "platform/controls.h"
#include "platform/tests/wintest.h"

// Gives control tests a parent window and turns the WM_COMMAND messages logged for it into plain
// records. A test makes its controls through the fixture, acts on them, and compares what the
// parent received, in log order.
struct Note {
  int id;
  int code;
  HWND from;
};

inline std::vector<Note> NotesTo(HWND parent) {
  std::vector<Note> out;
  for (const Recorded& r : Log()) {
    if (r.hwnd == parent && r.msg == WM_COMMAND) {
      // WM_COMMAND carries the control id in the low word of wParam, the notification code in the
      // high word and the control's handle in lParam.
      out.push_back({LOWORD(r.wParam), HIWORD(r.wParam), reinterpret_cast<HWND>(r.lParam)});
    }
  }
  return out;
}

class ControlTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    parent = Top(100, 100, 400, 300, WS_OVERLAPPEDWINDOW, "controls");
  }
  HWND Control(const char* cls, const char* text, DWORD style, int id, int x = 10, int y = 10,
               int w = 150, int h = 20) {
    return Make(CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                               nullptr));
  }
  std::vector<Note> Notes() { return NotesTo(parent); }
  HWND parent = nullptr;
};
