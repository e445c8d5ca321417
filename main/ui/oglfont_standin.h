// Stand-in for the OpenGL bitmap font until it is built: it records the
// translation file whose glyph pictures ("_1x.bmp", "_2x.bmp") and code-page
// map ("_map.txt") it is to load.
#pragma once

#include "core/str.h"

class OGLFont {
public:
  // The path of the language's translation file; the font files are named
  // by it without its extension.
  static void SetLanguageFile(const char* path);
  static const Str& LanguageFile();
};
