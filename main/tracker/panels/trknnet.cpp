// The neural network of the selected trackers ("Neural Net Settings"),
// which the Type button runs before making trackers neural.
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/neuralhook.h"
#include "tracker/panels/trkpanel.h"

namespace {

constexpr int IDD_NNSETTINGS = 239;
constexpr int IDC_FEAT_NNMODEL = 2333;
// Lies below the other results the dialog can end with: -1 for "(no neural net)" and -2 for OK
// with no entry selected.
constexpr int kCancelled = -3;

// Screen rectangle of the dialog when it was last closed, by OK or Cancel alike; it is applied at
// the next opening once gPlaced is set.
RECT gPlacement{0, 0, 0, 0};
bool gPlaced = false;

struct Choice {
  int preselect;  // entry of the drop-down, 0 "(no neural net)"
};

INT_PTR NeuralNetSettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* c = reinterpret_cast<const Choice*>(lParam);
      SendDlgItemMessage(dialog, IDC_FEAT_NNMODEL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(no neural net)"));
      for (const std::string& m : OfferedNeuralModelNames())
        SendDlgItemMessage(dialog, IDC_FEAT_NNMODEL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.c_str()));
      SendDlgItemMessage(dialog, IDC_FEAT_NNMODEL, CB_SETCURSEL, static_cast<WPARAM>(c->preselect), 0);
      if (gPlaced) MoveWindow(dialog, gPlacement.left, gPlacement.top, gPlacement.right - gPlacement.left, gPlacement.bottom - gPlacement.top, FALSE);
      return 1;
    }
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam & 0xffff);
      if (id != IDOK && id != IDCANCEL) return 0;
      GetWindowRect(dialog, &gPlacement);
      gPlaced = true;
      const int entry = static_cast<int>(SendDlgItemMessage(dialog, IDC_FEAT_NNMODEL, CB_GETCURSEL, 0, 0));
      // The result is an index into the offered models, one less than the entry because entry 0 is
      // "(no neural net)". Entry 3 gives 2, entry 0 gives -1, and no selection (CB_ERR, -1) gives
      // -2.
      EndDialog(dialog, id == IDOK ? entry - 1 : kCancelled);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

void TrackerNeuralNetSettings(QilI* s) {
  const int n = s->SelectedCount();
  std::string current;
  bool mixed = false, found = false;
  for (int i = 0; i < n; ++i) {
    const int t = s->GetSelected(i);
    Str name;
    if (s->GetSafeType(A_TRACKER, t, TrkF::NnModel) == DT_STR) s->GetString(&name, A_TRACKER, t, TrkF::NnModel);
    if (!found && !name.IsEmpty()) {
      current = name.Text();
      found = true;
    } else if (found && current != name.Text()) {
      mixed = true;
    }
  }
  if (!found) {
    Str pref;
    TheWFPrefs->GetString(&pref, kPrefNnSupvModel);
    current = pref.Text();
  }
  const std::vector<std::string> offered = OfferedNeuralModels();
  int position = -1;
  for (size_t i = 0; i < offered.size(); ++i)
    if (offered[i] == current) position = static_cast<int>(i);
  // A mixed selection opens with no entry chosen, so OK without a choice changes nothing. A model
  // that is not offered has position -1 and shows as entry 0.
  Choice choice{mixed ? -1 : position + 1};
  const INT_PTR result = DialogBoxParam(AppInstance, IDD_NNSETTINGS, s->mainWindow, NeuralNetSettingsProc,
                                        reinterpret_cast<LPARAM>(&choice));
  if (result == kCancelled || result < -1) return;
  const std::string model = result >= 0 && result < static_cast<INT_PTR>(offered.size()) ? offered[result] : "";
  // Writes without a Begin of its own, so the caller must have one open. The list is filled from
  // OfferedNeuralModelNames but indexed here through OfferedNeuralModels, so both must keep the
  // same order.
  for (int i = 0; i < n; ++i) s->SetString(model.c_str(), A_TRACKER, s->GetSelected(i), TrkF::NnModel);
}
