// What a tracker created by a click in the camera view takes from the
// tracker panel's controls.
#include "camview/camhooks.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "tracker/panels/trkpanel.h"
#include "tracker/panels/trkpanel_pvt.h"
#include "tracker/neuralhook.h"

namespace {

// A control that is absent or has no spinner record yields the fallback, so the caller passes the
// setting's present value and it stays as it was.
double SpinnerValue(HWND panel, int id, double fallback) {
  Spinner* sp = SpinnerOf(GetDlgItem(panel, id));
  return sp ? sp->value : fallback;
}

}  // namespace

// Starts from the defaults of NewTrackerSettings and overwrites those whose control is found on
// the panel. The result is copied to the caller at the very end, so a false return leaves *out
// untouched.
bool TrackerPanelNewTrackerSettings(QilI* scene, NewTrackerSettings* out) {
  HWND panel = scene->panelWindows[0];
  if (!panel) return false;
  NewTrackerSettings st;
  if (Butt* b = PanelButt(GetDlgItem(panel, IDC_TRK_TYPE))) st.type = b->choice;
  if (Butt* b = PanelButt(GetDlgItem(panel, IDC_TRK_CHANNEL))) st.channel = b->choice;
  st.size = SpinnerValue(panel, IDC_TRK_SPNSZ, st.size);
  st.aspect = SpinnerValue(panel, IDC_TRK_SPNASP, st.aspect);
  st.searchX = SpinnerValue(panel, IDC_TRK_SPNSRX, st.searchX);
  st.searchY = SpinnerValue(panel, IDC_TRK_SPNSRY, st.searchY);
  st.gain = SpinnerValue(panel, IDC_TRK_SPNGAIN, st.gain);
  st.brightness = SpinnerValue(panel, IDC_TRK_SPNBRITE, st.brightness);
  st.autokey = SpinnerValue(panel, IDC_TRK_SPNAKEY, st.autokey);
  st.mix = SpinnerValue(panel, IDC_TRK_SPNMIX, st.mix);
  st.weight = SpinnerValue(panel, IDC_TRK_SPNWEI, st.weight);
  // A mixed button holds -1 in checked, so comparing with 0 makes mixed count as not
  // zero-weighted.
  if (Butt* b = PanelButt(GetDlgItem(panel, IDC_TRK_ZWT))) st.zwt = b->checked > 0;
  if (HWND swatch = GetDlgItem(panel, IDC_TRK_COLOR)) st.colour = static_cast<int>(GetSwatchColor(swatch));
  // Neural Net trackers start on the current model, when it is still offered.
  Str model;
  // Without preferences the name stays unset. The stored name must equal an offered one exactly;
  // otherwise nnModel keeps its default instead of naming a model that cannot be picked.
  if (TheWFPrefs) TheWFPrefs->GetString(&model, kPrefNnSupvModel);
  for (const std::string& offered : OfferedNeuralModels())
    if (model.Text() && offered == model.Text()) st.nnModel = offered;
  *out = st;
  return true;
}
