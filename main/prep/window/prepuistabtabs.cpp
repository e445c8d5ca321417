// The stabiliser and output tabs of the preprocessor window: how each axis
// is stabilised, the hand-keyed corrections of the stabilised centre, and
// the output resampling. Everything animated here is read, keyed and
// deleted at the window's whole frame.
#include <algorithm>

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prep/window/prepui.h"
#include "prep/window/prepuitabkit.h"
#include "prep/window/prepuitabs.h"
#include "prep/window/prepuitips.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Must equal the constant of the same name in the tab kit, which tests the same notification code
// after a tab's handler has declined it.
constexpr int kDeleteKeys = 16;

// ---- Stabilize ----

enum : int { kTranslation = 1516, kRotation = 1517, kAnimate = 1519, kMaxZoom = 1532, kCutFreq = 1524 };

// The result is the item's index in kAxis. The `on` bit is tested first, so a peg bit alone counts
// for nothing: for translation, mode 1 gives 1 (Filter), 33 gives 2 (Peg) and 32 gives 0 (None).
int AxisChoice(int mode, int on, int peg) { return !(mode & on) ? 0 : (mode & peg) ? 2 : 1; }

// The item order carries meaning: StabilizeRefresh selects by index, so reordering a list here
// means changing the index arithmetic there.
void StabilizeInit(PrepUI* ui, HWND tab) {
  static const char* const kAxis[] = {"None", "Filter", "Peg"};
  static const char* const kAnimateItems[] = {"Neither", "Translate", "Zoom", "Both"};
  FillChoices(tab, kTranslation, kAxis, 3);
  FillChoices(tab, kRotation, kAxis, 3);
  FillChoices(tab, kAnimate, kAnimateItems, 4);
  SetUpSpinner(tab, {kMaxZoom, kPlainSpinner, 0.5, 10, 0.05, 1});
  // The cut frequency stops at half the frame rate as it is on opening.
  const double top = std::max(0.01, ui->scene->GetDouble(A_SHOT, ui->shot, ShotF::Rate) / 2);
  // The floor of 0.01 on top keeps the range valid when the rate reads as zero, and std::clamp
  // needs its lower bound not to exceed the upper. At rate 24 the top is 12 and the default 1; at
  // rate 1.5 both are 0.75.
  SetUpSpinner(tab, {kCutFreq, kPlainSpinner, 0.01, top, 0.1, std::clamp(1.0, 0.01, top)});
}

void StabilizeRefresh(PrepUI* ui, HWND tab) {
  QilI* s = ui->scene;
  const int mode = s->GetInt(A_SHOT, ui->shot, ShotF::StabilizeMode);
  SelectChoice(tab, kTranslation, AxisChoice(mode, 1, 32));
  SelectChoice(tab, kRotation, AxisChoice(mode, 2, 64));
  // Bit 8 adds 1 and bit 4 adds 2, which gives the item's index: mode 8 is Translate, 4 is Zoom
  // and 12 is Both.
  SelectChoice(tab, kAnimate, ((mode & 8) ? 1 : 0) + ((mode & 4) ? 2 : 0));
  ShowSpinner(tab, kMaxZoom, s->GetDouble(A_SHOT, ui->shot, ShotF::MaxScale), false);
  const int w = TabWholeFrame(ui);
  ShowSpinner(tab, kCutFreq, s->GetShotFrequency(ui->shot, w), s->FindShotFrequencyKey(ui->shot, w) >= 0);
  // The cut frequency is offered while at least one axis is on Filter. Mode 35 pegs translation
  // but filters rotation, so it is enabled; mode 99 pegs both, so it is disabled.
  SetEnabled(tab, kCutFreq, AxisChoice(mode, 1, 32) == 1 || AxisChoice(mode, 2, 64) == 1);
}

bool StabilizeSpinner(PrepUI* ui, HWND, int id, int code) {
  if (code != kDeleteKeys) return false;
  // Deletion on another spinner, such as the maximum zoom, is reported as handled and changes
  // nothing.
  if (id != kCutFreq) return true;
  const int w = TabWholeFrame(ui);
  DeleteTabKeys(ui, "Delete freq keys", [&](int mode) { ui->scene->DeleteShotFrequencyKeys(ui->shot, w, mode); });
  return true;
}

constexpr PrepTabDef kStabilizeTab{167, StabilizeInit, StabilizeRefresh, StabilizeSpinner};

// ---- Adjust ----

enum : int { kDeltaU = 1528, kDeltaV = 1533, kDeltaRot = 1537, kDeltaZoom = 1542 };

// These two are kept out of kAdjustChannels because U and V are the two halves of one motion
// channel, read, keyed and deleted as a pair.
constexpr PrepSpinnerSpec kMotionSpinners[] = {
    {kDeltaU, kSpinnerAngle, -360 * kPrepDegree, 360 * kPrepDegree, 0.1 * kPrepDegree, 0},
    {kDeltaV, kSpinnerAngle, -360 * kPrepDegree, 360 * kPrepDegree, 0.1 * kPrepDegree, 0},
};
// Both rows are marked as whole-frame channels. The row count is written as a literal 2 in
// AdjustRefresh and AdjustSpinner, so a new row needs those changed too.
constexpr PrepChannelSpinner kAdjustChannels[] = {
    {{kDeltaRot, kSpinnerAngle, -360 * kPrepDegree, 360 * kPrepDegree, 0.1 * kPrepDegree, 0}, ShotF::AdjustRotation, true,
     "Delete rotation keys"},
    {{kDeltaZoom, kPlainSpinner, 0.1, 10, 0.001, 1, 4}, ShotF::AdjustScale, true, "Delete scale keys"},
};

void AdjustInit(PrepUI*, HWND tab) {
  SetUpSpinners(tab, kMotionSpinners, 2);
  for (const PrepChannelSpinner& c : kAdjustChannels) SetUpSpinner(tab, c.spec);
}

void AdjustRefresh(PrepUI* ui, HWND tab) {
  QilI* s = ui->scene;
  const int w = TabWholeFrame(ui);
  double uv[2] = {0, 0};
  s->GetShotAdjustMotion(ui->shot, w, uv);
  // One lookup serves both spinners: a key on the motion channel lights U and V together.
  const bool key = s->FindShotChannelKey(ShotF::AdjustMotion, ui->shot, w) >= 0;
  ShowSpinner(tab, kDeltaU, uv[0], key);
  ShowSpinner(tab, kDeltaV, uv[1], key);
  ShowChannelSpinners(ui, tab, kAdjustChannels, 2);
}

bool AdjustSpinner(PrepUI* ui, HWND, int id, int code) {
  if (code != kDeleteKeys) return false;
  // A right click on either spinner deletes keys of the shared channel, so the other one loses its
  // key as well.
  if (id == kDeltaU || id == kDeltaV) {
    const int w = TabWholeFrame(ui);
    DeleteTabKeys(ui, "Delete motion keys",
                  [&](int mode) { ui->scene->DeleteShotAdjustMotionKeys(ui->shot, w, mode); });
  } else if (const PrepChannelSpinner* row = FindChannelSpinner(kAdjustChannels, 2, id)) {
    DeleteChannelSpinnerKeys(ui, *row);
  }
  return true;
}

constexpr PrepTabDef kAdjustTab{169, AdjustInit, AdjustRefresh, AdjustSpinner};

// ---- Output ----

enum : int { kResample = 1531, kNewWidth = 1544, kNewHeight = 1536, kNewAspect = 1541 };
// The controls that are usable only while resampling is on; OutputRefresh enables or disables them
// together.
constexpr int kResampled[] = {kNewWidth, kNewHeight, kNewAspect, 1015, 1016, 1037};
constexpr PrepSpinnerSpec kOutputSpinners[] = {
    {kNewWidth, kIntegerSpinner, 32, 100000, 1, 1920, 0},
    {kNewHeight, kIntegerSpinner, 32, 100000, 1, 1080, 0},
    {kNewAspect, kPlainSpinner, 0.025, 50, 0.001, 1},
};

void OutputInit(PrepUI*, HWND tab) {
  SetUpSpinners(tab, kOutputSpinners, 3);
  AttachPrepTip(tab, 1568, kTipApplyStab);
  AttachPrepTip(tab, 1569, kTipRemoveStab);
}

void OutputRefresh(PrepUI* ui, HWND tab) {
  QilI* s = ui->scene;
  // The resample flag is bit 128 of the same mode field whose low bits hold the axis choices of
  // the Stabilize tab, so code that writes either must preserve the other's bits.
  const bool resample = (s->GetInt(A_SHOT, ui->shot, ShotF::StabilizeMode) & 128) != 0;
  SetChecked(tab, kResample, resample);
  ShowSpinner(tab, kNewWidth, s->GetInt(A_SHOT, ui->shot, ShotF::OutHRes), false);
  ShowSpinner(tab, kNewHeight, s->GetInt(A_SHOT, ui->shot, ShotF::OutVRes), false);
  ShowSpinner(tab, kNewAspect, s->GetDouble(A_SHOT, ui->shot, ShotF::OutAspect), false);
  for (int id : kResampled) SetEnabled(tab, id, resample);
  // These boxes show bits 8, 4 and 2 of GyroAffect instead of a field of the shot, and they do not
  // follow the resample flag.
  SetChecked(tab, 1889, (GyroAffect & 8) != 0);
  SetChecked(tab, 1890, (GyroAffect & 4) != 0);
  SetChecked(tab, 1891, (GyroAffect & 2) != 0);
}

// With no spinner handler, value changes go straight to the window's SpinnerChanged, and a right
// click for key deletion does nothing, since these sizes show no keys.
constexpr PrepTabDef kOutputTab{170, OutputInit, OutputRefresh, nullptr};

}  // namespace

// A Windows dialog procedure has no parameter for a tab's description, so each tab has a thin
// function that binds its own definition to the shared RunPrepTab.
INT_PTR StabilizeTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kStabilizeTab, d, m, w, l); }
INT_PTR AdjustTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kAdjustTab, d, m, w, l); }
INT_PTR OutputTabProc(HWND d, UINT m, WPARAM w, LPARAM l) { return RunPrepTab(kOutputTab, d, m, w, l); }
