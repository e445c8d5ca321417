/*
 * Sets the report to an empty string, discarding any text it held.
 */
#include "tracker/cleanup_standin.h"

void CleanUpTrackers(QilI*, Str* report) { report->Set(""); }
