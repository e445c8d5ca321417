// The model libraries' words for a thread that could not start: their log,
// which the program's logger shows.
#include <string>

#include "core/base/threadstart.h"
#include "ml/nerova/mllog.h"

void SayThreadRefused(const std::string& text) { g_logException(text); }
