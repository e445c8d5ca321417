/*
 * Empties the caller's list, whatever frame range or kinds are given.
 */
#include "tracker/trackercount_standin.h"

void GetTrackerCountColours(QilI*, int, int, const int*, Tab<int>* out) { out->SetCount(0); }
