/*
 * Computes the weights the brushes apply and turns drags on toolbar buttons into brush settings. A
 * press records the current value, and each Drag works out the new one from the whole distance
 * since then, so rounding does not build up; Cancel puts the recorded value back. The settings
 * live in TheToolSettings, from which UpdateBrushToolbarTexts writes the button labels. The
 * distance profiles cap distance/radius at 1 and treat a radius of 0 or less as the rim.
 */
#include "persp/perbrush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/base/localefree.h"
#include "persp/permodelasso.h"
#include "persp/permodepins.h"
#include "persp/perspect.h"
#include "platform/keys.h"
#include "core/base/win32.h"
#include "scene/viewstate.h"
#include "ui/oglmovable.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

// Null until installed, so JeoParamPMode::ButtonDown tests it before calling.
void (*TheClearGeoHPainting)(Perspect* view) = nullptr;
void (*TheSoftenSelectedGeoH)(Perspect* view) = nullptr;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Unaffected by changes to the wall clock. Only differences between two readings mean anything.
double MonotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double (*gClock)() = MonotonicSeconds;

// The top bit of the result marks a key that is down now, which makes the value negative.
bool KeyDown(int vk) { return GetAsyncKeyState(vk) < 0; }

}  // namespace

// Both lists are rebuilt from scratch and match pair for pair. The first point is (x + r, y), and
// it is not repeated at the end.
void SetBrushOutline(Perspect* view, double x, double y, double r, std::vector<double>* pixels) {
  pixels->clear();
  view->lassoPoints.clear();
  for (int i = 0; i < 36; ++i) {
    const double a = i * 10 * kPi / 180;
    const double px = x + r * std::cos(a), py = y + r * std::sin(a);
    pixels->push_back(px);
    pixels->push_back(py);
    double plane[2];
    LassoPlanePointAt(view, px, py, plane);
    view->lassoPoints.push_back(plane[0]);
    view->lassoPoints.push_back(plane[1]);
  }
}

void ClearBrushOutline(Perspect* view, std::vector<double>* pixels) {
  view->lassoPoints.clear();
  pixels->clear();
}

double BrushClockSeconds() { return gClock(); }

void SetBrushClockForTest(double (*clock)()) { gClock = clock ? clock : MonotonicSeconds; }

// With radius 30 and strength 80, distance 10 gives 2/3 * 1.5 = 1 and so 0.8; distance 20 gives
// 0.5 and so 0.4.
double PaintProfile(double distance, double radius, double strength) {
  const double r = radius > 0 ? std::min(distance / radius, 1.0) : 1.0;
  return std::min((1 - r) * 1.5, 1.0) * strength * 0.01;
}

// Each unit of flow is a factor of ten: at strength 100, flow 1 adds 0.1 per second and flow 2
// adds 1.
double AirbrushAmount(double dt, double strength, double flow) {
  return dt * 0.1 * (strength * 0.01) * std::pow(10.0, flow - 1);
}

double AirbrushFalloff(double distance, double radius) {
  const double r = radius > 0 ? std::min(distance / radius, 1.0) : 1.0;
  return std::cos(r * kPi / 2);
}

// A raised cosine, flat at the centre and at the rim: half the radius gives half the strength.
double BrushFalloff(double distance, double radius, double strength) {
  const double r = radius > 0 ? std::min(distance / radius, 1.0) : 1.0;
  return (0.5 + 0.5 * std::cos(kPi * r)) * strength * 0.01;
}

// Here 1 means full strength and 0 none, the reverse of a distance, hence the 1 - smoothed.
double BrushFalloffSoftly(double smoothed, double strength) {
  return (0.5 + 0.5 * std::cos(kPi * (1 - smoothed))) * strength * 0.01;
}

// The exponential makes the result independent of how a stroke is split into steps. At flow 1 tau
// is 10 s: one 10 s step blends 0.99, and two of 5 s blend 0.9 each, leaving 0.1 * 0.1 = 0.01.
double WeightBlurBlend(double dt, double flow) {
  const double tau = std::pow(10.0, 2 - flow);
  return 1 - std::exp(-std::log(100.0) * dt / tau);
}

bool ShownToolbarHolds(Perspect* view, int command) {
  OGLMovableBars* bars = view->toolbars;
  if (!bars) return false;
  for (int i = 0; i < bars->barsInOrder.Count(); ++i) {
    const OGLMovableBar* bar = bars->barsInOrder[i];
    if (!bar->visible) continue;
    for (int k = 0; k < bar->buttons.Count(); ++k)
      if (bar->buttons[k]->id == command) return true;
  }
  return false;
}

void UpdateBrushToolbarTexts(Perspect* view) {
  UpdatePinToolbarTexts(view);
  // The pin texts come first because this return would skip them. Passing the test also proves
  // that toolbars is not null.
  if (!ShownToolbarHolds(view, kCmdBrushRadius)) return;
  OGLMovableBars* bars = view->toolbars;
  const ToolSettings& t = TheToolSettings;
  char text[96];
  CFormat(text, sizeof text, "Brush: %.0lf px", t.fuzRad);
  OGLMovableBars::SetButtonText(bars, kCmdBrushRadius, text);
  CFormat(text, sizeof text, "Strength: %.0lf%%", t.fuzStr);
  OGLMovableBars::SetButtonText(bars, kCmdBrushStrength, text);
  CFormat(text, sizeof text, "Flow: %.3lf", t.fuzFlow);
  OGLMovableBars::SetButtonText(bars, kCmdBrushFlow, text);
  CFormat(text, sizeof text, "Range: %6lg", t.softenRange);
  OGLMovableBars::SetButtonText(bars, kCmdBrushRange, text);
  std::snprintf(text, sizeof text, "Kernel: %d", t.relaxKernel);
  OGLMovableBars::SetButtonText(bars, kCmdBrushKernel, text);
  OGLMovableBars::SetButtonText(bars, kCmdBrushUpdating, t.airbrushUpdating ? "Updating: On" : "Updating: Off");
  OGLMovableBars::SetButtonText(bars, kCmdBrushThru, t.airbrushThru ? "Brush: Thru" : "Brush: Surface");
  OGLMovableBars::SetButtonText(bars, kCmdBrushSoftly, t.smudgeSoftly ? "Softly: Yes" : "Softly: No");
  OGLMovableBars::SetButtonText(bars, kCmdBrushLockEdge, t.lockRelaxBoundary ? "Lock Edge: Yes" : "Lock Edge: No");
}

double JeoPaintParamPMode::Value() const {
  const ToolSettings& t = TheToolSettings;
  switch (which) {
    case kCmdBrushRadius: return t.fuzRad;
    case kCmdBrushStrength: return t.fuzStr;
    case kCmdBrushFlow: return t.fuzFlow;
    case kCmdBrushRange: return t.softenRange;
    case kCmdBrushKernel: return t.relaxKernel;
    default: return 0;
  }
}

void JeoPaintParamPMode::SetValue(double v) {
  ToolSettings& t = TheToolSettings;
  switch (which) {
    case kCmdBrushRadius: t.fuzRad = v; break;
    case kCmdBrushStrength: t.fuzStr = v; break;
    case kCmdBrushFlow: t.fuzFlow = v; break;
    case kCmdBrushRange: t.softenRange = v; break;
    // The fraction is dropped, so 7.9 stores 7. A slow drag still gets there, because Drag counts
    // from start and not from the stored value.
    case kCmdBrushKernel: t.relaxKernel = static_cast<int>(v); break;
    default: break;
  }
}

int JeoPaintParamPMode::ButtonDown(Perspect* view, int x, int y, int) {
  x0 = x, y0 = y;
  pressX = x, pressY = y;
  start = Value();
  if (which == kCmdBrushRadius) {
    // Drawn at the middle of the view, as the mouse is on the button during this drag.
    SetBrushOutline(view, view->clientWidth / 2, view->clientHeight / 2, TheToolSettings.fuzRad, &outline);
    UpdateAllViews(view->scene, 0);
  }
  return 1;
}

int JeoPaintParamPMode::Drag(Perspect* view, int x, int y, int) {
  // Gets the address of the drag's origin, so that a cursor jump at the screen edge can be made up
  // for there.
  if (view->window) WrapCursorAtScreenEdge(view->window, 0, MAKELPARAM(x, y), &x0, &y0);
  // Right and up increase the value, since y grows downwards: 40 right and 20 up give f = 30,
  // which adds 7.5 to the radius.
  double f = ((x - x0) - (y - y0)) / 2.0;
  // The factor applies to the whole distance, so pressing Shift in mid-drag rescales the change
  // made so far.
  if (KeyDown(VK_SHIFT))
    f *= 5;
  else if (KeyDown(VK_CONTROL))
    f *= 0.1;
  switch (which) {
    case kCmdBrushRadius:
      SetValue(std::clamp(start + 0.25 * f, kBrushRadiusMin, kBrushRadiusMax));
      SetBrushOutline(view, view->clientWidth / 2, view->clientHeight / 2, TheToolSettings.fuzRad, &outline);
      break;
    case kCmdBrushStrength: SetValue(std::clamp(start + 0.25 * f, 0.0, 100.0)); break;
    case kCmdBrushFlow: SetValue(std::clamp(start + 0.005 * f, 0.0, 2.0)); break;
    // The range spans 16 powers of ten, so it is scaled rather than added to: an f of about 139
    // doubles it.
    case kCmdBrushRange: SetValue(std::clamp(start * std::exp(0.005 * f), kBrushRangeMin, kBrushRangeMax)); break;
    case kCmdBrushKernel: SetValue(std::clamp(start + 0.025 * f, 1.0, double(kBrushKernelMax))); break;
    default: break;
  }
  return 2;
}

int JeoPaintParamPMode::ButtonUp(Perspect* view, int, int, int) {
  ClearBrushOutline(view, &outline);
  UpdateAllViews(view->scene, 0);
  return 1;
}

void JeoPaintParamPMode::Cancel(Perspect* view) {
  // start is set by ButtonDown, so this relies on a press having come first.
  SetValue(start);
  if (which == kCmdBrushRadius) ClearBrushOutline(view, &outline);
}

int JeoParamPMode::ButtonDown(Perspect* view, int, int, int) {
  if (which == kCmdClearGeoHPainting && TheClearGeoHPainting) TheClearGeoHPainting(view);
  return 0;
}
