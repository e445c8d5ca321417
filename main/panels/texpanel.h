// The Texture Control Panel (template 206): the texture settings of every
// selected mesh (file, orientation, extraction from the shot, resolution,
// filter, mode, depth, blocking, alpha creation, tilt limit), the texture
// runs, and the two texture display flags. Each change applies to all
// selected meshes as one undoable step. At most one, in the scene
// interface's slot; Window > Texture Panel toggles it. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
class Str;
struct ToolTipRow;

constexpr int kTexturePanelTemplate = 206;
constexpr int kTexturePanelMenu = 40348;  // the view state's window kind

enum : int {
  IDC_TEX_FILE = 2015,
  IDC_TEX_FLIP = 2017,
  IDC_TEX_CREATE = 2018,
  IDC_TEX_ENABLE = 2019,
  IDC_TEX_XRES = 2020,
  IDC_TEX_MODE = 2021,
  IDC_TEX_RUN = 2023,
  IDC_TEX_RUNALL = 2024,
  IDC_TEX_AUTORUN = 2025,
  IDC_TEX_BLOCKING = 2026,
  IDC_TEX_FILTER = 2027,
  IDC_TEX_DEPTH = 2028,
  IDC_TEX_CLEAR = 2029,
  IDC_TEX_OPTIONS = 2030,
  IDC_TEX_YRES = 2031,
  IDC_TEX_LOW = 2033,
  IDC_TEX_SHARPNESS = 2035,
  IDC_TEX_HIGH = 2037,
  IDC_TEX_ALPHAONLY = 2046,
  IDC_TEX_HIDESEL = 2047,
  IDC_TEX_TILT = 2061,
  IDC_TEX_GARBAGE = 2062,
  IDC_TEX_SAVE = 2073,
  IDC_TEX_LIT = 2254,
  IDC_TEX_SHADOW = 2256,
  IDC_TEX_SHOW = 2338,
};

// The scene interface's display flags the panel switches.
constexpr unsigned kViewTextureAlphaOnly = 1u << 18;
constexpr unsigned kViewHideMeshSelection = 1u << 19;

INT_PTR TexturePanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RefreshTexturePanel(QilI* scene, HWND window);
// One control's command (code: the control's notification code).
void TexturePanelCommand(QilI* scene, HWND window, int id, int code);
// A spinner's notification (WMU_SPINNERNOTIFY's wParam).
void TexturePanelSpinner(QilI* scene, HWND window, WPARAM wParam);
// Closes the panel when it is open, else opens it (owner: the main window).
void ToggleTexturePanel(QilI* scene);
// The panel's tooltip table ("texture").
const ToolTipRow* TexturePanelTips();
// Registers the tooltip tables of the texture panel and the vertex-cache
// dialog; a repeated call does nothing.
void RegisterTexturePanelTables();

// The texture run of the panel's "Run" (one mesh) and "Run All" (mesh -1):
// 1 when it ran to the end. Tests replace it.
struct TexturePanelHooks {
  int (*extract)(QilI* scene, HWND owner, int mesh);
};
TexturePanelHooks& TheTexturePanelHooks();

// Shared by the panel's files.
namespace texpanel {
int SelectedCount(QilI* scene);
int SelectedMesh(QilI* scene, int i);  // -1 for a row that is no mesh
bool HasTextureData(QilI* scene, int mesh);
bool Creates(QilI* scene, int mesh);
void FileName(QilI* scene, int mesh, Str* out);
}  // namespace texpanel
