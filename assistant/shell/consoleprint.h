// The engine's trace output: printf-style text that becomes lines of the
// console window while it is open, and nothing at all while it is closed.
// One thread at a time prints (the main thread during start-up, the engine
// thread afterwards), so the line buffer has no lock of its own.
#pragma once

// Longest line kept whole: a longer one is cut here and goes on in the next.
constexpr int kConsoleLineMax = 8190;

// Formats into 8192 bytes (longer output is cut) and prints the result.
void rclprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Line feed ends a line, tab pads with spaces to the next multiple of 8,
// form feed asks the console to scroll to its end, everything else joins
// the current line; the unfinished rest waits for the next call.
void ConsolePrintText(const char* text);
// Lines printed so far: the engine compares it before and after its work.
int ConsoleLinesWritten();
// Lines one event may print: the console keeps this many, so a request
// that would print millions (a hostile world's readings) stops there with
// one line that says so. Lines printed outside an event are not counted.
constexpr int kConsoleEventLines = 10000;
void ConsoleBeginEvent();
void ConsoleEndEvent();
// Asks the console to scroll to its end after its next drain.
void ConsoleScrollToEnd();
// Forgets the unfinished line (tests).
void ConsoleForgetPartial();
