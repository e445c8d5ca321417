// Work served from inside the modal loops, for a party whose own loop lies
// under them.
#pragma once

// Has every modal loop (a dialog's, an alert's, a chooser's) run
// `serve(data)` whenever `due(data)` answers true, until it is called again
// with null functions: for a party holding the program whose own loop lies
// under a modal one that its work or the main loop's brought up (a client's
// lock), so that party is still answered while that window is up. `serve`
// is not run again from inside itself. Main thread only; one at a time.
void ServeInsideModalLoops(bool (*due)(void*), void (*serve)(void*), void* data);
