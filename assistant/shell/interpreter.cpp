#include "assistant/shell/interpreter.h"

#include "assistant/engine/countedsema.h"
#include "assistant/engine/world.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/hotstream.h"

void InterpreterThread(RCLWorld* world) {
  // Start-up ran before the chat window held its list.
  for (int k = 0; k < world->startNotes.Count(); ++k) ShowMessage(world->startNotes.Text(k));
  world->startNotes.Clear();
  while (world->running) world->ProcessHot(world->eventQueue->TakeOneCommand());
  world->threadDone->Signal();
}
