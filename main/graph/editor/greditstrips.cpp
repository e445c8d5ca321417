// A graph editor's three button strips (view, tools, options) with their
// tooltips and the states that every paint brings up to date, and its four
// right-click menus with their ticks.
#include <cstring>

#include "core/base/globals.h"
#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/keylist.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "scene/qili.h"
#include "ui/menuinit.h"
#include "ui/shortcut.h"
#include "ui/panels/translate.h"

namespace {

// Builds the strips from one table filtered by graphs or tracks mode, then copies the editor's
// state onto the buttons at each paint and onto the menu ticks just before a menu opens. Buttons
// and menu items share command ids, so a changed id has to change in the table, in SyncToolbars
// and in PreparePopup alike. A switch of graff needs BuildToolbars again, because buttons of the
// other mode are not created. Clicks are not handled here: these functions only show state that is
// kept in the editor's fields.
constexpr int kGreditKeys = -5, kMainKeys = -1;
// The values index the editor's strips array, so their order has to match it.
enum Strip { kViewStrip = 0, kToolsStrip = 1, kOptionsStrip = 2 };
enum When { kAlways, kGraphs, kTracks };

// The strips' tooltips, looked up by key; translations replace the texts.
const NamedToolTip kTipSelect("grtool_select", "Select-key tool");
const NamedToolTip kTipValues("grtool_values", "Set Key Values tool");
const NamedToolTip kTipSlideTime(
    "grtool_slidetime", "Slide Keys in Time tool. Control-drag to slide a 'clone' of the keys.");
const NamedToolTip kTipAddTime("grtool_addtime", "Add Keys tool");
const NamedToolTip kTipDelete("grtool_delete", "Delete Keys tool");
const NamedToolTip kTipDeglitch("grtool_deglitch",
                                "Deglitch tool. Control for temporary Isolate. Shift-click to split "
                                "a tracker in two. Right-click selects all trackers.");
const NamedToolTip kTipIsolate(
    "grtool_isolate", "Isolate on curve tool. Also right-click at any time to select all trackers");
const NamedToolTip kTipZoom("grtool_zoomtool",
                            "Zoom tool. Also, right-click at any time to reset zoom.");
const NamedToolTip kTipTrax("grtool_traxmode", "Go to Tracks mode");
const NamedToolTip kTipGraf("grtool_grafmode", "Go to Graphs mode");
const NamedToolTip kTipSort(
    "grtool_chgsort",
    "Change active trackers ordering: by time, lifetime, alphabetic, or by error.");
const NamedToolTip kTipOnlySel("grtool_bgselect", "List only the selected trackers");
const NamedToolTip kTipResetTime("grtool_resettime",
                                 "Reset time zoom with current time-range mode. Right-click to "
                                 "reset once immediately to the merged time range.");
const NamedToolTip kTipShowSel("grtool_showsel", "Draw curves only for selected nodes");
const NamedToolTip kTipSquish("grtool_squish",
                              "Squish tracks vertically so that all fit, with or without keys. "
                              "Click to sequence through the 3 modes.");
const NamedToolTip kTipColorBkg("grtool_colorbkg",
                                "Show the color-coded background, indicating whether each frame "
                                "has enough trackers of the proper type or not.");

// One button. Its id is the command that the menus and shortcuts also use, and its place in the
// table sets its place in the strip.
struct StripButton {
  Strip strip;
  int id;
  // Numbers of the button's faces, with -1 where it has none. AddButton takes them in another
  // order, so they are passed by field there.
  int released, pressed, active, disabled;
  // The position in this list is the state that shows the picture. A full list of four has no -1
  // and ends with the array.
  int pictures[4];  // -1 ends
  const NamedToolTip* tip;
  // Checked when the strips are built: kGraphs and kTracks buttons are left out in the other mode.
  // The tools strip thus has eight buttons in graphs mode and four in tracks mode.
  When when;
};

const StripButton kStripButtons[] = {
    {kToolsStrip, 40253, 1, 2, -1, -1, {8, -1}, &kTipSelect, kAlways},
    {kToolsStrip, 40254, 1, 2, 4, -1, {9, -1}, &kTipValues, kGraphs},
    {kToolsStrip, 40255, 1, 2, -1, -1, {10, -1}, &kTipSlideTime, kAlways},
    {kToolsStrip, 40256, 1, 2, -1, -1, {11, -1}, &kTipAddTime, kAlways},
    {kToolsStrip, 40257, 1, 2, -1, -1, {12, -1}, &kTipDelete, kAlways},
    {kToolsStrip, 40290, 1, 2, -1, -1, {22, -1}, &kTipDeglitch, kGraphs},
    {kToolsStrip, 40258, 1, 2, 5, -1, {13, -1}, &kTipIsolate, kGraphs},
    {kToolsStrip, 40259, 1, 2, 6, -1, {14, -1}, &kTipZoom, kGraphs},
    {kViewStrip, 40286, 1, 2, -1, -1, {24, -1}, &kTipTrax, kAlways},
    {kViewStrip, 40285, 1, 2, -1, -1, {25, -1}, &kTipGraf, kAlways},
    {kViewStrip, 40287, 19, 20, -1, 19, {16, 37, 17, 18}, &kTipSort, kAlways},
    {kViewStrip, 40060, 1, 2, 35, -1, {34, -1}, &kTipOnlySel, kAlways},
    {kViewStrip, 40273, 1, 2, -1, -1, {26, -1}, &kTipResetTime, kAlways},
    {kOptionsStrip, 40267, 1, 2, 33, -1, {32, -1}, &kTipShowSel, kGraphs},
    {kOptionsStrip, 40281, 1, 2, 28, -1, {27, 36, -1}, &kTipSquish, kTracks},
    {kOptionsStrip, 40282, -1, -1, -1, -1, {30, 29, -1}, &kTipColorBkg, kAlways},
};

// The handler tips of the node list, keyed by handler name.
const char* const kHandlerTipPairs[] = {
    "IsDrawnHandler",
    "Click to toggle the channel's curve display on and off. Double-click to toggle all the "
    "channels with the same type.",
    "IsIncludedHandler",
    "Click to toggle whether or not the channel is included in the composite track.",
    "ZoomHandler",
    "Left-drag to change the channel's scaling. Tap gently to see all channels of the same type, "
    "and this channel's zero level. Double-click to auto-zoom the channels of this same type, with "
    "the same zero level for each. Shift while double-clicking: auto-zoom all displayed channels. "
    "Alt/Cmd while double-clicking: Consider the entire length of the shot, instead of only the "
    "displayed portion. Right-click to reset the scale and offsets of channels of the same type.",
    "PanHandler",
    "Left-drag to change the channel's zero level. Tap gently to see all channels of the same "
    "type, and this channel's zero level. Double-click to auto-zoom the channels of this same "
    "type, with different zero levels for each (allowing more zoom). Shift while double-clicking: "
    "auto-zoom all displayed channels. Alt/Cmd while double-clicking: Consider the entire length "
    "of the shot, instead of only the displayed portion. Right-click to reset the offset of this "
    "channel. ",
    "ExposedHandler",
    "Click to expose or close this node.",
    "VisibleHandler",
    "Click to toggle the visibility of this tracker, camera, or object in the camera, 3-D, and "
    "perspective views.",
    "ColorHandlerPrime",
    "Shift-click: add trackers with this color to the selection. Control-click on an unselected "
    "tracker: select trackers with this color. Control-click on a selected tracker: unselect "
    "trackers with this color. The above work with meshes as well as trackers. Double-click: "
    "change the color of this node. ",
    "ColorHandlerChannel",
    "Double-click: change the color of this curve on this particular node. Shift-double-click: "
    "change the color of this node. Right-click to reset the channel to its default color.",
    "LockHandler",
    "Toggle the tracker lock on and off.",
    "EnableHandler",
    "Toggle the enable on and off. Note: trackers must be unlocked!.",
    "MasterDrawHandler",
    "Toggle the draw controls on and off for all channels on this node.",
    "MasterIncludeHandler",
    "Toggle the include-in-composite controls on and off for all channels on this node.",
    "TimeWidgetHandler",
    "Toggle the time bar between slider and scrollbar modes.",
    "ToolboxHandler",
    "Left-click to hide or show the tool buttons. Right-click to hide the tools and time bar. "
    "While hidden, left-click in the bottom gutter to show both, right-click to show only time.",
    nullptr,
};
// The list alternates handler name and text and ends with a null. GetHandlerTip steps through it
// by two, so an entry added without its partner would shift all the later ones.
const StringTable kHandlerTips("grhandletips", kHandlerTipPairs);

void SetItem(HMENU menu, int id, bool checked, bool greyed = false) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  // Only the state is written, so the item's text stays. The state is replaced as a whole: a call
  // with both flags false clears an earlier tick and enables a greyed item.
  info.fMask = MIIM_STATE;
  info.fState = (checked ? MFS_CHECKED : 0) | (greyed ? MFS_GRAYED : 0);
  // FALSE finds the item by command id, not by position. An id that the menu lacks makes the call
  // fail without effect, so one list of calls can serve all four menus.
  SetMenuItemInfo(menu, id, FALSE, &info);
}

// The high bit means the key is down now; the low bit, which can report an earlier press, is
// masked off.
bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

}  // namespace

void SetStripTip(OGLButtonGrid* strip, int id, const NamedToolTip* tip) {
  Str text, english, key;
  GetToolTipText(tip, &text, &english);
  // The editor's own shortcut wins, and the main one is looked up only if there is none.
  if (!GetShortcutText(id, kGreditKeys, &key)) GetShortcutText(id, kMainKeys, &key);
  if (!key.IsEmpty()) {
    // Added to both the translated and the English text, so they agree: a key D would give "Delete
    // Keys tool (D)".
    for (Str* s : {&text, &english}) s->AppendMany(" (", key.Text(), ")");
  }
  OGLButtonGrid::SetTip(strip, id, text.Text(), english.Text());
}

void Gredit::BuildToolbars() {
  // Emptied first, so that building again after a mode change does not add the buttons twice.
  for (OGLButtonGrid& strip : strips) OGLButtonGrid::Clear(&strip);
  for (const StripButton& b : kStripButtons) {
    if ((b.when == kGraphs && !graff) || (b.when == kTracks && graff)) continue;
    OGLButtonGrid* strip = &strips[b.strip];
    const int id = b.id;
    OGLButtonGrid::AddButton(strip, id, b.active, b.pressed, b.disabled, b.released);
    for (int p : b.pictures) {
      if (p < 0) break;
      OGLButtonGrid::AddStateIcon(strip, id, p);
    }
    SetStripTip(strip, id, b.tip);
  }
  for (OGLButtonGrid& strip : strips) {
    // A strip is one row as wide as its button count. An empty strip gets 0 by 0.
    strip.columns = static_cast<int>(strip.buttons.size());
    strip.rows = strip.columns ? 1 : 0;
  }
}

// Returns null when the current mode has no such button. The strip owns the button, so the pointer
// must not be kept across BuildToolbars, which clears the strips.
OGLGridButton* Gredit::StripButtonOf(int id) {
  for (OGLButtonGrid& strip : strips)
    for (auto& b : strip.buttons)
      if (b->id == id) return b.get();
  return nullptr;
}

void Gredit::SyncToolbars() {
  auto set = [&](int id, bool on, int state = 0) {
    // Ids without a button are skipped, so the calls below need not know which mode built the
    // strips.
    if (OGLGridButton* b = StripButtonOf(id)) {
      b->on = b->pressedLook = on;  // the pressed face; the lit one under it
      b->state = state;
    }
  };
  // The place in this list is the canvasMode value, not the place in the strip: 40290 stands last
  // because it is mode 7.
  static const int kTools[] = {40253, 40254, 40255, 40256, 40257, 40258, 40259, 40290};
  if (graff) {
    for (int i = 0; i < 8; ++i) set(kTools[i], canvasMode == i);
  } else {
    static const int kYard[] = {40253, 40255, 40256, 40257};
    // Track tools are modes 10 to 13 in this order, so 40256 is pressed at 12. With squish at 2
    // none of them shows as pressed.
    for (int i = 0; i < 4; ++i) set(kYard[i], squish != 2 && yardMode == 10 + i);
  }
  set(40286, !graff);
  set(40285, graff != 0);
  set(40287, false, sortMode);
  set(40060, onlySelected != 0);
  // The squish button shows three modes with two pictures: 0 is released with the first, 1 is
  // pressed with the first, and 2 is pressed with the second.
  if (graff)
    set(40267, showSelectedNodes != 0);
  else
    set(40281, squish != 0, squish == 2 ? 1 : 0);
  set(40282, false, colorBkg ? 1 : 0);
  // A strip is drawn only once its icons have a texture and a count.
  for (const OGLButtonGrid& strip : strips)
    if (strip.icons.texture && strip.icons.count) OGLButtonGrid::Draw(&strip);
}

char* Gredit::GetHandlerTip(const char* key) {
  Str text, english;
  LookupTranslation(&kHandlerTips, key, &text, &english);
  // If the lookup gives no English text, the built-in table supplies it. The next two lines then
  // let either text stand in for a missing other one.
  if (english.IsEmpty())
    for (int i = 0; kHandlerTipPairs[i]; i += 2)
      if (!std::strcmp(kHandlerTipPairs[i], key)) english = kHandlerTipPairs[i + 1];
  if (text.IsEmpty()) text = english;
  if (english.IsEmpty()) english = text;
  // Holding Shift or Control while the tip is fetched shows the English text instead of the
  // translation.
  const bool untranslated = KeyDown(VK_SHIFT) || KeyDown(VK_CONTROL);
  // The result is a heap copy, which the caller has to release with free.
  return strdup(untranslated ? english.Text() : text.Text());
}

HMENU Gredit::PreparePopup(int inCanvas) {
  // The four menus lie in the order graphs list, graphs canvas, tracks list, tracks canvas; a
  // tracks canvas click takes 2 + 1 = 3.
  HMENU menu = popups[(graff ? 0 : 2) + (inCanvas ? 1 : 0)];
  if (!menu) return nullptr;
  SetMenuAccelerators(db, menu, kGreditKeys, kMainKeys, -1);
  bool canPaste = false;
  // Paste depends on the node under the menu, so it is looked for in the node list only. In the
  // canvas canPaste stays false and the item is greyed.
  if (!inCanvas) {
    ChannelRoot* root = GetRoot();
    int value = -1;
    if (ChannelNode* node = NodeUnderMenu(root, &value)) canPaste = EditPaste(node, value, 0) != 0;
    delete root;
  }
  SetItem(menu, 40430, false, !canPaste);
  if (graff) {
    SetItem(menu, 40600, showNumberZone != 0);
    // These seven ids follow canvasMode 0 to 6 directly, so mode 2 ticks 40255.
    for (int id = 40253; id <= 40259; ++id) SetItem(menu, id, id - 40253 == canvasMode);
    SetItem(menu, 40290, false);
    bool linear = false, smooth = false;
    ChannelRoot* root = GetRoot();
    KeyRecordList keys;
    LoadKeySelections(this, root, &keys);
    // Looks at the type of every selected key: 1 ticks linear and 0 ticks smooth. A mixed
    // selection ticks both, while no selection, or one with other types only, greys both.
    for (const KeyRecord* k : keys) {
      for (int frame : k->frames) {
        const int type = k->node->GetKeyType(k->address.value, frame);
        linear = linear || type == 1;
        smooth = smooth || type == 0;
      }
    }
    FreeKeyRecords(&keys);
    delete root;
    const bool none = !linear && !smooth;
    SetItem(menu, 40251, linear, none);
    SetItem(menu, 40252, smooth, none);
  } else {
    // Maps 40253 to mode 10 and 40255, 40256, 40257 to 11, 12, 13. The gap at 40254, a graphs-only
    // tool, is why the first id needs its own case.
    for (int id : {40253, 40255, 40256, 40257})
      SetItem(menu, id, yardMode == (id == 40253 ? 10 : id - 40255 + 11));
  }
  // From here on the ticks are set in both modes, whether or not the chosen menu has the item.
  SetItem(menu, 40267, showSelectedNodes != 0);
  SetItem(menu, 40265, timeLock != 0);
  SetItem(menu, 40704, timerangeMode == 0);
  SetItem(menu, 40705, timerangeMode == 1);
  SetItem(menu, 40280, menuGhosts != 0);
  SetItem(menu, 40324, squish == 1);
  SetItem(menu, 40322, squish == 2);
  SetItem(menu, 40323, squish == 0);
  SetItem(menu, 40282, colorBkg != 0);
  SetItem(menu, 40266, snapGrid != 0);
  // The ids do not follow the mode numbers. For sortMode 0 to 3 exactly one of these four items is
  // ticked.
  SetItem(menu, 40059, sortMode == 2);
  SetItem(menu, 40143, sortMode == 3);
  SetItem(menu, 40249, sortMode == 0);
  SetItem(menu, 40432, sortMode == 1);
  SetItem(menu, 40060, onlySelected != 0);
  return menu;
}

void Gredit::PopupMenu(HWND window, int inCanvas, LPARAM lParam) {
  // The casts to int16_t keep the sign, so a point left of or above the window stays negative:
  // 0xFFF6 becomes -10, not 65526.
  popupPoint = POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  // popupPoint stays in window coordinates, while this copy is converted to the screen coordinates
  // that TrackPopupMenu needs.
  POINT screen = popupPoint;
  ClientToScreen(window, &screen);
  // Ticks and greying are refreshed before the menu shows, and a null menu shows nothing. The
  // chosen command reaches the window as a WM_COMMAND message.
  if (HMENU menu = PreparePopup(inCanvas))
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, window, nullptr);
}
