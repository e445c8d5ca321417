// Stand-ins for the control panels and dialogs until it is built: each is the least the start-up needs.
#pragma once

#include "panels/prefcolors.h"
#include "platform/win32.h"

class QilI;

void RegisterSplashPopup();
void AdjustDialogOnOpen(HWND dialog, int templateId);

// A font setting: the text preference naming the face, the integer
// preference giving the size, a style (bit 0 bold, bit 1 italic) and a
// scale. Get answers the cached font, made again when those preferences
// change; the caller does not delete it.
struct PrefFont {
  int facePref;
  int sizePref;
  int style;
  double scale;
  static HFONT Get(const PrefFont& setting);
};
