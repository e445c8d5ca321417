// Message delivery across threads, posts, timers and the run loop.
#include "platform/message.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/macwindow.h"
#include "platform/timer.h"
#include "platform/tests/wintest.h"

namespace {

class Messages : public WindowTest {};

// The main thread ends the process normally (a start-up step, a batch run)
// while a worker's call waits for it, as a worker's assertion report does:
// the call is delivered before the process ends, and here it ends the
// process itself as the report would. An exit that hangs instead ends by
// the alarm.
TEST(MessagesAtExit, AWaitingCallIsDeliveredBeforeTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);
        SetMainThreadToCaller();
        static std::atomic<bool> queued{false};
        SetSendQueueWakeHook([] { queued = true; });
        std::thread([] {
          CallOnMainThread(
              [](void*) -> LRESULT {
                std::fputs("report delivered\n", stderr);
                std::_Exit(7);
              },
              nullptr);
        }).detach();
        while (!queued) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(0);
      },
      testing::ExitedWithCode(7), "report delivered");
}

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kPosted = WM_USER + 2;

TEST_F(Messages, SendFromAWorkerRunsOnTheMainThread) {
  HWND w = Top();
  pthread_t main = pthread_self();
  bool onMain = false;
  Override() = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
    if (msg != kAsk) return false;
    onMain = pthread_equal(pthread_self(), main);
    *r = static_cast<LRESULT>(wp) * 2;
    return true;
  };
  std::atomic<LRESULT> answer{-1};
  std::thread worker([&] {
    EXPECT_FALSE(IsOwnerThread(w));
    EXPECT_FALSE(IsMainThread());
    answer = SendMessage(w, kAsk, 21, 0);
  });
  RunUntil([&] { return answer != -1; });
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(IsOwnerThread(w));
}

TEST_F(Messages, ASendToAWindowThatDiesBeforeDeliveryAnswersZero) {
  HWND w = Top();
  std::atomic<LRESULT> answer{-1};
  // The post comes first in the queue and destroys the window before the
  // worker's send is delivered.
  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == kPosted) DestroyWindow(h);
    return false;
  };
  PostMessage(w, kPosted, 0, 0);
  std::thread worker([&] { answer = SendMessage(w, kAsk, 1, 0); });
  while (CountMessages(kPosted) == 0 || answer == -1) {
    if (!RunUntil([&] { return answer != -1; })) break;
  }
  worker.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(CountMessages(kAsk), 0);
}

TEST_F(Messages, PostNeverDeliversBeforeReturning) {
  HWND w = Top();
  EXPECT_TRUE(PostMessage(w, kPosted, 1, 0));
  EXPECT_EQ(CountMessages(kPosted), 0);
  RunUntil([&] { return CountMessages(kPosted) == 1; });
}

TEST_F(Messages, PostsArriveInTheOrderPosted) {
  HWND w = Top();
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) PostMessage(w, kPosted, i, 0);
  });
  worker.join();
  PostMessage(w, kPosted, 50, 0);
  RunUntil([&] { return CountMessages(kPosted) == 51; });
  WPARAM expected = 0;
  for (const Recorded& r : Log()) {
    if (r.msg == kPosted) {
      EXPECT_EQ(r.wParam, expected++);
    }
  }
}

TEST_F(Messages, APostToADestroyedWindowIsDropped) {
  HWND w = Top();
  HWND other = Top();
  EXPECT_TRUE(PostMessage(w, kPosted, 0, 0));
  EXPECT_TRUE(PostMessage(nullptr, kPosted, 0, 0));
  DestroyWindow(w);
  PostMessage(other, kPosted, 1, 0);
  RunUntil([&] { return CountMessages(kPosted, other) == 1; });
  EXPECT_EQ(CountMessages(kPosted), 1);
}

TEST_F(Messages, ThePreFilterCanConsumeAMessage) {
  HWND w = Top();
  SetMessagePreFilter([](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_KEYDOWN) return false;
    *r = 5;
    return true;
  });
  EXPECT_EQ(SendMessage(w, WM_KEYDOWN, 'A', 0), 5);
  SetMessagePreFilter(nullptr);
  EXPECT_EQ(CountMessages(WM_KEYDOWN), 0);
}

TEST_F(Messages, SetTimerTwiceKeepsOneTimer) {
  HWND w = Top();
  EXPECT_EQ(SetTimer(w, 3, 2, nullptr), 3u);
  // Restarted with a minute: the 2 ms timer must be gone, not left firing.
  EXPECT_EQ(SetTimer(w, 3, 60000, nullptr), 3u);
  int entries = 0;
  for (MacTimerEntry* e = w->timers; e; e = e->next) ++entries;
  EXPECT_EQ(entries, 1);
  Log().clear();
  Pump(100);
  EXPECT_EQ(CountMessages(WM_TIMER, w), 0);
  // Restarted short again, it fires with the new interval.
  EXPECT_EQ(SetTimer(w, 3, 5, nullptr), 3u);
  EXPECT_TRUE(RunUntil([&] { return CountMessages(WM_TIMER, w) >= 2; }));
  EXPECT_TRUE(KillTimer(w, 3));
  Log().clear();
  Pump(50);
  EXPECT_EQ(CountMessages(WM_TIMER, w), 0);
  EXPECT_FALSE(KillTimer(w, 3));
  EXPECT_FALSE(KillTimer(w, 4));
}

TEST_F(Messages, ATimerKeepsFiringInANestedLoop) {
  HWND w = Top();
  int timersInside = 0;
  GMainLoop* nested = nullptr;
  Override() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == kPosted) {
      // A modal loop: nested on the default context, ended by the timer.
      GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
      nested = loop;
      guint watchdog = g_timeout_add(5000, [](gpointer l) {
        ADD_FAILURE() << "watchdog: the nested loop was not ended";
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      }, loop);
      g_main_loop_run(loop);
      g_source_remove(watchdog);
      nested = nullptr;
      g_main_loop_unref(loop);
    } else if (msg == WM_TIMER) {
      if (nested && ++timersInside == 3) g_main_loop_quit(nested);
    }
    return false;
  };
  SetTimer(w, 1, 2, nullptr);
  PostMessage(w, kPosted, 0, 0);
  RunUntil([&] { return CountMessages(kPosted) == 1 && timersInside >= 3; });
  KillTimer(w, 1);
}

TEST_F(Messages, AWorkerSendIsServedInsideANestedLoop) {
  HWND w = Top();
  // Shared with the worker, which outlives the test if its send is never
  // served (then it is left behind rather than joined forever).
  auto answer = std::make_shared<std::atomic<LRESULT>>(-1);
  std::thread* worker = nullptr;
  Override() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg == kPosted) {
      worker = new std::thread([w, answer] { *answer = SendMessage(w, kAsk, 0, 0); });
      GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
      gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
      while (*answer == -1 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
      g_main_loop_unref(loop);
      return false;
    }
    if (msg == kAsk) {
      *r = 9;
      return true;
    }
    return false;
  };
  PostMessage(w, kPosted, 0, 0);
  RunUntil([&] { return *answer != -1; }, 30000);
  ASSERT_NE(worker, nullptr);
  if (*answer == -1) {
    worker->detach();  // its send was never served: joining would block
    delete worker;
    FAIL() << "the worker's send was not served";
  }
  worker->join();
  delete worker;
  EXPECT_EQ(*answer, 9);
}

TEST_F(Messages, AMainThreadWaitingOnAWorkerServesItsSends) {
  HWND w = Top();
  Override() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != kAsk) return false;
    *r = 3;
    return true;
  };
  std::atomic<bool> done{false};
  std::atomic<LRESULT> answer{-1};
  std::thread worker([&] {
    answer = SendMessage(w, kAsk, 0, 0);
    done = true;
  });
  // Generous: the join below blocks for as long as the send is not served.
  gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) {
    ServeSendQueue();
    g_usleep(500);
  }
  worker.join();
  EXPECT_EQ(answer, 3);
}

TEST_F(Messages, QuitEndsTheRunLoopWithNothingElseToDo) {
  HWND w = Top();
  Override() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == kPosted) PostQuitMessage(0);
    return false;
  };
  PostMessage(w, kPosted, 0, 0);
  bool watchdogFired = false;
  guint watchdog = g_timeout_add(5000, [](gpointer fired) {
    *static_cast<bool*>(fired) = true;
    PostQuitMessage(0);
    return G_SOURCE_REMOVE;
  }, &watchdogFired);
  EXPECT_TRUE(RunApplication());
  EXPECT_FALSE(watchdogFired);
  EXPECT_FALSE(IsApplicationRunning());
  if (!watchdogFired) g_source_remove(watchdog);
}

TEST_F(Messages, AQuitBeforeTheLoopEndsItAtOnce) {
  PostQuitMessage(0);
  EXPECT_TRUE(RunApplication());
}

TEST_F(Messages, WindowlessTimersDeliverNothing) {
  HWND w = Top();
  SetTimer(nullptr, 8, 1, nullptr);
  SetTimer(w, 9, 1, nullptr);
  RunUntil([&] { return CountMessages(WM_TIMER) >= 3; });
  for (const Recorded& r : Log()) {
    if (r.msg == WM_TIMER) {
      EXPECT_EQ(r.wParam, 9u);
    }
  }
  EXPECT_TRUE(KillTimer(nullptr, 8));
  KillTimer(w, 9);
}

TEST_F(Messages, DestroyingAWindowKillsItsTimers) {
  HWND w = Top();
  SetTimer(w, 1, 1, nullptr);
  SetTimer(w, 2, 1, nullptr);
  DestroyWindow(w);
  Pump(20);
  EXPECT_EQ(CountMessages(WM_TIMER), 0);
}

}  // namespace
