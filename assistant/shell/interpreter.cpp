#include "assistant/shell/interpreter.h"

#include "assistant/engine/countedsema.h"
#include "assistant/engine/world.h"
#include "assistant/shell/hotstream.h"

void InterpreterThread(RCLWorld* world) {
  while (world->running) world->ProcessHot(world->eventQueue->TakeOneCommand());
  world->threadDone->Signal();
}
