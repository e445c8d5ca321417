// The lens tabs of the preprocessor window: field of view, focal length and
// lens scale; the classic distortion terms; and the parameter tabs of the
// advanced lens types, paged on the anamorphic ones. Unlike the other tabs,
// the parameter tabs key their own spinners.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "lens/calimap.h"
#include "core/base/localefree.h"
#include "lens/calimapcache.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "prep/window/prepuitabkit.h"
#include "prep/window/prepuitabs.h"
#include "prep/window/prepuitips.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/qili.h"

namespace {

// The first three are bits that may come together: 3 begins a hold and makes a change in one call.
// ChangeParam and the handlers compare cancel and delete with the whole code.
enum : int { kBegin = 1, kChange = 2, kEnd = 4, kCancel = 8, kDeleteKeys = 16 };
// Row controls have consecutive ids: row k has label 2415 + k and spinner 2447 + k, and page b has
// button 2511 + b.
enum : int { kLensType = 2414, kFirstLabel = 2415, kFirstRow = 2447, kFirstPageButton = 2511 };
constexpr int kParamNote = 236;
constexpr int kRowsPerPage = 9;
constexpr int kFisheyeScale = 4;  // the fisheye types' "Scale" parameter

int Type(PrepUI* ui) { return ui->scene->GetInt(A_SHOT, ui->shot, ShotF::PreLensType); }
bool IsFisheye(int type) { return type >= 9 && type <= 12; }

// The drop-down item of a pre-lens type; types without an item show "Classic".
int LensTypeItem(int type) {
  // Indexed by type, and not in item order: type 3 selects item 4 and type 4 selects item 1. Types
  // 0 and 1 share item 0. The numbers must agree with the list that FillAdvLensTypeChooser builds.
  static constexpr int kItems[] = {0, 0, 2, 4, 1, 5, 3, 6, 7, 8, 9, 10, 11};
  return type >= 0 && type <= 12 ? kItems[type] : 0;
}

void ShowLensType(PrepUI* ui, HWND tab) { SelectChoice(tab, kLensType, LensTypeItem(Type(ui))); }

// ---- Lens ----

enum : int { kFov = 1551, kFocal = 1553, kScale = 1405, kSensor = 1548, kPresets = 1884 };
enum : int { kNominalFocal = 1886, kNominalWidth = 1887, kApply = 1403 };

constexpr PrepSpinnerSpec kLensSpinners[] = {
    {kFov, kSpinnerAngle, 1 * kPrepDegree, 175 * kPrepDegree, 0.01, 45 * kPrepDegree},
    {kFocal, kPlainSpinner, 1, 1000, 0.02, 35},
    {kScale, kPlainSpinner, 0.25, 4, 0.005, 1, 4},
};

// The fisheye types' focal length per unit of back-plate width over "Scale".
double FisheyeFactor(int type) { return type == 9 || type == 11 ? 0.25 : 0.5; }

// "Nom FL %gmm" / "Nom BPW %gmm", empty when the value is 0.
void ShowNominal(HWND tab, int id, const char* label, double value) {
  // The text starts empty, so a value of 0 clears whatever the label showed before; 35 with the
  // label "Nom FL" gives "Nom FL 35mm".
  char text[64] = "";
  if (value != 0) CFormat(text, sizeof text, "%s %gmm", label, value);
  SetDlgItemText(tab, id, text);
}

// The cached lens maps by file name, the shot's selected, and the selected
// map's nominal focal length and back-plate width.
void ShowLensPresets(PrepUI* ui, HWND tab) {
  Str current;
  ui->scene->GetString(&current, A_SHOT, ui->shot, ShotF::LensPresetName);
  CaliMapCache* cache = TheCaliMapCache;
  // Without a cache the count is 0, so no index is valid and the lambda has nothing to look up.
  const int selected = FillFileChoices(tab, kPresets, "- lens not set -", current.Text(), cache ? cache->Count() : 0,
                                       [cache](int i, Str& name) { cache->GetName(i, name); });
  // The zeros stay if no map is selected or the map cannot be fetched, and both labels then become
  // blank.
  double focal = 0, width = 0;
  if (selected > 0) {
    Str name;
    // Item 0 is the "not set" line, so list item 1 is map 0 in the cache.
    cache->GetName(selected - 1, name);
    // A map obtained here must be released, so the two numbers are copied out first.
    if (CaliMap* map = cache->Get(name)) {
      focal = map->nominalFov;
      width = map->nominalBackPlate;
      map->Release();
    }
  }
  ShowNominal(tab, kNominalFocal, "Nom FL", focal);
  ShowNominal(tab, kNominalWidth, "Nom BPW", width);
}

void LensInit(PrepUI*, HWND tab) {
  SetUpSpinners(tab, kLensSpinners, 3);
  FillAdvLensTypeChooser(tab, kLensType);
}

void LensRefresh(PrepUI* ui, HWND tab) {
  QilI* s = ui->scene;
  // Two frames are in use: w for the field of view and the fisheye scale, f for the lens scale.
  // LensSpinner uses the same pairing, so deletion acts on the frame whose key is shown.
  const int shot = ui->shot, type = Type(ui), w = TabWholeFrame(ui), f = TabChannelFrame(ui);
  ShowLensType(ui, tab);
  AttachPrepTip(tab, 2261, kTipOpenLens);
  AttachPrepTip(tab, 1885, kTipReloadLens);
  AttachPrepTip(tab, 1549, kTipFetchFov);
  AttachPrepTip(tab, 1554, kTipImportDist);
  // The key searches give a negative result when there is no key, so index 0 counts as a key.
  ShowSpinner(tab, kScale, s->GetShotScale(shot, f), s->FindShotScaleKey(shot, f) >= 0);
  const double fov = s->GetShotChannel(ShotF::StabFov, shot, w);
  const bool fovKey = s->FindShotChannelKey(ShotF::StabFov, shot, w) >= 0;
  ShowSpinner(tab, kFov, fov, fovKey);
  const double bpw = s->GetShotBackPlateWidth(shot);
  // Focal length is not stored but worked out from the back-plate width. For a width of 36, a
  // fisheye of type 9 with Scale 1 shows 36 * 0.25 = 9, and an ordinary lens at 90 degrees shows
  // 18 / tan(45 degrees) = 18. The key flag comes from whichever value the length depends on.
  if (IsFisheye(type))
    ShowSpinner(tab, kFocal, bpw * FisheyeFactor(type) / s->GetShotPreLensParam(kFisheyeScale, shot, w),
                s->FindShotPreLensParamKey(kFisheyeScale, shot, w) >= 0);
  else
    ShowSpinner(tab, kFocal, bpw / 2 / std::tan(fov / 2), fovKey);
  char text[96];
  // The width is in millimetres: 36 reads as 36.0mm/1.417in.
  CFormat(text, sizeof text, "Sensor: %.1fmm/%.3fin", bpw, bpw / 25.4);
  SetDlgItemText(tab, kSensor, text);
  SetChecked(tab, kApply, s->GetInt(A_SHOT, shot, ShotF::Apply) != 0);
  ShowLensPresets(ui, tab);
}

bool LensSpinner(PrepUI* ui, HWND, int id, int code) {
  if (code != kDeleteKeys) return false;
  QilI* s = ui->scene;
  const int shot = ui->shot, w = TabWholeFrame(ui), f = TabChannelFrame(ui);
  if (id == kScale) {
    DeleteTabKeys(ui, "Delete scale keys", [&](int mode) { s->DeleteShotScaleKeys(shot, f, mode); });
  } else if (id == kFocal && IsFisheye(Type(ui))) {
    // On a fisheye the focal spinner stands for the "Scale" parameter, so that parameter's keys
    // are the ones to delete.
    DeleteTabKeys(ui, "Delete FL/Scale key(s)",
                  [&](int mode) { s->DeleteShotPreLensParamKeys(kFisheyeScale, shot, w, mode); });
  } else if (id == kFov || id == kFocal) {
    // On other lenses the focal length is derived from the field of view, so both spinners delete
    // the same keys.
    DeleteTabKeys(ui, "Delete FOV keys", [&](int mode) { s->DeleteShotFOVKeys(shot, w, mode); });
  }
  return true;
}

constexpr PrepTabDef kLensTab{166, LensInit, LensRefresh, LensSpinner};

// ---- Classic Lens ----

constexpr PrepChannelSpinner kClassicChannels[] = {
    {{1402, kPlainSpinner, -1, 1, 0.001, 0, 6}, ShotF::Distort, false, "Delete distort keys"},
    {{1883, kPlainSpinner, -1, 1, 0.0001, 0, 6}, ShotF::Cubic, false, "Delete cubic distort keys"},
    {{2263, kPlainSpinner, -1, 1, 0.0001, 0, 6}, ShotF::Quartic, false, "Delete quartic distort keys"},
    {{2309, kPlainSpinner, 0.2, 5, 0.001, 1, 4}, ShotF::VertScale, false, "Delete vertical scale keys"},
    {{2310, kPlainSpinner, -10, 10, 0.001, 1, 4}, ShotF::Eccentricity, false, "Delete eccentricity keys"},
};

void ClassicInit(PrepUI*, HWND tab) {
  // The table also drives refresh and deletion, so a new row needs no code of its own beyond the
  // counts of 5.
  for (const PrepChannelSpinner& c : kClassicChannels) SetUpSpinner(tab, c.spec);
  FillAdvLensTypeChooser(tab, kLensType);
}

void ClassicRefresh(PrepUI* ui, HWND tab) {
  ShowLensType(ui, tab);
  ShowChannelSpinners(ui, tab, kClassicChannels, 5);
}

// Ids outside the table, such as the focal spinner's, have no effect but still return true.
bool ClassicSpinner(PrepUI* ui, HWND, int id, int code) {
  if (code != kDeleteKeys) return false;
  if (const PrepChannelSpinner* row = FindChannelSpinner(kClassicChannels, 5, id)) DeleteChannelSpinnerKeys(ui, *row);
  return true;
}

constexpr PrepTabDef kClassicTab{252, ClassicInit, ClassicRefresh, ClassicSpinner};

// ---- Parameter tabs ----

// The rows of a type's tab, and the pages of the anamorphic ones.
struct ParamLayout {
  int rows;
  int pages;
};

// Types 3 and 7 can show up to 27 parameters and types 5 and 8 up to 18. The default also covers
// types that have no case of their own.
ParamLayout LayoutOf(int type) {
  switch (type) {
    case 3: case 7: return {9, 3};
    case 5: case 8: return {9, 2};
    case 4: return {7, 1};
    default: return {8, 1};
  }
}

// The page shown: 0 on the tabs without pages; the merged anamorphic tab
// takes page 2 as its last page and keeps it so.
int PageOf(PrepUI* ui, int type) {
  const ParamLayout layout = LayoutOf(type);
  // Returning before the limits are applied leaves lensPage untouched, so a visit to an unpaged
  // type does not lose the page.
  if (layout.pages == 1) return 0;
  // The limited value is written back: page 2 becomes 1 on a type with two pages and is still 1
  // after a return to one with three.
  if (ui->lensPage >= layout.pages) ui->lensPage = layout.pages - 1;
  if (ui->lensPage < 0) ui->lensPage = 0;
  return ui->lensPage;
}

int RowsOnPage(PrepUI* ui, int type, int page) {
  // With 24 parameters page 0 has min(9, 24) = 9 rows and page 2 has 24 - 18 = 6. A page past the
  // end would go negative, so the result is held at 0.
  const int left = ui->scene->GetShotPreLensParamCount(ui->shot) - kRowsPerPage * page;
  return std::max(0, std::min(LayoutOf(type).rows, left));
}

// Compares the characters, not the pointers, and treats a null name as no match.
bool NameIs(const char* name, const char* what) { return name && std::string(name) == what; }

// The id comes from the row on the page, but the limits come from the parameter's name, so one
// spinner control gets different limits on different pages. The tests run from special names to
// the general range at the end.
PrepSpinnerSpec RowSpec(int type, int p, int row) {
  const char* name = AdvLensParamName(type, p);
  const int id = kFirstRow + row;
  const bool anamorphic = LayoutOf(type).pages > 1;
  if (anamorphic && NameIs(name, "ROT"))
    return {id, kSpinnerAngle, -15 * kPrepDegree, 15 * kPrepDegree, 0.001, 0, 3, -2 * kPrepDegree, 2 * kPrepDegree};
  if (anamorphic && (NameIs(name, "HSCL") || NameIs(name, "VSCL"))) return {id, kPlainSpinner, 0.1, 10, 0.001, 1, 3, 0.8, 1.2};
  if (IsFisheye(type)) {
    if (NameIs(name, "Scale")) return {id, kPlainSpinner, 0, 20, 0.001, 1, 6};
    if (NameIs(name, "AngFac")) return {id, kPlainSpinner, 0, 2, 0.001, 1, 6};
    return {id, kPlainSpinner, -25, 25, 0.001, 0, 6};
  }
  // These two use the same main limits as the classic tab's eccentricity and vertical scale
  // spinners.
  if (type == 4 && NameIs(name, "Eccentricity")) return {id, kPlainSpinner, -10, 10, 0.001, 1, 4};
  if (type == 4 && NameIs(name, "VScale")) return {id, kPlainSpinner, 0.2, 5, 0.001, 1, 4, 0.8, 1.2};
  return {id, kPlainSpinner, -25, 25, 0.001, 0, 6, -0.5, 0.5};
}

// Labels and spinners of the page's rows; on the last page of the
// anamorphic tabs the rows past the parameters are hidden.
void LayoutRows(PrepUI* ui, HWND tab) {
  // The controls are reused from page to page, so this must run after a change of page for the
  // limits and labels to match the values that ParamRefresh shows.
  const int type = Type(ui), page = PageOf(ui, type), rows = LayoutOf(type).rows;
  const int shown = RowsOnPage(ui, type, page);
  const bool paged = LayoutOf(type).pages > 1;
  for (int k = 0; k < rows; ++k) {
    HWND label = GetDlgItem(tab, kFirstLabel + k), spinner = GetDlgItem(tab, kFirstRow + k);
    // Row 2 of page 1 is parameter 11. ParamRefresh and ParamSpinner use the same sum, and the
    // three must agree.
    const int p = k + kRowsPerPage * page;
    const char* name = k < shown ? AdvLensParamName(type, p) : nullptr;
    SetDlgItemText(tab, kFirstLabel + k, name ? name : "");
    // On an unpaged tab the rows past the parameters stay visible with an empty label, and their
    // spinners are not set up.
    const bool visible = !paged || k < shown;
    if (label) ShowWindow(label, visible ? SW_SHOW : SW_HIDE);
    if (k < shown) SetUpSpinner(tab, RowSpec(type, p, k));
    if (spinner) {
      ShowWindow(spinner, visible ? SW_SHOW : SW_HIDE);
      // Without RDW_UPDATENOW this only marks the spinner, which is painted later, after the whole
      // page is laid out.
      if (visible) RedrawWindow(spinner, nullptr, nullptr, RDW_INVALIDATE);
    }
  }
}

void ParamInit(PrepUI* ui, HWND tab) {
  FillAdvLensTypeChooser(tab, kLensType);
  LayoutRows(ui, tab);
}

// Shows values and keys but does not set limits or labels; it relies on LayoutRows having run for
// the current page.
void ParamRefresh(PrepUI* ui, HWND tab) {
  QilI* s = ui->scene;
  const int type = Type(ui), page = PageOf(ui, type), f = TabChannelFrame(ui);
  ShowLensType(ui, tab);
  const int pages = LayoutOf(type).pages;
  if (pages > 1)
    for (int b = 0; b < pages; ++b) SetHighlighted(tab, kFirstPageButton + b, b == page);
  // The loop stops at the rows in use, so no parameter past the shot's count is read.
  for (int k = 0, n = RowsOnPage(ui, type, page); k < n; ++k) {
    const int p = k + kRowsPerPage * page;
    ShowSpinner(tab, kFirstRow + k, s->GetShotPreLensParam(p, ui->shot, f),
                s->FindShotPreLensParamKey(p, ui->shot, f) >= 0);
  }
}

// A row spinner's change: one hold from the drag's start to its end, each
// step replacing the one before, closed with "Set lens " and the name.
void ChangeParam(PrepUI* ui, HWND tab, int id, int p, int code) {
  QilI* s = ui->scene;
  if (code == kCancel) {
    // Cancelling drops the open hold, if there is one; the tab is refreshed either way so the
    // spinner goes back to the scene's value.
    if (s->holding) s->Cancel();
    RefreshAfterTabChange(ui, 0);
    return;
  }
  if (code & kBegin) {
    s->Begin(QM_BEGIN_TAG);
    // Marks the state that each later step of the drag returns to.
    s->SetSubStart();
  }
  // A change is ignored unless a hold is open, so no key is set outside one.
  if ((code & kChange) && s->holding) {
    const int frame = ui->KeyFrame(1);
    // Takes back the previous step's key before the new one is set; without it the steps of a drag
    // would build on each other.
    s->RevertToSubStart();
    s->SetShotPreLensParamKey(p, ui->shot, frame, ui->SpinnerValue(tab, id));
  }
  if ((code & kEnd) && s->holding) {
    const char* name = AdvLensParamName(Type(ui), p);
    // The name is tested because adding a null pointer to a string is undefined. For a parameter
    // named ROT the text is "Set lens ROT".
    s->Accept((std::string("Set lens ") + (name ? name : "")).c_str());
  }
  RefreshAfterTabChange(ui, (code & kChange) ? 1 : 0);
}

bool ParamSpinner(PrepUI* ui, HWND tab, int id, int code) {
  const int type = Type(ui), page = PageOf(ui, type), k = id - kFirstRow;
  // Rows that are hidden or unused are turned away before anything is edited.
  if (k < 0 || k >= RowsOnPage(ui, type, page)) return true;
  const int p = k + kRowsPerPage * page;
  // True is returned for ordinary changes too, where the other tabs return false, because
  // ChangeParam has already set the key.
  if (code != kDeleteKeys) {
    ChangeParam(ui, tab, id, p, code);
    return true;
  }
  const int f = TabChannelFrame(ui);
  DeleteTabKeys(ui, "Delete advanced lens keys",
                [&](int mode) { ui->scene->DeleteShotPreLensParamKeys(p, ui->shot, f, mode); });
  return true;
}

constexpr PrepTabDef kParamTab{kParamNote, ParamInit, ParamRefresh, ParamSpinner};

}  // namespace

// Lays out the page now held in lensPage; a tab without a PrepUI is left alone. The values are not
// refreshed here.
void Ana6LensLayoutPage(HWND tab) {
  if (PrepUI* ui = PrepOfTab(tab)) LayoutRows(ui, tab);
}
void Ana6MLensLayoutPage(HWND tab) { Ana6LensLayoutPage(tab); }

INT_PTR LensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kLensTab, d, m, w, l); }
INT_PTR ClassicLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kClassicTab, d, m, w, l); }
// The five parameter tabs share one table; the shot's lens type, read at each call, decides their
// rows and pages, not the procedure.
INT_PTR Rad4LensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kParamTab, d, m, w, l); }
INT_PTR FishLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kParamTab, d, m, w, l); }
INT_PTR ModernLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kParamTab, d, m, w, l); }
INT_PTR Ana6LensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kParamTab, d, m, w, l); }
INT_PTR Ana6MLensTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kParamTab, d, m, w, l); }
