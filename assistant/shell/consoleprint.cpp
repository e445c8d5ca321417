/*
 * Cuts printed text into lines in one process-wide buffer and sends each finished line to the
 * console's list. rclprintf formats and passes on to ConsolePrintText, which builds lines through
 * Append and EndLine. Text that arrives while the list is not attached is dropped, not kept for
 * later.
 */
#include "assistant/shell/consoleprint.h"

#include <cstdarg>
#include <cstdio>

#include "assistant/shell/chatstream.h"
#include "core/base/localefree.h"

namespace {

struct LineBuffer {
  char text[8192];
  int len = 0;
  int written = 0;
  bool inEvent = false;  // an event is being handled: its lines are counted
  int sinceEvent = 0;
};

LineBuffer& TheBuffer() {
  static LineBuffer buffer;
  return buffer;
}

void EndLine(LineBuffer& b) {
  b.text[b.len] = 0;
  b.len = 0;
  if (b.inEvent && b.sinceEvent > kConsoleEventLines) return;
  if (b.inEvent) ++b.sinceEvent;
  ++b.written;
  if (b.sinceEvent > kConsoleEventLines) {
    char note[96];
    std::snprintf(note, sizeof note, "(the console shows no more of this request after %d lines)",
                  kConsoleEventLines);
    TheConsoleList()->SendLine(note, kChatLine);
    return;
  }
  TheConsoleList()->SendLine(b.text, kChatLine);
}

void Append(LineBuffer& b, char c) {
  // Cutting at 8190 leaves room in text for the 0 that EndLine writes at len.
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
        // The first blank is unconditional, so a tab at column 8 pads to 16, while one at column 3
        // pads to 8.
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
  CVFormat(buffer, sizeof buffer, format, args);
  va_end(args);
  ConsolePrintText(buffer);
}

int ConsoleLinesWritten() { return TheBuffer().written; }

void ConsoleBeginEvent() {
  TheBuffer().inEvent = true;
  TheBuffer().sinceEvent = 0;
}

void ConsoleEndEvent() { TheBuffer().inEvent = false; }

void ConsoleScrollToEnd() { TheConsoleList()->RequestScroll(); }

void ConsoleForgetPartial() { TheBuffer().len = 0; }
