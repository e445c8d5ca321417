// Names as they are shown to the user: a file name can hold characters that
// turn the text round (U+202E) or show nothing (U+200B), so that
// "holiday\u202Egnp.qmf" reads as a picture and "sc\u200Bene.qmf" as another
// scene. Shown names spell those characters out.
#pragma once

#include <string>

// True for a bidirectional control, an invisible or zero-width character, or
// a C0/C1 control: a code point that shows nothing of its own on screen.
bool IsHiddenCodePoint(int cp);

// `text` with every hidden code point written "<U+202E>"; everything else,
// invalid bytes included, is kept as it is. Only for showing: a name is
// stored, compared and opened by its own bytes.
std::string ShownName(const char* text);
