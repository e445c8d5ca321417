// Relocating the files a scene refers to when they are not where the scene
// says: a moved project, the scene's own folder or its sub-folders, or the
// place the user last pointed at; otherwise the user is asked.
#pragma once

#include "core/base/str.h"

class QilI;

// Checks the text at scene path (table, row, field; field -1 for a
// two-level path) and relocates it when it names a missing file. `output`
// is non-zero for files the program writes. Backslashes become slashes
// whatever happens. The counters count replaced and still missing paths.
void RelocateMissingFile(QilI* scene, int output, int* replaced, int* missing, const char* label,
                         int table, int row, int field);
// Forgets the answers of one opening.
void ClearRelocationState();

// Looks for `name` in `folder` and its sub-folders (not following symbolic
// links, not into folders whose names begin with '.', at most
// kMaxTreeDepth levels down); the full path in *result.
constexpr int kMaxTreeDepth = 16;
bool FindFileInTree(const char* folder, const char* name, Str* result);
