// GeoH lasso selection: the point-in-lasso vertex test every GeoH lasso and
// brush shares, the face rule and seam repeats that keep a selection on the
// visible surface, the brush circle, and the two lasso modes that give the
// current GeoH object the vertices inside a lasso ("GeoH Surface Lasso":
// only those on the visible surface; "GeoH Thru Lasso": every one in front
// of the eye) or, with Control, take them away.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "geoh/jeomodes.h"
#include "persp/meshvis.h"

// Mask values of a lasso selection. A vertex is selected when its value
// read as a signed byte is positive.
enum : uint8_t { kLassoInside = 1, kLassoFront = 3, kLassoRepeat = 99, kLassoRejected = 255 };
inline bool LassoSelected(uint8_t v) { return static_cast<int8_t>(v) > 0; }

// Sets mask[i] = 1 for each vertex in front of the eye (its visibility bit)
// inside the closed pixel polygon by the non-zero winding rule; with the
// depth test also only where nothing in the depth image is nearer. Writes
// nothing for other vertices.
class ParallelJeoLassoVtxTask : public ParallelTask {
 public:
  // closed: (x, y) pairs, the first point repeated at the end.
  // slack: with the depth tested, how much nearer the depth image may be
  // at each vertex (OwnSurfaceSlack), so that the mesh's own surface around
  // a vertex does not hide it; null tests the depth exactly.
  ParallelJeoLassoVtxTask(const MeshVisibility* vis, std::vector<double> closed, int depthTest, uint8_t* mask,
                          const float* slack = nullptr)
      : vis(vis), polygon(std::move(closed)), depthTest(depthTest), mask(mask), slack(slack) {}
  void Run(int first, int count, int threadIndex) override;
  // Over every vertex of the record: quanta of max(n / (4 threads), 1024)
  // on the pool, or on the caller.
  void RunAll();

 private:
  const MeshVisibility* vis;
  std::vector<double> polygon;
  int depthTest;
  uint8_t* mask;
  const float* slack;
};

// The mask of the vertices inside the polygon (a pixel (x, y) list, not
// closed) of the record's mesh; nothing with fewer than 3 points. With
// depthTest, a vertex a nearer surface hides is left out, the mesh's own
// faces around it aside (a dense or sloped mesh does not hide itself). faceRule:
// while Thru is off and the mesh hides back faces, a vertex stays only when
// one of its faces faces the eye or it is on none. repeats: the copies of a
// selected vertex at its position are selected too.
std::vector<uint8_t> JeoLassoSelect(const MeshVisibility& vis, const std::vector<double>& polygon, int depthTest,
                                    int faceRule, int repeats);
// Spreads the selection over the copies of each selected vertex at its
// position (value 99).
void SpreadLassoRepeats(QilI* scene, int mesh, std::vector<uint8_t>* mask);

// Appends the pointer to the view's lasso outline and to the pixel polygon
// (both four corners under the scene's rectangular selections).
void AddJeoLassoPoint(Perspect* view, std::vector<double>* polygon, int x, int y);
// The 36-point circle of radius r about (cx, cy) as the pixel polygon and
// the view's outline.
void BuildBrushCircle(Perspect* view, double cx, double cy, std::vector<double>* polygon, double r);

// A click of a lasso mode: the object under the pointer becomes the
// selection ("Select different GeoH object"), or nothing clears it ("Clear
// selection"); each in its own hold. meshIsNothing: a mesh under the
// pointer counts as nothing, else as an item that changes nothing.
void SelectOrClearAt(Perspect* view, int x, int y, int meshIsNothing);

// What a lasso stroke of the GeoH family holds: the pixel polygon and the
// visibility built at the press.
struct JeoLassoStroke {
  std::vector<double> polygon;
  std::unique_ptr<MeshVisibility> vis;
  // Empties the view's outline and the polygon and drops the visibility.
  void EndStroke(Perspect* view);
  // The same, and the hold is cancelled.
  void CancelStroke(Perspect* view);
};

class JeoLassoPMode : public JeoVertexMode, public JeoLassoStroke {
 public:
  explicit JeoLassoPMode(int through) : through(through) {}
  const char* GetName() override { return through ? "GeoH Thru Lasso" : "GeoH Surface Lasso"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

  const int through;
  int writeValue = 1;
};

class JeoSurfLassoPMode : public JeoLassoPMode {
 public:
  JeoSurfLassoPMode() : JeoLassoPMode(0) {}
};
class JeoThruLassoPMode : public JeoLassoPMode {
 public:
  JeoThruLassoPMode() : JeoLassoPMode(1) {}
};
