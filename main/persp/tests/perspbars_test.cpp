// The perspective view's toolbars in a real view window: where the
// definitions come from, the buttons' mode bindings, a drag on a bound
// button, and the "Toolbars" popup's commands.
#include "persp/perspbars.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/fileutil.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "platform/cursor.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/appcursor.h"
#include "ui/analytics.h"
#include "ui/oglmovable.h"
#include "ui/tests/barpresets.h"

namespace {

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fputs(text.c_str(), f) >= 0;
  return std::fclose(f) == 0 && ok;
}

std::string Bar(const char* name, const char* buttons = "") {
  return std::string("<?xml version=\"1.0\"?>\n<Bars nominal=\"320,240\">\n <Bar name=\"") + name +
         "\" location=\"4,4\">" + buttons + "</Bar>\n</Bars>\n";
}

class PerspBars : public ::testing::Test {
protected:
  PerspBars() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
    RegisterAppCursors();
    RegisterPerspectClass();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    const std::string root = TestFolder();
    user = root + "/user";
    support = root + "/support";
    ASSERT_EQ(MakeDirs(user.c_str()), 1);
    ASSERT_EQ(MakeDirs(support.c_str()), 1);
    savedUser = UserFolder;
    savedSupport = SupportFolder;
    UserFolder = const_cast<char*>(user.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
  }
  void TearDown() override {
    for (HWND w : opened)
      if (IsWindow(w)) DestroyWindow(w);
    SetDialogAnswerHook(nullptr);
    UserFolder = savedUser;
    SupportFolder = savedSupport;
  }
  Perspect* Pane() {
    PerspectCreate create{&scene, 13};
    HWND w = CreateWindowEx(0, "Perspect", "perspect", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 320, 240, nullptr,
                            nullptr, nullptr, &create);
    opened.push_back(w);
    return PerspectOf(w);
  }
  // Mouse messages read the pointer, not lParam: it is put there first.
  void MouseAt(Perspect* v, UINT msg, int x, int y, WPARAM flags = 0) {
    POINT p{x, y};
    ClientToScreen(v->window, &p);
    SetCursorPos(p.x, p.y);
    SendMessage(v->window, msg, flags, MAKELPARAM(x, y));
  }
  std::string FirstBar(Perspect* v) {
    if (!v->toolbars || v->toolbars->barsInOrder.Count() == 0) return "(none)";
    return v->toolbars->barsInOrder[0]->name.Text();
  }
  QilI scene;
  ObjRef cam;
  std::vector<HWND> opened;
  std::string user, support;
  char* savedUser = nullptr;
  char* savedSupport = nullptr;
};

TEST_F(PerspBars, UserFolderFileWinsOverTheSupportFolders) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("Support")));
  ASSERT_TRUE(WriteText(user + "/pertool14.xml", Bar("User")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(FirstBar(v), "User");
  // "Restore to defaults" reloads: without the user's file, the support one.
  std::remove((user + "/pertool14.xml").c_str());
  SendMessage(v->window, WM_COMMAND, 40660, 0);
  EXPECT_EQ(FirstBar(v), "Support");
}

TEST_F(PerspBars, FirstButtonOfEachBoundCommandDragsItsMode) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml",
                        Bar("Nav", "<Text name=\"Orbit\" id=\"40369\"/><Text name=\"Orbit2\" id=\"40369\"/>"
                                   "<Text name=\"Scrub\" id=\"40373\"/><Text name=\"Navigate\" id=\"40090\"/>"
                                   "<Text name=\"Pin\" id=\"40557\"/>")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Nav");
  const OGLMovableBar* bar = v->toolbars->barsInOrder[0];
  ASSERT_EQ(bar->buttons.Count(), 5);
  const struct {
    bool bound;
    int argument;
  } want[] = {{true, 4}, {false, -1}, {true, -1}, {false, -1}, {true, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bar->buttons[i]->perspectiveMode != nullptr, want[i].bound) << bar->buttons[i]->name.Text();
    EXPECT_EQ(bar->buttons[i]->modeArgument, want[i].argument) << bar->buttons[i]->name.Text();
  }
  EXPECT_NE(bar->buttons[0]->perspectiveMode, bar->buttons[2]->perspectiveMode);
}

TEST_F(PerspBars, DragOnTheOrbitButtonOrbitsThenRestoresModeAndModifier) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("Nav", "<Text name=\"Orbit\" id=\"40369\"/>")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Nav");
  PerspectMode* zoom = PerspectModeAt(kZoomRow);
  v->SetMode(zoom);
  v->navModifier = 1;
  const RECT r = v->toolbars->barsInOrder[0]->buttons[0]->rect;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  double before[12];
  std::copy(v->viewLocation, v->viewLocation + 12, before);
  MouseAt(v, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
  EXPECT_EQ(v->navModifier, 4);
  EXPECT_EQ(v->activeMode, PerspectModeAt(kNavRow));
  MouseAt(v, WM_MOUSEMOVE, x + 40, y + 10, MK_LBUTTON);
  MouseAt(v, WM_MOUSEMOVE, x + 80, y + 20, MK_LBUTTON);
  EXPECT_FALSE(std::equal(before, before + 12, v->viewLocation)) << "the view orbited";
  MouseAt(v, WM_LBUTTONUP, x + 80, y + 20);
  EXPECT_EQ(v->navModifier, 1);
  EXPECT_EQ(v->activeMode, zoom);
}

TEST_F(PerspBars, HidingAToolbarWritesOneUsageEventNamingIt) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml",
                        "<Bars><Bar name=\"One\"/><Bar name=\"Two\"/></Bars>\n"));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->toolbars->barsInOrder.Count(), 2);
  const size_t records = TheAnalytics.records.size();
  SendMessage(v->window, WM_COMMAND, 51301, 0);
  EXPECT_EQ(v->toolbars->barsInOrder[1]->visible, 0);
  EXPECT_EQ(v->toolbars->barsInOrder[0]->visible, 1);
  ASSERT_EQ(TheAnalytics.records.size(), records + 1);
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ(r.type, "PerspectToolbar");
  ASSERT_EQ(r.fields.Count(), 1);
  EXPECT_STREQ(r.fields.Key(0), "ToolbarName");
  EXPECT_STREQ(r.fields.Value(0), "Two");
  SendMessage(v->window, WM_COMMAND, 51302, 0);  // beyond the toolbars: nothing
  EXPECT_EQ(TheAnalytics.records.size(), records + 1);
}

TEST_F(PerspBars, RestoreToFactoryAsksAndCancelKeepsTheSet) {
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("Before")));
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(WriteText(support + "/pertool14.xml", Bar("After")));
  static int answer;
  SetDialogAnswerHook([](int, const char*, const char* text) {
    return text && std::string(text).find("factory perspective toolbars") != std::string::npos ? answer : kNoAnswer;
  });
  answer = IDCANCEL;
  SendMessage(v->window, WM_COMMAND, 40658, 0);
  EXPECT_EQ(FirstBar(v), "Before");
  answer = IDOK;
  SendMessage(v->window, WM_COMMAND, 40658, 0);
  EXPECT_EQ(FirstBar(v), "After");
}

// Save as defaults copies the scene's bars to the user's and leaves the
// view's set; Restore to defaults copies the user's back and rebuilds the
// view's bars from them.
TEST_F(PerspBars, SaveAndRestoreDefaultsGoThroughTheStore) {
  WFPreset* sceneDefs = PutBarDefinitions(WFSRC_SCENE, kPerspBarsName, "Mine", "40369");
  WFPreset* userDefs = PutBarDefinitions(WFSRC_USER, kPerspBarsName, "Theirs", "40369");
  ASSERT_TRUE(sceneDefs && userDefs);
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Mine");
  OGLMovableBars* before = v->toolbars;
  SendMessage(v->window, WM_COMMAND, 40377, 0);
  ASSERT_EQ(userDefs->ChildCount(), 1);
  EXPECT_STREQ(userDefs->Child(0)->name.Text(), "Mine");
  EXPECT_EQ(v->toolbars, before) << "saving does not rebuild the set";
  PutBarDefinitions(WFSRC_USER, kPerspBarsName, "Theirs", "40369");
  SendMessage(v->window, WM_COMMAND, 40660, 0);
  ASSERT_EQ(sceneDefs->ChildCount(), 1);
  EXPECT_STREQ(sceneDefs->Child(0)->name.Text(), "Theirs");
  EXPECT_EQ(FirstBar(v), "Theirs");
  DropBarDefinitions(kPerspBarsName, {WFSRC_SCENE, WFSRC_USER});
}

// With OK, Restore to factory puts the factory bars in the user's and the
// scene's definitions and the view shows them.
TEST_F(PerspBars, RestoreToFactoryCopiesTheFactoryBarsToUserAndScene) {
  PutBarDefinitions(WFSRC_BUILTIN, kPerspBarsName, "Factory", "40369");
  WFPreset* sceneDefs = PutBarDefinitions(WFSRC_SCENE, kPerspBarsName, "Mine", "40369");
  WFPreset* userDefs = PutBarDefinitions(WFSRC_USER, kPerspBarsName, "Mine", "40369");
  Perspect* v = Pane();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(FirstBar(v), "Mine");
  SetDialogAnswerHook([](int, const char*, const char*) { return int(IDOK); });
  SendMessage(v->window, WM_COMMAND, 40658, 0);
  for (WFPreset* defs : {sceneDefs, userDefs}) {
    ASSERT_EQ(defs->ChildCount(), 1);
    EXPECT_STREQ(defs->Child(0)->name.Text(), "Factory");
  }
  EXPECT_EQ(FirstBar(v), "Factory");
  DropBarDefinitions(kPerspBarsName, {WFSRC_BUILTIN, WFSRC_SCENE, WFSRC_USER});
}

}  // namespace
