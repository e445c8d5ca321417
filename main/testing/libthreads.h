// The threads that libraries start for themselves on first need, started
// ahead: a test that then withholds threads (NoThreadsHere) finds them
// running, as a program that has been in use does, instead of a library
// aborting inside the test ("creating thread 'gdbus'") on one run in some.
#pragma once

// GLib's bus connection thread ("gdbus"), its task pool's first thread,
// the settings backend (dconf's worker),
// the accessibility bridge's first registration, and fontconfig and
// Pango's font list. Once per process; later calls return at once.
void StartLazyLibraryThreads();
