// The text of the exception being handled, for a request's error message:
// libtorch's errors carry their backtrace and source context on further
// lines, which reach the user's log and status line, so only the first
// line of the message without its backtrace is kept.
#pragma once

#include <string>

namespace ML::Engine {

// Only inside a handler.
std::string currentErrorText();

// What a network that failed while it ran said: its own words on one line,
// and apart the trace libtorch gave with them (the interpreter's source
// excerpts, a C++ backtrace; empty when none). The interpreter wraps a
// failure inside a network in a preamble and its traceback and ends with
// "Class: words"; that last line's words are the network's. Words that are
// empty or blank read "the network gave no message", so that a status line
// never ends in a bare " : ".
struct RunErrorText {
  std::string words;
  std::string trace;
};
RunErrorText splitRunError(const std::string& what);
// Only inside a handler.
RunErrorText currentRunErrorText();

}  // namespace ML::Engine
