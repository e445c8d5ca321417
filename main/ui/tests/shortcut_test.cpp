// Key presses through the key map: which window keeps a key, the search
// order of the contexts, where an action goes, unbound keys, the last
// command and the key texts with their aliases.
#include "ui/shortcut.h"

#include <gtest/gtest.h>

#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "ui/tests/actiontest.h"

namespace {

class Shortcut : public ActionTest {};

struct FocusCase {
  const char* cls;
  int vk;
  uint32_t mods;
  int consumed;
  const char* mainCommands;
};

TEST_F(Shortcut, TextEntriesAndListsKeepEveryKeyOthersGoThroughTheMap) {
  const FocusCase cases[] = {
      {"Edit", 'S', kModControl, 0, ""},
      {"Edit", 'S', kModCommand, 0, ""},
      {"REdit", 'S', kModCommand, 0, ""},
      {"Lister", 'S', kModControl, 0, ""},
      {"Listbox", 'N', kModCommand, 0, ""},
      {"QmTest", 'S', kModCommand, 1, "40003"},
      // Ctrl stands for Command where Ctrl has no binding of its own.
      {"QmTest", 'S', kModControl, 1, "40003"},
      {"QmTest", 'S', kModControl | kModShift, 1, "40004"},
      {"QmTest", 13, 0, 0, ""},
      {"AxisCtl", 38, 0, 0, ""},
      {"AxisCtl", 40, 0, 0, ""},
      {"SplashPopup", 32, 0, 0, ""},
      // A focused control keeps the keys it uses as GTK's own do.
      {"Spinner", '5', 0, 0, ""},
      {"Spinner", 0x60 + 5, 0, 0, ""},
      {"Spinner", 38, 0, 0, ""},
      {"Spinner", 39, 0, 0, ""},
      {"Spinner", 'S', kModCommand, 1, "40003"},
      {"Boxer", 40, 0, 0, ""},
      {"Boxer", 0x73, 0, 0, ""},
      {"Boxer", 'S', kModCommand, 1, "40003"},
      {"TopTabber", 37, 0, 0, ""},
      {"TopTabber", 39, 0, 0, ""},
      {"TopTabber", 'S', kModCommand, 1, "40003"},
  };
  for (const FocusCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.vk));
    HWND w = Window(c.cls);
    Log().clear();
    SetHardwareModifierFlags(c.mods);
    EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, w, c.vk), c.consumed);
    EXPECT_EQ(Commands(main), c.mainCommands);
  }
}

// The time bar keeps its slider keys (Left, Right, Page Up, Page Down, Home,
// End) only once the keyboard has put the focus on it, its mark showing;
// focused by the pointer passing over it, the key map has every key. Space,
// the map's Play, is every control's own only with its focus mark: a room's
// panel gives its first drop-down the focus unseen.
TEST_F(Shortcut, FocusedByNoKeyTheTimeBarAndSpaceAreTheKeyMaps) {
  const struct {
    const char* cls;
    int vk;
    int byPointer, byKeyboard;  // consumed by the key map
  } cases[] = {{"TimeBar", 37, 1, 0}, {"TimeBar", 39, 1, 0},  {"TimeBar", 33, 1, 0},
               {"TimeBar", 34, 1, 0}, {"TimeBar", 35, 1, 0},  {"TimeBar", 36, 1, 0},
               {"TimeBar", 38, 1, 1}, {"TimeBar", 'F', 1, 1}, {"Boxer", 32, 1, 0},
               {"Boxer", 40, 0, 0},   {"Boxer", 0x73, 0, 0},  {"Spinner", 38, 0, 0}};
  for (bool keyboard : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.vk) +
                   (keyboard ? " by the keyboard" : " by the pointer"));
      HWND shown = Top();
      HWND w = Child(shown, 0, 0, 200, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP, c.cls);
      SetFocus(w);
      if (keyboard) ShowKeyboardFocus(shown->nsWindow);
      EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, w, c.vk), keyboard ? c.byKeyboard : c.byPointer);
      DestroyWindow(shown);
    }
  }
  EXPECT_TRUE(ControlTakesKey("TimeBar", 37));
  EXPECT_FALSE(ControlTakesKey("TimeBar", 'F'));
}

TEST_F(Shortcut, UnboundDigitsAndLettersButCAndZWarnOthersAreSilent) {
  const struct {
    int vk;
    int alerts;
  } cases[] = {{'Q', 1}, {'7', 1}, {'Y', 1}, {'Z', 0}, {'C', 0}, {0x7F, 0}};
  HWND w = Window("QmTest");
  for (auto c : cases) {
    SCOPED_TRACE(c.vk);
    AlertCount() = 0;
    SetHardwareModifierFlags(kModShift | kModControl | kModCommand);  // nothing bound with all three
    EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, w, c.vk), 1);
    EXPECT_EQ(AlertCount(), c.alerts);
  }
}

TEST_F(Shortcut, NothingIsConsumedWhileTheMouseIsCapturedOrADialogIsModal) {
  HWND w = Window("QmTest");
  SetHardwareModifierFlags(kModCommand);
  SetCapture(w);
  EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, w, 'S'), 0);
  ReleaseCapture();
  EnableWindow(main, FALSE);
  EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, w, 'S'), 0);
  EnableWindow(main, TRUE);
  EXPECT_EQ(Commands(main), "");
}

TEST_F(Shortcut, TheTileViewsKeysReachIt) {
  TheKeyMgr.SetKeyBinding(0x3C | kKeyShift | kKeyControl | kKeyCommand, "Simul/Home");
  HWND tiles = Window("Simul");
  SetHardwareModifierFlags(kModShift | kModControl | kModCommand);
  EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, tiles, 0x3C), 1);
  EXPECT_EQ(Commands(tiles), "40398");
}

TEST_F(Shortcut, TheOpenPanelsBindingWinsAndClicksItsButton) {
  TheKeyMgr.SetKeyBinding(VK_DELETE, "Track/Delete");
  HWND panel = Window("QmTest");
  HWND button = Child(panel, 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, "QmTest", 1062);
  scene->panelWindows[0] = panel;
  scene->currentPanelWindow = panel;
  HWND w = Window("QmTest");
  const struct {
    const char* name;
    int open;
    bool enabled;
    int clicks, alerts;
    const char* main;
  } cases[] = {
      {"tracker panel open", 0, true, 1, 0, ""},
      {"its button disabled", 0, false, 0, 1, ""},
      {"no panel: Main's Delete", -1, true, 0, 0, "40035"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    scene->currentPanel = c.open;
    EnableWindow(button, c.enabled);
    AlertCount() = 0;
    Log().clear();
    EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, w, VK_DELETE), 1);
    EXPECT_EQ(CountMessages(BM_CLICK, button), c.clicks);
    EXPECT_EQ(AlertCount(), c.alerts);
    EXPECT_EQ(Commands(main), c.main);
  }
}

HWND gCamView = nullptr;

TEST_F(Shortcut, CameraViewKeysGoToTheCameraViewShowingTheShot) {
  TheKeyMgr.SetKeyBinding('E' | kKeyShift | kKeyCommand, "Enable Tracker");
  HWND persp = Window("Perspect");
  HWND radOr = Window("RadOr");
  gCamView = Window("RadOr");
  SetHardwareModifierFlags(kModShift | kModCommand);
  // No camera view shows the shot: the camera view's context is not searched.
  EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, persp, 'E'), 1);
  EXPECT_EQ(Commands(persp) + Commands(gCamView), "");
  TheActiveCamView = [](QilI*) { return gCamView; };
  EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, persp, 'E'), 1);
  EXPECT_EQ(Commands(gCamView), "1049");
  EXPECT_EQ(Commands(persp), "");
  // Focused in a camera view, the key stays with that view.
  Log().clear();
  EXPECT_EQ(HandleShortcutKey(&TheKeyMgr, radOr, 'E'), 1);
  EXPECT_EQ(Commands(radOr), "1049");
  EXPECT_EQ(Commands(gCamView), "");
}

TEST_F(Shortcut, TheLastCommandIsNotedButNotTheEditorsOwn) {
  HWND radOr = Window("RadOr");
  HWND plain = Window("QmTest");
  const struct {
    HWND w;
    int id;
    int lastId, lastContext;
  } steps[] = {
      {radOr, 1049, 1049, -2}, {radOr, 40076, 1049, -2}, {plain, 40003, 40003, -1}, {nullptr, 7, 7, -1}};
  for (auto s : steps) {
    NoteCommandContext(s.w, WM_COMMAND, static_cast<WPARAM>(s.id) | (1u << 16), 0);
    EXPECT_EQ(LastCommandId, s.lastId);
    EXPECT_EQ(LastCommandContext, s.lastContext);
  }
}

TEST_F(Shortcut, ACommandWithoutAKeyShowsItsAliasesKey) {
  Str own, alias;
  ASSERT_EQ(GetShortcutText(40035, -1, &own), 1);
  ASSERT_EQ(GetShortcutText(1062, 0, &alias), 1);
  EXPECT_STREQ(alias.Text(), own.Text());
  TheKeyMgr.SetKeyBinding('K' | kKeyShift | kKeyControl | kKeyCommand, "Track/Delete");
  ASSERT_EQ(GetShortcutText(1062, 0, &alias), 1);
  EXPECT_STRNE(alias.Text(), own.Text());
  EXPECT_EQ(GetShortcutText(39999, -1, &alias), 0);
}

// A tip names the key as this platform's user presses it: Command alone
// (the map's Save, Cmd+S) is Ctrl alone, as the menus show; a chord with
// more than Command keeps its Command.
TEST_F(Shortcut, TipsNameCommandAloneAsCtrl) {
  const struct {
    int key;
    const char* shown;
  } kCases[] = {{'S' | kKeyCommand, "Ctl+S"},
                {'S' | kKeyControl, "Ctl+S"},
                {'S' | kKeyCommand | kKeyShift, "Cmd+Shift+S"},
                {'S' | kKeyCommand | kKeyControl, "Ctl+Cmd+S"},
                {'S', "S"}};
  const Tab<KeyBinding> saved = TheKeyMgr.bindings;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    TheKeyMgr.bindings.SetCount(0);
    TheKeyMgr.bindings.Add(KeyBinding{c.key, "Save", -1});
    Str shown;
    EXPECT_EQ(GetShortcutText(40003, -1, &shown), 1);
    EXPECT_STREQ(shown.Text(), c.shown);
  }
  TheKeyMgr.bindings = saved;
}

}  // namespace
