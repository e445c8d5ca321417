/*
 * Forwards the point test through one installed function pointer, answering -2 while it is null.
 */
#include "script/rotopick.h"

namespace {
RotoObjectAtPointFn gHook = nullptr;
}  // namespace

void SetRotoObjectAtPointHook(RotoObjectAtPointFn fn) { gHook = fn; }

int AskRotoObjectAtPoint(QilI* scene, int shot, int frame, double u, double v) {
  return gHook ? gHook(scene, shot, frame, u, v) : -2;
}
