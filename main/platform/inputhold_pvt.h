// The user's input while a party holds the program (HoldUserInput): which
// windows it holds, shared by the event handler and the accessibility
// bridge, so a reader's press and the pointer follow one rule.
#pragma once

#include <gtk/gtk.h>

// Modal loops running now, nested ones counted each.
int ModalDepth();
// Whether a party holding the program (HoldUserInput) holds the input of
// the widget's top-level window: every window but the menu strip and the
// strip's own menus (a context menu or a drop-down list opened before the
// hold is held with its window), and of the strip's items those a modal
// loop greys (MenuItemHeld), while no modal loop runs above the hold; one
// that does (an alert the holder's work brought up) takes the input as it
// would without the hold: its own windows, and nothing behind it. A null
// widget is held as the windows are.
bool HeldByHolder(GtkWidget* widget);
// A reader's action on the widget (a press, an edit, a choice, the focus)
// under the holder: true when it is refused, as the pointer's and the
// keys' input there is, with the display's beep and the holder told as at
// the hold's first input; false where the widget takes input.
bool RefusedUnderHold(GtkWidget* widget);
