/*
 * Runs the modal dialog that edits a movie output's quality, bit rate, codec and colour space. The
 * output travels through DialogBoxParam to WM_INITDIALOG, which keeps it in the window's user data
 * for the later handlers and fills the controls from its settings. Nothing is written back until
 * OK, when all controls are read just before the dialog ends. The result is 1 for OK, 2 for Cancel
 * or a null output, and 0 for a close message.
 */
#include "panels/moviesettings.h"

#include <cmath>

#include "core/base/globals.h"
#include "image/qtmovieout.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "ui/uieventnotes.h"

namespace {

// The list index is the stored colour space plus one: "None" is -1 and "R.709" is 0. Reordering
// the names changes what saved settings mean.
const char* const kColourNames[] = {"None",  "R.709",          "R.2020",       "ST2084 (PQ)",
                                    "HLG10", "SD NTSC 525/60", "SD PAL 625/50"};
constexpr int kColourCount = sizeof kColourNames / sizeof kColourNames[0];

QTMovieOutput* OutputOf(HWND dlg) { return reinterpret_cast<QTMovieOutput*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

const QTCodecRow* SelectedCodec(HWND dlg) {
  QTMovieOutput* out = OutputOf(dlg);
  int count = 0;
  // The combo box rows follow this list's order, so the selection is valid as an index only while
  // IsMP4 gives the same answer as when the dialog was filled.
  const QTCodecRow* rows = QTCodecList(out->IsMP4(), &count);
  int sel = static_cast<int>(SendDlgItemMessage(dlg, kMovieCodecList, CB_GETCURSEL, 0, 0));
  // Without a selection the message returns -1 and the first row is used, so the list must not be
  // empty.
  return sel >= 0 && sel < count ? &rows[sel] : &rows[0];
}

// Each spinner only for the codecs that use it.
void EnableSpinners(HWND dlg) {
  const QTCodecRow* row = SelectedCodec(dlg);
  EnableWindow(GetDlgItem(dlg, kMovieQuality), row->spinner == 1);
  EnableWindow(GetDlgItem(dlg, kMovieBitRate), row->spinner == 2);
}

void SetUpSpinner(HWND dlg, int id, double maximum, double step, double defaultValue, double value) {
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  if (!s) return;
  s->kind = 1;
  s->decimals = 0;
  s->minimum = 0;
  s->maximum = maximum;
  s->step = step;
  s->defaultValue = defaultValue;
  SpinnerSetValue(s, value);
}

double SpinnerValue(HWND dlg, int id) {
  Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
  return s ? s->value : 0;
}

void Open(HWND dlg, QTMovieOutput* out) {
  // Must come first: EnableSpinners below finds the output through the user data.
  SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(out));
  AdjustDialogOnOpen(dlg, kMovieSettingsDialog);
  const QTMovieSettings& s = out->Settings();
  SetUpSpinner(dlg, kMovieQuality, 100, 1, 85, s.quality);
  SetUpSpinner(dlg, kMovieBitRate, 100000, 100, 16000, s.bitRate);
  int count = 0;
  const QTCodecRow* rows = QTCodecList(out->IsMP4(), &count);
  int selected = 0;
  for (int i = 0; i < count; ++i) {
    SendDlgItemMessage(dlg, kMovieCodecList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rows[i].shownName));
    // A stored codec that is not in this list leaves the first row selected.
    if (s.codec == rows[i].codecId && selected == 0) selected = i;
  }
  SendDlgItemMessage(dlg, kMovieCodecList, CB_SETCURSEL, selected, 0);
  for (const char* name : kColourNames)
    SendDlgItemMessage(dlg, kMovieColourList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  int colour = s.colourSpace + 1;
  // A stored value of 5 selects row 6, the last one; 9 would give 10 and falls back to "None".
  if (colour < 0 || colour >= kColourCount) colour = 0;
  SendDlgItemMessage(dlg, kMovieColourList, CB_SETCURSEL, colour, 0);
  // Setting the selection from code sends no CBN_SELCHANGE, so the spinners are enabled here
  // explicitly.
  EnableSpinners(dlg);
  UIEventNotes::Post(kMovieSettingsDialog, dlg, 4);
}

void Accept(HWND dlg) {
  QTMovieOutput* out = OutputOf(dlg);
  QTMovieSettings& s = out->MutableSettings();
  s.quality = static_cast<int>(std::lround(SpinnerValue(dlg, kMovieQuality)));
  s.bitRate = std::nearbyint(SpinnerValue(dlg, kMovieBitRate));
  s.codec = SelectedCodec(dlg)->codecId;
  // Undoes the shift made in Open, so "None" is stored as -1.
  s.colourSpace = static_cast<int>(SendDlgItemMessage(dlg, kMovieColourList, CB_GETCURSEL, 0, 0)) - 1;
}

INT_PTR MovieSettingsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      Open(dlg, reinterpret_cast<QTMovieOutput*>(lParam));
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dlg, 1);
      if (id == kMovieCodecList && HIWORD(wParam) == CBN_SELCHANGE) EnableSpinners(dlg);
      if (id == IDOK) {
        Accept(dlg);
        EndDialog(dlg, 1);
      } else if (id == IDCANCEL) {
        EndDialog(dlg, 2);
      }
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WMU_SPINNERNOTIFY:
      return 1;  // read when the dialog is confirmed
    case WM_CLOSE:
      EndDialog(dlg, 0);
      return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kMovieSettingsDialog, dlg, 5);
      return 0;
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      return 0;
    }
  }
}

}  // namespace

int RunMovieSettingsDialog(HWND owner, QTMovieOutput* output) {
  if (!output) return 2;
  return static_cast<int>(DialogBoxParam(AppInstance, kMovieSettingsDialog, owner, MovieSettingsProc,
                                         reinterpret_cast<LPARAM>(output)));
}
