#include "assistant/shell/interpreter.h"

#include <cerrno>

#include "assistant/engine/countedsema.h"
#include "assistant/engine/world.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/hotstream.h"
#include "core/base/threadstart.h"
#include "platform/kernel.h"

void InterpreterThread(RCLWorld* world) {
  // Start-up ran before the chat window held its list.
  for (int k = 0; k < world->startNotes.Count(); ++k) ShowMessage(world->startNotes.Text(k));
  world->startNotes.Clear();
  while (world->running) world->ProcessHot(world->eventQueue->TakeOneCommand());
  world->threadDone->Signal();
}

// Evaluation nests up to RCLWorld::kEvalDepthLimit levels, which a recorded
// procedure that runs itself reaches in about 1.5 MB of stack; the default
// a thread gets is the environment's (2 MB when the stack limit is
// unlimited, less where a user lowered it), so the engine's is its own.
constexpr unsigned kInterpreterStackBytes = 16u << 20;

void StartInterpreterThread(RCLWorld* world) {
  constexpr const char* kWhat = "the assistant's engine";
  // Under an address-space limit the default stack may still be had.
  if (StartThread(kWhat, [world] { InterpreterThread(world); }, nullptr, kInterpreterStackBytes) ||
      StartThread(kWhat, [world] { InterpreterThread(world); }))
    return;
  // No sentence will be understood: the chat says why, and the quit does
  // not wait for an engine that never ran.
  ShowMessage(ThreadRefusalText(kWhat, errno).c_str());
  world->threadDone->Signal();
}
