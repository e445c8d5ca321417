// Saving files without ever writing in place, and keeping a file aside
// before it is replaced.
#pragma once

#include <cstddef>

#include "core/str.h"

// Writes `text` to a temporary file beside `path`, flushes it to the disk and
// renames it over `path`, so a crash or a full disk leaves the old file
// whole. 0 with "Couldn't open output file." when the temporary file cannot
// be made, "Error writing file contents." when writing, flushing or the
// rename fails (the temporary file is removed); 1 on success.
int SaveFileReplacing(const char* path, const char* text, size_t length, Str* error);

// Renames an existing file to `path` + ".bad-YYYYMMDD-HHMMSS" (a counter is
// appended when that exists), so that it is kept, not deleted. 1 with the
// new name in `keptAs` when renamed; 0 when there was no file or the rename
// failed.
int KeepFileAside(const char* path, Str* keptAs);
// The same name, but a copy: the file itself stays where it is. 0 when it
// cannot be read or the copy cannot be written.
int KeepFileCopyAside(const char* path, Str* keptAs);

// Removes the temporary files that SaveFileReplacing left beside `path` when
// it was killed mid-save; returns how many went.
int RemoveLeftoverTemps(const char* path);
