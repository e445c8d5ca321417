// The filter lists of the scripts' file dialogs: pairs of a display name and
// a pattern, each ended by a NUL, the list ended by an empty pair.
#pragma once

#include <string>

// Appends the description with " Files" (nothing for an empty one) and a
// NUL, then the patterns and a NUL. Both empty end the list. The string
// grows as needed, so no list outruns its room.
void AppendFileFilter(const char* description, const char* patterns, std::string* filter);
