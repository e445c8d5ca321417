// The code-page map of the OpenGL views' bitmap font: which 8-bit glyph
// bytes stand for which Unicode characters. The built-in map is code page
// 1252; a user-interface language's font file set adds its own map file.
#pragma once

#include "script/text/utf8.h"

// Appends the entries of a map file to the font character map and sorts it by code
// point. Each line holds a hexadecimal code point, white space and the
// glyph bytes as hexadecimal digit pairs; zero bytes are dropped, lines
// without both fields or with an odd number of digits are passed over.
// False when the file cannot be read (the map is unchanged).
bool LoadUnicodeMap(const char* path);
// The font character map (core/base/utils.h) sorted by code point; count 0
// until a map file is loaded.
const Utf8TranslitEntry* UnicodeMap(int* count);
// The built-in code page 1252 map, sorted by code point.
const Utf8TranslitEntry* Builtin1252Map(int* count);
// Empties the global map (tests).
void ClearUnicodeMap();
