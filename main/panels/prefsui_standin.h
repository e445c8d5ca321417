// Stand-ins for the services of the control panels that the preference
// defaults and a new scene call, until the panels are built: the room
// manager over the "Rooms" preset (the factory rooms are not built yet) and
// the copying of preferences into the process-wide settings.
#pragma once

#include "core/str.h"

class QilI;
class WFPreset;

class RoomMgr {
public:
  // Access to the "Rooms" preset of the source's "Current" (source 3 when
  // the index is negative); the label starts empty. `owner` (may be null)
  // gives the current room index.
  RoomMgr(QilI* owner, int source);
  // Accepts the open store transaction under the label when it is not empty.
  ~RoomMgr();
  // Opens a transaction labelled "Reload rooms from factory" when none is
  // open; the factory set of rooms is not built yet, so nothing is added.
  void ReloadFactoryRooms();
  // Replaces the rooms of this manager's source by copies of those of
  // `fromSource`. Outside no-undo mode it opens a transaction labelled
  // "Reload rooms" when none is open.
  void ReloadRooms(int fromSource);
  // The owner's current room's name; empty without an owner or when the
  // index names no room.
  void GetCurrentRoomName(Str* out);
  // The first room of that name, or -1.
  int FindRoom(const char* name);
  // The first room whose "panel_id" is `panel`, or -1.
  int FindRoomByPanel(int panel);
  // The rooms in the "Rooms" preset; 0 when there is none.
  int RoomCount();
  // Whether the source has a "Rooms" preset at all.
  bool HaveRooms();
  // Room i's settings as the room tabs show them; false (and a room with
  // no name, panel or icon) when there is no such room.
  struct Room {
    Str name, tooltip, viewconfig;
    int panel = -1, button = 0, icon = -1;
  };
  bool GetRoom(int index, Room* out);
  // Writes room `index`'s view layout name back in a preset change labelled
  // "Update a room"; false when there is no such room or it is locked.
  bool SetRoom(int index, const Room& room);
  // Makes room `index` the owner's current room. The rooms keep no panels
  // and layouts of their own yet, so only the index changes.
  void ChangeRoom(int index, int panelOnly);
  // A command of the room tab menu for tab `tab` (-1: none); sets the label
  // of a change it made. The tab commands are not built yet: nothing.
  void HandleTabCommand(int id, int tab);

  QilI* owner;
  int source;
  const char* label = "";

private:
  // The "Rooms" preset of a source, created only where the store allows.
  static WFPreset* RoomsOf(int source, int noCreate);
};

// The room a new scene opens in: the one named like the current room, else
// the first that shows the open control panel, else 0. Reloads the scene's
// rooms from the user's first.
int ChooseNewSceneRoom(QilI* scene);

// Copies preferences into the program's settings: so far the key types of
// new path keys.
void ApplyPreferences();
