// The script menus' translated titles: the "tamsel_titles" table registered
// for the translation file, and the lookup the catalogue's menus make.
#pragma once

#include "core/base/str.h"

struct StringTable;

extern StringTable TheTamselTitles;  // "tamsel_titles"

// With a tooltip language chosen and "Translate script names" on: the
// translation of the script keyed by its file base name, when the table's
// English text is this title. False (out untouched) otherwise.
bool TranslateScriptTitle(const char* baseName, const char* title, Str* out);
