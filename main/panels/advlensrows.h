// The advanced lens panels of the lens models 2 to 12: one design built with
// different rows. Each panel shows, for the target camera, one row per lens
// parameter (its name, value at the current frame and solve mode), with
// pages where the rows do not fit, and rows for the rolling shutter and,
// on the anamorphic models, the anamorphic distance. Keeps no scene data of
// its own; only the page of each paged panel lasts for the process.
#pragma once

#include "core/base/win32.h"
#include "scene/objaxs.h"

class QilI;

// Control ids the panels share; row r has label, spinner and mode button
// at the first id plus r.
enum : int {
  IDC_ADVROW_LABEL = 2415,
  IDC_ADVROW_SPINNER = 2447,
  IDC_ADVROW_MODE = 2479,
  IDC_ADVROW_PAGE = 2511,  // the page buttons follow
  IDC_ADVROW_SETMOST = 2514,
  IDC_ADVROW_ADDKEYS = 2515,
  IDC_ADVROW_PREVKEY = 2516,
  IDC_ADVROW_NEXTKEY = 2517,
};

// A parameter row's spinner.
struct AdvLensRowSpin {
  int kind;
  double lo, hi;
  double reset;
  int decimals;
};

// What sets a panel apart.
struct AdvLensMember {
  int templateId;
  const char* title;         // null: the template's
  int types[4];              // the lens models it serves; 0 ends
  int paramCount;
  int pageCount;             // 1: every parameter on one page
  bool anamorphic;           // has the anamorphic distance row
  AdvLensRowSpin (*spin)(int param);
  int* page;                 // the current page, for the process
};

INT_PTR AdvLensRowsProc(const AdvLensMember& member, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Keys every "Animate at keys" parameter of the camera at `frame` with its
// value there; with `all`, at every frame from `frame` to the shot's end in
// the playback direction that has a key on any parameter.
void AddKeysOnAtKeysParams(QilI* scene, ObjRef camera, int frame, bool all);

// The fisheye panel's title for a lens model.
const char* FisheyePanelTitle(int model);
