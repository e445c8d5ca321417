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

// The lines so far, and emptying both lists.
std::vector<std::string> ConsoleLines();
std::vector<std::string> ConversationLines();
void ClearChatLines();
