// The modal dialog "Align Mesh and Trackers Using Links": whether the mesh
// goes to its trackers or the world to the mesh, and the scaling and
// tracker-lock choices of AlignMeshViaLinks (mesh/meshalign.h).
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int IDD_ALIGNLINKS = 207;
constexpr int IDC_ALIGN_TO_TRACKERS = 2048;
constexpr int IDC_ALIGN_WORLD_TO_MESH = 2049;
constexpr int IDC_ALIGN_UNIFORM = 2050;
constexpr int IDC_ALIGN_AXES = 2051;
constexpr int IDC_ALIGN_STORE_LOCKS = 2052;

// The options made consistent: per-axis scaling needs uniform scaling and
// the mesh moving; it brings uniform scaling with it.
int NormalizeAlignOptions(int options);

// Runs the dialog over *options (the caller's word, kept between runs):
// 1 for OK; 0 for Cancel or close, which put *options back as it was.
int RunAlignViaLinksDialog(QilI* scene, HWND parent, int* options);

// Its dialog procedure; the parameter is the dialog's state.
INT_PTR AlignViaLinksDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Normalises the options and shows them; per-axis scaling is enabled only
// while it can be checked (uniform scaling on, the mesh moving).
void UpdateAlignViaLinksDialog(HWND dialog);
