// The model libraries' words for what a save that landed could not keep:
// their log, which the program's logger shows.
#include <string>

#include "core/base/replacing.h"
#include "ml/nerova/mllog.h"

void SaySaveNote(const std::string& text) { g_logWarning(text); }
