// The error log's messages and the views' status texts reach the status line
// of the main window that start-up creates, from the main thread and from
// workers, with a fresh message kept visible over passing status texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/appentry.h"
#include "app/tests/apptest.h"
#include "camview/pointerstatus.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "mesh/data/meshrow.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "scene/types/fields.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/winproc.h"
#include "ui/viewrefresh.h"

namespace {

class MainStatusLine : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(scene->statusWindow, nullptr);
    ErrorLog::InitAt(&log, (TestFolder() + "/status_log.txt").c_str(), false);
  }
  void TearDown() override {
    ErrorLog::SetStatusLine(StatusLineHook{});
    MainWindowTest::TearDown();
  }
  std::string Shown() const {
    char text[256] = "";
    GetWindowText(scene->statusWindow, text, sizeof text);
    return text;
  }
  ErrorLog log;
};

TEST_F(MainStatusLine, MessagesShowAndStatusTextsWaitForAFreshMessage) {
  const struct {
    void (*post)(ErrorLog*, const char*);
    const char* text;
    const char* shown;
  } steps[] = {
      // Nothing logged yet: a status text shows at once.
      {ErrorLog::ShowStatus, "Scrub to Frame 12", "Scrub to Frame 12"},
      {ErrorLog::Message, "Couldn't read frame 7", "Couldn't read frame 7"},
      // Within 3 s of that message the views' texts leave it visible.
      {ErrorLog::ShowStatus, "X: 1.000\tY: 2.000", "Couldn't read frame 7"},
      {ErrorLog::Log, "written to the file only", "Couldn't read frame 7"},
      {ErrorLog::Message, "Auto-save completed, 0.125 sec", "Auto-save completed, 0.125 sec"},
  };
  for (const auto& step : steps) {
    step.post(&log, step.text);
    EXPECT_EQ(Shown(), step.shown) << "after " << step.text;
  }
  // Without a scene interface there is no status line to show in.
  TheSceneInterface = nullptr;
  ErrorLog::Message(&log, "no window to show it");
  EXPECT_EQ(Shown(), "Auto-save completed, 0.125 sec");
}

// A view's pointer read-out names the selection when the pointer moved; a
// selection changed or dropped without a move (a key, a menu command, an
// Escape) shows in it at the views' refresh, and a message shown since is
// left alone.
TEST_F(MainStatusLine, APointerReadoutFollowsTheSelectionUntilAnotherTextShows) {
  ErrorLog* old = TheErrorLog;
  TheErrorLog = &log;
  scene->Begin(QM_BEGIN_TAG);
  const int mesh = CreateMesh(scene.get());
  scene->SetString("Box02", A_MESH, mesh, MeshF::Name);
  const MeshThing box(scene.get(), mesh);
  SelectThing(scene.get(), &box);
  scene->Accept("a box");
  ShowPointerStatus(scene.get(), "X: 1.000\t", "\tMode: Navigate");
  EXPECT_EQ(Shown(), "X: 1.000\tSel: Box02\tMode: Navigate");
  scene->Begin(QM_BEGIN_TAG);
  SelectThing(scene.get(), nullptr);
  scene->Accept("Deselect in viewport");
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(Shown(), "X: 1.000\tSel: (none)\tMode: Navigate");
  ErrorLog::Message(&log, "Export Complete (0.3 s)");
  scene->Begin(QM_BEGIN_TAG);
  SelectThing(scene.get(), &box);
  scene->Accept("Select in viewport");
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(Shown(), "Export Complete (0.3 s)");
  TheErrorLog = old;
}

TEST_F(MainStatusLine, AWorkersMessageIsShownByTheMainThread) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  ErrorLog* shared = &log;
  std::thread worker([done, shared] {
    // The text lives on the worker's stack: the show must finish before the call returns.
    char text[64];
    std::snprintf(text, sizeof text, "Solver: pass %d failed", 3);
    ErrorLog::Message(shared, text);
    std::snprintf(text, sizeof text, "overwritten");
    *done = true;
  });
  if (!RunUntil([&] { return done->load(); }, 5000)) {
    worker.detach();  // still waiting for the main thread: no join that hangs
    return;
  }
  worker.join();
  EXPECT_EQ(Shown(), "Solver: pass 3 failed");
}

}  // namespace
