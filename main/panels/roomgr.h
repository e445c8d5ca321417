// Rooms: named screen configurations of the main window (the control panel
// and secondary panel the carrier shows, the view layout, the time bar and
// a dialog opened on entry), the tabs of the room bar. A source's rooms are
// the "Room Specification" children of its "Rooms" preset under "Current";
// the scene source holds the working set, the user source the set new
// scenes start from, and the thirteen factory rooms stand in for a source
// without one. A RoomMgr lives for one operation: a writing operation opens
// a store transaction when none is open and the manager accepts it, named
// after that operation, when it ends. Writes do nothing without a "Rooms"
// preset or on a locked one. Main thread only.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;
class WFPreset;

struct Room {
  Str name;        // the tab's text
  Str viewconfig;  // layout to show; empty keeps the current one
  Str tooltip;
  Str launch;      // a launchable dialog opened on entry; empty none
  int button_id = 0;   // > 0: a built-in room
  int panel_id = -1;   // panel to show; -1 keeps the open one, -2 closes it
  int panel_2nd = -1;  // secondary panel; -2 none, -1 not given
  int icon_id = -1;    // the room bar's icon; -1 none
  int flags = 0;       // bit 0: the time bar is hidden in the room

  // Fills the room from a stored "Room Specification" preset.
  void ReadPreset(const WFPreset* preset);
  void WritePreset(WFPreset* preset) const;
  // The room of an older scene's tab-ended text; fields past the text's
  // last tab keep their values.
  void ParseOldSpec(const char* text);
};

class RoomMgr {
public:
  using Room = ::Room;

  // The rooms of `source` (-1: the scene source). `owner` (may be null) is
  // the scene interface whose current room the operations use.
  RoomMgr(QilI* owner, int source);
  // Accepts the transaction an operation opened, under its label.
  ~RoomMgr();
  RoomMgr(const RoomMgr&) = delete;
  RoomMgr& operator=(const RoomMgr&) = delete;

  // The stored rooms, or 13 (the factory rooms) without a "Rooms" preset.
  int RoomCount();
  bool HaveRooms() const { return rooms != nullptr; }
  // Room `index` (>= 0, asserted): a stored one, past them the factory
  // row, past those factory row 0. False when index >= RoomCount.
  bool GetRoom(int index, Room* out);
  // Rewrites room `index`, or appends it when index is the room count.
  // False when nothing was written.
  bool SetRoom(int index, const Room& room);
  // Not for a built-in room or an index past the rooms.
  void DeleteRoom(int index);
  bool IsBuiltIn(int index);
  int FindRoom(const char* name);       // exact name; -1 none
  int FindRoomByPanel(int panel);       // first room showing it; -1 none
  void GetCurrentRoomName(Str* out);    // empty when the owner has none
  // The owner's current room: the one of that name, else the one of the
  // open panel.
  void SelectRoomByName(const char* name);
  void ReloadFactoryRooms();
  // The rooms replaced by copies of those of `fromSource`.
  void ReloadRooms(int fromSource);
  // The rooms of an older scene (scene settings), inside the reader's
  // transaction.
  void LoadRooms();
  // Enters room `index`: its panel, and unless `panelOnly` its layout, the
  // time bar and its launched dialog; a change of room writes a
  // "ChangeRoom" usage record with the time spent in the room left.
  void ChangeRoom(int index, int panelOnly);
  // A command of the room tab menu (40453 to 40461) for tab `tab` (the
  // room count for a click past the last tab).
  void HandleTabCommand(int id, int tab);

  QilI* owner;
  int source;
  WFPreset* rooms = nullptr;  // the "Rooms" preset; null when there is none
  const char* label = "";     // of the transaction an operation opened
  // The room editor's subject: the room edited, or where a new one goes.
  int editIndex = -1;
  int editIsNew = 0;

private:
  // Opens a transaction named `what` unless one is held here already.
  void OpenOnDemand(const char* what);
  bool Writable() const;
  void DeleteAllRooms();
};

// Enters the first room that shows panel `panel` (nothing when none does).
void ChangeRoom(QilI* scene, int panel, int panelOnly);
// The room that shows panel `panel`: the current one when it does, else the
// first that does; -1 when none does.
int RoomShowingPanel(QilI* scene, int panel);
// The room a new scene opens in: the one named like the current room, else
// the first that shows the open control panel, else 0. Reloads the scene's
// rooms from the user's first.
int ChooseNewSceneRoom(QilI* scene);

// The factory rooms, the room editor's panel list and the launchable
// dialogs, in their orders.
constexpr int kFactoryRoomCount = 13;
const Room& FactoryRoom(int index);
struct RoomPanel {
  const char* name;
  int panel;
};
constexpr int kRoomPanelCount = 15;
extern const RoomPanel kRoomPanels[kRoomPanelCount];
struct LaunchableDialog {
  const char* name;
  int command;
};
constexpr int kLaunchableDialogCount = 16;
extern const LaunchableDialog kLaunchableDialogs[kLaunchableDialogCount];

// The room editor (template 209): the manager's editIndex and editIsNew
// say what it edits; it ends with 1 when the room was written, 2 on Cancel.
constexpr int kRoomEditDialog = 209;
INT_PTR RoomEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// What an older scene kept in its settings (layouts, rooms, view states)
// taken into the preset store inside the reader's transaction: its layouts
// replace the scene's, its rooms the scene's rooms, and its one-line view
// states become the scene's view states (as the preference on keeping view
// states in scenes allows). The scene reader's
// importOldViewSettings.
void ImportOldViewSettings(QilI* scene);
