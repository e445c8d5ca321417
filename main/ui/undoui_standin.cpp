#include "ui/undoui_standin.h"

#include "core/globals.h"

int UIEventNotes::posted = 0;
int UIEventNotes::lastKind = 0;

void UIEventNotes::Post(int, HWND, int kind) {
  posted++;
  lastKind = kind;
}
