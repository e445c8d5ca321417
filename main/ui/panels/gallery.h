// A window showing every control of the program in its states, for looking
// at them until the main window's panels exist. Opened at start-up when the
// environment variable QUILLMERE_GALLERY is set.
#pragma once

#include "core/base/win32.h"

// One control of the gallery, at its client position in pixels.
struct GalleryItem {
  const char* className;
  const char* text;
  DWORD style;
  int id;
  int x, y, w, h;
};
extern const GalleryItem kGalleryItems[];
extern const int kGalleryItemCount;
constexpr int kGalleryWidth = 420, kGalleryHeight = 300;

// Registers the controls it shows and opens it; null when it cannot.
HWND OpenControlGallery(HWND owner);
