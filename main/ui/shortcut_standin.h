// Stand-ins for the keyboard shortcut tables until they are built: the keys
// bound to a command, for tooltips and menus.
#pragma once

#include "core/str.h"
#include "platform/win32.h"

class QilI;

// The key bound to a command in a key context into *out; 0 when none. There
// is no key table yet: the answer comes from TheShortcutLookup when one is
// installed (tests), else none.
int GetShortcutText(int command, int context, Str* out);
using ShortcutLookupFn = int (*)(int command, int context, Str* out);
extern ShortcutLookupFn TheShortcutLookup;
// Shows the keys of a key context (else of the fallback context) on a
// menu's items (position -1: all, submenus included), through the key map
// that start-up installs; nothing before.
void SetMenuAccelerators(QilI* scene, HMENU menu, int context, int fallback, int position);
using MenuAcceleratorsFn = void (*)(QilI* scene, HMENU menu, int context, int fallback, int position);
extern MenuAcceleratorsFn TheMenuAccelerators;
