// What the perspective view's brushes share: the brush settings (the
// radius, strength, flow, range, kernel and four switches of
// TheToolSettings, one set for the whole program), the brush circle, the
// weight profiles of paint, airbrush, falloff and blur, the stroke clock,
// the toolbar buttons that drag a setting, and the toolbar texts that
// show them. Main thread only.
#pragma once

#include <vector>

#include "persp/permode.h"

// Limits of the settings a parameter drag or the smudge wheel keeps to.
constexpr double kBrushRadiusMin = 1, kBrushRadiusMax = 1000;
constexpr double kBrushRangeMin = 1e-8, kBrushRangeMax = 1e8;
constexpr int kBrushKernelMax = 50;

// Commands of the brush buttons.
enum : int {
  kCmdBrushRadius = 40552,
  kCmdBrushStrength = 40564,
  kCmdBrushFlow = 40579,
  kCmdBrushRange = 40590,
  kCmdBrushKernel = 40593,
  kCmdBrushThru = 40580,
  kCmdBrushUpdating = 40581,
  kCmdBrushSoftly = 40588,
  kCmdBrushLockEdge = 40596,
  kCmdClearGeoHPainting = 40561,
};

// The 36-point circle (10° steps) of radius r about the pixel (x, y): into
// *pixels as x, y pairs, and into the view's lasso outline on the plane one
// unit in front of its camera, where the view draws it.
void SetBrushOutline(Perspect* view, double x, double y, double r, std::vector<double>* pixels);
// Empties the view's outline and *pixels.
void ClearBrushOutline(Perspect* view, std::vector<double>* pixels);

// Seconds of the monotonic clock. Tests drive it through the seam.
double BrushClockSeconds();
void SetBrushClockForTest(double (*clock)());

// Paint: full strength within the inner third of the radius, falling
// linearly to 0 at the rim; strength in percent.
double PaintProfile(double distance, double radius, double strength);
// Airbrush: weight added at the centre in dt seconds, and the cosine
// falloff (1 at the centre, 0 at and past the rim).
double AirbrushAmount(double dt, double strength, double flow);
double AirbrushFalloff(double distance, double radius);
// The brush falloff of a touched vertex, strength in percent: softly off
// from its pixel distance, softly on from the surface-smoothed footprint m.
double BrushFalloff(double distance, double radius, double strength);
double BrushFalloffSoftly(double smoothed, double strength);
// The weight blur's blend for a step of dt seconds: brushing one spot for
// 10^(2 - flow) seconds applies 99 % of the blur.
double WeightBlurBlend(double dt, double flow);

// The brush half of the toolbar texts: set only when a shown bar of the
// view holds the radius button. The view calls it at every paint.
void UpdateBrushToolbarTexts(Perspect* view);
// Whether a shown toolbar of the view holds a button with the command.
bool ShownToolbarHolds(Perspect* view, int command);

// The toolbar buttons that change one brush setting by dragging on them.
class JeoPaintParamPMode : public PerspectMode {
 public:
  explicit JeoPaintParamPMode(int which = 0) : which(which) {}
  const char* GetName() override { return "GeoH Paint Parameters"; }
  int GetWhich() override { return which; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

  std::vector<double> outline;  // pixels of the radius preview

 private:
  void SetValue(double v);
  double Value() const;
  int which;
  int x0 = 0, y0 = 0;
  double start = 0;
};

// "Clear GeoH Painting": the press runs the command through the hook the
// GeoH floor installs; no drag follows.
class JeoParamPMode : public PerspectMode {
 public:
  explicit JeoParamPMode(int which = 0) : which(which) {}
  const char* GetName() override { return "GeoH Parameters"; }
  int GetWhich() override { return which; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;

 private:
  int which;
};
extern void (*TheClearGeoHPainting)(Perspect* view);
// The view's "GeoH Soften" command (the GeoH modes install it).
extern void (*TheSoftenSelectedGeoH)(Perspect* view);
