// What every tab of the preprocessor window shares: the link to the window's
// PrepUI, the messages all tabs answer alike, the two frames a tab reads at
// (W the window's frame, F the channel frame, halved on interlaced shots),
// spinner set-up and display, and right-click key deletion under undo.
#pragma once

#include <functional>

#include "core/base/str.h"
#include "core/base/win32.h"

class PrepUI;

// A spinner's kind, range, step, default and decimals; a soft range with
// softMinimum >= softMaximum is the range itself. Angle spinners take
// radians here.
struct PrepSpinnerSpec {
  int id;
  int kind;
  double minimum, maximum, step, defaultValue;
  int decimals = 3;
  double softMinimum = 0, softMaximum = 0;
};
constexpr int kPlainSpinner = 0, kIntegerSpinner = 1;
constexpr double kPrepDegree = 3.14159265358979323846 / 180;

// One tab: its note number (the template's, or the parameter tabs' shared
// one), what it sets up on opening and reads on refresh, and the spinner
// notifications it handles itself (true when handled; false passes the
// notification to the window's spinner-change handler). Code 16 never goes
// to the window: a tab that does not handle it drops it.
struct PrepTabDef {
  int note;
  void (*init)(PrepUI* ui, HWND tab);
  void (*refresh)(PrepUI* ui, HWND tab);
  bool (*spinner)(PrepUI* ui, HWND tab, int id, int code);
};

INT_PTR RunPrepTab(const PrepTabDef& def, HWND tab, UINT msg, WPARAM wParam, LPARAM lParam);
PrepUI* PrepOfTab(HWND tab);

// W: the frame spinner's value rounded, ties to even. F: W, halved (the
// remainder dropped) when the shot's interlace mode is 1 or 2.
int TabWholeFrame(PrepUI* ui);
int TabChannelFrame(PrepUI* ui);
// The deletion mode of the event being handled: 8 with Ctrl, plus 4 with
// Shift (the channels let 8 win).
int TabDeleteMode();

void SetUpSpinner(HWND tab, const PrepSpinnerSpec& spec);
void SetUpSpinners(HWND tab, const PrepSpinnerSpec* specs, int count);
// Clamps (rounding integer spinners) and shows the value with the key
// indicator; redraws only what changed.
void ShowSpinner(HWND tab, int id, double value, bool key);
double SpinnerDefault(HWND tab, int id);

// Deletes keys as one undo step named `name` (erase gets the deletion mode),
// then refreshes the window the way every change without a live value does.
void DeleteTabKeys(PrepUI* ui, const char* name, const std::function<void(int mode)>& erase);
// A right click on a keyed spinner at frame 0 of the ROI and Color tabs: the
// default is keyed there instead, as if the user had set it.
void KeyTabDefault(PrepUI* ui, HWND tab, int id);
// The after-change update: prep-set list (refreshing the tab and the curve
// pane), the view, the curve pane, the other windows.
void RefreshAfterTabChange(PrepUI* ui, int liveValue);

// A spinner showing one keyed channel of the shot.
struct PrepChannelSpinner {
  PrepSpinnerSpec spec;
  int field;
  bool whole;             // read, keyed and deleted at W, else at F
  const char* deleteName;  // the undo name of a right-click deletion
};
void ShowChannelSpinners(PrepUI* ui, HWND tab, const PrepChannelSpinner* rows, int count);
const PrepChannelSpinner* FindChannelSpinner(const PrepChannelSpinner* rows, int count, int id);
// Deletes the keys of the row's channel at its frame. The blur family keeps
// an emptied channel empty; every other channel gets its default back at 0.
void DeleteChannelSpinnerKeys(PrepUI* ui, const PrepChannelSpinner& row);

// Drop-down, check box, radio and button helpers of the tabs.
void FillChoices(HWND tab, int id, const char* const* items, int count);
void SelectChoice(HWND tab, int id, int item);
void SetChecked(HWND tab, int id, bool on);
void SetHighlighted(HWND tab, int id, bool on);
// A control's rectangle in its dialog's client coordinates (empty without
// the control).
RECT DlgItemRect(HWND dlg, int id);
// Shows or hides a control when its own visibility differs (whether its
// dialog is shown yet does not matter).
void ShowItemIf(HWND dlg, int id, bool show);
// Enables or disables the control, redrawing it only when its state changes.
void SetEnabled(HWND tab, int id, bool on);
// A map or preset file's name without its folder: after the last "\" when
// there is one, else after the last "/".
const char* FileNameOnly(const char* path);
// A drop-down of `none`, then `count` named files by their file names; the
// last whose full name is `current` (non-empty) is selected, else item 0.
// The selected item.
int FillFileChoices(HWND tab, int id, const char* none, const char* current, int count,
                    const std::function<void(int i, Str& name)>& nameOf);
