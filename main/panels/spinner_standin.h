// Stand-in for the spinner control until the control panels are built: a
// number between "<" and ">" that an arrow click steps and a right click
// resets, telling its parent with the spinner notification as the real one
// does. No dragging and no typing.
#pragma once

#include "platform/win32.h"

constexpr UINT WMU_SPINNERNOTIFY = 1906;
// Flags of the notification's wParam, above the control id.
constexpr WPARAM SPN_DRAGBEGIN = 0x10000, SPN_CHANGED = 0x20000, SPN_DRAGEND = 0x40000;
constexpr WPARAM SPN_DRAGCANCEL = 0x80000, SPN_DELETEKEYS = 0x100000;

// Kind of a spinner whose value is an angle in radians, shown in degrees.
constexpr int kSpinnerAngle = 6;

struct Spinner {
  HWND window = nullptr;
  HWND parent = nullptr;
  int kind = 0;  // the spinner type; 1 integer and 2 frame: values rounded
  double value = 0;
  double minimum = 0;
  double maximum = 1e10;
  // Values outside the soft range are drawn in the warning colours.
  double softMinimum = 0;
  double softMaximum = 1e10;
  double step = 1.0;
  double defaultValue = 0;
  int decimals = 3;
  int keyIndicator = 0;  // the value has a key at the current frame
  int mixed = 0;         // the selection disagrees: the value is not shown
  int redrawStamp = 0;   // the translation generation the value was drawn with
};

// The record of a spinner window, or null for any other window.
Spinner* SpinnerOf(HWND window);
// Clamps (and for kinds 1 and 2 rounds) the value, stores it and redraws.
void SpinnerSetValue(Spinner* spinner, double value);
// Registers the window class "Spinner".
void RegisterSpinner();
