/*
 * Shows the engine's queued trace lines in a list box. Opening the window attaches the console's
 * stream to it, each kMsgDrainList moves the waiting entries into the list, and destruction
 * detaches the stream again. All of this shares one static ConsoleState, whose window handle also
 * serves as the mark that a console is open.
 */
#include "assistant/shell/consolewindow.h"

#include "assistant/shell/chatstream.h"
#include "assistant/shell/gluewin.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "ui/prefcolors.h"

namespace {

struct ConsoleState {
  HWND window = nullptr;
  GlueWin list;
  int lines = 0;
  POINT kept{0, 0};  // the last top-left, kept from one opening to the next
};

ConsoleState& TheState() {
  static ConsoleState state;
  return state;
}

void Drain(HWND window) {
  ConsoleState& s = TheState();
  HWND list = GetDlgItem(window, kOutputList);
  int scroll = 0;
  ChatStream::Entry* chain = TheConsoleList()->TakeAll(&scroll);
  while (chain) {
    ChatStream::Entry* e = chain;
    // The link is read before the entry is deleted. This function owns the chain it took, so every
    // entry is freed, even one of another kind or when the list control is missing.
    chain = e->next;
    if (e->kind == kChatLine && list) {
      SendMessage(list, LB_ADDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(e->text ? e->text : ""));
      // At the limit the new row goes in first and row 0 goes out, so lines stays at 10,000.
      if (s.lines >= kConsoleMaxLines) SendMessage(list, LB_DELETESTRING, 0, 0);
      else ++s.lines;
    }
    delete e;
  }
  if (list && scroll) ScrollListToEnd(list);
}

void KeepPosition(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  TheState().kept = POINT{r.left, r.top};
}

}  // namespace

void ScrollListToEnd(HWND list) {
  // On an empty list this asks for row 0 - 1 = -1, which selects nothing.
  SendMessage(list, LB_SETCURSEL, SendMessage(list, LB_GETCOUNT, 0, 0) - 1, 0);
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

INT_PTR RCLConsole_DlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  ConsoleState& s = TheState();
  INT_PTR answer = 0;
  if (msg != WM_INITDIALOG && HandlePrefColourMessage(window, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_INITDIALOG: {
      AdjustDialogOnOpen(window, kConsoleTemplate);
      // A kept position of 0,0 stands for none yet, so the dialog stays where it was put on
      // opening. Otherwise only the position changes, not the size.
      if (s.kept.x != 0 || s.kept.y != 0) {
        RECT r{};
        GetWindowRect(window, &r);
        MoveWindow(window, s.kept.x, s.kept.y, r.right - r.left, r.bottom - r.top, TRUE);
      }
      SetWindowText(window, "Console Window");
      s.list.Capture(window, kOutputList, kGlueBottom | kGlueRight);
      ShowWindow(window, SW_SHOW);
      s.lines = 0;
      s.window = window;
      // Attached last, when the list, the count and the handle are ready for a first drain.
      TheConsoleList()->Attach(window);
      return 0;
    }
    case WM_SIZE:
      s.list.Track(window);
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return 0;
    case kMsgDrainList:
      if (reinterpret_cast<ChatStream*>(lParam) == TheConsoleList()) Drain(window);
      return 0;
    case WM_ENDSESSION:
      // The session's end reaches one of the assistant's windows, this one
      // when it was the last opened: the loop stops either way.
      if (wParam) PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // DestroyWindow runs the WM_DESTROY case below before it returns, so the stream is already
      // detached by the next line.
      DestroyWindow(window);
      s.window = nullptr;
      return 0;
    case WM_DESTROY:
      // Detached first, so printing stops before anything else goes.
      TheConsoleList()->Detach();
      KeepPosition(window);
      s.window = nullptr;
      return 0;
  }
  return 0;
}

HWND OpenConsoleWindow() {
  // WM_INITDIALOG runs inside this call and records the handle, which is why the result is read
  // from the state afterwards; it stays null if creation fails.
  if (!TheState().window) CreateDialogParam(nullptr, kConsoleTemplate, nullptr, RCLConsole_DlgProc, 0);
  return TheState().window;
}

HWND TheConsoleWindow() { return TheState().window; }
