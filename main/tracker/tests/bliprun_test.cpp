// The blip run under its progress window: a whole run closes the window by
// itself, logs its times and leaves the frames searched and linked; Stop
// retitles the window and ends the run early; the progress text.
#include "tracker/bliprun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "platform/tests/wintest.h"
#include "testing/testutil.h"
#include "testing/boxanswers.h"
#include "testing/threadless.h"
#include "tracker/blipaxs.h"
#include "tracker/blipmax.h"
#include "tracker/tests/blipscene.h"
#include "tracker/tests/synthdots.h"
#include "ui/uieventnotes.h"

namespace {

TEST(BlipProgress, TextAndPercent) {
  struct Case {
    int f, offset, first, last;
    const char* text;
    double percent;
  } cases[] = {
      {0, 1, 0, 0, "Frame 1f\r\r0 of 1 (100.0%)", 100},
      {10, 0, 10, 19, "Frame 10f\r\r0 of 10 (10.0%)", 10},
      {14, 1, 10, 17, "Frame 15f\r\r4 of 8 (62.5%)", 62.5},
  };
  for (const Case& c : cases) {
    char text[128];
    double percent;
    BlipProgressText(c.f, c.offset, c.first, c.last, text, sizeof text, &percent);
    EXPECT_STREQ(text, c.text);
    EXPECT_DOUBLE_EQ(percent, c.percent);
  }
}

HANDLE gRelease = nullptr;
std::string gTitle;

class BlipRunTest : public BlipSceneTestOn<WindowTest> {
protected:
  void SetUp() override {
    BlipSceneTestOn<WindowTest>::SetUp();
    Frames(0, 6);
    scene.activeShot = 0;
    scene.activeShotStart = 0;
    scene.activeShotStop = 5;
    logPath = MakeTempDir("bliprun") + "/log.txt";
    ErrorLog::InitAt(&log, logPath.c_str(), /*startFlusher=*/false);
    oldLog = TheErrorLog;
    TheErrorLog = &log;
    watchdog = g_timeout_add(20000, Watchdog, nullptr);
  }
  void TearDown() override {
    g_source_remove(watchdog);
    SetDialogDriveHook(nullptr);
    InstallBlipSearchHooks(BlipSearchHooks{});
    TheErrorLog = oldLog;
    BlipSceneTestOn<WindowTest>::TearDown();
  }
  static gboolean Watchdog(gpointer) {
    ADD_FAILURE() << "watchdog: the progress window was still open";
    if (gRelease) SetEvent(gRelease);
    return G_SOURCE_REMOVE;
  }
  std::string Logged() {
    ErrorLog::Flush(&log);
    return ReadTextFile(logPath);
  }
  ErrorLog log;
  ErrorLog* oldLog = nullptr;
  std::string logPath;
  guint watchdog = 0;
};

std::atomic<int> gLinkingTitles{0};

// Without a pool the search and linking run apart; on a pool of four
// they share a round, and the window is retitled "Linking" once, from a
// pool thread, on the main thread.
TEST_F(BlipRunTest, WholeRunClosesItsWindowAndLogsItsTimes) {
  ParallelPool* old = ThePool;
  SetMessagePreFilter([](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
    if (msg == WM_SETTEXT && lParam && std::strcmp(reinterpret_cast<const char*>(lParam), "Linking") == 0)
      gLinkingTitles += IsMainThread() ? 1 : 100;
    return false;
  });
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), PoolOf(4)}) {
    SCOPED_TRACE(pool ? "a pool of four" : "no pool");
    ThePool = pool;
    const int notes = UIEventNotes::posted;
    const size_t logged = Logged().size();
    gLinkingTitles = 0;
    Blip gone = kDefaultBlip;
    gone.type = 1;
    scene.AddBlip(0, 3, gone);  // the search replaces the frame's list
    EXPECT_EQ(RunBlipThread(&scene, 0, 5), 1);
    EXPECT_EQ(gLinkingTitles, 1);
    EXPECT_EQ(BlipCount(&scene, 0, 3), 0);
    EXPECT_EQ(UIEventNotes::posted, notes + 2);  // opened, closed
    EXPECT_EQ(UIEventNotes::lastKind, 5);
    for (int f = 0; f <= 5; ++f) EXPECT_EQ(scene.GetType(A_BLIP, 0, f), DT_LIS) << f;
    const std::string text = Logged().substr(logged);
    EXPECT_EQ(text.rfind("Blipping: ", 0), 0u) << text;
    EXPECT_NE(text.find(", Linking: "), std::string::npos);
    EXPECT_EQ(scene.currentFrame, scene.progressFrame.load());
    EXPECT_EQ(scene.drawingSuspended.load(), 0);
    EXPECT_EQ(scene.stopFlag.load(), 0);
  }
  SetMessagePreFilter(nullptr);
  ThePool = old;
}

// With no thread to search on (an address-space limit) the run ends failed
// at once, the box says why and the frames keep their blips; before, the
// refusal went unsaid and the progress window waited for a search that
// never ran.
TEST_F(BlipRunTest, NoThreadToSearchOnIsSaidAndChangesNothing) {
  ParallelPool* old = ThePool;
  ThePool = nullptr;
  EXPECT_EQ(RunBlipThread(&scene, 0, 5), 1);  // once with threads: the window's fonts are set up
  Blip kept = kDefaultBlip;
  kept.type = 1;
  scene.AddBlip(0, 3, kept);
  AnsweredBoxes boxes;
  int result;
  {
    NoThreadsHere none;
    result = RunBlipThread(&scene, 0, 5);
  }
  EXPECT_EQ(result, 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].rfind("No thread could be started for the blip search (", 0), 0u)
      << boxes.Shown()[0];
  EXPECT_NE(Logged().find("No thread could be started for the blip search"), std::string::npos);
  EXPECT_EQ(BlipCount(&scene, 0, 3), 1);
  EXPECT_EQ(scene.drawingSuspended.load(), 0);
  ThePool = old;
}

TEST_F(BlipRunTest, RunInsideAWholeSceneChangeIsOneUndoStep) {
  Blip kept = kDefaultBlip;
  kept.type = 1;
  scene.AddBlip(0, 3, kept);
  scene.mondoDepth = 0;
  scene.MondoBegin();
  EXPECT_EQ(RunBlipThread(&scene, 0, 5), 1);
  scene.MondoAccept("Find Blips");
  EXPECT_EQ(BlipCount(&scene, 0, 3), 0);
  scene.Undo(0);
  EXPECT_EQ(BlipCount(&scene, 0, 3), 1);
  scene.mondoDepth = 1;
}

TEST_F(BlipRunTest, ReversedRangeShowsNothing) {
  const int notes = UIEventNotes::posted;
  EXPECT_EQ(RunBlipThread(&scene, 4, 2), 0);
  EXPECT_EQ(UIEventNotes::posted, notes);
}

// A search that failed (a back end that is no back end) once ended in a
// fast run's times: the status line says it failed and why, and the run
// counts as not done.
TEST_F(BlipRunTest, AFailedSearchSaysSoInPlaceOfItsTimes) {
  BlipSearchHooks hooks;
  hooks.neural = [](QilI*, int, int, int, bool* result, std::string* why) {
    *result = false;
    *why = "Error: Could not find dynamic library main function: /sdk/libNerovaEngine_coreml.so";
    return true;
  };
  InstallBlipSearchHooks(hooks);
  const size_t logged = Logged().size();
  EXPECT_EQ(RunBlipThread(&scene, 0, 5), 0);
  const std::string text = Logged().substr(logged);
  EXPECT_NE(text.find("Blipping failed: Could not find dynamic library main function: "
                      "/sdk/libNerovaEngine_coreml.so"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Blipping: "), std::string::npos) << text;
}

TEST_F(BlipRunTest, StopRetitlesTheWindowAndEndsTheRunEarly) {
  gRelease = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  BlipSearchHooks hooks;
  // Holds the worker until Stop was pressed; takes nothing.
  hooks.neural = [](QilI*, int, int, int, bool*, std::string*) {
    WaitForSingleObject(gRelease, 15000);
    return false;
  };
  InstallBlipSearchHooks(hooks);
  Blip kept = kDefaultBlip;
  kept.type = 1;
  scene.AddBlip(0, 3, kept);  // a searched frame would lose it
  SetDialogDriveHook([](HWND dialog, int id) {
    if (id != kBlipProgressDialog) return;
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    char title[64] = {};
    GetWindowText(dialog, title, sizeof title);
    gTitle = title;
    SetEvent(gRelease);
  });
  EXPECT_EQ(RunBlipThread(&scene, 0, 5), 0);
  EXPECT_EQ(gTitle, "Stopping");
  EXPECT_EQ(scene.stopFlag.load(), 0);  // read and cleared
  EXPECT_EQ(BlipCount(&scene, 0, 3), 1);
  EXPECT_NE(Logged().find("Blipping: "), std::string::npos);
  CloseHandle(gRelease);
  gRelease = nullptr;
}

// What the open progress window showed: the colours its bar was given
// (each answered back by the next change) and the brush it paints with.
struct Looks {
  COLORREF bar = 0, trough = 0;
  HBRUSH staticBrush = nullptr;
  BOOL mainIconicWhenDown = FALSE, mainIconicWhenBack = TRUE;
} gLooks;
HWND gMain = nullptr;

TEST_F(BlipRunTest, ProgressWindowUsesThePreferenceColoursAndMinimisesWithTheMainWindow) {
  HWND main = Top();
  scene.mainWindow = gMain = main;
  gLooks = Looks{};
  SetDialogDriveHook([](HWND dialog, int id) {
    if (id != kBlipProgressDialog) return;
    HWND bar = GetDlgItem(dialog, kBlipProgressBar);
    gLooks.bar = static_cast<COLORREF>(SendMessage(bar, PBM_SETBARCOLOR, 0, 0));
    gLooks.trough = static_cast<COLORREF>(SendMessage(bar, PBM_SETBKCOLOR, 0, 0));
    HDC dc = GetDC(dialog);
    gLooks.staticBrush = reinterpret_cast<HBRUSH>(
        SendMessage(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0));
    ReleaseDC(dialog, dc);
    SendMessage(dialog, WM_QUERYOPEN, 0, 0);  // minimised
    gLooks.mainIconicWhenDown = IsIconic(gMain);
    SendMessage(dialog, WM_QUERYOPEN, 1, 0);  // shown again
    gLooks.mainIconicWhenBack = IsIconic(gMain);
  });
  EXPECT_EQ(RunBlipThread(&scene, 0, 1), 1);
  EXPECT_EQ(gLooks.trough, static_cast<COLORREF>(PrefColor(261)));
  EXPECT_EQ(gLooks.bar, static_cast<COLORREF>(PrefColor(262)));
  EXPECT_EQ(gLooks.staticBrush, GetPrefBrush(88));
  EXPECT_TRUE(gLooks.mainIconicWhenDown);
  EXPECT_FALSE(gLooks.mainIconicWhenBack);
  EXPECT_FALSE(IsIconic(main));
  scene.mainWindow = nullptr;
}

}  // namespace
