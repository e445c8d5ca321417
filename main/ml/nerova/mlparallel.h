// The exception in flight as text, and one function run on several new
// threads with the first failure, by index, passed on to the caller.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "ml/mlbase.h"

namespace ML::Util {

// Called while an exception is handled: a standard exception's text, a
// thrown std::string or character pointer, else "Unknown error".
std::string getCurrentErrorMessage();

// Runs fn and answers how it ended, for callbacks that must not throw (the
// host's compute functions): code 0; 1 for a cancellation; 2 with the
// message prefixed by file and line for anything else.
Result<Void> resultOfCall(const std::function<void()>& fn, const char* file, int line);

// Runs fn(0) .. fn(n - 1), each on a thread of its own, and waits for all.
// Then the lowest failing index decides: a cancellation throws
// CancellationException, an error throws its text. A thread that cannot be
// started ends the call once the started ones have been joined, with a
// std::system_error "thread constructor failed". n >= 0.
void runParallelAndForwardExceptions(int n, const std::function<void(int)>& fn);

// Tests only: how the threads are started (null restores StartThread;
// a starter throws std::system_error where no thread is had).
using ThreadStarter = std::thread (*)(std::function<void()> body);
void setThreadStarterForTests(ThreadStarter starter);

}  // namespace ML::Util
