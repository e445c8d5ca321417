// The filter lists of the scripts' file dialogs: pairs of a display name and
// a pattern, each ended by a NUL, the list ended by an empty pair.
#pragma once

#include <string>

// Appends the description with " Files" (nothing for an empty one) and a
// NUL, then the patterns and a NUL. Both empty end the list. The string
// grows as needed, so no list outruns its room.
void AppendFileFilter(const char* description, const char* patterns, std::string* filter);

// The filter of a script's file dialog from its title and extensions text:
// no blank gives one entry named for the title (none for an empty text);
// blank-separated words give one entry of all their patterns joined by ";"
// when opening, one entry per word, named for it, when saving. Each
// pattern is "*" and the word, with a dot between unless the word begins
// with one. The list is ended.
std::string ScriptFileFilter(const char* title, const char* extensions, bool save);
