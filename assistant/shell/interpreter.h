// The engine thread.
#pragma once

class RCLWorld;

// The engine thread's body: events go to the world one at a time while its
// running flag is set; then the world's done event is signalled.
void InterpreterThread(RCLWorld* world);
// Starts that body on a thread of its own, detached, with a stack sized for
// the engine's deepest evaluation.
void StartInterpreterThread(RCLWorld* world);
