// The Window, Script and Help menus' commands.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "ui/help.h"
#include "app/menu.h"
#include "app/menu_pvt.h"
#include "roto/dialogs/grnscrn.h"
#include "app/sceneinfo.h"
#include "app/termswindow.h"
#include "core/base/folders.h"
#include "platform/dlghook.h"
#include "platform/geometry.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

// Menu commands are sent through OnMenuCommand and judged by what they leave in three lists:
// opened documents in gOpened, message boxes in gBoxes and usage events in MenuEvents(). The
// fixture installs an opener that records its target and a clock that returns gNow, then puts the
// old clock back and takes the opener out. An opener's result of 1 means the document opened and 0
// means it did not, so tests of the fallbacks install one that returns 0. The terms tests also
// point the program's folders at temporary ones and look for the window that shows the text.
std::vector<std::string> gOpened;
int RecordOpen(const char* target) {
  gOpened.push_back(target);
  return 1;
}
// A reference, so clearing it here empties the list that answered boxes are added to. An entry is
// the caption, a bar and the text.
std::vector<std::string>& gBoxes = AnsweredBoxes();
// At namespace scope because the clock is a plain function pointer, and a lambda can become one
// only if it captures nothing.
double gNow = 100;

class ServiceMenus : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    InstallDocumentOpener(RecordOpen);
    oldClock = ParluneClockSeconds;
    ParluneClockSeconds = [] { return gNow; };
    gOpened.clear();
    MenuEvents().clear();
  }
  void TearDown() override {
    ParluneClockSeconds = oldClock;
    InstallDocumentOpener(nullptr);
    AppSceneTest::TearDown();
  }
  void Pick(int id) { OnMenuCommand(scene.get(), id, kCommandFromMenu); }

  double (*oldClock)() = nullptr;
};

TEST_F(ServiceMenus, HelpItemsOpenTheirDocumentsAndRecordTheirEvents) {
  const struct {
    int id;
    const char* event;
    const char* document;
  } kCases[] = {
      {40151, "OpenUserManual", "Documentation/QuillmereUM.pdf"},
      {40522, "OpenPlanarTrackingManual", "Documentation/PlanarTrackingManual.pdf"},
      {40747, "OpenAnamorphicsManual", "Documentation/AnamorphicsGuide.pdf"},
      {40525, "OpenParluneManual", "Documentation/ParluneManual.pdf"},
      {40516, "OpenLicense", "Product License Agreement.rtf"},
  };
  for (const auto& c : kCases) {
    // Both lists are emptied for each row because the checks below expect exactly one document and
    // one event.
    gOpened.clear();
    MenuEvents().clear();
    Pick(c.id);
    ASSERT_EQ(1u, gOpened.size()) << c.id;
    // Only the end of the path is compared, since the folder in front depends on where the program
    // runs. The slash makes the first component match whole.
    const std::string tail = std::string("/") + c.document;
    EXPECT_EQ(tail, gOpened[0].substr(gOpened[0].size() - tail.size())) << c.id;
    EXPECT_EQ(std::vector<std::string>{c.event}, MenuEvents()) << c.id;
  }
}

// With nothing on the computer to open them, the Help items, the folders
// and the pages say what could not be opened instead of doing nothing.
TEST_F(ServiceMenus, WhatCannotBeOpenedIsSaid) {
  // Replaces the fixture's recorder, so every open fails and nothing is added to gOpened.
  InstallDocumentOpener([](const char*) { return 0; });
  for (int id : {40151, 40516, 40805, 40318, 40158, 40161, 40320}) {
    gBoxes.clear();
    Pick(id);
    ASSERT_EQ(1u, gBoxes.size()) << id;
    // A find result of 0 means the box starts with this text; what follows names the target and
    // differs by item.
    EXPECT_EQ(0u, gBoxes[0].find("Quillmere|Quillmere could not open ")) << gBoxes[0];
  }
}

TEST_F(ServiceMenus, TheMakersPagesOpenAsAddresses) {
  Pick(40158);
  Pick(40162);
  Pick(40161);
  EXPECT_EQ((std::vector<std::string>{
                "https://support.kestrune.com/hc/en-us/categories/18546606861581-Quillmere",
                "https://www.kestrune.com/videos/?tags=product:Quillmere&search=", "https://www.kestrune.com/"}),
            gOpened);
}

TEST_F(ServiceMenus, ParluneChosenTwiceWithinFourSecondsStartsOnce) {
  const struct {
    double at;
    // The four seconds count from the last start, not from the last choice. The start at 100
    // blocks 103.9 but not 104.1, which is 4.1 later; that start blocks 108.0, 3.9 later, and
    // 108.2 starts again. Had the ignored choice at 103.9 renewed the wait, 104.1 would have been
    // ignored too.
    size_t events;
  } kSteps[] = {{100, 1}, {103.9, 1}, {104.1, 2}, {108.0, 2}, {108.2, 3}};
  for (const auto& s : kSteps) {
    gNow = s.at;
    Pick(40526);
    EXPECT_EQ(s.events, MenuEvents().size()) << s.at;
  }
}

TEST_F(ServiceMenus, ToolWindowsOpenWithTheirUsageEvents) {
  Pick(40243);
  Pick(40741);
  Pick(40431);
  EXPECT_EQ((std::vector<std::string>{"LaunchSoftLock", "GreenScreen", "LaunchFiltering"}), MenuEvents());
  // The windows themselves; the command again closes each.
  EXPECT_NE(scene->lockControlsWindow, nullptr);
  // This dialog's pointer is held in a state object outside the scene, unlike the other two.
  EXPECT_NE(TheGreenScreenState().dialog, nullptr);
  EXPECT_NE(scene->pathFilterWindow, nullptr);
  Pick(40243);
  EXPECT_EQ(scene->lockControlsWindow, nullptr);
  Pick(40741);
  EXPECT_EQ(TheGreenScreenState().dialog, nullptr);
  Pick(40431);
  EXPECT_EQ(scene->pathFilterWindow, nullptr);
}

TEST_F(ServiceMenus, TheTextureAndVertexCacheItemsToggleTheirWindows) {
  Pick(40348);
  Pick(40751);
  EXPECT_EQ((std::vector<std::string>{"LaunchTextureEditor", "LaunchVertexCache"}), MenuEvents());
  EXPECT_NE(scene->texturePanel, nullptr);
  EXPECT_NE(scene->vertexCacheDialog, nullptr);
  // The same ids again: an open window is closed and its pointer in the scene goes back to null.
  Pick(40348);
  Pick(40751);
  EXPECT_EQ(scene->texturePanel, nullptr);
  EXPECT_EQ(scene->vertexCacheDialog, nullptr);
}

TEST_F(ServiceMenus, FlexesWithoutItsRoomSaysHowToAddIt) {
  Pick(40215);
  EXPECT_EQ(
      (std::vector<std::string>{"Quillmere|Add a room named Flex to enable this. Right-click in the room area at top."}),
      gBoxes);
}

TEST_F(ServiceMenus, FloatingDuringPlaybackOnlyStopsPlayback) {
  scene->floatPanel = 0;
  scene->playState = 1;
  Pick(40033);
  // With playState at 1 the command moves it to 2 and ends there, so the panel is not floated by
  // the same choice.
  EXPECT_EQ(2, scene->playState.load());
  EXPECT_EQ(0, scene->floatPanel);
}

TEST_F(ServiceMenus, InstallWithNothingDownloadedSaysSoAndLeavesTheScene) {
  // Marked as changed so that a question about saving would appear as a second box below.
  scene->unsavedChanges = 1;
  Pick(40155);
  // No scene interface for the check: nothing is fetched, which is said,
  // and nothing is asked of the scene.
  EXPECT_EQ((std::vector<std::string>{"QuillmereUpdate|Nothing available to install"}), gBoxes);
  EXPECT_EQ(1, scene->unsavedChanges);
}

}  // namespace

namespace {

TEST_F(ServiceMenus, TheTermsAreAskedOncePerBuildAndANoEndsTheStart) {
  const struct {
    int answer;
    int result;
    size_t boxes;  // after this call
    size_t opened;
  } kSteps[] = {{IDNO, 0, 1, 1}, {IDYES, 1, 2, 2}, {IDNO, 1, 2, 2}};
  // The counts are running totals over the rows. A no gives 0 and is not remembered, so the second
  // call asks again; the yes is remembered, so the third returns 1 with no new box or document
  // although a no stands ready.
  for (const auto& s : kSteps) {
    BoxAnswer() = s.answer;
    EXPECT_EQ(s.result, AskTermsAgreement()) << s.answer;
    EXPECT_EQ(s.boxes, gBoxes.size()) << s.answer;
    EXPECT_EQ(s.opened, gOpened.size()) << s.answer;
  }
  ASSERT_FALSE(gOpened.empty());
  EXPECT_EQ(0, gOpened[0].compare(0, 5, "file:"));
  EXPECT_NE(std::string::npos, gOpened[0].find("/Product License Agreement.rtf"));
}

}  // namespace

namespace {

int OpenNothing(const char*) { return 0; }

// The shown top-level window holding the terms, if any.
HWND ShownTermsWindow() {
  for (HWND w = GetWindow(GetTopWindow(nullptr), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char title[64] = {};
    GetWindowText(w, title, sizeof title);
    // Hidden windows are passed over, so the result tells what the user can see, not what merely
    // exists.
    if (IsWindowVisible(w) && std::string(title) == kTermsWindowTitle) return w;
  }
  return nullptr;
}

bool gTermsShownAtQuestion = false;
// Message boxes come with template id -1; other dialogs get kNoAnswer and are left alone. The
// window has to be looked for here, while the question is up, because it is gone once
// AskTermsAgreement returns.
int NoteTermsWindow(int templateId, const char* caption, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gTermsShownAtQuestion = ShownTermsWindow() != nullptr;
  return AnswerAndRecordBoxes(templateId, caption, text);
}

TEST_F(ServiceMenus, WhereNothingOpensTheTermsTheirTextIsShownBeforeTheQuestion) {
  const std::string folder = MakeTempDir("termsapp");
  // The unnamed stream is destroyed at the end of the statement, so the file is complete before
  // the terms are asked for.
  std::ofstream(folder + "/Product License Agreement.rtf") << R"({\rtf1 The terms.})";
  char* oldFolder = AppFolder;
  // AppFolder points into `folder`, so it is put back before that string goes out of scope.
  AppFolder = const_cast<char*>(folder.c_str());
  InstallDocumentOpener(OpenNothing);
  DialogAnswerHook old = SetDialogAnswerHook(NoteTermsWindow);
  BoxAnswer() = IDNO;
  gTermsShownAtQuestion = false;
  EXPECT_EQ(0, AskTermsAgreement());
  // Put back ahead of the checks, because a failing ASSERT leaves the test at once.
  SetDialogAnswerHook(old);
  AppFolder = oldFolder;
  EXPECT_TRUE(gTermsShownAtQuestion);
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ(nullptr, ShownTermsWindow()) << "the window goes with the answer";
}

}  // namespace

namespace {

TEST_F(ServiceMenus, HelpLicenseShowsTheAgreementsTextWhereNothingOpensIt) {
  const std::string bundle = MakeTempDir("termsbundle");
  // The Help item reads the agreement from the bundle's resources, while the question at start
  // reads it from AppFolder.
  ASSERT_EQ(0, system(("mkdir -p '" + bundle + "/Contents/Resources'").c_str()));
  std::ofstream(bundle + "/Contents/Resources/Product License Agreement.rtf") << R"({\rtf1 The terms.})";
  char* oldBundle = AppBundlePath;
  AppBundlePath = const_cast<char*>(bundle.c_str());
  InstallDocumentOpener(OpenNothing);
  Pick(40516);
  HWND shown = ShownTermsWindow();
  EXPECT_NE(nullptr, shown);
  EXPECT_TRUE(gBoxes.empty()) << "no warning when the text is shown";
  // The second choice finds the window already open and keeps it: the handle is the same.
  Pick(40516);
  EXPECT_EQ(shown, ShownTermsWindow()) << "one window at a time";
  if (shown) SendMessage(shown, WM_CLOSE, 0, 0);
  EXPECT_EQ(nullptr, ShownTermsWindow());
  // Without the document the warning names it.
  AppBundlePath = const_cast<char*>("/nonexistent");
  // The text window is the fallback for a failed open; with no file to read there is no text
  // either, and the warning box is what remains.
  Pick(40516);
  AppBundlePath = oldBundle;
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_NE(std::string::npos, gBoxes[0].find("could not open /nonexistent/Contents/Resources/Product License"));
}

}  // namespace
