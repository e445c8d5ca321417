/*
 * Reports every import as failed and leaves all three arguments unread.
 */
#include "interchange/fbximport_standin.h"

int ImportFBXFile(QilI*, const char*, int*) { return 0; }
