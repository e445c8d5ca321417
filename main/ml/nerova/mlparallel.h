// The exception in flight as text, and one function run on several new
// threads with the first failure, by index, passed on to the caller.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace ML::Util {

// Called while an exception is handled: a standard exception's text, a
// thrown std::string or character pointer, else "Unknown error".
std::string getCurrentErrorMessage();

// Runs fn(0) .. fn(n - 1), each on a thread of its own, and waits for all.
// Then the lowest failing index decides: a cancellation throws
// CancellationException, an error throws its text. A thread that cannot be
// started ends the call once the started ones have been joined, with a
// std::system_error "thread constructor failed". n >= 0.
void runParallelAndForwardExceptions(int n, const std::function<void(int)>& fn);

// Tests only: how the threads are started (null restores std::thread).
using ThreadStarter = std::thread (*)(std::function<void()> body);
void setThreadStarterForTests(ThreadStarter starter);

}  // namespace ML::Util
