// Stand-ins for the services of the control panels that the preference
// defaults call, until the panels are built: the room manager's factory
// rooms and the copying of preferences into the process-wide settings.
#pragma once

class RoomMgr {
public:
  // Access to the "Rooms" preset of the source's "Current" (source 3 when
  // the index is negative); the label starts empty.
  RoomMgr(void* owner, int source);
  // Accepts the open store transaction under the label when it is not empty.
  ~RoomMgr();
  // Opens a transaction labelled "Reload rooms from factory" when none is
  // open; the factory set of rooms is not built yet, so nothing is added.
  void ReloadFactoryRooms();

  int source;
  const char* label = "";
};

// Copies preferences into the program's settings; nothing to copy yet.
void ApplyPreferences();
