#include "assistant/shell/chatstream.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "core/base/localefree.h"


namespace {
ChatWakeHook gWake = nullptr;
ChatSendHook gSend = nullptr;
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

void SetChatSendHook(ChatSendHook hook) { gSend = hook; }
intptr_t SendChatWindow(UINT msg, WPARAM wParam, LPARAM lParam) { return gSend ? gSend(msg, wParam, lParam) : 0; }

bool IsLoneHalt(const char* text) {
  if (!text) return false;
  while (IsBlank(*text)) ++text;
  return AsciiCaseCompare(text, "halt") == 0;
}

ChatStream::Entry::~Entry() { std::free(text); }

void SetChatWakeHook(ChatWakeHook hook) { gWake = hook; }

void ChatStream::Post() {
  if (gWake && owner) gWake(owner, this);
}

void ChatStream::SendLine(const char* text, int kind) {
  Entry* entry = new Entry;
  entry->kind = kind;
  entry->text = text ? strdup(text) : nullptr;
  bool wake = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!attached) {
      delete entry;
      return;
    }
    if (head) {
      tail->next = entry;
      tail = entry;
    } else {
      head = tail = entry;
      wake = !scroll;
    }
    // Posted under the mutex, so Detach cannot clear the owner between the
    // test and the post; PostMessage never waits.
    if (wake) Post();
  }
}

ChatStream::Entry* ChatStream::TakeOneCommand(int* flag) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  Entry* e = head;
  if (e) {
    head = e->next;
    if (!head) tail = nullptr;
    e->next = nullptr;
  }
  if (flag) {
    *flag = scroll;
    scroll = 0;
  }
  return e;
}

ChatStream::Entry* ChatStream::TakeAll(int* flag) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  Entry* chain = head;
  head = tail = nullptr;
  if (flag) {
    *flag = scroll;
    scroll = 0;
  }
  return chain;
}

void ChatStream::Flush() {
  Entry* chain = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    chain = head;
    head = tail = nullptr;
    scroll = 0;
  }
  while (chain) {
    Entry* e = chain;
    chain = e->next;
    delete e;
  }
}

void ChatStream::RequestScroll() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (!attached) return;
  const bool wake = !head && !scroll;
  scroll = 1;
  if (wake) Post();
}

void ChatStream::Attach(HWND window) {
  Flush();
  std::lock_guard<std::recursive_mutex> hold(lock);
  owner = window;
  attached = true;
}

void ChatStream::Detach() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    owner = nullptr;
    attached = false;
  }
  Flush();
}

bool ChatStream::IsAttached() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return attached;
}

HWND ChatStream::Owner() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return owner;
}

ChatStream* TheConsoleList() {
  static ChatStream list;
  return &list;
}

ChatStream* TheChatList() {
  static ChatStream list;
  return &list;
}

ChatStream* TheSpeechList() {
  static ChatStream list;
  return &list;
}

void ReqFocusInput() { TheChatList()->SendLine(nullptr, kChatFocusInput); }
void ReqStopChat() { TheChatList()->SendLine(nullptr, kChatQuit); }
void ReqMinimizeChatWindow() { TheChatList()->SendLine(nullptr, kChatMinimize); }
void ReqRestoreChatWindow() { TheChatList()->SendLine(nullptr, kChatRestore); }
void ReqChatFloats(bool floats) { TheChatList()->SendLine(floats ? "1" : "0", kChatLevel); }

void ShowMessage(const char* text) {
  std::string rest = text ? text : "";
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  size_t start = 0;
  for (;;) {
    const size_t end = rest.find('\n', start);
    TheChatList()->SendLine(rest.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str(),
                            kChatLine);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}
