// The text of the exception being handled, for a request's error message:
// libtorch's errors carry their backtrace and source context on further
// lines, which reach the user's log and status line, so only the first
// line of the message without its backtrace is kept.
#pragma once

#include <string>

namespace ML::Engine {

// Only inside a handler.
std::string currentErrorText();

}  // namespace ML::Engine
