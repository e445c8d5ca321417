// The engine's two outputs until the application shell brings its windows:
// the trace console (rclprintf) and the conversation (ShowMessage), each a
// list of lines that tests read.
#pragma once

#include <string>
#include <vector>

// Formats printf-style into an 8192-byte buffer and appends every completed
// line to the console's lines; an unfinished line waits for the rest.
void rclprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One conversation line per text line; a final line feed is dropped.
void ShowMessage(const char* text);

// The conversation window's line channel: kind 6 sets the input line, 10
// speaks a text, 11 places the window. Records every line it is sent.
class ChatStream {
 public:
  struct Line {
    int kind;
    std::string text;
  };
  void SendLine(const char* text, int kind);
  std::vector<Line> Lines();
  void Clear();

 private:
  std::vector<Line> lines;
};

// The process's conversation stream.
ChatStream* TheChatStream();
// Asks for the input focus; counted for tests.
void ReqFocusInput();
int FocusRequests();

// The trace console's window: its line count and scrolling.
struct RCLConsole {
  static void ScrollToEnd();
  static int LineCount();
};

// The lines so far, and emptying both lists.
std::vector<std::string> ConsoleLines();
std::vector<std::string> ConversationLines();
void ClearChatLines();
