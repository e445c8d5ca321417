// What the mesh panels (the vertex-cache dialog, the texture panel) ask of
// the desktop: a file chosen in a dialog, and a file or folder opened with
// its default application. Tests replace them so that nothing opens.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"

struct MeshPanelHooks {
  // As RunFileDialogStr: the chosen path in *path, null when cancelled.
  const char* (*chooseFile)(int save, Str* path, int size, const char* filter, const char* title, HWND owner,
                            int folderKind);
  // As ShellExecute.
  intptr_t (*shellOpen)(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* folder, int show);
};
MeshPanelHooks& TheMeshPanelHooks();
