#include "assistant/shell/consoleprint.h"

#include <cstdarg>
#include <cstdio>

#include "assistant/shell/chatstream.h"

namespace {

struct LineBuffer {
  char text[8192];
  int len = 0;
  int written = 0;
};

LineBuffer& TheBuffer() {
  static LineBuffer buffer;
  return buffer;
}

void EndLine(LineBuffer& b) {
  b.text[b.len] = 0;
  TheConsoleList()->SendLine(b.text, kChatLine);
  b.len = 0;
  ++b.written;
}

void Append(LineBuffer& b, char c) {
  if (b.len >= kConsoleLineMax) EndLine(b);
  b.text[b.len++] = c;
}

}  // namespace

void ConsolePrintText(const char* text) {
  ChatStream* console = TheConsoleList();
  if (!text || !console->IsAttached()) return;
  LineBuffer& b = TheBuffer();
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\n':
        EndLine(b);
        break;
      case '\t':
        do Append(b, ' ');
        while (b.len % 8 != 0);
        break;
      case '\f':
        console->RequestScroll();
        break;
      default:
        Append(b, *p);
    }
  }
}

void rclprintf(const char* format, ...) {
  if (!TheConsoleList()->IsAttached()) return;
  char buffer[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  ConsolePrintText(buffer);
}

int ConsoleLinesWritten() { return TheBuffer().written; }

void ConsoleScrollToEnd() { TheConsoleList()->RequestScroll(); }

void ConsoleForgetPartial() { TheBuffer().len = 0; }
