#include "assistant/shell/chat_standin.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct Lines {
  std::mutex lock;
  std::vector<std::string> console, conversation;
  std::string partial;  // the console's unfinished line
};

Lines& TheLines() {
  static Lines lines;
  return lines;
}

}  // namespace

void rclprintf(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Lines& l = TheLines();
  std::lock_guard<std::mutex> hold(l.lock);
  for (const char* p = buffer; *p; ++p) {
    if (*p == '\n') {
      l.console.push_back(l.partial);
      l.partial.clear();
    } else {
      l.partial += *p;
    }
  }
}

void ShowMessage(const char* text) {
  if (!text) return;
  Lines& l = TheLines();
  std::lock_guard<std::mutex> hold(l.lock);
  std::string line;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      l.conversation.push_back(line);
      line.clear();
    } else {
      line += *p;
    }
  }
  if (!line.empty()) l.conversation.push_back(line);
}

std::vector<std::string> ConsoleLines() {
  Lines& l = TheLines();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.console;
}

std::vector<std::string> ConversationLines() {
  Lines& l = TheLines();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.conversation;
}

void ChatStream::SendLine(const char* text, int kind) {
  std::lock_guard<std::mutex> hold(TheLines().lock);
  lines.push_back(Line{kind, text ? text : ""});
}

std::vector<ChatStream::Line> ChatStream::Lines() {
  std::lock_guard<std::mutex> hold(TheLines().lock);
  return lines;
}

void ChatStream::Clear() {
  std::lock_guard<std::mutex> hold(TheLines().lock);
  lines.clear();
}

ChatStream* TheChatStream() {
  static ChatStream stream;
  return &stream;
}

namespace {
int gFocusRequests = 0;
}

void ReqFocusInput() { ++gFocusRequests; }
int FocusRequests() { return gFocusRequests; }

void RCLConsole::ScrollToEnd() {}

int RCLConsole::LineCount() {
  Lines& l = TheLines();
  std::lock_guard<std::mutex> hold(l.lock);
  return static_cast<int>(l.console.size());
}

void ClearChatLines() {
  TheChatStream()->Clear();
  Lines& l = TheLines();
  std::lock_guard<std::mutex> hold(l.lock);
  l.console.clear();
  l.conversation.clear();
  l.partial.clear();
}
