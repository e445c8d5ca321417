// Stand-in: see trackersort_standin.h.
#include "tracker/trackersort_standin.h"

void SortTrackersForDisplay(QilI*, Tab<int>*, int) {}
