// Stand-in for the command listener's dispatcher until the listener is
// built. A client's command reaches the main thread as WMU_LISTENERCOMMAND
// with its code; of the listener's commands only the view-flag ones exist
// yet: they set or clear bits of the scene interface's ViewFlags word
// (Double Buffer among them, which no menu command toggles on this
// platform) and refresh the views.
#pragma once

#include <cstdint>

class QilI;

// The command a client waits on, and its answer.
struct ListenerClient {
  uint32_t bits = 0;   // the ViewFlags bits the command names
  uint32_t reply = 0;  // the ViewFlags word after the command
  int status = 0;      // 1 done, -1 a command this listener does not know
};

enum ListenerCommandCode : int {
  kListenerSetViewFlags = 1,
  kListenerClearViewFlags = 2,
};

// Runs the client's command `code` on the main thread; a null client or
// scene does nothing.
void ListenerDispatchCommand(ListenerClient* client, QilI* scene, int code);
