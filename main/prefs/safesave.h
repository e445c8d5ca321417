// Keeping a file aside before it is replaced; the replacing itself is the
// base runtime's (core/base/replacing.h).
#pragma once

#include <cstddef>

#include "core/base/replacing.h"
#include "core/base/str.h"

// Renames an existing file to `path` + ".bad-YYYYMMDD-HHMMSS" (a counter is
// appended when that exists), so that it is kept, not deleted. 1 with the
// new name in `keptAs` when renamed; 0 when there was no file or the rename
// failed.
int KeepFileAside(const char* path, Str* keptAs);
// The same name, but a copy: the file itself stays where it is. 0 when it
// cannot be read or the copy cannot be written.
int KeepFileCopyAside(const char* path, Str* keptAs);

