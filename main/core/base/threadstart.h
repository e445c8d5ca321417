// The one way a thread of the programs starts (the program, the assistant,
// the camera-raw helpers, the model libraries): a thread the system cannot
// give (no address space left for its stack, a thread limit) is said and
// its work refused, never a std::terminate that loses the scene.
// tools/check-threads refuses a thread started any other way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

// Starts `body` on a thread of its own: detached when `joinable` is null,
// else held in *joinable (which must hold no thread). `stackBytes` (0: the
// process's default, KeepAddressSpaceNearUse's) applies to a detached
// thread only; a size below the system's minimum keeps the default.
// `what` names the work for the user ("the frame reader"), lower case.
//
// True when the thread was started. False when the system gave none:
// `body` never runs and is destroyed before the return, the refusal is in
// the error log and its status line (SayThreadRefused), errno holds the
// reason, and the caller refuses the work it was asked for, keeping what it
// was given. From any thread, but not with a lock held that the main thread
// may wait for: a refusal is said on the status line, which waits for the
// main thread.
bool StartThread(const char* what, std::function<void()> body, std::thread* joinable = nullptr,
                 size_t stackBytes = 0);

// The words that say `what` got no thread, for a caller that also tells
// the person who asked in a box: "No thread could be started for the frame
// reader (Resource temporarily unavailable)."
std::string ThreadRefusalText(const char* what, int error);

// Where a refusal's words go, defined once by each library that holds
// threadstart.cpp: the program's, the assistant's and the helpers' base
// runtime say it in the error log and its status line (threadsay.cpp), the
// model libraries in their own log.
void SayThreadRefused(const std::string& text);
