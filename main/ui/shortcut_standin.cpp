#include "ui/shortcut_standin.h"

ShortcutLookupFn TheShortcutLookup = nullptr;

int GetShortcutText(int command, int context, Str* out) {
  out->Empty();
  return TheShortcutLookup ? TheShortcutLookup(command, context, out) : 0;
}

void SetMenuAccelerators(QilI*, HMENU, int, int, int) {}
