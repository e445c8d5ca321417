// The trackers in the perspective view: symbols at solved and seed
// positions, lines to linked targets, and in a locked view the shot's
// unsolved trackers just beyond the near plane on their image rays.
#include <GL/gl.h>

#include <cmath>

#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"
#include "scene/safeint.h"

namespace {

// Turns the scene's trackers into batches of points, lines or triangles, and uses the same
// geometry for drawing and for picking. DrawTrackers works in passes, and each pass empties the
// shared scratch arrays, adds vertices with one tag apiece and hands them on before the next
// begins. While picking a tag is the tracker's row, otherwise its colour word. The passes read
// viewLocation, fov and nearClip, so the view must be set up for the frame beforehand.
constexpr int kColourFlashOn = 78, kColourFlashOff = 79, kColourSelected = 12, kColourTrackers = 13;
constexpr int kColourPlanar = 10, kColourSeed = 22, kColourLink = 77, kColourNotExported = 98;
constexpr int kColourZWT = 114, kColourAuto = 115, kColourOppositeSelection = 212;
// A tracker whose stored colour is exactly this word counts as having none, and the colour rule
// goes on to the preferences.
constexpr int kNoColour = 0x818283;
// These bits are tested in the scene's viewFlags, while the three on the next line belong to
// trackerViewFlags; the two sets must not be mixed.
constexpr unsigned kShow3DPoints = 1u << 2, kShow3DSeeds = 1u << 3, kShowTrackers = 1u << 5, kOnlyThisObject = 1u << 10;
constexpr unsigned kAsDots = 1u << 7, kAltColours = 1u << 8, kOnlySelected = 1u << 11;
// The bit in GetPos2D's result that must be set before u and v are used.
constexpr int kPosValid = 4;
constexpr int kPlanarKind = 4;

// Every tracker's fields are read each paint: one walk of the tree each.
int IntOr(QilI* scene, int table, int row, int field, int def) { return SafeIntOr(scene, def, table, row, field); }

// Red sits in the low byte and the factor is 1/255: 0x0000FF gives pure red.
void ColorFromWord(int word) {
  glColor3f((word & 0xFF) * 0.003921569f, ((word >> 8) & 0xFF) * 0.003921569f, ((word >> 16) & 0xFF) * 0.003921569f);
}

constexpr double kPi = 3.14159265358979323846;

// The camera of a shot: the object that hosts itself and has that shot; -1 none.
int ShotCamera(QilI* scene, int shot) {
  for (int o = 0, n = scene->GetSafeCount(A_OBJ); o < n; o++)
    if (IntOr(scene, A_OBJ, o, ObjF::Host, -1) == o && IntOr(scene, A_OBJ, o, ObjF::Shot, -1) == shot) return o;
  return -1;
}

// A negative flashState ends the test before the list is walked, which matters because this runs
// for each tracker being coloured.
bool Flashing(QilI* scene, int t) {
  if (scene->flashState < 0) return false;
  for (int i = 0; i < scene->flashTrackers.Count(); i++)
    if (scene->flashTrackers[i] == t) return true;
  return false;
}

}  // namespace

namespace {

// The colour rule with the tracker's selection already read: the drawing
// loop reads each field of a row once.
int TrackerColourOf(QilI* scene, int t, bool selected, bool planar, const Tab<uint8_t>* opposite) {
  // The order of the tests is the priority. Flashing comes before selection, so a selected tracker
  // still changes colour as flashState goes between zero and nonzero.
  if (Flashing(scene, t)) return PrefColor(scene->flashState != 0 ? kColourFlashOn : kColourFlashOff);
  if (selected) return PrefColor(kColourSelected);
  // The table may be null or shorter than the tracker list, and a row beyond its end counts as not
  // linked.
  if (!planar && opposite && t < opposite->Count() && (*opposite)[t]) return PrefColor(kColourOppositeSelection);
  const int own = IntOr(scene, A_TRACKER, t, (scene->trackerViewFlags & kAltColours) ? TrkF::AltColor : TrkF::Color, 0);
  if (own != kNoColour) return own;
  if (IntOr(scene, A_TRACKER, t, TrkF::ZeroWeighted, 0)) return PrefColor(kColourZWT);
  // The default of 1 treats a tracker without a readable export field as exported.
  if (!planar && !IntOr(scene, A_TRACKER, t, TrkF::IsExported, 1)) return PrefColor(kColourNotExported);
  if (IntOr(scene, A_TRACKER, t, TrkF::BlipSource, -1) >= 0) return PrefColor(kColourAuto);
  return PrefColor(planar ? kColourPlanar : kColourTrackers);
}

}  // namespace

// For callers that have not read the selection yet; DrawTrackers passes its own copy to
// TrackerColourOf instead.
int PerspTrackerColour(QilI* scene, int t, bool planar, const Tab<uint8_t>* opposite) {
  return TrackerColourOf(scene, t, IntOr(scene, A_TRACKER, t, TrkF::Selected, 0) != 0, planar, opposite);
}

bool Perspect::TrackerVisible(int t) {
  return TrackerVisible(IntOr(scene, A_TRACKER, t, TrkF::Owner, -1), IntOr(scene, A_TRACKER, t, TrkF::Selected, 0) != 0);
}

// In a locked view with showOnlyLocked the owner alone decides, and neither the selection nor the
// flags count. Otherwise both filters must pass: a selected tracker gets past kOnlySelected but is
// still hidden by kOnlyThisObject when its owner is not the active object.
bool Perspect::TrackerVisible(int owner, bool selected) const {
  if (showOnlyLocked && lockObject >= 0) return owner == lockObject;
  if (!selected && (scene->trackerViewFlags & kOnlySelected)) return false;
  return !(scene->viewFlags & kOnlyThisObject) || owner == scene->activeObject.row;
}

// u from -1 to 1 spans the full circle and v from -1 to 1 runs from straight up to straight down.
// (0, 0) gives the camera's -z axis, (0.5, 0) its +x axis and (0, 1) its -y axis. The direction
// has unit length, so the point lies 3 * nearClip from the view's position, though the axes are
// those of the camera's pose.
void Perspect::VrRayPoint(int camera, int frame, double u, double v, double out[3]) {
  // Longitude across the image, latitude down it, about the camera's axes.
  OldTransformKey pose{};
  scene->GetObjPose(ObjRef{camera}, frame, &pose, kPathSolvedElseSeed);
  const double* Xc = pose.xform.m;
  const double* Yc = pose.xform.m + 3;
  const double* Zc = pose.xform.m + 6;
  const double lambda = kPi * u, beta = kPi / 2 * v;
  const double a = std::cos(beta) * std::sin(lambda), b = -std::sin(beta), c = -std::cos(beta) * std::cos(lambda);
  for (int j = 0; j < 3; j++) out[j] = viewLocation[9 + j] + 3 * nearClip * (a * Xc[j] + b * Yc[j] + c * Zc[j]);
}

// The direction is not normalised, so every point lies at the same depth, 1.01 * nearClip, and
// escapes near clipping. fov spans the image width. With fov 90 degrees, aspect 2 and nearClip 1,
// (1, 1) lands 1.01 right, 0.505 down and 1.01 ahead.
void Perspect::ImageRayPoint(double u, double v, double aspect, double out[3]) {
  const double t = std::tan(fov / 2);
  const double d[3] = {u * t, -v * t / aspect, -1};
  const double* X = viewLocation;
  const double* Y = viewLocation + 3;
  const double* Z = viewLocation + 6;
  for (int j = 0; j < 3; j++) out[j] = viewLocation[9 + j] + 1.01 * nearClip * (d[0] * X[j] + d[1] * Y[j] - Z[j]);
}

// The rectangle of every shown 3-D planar tracker at its pose, drawn in one
// call with a colour per vertex; each segment picks its tracker.
void Perspect::DrawPlanarOutlines(int frame) {
  ClearScratch();
  for (int t = 0, trackers = scene->GetSafeCount(A_TRACKER); t < trackers; t++) {
    if (!(IntOr(scene, A_TRACKER, t, TrkF::PlanarMotion, 0) & 1) || !IntOr(scene, A_TRACKER, t, TrkF::Show, 1)) continue;
    Transform pose;
    double w = 0, h = 0;
    // A tracker without a pose at this frame adds nothing; w and h are the full sides, hence the
    // factors of one half below.
    if (!scene->GetPlanar3DPose(t, frame, 0, &pose, nullptr, &w, &h)) continue;
    const int c = picking ? t : PerspTrackerColour(scene, t, true);
    const double corner[5][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
    auto add = [&](const double* k) {
      double p[3];
      for (int j = 0; j < 3; j++) p[j] = pose.m[9 + j] + k[0] * w * pose.m[j] + k[1] * h * pose.m[3 + j];
      AddTaggedVertex(p, c);
    };
    // Each side is a separate segment, giving eight vertices per tracker. The fifth corner repeats
    // the first, so k + 1 closes the outline.
    for (int k = 0; k < 4; k++) add(corner[k]), add(corner[k + 1]);
  }
  const int n = int(pickTags.size());
  if (n == 0) return;
  // The tags are tracker rows here, not colours, so they must not reach the colour array below.
  if (picking) {
    HitTestScratch(kBatchSegments, 0, n, 1, kPickTagItem, 1, 0);
    return;
  }
  const int lineWidth = PrefInt(hiResLevel ? kPrefAltLineWidth : kPrefTrackerLineWidth);
  if (aaLineWidth != 0) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(aaLineWidth * pixelScaleF);
  }
  if (lineWidth != 0) glLineWidth(float(lineWidth + 1) * pixelScaleF);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
  // Three bytes are read out of each four-byte tag, which skips the unused top byte.
  glColorPointer(3, GL_UNSIGNED_BYTE, 4, pickTags.data());  // the tags are 0x00BBGGRR words
  glDrawArrays(GL_LINES, 0, n);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (aaLineWidth != 0) {
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
  }
  // Later passes count on the plain width being current again.
  glLineWidth(pixelScaleF);
}

void Perspect::DrawTrackers(int frame) {
  // A lock beyond the object table is handled as no lock at all.
  const bool locked = lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ);
  const int lockShot = locked ? IntOr(scene, A_OBJ, lockObject, ObjF::Shot, -1) : -1;
  const double aspect = lockShot >= 0 && scene->GetSafeType(A_SHOT, lockShot, ShotF::ImageAspect) == DT_DBL
                            ? scene->GetDouble(A_SHOT, lockShot, ShotF::ImageAspect) : 1;
  const int trackers = scene->GetSafeCount(A_TRACKER);
  const bool dots = scene->trackerViewFlags & kAsDots, asX = PrefInt(kPrefTrackersAsX) != 0;
  const double* X = viewLocation;
  const double* Y = viewLocation + 3;
  // Trackers of other objects linked to or from the selection show in their own colour.
  Tab<uint8_t> opposite;
  // Picking needs no colours, so the table stays empty then and TrackerColourOf's range check
  // covers that.
  if (!picking) scene->FlagLinkedToSelection(&opposite);
  // Image positions of the locked shot lie on the rays of its camera's lens.
  SolverLensEng lens;
  bool undistort = false;
  if (locked) {
    const int camera = ShotCamera(scene, lockShot);
    if (camera >= 0) {
      LensParams params;
      scene->GetObjLens(ObjRef{camera}, frame, &params);
      SolverLensEng::Init(&lens, params, aspect);
      // An identity lens skips the undistortion of each point.
      undistort = !lens.identity;
    }
  }
  auto imageRay = [&](double u, double v, double out[3]) {
    if (undistort) {
      double ideal[2];
      // The third argument is the focal length in half image widths, 1 at a fov of 90 degrees.
      // ImageRayPoint multiplies by its inverse again.
      lens.Undistort(nullptr, u, v, 1 / std::tan(fov / 2), ideal);
      u = ideal[0], v = ideal[1];
    }
    ImageRayPoint(u, v, aspect, out);
  };
  const bool vr = lockShot >= 0 && (IntOr(scene, A_SHOT, lockShot, ShotF::VrMode, 0) & 1);

  // Symbols at solved and seed positions.
  double m = scene->GetSafeType(A_SCENE, ScnF::PerspTrackerSize) == DT_DBL ? scene->GetDouble(A_SCENE, ScnF::PerspTrackerSize) : 0;
  // A scene size of zero means no size of its own; the preference is then scaled by the world
  // size.
  if (m == 0) m = PrefDouble(kPrefRelTrackerSize) * worldSize;
  double s = 0.5 * m;
  // s is the half width and m the height of a triangle, but a cross needs equal arms, so both
  // become 0.3 of the size.
  if (asX) m *= 0.3, s = m;
  double A[3], B[3];
  // Built from the view's own axes, so the symbols face the viewer from any direction.
  for (int j = 0; j < 3; j++) A[j] = s * X[j], B[j] = m * Y[j];
  // Holds A and B by reference: the last pass gives them new values and then uses this same lambda
  // for its boxes.
  auto add = [&](const double* P, double a, double b, int tag) {
    const double q[3] = {P[0] + a * A[0] + b * B[0], P[1] + a * A[1] + b * B[1], P[2] + a * A[2] + b * B[2]};
    AddTaggedVertex(q, tag);
  };
  // Per paint, not per tracker: the view's flags and the active object.
  const bool points = scene->viewFlags & kShow3DPoints, seeds = scene->viewFlags & kShow3DSeeds;
  const int active = scene->activeObject.row;
  ClearScratch();
  for (int t = 0; t < trackers; t++) {
    // Each field of the row is read once; the seed fields only when seeds show.
    if (!IntOr(scene, A_TRACKER, t, TrkF::Show, 1)) continue;
    const int owner = IntOr(scene, A_TRACKER, t, TrkF::Owner, -1);
    const bool selected = IntOr(scene, A_TRACKER, t, TrkF::Selected, 0) != 0;
    if (!TrackerVisible(owner, selected)) continue;
    const int c = picking ? t : TrackerColourOf(scene, t, selected, false, &opposite);
    Vector w;
    if (points && scene->GetWorldPos3D(t, frame, &w)) {
      const double P[3] = {w.x, w.y, w.z};
      // The kind of symbol fixes the vertex count, one, four or three, and must match the
      // primitive passed to TaggedRuns below.
      if (dots) add(P, 0, 0, c);
      else if (asX) add(P, 1, 1, c), add(P, -1, -1, c), add(P, 1, -1, c), add(P, -1, 1, c);
      else add(P, 1, 1, c), add(P, -1, 1, c), add(P, 0, 0, c);
    }
    // Seeds show for the active object only. A tracker can get both symbols, the solved one above
    // its point and the seed one below, meeting at their tips.
    if (!seeds || owner != active) continue;
    double P[3];
    // A tracker counts as a seed when flagged so, or when one of the low three AxisLocks bits is
    // set and it is not linked to another.
    const bool seed = IntOr(scene, A_TRACKER, t, TrkF::IsSeed, 0) ||
                      ((IntOr(scene, A_TRACKER, t, TrkF::AxisLocks, 0) & 7) && IntOr(scene, A_TRACKER, t, TrkF::Opposite, -1) < 0);
    if (seed && scene->GetWorldLockPos(t, frame, P)) {
      // A dot has no shape to tell a seed from a solved position, so here the colour does it.
      if (dots) add(P, 0, 0, picking ? t : PrefColor(kColourSeed));
      else if (asX) add(P, 1, 0, c), add(P, -1, 0, c), add(P, 0, -1, c), add(P, 0, 1, c);
      else add(P, -1, -1, c), add(P, 1, -1, c), add(P, 0, 0, c);
    }
  }
  const float base = pixelScaleF;
  if (dots && !picking) {
    if (PrefInt(kPrefTrackerLineWidth)) glPointSize(3 * base);
    glEnable(GL_POINT_SMOOTH);
  }
  // Called whether picking or not. The symbols must be handed over here, because
  // DrawPlanarOutlines empties the scratch arrays.
  TaggedRuns(dots ? GL_POINTS : asX ? GL_LINES : GL_TRIANGLES, dots ? kBatchPoints : asX ? kBatchSegments : kBatchTriangles,
             1);
  if (dots && !picking) {
    glDisable(GL_POINT_SMOOTH);
    glPointSize(base);
  }
  // Only the symbols above do without this flag; outlines, links and the near-plane marks all need
  // it.
  if (!(scene->viewFlags & kShowTrackers)) return;

  DrawPlanarOutlines(frame);

  // Lines from linked trackers to their targets (drawn only).
  if (!picking) {
    ClearScratch();
    // Takes the solved position first and falls back to the image ray, which only a locked view
    // has. When neither exists the whole link is dropped.
    auto end = [&](int t, double* out) {
      Vector w;
      if (scene->GetWorldPos3D(t, frame, &w)) {
        out[0] = w.x, out[1] = w.y, out[2] = w.z;
        return true;
      }
      double u, v;
      if (!locked || !(scene->GetPos2D(t, frame, &u, &v) & kPosValid)) return false;
      imageRay(u, v, out);
      return true;
    };
    for (int t = 0; t < trackers; t++) {
      const int target = IntOr(scene, A_TRACKER, t, TrkF::Opposite, -1);
      // A negative target means no link, and one past the table must not be followed.
      if (target < 0 || target >= trackers) continue;
      const int owner = IntOr(scene, A_TRACKER, t, TrkF::Owner, -1);
      // The default -2 cannot equal lockShot, which is -1 when the locked object's shot is
      // unreadable, so an owner without a readable shot does not match.
      if (locked && IntOr(scene, A_OBJ, owner, ObjF::Shot, -2) != lockShot) continue;
      double a[3], b[3];
      if (!end(t, a) || !end(target, b)) continue;
      // The tags only count vertices here, since one colour is set for all the lines.
      AddTaggedVertex(a, 0), AddTaggedVertex(b, 0);
    }
    if (!pickTags.empty()) {
      ColorFromWord(PrefColor(kColourLink));
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
      glDrawArrays(GL_LINES, 0, GLsizei(pickTags.size()));
      glDisableClientState(GL_VERTEX_ARRAY);
    }
  }

  // The locked shot's trackers just beyond the near plane: planar ones as their
  // tracked quadrilateral, unsolved ones as a boxed cross at their 2-D position.
  if (!locked) return;
  ClearScratch();
  // Sizes the marks by the view, not the world. At depth 1.01 * nearClip the half width is 1.01 *
  // nearClip * tan(fov / 2), so q is about 1% of it: some 5 pixels each way in a view 1000 pixels
  // wide.
  const double q = std::tan(fov / 2) * 0.01 * nearClip;
  for (int j = 0; j < 3; j++) A[j] = q * X[j], B[j] = q * Y[j];
  for (int t = 0; t < trackers; t++) {
    const int owner = IntOr(scene, A_TRACKER, t, TrkF::Owner, -1);
    if (owner < 0 || IntOr(scene, A_OBJ, owner, ObjF::Shot, -2) != lockShot) continue;
    if (!IntOr(scene, A_TRACKER, t, TrkF::Show, 1)) continue;
    const bool selected = IntOr(scene, A_TRACKER, t, TrkF::Selected, 0) != 0;
    if (!TrackerVisible(owner, selected)) continue;
    double u, v, P[3];
    if (!(scene->GetPos2D(t, frame, &u, &v) & kPosValid)) continue;
    const int c = picking ? t : TrackerColourOf(scene, t, selected, false, &opposite);
    if (IntOr(scene, A_TRACKER, t, TrkF::Kind, 0) == kPlanarKind) {
      // A planar tracker: its tracked quadrilateral, solved or not.
      double corners[8], Q[4][3];
      scene->GetPlanarCorners(t, frame, nullptr, nullptr, corners);
      const int around[4] = {0, 1, 3, 2};  // the corners come top left, top right, bottom left, bottom right
      // Visiting the corners as 0, 1, 3, 2 walks round the edge; in stored order two of the sides
      // would cross.
      for (int k = 0; k < 4; k++) ImageRayPoint(corners[2 * around[k]], corners[2 * around[k] + 1], aspect, Q[k]);
      for (int k = 0; k < 4; k++) AddTaggedVertex(Q[k], c), AddTaggedVertex(Q[(k + 1) % 4], c);
      continue;
    }
    // A solved tracker is left out here. The test must stay below the planar branch, which draws
    // in either state.
    if (IntOr(scene, A_TRACKER, t, TrkF::SolveState, 0)) continue;
    if (vr)
      VrRayPoint(PerspFilmingCamera(scene, owner), frame, u, v, P);
    else
      imageRay(u, v, P);
    const double box[5][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};  // (A, B) factors
    // Four sides and the two strokes of the cross make twelve vertices per tracker, taken in pairs
    // by GL_LINES.
    for (int k = 0; k < 4; k++) add(P, box[k][0], box[k][1], c), add(P, box[k + 1][0], box[k + 1][1], c);
    add(P, 0, 1, c), add(P, 0, -1, c), add(P, -1, 0, c), add(P, 1, 0, c);
  }
  TaggedRuns(GL_LINES, kBatchSegments, 1);
}
