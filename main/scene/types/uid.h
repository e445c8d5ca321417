// Unique row ids (ruids) and time stamps. A ruid is the moment its row was
// made, in 100-ns ticks since 1601-01-01 UTC, strictly increasing within the
// process; rows are appended with fresh stamps, so every table's rows stay in
// ascending ruid order and are found by binary search (scene/ruid.h). The
// preset store stamps its presets the same way.
#pragma once

#include <cstdint>

// The ruid field of each table is named in scene/types/fields.h (UidF, and
// ScnF::UniqueId / ScnF::SaveStamp for the scene's own stamps).

// A new stamp, strictly greater than every stamp issued before in this
// process (also when called from several threads at once, or after the wall
// clock was set back). Never 0.
int64_t CurrentTimeStamp();
// The last stamp handed out in this process (0 before the first).
int64_t LastTimeStamp();

// An optional minus sign and the decimal digits at the start of `text`,
// stopping at the first other character; saturates at the 64-bit limits; 0
// without digits, for a lone minus sign or for null. 64 bits wide, for
// preset uids.
int64_t ParseDecimalInt(const char* text);
