#include "core/base/threadstart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "testing/threadless.h"

namespace {

// Every way a thread starts: detached with the default stack or one of its
// own, or held to be joined.
struct StartKind {
  const char* name;
  bool joinable;
  size_t stackBytes;
};
constexpr StartKind kKinds[] = {
    {"detached", false, 0},
    {"detached with its own stack", false, size_t{256} << 20},
    {"joinable", true, 0},
};

// Starts `body` as `kind` says; the joinable thread is joined here.
bool Start(const StartKind& kind, std::function<void()> body) {
  std::thread held;
  const bool started = StartThread("the test's work", std::move(body), kind.joinable ? &held : nullptr,
                                   kind.stackBytes);
  if (held.joinable()) held.join();
  return started;
}

TEST(ThreadStart, EachKindRunsItsBody) {
  for (const StartKind& kind : kKinds) {
    std::promise<int> ran;
    std::future<int> answer = ran.get_future();
    EXPECT_TRUE(Start(kind, [&ran] { ran.set_value(7); })) << kind.name;
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << kind.name;
    EXPECT_EQ(answer.get(), 7) << kind.name;
  }
}

// Under an address-space limit the start is refused, not a terminate: the
// body never runs, what it held is let go before the answer, errno says why
// and the user is told.
TEST(ThreadStart, EachKindRefusedUnderALimitIsSaidAndRunsNothing) {
  for (const StartKind& kind : kKinds) {
    EXPECT_EQ(RunWithoutThreads([&kind] {
                auto held = std::make_shared<int>(0);
                bool ran = false;
                std::thread joinable;
                errno = 0;
                const bool started = StartThread(
                    "the test's work", [held, &ran] { ran = true; }, kind.joinable ? &joinable : nullptr,
                    kind.stackBytes);
                return !started && errno == EAGAIN && !ran && held.use_count() == 1 && !joinable.joinable();
              }),
              "refused and said")
        << kind.name;
  }
}

TEST(ThreadStart, TheRefusalNamesTheWorkAndTheReason) {
  EXPECT_EQ(ThreadRefusalText("the frame reader", EAGAIN),
            "No thread could be started for the frame reader (Resource temporarily unavailable).");
}

}  // namespace
