// The spinner: the numeric entry control of every panel and dialog. It shows
// one number between "<" and ">" (or a plus over a minus when 19 pixels wide
// or less); a click on an arrow steps it, a drag across it changes it one
// step per 4 pixels (Shift ten times faster, Control twenty times slower), a
// click on the number opens an edit field in place that takes a number or an
// arithmetic expression, and a right click restores the default. It knows
// nothing of the scene: every change goes to the parent as
// WMU_SPINNERNOTIFY, and the parent writes the value inside an undo hold.
// Owners write the record's fields directly (invalidating the window
// themselves) and set the value with SpinnerSetValue. Main thread only.
#pragma once

#include <string>

#include "core/base/win32.h"

// To the parent, sent: wParam = control id | flags, lParam = the spinner.
constexpr UINT WMU_SPINNERNOTIFY = 1906;
// Posted to a spinner: open the edit field.
constexpr UINT WMU_SPINNEREDIT = 1907;
// Sent to a spinner: typing ended. wParam's high word is the end code
// (kSpinnerEnd...), lParam the edit field; with lParam 0, wParam points at a
// double taken as typed text.
constexpr UINT WMU_SPINNERENTER = 1908;
// To the parent, sent on a right click when idle: an answer of
// kSpinnerClickHandled means the parent did what the click asks.
constexpr UINT WMU_SPINNERRCLICK = 1909;
constexpr LRESULT kSpinnerClickHandled = 0xBEEF;
// Posted to a spinner once typing ended with Tab: the keyboard moves on from
// it to the next tab stop (wParam 0) or the previous one (wParam 1).
constexpr UINT WMU_SPINNERTAB = 1910;

// Flags of the notification's wParam, above the control id. A single-shot
// change (arrow click, typed value, reset) carries the first three at once.
constexpr WPARAM SPN_DRAGBEGIN = 0x10000, SPN_CHANGED = 0x20000, SPN_DRAGEND = 0x40000;
constexpr WPARAM SPN_DRAGCANCEL = 0x80000;
// A right click on a keyed value: the owner deletes the key or resets.
constexpr WPARAM SPN_DELETEKEYS = 0x100000, SPN_KEYCLICK = SPN_DELETEKEYS;
constexpr WPARAM SPN_ONESHOT = SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND;

// Kinds: how the value is shown and typed. Any other kind is a decimal.
constexpr int kSpinnerDecimal = 0;
constexpr int kSpinnerInteger = 1;  // rounded; owners set decimals 0
constexpr int kSpinnerFrame = 2;    // a frame index, shown plus the frame offset
constexpr int kSpinnerAngle = 4;    // radians, shown in degrees
constexpr int kSpinnerPercent = 5;  // a fraction, shown times 100

// End codes of typing.
enum SpinnerEnd { kSpinnerEndFocus, kSpinnerEndReturn, kSpinnerEndTab, kSpinnerEndBackTab, kSpinnerEndUp,
                  kSpinnerEndDown };

// Interaction states.
enum SpinnerPart { kSpinnerIdle, kSpinnerIncrement, kSpinnerDecrement, kSpinnerDragging, kSpinnerNumber };

struct Spinner {
  HWND window = nullptr;
  HWND parent = nullptr;  // receives every notification
  int large = 0;          // the large font and doubled marks; WM_SIZE clears it
  int part = kSpinnerIdle;
  int enabled = 1;
  int kind = 0;
  double value = 0;
  double minimum = 0;  // hard limits: values are clamped, the minimum winning
  double maximum = 1e10;
  double step = 1.0;
  double defaultValue = 0;  // restored by a right click
  // Values outside the soft range are drawn in the warning colours.
  double softMinimum = 0;
  double softMaximum = 1e10;
  int keyIndicator = 0;  // the value is a key of its channel at this frame
  int decimals = 3;
  int mixed = 0;  // no single value: a dash instead of a number
  std::string text;  // the number as last formatted
  int textWidth = 0;  // its pixel width at the last wide paint
  int redrawStamp = 0;  // the frame offset when the value was last set
  int lastX = 0, lastY = 0;      // the previous drag step
  int anchorX = 0, anchorY = 0;  // where the button went down
  double dragBase[3] = {};       // plain, Shift and Control drag references
  int dragTotal = 0;             // vertical minus horizontal travel
};

// The record of a spinner window, or null for any other window.
Spinner* SpinnerOf(HWND window);
// Clamps v (and rounds it for kinds 1 and 2) and, when it differs from the
// value or the frame offset changed since, stores it and redraws. A value
// that is not a number is never stored.
void SpinnerSetValue(Spinner* spinner, double value);
// Registers the window class "Spinner".
void RegisterSpinner();

// The number added to frame indexes where frames are shown (the active
// shot's first frame number).
int FrameUIOffset();
// The shown text of the value, as the kind shows it; also kept in `text`.
const std::string& SpinnerFormat(Spinner* spinner);
// The value in display units (the "@" of typed expressions).
double SpinnerDisplayValue(const Spinner& spinner);
// A typed number in display units back into the value's units.
double SpinnerFromDisplay(const Spinner& spinner, double shown);

// The alert of a typed text that is not a number; tests count it.
using SpinnerAlertFn = void (*)();
extern SpinnerAlertFn TheSpinnerAlert;

// The painting and the in-place editor, for the window procedure.
void PaintSpinner(Spinner* spinner, HDC dc);
HWND OpenSpinnerEditor(Spinner* spinner);
// A key on the focused spinner, as a spin button takes it: the arrows step
// the value (Up and Right up, Down and Left down), a digit, a minus or a
// point opens the editor with that character typed. False for other keys.
bool SpinnerKey(Spinner* spinner, WPARAM key);
void EnterSpinnerText(Spinner* spinner, WPARAM wParam, LPARAM lParam);
