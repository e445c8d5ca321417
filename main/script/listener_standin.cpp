// The command listener's dispatcher stand-in: see the header.
#include "script/listener_standin.h"

#include "scene/qili.h"
#include "ui/viewrefresh.h"

// Changes the scene's view flags by the client's bits, answers through the client's own fields,
// and refreshes the views last.
void ListenerDispatchCommand(ListenerClient* client, QilI* scene, int code) {
  if (!client || !scene) return;
  switch (code) {
    case kListenerSetViewFlags: scene->viewFlags |= client->bits; break;
    case kListenerClearViewFlags: scene->viewFlags &= ~client->bits; break;
    default:
      // An unknown code still gets the current flags, but returns before the refresh.
      client->status = -1;
      client->reply = scene->viewFlags;
      return;
  }
  client->status = 1;
  client->reply = scene->viewFlags;
  UpdateAllViews(scene, 0);
}
