// Helpers of the window-layer tests: one start of the layer per test
// program, a recording window procedure, message sequences as tables, and a
// loop runner with a watchdog.
#pragma once

#include <gtest/gtest.h>
#include <glib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"

enum MsgFlags { kSent = 0, kOptional = 1, kAnyParams = 2 };

struct MsgRecord {
  UINT msg;
  int flags;
  HWND hwnd;  // null: any window
};

struct Recorded {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message reaching RecordingProc, in order.
inline std::vector<Recorded>& Log() {
  static std::vector<Recorded> log;
  return log;
}

// Per-test answers: return true and set *result to answer instead of
// DefWindowProc.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& Override() {
  static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> f;
  return f;
}

// Counts the WM_CLOSE messages one window gets (each answered 0, so the
// window stays) and whether any came from inside a modal loop; Watch
// installs it as the Override.
struct CloseWatch {
  int closes = 0;
  bool modalAtClose = false;
  void Watch(HWND watched) {
    Override() = [this, watched](HWND w, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (w != watched || msg != WM_CLOSE) return false;
      ++closes;
      modalAtClose = modalAtClose || IsModalRunning();
      *r = 0;
      return true;
    };
  }
};

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Recorded{hwnd, msg, wParam, lParam});
  LRESULT result = 0;
  if (Override() && Override()(hwnd, msg, wParam, lParam, &result)) return result;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline void RegisterTestClass(const char* name, UINT style = 0, int wndExtra = 0,
                              HBRUSH background = nullptr) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = RecordingProc;
  wc.cbWndExtra = wndExtra;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

// Messages of the log that belong to the sequence's vocabulary are matched
// in order; optional entries may be missing.
inline void ExpectSequence(const MsgRecord* seq, const char* context) {
  std::vector<Recorded> got;
  for (const Recorded& r : Log()) {
    for (const MsgRecord* s = seq; s->msg; ++s) {
      if (s->msg == r.msg && (!s->hwnd || s->hwnd == r.hwnd)) {
        got.push_back(r);
        break;
      }
    }
  }
  size_t i = 0;
  for (const MsgRecord* s = seq; s->msg; ++s) {
    bool matches = i < got.size() && got[i].msg == s->msg && (!s->hwnd || got[i].hwnd == s->hwnd);
    if (matches) {
      ++i;
    } else if (!(s->flags & kOptional)) {
      std::string seen;
      for (const Recorded& r : got) seen += std::to_string(r.msg) + " ";
      ADD_FAILURE() << context << ": expected message " << s->msg << " at position " << i
                    << "; relevant messages seen: " << seen;
      return;
    }
  }
  EXPECT_EQ(i, got.size()) << context << ": extra messages after the sequence";
}

inline int CountMessages(UINT msg, HWND hwnd = nullptr) {
  int n = 0;
  for (const Recorded& r : Log()) n += r.msg == msg && (!hwnd || r.hwnd == hwnd);
  return n;
}

// Appends a command item with that title and state to a menu.
inline BOOL AppendMenuString(HMENU menu, UINT id, const char* title, UINT state = 0) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
  info.fType = MFT_STRING;
  info.dwTypeData = const_cast<char*>(title);
  info.wID = id;
  info.fState = state;
  return InsertMenuItem(menu, 0xFFFFFFFFu, TRUE, &info);
}

// Runs the main loop until `done` holds; fails after the time-out.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      ADD_FAILURE() << "watchdog: the loop did not reach its goal within " << timeoutMs << " ms";
      return false;
    }
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// GTK's criticals and warnings (calls it refused) while it lives: their
// count and the last message. GTK logs through the structured writer,
// which the first one installs for the whole test program.
class GtkComplaints {
public:
  GtkComplaints() {
    static bool installed = false;
    if (!installed) {
      installed = true;
      g_log_set_writer_func(Write, nullptr, nullptr);
    }
    Current() = this;
  }
  ~GtkComplaints() { Current() = nullptr; }
  GtkComplaints(const GtkComplaints&) = delete;
  GtkComplaints& operator=(const GtkComplaints&) = delete;
  int count = 0;
  std::string last;
  bool anyDomain = false;  // every library's, not only GTK's

 private:
  static GtkComplaints*& Current() {
    static GtkComplaints* current = nullptr;
    return current;
  }
  static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
    const char* domain = "";
    const char* message = "";
    for (gsize i = 0; i < n; ++i) {
      if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
      if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
    }
    if (Current() && (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) &&
        (Current()->anyDomain || std::strcmp(domain, "Gtk") == 0)) {
      Current()->count++;
      Current()->last = message;
    }
    return g_log_writer_default(level, fields, n, nullptr);
  }
};

// Lets pending events and queued calls run for a while.
inline void Pump(int ms = 50) {
  gint64 until = g_get_monotonic_time() + gint64{ms} * 1000;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
}

class WindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      started = true;
      InitApplication(0);
    }
    RegisterTestClass("QmTest");
    RegisterTestClass("QmTestDbl", CS_DBLCLKS);
  }
  void SetUp() override {
    ASSERT_TRUE(HaveDisplay()) << "window tests run under a private X server";
    Log().clear();
    Override() = nullptr;
  }
  void TearDown() override {
    Override() = nullptr;
    for (HWND w : made_) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    Pump(5);
    Log().clear();
  }
  HWND Make(HWND w) {
    made_.push_back(w);
    return w;
  }
  HWND Top(int x = 100, int y = 100, int w = 300, int h = 200, DWORD style = WS_OVERLAPPEDWINDOW,
           const char* title = "top") {
    return Make(CreateWindowEx(0, "QmTest", title, style, x, y, w, h, nullptr, nullptr, nullptr, nullptr));
  }
  HWND Child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE,
             const char* cls = "QmTest", int id = 0) {
    return Make(CreateWindowEx(0, cls, nullptr, style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr));
  }
  std::vector<HWND> made_;
};
