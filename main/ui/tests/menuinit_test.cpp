// The menu bar's changing parts, the undo history popup and the keys shown
// beside menu items.
#include "ui/menuinit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/fetchspec.h"
#include "platform/menu.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "platform/window.h"
#include "ui/tests/actiontest.h"
#include "ui/viewrefresh.h"

namespace {

// Builds small menus holding just the items a test needs, changes the scene or the preferences,
// calls the menu code as if a menu were opening, and reads texts and states back from the same
// menus. Most tests put their bar on the main window first, because OnInitMenu leaves a menu alone
// that is not the window's bar.
class MenuInit : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // The preferences are global and may remain from an earlier test, so they are created only
    // when there are none.
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(scene.get());
    // The history must start empty: the expected popups list nothing but the entries made by Step.
    scene->FlushUndo();
  }
  void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // SetInt takes the value first and the preference id second.
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("Test preference");
  }
  // Makes one undo entry with the given label. The value written alternates 1, 0, 1 and so on, so
  // each step differs from the one before it.
  void Step(const char* label) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(++value % 2, A_SCENE, ScnF::OnlySelected);
    scene->Accept(label);
  }
  // A null text makes a separator and a null sub an ordinary item. Inserting by position at the
  // current count puts the item at the end.
  static void Append(HMENU menu, UINT id, const char* text, HMENU sub = nullptr) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | (sub ? MIIM_SUBMENU : 0);
    info.fType = text ? MFT_STRING : MFT_SEPARATOR;
    info.wID = id;
    info.hSubMenu = sub;
    info.dwTypeData = const_cast<char*>(text ? text : "");
    InsertMenuItem(menu, GetMenuItemCount(menu), TRUE, &info);
  }
  // The main window's menu bar with these View and Shot menus in their places.
  void SetViewAndShotBar(HMENU bar, HMENU view, HMENU shot) {
    Append(bar, 0, "File", CreatePopupMenu());
    Append(bar, 0, "Edit", CreatePopupMenu());
    Append(bar, 0, "View", view);
    Append(bar, 0, "Track", CreatePopupMenu());
    Append(bar, 0, "Shot", shot);
    SetMenu(main, bar);
  }
  // Lists each item as "id:text" by position; a separator or an item added with id 0 starts with
  // "0:". The structure is built anew for each item because cch is also an output and must hold
  // the buffer size before each call.
  static std::vector<std::string> Items(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[256] = "";
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_TYPE | MIIM_ID;
      info.dwTypeData = text;
      info.cch = sizeof text;
      GetMenuItemInfo(menu, i, TRUE, &info);
      out.push_back(std::to_string(info.wID) + ":" + text);
    }
    return out;
  }
  // FALSE looks the item up by its command id, where Items goes by position, so the ids within one
  // menu must differ.
  static UINT State(HMENU menu, UINT id) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    GetMenuItemInfo(menu, id, FALSE, &info);
    return info.fState;
  }
  int value = 0;
};

// The history is five "Nudge Trackers" and then "Solve", shown newest first. The preference says
// at which item of a run the rest is folded together: at 1 the whole run is one "(*5)" item, at 2
// one item stands alone before "(*4)", and at 10 the run is never long enough. The steps tell how
// far back each item undoes: with 2, Solve is 1 step, the single nudge 2, and the folded four
// reach 6.
TEST_F(MenuInit, HistoryRunsOfOneLabelAreCondensedPastThePreference) {
  for (int i = 0; i < 5; ++i) Step("Nudge Trackers");
  Step("Solve");
  const struct {
    int condenseAfter;
    std::vector<std::string> items;
    std::vector<int> steps;
  } cases[] = {
      {1, {"51400:Solve", "51401:Nudge Trackers (*5)"}, {1, 6}},
      {2, {"51400:Solve", "51401:Nudge Trackers", "51402:Nudge Trackers (*4)"}, {1, 2, 6}},
      {10, {"51400:Solve", "51401:Nudge Trackers", "51402:Nudge Trackers", "51403:Nudge Trackers",
            "51404:Nudge Trackers", "51405:Nudge Trackers"}, {1, 2, 3, 4, 5, 6}},
  };
  // One popup serves all the cases, so items left from an earlier filling would show in the
  // comparison.
  HMENU popup = CreatePopupMenu();
  for (const auto& c : cases) {
    SetPref(352, c.condenseAfter);
    EXPECT_EQ(FillUndoHistoryMenu(scene.get(), popup, 0), static_cast<int>(c.items.size()));
    EXPECT_EQ(Items(popup), c.items) << c.condenseAfter;
    std::vector<int> steps;
    for (int i = 0; i < scene->undoMenuSteps.Count(); ++i) steps.push_back(scene->undoMenuSteps[i]);
    EXPECT_EQ(steps, c.steps) << c.condenseAfter;
  }
  // Nothing to redo: an empty popup.
  EXPECT_EQ(FillUndoHistoryMenu(scene.get(), popup, 1), 0);
  // The popup held six items from the last case, so filling it with nothing must also clear it.
  EXPECT_EQ(GetMenuItemCount(popup), 0);
  DestroyMenu(popup);
}

TEST_F(MenuInit, KeysAreWrittenFromTheContextThenTheFallback) {
  // An action of the main context with a factory key, and one without.
  int bound = 0, boundKey = 0;
  // Takes the first action with a letter key instead of naming one, so the test does not depend on
  // a certain assignment. The low byte of a key is its character, and the letter range keeps the
  // lower-case comparison below simple.
  for (int k = 0; k < TheKeyMgr.actions.Count() && !bound; ++k) {
    const int id = TheKeyMgr.actions[k].id;
    if (id >= 40000 && TheKeyMgr.KeyForAction(id, -1) && (TheKeyMgr.KeyForAction(id, -1) & 0xFF) >= 'A' &&
        (TheKeyMgr.KeyForAction(id, -1) & 0xFF) <= 'Z')
      bound = id, boundKey = TheKeyMgr.KeyForAction(id, -1);
  }
  ASSERT_NE(bound, 0);
  HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
  Append(sub, static_cast<UINT>(bound), "Bound");
  Append(menu, 0, nullptr);  // a separator
  Append(menu, 0, "Sub", sub);
  // The search above accepts ids from 40000 up, so this item cannot be the bound action.
  Append(menu, 39999, "Unbound");
  SetMenuItemShortcut(menu, 2, 'Q');  // stale: cleared
  // Called once on the top menu; the key expected on the submenu's item shows that submenus are
  // walked too.
  SetMenuAccelerators(nullptr, menu, -5, -1, -1);
  uint32_t ch = 0, mods = 0;
  ASSERT_TRUE(GetMenuItemShortcut(sub, 0, &ch, &mods));
  // The character is written in lower case and the modifiers apart from it: a key of 'K' | 0x100
  // becomes 'k' with Shift set and Command clear.
  EXPECT_EQ(ch, static_cast<uint32_t>(std::tolower(boundKey & 0xFF)));
  EXPECT_EQ((mods & kModCommand) != 0, (boundKey & 0x400) != 0);
  EXPECT_EQ((mods & kModShift) != 0, (boundKey & 0x100) != 0);
  // The call still succeeds for the cleared item; character 0 is what says that it has no key.
  ASSERT_TRUE(GetMenuItemShortcut(menu, 2, &ch, &mods));
  EXPECT_EQ(ch, 0u);
  DestroyMenu(sub);  // the menu holds its own reference
  DestroyMenu(menu);
}

// The File menu goes from Open, Exit and a separator to Open, the separator and four recent files:
// six items. The file added last comes first and gets id 51000.
TEST_F(MenuInit, TheMenuBarLosesExitOnceAndShowsTheUndoStateAndRecentFiles) {
  HMENU bar = CreatePopupMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu();
  Append(file, 40002, "&Open");
  Append(file, 40063, "E&xit");
  Append(file, 0, nullptr);
  Append(edit, 40008, "Undo");
  Append(edit, 40009, "Redo");
  Append(bar, 0, "File", file);
  Append(bar, 0, "Edit", edit);
  SetMenu(main, bar);
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", "/tmp/a.qmf", 87);
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", "/tmp/b.qmf", 87);
  // A name that would turn the item round, or pass for another, is shown with
  // its hidden characters spelled out; the item still opens the file by id.
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", "/tmp/holiday\xE2\x80\xAEgnp.qmf", 87);
  // The literal is broken before "ene" because the "e" would otherwise be read as another hex
  // digit of \x8B.
  AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", "/tmp/sc\xE2\x80\x8B" "ene.qmf", 87);

  HMENU other = CreatePopupMenu();
  OnInitMenu(scene.get(), other);  // not the menu bar: untouched
  DestroyMenu(other);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  OnInitMenu(scene.get(), bar);
  EXPECT_EQ(Items(file), (std::vector<std::string>{"40002:&Open", "0:", "51000:/tmp/sc<U+200B>ene.qmf",
                                                   "51001:/tmp/holiday<U+202E>gnp.qmf", "51002:/tmp/b.qmf",
                                                   "51003:/tmp/a.qmf"}));
  // With an empty history the label after the blank is empty, so "Undo " keeps its trailing blank;
  // after a step it reads "Undo Solve".
  EXPECT_EQ(Items(edit), (std::vector<std::string>{"40008:Undo ", "40009:Redo "}));
  EXPECT_EQ(State(edit, 40008) & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));

  Step("Solve");
  OnInitMenu(scene.get(), bar);  // the recent files are not doubled
  EXPECT_EQ(GetMenuItemCount(file), 6);
  EXPECT_EQ(Items(edit)[0], "40008:Undo Solve");
  EXPECT_EQ(State(edit, 40008) & MFS_GRAYED, 0u);
  // Takes the bar off the main window so that it does not stay there after the test.
  SetMenu(main, nullptr);
}

// The recent exporters follow the File menu's top-level "Export Again" and
// the recent scripts "Script Bar Manager"; each opening relabels the run in
// place, inserts what is missing and drops the surplus.
TEST_F(MenuInit, RecentExportersAndScriptsFollowTheirLists) {
  HMENU bar = CreatePopupMenu(), file = CreatePopupMenu(), exportPopup = CreatePopupMenu();
  HMENU script = CreatePopupMenu();
  Append(exportPopup, 40048, "&Again");  // inside a submenu: not the anchor
  Append(file, 0, "&Export", exportPopup);
  Append(file, 40048, "Export &Again");
  Append(file, 0, nullptr);
  Append(script, 40318, "User script folder");
  Append(script, 40337, "Script Bar Manager");
  Append(script, 0, nullptr);
  Append(bar, 0, "File", file);
  // These empty popups keep Script at index 5 of the bar, behind the five menus that come before
  // it.
  for (const char* name : {"Edit", "View", "Track", "Shot"}) Append(bar, 0, name, CreatePopupMenu());
  Append(bar, 0, "Script", script);
  SetMenu(main, bar);
  // 88 and 318 are also the ids passed to AddToMRUList: they hold the greatest length of the
  // exporter and the script list.
  SetPref(88, 3);
  SetPref(318, 3);
  // The cases build on each other, since neither the lists nor the menus are reset between them.
  // After the first the exporters are After Effects, Maya ASCII; adding Nuke and then Maya ASCII
  // gives Maya ASCII, Nuke, After Effects, with no second Maya ASCII.
  const struct {
    std::vector<const char*> exporters, scripts;  // oldest first
    std::vector<std::string> file, script;
  } cases[] = {
      {{"Maya ASCII", "After Effects"},
       {"Mesh Cleaner"},
       {"0:&Export", "40048:Export &Again", "51080:After Effects", "51081:Maya ASCII", "0:"},
       {"40318:User script folder", "40337:Script Bar Manager", "51090:Mesh Cleaner (again)", "0:"}},
      // One more each: the run grows; "Maya ASCII" used again moves to the top.
      {{"Nuke", "Maya ASCII"},
       {"Tracker Cleanup"},
       {"0:&Export", "40048:Export &Again", "51080:Maya ASCII", "51081:Nuke", "51082:After Effects", "0:"},
       {"40318:User script folder", "40337:Script Bar Manager", "51090:Tracker Cleanup (again)",
        "51091:Mesh Cleaner (again)", "0:"}},
  };
  for (const auto& c : cases) {
    for (const char* e : c.exporters) AddToMRUList("MRU Exporters", "MRUExporters", e, 88);
    for (const char* t : c.scripts) AddToMRUList("MRU Scripts", "MRUScripts", t, 318);
    OnInitMenu(scene.get(), bar);
    EXPECT_EQ(Items(file), c.file);
    EXPECT_EQ(Items(script), c.script);
  }
  // Shorter lists: the surplus items go.
  SetPref(88, 1);
  SetPref(318, 0);
  AddToMRUList("MRU Exporters", "MRUExporters", "Nuke", 88);
  AddToMRUList("MRU Scripts", "MRUScripts", "Mesh Cleaner", 318);
  OnInitMenu(scene.get(), bar);
  EXPECT_EQ(Items(file), (std::vector<std::string>{"0:&Export", "40048:Export &Again", "51080:Nuke", "0:"}));
  EXPECT_EQ(Items(script), (std::vector<std::string>{"40318:User script folder", "40337:Script Bar Manager", "0:"}));
  // This submenu holds an item with the anchor's id, so it shows that only the top-level item
  // attracts the recent exporters.
  EXPECT_EQ(Items(exportPopup), (std::vector<std::string>{"40048:&Again"}));
  SetMenu(main, nullptr);
}

// The View menu gets its safe-areas submenu once, at the first opening that
// finds a safe area, under the installed label; later openings only move
// the check marks with the scene's mask.
TEST_F(MenuInit, TheSafeAreasSubmenuIsBuiltOnceAndFollowsTheMask) {
  HMENU bar = CreatePopupMenu(), view = CreatePopupMenu(), shot = CreatePopupMenu();
  Append(view, 40012, "Fill Window");
  SetViewAndShotBar(bar, view, shot);
  OnInitMenu(scene.get(), bar);
  EXPECT_EQ(GetMenuItemCount(view), 1) << "no safe areas yet: no submenu";

  // Source() is indexed with WFSRC_SCENE just below, so the test stops here if the store has no
  // such entry.
  ASSERT_GT(TheWFPStore->NSource(), WFSRC_SCENE);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset");
  WFPreset* holder = TheWFPStore->FindChild(current, "Safe Areas", "Safe Areas");
  for (const char* name : {"Academy", "TV"}) {
    WFPreset* area = new WFPreset;
    area->SetName(name);
    // The holder takes the new preset and the test does not delete it. Index -1 appends, so
    // Academy becomes item 51100 and TV 51101.
    holder->InsertChild(area, -1);
  }
  TheWFPStore->Accept("Test safe areas");
  // Bit n of the mask belongs to item 51100 + n: 2 ticks TV alone, and the 1 set later ticks
  // Academy alone.
  scene->ui.safeMask = 2;
  // The label is asked for when the submenu is built, so the function needs to be installed for
  // this one opening only. It is global and is taken out again at once.
  InstallSafeAreaMenuText([](Str* text) { text->Set("Zones"); });
  OnInitMenu(scene.get(), bar);
  InstallSafeAreaMenuText(nullptr);
  ASSERT_EQ(GetMenuItemCount(view), 2);
  EXPECT_EQ(Items(view)[1], "0:Zones");
  HMENU areas = GetSubMenu(view, 1);
  ASSERT_NE(areas, nullptr);
  EXPECT_EQ(Items(areas), (std::vector<std::string>{"51100:Academy", "51101:TV"}));
  EXPECT_EQ(State(areas, 51100) & MFS_CHECKED, 0u);
  EXPECT_EQ(State(areas, 51101) & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));

  scene->ui.safeMask = 1;
  OnInitMenu(scene.get(), bar);
  EXPECT_EQ(GetMenuItemCount(view), 2) << "built once";
  EXPECT_EQ(State(areas, 51100) & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));
  EXPECT_EQ(State(areas, 51101) & MFS_CHECKED, 0u);
  SetMenu(main, nullptr);
}

TEST_F(MenuInit, CheckMarksFollowTheSettings) {
  HMENU bar = CreatePopupMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu(), track = CreatePopupMenu();
  for (UINT id : {40244u, 40246u, 40349u, 40350u}) Append(edit, id, "item");
  for (UINT id : {40309u, 40037u, 40311u, 40312u, 40313u, 40144u, 40344u}) Append(track, id, "item");
  Append(bar, 0, "File", file);
  Append(bar, 0, "Edit", edit);
  Append(bar, 0, "View", CreatePopupMenu());
  Append(bar, 0, "Track", track);
  SetMenu(main, bar);
  scene->ui.spinalMode = 1;
  scene->ui.rectangularLasso = 1;
  scene->ui.panToFollow = 2;
  // The SetInt calls that follow have no Begin and Accept around them; raising mondoDepth brackets
  // them instead, and it must come down by the same amount.
  scene->mondoDepth++;
  scene->SetInt(4, A_SHOT, scene->activeShot, ShotF::HiRezFactor);
  scene->SetInt(1, A_SHOT, scene->activeShot, ShotF::TrackerFilterType);
  scene->SetInt(1, A_SHOT, scene->activeShot, ShotF::HandHeld);
  scene->mondoDepth--;
  OnInitMenu(scene.get(), bar);
  // Ticks and expected blanks are mixed within each menu, so code that ticks everything or nothing
  // fails. The id is printed on failure because the items share one text.
  const struct {
    HMENU menu;
    UINT id;
    bool checked;
  } cases[] = {{edit, 40244, false},  {edit, 40246, true},  {edit, 40349, false}, {edit, 40350, true},
               {track, 40309, false}, {track, 40037, true}, {track, 40311, false}, {track, 40312, false},
               {track, 40313, true},  {track, 40144, false}, {track, 40344, true}};
  for (auto c : cases) EXPECT_EQ((State(c.menu, c.id) & MFS_CHECKED) != 0, c.checked) << c.id;
  SetMenu(main, nullptr);
}

// The View and Shot menus' items show the display bits and values they
// switch, each item its own.
TEST_F(MenuInit, ViewAndShotItemsShowTheirState) {
  HMENU bar = CreatePopupMenu(), view = CreatePopupMenu(), shot = CreatePopupMenu();
  // inShot defaults to false, so only the last four rows name the Shot menu. Items are built and
  // read back from this one table.
  const struct {
    UINT id;
    bool checked;
    bool inShot = false;
  } cases[] = {{40056, true},  {40081, false}, {40040, true},  {40088, false}, {40435, false}, {40434, true},
               {40545, true},  {40508, false}, {40565, false}, {40567, true},  {40714, false}, {40715, true},
               {40711, false}, {40718, true},  {40710, false}, {40713, false}, {40432, true},  {40143, false},
               {40025, true},  {40021, true},  {40022, false}, {40752, true},  {40326, true},  {40325, false},
               {40218, true, true}, {40659, true, true}, {40338, false, true}, {40648, true, true}};
  for (const auto& c : cases) Append(c.inShot ? shot : view, c.id, "item");
  SetViewAndShotBar(bar, view, shot);
  scene->viewFlags = 0x20 | 0x1 | 0x8000;  // trackers, meshes, prefetch
  scene->taffyFlags = 0x2 | 0x2000;        // supervised names, cross-hairs
  scene->showPathsFor = 2;
  scene->burnWhat = 2;
  scene->burnWhere = 4;
  scene->ui.sortAlpha = 1;
  // Item 40025 is ticked at this rate and clears when the rate becomes 1 further down, while 40022
  // does the reverse.
  scene->ui.pbRate = -0.5;
  scene->ui.pingPong = 1;
  scene->ogl3d = 1;
  scene->oglCamera = 0;
  TheFramePrefs.read1f = 0;
  TheFramePrefs.rawcache = 1;
  scene->mondoDepth++;
  scene->SetString("/shots/alpha.0001.png", A_SHOT, scene->activeShot, ShotF::AlphaName);
  scene->mondoDepth--;
  OnInitMenu(scene.get(), bar);
  for (const auto& c : cases) {
    EXPECT_EQ((State(c.inShot ? shot : view, c.id) & MFS_CHECKED) != 0, c.checked) << c.id;
    // SettingItemChecked has a third answer, -1, beside 0 and 1. It is expected for 40710 and
    // 40713, which show no tick in the menu.
    EXPECT_EQ(SettingItemChecked(scene.get(), c.id), c.id == 40710 || c.id == 40713 ? -1 : c.checked) << c.id;
  }
  // A switched setting shows at the next opening.
  scene->viewFlags &= ~0x20u;
  scene->ui.pbRate = 1;
  OnInitMenu(scene.get(), bar);
  EXPECT_EQ(State(view, 40056) & MFS_CHECKED, 0u);
  EXPECT_NE(State(view, 40022) & MFS_CHECKED, 0u);
  EXPECT_EQ(State(view, 40025) & MFS_CHECKED, 0u);
  // The frame preferences are global and do not go away with the scene, so they are set by hand
  // for whatever runs next. Only EXPECT checks come before, so these lines are reached even when
  // one fails.
  TheFramePrefs.read1f = 1;
  TheFramePrefs.rawcache = 0;
  SetMenu(main, nullptr);
}

TEST_F(MenuInit, FloatingGraphEditorIsTickedWhileOneIsOpen) {
  HMENU bar = CreatePopupMenu(), window = CreatePopupMenu();
  Append(window, 40268, "Floating Graph Editor");
  Append(bar, 0, "Window", window);
  SetMenu(main, bar);
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProc;
  // A bare window of this class is enough here: the tick depends on the scene's view windows, not
  // on what the window draws or handles.
  wc.lpszClassName = "Gredit";
  RegisterClass(&wc);
  HWND editor = CreateWindowEx(0, "Gredit", "Graph Editor", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(editor, nullptr);
  // The order matters: the first round registers the window with the scene and the second takes
  // out the same one, so the second opening must remove a tick that is there. It also leaves the
  // scene without the handle before the window is destroyed.
  for (bool open : {true, false}) {
    if (open) AddViewWindow(scene.get(), editor);
    else RemoveViewWindow(scene.get(), editor);
    OnInitMenu(scene.get(), bar);
    EXPECT_EQ((State(window, 40268) & MFS_CHECKED) != 0, open);
  }
  DestroyWindow(editor);
  SetMenu(main, nullptr);
}

// Double Buffer is always greyed, its bit set or not; Activate other eye
// only while the active object has no stereo partner; Stereo Geometry is
// ticked while its panel is open.
TEST_F(MenuInit, StereoAndDoubleBufferItemsShowWhetherTheyApply) {
  HMENU bar = CreatePopupMenu(), view = CreatePopupMenu(), shot = CreatePopupMenu();
  Append(view, 40039, "Double Buffer");
  Append(shot, 40334, "Activate other eye");
  Append(shot, 40335, "Stereo Geometry");
  SetViewAndShotBar(bar, view, shot);
  scene->viewFlags |= 0x2;
  OnInitMenu(scene.get(), bar);
  // Comparing both bits at once demands that the item is greyed and not ticked, although its
  // display bit was set just above.
  EXPECT_EQ(MFS_GRAYED, State(view, 40039) & (MFS_GRAYED | MFS_CHECKED));
  EXPECT_NE(0u, State(shot, 40334) & MFS_GRAYED) << "a mono camera has no other eye";
  EXPECT_EQ(0u, State(shot, 40335) & MFS_CHECKED);

  // The camera becomes the left eye of a stereo pair; a panel is open.
  scene->mondoDepth++;
  scene->NewCamera();
  // Both shots get the same frames, 0 to 9, before types 1 and 2 make rows 0 and 1 the two eyes of
  // a pair.
  for (int shotRow = 0; shotRow < 2; ++shotRow) {
    scene->SetInt(0, A_SHOT, shotRow, ShotF::Start);
    scene->SetInt(9, A_SHOT, shotRow, ShotF::Stop);
  }
  scene->SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene->SetInt(2, A_SHOT, 1, ShotF::StereoType);
  scene->mondoDepth--;
  // Confirms that the pair exists before the menu is examined; without a partner the item would
  // rightly stay greyed.
  ASSERT_TRUE(scene->GetStereoPartnerObj(scene->activeObject).Ok());
  // Any window will do as the open panel. The pointer is cleared again below, which tests that the
  // tick goes and keeps the scene from holding on to the main window.
  scene->stereoPanel = main;
  OnInitMenu(scene.get(), bar);
  EXPECT_EQ(0u, State(shot, 40334) & MFS_GRAYED);
  EXPECT_NE(0u, State(shot, 40335) & MFS_CHECKED);
  EXPECT_NE(0u, State(view, 40039) & MFS_GRAYED);
  scene->stereoPanel = nullptr;
  OnInitMenu(scene.get(), bar);
  EXPECT_EQ(0u, State(shot, 40335) & MFS_CHECKED);
  SetMenu(main, nullptr);
}

}  // namespace

