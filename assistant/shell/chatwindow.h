// The chat window: the output list on top, the input line and Send below.
// The typed text goes to the engine as an event; the engine's answers and
// requests come back on the chat list and are carried out here, on the
// main thread. The window also keeps the engine's six-second tick, tells a
// connected main program where it stands and turns its close box into an
// "exit" for the engine.
#pragma once

#include <string>
#include <vector>

#include "assistant/shell/gluewin.h"
#include "core/base/str.h"
#include "core/base/win32.h"

class RCLWorld;

constexpr int kChatTemplate = 101;
constexpr int kSendButton = 1;
constexpr int kInputLine = 1001;

// Private messages of the chat window.
constexpr UINT kMsgWriteList = 1070;    // wParam 1: the console's list; lParam: the path
constexpr UINT kMsgOpenConsole = 1071;
constexpr UINT kMsgQueueStartup = 3755;

// Timers of the chat window.
constexpr UINT kTimerTick = 42;
constexpr UINT kTimerSpeech = 128;
constexpr UINT kTimerEngage = 129;

struct ChatWindowState {
  explicit ChatWindowState(RCLWorld* w) : world(w) {}
  GlueWin glue[3];  // the output list, the input line, Send
  RCLWorld* world;
  // The lines of the output list as they were said; the list shows them
  // broken into rows of the width it had, rowWidth pixels.
  std::vector<std::string> lines;
  int rowWidth = 0;
  // The input line holds a sentence given back (or one being sent) that
  // the next typing key replaces. Kept here, not in the line's selection:
  // that selection is the X PRIMARY one, which any other program's
  // selecting takes away.
  bool inputReplaced = false;
};

INT_PTR RCLChat_DlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ChatInputFilter(HWND input, UINT msg, WPARAM wParam, LPARAM lParam);
// The input line's text shown selected whole, for the next typing key to
// replace it.
void OfferInputForReplacing(ChatWindowState* state, HWND input);
// The answers list's and Send's subclass procedure: each claims Escape as
// the input line does, so that Escape ends nothing wherever the keyboard
// is in the chat (the dialog would take it for the close box), and moves
// the keyboard on at Tab and back at Shift+Tab as the input line does.
LRESULT ChatEscapeFilter(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);
void SubmitChatInput(ChatWindowState* state, HWND window);
// size type: SIZE_* of WM_SIZE, or -1 from WM_MOVE.
void NoteChatPlacement(ChatWindowState* state, HWND window, int sizeType);
// Carries out a kind-11 request "left,top,right,bottom,state"; a text that
// is not five integers changes nothing.
void PlaceChatWindow(HWND window, const char* text);
// Writes the lines of an output list to a file of the user's alone (mode
// 0600; a symbolic link is not followed); false when it cannot be opened.
bool WriteListToFile(HWND list, const char* path);
// The same for lines, one a line.
bool WriteLinesToFile(const std::vector<std::string>& lines, const char* path);

// Creates the chat window for the world (the world's engine thread starts
// there); the window, null without its template.
HWND OpenChatWindow(RCLWorld* world);
// The chat window while it exists, else null.
HWND TheChatWindow();
// Reads a window's text (id 0 or less: the window's own).
void GetWindowRString(HWND window, int id, Str& out);
