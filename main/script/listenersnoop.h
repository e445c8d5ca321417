// Snooping: clients that asked for the notes of what the user does, and
// the assistant's window placement.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/win32.h"

struct ListenerClient;

// The note that hands a rules file's path (its text) to the assistant.
constexpr int kNoteRunRules = 43;

// Runs STARTSNOOPING .. PLEASEMOVEME; false for another code.
bool ListenerSnoopCommand(ListenerClient* c, int code);
// Queues a note to one client (at most kListenerMaxNotes: the oldest go).
void ListenerEnqueueNote(ListenerClient* c, int64_t value, HWND wnd, int kind, const std::string& text);
// Queues a note to every snooping client.
void ListenerBroadcastNote(int64_t value, HWND wnd, int kind, const std::string& text);
// A request of the client waits for a dialog: the verified snooping
// connections paired with it (its assistant's) get kNoteWaitingForDialog.
void ListenerNoteWaitingForDialog(ListenerClient* c);
// The same when a request of the client waits for another client's lock
// (kNoteWaitingForLock).
void ListenerNoteWaitingForLock(ListenerClient* c);
// The user's input is refused under `owner`'s lock: every verified snooping
// connection gets kNoteUserInputWaits, valued 1 where it is owner's own
// assistant's.
void ListenerNoteUserInputWaits(ListenerClient* owner);
// A closing connection leaves the snooping list; the verified snooping
// connections paired with it get the note that ends them.
void ListenerForgetClient(ListenerClient* c);
// The assistant's placement: four numbers and a window state (-1 unknown).
struct ParlunePlacement {
  int r[4] = {0, 0, 0, 0};
  int state = -1;
};
ParlunePlacement& TheParlunePlacement();
ParlunePlacement& TheParluneReturnPlacement();
// Asks the snooping assistants to show their chat window again, normal
// size, where it last was (a placement note, kind 15).
void ListenerShowParlune();

// The crash report's breadcrumb of a command's start ("start") and end
// ("done"), installed from above at start-up; notes made while a client
// snoops record one each.
using UIBreadcrumbHook = void (*)(const char* category, int id);
void SetUIBreadcrumbHook(UIBreadcrumbHook hook);
