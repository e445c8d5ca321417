// The scene pass of one eye (or the mono view) for one frame: the other
// passes in their fixed order, and the 3-D marks drawn here: object paths
// with their key marks, camera frustums, the locked camera's image frame,
// the axes triad, the place flag and the horizon circle. It ends with depth
// test on, blending, line smoothing and lighting off and line width
// `pixelScale`.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "persp/perdraw.h"
#include "persp/perspect.h"
#include "persp/perspscreen.h"
#include "persp/perspoverlay.h"
#include "persp/perspshadow.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

// Colour numbers that are handed to PrefColor, not packed colour words themselves.
constexpr int kColourPaths = 7, kColourKeys = 8, kColourSafeArea = 200;
constexpr int kColourFlagHead = 201, kColourFlagTail = 202, kColourHorizon = 237;
// This bit of trackerViewFlags moves the trackers in DrawScene from before the object glyphs to
// after the meshes.
constexpr unsigned kAsDots = 1u << 7;
constexpr double kPi = 3.14159265358979323846;

// Red sits in the low byte, then green, then blue; the factor is 1/255. The word 0x4080FF gives
// red 1.0, green 0.502 and blue 0.251. Bits above the third byte are ignored, so transparency
// comes from `alpha` alone.
void ColorFromWord(int word, float alpha = 1) {
  glColor4f((word & 0xFF) * 0.003921569f, ((word >> 8) & 0xFF) * 0.003921569f, ((word >> 16) & 0xFF) * 0.003921569f,
            alpha);
}

// The type is tested before the read, so a cell that is unset or holds another type gives `def`.
// For the scene table the callers pass the field in the row position and -1 as the field.
int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

double DoubleOr(QilI* scene, int table, int row, int field, double def) {
  return scene->GetSafeType(table, row, field) == DT_DBL ? scene->GetDouble(table, row, field) : def;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is, which avoids a division by zero that would spread NaN into the
// vertices.
void Unit(double v[3]) {
  const double l = std::sqrt(Dot(v, v));
  if (l != 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

// The view camera's world direction of camera-space (x, y, -1), unit length.
void ViewDirection(const double* loc, double x, double y, double out[3]) {
  // The camera looks along its own -z. The rows of `loc` are the camera's x, y and z axes in world
  // space, so the sum over rows turns the direction without moving it.
  double d[3] = {x, y, -1};
  Unit(d);
  for (int j = 0; j < 3; j++) out[j] = d[0] * loc[j] + d[1] * loc[3 + j] + d[2] * loc[6 + j];
}

// `first` and `count` are in vertices of three floats, not in floats. GL reads straight from the
// vector's memory, so the vector must not change between the pointer call and the draw.
void DrawScratch(const std::vector<float>& v, unsigned primitive, int first, int count) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, v.data());
  glDrawArrays(primitive, first, count);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// The four corners, around the rectangle, of a camera's image at distance
// t along its pose; false without a pose or a field of view at the frame.
bool ImageCorners(QilI* scene, int object, int frame, double corners[4][3], double* position) {
  OldTransformKey pose{};
  double fov = 0;
  if (scene->GetObjPose(ObjRef{object}, frame, &pose, kPathView) == 0) return false;
  if (!scene->GetObjViewFOV(ObjRef{object}, frame, &fov)) return false;
  // An object without a valid shot, or a shot whose aspect is unset, zero, negative or NaN, is
  // treated as square; the aspect is a divisor below.
  const int shot = IntOr(scene, A_OBJ, object, ObjF::Shot, -1);
  double aspect = shot >= 0 && shot < scene->GetSafeCount(A_SHOT) ? DoubleOr(scene, A_SHOT, shot, ShotF::ImageAspect, 1) : 1;
  if (!(aspect > 0)) aspect = 1;
  const double t = DoubleOr(scene, A_OBJ, object, ObjF::WorldSize, 100);
  // The field of view is the horizontal one: T is the half width at depth 1, and T / aspect the
  // half height.
  const double T = std::tan(fov / 2);
  const double signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const double* m = pose.xform.m;
  for (int k = 0; k < 4; k++) {
    // The direction is made unit length before it is scaled, so t is the distance from the camera
    // to a corner, not the depth of the image plane. With a 90 degree field, aspect 1 and t = 100,
    // a corner lies at (57.7, 57.7, -57.7) in the camera's frame.
    double d[3] = {signs[k][0] * T, signs[k][1] * T / aspect, -1};
    Unit(d);
    for (int j = 0; j < 3; j++) corners[k][j] = m[9 + j] + t * (d[0] * m[j] + d[1] * m[3 + j] + d[2] * m[6 + j]);
  }
  for (int j = 0; j < 3; j++) position[j] = m[9 + j];
  return true;
}

void PushFloats(std::vector<float>* v, const double* p) { v->insert(v->end(), {float(p[0]), float(p[1]), float(p[2])}); }

}  // namespace

// The result is 0, 1 or 2 whatever the scene holds, because DrawAxesTriad uses it directly as an
// array index.
int PerspAxisMode(QilI* scene) {
  const int m = IntOr(scene, A_SCENE, ScnF::AxisMode, -1, 0);
  if (m >= 0 && m <= 2) return m;
  // A file or a script may hold any value: it must not stop every paint.
  static bool logged = false;
  if (!logged && TheErrorLog) ErrorLog::Log(TheErrorLog, "Perspective view: an unknown axis mode is read as Z up");
  logged = true;
  return 0;
}

// An aaLineWidth of 0 switches smoothing off altogether: both calls then leave the GL state
// untouched. Otherwise the closing call sets the width back to pixelScale, so pairs must not be
// nested.
void Perspect::AntiAlias(bool on) {
  if (aaLineWidth == 0) return;
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(float(aaLineWidth * pixelScale));
  } else {
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(float(pixelScale));
  }
}

// Blending for half-transparent marks in the mono view without smoothing. When smoothing is in
// use, AntiAlias governs GL_BLEND, and a switch-off here would end the blending for the marks that
// follow in the same AntiAlias pair.
void Perspect::TranslucentMarks(bool on) {
  if (stereoEye != 0 || aaLineWidth != 0) return;
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
}

// Mode 1 draws the paths of all shown objects, mode 2 the selected object's, mode 3 the selected
// object's and its descendants'. The root camera's own path is left out; a root of -1 leaves out
// none.
void Perspect::DrawObjectPaths(int rootCamera) {
  const int mode = scene->showPathsFor;
  if (mode <= 0 || mode > 3) return;
  int selected = -1;
  if (mode >= 2) {
    std::unique_ptr<Thing> item(GetSelectionThing(scene));
    if (item && (item->GetKind() == KIND_CAMERA || item->GetKind() == KIND_OBJECT)) selected = item->GetObject().row;
  }
  const int objects = scene->GetSafeCount(A_OBJ), shots = scene->GetSafeCount(A_SHOT);
  std::vector<int> runs;  // first vertex of each unbroken piece, then the end
  for (int j = 0; j < objects; j++) {
    if (j == rootCamera || !IntOr(scene, A_OBJ, j, ObjF::Show, 1)) continue;
    if (mode >= 2 && j != selected &&
        !(mode == 3 && selected >= 0 && scene->IsGeoHDescendant(ObjRef{j}, ObjRef{selected})))
      continue;
    const int shot = IntOr(scene, A_OBJ, j, ObjF::Shot, -1);
    if (shot < 0 || shot >= shots) continue;
    // The defaults 0 and -1 make a shot without a stop frame an empty range, which the next test
    // skips.
    const int start = IntOr(scene, A_SHOT, shot, ShotF::Start, 0), stop = IntOr(scene, A_SHOT, shot, ShotF::Stop, -1);
    if (stop < start) continue;
    scratchVertices.clear();
    runs.clear();
    std::vector<double> keys;
    bool open = false;
    // One pass collects the positions and the piece boundaries. If frames 0 to 5 have poses except
    // frame 3, five vertices are stored and `runs` becomes 0, 3, 5: one strip of three vertices
    // and one of two.
    for (int f = start; f <= stop; f++) {
      OldTransformKey pose{};
      const int state = scene->GetObjPose(ObjRef{j}, f, &pose, kPathView);
      if (state == 0) {
        open = false;  // a frame without a pose breaks the strip
        continue;
      }
      if (!open) runs.push_back(int(scratchVertices.size() / 3)), open = true;
      PushFloats(&scratchVertices, pose.xform.m + 9);
      // Frames whose pose state is 2 also get a key mark; their positions are kept apart because
      // scratchVertices is reused for the marks.
      if (state == 2) keys.insert(keys.end(), pose.xform.m + 9, pose.xform.m + 12);
    }
    // The closing end lets the loop below take each length as a difference. An object with no pose
    // at all leaves `runs` as a lone 0, and nothing is drawn.
    runs.push_back(int(scratchVertices.size() / 3));
    ColorFromWord(scene->objectColorPath ? IntOr(scene, A_OBJ, j, ObjF::Color, 0) : PrefColor(kColourPaths));
    for (size_t r = 0; r + 1 < runs.size(); r++) DrawScratch(scratchVertices, GL_LINE_STRIP, runs[r], runs[r + 1] - runs[r]);
    // Key marks are for objects with no solved path entries; the path itself has already been
    // drawn by this point.
    if (!scene->showSeedKeys || keys.empty() || scene->GetSafeCount(A_OBJ, j, ObjF::SolvedPath) > 0) continue;
    double s = DoubleOr(scene, A_SCENE, ScnF::PerspKeyMarkSize, -1, 0);
    // A stored size of 0 stands for the preference, which is relative to the world size.
    if (s == 0) s = PrefDouble(kPrefRelKeySize) * worldSize;
    // The view camera's x and y axes span the mark, so the cross faces the viewer from wherever it
    // is seen.
    const double* X = viewLocation;
    const double* Y = viewLocation + 3;
    scratchVertices.clear();
    for (size_t k = 0; k < keys.size(); k += 3) {
      const double* o = &keys[k];
      for (int sy : {1, -1}) {  // o+a+b -> o-a-b, then o+a-b -> o-a+b
        double p[3], q[3];
        for (int i = 0; i < 3; i++) p[i] = o[i] + s * (X[i] + sy * Y[i]), q[i] = o[i] - s * (X[i] + sy * Y[i]);
        PushFloats(&scratchVertices, p), PushFloats(&scratchVertices, q);
      }
    }
    ColorFromWord(PrefColor(kColourKeys));
    DrawScratch(scratchVertices, GL_LINES, 0, int(scratchVertices.size() / 3));
  }
}

void Perspect::DrawFrustums(int frame) {
  for (int j = 0, n = scene->GetSafeCount(A_OBJ); j < n; j++) {
    // An object that is hosted by another is skipped, as is the locked one, whose frustum would
    // start at the viewer's own eye.
    if (j == lockObject || !IntOr(scene, A_OBJ, j, ObjF::Show, 1) || scene->GetInt(A_OBJ, j, ObjF::Host) != j) continue;
    double c[4][3], e[3];
    if (!ImageCorners(scene, j, frame, c, e)) continue;
    scratchVertices.clear();
    for (int k = 0; k < 4; k++) PushFloats(&scratchVertices, e), PushFloats(&scratchVertices, c[k]);
    for (int k = 0; k < 4; k++) PushFloats(&scratchVertices, c[k]), PushFloats(&scratchVertices, c[(k + 1) % 4]);
    ColorFromWord(IntOr(scene, A_OBJ, j, ObjF::Color, 0), 0.5f);
    TranslucentMarks(true);
    // Sixteen vertices make eight lines: four from the camera to the corners and four around the
    // image. The second group relies on ImageCorners giving the corners in order around the
    // rectangle.
    DrawScratch(scratchVertices, GL_LINES, 0, 16);
    TranslucentMarks(false);
  }
}

void Perspect::DrawLockedImageFrame(int frame, int camera) {
  const int lens = IntOr(scene, A_OBJ, camera, ObjF::AdvLensType, 0);
  // Lens types 9 to 12 get the frame unconditionally; another type gets it when its lens differs
  // from the defaults.
  if (!(lens >= 9 && lens <= 12) && scene->IsObjLensAtDefaults(ObjRef{camera})) return;
  double c[4][3], e[3];
  if (!ImageCorners(scene, camera, frame, c, e)) return;
  scratchVertices.clear();
  // The fifth vertex repeats the first and closes the strip.
  for (int k = 0; k <= 4; k++) PushFloats(&scratchVertices, c[k % 4]);
  ColorFromWord(PrefColor(kColourSafeArea), 0.5f);
  TranslucentMarks(true);
  DrawScratch(scratchVertices, GL_LINE_STRIP, 0, 5);
  TranslucentMarks(false);
}

void Perspect::DrawAxesTriad() {
  const double w = clientWidth > 0 ? clientWidth : 1, h = clientHeight > 0 ? clientHeight : 1;
  const double V = w / h * aspectScale, T = std::tan(fov / 2), z = zoom2D;
  // Takes a window pixel, counted from the bottom left, back through zoom and pan to a ray of the
  // view camera, and returns the world point on it four near-clip distances from the eye. Unzoomed
  // and unpanned, px = w gives X = T, the right edge.
  auto through = [&](double px, double py, double out[3]) {
    const double X = ((2 * px / w - 1) / z + offset2D[0]) * T;
    const double Y = -((1 - 2 * py / h) / z - offset2D[1]) * T / V;
    ViewDirection(viewLocation, X, Y, out);
    for (int j = 0; j < 3; j++) out[j] = viewLocation[9 + j] + 4 * nearClip * out[j];
  };
  double O[3], Q1[3], Q2[3];
  // The origin and two points 28 pixels to its left and below it. The shorter of the two world
  // distances becomes the axis length, so the triad keeps about the same size on screen at any
  // zoom.
  through(32.5, 31.5, O), through(4.5, 31.5, Q1), through(32.5, 3.5, Q2);
  const double d1[3] = {O[0] - Q1[0], O[1] - Q1[1], O[2] - Q1[2]}, d2[3] = {O[0] - Q2[0], O[1] - Q2[1], O[2] - Q2[2]};
  const double L = std::min(std::sqrt(Dot(d1, d1)), std::sqrt(Dot(d2, d2)));
  const int m = PerspAxisMode(scene);
  const double a[3] = {1, 0, 0}, b[3] = {0, -1, 1}, c[3] = {0, 1, 1};
  // Mode 0 gives the plain axes. Mode 1 draws y along world z and z along world -y; mode 2 draws y
  // along world z and z along world y.
  const double axes[3][3] = {{1, 0, 0}, {0, a[m], c[m]}, {0, b[m], a[m]}};
  const float grey = 0.7f;
  const float colours[3][3] = {{1, 0, 0}, {stereoEye ? grey : 0, stereoEye ? grey : 1, stereoEye ? grey : 0}, {0, 0, 1}};
  glBegin(GL_LINES);
  for (int k = 0; k < 3; k++) {
    glColor3fv(colours[k]);
    glVertex3dv(O);
    glVertex3d(O[0] + L * axes[k][0], O[1] + L * axes[k][1], O[2] + L * axes[k][2]);
  }
  glEnd();
}

void Perspect::DrawPlaceFlag() {
  const double* P = placePoint;
  const double* D = placeDirection;
  const double* E = viewLocation + 9;
  const double* back = viewLocation + 6;
  const double rel[3] = {P[0] - E[0], P[1] - E[1], P[2] - E[2]};
  // The third row points backwards out of the camera, so the negated product is the depth of the
  // point in front of the eye.
  const double d = -Dot(rel, back);
  const double w = clientWidth > 0 ? clientWidth : 1;
  // The staff grows with the depth and so keeps its size on screen. For a window 1280 wide, depth
  // 10 and a 60 degree field, l = 64 / 1280 * 2 * 10 * 0.5 = 0.5.
  const double l = 64 / w * 2 * d * std::sin(fov / 2);
  double T[3], Ee[3], M[3];
  for (int j = 0; j < 3; j++) T[j] = P[j] + l * D[j], Ee[j] = T[j] + 0.35 * (T[j] - P[j]);
  const double te[3] = {T[0] - E[0], T[1] - E[1], T[2] - E[2]};
  // The normal is perpendicular to both the line of sight and the staff, which turns the
  // triangle's face to the viewer. Seen exactly along the staff it is zero, and the triangle
  // collapses to a line.
  double n[3] = {te[1] * D[2] - te[2] * D[1], te[2] * D[0] - te[0] * D[2], te[0] * D[1] - te[1] * D[0]};
  Unit(n);
  const double et[3] = {Ee[0] - T[0], Ee[1] - T[1], Ee[2] - T[2]};
  const double len = std::sqrt(Dot(et, et));
  for (int j = 0; j < 3; j++) M[j] = (T[j] + Ee[j]) / 2 + 1.25 * len * n[j];
  glBegin(GL_LINES);
  ColorFromWord(PrefColor(kColourFlagHead));
  glVertex3dv(P);
  // This colour stays current, so the triangle below is drawn in it too.
  ColorFromWord(PrefColor(kColourFlagTail));
  glVertex3dv(T);
  glEnd();
  glBegin(GL_TRIANGLES);
  glVertex3dv(T), glVertex3dv(Ee), glVertex3dv(M);
  glEnd();
}

void Perspect::DrawHorizon() {
  // The circle lies close around the eye. Without the depth test it is drawn over whatever is
  // there, and it writes no depth that could hide later marks.
  glDisable(GL_DEPTH_TEST);
  TranslucentMarks(true);
  ColorFromWord(PrefColor(kColourHorizon), 0.4f);
  const double* c = viewLocation + 9;
  // The circle is level with the eye, so its radius does not alter where it appears; it has to
  // clear the near plane.
  const double r = 3 * nearClip;
  glBegin(GL_LINE_LOOP);
  for (int k = 0; k <= 20; k++) {
    const double a = k * 18 * kPi / 180;
    glVertex3d(c[0] + r * std::cos(a), c[1] + r * std::sin(a), c[2]);
  }
  glEnd();
  TranslucentMarks(false);
  glEnable(GL_DEPTH_TEST);
}

void Perspect::DrawScene(int frame, int offscreen) {
  const int objects = scene->GetSafeCount(A_OBJ);
  // A lock on an object that has since gone is dropped before LockedCamera is asked about it.
  if (lockObject >= objects) lockObject = -1;
  const int root = lockObject >= 0 ? LockedCamera() : -1;
  // The frame is published in this member for the length of the pass and set back to -1 at the
  // end, so an early return added here must reset it too.
  drawFrame = frame;
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);  // the camera set-up leaves its lights enabled
  // The opaque projection screens; the locked camera's own shot behind
  // everything when its screen leaves the ordinary background.
  if (DrawProjectionScreens(this, frame, 0) == 0) DrawBackgroundImage(frame);
  if (showGrid) {
    AntiAlias(true);
    DrawGrid();
    AntiAlias(false);
  }
  const bool dots = scene->trackerViewFlags & kAsDots;
  if (!dots) DrawTrackers(frame);
  glEnable(GL_LIGHTING);
  DrawObjectGlyphs(frame, root);
  glDisable(GL_LIGHTING);
  AntiAlias(true);
  DrawSceneGeoHBones(this, frame);
  DrawMeshPins(frame);
  DrawObjectPaths(root);
  DrawFlexes(frame);
  AntiAlias(false);
  DrawExtraPoints();
  DrawSceneMeshes(this, frame);
  // The transparent screens come after the meshes, so that they blend over what is already drawn.
  DrawProjectionScreens(this, frame, 1);
  if (dots) DrawTrackers(frame);
  AntiAlias(true);
  // Polygon smoothing works through alpha, so it depends on the blending that AntiAlias has just
  // switched on.
  if (aaLineWidth != 0) glEnable(GL_POLYGON_SMOOTH);
  for (int i = 0, n = scene->GetSafeCount(A_LIGHT); i < n; i++) DrawLight(i, frame);
  if (aaLineWidth != 0) glDisable(GL_POLYGON_SMOOTH);
  AntiAlias(false);
  if (showWedge) {
    AntiAlias(true);
    DrawFrustums(frame);
    AntiAlias(false);
  }
  if (root >= 0) DrawLockedImageFrame(frame, root);
  AntiAlias(true);
  DrawAxesTriad();
  if (placeFlag) DrawPlaceFlag();
  if (showHorizon) DrawHorizon();
  DrawFlashRings(this, frame);
  AntiAlias(false);
  DrawTrackerNames(this, frame);
  DrawNotes(this, frame);
  DrawLassoOutline(this);
  DrawZoomFrame(this);
  if (PerspShadowsEnabled() && (stereoEye == 0 || lockObject >= 0)) DrawShadows(this, frame);
  DrawInfoText(this, frame);
  // The passes above leave differing states behind; these lines establish the state promised to
  // the caller, whichever of them ran.
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_LIGHTING);
  glLineWidth(float(pixelScale));
  if (offscreen) DrawBurnIn(frame, 1);  // a preview frame's own burn-in
  drawFrame = -1;
}
