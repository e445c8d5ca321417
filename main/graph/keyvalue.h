// The "Set Key Value(s)" dialog (template 181) and its helpers.
#pragma once

#include "core/base/str.h"
#include "graph/keylist.h"
#include "core/base/win32.h"

class Gredit;
class QilI;

constexpr int kKeyValueDialog = 181;
constexpr int kKeyValueWindowKind = 40254;  // its view state's kind
constexpr int kKeyValueSpinner = 1760;
constexpr UINT kKeyValueSpinnerMsg = 1906;  // the spinner's notification

// Built by the caller, which owns it and its copy of the key list.
struct KeyValueParams {
  QilI* scene = nullptr;
  Gredit* editor = nullptr;
  double value = 0;
  double low = 0, high = 1;
  Str title;
  KeyRecordList list;
  int shift = 0;  // 0 every key becomes the value, 1 every key moves by the difference
};

// Writes the value into the listed keys (set or shift by the difference to
// the first key's value); the value becomes the first key's as stored.
void ApplyKeyValue(KeyValueParams* params);
INT_PTR KeyValueDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The nine digit texts, 10 000s to 0.0001s: the units and four decimals
// always, the digits above 10 when the value has them, and "-" just left
// of the most significant digit of a negative value.
void KeyValueDigitTexts(double v, char out[9]);
// A digit button of place 10^place: a left click adds sign x 10^place, a
// right click rounds to the nearest multiple of 10^(place + 1).
double KeyValueDigitStep(double v, int place, int sign, bool right);
// The spinner's step: a thousandth of the range, or 0.005 of the active
// object's world size for a range of 100 000 000 or more.
double KeyValueStep(QilI* db, double low, double high);
// The graph editor dialogs' background and control colours (preferences
// 88 and 89); false for any other message.
bool DialogColours(HWND dialog, UINT msg, WPARAM wParam, INT_PTR* result);
