// The five advanced lens panels: the lens models each serves, its template,
// pages and the spinner settings of its parameter rows.
#include "panels/advlensmembers.h"

#include "panels/advlensrows.h"
#include "panels/lenspanel.h"
#include "panels/spinner.h"

namespace {

constexpr double kRot = 0.2617993877991494;  // 15 degrees
constexpr int kSpinnerNumber = 0, kSpinnerAngleRad = kSpinnerAngle;

// The range, reset value and decimals of a parameter that has no special case below.
AdvLensRowSpin Coefficient(int) { return {kSpinnerNumber, -25, 25, 0, 6}; }

// The anamorphic models end with HCTR, VCTR, HSCL, VSCL, ROT.
AdvLensRowSpin AnamorphicTail(int fromEnd) {
  // fromEnd counts back from the last parameter: 0 is ROT, 1 and 2 are VSCL and HSCL. VCTR and
  // HCTR, at 3 and 4, fall through to the plain coefficient range.
  if (fromEnd == 0) return {kSpinnerAngleRad, -kRot, kRot, 0, 3};
  if (fromEnd <= 2) return {kSpinnerNumber, 0.1, 10, 1, 3};
  return Coefficient(0);
}
// 22 is the last index of the 23 parameters in kAna6, so k = 20 gives 2, a scale. The 13 in Ana6M
// goes with the 14 of kAna6M in the same way.
AdvLensRowSpin Ana6(int k) { return AnamorphicTail(22 - k); }
AdvLensRowSpin Ana6M(int k) { return AnamorphicTail(13 - k); }

AdvLensRowSpin Mod(int k) {
  if (k == 3) return {kSpinnerNumber, -10, 10, 1, 4};   // Eccentricity
  if (k == 4) return {kSpinnerNumber, 0.2, 5, 1, 4};    // VScale
  return Coefficient(k);
}

AdvLensRowSpin Fish(int k) {
  if (k == 4) return {kSpinnerNumber, 0, 20, 1, 6};  // Scale
  if (k == 5) return {kSpinnerNumber, 0, 2, 1, 6};   // AngFac
  return Coefficient(k);
}

// The one-page members share gSinglePage, since their page is taken as 0 without reading it. The
// other two keep their page here, so a reopened panel shows the same page again.
int gAna6Page = 0, gAna6MPage = 0, gSinglePage = 0;

const AdvLensMember kRad4{255, "Radial-4th Solver Controls", {2, 6}, 8, 1, false, Coefficient, &gSinglePage};
const AdvLensMember kAna6{256, "Anamorphic-6th Solver Controls", {3, 7}, 23, 3, true, Ana6, &gAna6Page};
const AdvLensMember kAna6M{257, "Anamorphic-6th-Merged Solver Controls", {5, 8}, 14, 2, true, Ana6M, &gAna6MPage};
const AdvLensMember kMod{258, "Radial + Squash Solver Controls", {4}, 7, 1, false, Mod, &gSinglePage};
// One template serves four models, so there is no fixed title; the panel asks FisheyePanelTitle
// when it opens.
const AdvLensMember kFish{262, nullptr, {9, 10, 11, 12}, 8, 1, false, Fish, &gSinglePage};

}  // namespace

// Windows calls a dialog procedure without any member, so each panel needs its own to supply one.
INT_PTR LensRad4PanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdvLensRowsProc(kRad4, hwnd, msg, wParam, lParam);
}
INT_PTR LensAna6PanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdvLensRowsProc(kAna6, hwnd, msg, wParam, lParam);
}
INT_PTR LensAna6MPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdvLensRowsProc(kAna6M, hwnd, msg, wParam, lParam);
}
INT_PTR LensModPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdvLensRowsProc(kMod, hwnd, msg, wParam, lParam);
}
INT_PTR LensFishPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return AdvLensRowsProc(kFish, hwnd, msg, wParam, lParam);
}

void RegisterAdvLensMembers() {
  const struct {
    const AdvLensMember* member;
    DLGPROC proc;
  } all[] = {{&kRad4, LensRad4PanProc}, {&kAna6, LensAna6PanProc}, {&kAna6M, LensAna6MPanProc},
             {&kMod, LensModPanProc},   {&kFish, LensFishPanProc}};
  // A 0 among the types is an unfilled slot, not a model.
  for (const auto& e : all)
    for (int t : e.member->types)
      if (t) SetAdvLensPanel(t, {e.member->templateId, e.proc});
}
