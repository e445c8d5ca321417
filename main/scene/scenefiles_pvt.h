// Shared by the scene file code: the file references a scene holds, the
// file dialog it asks with, and small file tests.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;
class Scene;

// One kind of file reference: a text field of every row of a table (or, for
// table 0, of the scene settings).
struct SceneFileRef {
  int table;
  int field;
  const char* label;  // what the user is told the file is
  int output;         // 1: a file the program writes
  int flags;
};
enum : int {
  kRefNeedsSeparator = 1,  // only a text holding '/' or '\' is a path
  kRefTextureOutput = 2,   // output when the mesh's texture mode is set
  kRefDuzeRuzurPhase = 4,  // only in phases of that kind
  kRefExportLabel = 8,     // labelled by the exporter's name
};
// In the order the open sequence checks them (shot images come first among
// the shot fields and have their own handling of placeholders).
extern const SceneFileRef kSceneFileRefs[];
extern const int kSceneFileRefCount;

// Whether the reference applies to that row (texts of its type only).
bool RefApplies(Scene* scene, const SceneFileRef& ref, int row);

// A file that can be opened for reading.
bool FileReadable(const char* path);
// Text ends with `tail`, ignoring letter case.
bool EndsWithNoCase(const char* text, const char* tail);

// Runs the open or save dialog starting at *path; the choice in *path.
// `filter` is a Win32 filter list (pairs ended by an empty text).
bool RunSceneFileDialog(int save, HWND owner, const char* filter, const char* title, Str* path);
