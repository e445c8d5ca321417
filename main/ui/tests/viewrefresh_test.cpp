// The view registry and the scene-wide refresh.
#include "ui/viewrefresh.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "platform/macwindow.h"
#include "scene/qili.h"
#include "scene/scene.h"
#include "scene/master.h"
#include "scene/types/fields.h"

namespace {

class ViewRefreshTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    scene = std::make_unique<QilI>(0);
  }
  std::vector<HWND> Listed() const {
    std::vector<HWND> out;
    for (int i = 0; i < scene->floatingViewList.Count(); ++i) out.push_back(scene->floatingViewList[i]);
    return out;
  }
  std::unique_ptr<QilI> scene;
};

HWND W(intptr_t n) { return reinterpret_cast<HWND>(n); }

TEST_F(ViewRefreshTest, RegistryKeepsOrderAndListsEachWindowOnce) {
  struct Step {
    bool add;
    intptr_t window;
    std::vector<intptr_t> after;
  } steps[] = {
      {true, 1, {1}},      {true, 2, {1, 2}}, {true, 3, {1, 2, 3}},
      {true, 1, {2, 3, 1}},  // a listed window moves to the end
      {false, 9, {2, 3, 1}},  // unlisted: nothing changes
      {false, 3, {2, 1}},  {false, 2, {1}},  {false, 1, {}},
  };
  for (const Step& s : steps) {
    if (s.add) AddViewWindow(scene.get(), W(s.window));
    else RemoveViewWindow(scene.get(), W(s.window));
    std::vector<HWND> want;
    for (intptr_t w : s.after) want.push_back(W(w));
    EXPECT_EQ(Listed(), want) << (s.add ? "add " : "remove ") << s.window;
  }
}

TEST_F(ViewRefreshTest, MessagesGoInOrderAndTheOpenPanelCanBeSkipped) {
  HWND a = Top(), b = Top(), p0 = Top(), p5 = Top();
  AddViewWindow(scene.get(), a);
  AddViewWindow(scene.get(), b);
  scene->panelWindows[0] = p0;
  scene->panelWindows[5] = p5;
  scene->currentPanelWindow = p5;
  struct Case {
    int flags;
    std::vector<std::pair<HWND, UINT>> want;
  } cases[] = {
      {0, {{a, WMU_VIEWREFRESH}, {b, WMU_VIEWREFRESH}, {p0, WMU_PANELREFRESH},
           {p5, WMU_PANELREFRESH}, {a, WMU_PANELREFRESH}, {b, WMU_PANELREFRESH}}},
      {kRefreshKeepOpenPanel, {{a, WMU_VIEWREFRESH}, {b, WMU_VIEWREFRESH}, {p0, WMU_PANELREFRESH},
                               {a, WMU_PANELREFRESH}, {b, WMU_PANELREFRESH}}},
  };
  for (const Case& c : cases) {
    Log().clear();
    UpdateAllViews(scene.get(), c.flags);
    std::vector<std::pair<HWND, UINT>> got;
    for (const Recorded& r : Log()) {
      if (r.msg == WMU_VIEWREFRESH || r.msg == WMU_PANELREFRESH) {
        got.push_back({r.hwnd, r.msg});
        EXPECT_EQ(r.wParam, static_cast<WPARAM>(c.flags));
      }
    }
    EXPECT_EQ(got, c.want) << "flags " << c.flags;
  }
  // With no open panel, flag 2 still refreshes every panel.
  scene->currentPanelWindow = nullptr;
  Log().clear();
  UpdateAllViews(scene.get(), kRefreshKeepOpenPanel);
  EXPECT_EQ(CountMessages(WMU_PANELREFRESH, p0), 1);
  EXPECT_EQ(CountMessages(WMU_PANELREFRESH, p5), 1);
  Log().clear();
  RefreshPanels(scene.get());
  EXPECT_EQ(CountMessages(WMU_PANELREFRESH), 2);
  for (const Recorded& r : Log()) EXPECT_EQ(r.wParam, 0u);
}

// While a worker changes the scene under a modal dialog, a refresh asked
// for by anything the modal loop runs reaches no view or panel (they would
// read the scene); once the flag clears a refresh reaches them again.
TEST_F(ViewRefreshTest, NothingIsRefreshedWhileTheViewsAreSuspended) {
  HWND a = Top(), p0 = Top();
  AddViewWindow(scene.get(), a);
  scene->panelWindows[0] = p0;
  scene->viewSuspended = 1;
  Log().clear();
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(CountMessages(WMU_VIEWREFRESH), 0);
  EXPECT_EQ(CountMessages(WMU_PANELREFRESH), 0);
  scene->viewSuspended = 0;
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(CountMessages(WMU_VIEWREFRESH, a), 1);
  EXPECT_EQ(CountMessages(WMU_PANELREFRESH, p0), 1);
}

// A view that closes itself, and the one after it, on a refresh: the loop
// goes on without sending to the dead windows.
TEST_F(ViewRefreshTest, AViewThatClosesDuringTheRefreshIsSkipped) {
  HWND a = Top(), b = Top(), c = Top();
  for (HWND w : {a, b, c}) AddViewWindow(scene.get(), w);
  QilI* s = scene.get();
  Override() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (hwnd == a && msg == WMU_VIEWREFRESH) {
      RemoveViewWindow(s, a);
      RemoveViewWindow(s, b);
      DestroyWindow(b);
      DestroyWindow(a);
      *result = 0;
      return true;
    }
    return false;
  };
  UpdateAllViews(scene.get(), 0);
  Override() = nullptr;
  EXPECT_EQ(CountMessages(WMU_VIEWREFRESH, a), 1);
  EXPECT_EQ(CountMessages(WMU_VIEWREFRESH, b), 0);
  EXPECT_EQ(CountMessages(WMU_PANELREFRESH, b), 0);
  EXPECT_EQ(CountMessages(WMU_VIEWREFRESH, c), 1);
  EXPECT_EQ(CountMessages(WMU_PANELREFRESH, c), 1);
  EXPECT_EQ(Listed(), std::vector<HWND>{c});
}

// The edited mark follows the unsaved state, and a new title text (a solve
// renaming the active object, an untitled scene's first shot) keeps it.
TEST_F(ViewRefreshTest, TheEditedMarkFollowsTheStateAndOutlivesANewTitle) {
  HWND main = Top(100, 100, 300, 200, WS_OVERLAPPEDWINDOW, "shot");
  scene->mainWindow = main;
  auto title = [&] { return std::string(gtk_window_get_title(GTK_WINDOW(main->nsWindow))); };
  scene->unsavedChanges = 3;
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(title(), "*shot");
  EXPECT_EQ(scene->documentEdited, 1);
  SetWindowText(main, "untitled - again");
  EXPECT_EQ(title(), "*untitled - again") << "the new text lost the mark";
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(title(), "*untitled - again");
  scene->unsavedChanges = 0;
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(title(), "untitled - again");
  EXPECT_EQ(scene->documentEdited, 0);
  SetWindowText(main, "saved");
  EXPECT_EQ(title(), "saved");
}

// A dialog's steps (one it makes as it opens) stay out of the edited mark
// until its OK: open, the mark is as it was; cancelled, still; accepted,
// the dialog's step marks the scene.
TEST_F(ViewRefreshTest, TheEditedMarkLeavesOutWhatAnOpenDialogDid) {
  HWND main = Top(100, 100, 300, 200, WS_OVERLAPPEDWINDOW, "shot");
  scene->mainWindow = main;
  NewScene(scene.get());
  auto marked = [&] { return gtk_window_get_title(GTK_WINDOW(main->nsWindow))[0] == '*'; };
  for (bool accept : {false, true}) {
    for (int before : {0, 2}) {
      SCOPED_TRACE(std::to_string(before) + (accept ? " accepted" : " cancelled"));
      scene->unsavedChanges = before;
      UpdateAllViews(scene.get(), 0);
      ASSERT_EQ(marked(), before != 0);
      scene->DlgStart(QM_BEGIN_TAG);
      scene->Begin(QM_BEGIN_TAG);
      scene->SetInt(7, A_SCENE, ScnF::AxisMode);
      scene->Accept("opening step");
      UpdateAllViews(scene.get(), 0);
      EXPECT_EQ(marked(), before != 0) << "while the dialog is open";
      if (accept) scene->DlgAccept("Dialog", QM_DLGACCEPT_TAG);
      else scene->DlgCancel(QM_DLGCANCEL_TAG);
      UpdateAllViews(scene.get(), 0);
      EXPECT_EQ(marked(), accept || before != 0) << "after the dialog";
    }
  }
}

// A new flash starts over after an earlier one ended: the list is replaced
// and the timer's count starts from its first tick, so it is not taken as
// already past its end.
TEST(TrackerFlash, ANewFlashStartsFromItsFirstTick) {
  QilI scene(1);
  scene.flashTrackers.Add(7);
  scene.flashTicks = 5;
  scene.flashState = -1;
  const int rows[] = {2, 4};
  FlashTrackers(&scene, rows, 2);
  ASSERT_EQ(scene.flashTrackers.Count(), 2);
  EXPECT_EQ(scene.flashTrackers[0], 2);
  EXPECT_EQ(scene.flashTrackers[1], 4);
  EXPECT_EQ(scene.flashTicks, 0);
  EXPECT_EQ(scene.flashState, 0);
}

}  // namespace
