/*
 * Brings the main window's menu bar up to date each time OnInitMenu is called for it: recent
 * files, exporters and scripts, the undo and redo captions, check marks, greying, the object list
 * and the safe areas. Most of this is worked out afresh from the scene, the preferences and the
 * preset store, while a few statics hold what is done once per run. Check marks come from one
 * table of item ids and tests, which SettingItemChecked also answers from. The pass that greys
 * commands that run nothing comes last, so that it sees the items just added. Separately,
 * BuildUndoMenu pops up the undo or redo history and leaves in the scene how many steps each item
 * stands for.
 */
#include "ui/menuinit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/str.h"
#include "image/fetchspec.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "script/text/shownname.h"
#include "ui/keymgr.h"
#include "ui/mousefilter.h"
#include "ui/viewbits.h"
#include "ui/viewrefresh.h"

namespace {

using namespace viewbits;

// These are positions on the menu bar as GetSubMenu counts them, not ids, so moving a top-level
// menu means changing them.
constexpr int kFileMenu = 0, kEditMenu = 1, kViewMenu = 2, kShotMenu = 4, kScriptMenu = 5;
constexpr UINT kIdmFileExit = 40063, kIdmEditUndo = 40008, kIdmEditRedo = 40009;
constexpr UINT kIdmExportAgain = 40048, kIdmScriptManager = 40337;
// The id ranges follow each other without overlap: 80 files from 51000 to 51079, ten exporters
// from 51080, ten scripts from 51090, then the safe areas from 51100, at most 64 of them.
constexpr UINT kRecentFiles = 51000, kRecentFilesEnd = 51079;
constexpr UINT kRecentExporters = 51080, kRecentScripts = 51090;
constexpr int kRecentRunRoom = 10;
constexpr UINT kSafeAreaItemBase = 51100;
constexpr UINT kObjectItems = 50000, kObjectItemsEnd = 50999;
// The two ranges are 50 apart, which is kMaxHistory, so the last undo item, 51449, stops just
// short of the first redo item.
constexpr UINT kUndoItems = 51400, kRedoItems = 51450;
constexpr int kMaxHistory = 50;
constexpr int kUndoButton = 1074, kRedoButton = 1079;

// Set at the first opening and never cleared, so File's Exit is removed and the whole bar gets its
// keys once per run.
bool gFirstBuildDone = false;
MenuCommandTest gCommandRuns = nullptr;

// Reads by position and returns 0 when there is no such item. In that case `sub` and `type` are
// not written, so callers set them beforehand.
UINT ItemId(HMENU menu, int pos, HMENU* sub, UINT* type) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  if (!GetMenuItemInfo(menu, pos, TRUE, &info)) return 0;
  if (sub) *sub = info.hSubMenu;
  if (type) *type = info.fType;
  return info.wID;
}

void InsertItemAt(HMENU menu, int pos, UINT id, const char* text, UINT state) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_TYPE | MIIM_STATE;
  info.fType = MFT_STRING;
  info.fState = state;
  info.wID = id;
  info.dwTypeData = const_cast<char*>(text);
  InsertMenuItem(menu, pos, TRUE, &info);
}

void AppendItem(HMENU menu, UINT id, const char* text, UINT state) {
  InsertItemAt(menu, GetMenuItemCount(menu), id, text, state);
}

// Removes the items whose ids lie in [first, last], from the end.
void RemoveIdRange(HMENU menu, UINT first, UINT last) {
  // Going backwards, a deletion moves only items that were already visited.
  for (int pos = GetMenuItemCount(menu) - 1; pos >= 0; --pos) {
    const UINT id = ItemId(menu, pos, nullptr, nullptr);
    if (id >= first && id <= last) DeleteMenu(menu, pos, MF_BYPOSITION);
  }
}

// The state is written whole, so a caption that was greyed becomes enabled again as soon as `grey`
// is false. The item is found by id, not by position.
void SetCaption(HMENU menu, UINT id, const char* text, bool grey) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_STATE;
  info.fType = MFT_STRING;
  info.fState = grey ? MFS_GRAYED : MFS_ENABLED;
  info.dwTypeData = const_cast<char*>(text);
  SetMenuItemInfo(menu, id, FALSE, &info);
}

void RecentSceneFiles(HMENU file) {
  // The old items are dropped and the list is appended anew at the end of the menu. Without a
  // preset store the menu just loses them.
  RemoveIdRange(file, kRecentFiles, kRecentFilesEnd);
  WFPreset* list = TheWFPStore ? TheWFPStore->GetMRUList(nullptr, "MRUQuillmereFiles") : nullptr;
  const int n = list ? list->ValueCount() : 0;
  // The id keeps the list index: entry 0 gets 51000 and entry 79 gets 51079; entries past that
  // have no id and are left out.
  for (int i = 0; i < n && i <= static_cast<int>(kRecentFilesEnd - kRecentFiles); ++i) {
    Str path;
    GetMRUSceneFile(i, &path);
    AppendItem(file, kRecentFiles + static_cast<UINT>(i), ShownName(path.Text()).c_str(), MFS_ENABLED);
  }
}

// Position of the top-level item `id` of `menu` (submenus not searched), or -1.
int TopLevelPosition(HMENU menu, UINT id) {
  for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
    HMENU sub = nullptr;
    if (ItemId(menu, pos, &sub, nullptr) == id && !sub) return pos;
  }
  return -1;
}

// A recent entry's text as the menu shows it, hidden characters spelled out.
Str RecentItemText(void (*entry)(int, Str*), int k, const char* suffix) {
  Str name;
  entry(k, &name);
  Str shown = ShownName(name.Text()).c_str();
  shown.Append(suffix);
  return shown;
}

// The run of recent items [base, base + 10) right after the item `anchor`
// becomes one item per entry of the list `prefList`: items already there
// are relabelled in place so the menu does not jump, missing ones are
// inserted after them and surplus ones removed. Returns the anchor's
// position, or -1 when the menu lacks it.
int RecentRun(HMENU menu, UINT anchor, UINT base, int prefList, void (*entry)(int, Str*), const char* suffix) {
  const int at = TopLevelPosition(menu, anchor);
  if (at < 0) return -1;
  // Without preferences the count is 0, which makes the loop below remove the whole run.
  const int n = TheWFPrefs ? std::min(TheWFPrefs->GetListCount(prefList), kRecentRunRoom) : 0;
  int k = 0, pos = at + 1;
  // The run ends at the first submenu, foreign id or end of the menu. Asking past the end is
  // harmless, as ItemId then gives 0.
  auto inRun = [&](int p) {
    HMENU sub = nullptr;
    const UINT id = ItemId(menu, p, &sub, nullptr);
    return p < GetMenuItemCount(menu) && !sub && id >= base && id < base + kRecentRunRoom;
  };
  // `k` counts the items met, while `pos` moves on only past those that are kept, because a
  // deletion pulls the next item into the same place. With four items and two entries, the first
  // two are relabelled and the other two deleted at one position. With one item and three entries,
  // one is relabelled and the loop after this inserts the other two.
  for (; inRun(pos); ++k) {
    if (k >= n) {
      DeleteMenu(menu, pos, MF_BYPOSITION);
      continue;
    }
    Str name = RecentItemText(entry, k, suffix);
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE;
    info.fType = MFT_STRING;
    // The id is written again along with the text, so that id minus `base` is the entry's index in
    // the list.
    info.wID = base + static_cast<UINT>(k);
    info.dwTypeData = const_cast<char*>(name.Text());
    SetMenuItemInfo(menu, pos, TRUE, &info);
    ++pos;
  }
  for (; k < n; ++k, ++pos) {
    Str name = RecentItemText(entry, k, suffix);
    InsertItemAt(menu, pos, base + static_cast<UINT>(k), name.Text(), MFS_ENABLED);
  }
  return at;
}

// The key is set after the run is rebuilt, because the first item may only just have been
// inserted. Without the script manager's item there is no anchor and nothing happens.
void RecentScripts(QilI* scene, HMENU script) {
  const int at = RecentRun(script, kIdmScriptManager, kRecentScripts, PREF_MRU_SCRIPTS, GetMRUScript, " (again)");
  // The first recent script shows the key of "Rerun most recent script".
  if (at >= 0 && at + 1 < GetMenuItemCount(script)) SetMenuAccelerators(scene, script, -1, -1, at + 1);
}

// Step 0 is the one that would be undone or redone next. When there is none, the item keeps the
// bare verb as its caption and is greyed.
void UndoCaptions(QilI* scene, HMENU edit) {
  Str label;
  const bool undo = scene->DescribeUndo(&label, 0);
  Str text("Undo ");
  if (undo) text.Append(label.Text());
  SetCaption(edit, kIdmEditUndo, text.Text(), !undo);
  Str redoLabel;
  const bool redo = scene->DescribeRedo(&redoLabel, 0);
  Str redoText("Redo ");
  if (redo) redoText.Append(redoLabel.Text());
  SetCaption(edit, kIdmEditRedo, redoText.Text(), !redo);
}

// Each camera in row order, then the objects it hosts; the active one checked.
void ObjectList(QilI* scene, HMENU shot) {
  // The id is 50000 plus the object's row, so a chosen item leads back to its row; rows from 1000
  // on have no id and are not listed.
  RemoveIdRange(shot, kObjectItems, kObjectItemsEnd);
  const int n = scene->GetSafeCount(A_OBJ);
  const int room = static_cast<int>(kObjectItemsEnd - kObjectItems) + 1;
  auto add = [&](int o) {
    if (o >= room) return;
    Str name;
    scene->GetString(&name, A_OBJ, o, ObjF::Name);
    AppendItem(shot, kObjectItems + o, name.Text(), o == scene->activeObject.row ? MFS_CHECKED : MFS_ENABLED);
  };
  for (int cam = 0; cam < n; ++cam) {
    // A camera is a row that is its own host. With the hosts 0, 0, 2, 0 for rows 0 to 3, the menu
    // lists rows 0, 1, 3, 2.
    if (scene->GetInt(A_OBJ, cam, ObjF::Host) != cam) continue;
    add(cam);
    for (int o = 0; o < n; ++o)
      if (o != cam && scene->GetInt(A_OBJ, o, ObjF::Host) == cam) add(o);
  }
}

// The check marks of the Edit, Track, View and Shot menus, from the
// settings they switch.
struct CheckRule {
  UINT id;
  bool (*on)(QilI* s);
};
// A field that does not hold an integer counts as 0, so a rule that tests for 0 is then on.
int ShotValue(QilI* s, int field) {
  return s->GetSafeType(A_SHOT, s->activeShot, field) == DT_INT ? s->GetInt(A_SHOT, s->activeShot, field) : 0;
}
// The values are template arguments because the table holds plain function pointers, which cannot
// carry data of their own. Factor and filter must both match, so at most one of the resampling
// items is checked.
template <int kFactor, int kFilter>
bool Resampling(QilI* s) {
  return ShotValue(s, ShotF::HiRezFactor) == kFactor && ShotValue(s, ShotF::TrackerFilterType) == kFilter;
}
template <int kMode>
bool Prediction(QilI* s) { return ShotValue(s, ShotF::HandHeld) == kMode; }
template <int kMode>
bool Autogen(QilI* s) { return s->keyAutogen == kMode; }
// `viewFlags` and `taffyFlags` are separate words, so a bit must go with the template that reads
// its word; the compiler accepts either one.
template <unsigned kBit>
bool ViewBit(QilI* s) { return (s->viewFlags & kBit) != 0; }
template <unsigned kBit>
bool AppearanceBit(QilI* s) { return (s->taffyFlags & kBit) != 0; }
// Takes an int that is a direct member of the scene. Settings inside `ui` cannot be named this way
// and need a test of their own, like SortedBy.
template <int QilI::*kSetting, int kValue>
bool Equals(QilI* s) { return s->*kSetting == kValue; }
template <int kValue>
bool SortedBy(QilI* s) { return s->ui.sortAlpha == kValue; }
// The burn-in places are bits 1, 2, 4 and 8 and can be on together, unlike the burnWhat items, of
// which one value excludes the others.
template <int kBit>
bool BurnIn(QilI* s) { return (s->burnWhere & kBit) != 0; }
// The speed items show the rate's size, "Play in Reverse" its sign.
template <int kPerMille>
bool Speed(QilI* s) { return std::fabs(s->ui.pbRate) == kPerMille / 1000.0; }
bool HasAlphaImages(QilI* s) {
  if (s->GetSafeType(A_SHOT, s->activeShot, ShotF::AlphaName) != DT_STR) return false;
  Str name;
  s->GetString(&name, A_SHOT, s->activeShot, ShotF::AlphaName);
  return !name.IsEmpty();
}
// Each row stands alone: a group such as 40418 to 40420 is three rows testing one setting for
// different values, and the old choice loses its mark because every row is written at each
// opening. A new value therefore needs its own row. SettingItemChecked takes the first row with an
// id, so an id should appear once.
const CheckRule kCheckRules[] = {
    {40170, [](QilI* s) { return s->ui.shouldLock != 0; }},
    {40244, [](QilI* s) { return s->ui.spinalMode == 2; }},
    {40246, [](QilI* s) { return s->ui.spinalMode == 1; }},
    {40349, [](QilI* s) { return s->ui.rectangularLasso == 0; }},
    {40350, [](QilI* s) { return s->ui.rectangularLasso == 1; }},
    {40351, [](QilI* s) { return s->ui.lassoMeshes == 0; }},
    {40352, [](QilI* s) { return s->ui.lassoMeshes == 1; }},
    {40548, [](QilI* s) { return s->ui.editPivots != 0; }},
    {40599, [](QilI* s) { return s->ui.lockChildren != 0; }},
    {40601, [](QilI* s) { return s->ui.adjustRig != 0; }},
    {40036, [](QilI* s) { return s->GetSafeType(A_SCENE, ScnF::OnlySelected) == DT_INT && s->GetInt(A_SCENE, ScnF::OnlySelected) != 0; }},
    {40676, [](QilI* s) { return ShotValue(s, ShotF::LiTracking) != 0; }},
    {40309, Prediction<0>}, {40037, Prediction<1>}, {40148, Prediction<2>}, {40310, Prediction<3>},
    {40450, [](QilI* s) { return s->searchFromSolved != 0; }},
    {40311, Resampling<1, 0>}, {40312, Resampling<4, 0>}, {40313, Resampling<4, 1>},
    {40315, Resampling<4, 2>}, {40391, Resampling<4, 3>}, {40317, Resampling<8, 0>},
    {40314, Resampling<8, 1>}, {40316, Resampling<8, 2>}, {40392, Resampling<8, 3>},
    {40082, [](QilI* s) { return s->ui.stopOnAutokey != 0; }},
    {40083, [](QilI* s) { return s->ui.preroll != 0; }},
    {40418, Autogen<0>}, {40419, Autogen<1>}, {40420, Autogen<2>},
    {40421, [](QilI* s) { return s->autoSmooth != 0; }},
    {40144, [](QilI* s) { return s->ui.panToFollow == 1; }},
    {40344, [](QilI* s) { return s->ui.panToFollow == 2; }},
    {40164, [](QilI* s) { return s->ui.enableZwtCalc >= 1; }},
    {40361, [](QilI* s) { return s->ui.zdropLock != 0; }},
    {40268, [](QilI* s) { return HasFloatingView(s, "Gredit"); }},
    {40240, [](QilI*) { return StickyButtonsEnabled; }},  // Click-on/Click-off
    // View menu: the display and tracker appearance bits, then the items
    // that set one value.
    {40081, ViewBit<kShowImage>}, {40056, ViewBit<kShowTrackers>}, {40087, ViewBit<kOnlyThisObject>},
    {40040, ViewBit<kShowMeshes>}, {40088, ViewBit<kShowPoints>}, {40041, ViewBit<kShowSeeds>},
    {40080, ViewBit<kTrails>}, {40146, ViewBit<kOnlySelectedSplines>}, {40233, ViewBit<kLensGrid>},
    {40242, ViewBit<kSeedPaths>}, {40542, ViewBit<kShowNotes>}, {40679, ViewBit<kShowSplines>},
    {40132, ViewBit<kShadows>}, {40054, ViewBit<kSolidMeshes>}, {40436, ViewBit<kOutlineSolid>},
    {40437, ViewBit<kToonWireframe>}, {40354, ViewBit<kTextureAlpha>},
    {40435, AppearanceBit<kAllNames>}, {40434, AppearanceBit<kSupervisedNames>},
    {40442, AppearanceBit<kSelectedNames>}, {40439, AppearanceBit<kNamesInViewports>},
    {40443, AppearanceBit<kCentralDot>}, {40444, AppearanceBit<kOnlyDots>}, {40445, AppearanceBit<kDotsIn3D>},
    {40446, AppearanceBit<kDotsInPerspective>}, {40441, AppearanceBit<kAlternateColors>},
    {40448, AppearanceBit<kRadar>}, {40507, AppearanceBit<kStereoLinkAxes>},
    {40508, AppearanceBit<kOnlySelectedTrackers>}, {40520, AppearanceBit<kPlanarPyramids>},
    {40545, AppearanceBit<kCrosshairs>}, {40617, AppearanceBit<k3DOnlyIfVisible>},
    {40565, Equals<&QilI::showPathsFor, 0>}, {40566, Equals<&QilI::showPathsFor, 1>},
    {40567, Equals<&QilI::showPathsFor, 2>}, {40568, Equals<&QilI::showPathsFor, 3>},
    {40614, [](QilI* s) { return s->showSeedKeys != 0; }}, {40678, [](QilI* s) { return s->objectColorPath != 0; }},
    {40714, Equals<&QilI::burnWhat, 0>}, {40717, Equals<&QilI::burnWhat, 1>},
    {40715, Equals<&QilI::burnWhat, 2>}, {40716, Equals<&QilI::burnWhat, 3>},
    {40711, BurnIn<1>}, {40712, BurnIn<2>}, {40718, BurnIn<4>}, {40719, BurnIn<8>},
    {40586, Equals<&QilI::timeBarBackground, 0>}, {40587, Equals<&QilI::timeBarBackground, 1>},
    {40249, SortedBy<0>}, {40432, SortedBy<1>}, {40059, SortedBy<2>}, {40143, SortedBy<3>},
    {40427, [](QilI* s) { return s->groupByColor != 0; }},
    {40325, [](QilI* s) { return s->oglCamera != 0; }}, {40326, [](QilI* s) { return s->ogl3d != 0; }},
    {40517, [](QilI* s) { return s->swRender != 0; }},
    {40025, [](QilI* s) { return s->ui.pbRate < 0; }}, {40752, [](QilI* s) { return s->ui.pingPong != 0; }},
    {40024, Speed<1>}, {40020, Speed<250>}, {40021, Speed<500>}, {40022, Speed<1000>}, {40023, Speed<2000>},
    // Shot menu.
    {40659, HasAlphaImages}, {40218, ViewBit<kPrefetch>},
    {40338, [](QilI*) { return TheFramePrefs.read1f.load() != 0; }},
    {40648, [](QilI*) { return TheFramePrefs.rawcache.load() != 0; }},
    {40335, [](QilI* s) { return s->stereoPanel != nullptr; }},  // Stereo Geometry
};

// The row is checked against the table before the partner is asked for, so with no active object
// (a negative row) the answer is false and the item is greyed.
bool HasStereoPartner(QilI* s, ObjRef o) {
  return o.row >= 0 && o.row < s->GetSafeCount(A_OBJ) && s->GetStereoPartnerObj(o).Ok();
}

// Items greyed while they cannot apply; the greying takes their check
// mark, so they are set after the checks.
struct GreyRule {
  UINT id;
  bool (*greyed)(QilI*);
};
const GreyRule kGreyRules[] = {
    // Double Buffer: shown, never switched here.
    {40039, [](QilI*) { return true; }},
    // Activate other eye: only an object with a stereo partner has one.
    {40334, [](QilI* s) { return !HasStereoPartner(s, s->activeObject); }},
};

// The enabled state is written as well, so an item comes back once it applies again.
void SetGreying(QilI* scene, HMENU bar) {
  for (const GreyRule& r : kGreyRules) SetMenuStateById(bar, r.id, r.greyed(scene) ? MFS_GRAYED : MFS_ENABLED);
}

void SetChecks(QilI* scene, HMENU bar) {
  for (const CheckRule& r : kCheckRules) SetMenuStateById(bar, r.id, r.on(scene) ? MFS_CHECKED : MFS_UNCHECKED);
}

// `n` counts steps back from the next one, 0. The text is emptied first, so a label from an
// earlier step cannot linger in it and spoil the comparison of labels.
bool Describe(QilI* scene, int redo, Str* out, int n) {
  out->Empty();
  return redo ? scene->DescribeRedo(out, n) : scene->DescribeUndo(out, n);
}

// Visits submenus first-hand instead of testing the item that opens them. It needs gCommandRuns to
// be set, which its caller checks, and it only ever greys: nothing in this walk enables an item
// again.
void GreyDeadItems(HMENU menu, int depth) {
  constexpr int kMaxDepth = 16;  // a menu inside itself is not walked for ever
  if (!menu || depth > kMaxDepth) return;
  for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_STATE;
    // With no buffer, GetMenuItemInfo returns the type and state without copying the text.
    info.dwTypeData = nullptr;
    if (!GetMenuItemInfo(menu, pos, TRUE, &info)) continue;
    if (info.hSubMenu) {
      GreyDeadItems(info.hSubMenu, depth + 1);
      continue;
    }
    if ((info.fType & MFT_SEPARATOR) || (info.fState & MFS_GRAYED) || gCommandRuns(info.wID)) continue;
    MENUITEMINFO grey{};
    grey.cbSize = sizeof grey;
    grey.fMask = MIIM_STATE;
    // Writing the state replaces all of it, so the check mark is carried over by hand.
    grey.fState = (info.fState & MFS_CHECKED) | MFS_GRAYED;
    SetMenuItemInfo(menu, pos, TRUE, &grey);
  }
}

}  // namespace

void InstallMenuCommandRuns(MenuCommandTest runs) { gCommandRuns = runs; }

namespace {
ScriptMenuBuilder gScriptMenus = nullptr;
}  // namespace

void InstallScriptMenuBuilder(ScriptMenuBuilder build) { gScriptMenus = build; }

// Until a test is installed, no item is greyed here.
void GreyCommandsThatRunNothing(HMENU menu) {
  if (gCommandRuns) GreyDeadItems(menu, 0);
}

// Sets the shown key of one item, or of the whole menu when `position` is negative: with five
// items, -1 covers positions 0 to 4 and 2 covers only that one. A submenu is entered whole with
// the same contexts.
void SetMenuAccelerators(QilI* scene, HMENU menu, int context, int fallback, int position) {
  if (!menu) return;
  const int first = position < 0 ? 0 : position;
  const int last = position < 0 ? GetMenuItemCount(menu) - 1 : position;
  for (int pos = first; pos <= last; ++pos) {
    HMENU sub = nullptr;
    UINT type = 0;
    const UINT id = ItemId(menu, pos, &sub, &type);
    if (sub) {
      SetMenuAccelerators(scene, sub, context, fallback, -1);
      continue;
    }
    if (type & MFT_SEPARATOR) continue;
    // The item's id doubles as the action's command id. A key bound in `context` wins, and
    // `fallback` is asked only when there is none. A result of 0 is passed on too, so an item
    // whose key was taken away is updated like the rest.
    int key = TheKeyMgr.KeyForAction(static_cast<int>(id), context);
    if (!key) key = TheKeyMgr.KeyForAction(static_cast<int>(id), fallback);
    SetMenuItemShortcut(menu, pos, static_cast<UINT>(key));
  }
}

// The answer -1 means that the item has no rule, which differs from 0 for a setting that is off.
int SettingItemChecked(QilI* scene, UINT id) {
  for (const CheckRule& r : kCheckRules)
    if (r.id == id) return r.on(scene) ? 1 : 0;
  return -1;
}

namespace {

MenuLabelText gSafeAreaText = nullptr;
// The safe-areas submenu is built once per run, at the first opening that
// finds a safe area; later openings only set its check marks.
HMENU gSafeAreaMenu = nullptr;
// Fixed when the submenu is built: item j keeps bit j of the scene's mask, and presets added later
// get no item in this run.
int gSafeAreaItems = 0;
constexpr int kMaxSafeAreas = 64;  // the bits of the scene's mask

// The "Safe Areas" presets under the scene source's current preset; null
// when either is missing.
WFPreset* SafeAreaHolder() {
  // Sources are numbered from 0, so the scene's source exists only when the count is above its
  // number.
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE) return nullptr;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", 1);
  return current ? TheWFPStore->FindChild(current, "Safe Areas", "Safe Areas", 1) : nullptr;
}

void SafeAreas(QilI* scene, HMENU view) {
  if (!gSafeAreaMenu) {
    WFPreset* holder = SafeAreaHolder();
    const int count = holder ? std::min(holder->ChildCount(), kMaxSafeAreas) : 0;
    // No menu has been made yet, so the next opening tries again.
    if (count == 0) return;
    gSafeAreaMenu = CreatePopupMenu();
    for (int j = 0; j < count; ++j) AppendItem(gSafeAreaMenu, kSafeAreaItemBase + j, holder->Child(j)->name, 0);
    gSafeAreaItems = count;
    Str label("Safe Areas");
    // The hook may change the label, so it runs before the item takes a pointer to the text.
    if (gSafeAreaText) gSafeAreaText(&label);
    MENUITEMINFO item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_TYPE | MIIM_SUBMENU;
    item.fType = MFT_STRING;
    item.hSubMenu = gSafeAreaMenu;
    item.dwTypeData = const_cast<char*>(label.Text());
    InsertMenuItem(view, GetMenuItemCount(view), TRUE, &item);
  }
  // Unsigned and 64 bits wide, so shifting by up to 63 is well defined. A mask of 5 checks items 0
  // and 2.
  const uint64_t mask = static_cast<uint64_t>(scene->ui.safeMask);
  for (int j = 0; j < gSafeAreaItems; ++j)
    SetMenuStateById(gSafeAreaMenu, kSafeAreaItemBase + j, (mask >> j & 1) ? MFS_CHECKED : MFS_UNCHECKED);
}

}  // namespace

void InstallSafeAreaMenuText(MenuLabelText text) { gSafeAreaText = text; }

void OnInitMenu(QilI* scene, HMENU menu) {
  // Popup menus and other windows' menus are turned away here, since the fixed positions below
  // hold only for the main window's bar.
  if (!scene || !menu || !scene->mainWindow || GetMenu(scene->mainWindow) != menu) return;
  HMENU file = GetSubMenu(menu, kFileMenu);
  if (!gFirstBuildDone) {
    // The application menu's Quit takes its place.
    if (file) DeleteMenu(file, kIdmFileExit, MF_BYCOMMAND);
    // Done once, since an edit of the key map sets the keys on the bar again itself.
    SetMenuAccelerators(scene, menu, -1, -1, -1);
    gFirstBuildDone = true;
  }
  if (file) {
    RecentSceneFiles(file);
    RecentRun(file, kIdmExportAgain, kRecentExporters, PREF_MRU_EXPORTERS, GetMRUExporter, "");
  }
  if (HMENU edit = GetSubMenu(menu, kEditMenu)) UndoCaptions(scene, edit);
  SetChecks(scene, menu);
  SetGreying(scene, menu);
  if (HMENU shot = GetSubMenu(menu, kShotMenu)) ObjectList(scene, shot);
  if (HMENU view = GetSubMenu(menu, kViewMenu)) SafeAreas(scene, view);
  if (HMENU script = GetSubMenu(menu, kScriptMenu)) RecentScripts(scene, script);
  if (gScriptMenus) gScriptMenus(scene, menu);
  GreyCommandsThatRunNothing(menu);
}

int FillUndoHistoryMenu(QilI* scene, HMENU popup, int redo) {
  while (GetMenuItemCount(popup) > 0) DeleteMenu(popup, 0, MF_BYPOSITION);
  // Holds one running total per item, in item order, so the totals of the previous popup must go
  // first.
  scene->undoMenuSteps.Clear();
  const int count = PrefInt(kPrefHistoryCount), condenseAfter = PrefInt(kPrefCondenseAfter);
  int sum = 0, items = 0;
  Str label, next;
  for (int i = 0; i < count && i < kMaxHistory; ++i) {
    if (!Describe(scene, redo, &label, sum)) break;
    int c = 1;
    // From item `condenseAfter` on, neighbouring steps with equal labels share one item. For the
    // steps A, B, B, B, C and a value of 1 the items are "A", "B (*3)" and "C", and the totals are
    // 1, 4 and 5: choosing the second item means four steps.
    if (i >= condenseAfter)
      while (Describe(scene, redo, &next, sum + c) && std::strcmp(next.Text(), label.Text()) == 0) ++c;
    // The count is added only after the comparisons, which need the bare label.
    if (c >= 2) {
      char more[24];
      std::snprintf(more, sizeof more, " (*%d)", c);
      label.Append(more);
    }
    AppendItem(popup, (redo ? kRedoItems : kUndoItems) + i, label.Text(), MFS_ENABLED);
    // `sum` is also the number of the first step not yet covered, where the next item starts.
    sum += c;
    scene->undoMenuSteps.Add(sum);
    ++items;
  }
  return items;
}

void BuildUndoMenu(QilI* scene, int redo) {
  HMENU popup = scene && scene->rightClickMenus ? GetSubMenu(scene->rightClickMenus, kPopupUndoRedoList) : nullptr;
  // An empty history shows no popup at all.
  if (!popup || FillUndoHistoryMenu(scene, popup, redo) == 0) return;
  HWND anchor = scene->unredoBar ? GetDlgItem(scene->unredoBar, redo ? kRedoButton : kUndoButton) : nullptr;
  // Without the button the popup hangs under the bar, and without the bar under the main window.
  if (!anchor) anchor = scene->unredoBar ? scene->unredoBar : scene->mainWindow;
  RECT r{};
  if (anchor) GetWindowRect(anchor, &r);
  // Opens just below the anchor, or at the screen's origin when there is none. As TPM_RETURNCMD is
  // not given, the choice reaches the main window as a WM_COMMAND with the item's id.
  TrackPopupMenu(popup, TPM_LEFTALIGN, r.left, r.bottom, 0, scene->mainWindow, nullptr);
}

// With `forget` set, the path stays out of the recent files and the scene loses its file name. The
// view state is restored either way, and the result is always 1.
int NoteOpenedSceneFile(QilI* scene, const char* path, int forget) {
  if (!forget)
    AddToMRUList("MRU Quillmere Files", "MRUQuillmereFiles", path, kPrefMRUFileCount);
  else
    scene->fileName.Empty();
  RestoreSceneViewState(scene, 0);
  return 1;
}
