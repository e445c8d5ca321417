// The prep-set configuration dialog (template 234): a set's name, its
// description and the parameter groups it affects, for a new set or one
// being renamed or altered.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

constexpr int kPrepSetConfigDialog = 234;

// On the caller's stack; the dialog writes name, description and groups on OK.
struct PrepConfigParams {
  QilI* scene = nullptr;
  int32_t shot = -1;
  Str name;
  Str description;
  int32_t groups = -1;
  int32_t row = -1;  // the edited set, -1 for a new one
  HWND tooltips = nullptr;
};

// DialogBoxParam returns 1 for OK and 2 for Cancel.
INT_PTR PrepSetConfigProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
