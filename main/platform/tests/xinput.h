// Real input through the X server's XTest extension, for window tests.
// Kept apart from the tests: the X headers' macros clash with the test
// framework's names. Each answers false when the server lacks XTest.
#pragma once

#include "core/base/win32.h"

// Gives the top-level window of `hwnd` the keyboard focus (there is no
// window manager to give it), then presses and releases the key with this
// keysym, with Control held when `control` is set.
bool FakeKey(HWND hwnd, unsigned long keysym, bool control = false);
// The same for a plain GTK top-level window (a GtkWidget).
bool FakeKeyToGtkWindow(void* window, unsigned long keysym, bool control = false);
// Sets the display's keyboard layout as a user's `setxkbmap LAYOUT` does
// (the tool given 20 seconds), then serves the main loop until this
// client's keymap and GDK's both put the key of keysym `probe` where the
// layout has it, at most 10 seconds. False when the tool or the wait fails.
bool UseKeyboardLayout(const char* layout, unsigned long probe);
// A left click at a screen point.
bool FakeClickAt(int x, int y);
// Moves the pointer to a screen point; presses or releases a button (1
// left, 2 middle, 3 right) where it is.
bool FakeMotionTo(int x, int y);
bool FakeButton(int button, bool down);

// Keysyms the key-state tests use (X11's XK_Alt_L and XK_Shift_L).
constexpr unsigned long kKeysymAltL = 0xffe9, kKeysymShiftL = 0xffe1;
// Keysyms of letters are their lower-case ASCII codes ('z' is 0x7a).
// Only presses or only releases the key, for whichever window has the focus.
bool FakeKeyTransition(unsigned long keysym, bool down);

// A second X client whose own window takes the keyboard focus, as another
// program would; null without a server. GiveFocusBack hands the focus to
// the top-level window of `hwnd`.
struct OtherClient;
OtherClient* OpenClientTakingFocus();
void GiveFocusBack(OtherClient* other, HWND hwnd);
void CloseClient(OtherClient* other);

// Counts the display's beeps (the keyboard extension's bell notices) from
// its start on, on a connection of its own; null without a server or the
// extension.
struct BellWatch;
BellWatch* WatchBells();
// The beeps rung since the watch began, the program's requests made so far
// included (a round trip to the server comes first). Main thread.
int BellsRung(BellWatch* watch);
void EndBellWatch(BellWatch* watch);
