// A copy into memory the client may take away: the client owns the shared
// area and may shrink it while a frame is written into it, and a store past
// the object's end raises SIGBUS. The copy runs under a handler that turns
// that fault into a refused frame instead of the helper's end.
#pragma once

// Runs copy(context) on this thread. False when a SIGBUS stopped it
// partway; the copy must then hold nothing to release (no locks, no objects
// with destructors). A SIGBUS outside a guarded copy, or on another thread,
// goes to the handler that was installed before (the crash layer's).
bool AdvCopyGuarded(void (*copy)(void* context), void* context);
