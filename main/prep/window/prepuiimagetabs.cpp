// The image tabs of the preprocessor window: region of interest, colour,
// resolution and formats, filtering, and cropping.
#include <cmath>

#include "core/base/str.h"
#include "image/colormapmgr.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "prep/window/prepuitabkit.h"
#include "prep/window/prepuitabs.h"
#include "prep/window/prepuitips.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The spinner handlers of these tabs act on this code alone and return false for others, leaving
// ordinary changes to the caller.
constexpr int kDeleteKeys = 16;

// ---- ROI ----

constexpr int kRoiIds[] = {1374, 1376, 1378, 1380};
constexpr PrepSpinnerSpec kRoiSpinners[] = {
    {1374, kPlainSpinner, -1, 1, 0.0005, 0}, {1376, kPlainSpinner, -1, 1, 0.0005, 0},
    {1378, kPlainSpinner, 0, 1, 0.0005, 1},  {1380, kPlainSpinner, 0, 1, 0.0005, 1},
};

// The count is passed by hand and must follow the table's length.
void RoiInit(PrepUI*, HWND tab) { SetUpSpinners(tab, kRoiSpinners, 4); }

void RoiRefresh(PrepUI* ui, HWND tab) {
  double region[4];
  // The region is keyed as a whole, so one flag marks all four spinners. kRoiIds must stay in the
  // order in which region is filled.
  const bool key = ui->scene->GetShotROI(ui->shot, TabChannelFrame(ui), region);
  for (int i = 0; i < 4; ++i) ShowSpinner(tab, kRoiIds[i], region[i], key);
}

bool RoiSpinner(PrepUI* ui, HWND tab, int id, int code) {
  if (code != kDeleteKeys) return false;
  // The four spinners have even ids, so 1376 passes and 1375 does not. Other ids are reported as
  // handled and change nothing.
  if (id < 1374 || id > 1380 || (id & 1)) return true;
  const int f = TabChannelFrame(ui);
  // At frame 0 the request goes to KeyTabDefault for the one spinner instead of deleting keys.
  if (f == 0) {
    KeyTabDefault(ui, tab, id);
    return true;
  }
  // DeleteTabKeys supplies the mode. The lambda holds f and ui by reference, so it must be run
  // before this function returns.
  DeleteTabKeys(ui, "Delete ROI keys", [&](int mode) { ui->scene->DeleteShotROIKeys(ui->shot, f, mode); });
  return true;
}

constexpr PrepTabDef kRoiTab{163, RoiInit, RoiRefresh, RoiSpinner};

// ---- Color ----

enum : int { kMaps = 1916, kHigh = 1382, kMid = 1384, kLow = 1386, kGamma = 1388, kZazide = 2387 };

constexpr PrepSpinnerSpec kLevelSpinners[] = {
    {kHigh, kPlainSpinner, 0, 10, 0.005, 1},
    {kMid, kPlainSpinner, 0, 10, 0.005, 0.5},
    {kLow, kPlainSpinner, 0, 10, 0.005, 0},
    {kGamma, kPlainSpinner, 0.1, 10, 0.005, 1},
};
// Each row ties a spinner to its shot channel and to the text for deleting its keys. Setup,
// refresh and deletion share the table; the calls that pass a count of 3 must change with its
// length.
constexpr PrepChannelSpinner kColorChannels[] = {
    {{1392, kPlainSpinner, -180, 180, 0.1, 0}, ShotF::Hue, false, "Delete hue keys"},
    {{1390, kPlainSpinner, 0, 10, 0.005, 1}, ShotF::Color, false, "Delete color keys"},
    {{1027, kPlainSpinner, -32, 32, 0.02, 0}, ShotF::Exposure, false, "Delete exposure keys"},
};

void ColorInit(PrepUI*, HWND tab) {
  SetUpSpinners(tab, kLevelSpinners, 4);
  for (const PrepChannelSpinner& c : kColorChannels) SetUpSpinner(tab, c.spec);
}

// "- map not set -", then the maps by name (a file's title, else its file
// name); the last map whose full name is the shot's is selected.
void FillColorMaps(PrepUI* ui, HWND tab) {
  Str current;
  ui->scene->GetString(&current, A_SHOT, ui->shot, ShotF::ColormapName);
  // Without a manager the count is 0. The lambda below uses the manager unchecked and rests on
  // that, since no index is then valid.
  const int n = TheColorMapMgr ? TheColorMapMgr->Count() : 0;
  FillFileChoices(tab, kMaps, "- map not set -", current.Text(), n,
                  [](int i, Str& name) { TheColorMapMgr->GetName(i, name); });
}

void ColorRefresh(PrepUI* ui, HWND tab) {
  FillColorMaps(ui, tab);
  // These three values correspond to a gamma of 1 in the formula below.
  double low = 0, mid = 0.5, high = 1;
  const bool key = ui->scene->GetShotLevels(ui->shot, TabChannelFrame(ui), &low, &mid, &high);
  ShowSpinner(tab, kHigh, high, key);
  ShowSpinner(tab, kMid, mid, key);
  ShowSpinner(tab, kLow, low, key);
  // Solves 0.5^gamma = (mid - low) / (high - low); the divisor is ln 2. With low 0, high 1 and mid
  // 0.25 the gamma is 2, and with mid 0.5 it is 1. If mid equals low or high equals low the result
  // is not finite, and 1 is shown.
  const double gamma = -std::log((mid - low) / (high - low)) / 0.6931471805599453;
  ShowSpinner(tab, kGamma, std::isfinite(gamma) ? gamma : 1, key);
  ShowChannelSpinners(ui, tab, kColorChannels, 3);
  // Any nonzero KurveEnables value highlights the button.
  SetHighlighted(tab, kZazide, ui->scene->GetInt(A_SHOT, ui->shot, ShotF::KurveEnables) != 0);
  AttachPrepTip(tab, 2262, kTipOpenMap);
  AttachPrepTip(tab, 1917, kTipReloadMap);
  AttachPrepTip(tab, 2265, kTipWriteMap);
  AttachPrepTip(tab, kZazide, kTipOpenZazide);
}

bool ColorSpinner(PrepUI* ui, HWND tab, int id, int code) {
  if (code != kDeleteKeys) return false;
  // High, mid, low and gamma share one key, so deleting from any of these spinners removes the
  // level keys for all of them.
  const bool levels = id == kHigh || id == kMid || id == kLow || id == kGamma;
  const PrepChannelSpinner* row = FindChannelSpinner(kColorChannels, 3, id);
  if (!levels && !row) return true;
  const int f = TabChannelFrame(ui);
  // Frame 0 is tested before the kind of spinner, so levels and channels alike go to KeyTabDefault
  // there.
  if (f == 0)
    KeyTabDefault(ui, tab, id);
  else if (levels)
    DeleteTabKeys(ui, "Delete level keys", [&](int mode) { ui->scene->DeleteShotLevelsKeys(ui->shot, f, mode); });
  else
    DeleteChannelSpinnerKeys(ui, *row);
  return true;
}

constexpr PrepTabDef kColorTab{164, ColorInit, ColorRefresh, ColorSpinner};

// ---- Rez ----

constexpr int kProcessButtons[] = {1918, 1919, 2334, 1920};
// Both button lists are indexed by the stored format number, so their order matters and the ids
// need not run in sequence.
constexpr int kStoreButtons[] = {1921, 1922, 1923, 1924};

// The order of the strings is part of the data: RezRefresh selects items by stored number, so
// moving a string would change what an existing shot shows.
void RezInit(PrepUI*, HWND tab) {
  static const char* const kDownRez[] = {"None", "By 1/2", "By 1/4"};
  static const char* const kInterpolation[] = {"Bi-Linear", "2-Lanczos", "3-Lanczos", "2-Mitchell"};
  static const char* const kChannel[] = {"RGB", "Luma", "R", "G", "B", "A"};
  static const char* const kVr[] = {"None", "Present", "Remove", "Apply"};
  FillChoices(tab, 1397, kDownRez, 3);
  FillChoices(tab, 1805, kInterpolation, 4);
  FillChoices(tab, 1396, kChannel, 6);
  FillChoices(tab, 2249, kVr, 4);
  AttachPrepTip(tab, 2306, kTipAddAlpha);
  // The interpolation list has no caption of its own beside it.
  SetAccessibleName(GetDlgItem(tab, 1805), "Interpolation");
}

// Sets all four buttons on each call; a value outside 0 to 3 leaves them all unchecked.
void CheckOneOf(HWND tab, const int (&buttons)[4], int which) {
  for (int i = 0; i < 4; ++i) SetChecked(tab, buttons[i], i == which);
}

void RezRefresh(PrepUI* ui, HWND tab) {
  QilI* s = ui->scene;
  auto field = [&](int f) { return s->GetInt(A_SHOT, ui->shot, f); };
  // The shift turns the stored 0, 2 and 4 into items 0, 1 and 2.
  SelectChoice(tab, 1397, field(ShotF::Subsample) >> 1);
  SelectChoice(tab, 1805, field(ShotF::Interpolation));
  SelectChoice(tab, 1396, field(ShotF::Channel));
  SetChecked(tab, 1395, field(ShotF::Invert) != 0);
  const int process = field(ShotF::ProcessFormat), store = field(ShotF::StoreFormat);
  CheckOneOf(tab, kProcessButtons, process);
  // A negative store format means the same as the process format: -1 with process 2 checks 1923,
  // the third store button.
  CheckOneOf(tab, kStoreButtons, store < 0 ? process : store);
  Str alpha;
  s->GetString(&alpha, A_SHOT, ui->shot, ShotF::AlphaName);
  // The pointer is tested before its first character, so a missing name and an empty one both
  // leave the button plain.
  SetHighlighted(tab, 2306, alpha.Text() && *alpha.Text());
  SetChecked(tab, 1576, field(ShotF::KeepAlpha) != 0);
  // The two lowest bits are independent mirror switches; a value of 3 checks both boxes.
  const int mirror = field(ShotF::Mirror);
  SetChecked(tab, 1925, (mirror & 1) != 0);
  SetChecked(tab, 1926, (mirror & 2) != 0);
  SelectChoice(tab, 2249, field(ShotF::VrMode));
}

// This tab has no spinner handler, hence the null entry.
constexpr PrepTabDef kRezTab{165, RezInit, RezRefresh, nullptr};

// ---- Filtering ----

constexpr PrepChannelSpinner kFilterChannels[] = {
    {{1424, kPlainSpinner, 0, 100, 0.1, 0}, ShotF::Blur, false, "Delete blur keys"},
    {{1804, kPlainSpinner, 0, 100, 0.1, 0}, ShotF::Hipass, false, "Delete high-pass keys"},
    {{2248, kPlainSpinner, 0, 100, 0.02, 0}, ShotF::Denoise, false, "Delete denoise keys"},
    {{2194, kPlainSpinner, 0, 100, 0.1, 0}, ShotF::LumaBlur, false, "Delete luma blur keys"},
    {{2195, kPlainSpinner, 0, 100, 0.1, 0}, ShotF::ChromaBlur, false, "Delete chroma blur keys"},
};

void FilteringInit(PrepUI*, HWND tab) {
  for (const PrepChannelSpinner& c : kFilterChannels) SetUpSpinner(tab, c.spec);
}

// The count must match the rows of kFilterChannels, which setup and deletion use as well.
void FilteringRefresh(PrepUI* ui, HWND tab) { ShowChannelSpinners(ui, tab, kFilterChannels, 5); }

// Frame 0 gets no special treatment here: a known id goes straight to DeleteChannelSpinnerKeys,
// and an unknown one is accepted without effect.
bool FilteringSpinner(PrepUI* ui, HWND, int id, int code) {
  if (code != kDeleteKeys) return false;
  if (const PrepChannelSpinner* row = FindChannelSpinner(kFilterChannels, 5, id)) DeleteChannelSpinnerKeys(ui, *row);
  return true;
}

constexpr PrepTabDef kFilteringTab{230, FilteringInit, FilteringRefresh, FilteringSpinner};

// ---- Cropping ----

enum : int {
  kLeftCrop = 1358, kWidthUsed = 1360, kRightCrop = 1362, kTopCrop = 1364, kHeightUsed = 1366,
  kBottomCrop = 1368, kCentreX = 1370, kCentreY = 1372,
};
constexpr PrepSpinnerSpec kCropSpinners[] = {
    {kLeftCrop, kPlainSpinner, 0, 100, 0.005, 0},     {kWidthUsed, kPlainSpinner, 0.005, 100, 0.005, 1},
    {kRightCrop, kPlainSpinner, 0, 100, 0.005, 0},    {kTopCrop, kPlainSpinner, 0, 100, 0.005, 0},
    {kHeightUsed, kPlainSpinner, 0.005, 100, 0.005, 1}, {kBottomCrop, kPlainSpinner, 0, 100, 0.005, 0},
    {kCentreX, kPlainSpinner, -1, 1, 0.0005, 0},       {kCentreY, kPlainSpinner, -1, 1, 0.0005, 0},
};

void CroppingInit(PrepUI*, HWND tab) { SetUpSpinners(tab, kCropSpinners, 8); }

// One axis: the crops shown from the stored factors and the used size the
// spinner keeps, then the centre. The centre comes from the crops before
// their spinners clamp them, so a crop past a spinner's top still shows
// where the cropped image's centre really lies.
void ShowCropAxis(PrepUI* ui, HWND tab, int before, int used, int after, int centre, double fb, double fa) {
  // The used size is read from the control, not from the shot, and it is a divisor below, so it
  // must not be 0.
  const double u = ui->SpinnerValue(tab, used);
  // The stored factors are crops relative to the used size: u = 0.8 with factors 0.25 and 0 gives
  // l = 0.2 and r = 0.
  const double l = u * fb, r = u * fa;
  ShowSpinner(tab, before, l, false);
  ShowSpinner(tab, after, r, false);
  // Places the middle of the full width on a scale where the used part runs from -1 to 1. Equal
  // crops give 0; u = 0.8, l = 0.2, r = 0 gives (0.5 - 0.2) / 0.8 * 2 - 1 = -0.25.
  ShowSpinner(tab, centre, ((u + l + r) / 2 - l) / u * 2 - 1, false);
}

void CroppingRefresh(PrepUI* ui, HWND tab) {
  double left = 0, top = 0, right = 0, bottom = 0;
  // The four factors come as left, top, right, bottom, while ShowCropAxis takes the two sides of
  // one axis together.
  ui->scene->GetShotPadding(ui->shot, &left, &top, &right, &bottom);
  ShowCropAxis(ui, tab, kLeftCrop, kWidthUsed, kRightCrop, kCentreX, left, right);
  ShowCropAxis(ui, tab, kTopCrop, kHeightUsed, kBottomCrop, kCentreY, top, bottom);
  // This box shows the global MaintainAspect, not a field of the shot.
  SetChecked(tab, 1915, MaintainAspect != 0);
}

constexpr PrepTabDef kCroppingTab{162, CroppingInit, CroppingRefresh, nullptr};

}  // namespace

// These procedures differ only in the table they hand to RunPrepTab, which gets the tab's
// callbacks from it.
INT_PTR RoiTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kRoiTab, d, m, w, l); }
INT_PTR ColorTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kColorTab, d, m, w, l); }
INT_PTR RezTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kRezTab, d, m, w, l); }
INT_PTR FilteringTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kFilteringTab, d, m, w, l); }
INT_PTR CroppingTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kCroppingTab, d, m, w, l); }
