// The "Approximate Keys" dialog (template 182): a live result of the key
// approximation while its two values change, kept on OK as one undo step.
#pragma once

#include "core/base/win32.h"

class Gredit;

constexpr int kApproxDialog = 182;
constexpr int kApproxWindowKind = 40288;  // its view state's kind
constexpr int kApproxMaxKeys = 1792, kApproxErrorLimit = 1794, kApproxReport = 1795;

// Opens the dialog over the editor's selected keys.
void ApproximateKeysDialog(Gredit* editor);
INT_PTR ApproximateKeysDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The values of this run, 0 before the first save (tests reset them).
struct ApproxLastValues {
  int maxKeys = 0;
  double errorLimit = 0;
};
ApproxLastValues& ApproxLast();
