/*
 * Turns exceptions into text or result codes and carries them across threads.
 * runParallelAndForwardExceptions gives each index its own thread and result slot, joins all the
 * threads, and only then rethrows from the slots on the caller's thread. Both it and resultOfCall
 * use code 1 for a cancellation and 2 for other failures, with getCurrentErrorMessage supplying
 * the text.
 */
#include "ml/nerova/mlparallel.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

#include "core/base/threadstart.h"
#include "ml/mlbase.h"

namespace ML::Util {

std::string getCurrentErrorMessage() {
  try {
    // Rethrows the exception being handled to sort it by type; with none in flight, a bare throw
    // ends the process.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "Unknown error";
  } catch (...) {
    return "Unknown error";
  }
}

namespace {
std::thread startThread(std::function<void()> body) {
  std::thread thread;
  if (!StartThread("a model's parallel work", std::move(body), &thread))
    throw std::system_error(errno, std::generic_category(), "thread constructor failed");
  return thread;
}
std::atomic<ThreadStarter> threadStarter{startThread};
}  // namespace

void setThreadStarterForTests(ThreadStarter starter) { threadStarter = starter ? starter : startThread; }

Result<Void> resultOfCall(const std::function<void()>& fn, const char* file, int line) {
  try {
    fn();
    return {};
  } catch (const CancellationException&) {
    return Result<Void>{1, nullptr};
  } catch (...) {
    return failure<Void>(getFileLinePrefix(file, line) + getCurrentErrorMessage());
  }
}

void runParallelAndForwardExceptions(int n, const std::function<void(int)>& fn) {
  // One slot per index, never resized while threads run, so workers write their results without a
  // lock.
  std::vector<Result<Void>> slots(n > 0 ? n : 0);
  std::vector<std::thread> threads;
  // Reserving up front means push_back cannot reallocate, and so cannot fail, while it holds a
  // thread already running; destroying a joinable thread would end the process.
  threads.reserve(slots.size());
  const ThreadStarter start = threadStarter.load();
  bool started = true;
  for (int i = 0; i < n; ++i) {
    try {
      // i is captured by value because the loop changes it; slots and fn are references and must
      // outlive the thread.
      threads.push_back(start([&slots, &fn, i] {
        // An exception leaving a thread's function would end the process, so all are caught here.
        try {
          fn(i);
        } catch (const CancellationException&) {
          slots[i].code = 1;
        } catch (...) {
          slots[i].code = 2;
          slots[i].message = makeString(getFileLinePrefix(__FILE__, __LINE__) + getCurrentErrorMessage());
        }
      }));
    } catch (...) {
      // The workers already running still use slots and fn: they finish
      // before this frame goes.
      started = false;
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  // A refused start outranks whatever the started workers recorded in their slots.
  if (!started) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "thread constructor failed");
  for (const Result<Void>& slot : slots) throwIfError(slot, __FILE__, __LINE__);
}

}  // namespace ML::Util
