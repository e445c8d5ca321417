// The vertex-cache dialog (template 264): the single selected mesh's
// vertex-cache file, whether the file is Z-up or Y-up, and the frame offset
// that slides the cache in time. Clear and the axis buttons act on every
// selected mesh. At most one, in the scene interface's slot; the XYZ
// panel's "Vtx Cache" button and Window > Vertex Cache Control Panel toggle
// it. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
struct ToolTipRow;

constexpr int kVertexCacheTemplate = 264;

enum : int {
  IDC_VTXC_FILE = 2520,
  IDC_VTXC_CLEAR = 2521,
  IDC_VTXC_SHOW = 2522,
  IDC_VTXC_ZUP = 2523,
  IDC_VTXC_YUP = 2524,
  IDC_VTXC_OFFSET = 2526,
};

INT_PTR VertexCacheDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads the controls from the single selected mesh; with none or several
// every control is disabled. Nothing for a null window.
void RefreshVertexCacheDialog(QilI* scene, HWND window);
// Closes the dialog when it is open, else opens it (owner: the main window).
void ToggleVertexCacheDialog(QilI* scene);
// The dialog's tooltip table ("vtxcache").
const ToolTipRow* VertexCacheTips();

// The offset that lines a cache's first frame up with the active shot: the
// cache's first frame, less the shot's start frame when the shot's frame
// count (doubled when interlaced) differs from the cache's and the play
// range holds the whole cache; 0 for a file that does not load.
int VertexCacheStartOffset(QilI* scene, const char* path);
// The axis mode a newly chosen file gets: the preference when it is 0 or
// more; otherwise 0 (Z-up) for ".pc2" in any letter case, 1 for the rest.
int VertexCacheAxisModeFor(const char* path, int preference);
