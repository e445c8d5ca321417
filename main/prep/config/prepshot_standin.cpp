// Stand-in: see prepshot_standin.h.
#include "prep/config/prepshot_standin.h"

#include "scene/qili.h"

// Reports every key as absent and leaves the output untouched.
bool GetConfigValue(int, int, double*) { return false; }

void ApplyAutoTrackPreset(QilI*, ObjRef) {}
