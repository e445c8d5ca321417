// ChatStream: how any thread of the assistant hands work to a window. A
// list of {kind, text} entries under its own mutex; the first entry of a
// batch wakes the owner with one posted message 1068, and the owner takes
// the whole chain on the main thread. Three lists live for the whole
// process: the console's (trace lines), the chat window's requests and the
// speech list. A window attaches its list when it opens and detaches it,
// under the list's mutex, when it closes; a detached list drops what it is
// sent, so a thread that still holds the pointer never writes into freed
// memory.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/base/win32.h"

constexpr UINT kMsgDrainList = 1068;

// Kinds of the chat window's request list.
enum : int {
  kChatLine = 1,
  kChatMinimize = 2,
  kChatRestore = 3,
  kChatQuit = 4,
  kChatSetInput = 6,
  kChatFocusInput = 7,
  kChatSpeak = 10,
  kChatPlacement = 11,
  kChatLevel = 12,  // text "1": float above ordinary windows; "0": among them
};

class ChatStream {
 public:
  struct Entry {
    Entry* next = nullptr;
    int kind = 0;
    char* text = nullptr;  // owned, or null
    ~Entry();
  };

  ChatStream() = default;
  ~ChatStream() { Flush(); }
  ChatStream(const ChatStream&) = delete;
  ChatStream& operator=(const ChatStream&) = delete;

  // Appends a copy of the text (null stays null); the first entry of an
  // empty list wakes the owner, unless a scroll request already did.
  void SendLine(const char* text, int kind);
  // The first entry (the caller frees it), or null; with scroll given, it
  // receives the scroll flag, which is cleared.
  Entry* TakeOneCommand(int* scroll = nullptr);
  // The whole chain in order (the caller frees each entry), the list left
  // empty; with scroll given as above.
  Entry* TakeAll(int* scroll = nullptr);
  // Frees every entry and clears the scroll flag.
  void Flush();
  // Asks the owner to scroll to its end after the next drain; wakes it when
  // the list was empty and no scroll was pending.
  void RequestScroll();

  // The owner window (null is allowed: tests read the list themselves).
  // Attaching empties the list; detaching frees what is left.
  void Attach(HWND owner);
  void Detach();
  bool IsAttached();
  HWND Owner();

 private:
  void Post();
  std::recursive_mutex lock;
  HWND owner = nullptr;
  bool attached = false;
  Entry* head = nullptr;
  Entry* tail = nullptr;
  int scroll = 0;
};

// The process's three lists.
ChatStream* TheConsoleList();
ChatStream* TheChatList();
ChatStream* TheSpeechList();

// How a list wakes its owner: the shell installs a hook that posts message
// 1068 with the list as lParam; without one nothing is posted.
using ChatWakeHook = void (*)(HWND owner, ChatStream* list);
void SetChatWakeHook(ChatWakeHook hook);

// A message sent to the chat window and its answer, waiting while the
// window's thread handles it (the shell installs the send); 0 without one.
using ChatSendHook = intptr_t (*)(UINT msg, WPARAM wParam, LPARAM lParam);
void SetChatSendHook(ChatSendHook hook);
intptr_t SendChatWindow(UINT msg, WPARAM wParam, LPARAM lParam);
// Exactly "halt" in any letter case after leading blanks, nothing after:
// the line that asks the running rules to stop.
bool IsLoneHalt(const char* text);

// Requests of the rule language to the chat window.
void ReqFocusInput();
void ReqStopChat();
void ReqMinimizeChatWindow();
void ReqRestoreChatWindow();
// Floating above ordinary windows (the chat window's own level), or among
// them, so a main program's first questions are not covered.
void ReqChatFloats(bool floats);
// The text as lines of the chat window's output list: one final line feed
// dropped, then split at every line feed (empty pieces too).
void ShowMessage(const char* text);
