// Tab switching of the preprocessor window, the undo brackets its changes
// use, the channels each tab watches for the key buttons, and the crop's
// effective centre.
#include "prep/window/prepuitabs.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "panels/spinner.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/analytics.h"

namespace {

// The two controls of the controls dialog that bound the tab area: the tab
// strip (its left edge) and the image view (its top, left edge and height).
constexpr int kAreaLeft = kPrepTabStrip, kAreaRight = kPrepView;

// Rows are looked up by tab index, so their order is fixed. The empty row holds the place of the
// lens-type tab, whose entry PrepTabFor picks from the pre-lens type instead.
constexpr PrepTabInfo kTabs[kPrepTabCount] = {
    {"Rez", 165, RezTabProc},         {"Filtering", 230, FilteringTabProc}, {"Color", 164, ColorTabProc},
    {"Cropping", 162, CroppingTabProc}, {"Stabilize", 167, StabilizeTabProc}, {"Lens", 166, LensTabProc},
    {nullptr, 0, nullptr},            {"Adjust", 169, AdjustTabProc},       {"Output", 170, OutputTabProc},
    {"ROI", 163, RoiTabProc},
};

// A search result of 0 or more means the channel has a key there; the first hit ends the search.
// count must match the length of the caller's array.
bool AnyKeyAt(QilI* s, int shot, const int* fields, int count, int frame) {
  for (int i = 0; i < count; ++i)
    if (s->FindShotChannelKey(fields[i], shot, frame) >= 0) return true;
  return false;
}

// Relies on the five curves' point lists being consecutive fields from KurvePointsFirst, so that +
// k reaches curve k. A key on one point of one curve is enough.
bool CurveKeyAt(QilI* s, int shot, int frame) {
  for (int k = 0; k < 5; ++k) {
    const int n = s->GetCount(A_SHOT, shot, ShotF::KurvePointsFirst + k);
    for (int i = 0; i < n; ++i)
      if (s->FindKurvePointKey(shot, k, i, frame) >= 0) return true;
  }
  return false;
}

// Gives the window's rectangle in the dialog's client coordinates, or an empty one at 0,0 when
// there is no such control.
RECT ClientRectOf(HWND window, HWND dialog) {
  RECT r{0, 0, 0, 0};
  if (!window) return r;
  GetWindowRect(window, &r);
  // A null source window means screen coordinates, and the RECT is converted as its two corner
  // points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

// An index outside the table falls back to the first tab, so the result has a usable template and
// procedure. type matters for the lens-type tab alone.
PrepTabInfo PrepTabFor(int index, int type) {
  if (index != kPrepLensTab) return index >= 0 && index < kPrepTabCount ? kTabs[index] : kTabs[0];
  switch (type) {
    case 2: case 6: return {"Rad4.Lens", 253, Rad4LensTabProc};
    case 3: case 7: return {"Ana6.Lens", 254, Ana6LensTabProc};
    case 4: return {"Modern.Lens", 260, ModernLensTabProc};
    case 5: case 8: return {"Ana6M.Lens", 259, Ana6MLensTabProc};
    // Shares template 253 with the type 2 and 6 tab; the procedure is what sets the two apart.
    case 9: case 10: case 11: case 12: return {"Fish.Lens", 253, FishLensTabProc};
    default: return {"Classic Lens", 252, ClassicLensTabProc};
  }
}

// Replaces the open tab. The old panel is destroyed before tabIndex changes, and tabIndex is set
// before the new dialog is created, so its start-up messages already see the new index. If
// creation fails, tabPanel stays null while tabIndex keeps the new value.
void PrepUI::ShowTab(int index) {
  if (tabPanel) DestroyWindow(tabPanel);
  tabPanel = nullptr;
  tabIndex = index;
  // Without a valid shot, type 1 stands in, which gives the classic lens tab.
  const int type = shot >= 0 && shot < scene->GetCount(A_SHOT) ? scene->GetInt(A_SHOT, shot, ShotF::PreLensType) : 1;
  const PrepTabInfo tab = PrepTabFor(index, type);
  tabPanel = CreateDialogParam(AppInstance, tab.templateId, controls, tab.proc, reinterpret_cast<LPARAM>(this));
  Analytics::Event(&TheAnalytics, "IPPanel", "PanelName", tab.title);
  if (!tabPanel) return;
  SetWindowText(tabPanel, tab.title);
  const RECT left = ClientRectOf(GetDlgItem(controls, kAreaLeft), controls);
  const RECT right = ClientRectOf(GetDlgItem(controls, kAreaRight), controls);
  // The panel spans from the tab strip's left edge to the view's left edge, at the view's top and
  // height. With the strip at x 10 and the view at x 210, y 40 to 640, it lies at 10,40 and is 200
  // by 600.
  SetWindowPos(tabPanel, HWND_TOP, left.left, right.top, right.left - left.left, right.bottom - right.top,
               SWP_SHOWWINDOW);
}

void PrepUI::RecordLensTypeChange(int after) { PutPrepRecord(scene, new ChangePUIAdvLensTypeUndo(scene, after)); }

void PrepUI::RecordValidateShot(int after) {
  PutPrepRecord(scene, new UndoValidateShot(scene, shot, after, 1, 0));
  // Runs only for the closing record, after that record has been put in the open change.
  if (after) RevalidatePrepShot(scene, shot);
}

// Tells whether a channel watched by the open tab has a key. The filtering, color and ROI tabs and
// the curves look at frame f, the other tabs at w. An invalid shot or a tab without watched
// channels gives 0.
int PrepUI::HasKeyAtFrame(int w, int f) {
  QilI* s = scene;
  if (shot < 0 || shot >= s->GetCount(A_SHOT)) return 0;
  // While the curve pane is open its keys count on whichever tab is showing.
  if (zazidePane && CurveKeyAt(s, shot, f)) return 1;
  static constexpr int kFilter[] = {ShotF::Blur, ShotF::Hipass, ShotF::LumaBlur, ShotF::ChromaBlur, ShotF::Denoise};
  static constexpr int kColor[] = {ShotF::Levels, ShotF::Color, ShotF::Hue};
  static constexpr int kAdjust[] = {ShotF::AdjustMotion, ShotF::AdjustRotation, ShotF::AdjustScale};
  static constexpr int kLens[] = {ShotF::StabFov, ShotF::Scale};
  static constexpr int kClassic[] = {ShotF::Distort, ShotF::Cubic, ShotF::Quartic, ShotF::VertScale,
                                     ShotF::Eccentricity};
  static constexpr int kStab[] = {ShotF::Frequency};
  switch (tabIndex) {
    case 1: return AnyKeyAt(s, shot, kFilter, 5, f);
    case 2: return AnyKeyAt(s, shot, kColor, 3, f);
    case 9: {
      double region[4];
      return s->GetShotROI(shot, f, region) || s->FindShotChannelKey(ShotF::RoiSize, shot, f) >= 0;
    }
    case 7: return AnyKeyAt(s, shot, kAdjust, 3, w);
    case 5: return AnyKeyAt(s, shot, kLens, 2, w);
    case kPrepLensTab: {
      if (s->GetInt(A_SHOT, shot, ShotF::PreLensType) == 1) return AnyKeyAt(s, shot, kClassic, 5, w);
      return s->ShotPreLensHasKeyAt(shot, w) ? 1 : 0;
    }
    case 4: return AnyKeyAt(s, shot, kStab, 1, w);
    default: return 0;
  }
}

void PrepUI::ApplyEffectiveCentre(HWND tab) {
  const double x = SpinnerValue(tab, 1370), y = SpinnerValue(tab, 1372);
  // Half the larger offset is the smallest m that keeps all four pads from going negative. For x
  // 0.2 and y -0.1, m is 0.1 and the pads are left 0, top 0.15, right 0.2, bottom 0.05. Right
  // minus left gives x back, bottom minus top gives y, and both pairs add up to 2m, so width and
  // height are padded by the same fraction.
  const double m = std::max(std::fabs(x), std::fabs(y)) / 2;
  const double pads[4] = {m - x / 2, m - y / 2, m + x / 2, m + y / 2};
  scene->SetShotPadding(shot, pads[0], pads[1], pads[2], pads[3]);
  const double wu = SpinnerValue(tab, 1360), hu = SpinnerValue(tab, 1366);
  // Keeps the pad spinners in step with the stored fractions: left and right are scaled by spinner
  // 1360, top and bottom by 1366.
  SetSpinner(tab, 1358, wu * pads[0]);
  SetSpinner(tab, 1362, wu * pads[2]);
  SetSpinner(tab, 1364, hu * pads[1]);
  SetSpinner(tab, 1368, hu * pads[3]);
}
