// The tooltips of a script dialog's controls: a row whose key has a
// translation of the same original text shows the translation with the
// script's own text as the extra line; any other row shows its text.
#include <cstring>

#include "platform/window.h"
#include "script/dialogs/dialogpresets.h"
#include "script/dialogthing.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"

void GiveScriptDialogTooltips(DialogObjectThing* d) {
  if (!d || !d->window) return;
  for (int i = 0; i < d->tooltips.Count(); ++i) {
    const DialogTooltip& row = *d->tooltips[i];
    HWND control = GetDlgItem(d->window, row.controlId);
    if (!control) continue;
    Str translated, english;
    const char* key = i < d->tooltipKeys.Count() ? d->tooltipKeys[i]->Text() : nullptr;
    if (key && LookupTranslation(nullptr, key, &translated, &english) && english == row.text.Text())
      SetWindowToolTip(control, translated, row.text);
    else
      SetWindowToolTip(control, row.text, nullptr);
  }
}
