/*
 * Passes shortcut queries on to installable function pointers, both null at first.
 */
#include "ui/shortcut_standin.h"

ShortcutLookupFn TheShortcutLookup = nullptr;

int GetShortcutText(int command, int context, Str* out) {
  // Emptied first, so without a lookup the caller's old text does not remain.
  out->Empty();
  return TheShortcutLookup ? TheShortcutLookup(command, context, out) : 0;
}

MenuAcceleratorsFn TheMenuAccelerators = nullptr;

void SetMenuAccelerators(QilI* scene, HMENU menu, int context, int fallback, int position) {
  if (TheMenuAccelerators) TheMenuAccelerators(scene, menu, context, fallback, position);
}
