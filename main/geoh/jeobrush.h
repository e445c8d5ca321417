// The round brushes of the perspective view that work on GeoH weights and
// on mesh shapes: what they share (the brush visibility, the footprint of
// the brush circle, the stroke and preview timers, the pointer and keys
// read on a timer step) and the two GeoH weight brushes, "GeoH Paint"
// (raises, or with Control lowers, each touched vertex to the brush's
// profile at once) and "GeoH Airbrush" (adds or removes weight over time
// while the button is held). Main thread; the vertex tests run on the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geoh/jeomodes.h"
#include "persp/meshvis.h"

// ln 1.1: a wheel notch scales the brush by 10 %.
constexpr double kBrushNotchLog = 0.09531017980432493;

// View timers of the brushes: the stroke's steps and the wheel preview.
enum : int { kBrushStrokeTimer = 39, kBrushPreviewTimer = 49 };

// A new visibility of the mesh at the frame: the shown plane occluders,
// then the mesh itself, with its own faces hiding nothing when
// `meshProjectOnly`.
std::unique_ptr<MeshVisibility> BuildBrushVisibility(Perspect* view, int mesh, int frame, int meshProjectOnly);
// The brush circle of the settings' radius about (x, y) into *polygon and
// the view's outline, and the vertices of the visibility's mesh it
// touches (depth test, face rule, seam repeats): positive as signed bytes.
std::vector<uint8_t> BrushFootprint(Perspect* view, const MeshVisibility& vis, double x, double y,
                                    std::vector<double>* polygon);
// Pixel distance of vertex i of the visibility from (x, y).
double BrushDistance(const MeshVisibility& vis, int i, double x, double y);
// The preference's re-projection interval during a stroke, 0 .. 10 s.
double BrushUpdateInterval();
// The key flags (Shift 4, Control 8) held now and the pointer in the
// view's client pixels, for steps that run on a timer or the wheel.
int BrushHeldKeys();
void BrushPointer(Perspect* view, int* x, int* y);
void StartBrushTimer(Perspect* view, int id, int* flag);
void StopBrushTimer(Perspect* view, int id, int* flag);
// The mesh the shape brushes work on: the selected mesh, or the mesh a
// selected moving object deforms; -1 none. A press on another mesh only
// selects it ("Select different mesh") and also gives -1.
int BrushTargetMesh(Perspect* view, int x, int y);
// The mesh's vertices as three doubles each.
std::vector<double> MeshPositions(QilI* scene, int mesh);

// The brushes' shared stroke state: the visibility while a stroke runs,
// the brush polygon, the two timers and the clock of the last step.
struct BrushStroke {
  std::unique_ptr<MeshVisibility> vis;
  std::vector<double> polygon;
  double visTime = 0, lastStep = 0;
  int strokeTimer = 0, previewFlag = 0;
  int mesh = -1, frame = 0;
  int meshProjectOnly = 0;
  // Builds the visibility and stamps its time.
  void See(Perspect* view);
  // With updating on, rebuilds it once the preference's interval passed.
  void MaybeRefresh(Perspect* view);
  // Seconds since the last step, which becomes now.
  double Tick();
  // Ends the stroke: timers, outline, visibility.
  void End(Perspect* view);
  // The wheel outside a stroke: the circle shows at (x, y) for 500 ms.
  void Preview(Perspect* view, int x, int y);
  // Timer 49: the preview ends.
  void PreviewEnded(Perspect* view);
};

// The shape and blur brushes' common mode: the stroke, its timer steps at
// the pointer, and the wheel's unclamped radius (a step at once during a
// stroke, else the preview).
class BrushStrokePMode : public PerspectMode {
 public:
  void Timer(Perspect* view, int id) override;
  int Wheel(Perspect* view, int notches, int x, int y) override;
  int HidesCursor() override { return 1; }

  BrushStroke stroke;

 protected:
  // The press's common part on the mesh: the visibility at the view's
  // frame, the empty outline, dragMoved, the hold with its sub-start point,
  // and with `timed` the step timer and the clock.
  void OpenStroke(Perspect* view, int mesh, int x, int y, bool timed);
};

class JeoBrushPMode : public JeoVertexMode {
 public:
  explicit JeoBrushPMode(int airbrush) : airbrush(airbrush) {}
  const char* GetName() override { return airbrush ? "GeoH Airbrush" : "GeoH Paint"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  void Timer(Perspect* view, int id) override;
  int Wheel(Perspect* view, int notches, int x, int y) override;

  const int airbrush;
  std::vector<double> polygon;
  std::unique_ptr<MeshVisibility> vis;  // present while a stroke runs
  double visTime = 0, lastSpray = 0;
  int previewFlag = 0, sprayFlag = 0;
  int addFlag = 1;  // paint: 0 lowers the weights (Control at the press)

 private:
  void RefreshVisibility(Perspect* view);
  void EndStroke(Perspect* view);
};

class JeoPaintLassoPMode : public JeoBrushPMode {
 public:
  JeoPaintLassoPMode() : JeoBrushPMode(0) {}
};
class JeoAirBrushPMode : public JeoBrushPMode {
 public:
  JeoAirBrushPMode() : JeoBrushPMode(1) {}
};
