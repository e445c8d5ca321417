// Snooping: a second link to the main program, on a thread of its own,
// that turns the main program's notes of what the user does into events of
// the engine's queue.
#pragma once

#include <mutex>
#include <string>

class QilFace;

// The process's one lock between sessions and their snooping links: a
// session's snoopLink and generation, and a link's owner. Made on first
// use, never destroyed.
std::recursive_mutex& SnoopMutex();

// The thread body; `start` is its start-up record (SnoopThreadArgs, owned
// by the thread from then on).
void SnoopingThread(void* start);

// The session's side of its end: the thread is cut off (its link's owner
// cleared, its socket shut down) and never registers afterwards.
void EndSnooping(QilFace* face);

// What the chat says when a request waits for a dialog of the main
// program (the main program holds it until the dialog ends).
constexpr const char* kWaitingForDialogText = "Waiting for the dialog in Quillmere to close.";
// ... and when it waits for another program's lock on Quillmere, which
// lasts until that program lets go or its connection ends.
constexpr const char* kWaitingForLockText =
    "Waiting for another program working in Quillmere; Parlune goes on once it lets go.";
// ... and when the user's input to Quillmere is refused under a program's lock:
// this assistant's own (`own`) or another program's.
const char* UserInputWaitsText(bool own);

// How one note is queued: the event's kind, name, text and whether it
// replaces an older one; kind 0 means the note is not queued.
struct SnoopEvent {
  int kind = 0;
  const char* name = nullptr;
  const char* text = nullptr;
  bool coalesce = false;
};
SnoopEvent ConvertNote(int value, const char* window, int kind, const char* text);
