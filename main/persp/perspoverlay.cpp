// Flat overlays of the scene pass: see the header.
#include "persp/perspoverlay.h"

#include "camview/camlayers.h"

#include <GL/gl.h>

#include <cmath>

#include "persp/permode.h"
#include "persp/perspect.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"
#include "scene/stabilizer.h"
#include "ui/oglfont.h"

namespace {

constexpr unsigned kShowNotesFlag = 1u << 22;  // View > "Show Notes"
// TrackerLabel and DrawNotes read this value as "no colour of its own". IntOr also returns it when
// the field holds no int, so both cases end in a preference colour.
constexpr int kNoColour = 0x818283;
constexpr int kColourLabels = 6, kColourFlash = 199, kColourNoteBack = 296, kColourNoteText = 297,
              kColourLabelWarn = 369;
constexpr double kPi = 3.14159265358979323846;
// These are bits of trackerViewFlags, except kOnlyThisObject, which is tested against the scene's
// viewFlags.
constexpr unsigned kAllNames = 1, kSupervisedNames = 2, kSelectedNames = 4, kAltColours = 1u << 8,
                   kOnlySelected = 1u << 11, kOnlyThisObject = 1u << 10;
constexpr int kColourSelectedTrk = 9, kColourTrackers = 10, kColourOtherTrk = 24, kColourZWT = 114,
              kColourAuto = 115, kPosValid = 4;

// The type is asked before the value, so GetInt runs only where an int is stored. Callers chain
// lookups on this: an object without a shot gives -1, which is then passed on as the row of the
// next lookup.
int IntOr(QilI* s, int table, int row, int field, int def) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// Red sits in the low byte: 0x0000FF is pure red and 0xFF0000 pure blue.
void Colour(int word, float alpha = 1) {
  glColor4f((word & 0xFF) / 255.0f, ((word >> 8) & 0xFF) / 255.0f, ((word >> 16) & 0xFF) / 255.0f, alpha);
}

// The pixel box, both matrices pushed, depth test off.
void BeginPixels(Perspect* v) {
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Y runs downwards from -1 at the top edge to clientHeight - 1 at the bottom, matching the pixel
  // values WorldToPixel and PerspNotePlace produce.
  glOrtho(0, v->clientWidth, v->clientHeight - 1, -1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

// Pops one matrix from each stack, so every call needs a matching push before it; DrawZoomFrame
// makes its own pushes and still ends here. Depth test and line width are set to fixed values, not
// to what they were before, and the modelview stack is left current.
void EndPixels(Perspect* v) {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glLineWidth(v->pixelScaleF);
  glEnable(GL_DEPTH_TEST);
}

bool ValidObject(QilI* s, int o) { return o >= 0 && o < s->GetSafeCount(A_OBJ); }

// A world point in the view's pixels; false behind the camera.
bool WorldToPixel(Perspect* v, const Vector& p, double* px, double* py) {
  Transform camera, inverse;
  // The view's location is three axes followed by the position at 9 to 11; its inverse takes world
  // points into camera space.
  std::copy(v->viewLocation, v->viewLocation + 12, camera.m);
  XformInvert(&inverse, &camera);
  const double* m = inverse.m;
  const double X = p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9];
  const double Y = p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10];
  const double Z = p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11];
  // The camera looks down its negative Z axis, so a positive Z lies behind it. The height is
  // checked because it divides below.
  if (Z > 0 || v->clientHeight <= 0) return false;
  const double T = std::tan(v->fov / 2), w = v->clientWidth, h = v->clientHeight;
  // The field of view is horizontal, so only Y needs the w/h factor. With fov 90 degrees, a 200 by
  // 100 view and no zoom or pan, camera point (5, 2.5, -10) gives xn = yn = 0.5, hence pixel
  // (149.5, 24.5).
  const double xn = X / (-Z * T), yn = Y * (w / h) / (-Z * T);
  *px = ((xn - v->offset2D[0]) * v->zoom2D + 1) * w / 2 - 0.5;
  *py = ((v->offset2D[1] - yn) * v->zoom2D + 1) * h / 2 - 0.5;
  return true;
}

// A 360-degree shot's image point (u, v) is a viewing direction of its
// camera: longitude u pi, latitude v pi / 2 (v down). It is labelled where
// that direction lies from the view, unless it points less than 0.1 ahead.
bool LabelOn360Shot(Perspect* v, int camera, int frame, double u, double vv, double* px, double* py) {
  QilI* s = v->scene;
  if (camera < 0) return false;
  const double lon = u * kPi, lat = vv * kPi / 2;
  // The image centre (0, 0) becomes (0, 0, -1), straight ahead; u = 0.5 turns 90 degrees to the
  // right, and v = 1 points straight down.
  const double inCamera[3] = {std::cos(lat) * std::sin(lon), -std::sin(lat), -std::cos(lat) * std::cos(lon)};
  OldTransformKey pose{};
  // Starts as identity, so the rotation below has defined values even where the pose call fills in
  // nothing.
  pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  s->GetObjPose(ObjRef{camera}, frame, &pose, kPathSolvedElseSeed);
  double d[3];
  XformApplyRot(d, inCamera, &pose.xform);
  const double* axes = v->viewLocation;
  // Elements 6 to 8 are the view's Z axis, which points backwards, so a direction ahead gives a
  // negative product. Writing the test as a negation also rejects NaN.
  const double ahead = d[0] * axes[6] + d[1] * axes[7] + d[2] * axes[8];
  if (!(ahead < -0.1)) return false;
  // The point is one unit from the view's own eye, not from the shot camera, so only the camera's
  // rotation affects where the label lands.
  const Vector at{axes[9] + d[0], axes[10] + d[1], axes[11] + d[2]};
  return WorldToPixel(v, at, px, py);
}

// An image point of an ordinary shot taken through the camera's lens to
// where a pinhole camera would see it.
void UndistortedLabelPoint(Perspect* v, int camera, int frame, double aspect, double* u, double* vv) {
  // Each early return leaves u and vv as they came, and the caller then places the label at the
  // unconverted point.
  if (camera < 0) return;
  LensParams params{};
  v->scene->GetObjLens(ObjRef{camera}, frame, &params);
  if (!IsDistorting(params)) return;
  double fov = 0;
  // Outside 0 to pi the tangent below would give no usable focal length.
  if (!v->GetSubframeFOV(camera, frame, &fov) || !(fov > 0) || !(fov < kPi)) return;
  SolverLensEng lens;
  SolverLensEng::Init(&lens, params, aspect);
  double ideal[2];
  // The focal length is in half image widths: a 90 degree field of view gives 1.
  lens.Undistort(nullptr, *u, *vv, 1 / std::tan(fov / 2), ideal);
  *u = ideal[0], *vv = ideal[1];
}

}  // namespace

bool PerspNotePlace(Perspect* v, int note, int frame, PerspNoteBox* out) {
  QilI* s = v->scene;
  int lockShot = -1;
  double k = 1;  // no lock: no shot aspect to correct by
  if (ValidObject(s, v->lockObject)) {
    lockShot = IntOr(s, A_OBJ, v->lockObject, ObjF::Shot, -1);
    const double aspect = s->GetSafeType(A_SHOT, lockShot, ShotF::ImageAspect) == DT_DBL
                              ? s->GetDouble(A_SHOT, lockShot, ShotF::ImageAspect)
                              : 0;
    // The shot's image spans the view's width, so its height must be rescaled to view units. A
    // 1600 by 800 view on a shot of aspect 1.6 gives 2 / 1.6 = 1.25, which puts image y = 1 below
    // the bottom edge until the view is zoomed out.
    if (aspect > 0 && v->clientHeight > 0) k = double(v->clientWidth) / v->clientHeight / aspect;
  }
  const int shot = NoteShotRow(s, note);
  // A note without a shot shows in any view; a note with one shows only while the view is locked
  // to an object of that shot. Without a lock, lockShot is -1 and matches no shot row.
  if (shot >= 0 && shot != lockShot) return false;
  // The defaults hide a note: a missing last frame counts as -1, before any frame from 0 on, and a
  // missing Show as off.
  if (frame < IntOr(s, A_NOTE, note, NoteF::FirstFrame, 0) || frame > IntOr(s, A_NOTE, note, NoteF::LastFrame, -1) ||
      !IntOr(s, A_NOTE, note, NoteF::Show, 0))
    return false;
  Str text;
  if (s->GetSafeType(A_NOTE, note, NoteF::Text) == DT_STR) s->GetString(&text, A_NOTE, note, NoteF::Text);
  out->text = text.Text();
  // Without a font the extents stay zero, and the box shrinks to its 12 by 12 margin.
  std::fill(out->extent, out->extent + 4, 0.0);
  if (v->font) OGLFont::MeasureText(v->font, text.Text(), out->extent);
  const int tw = int(std::lround(out->extent[2] - out->extent[0]));
  const int th = int(std::lround(out->extent[3] - out->extent[1]));
  Point at{0, 0};
  if (s->GetSafeType(A_NOTE, note, NoteF::Location) == DT_POINT) s->Get(DT_POINT, &at, sizeof at, A_NOTE, note, NoteF::Location);
  const double w = v->clientWidth, h = v->clientHeight;
  // A stationary note ignores zoom, pan and the aspect factor and stays fixed in the window. For a
  // width of 800, x = 0 gives 399.5, which lround takes to 400.
  if (IntOr(s, A_NOTE, note, NoteF::Stationary, 0)) {
    out->ax = int(std::lround((at.x + 1) * 0.5 * w - 0.5));
    out->ay = int(std::lround((at.y + 1) * 0.5 * h - 0.5));
  } else {
    out->ax = int(std::lround(((at.x - v->offset2D[0]) * v->zoom2D + 1) * 0.5 * w - 0.5));
    // Note y runs downwards while offset2D[1] runs upwards, so the offset is added here but
    // subtracted for x.
    out->ay = int(std::lround(((at.y * k + v->offset2D[1]) * v->zoom2D + 1) * 0.5 * h - 0.5));
  }
  // The box grows from its anchor towards the middle of the view. In an 800 wide view, an anchor
  // at 700 with 88 pixels of text gives x0 = 600 and x1 = 700. The extra 12 pixels are the 6 pixel
  // margins DrawNotes leaves around the text.
  const bool left = out->ax < v->clientWidth / 2, top = out->ay < v->clientHeight / 2;
  out->x0 = left ? out->ax : out->ax - tw - 12;
  out->x1 = left ? out->ax + tw + 12 : out->ax;
  out->y0 = top ? out->ay : out->ay - th - 12;
  out->y1 = top ? out->ay + th + 12 : out->ay;
  return true;
}

bool TrackerLabel(Perspect* v, int t, int frame, double* px, double* py, int* colour) {
  QilI* s = v->scene;
  const unsigned appear = s->trackerViewFlags;
  if (!(appear & (kAllNames | kSupervisedNames | kSelectedNames))) return false;
  const int owner = IntOr(s, A_TRACKER, t, TrkF::Owner, -1);
  const bool active = owner == s->activeObject.row;
  // Selection counts only on the active object; a tracker of another object is treated as
  // unselected whatever its field says.
  const bool selected = active && IntOr(s, A_TRACKER, t, TrkF::Selected, 0) != 0;
  // A tracker with no blip source, or with a negative one, counts as supervised.
  const bool supervised = IntOr(s, A_TRACKER, t, TrkF::BlipSource, -1) < 0;
  if (!((appear & kAllNames) || ((appear & kSelectedNames) && selected) || ((appear & kSupervisedNames) && supervised)))
    return false;
  const bool locked = ValidObject(s, v->lockObject);
  bool own = active;
  // With showOnlyLocked, the locked object's trackers replace the two filters below and count as
  // own even when that object is not active, so they keep their own colours.
  if (v->showOnlyLocked && locked) {
    if (owner != v->lockObject) return false;
    own = true;
  } else {
    if (!selected && (appear & kOnlySelected)) return false;
    if (!active && (s->viewFlags & kOnlyThisObject)) return false;
  }
  bool placed = false;
  Vector p;
  if (s->GetWorldPos3D(t, frame, &p)) {
    // A 3D position behind the camera ends the matter here, before the 2D position gets a chance.
    if (!WorldToPixel(v, p, px, py)) return false;  // behind the camera
    placed = true;
  }
  const int lockShot = locked ? IntOr(s, A_OBJ, v->lockObject, ObjF::Shot, -1) : -1;
  // An unsolved tracker seen through its own shot is labelled at its 2D image position. This
  // overwrites a pixel already found from 3D, but if the 2D position is not valid on this frame
  // the 3D one stands.
  if (IntOr(s, A_TRACKER, t, TrkF::SolveState, 0) == 0 && lockShot >= 0 && ValidObject(s, owner) &&
      IntOr(s, A_OBJ, owner, ObjF::Shot, -1) == lockShot) {
    double u = 0, vv = 0;
    const double aspect = s->GetSafeType(A_SHOT, lockShot, ShotF::ImageAspect) == DT_DBL
                              ? s->GetDouble(A_SHOT, lockShot, ShotF::ImageAspect)
                              : 0;
    if ((s->GetPos2D(t, frame, &u, &vv) & kPosValid) && aspect > 0 && v->clientHeight > 0) {
      const int camera = ShotCameraRow(s, lockShot);
      if (IntOr(s, A_SHOT, lockShot, ShotF::VrMode, 0) & 1) {
        if (!LabelOn360Shot(v, camera, frame, u, vv, px, py)) return false;
      } else {
        UndistortedLabelPoint(v, camera, frame, aspect, &u, &vv);
        // The same vertical rescaling as for notes, plus a shift of 0.02 down. With w/h = 2,
        // aspect 1.6 and no zoom or pan, vv = 0.4 becomes 0.5, then 0.52, and in a 100 pixel high
        // view lands at y = 75.5.
        const double w = v->clientWidth, h = v->clientHeight;
        *px = ((u - v->offset2D[0]) * v->zoom2D + 1) * w / 2 - 0.5;
        *py = ((vv * (w / h) / aspect + 0.02 + v->offset2D[1]) * v->zoom2D + 1) * h / 2 - 0.5;
      }
      placed = true;
    }
  }
  if (!placed) return false;
  if (selected) {
    *colour = PrefColor(kColourSelectedTrk);
  } else if (!own) {
    *colour = PrefColor(kColourOtherTrk);
  } else {
    // A stored colour wins; otherwise zero weighting is looked at before supervision, so a
    // supervised tracker with zero weight gets the zero-weight colour.
    const int word = IntOr(s, A_TRACKER, t, (appear & kAltColours) ? TrkF::AltColor : TrkF::Color, kNoColour);
    *colour = word != kNoColour                                        ? word
              : IntOr(s, A_TRACKER, t, TrkF::ZeroWeighted, 0)          ? PrefColor(kColourZWT)
              : supervised                                             ? PrefColor(kColourTrackers)
                                                                       : PrefColor(kColourAuto);
  }
  return true;
}

void DrawTrackerNames(Perspect* v, int frame) {
  QilI* s = v->scene;
  // Leaves before BeginPixels, so no matrix is pushed without its pop.
  if (!(s->trackerViewFlags & (kAllNames | kSupervisedNames | kSelectedNames)) || !v->font) return;
  BeginPixels(v);
  glLineWidth(5 * v->pixelScaleF);
  for (int t = 0, n = s->GetSafeCount(A_TRACKER); t < n; ++t) {
    double px = 0, py = 0;
    int colour = 0;
    if (!TrackerLabel(v, t, frame, &px, &py, &colour)) continue;
    Str name;
    if (s->GetSafeType(A_TRACKER, t, TrkF::Name) == DT_STR) s->GetString(&name, A_TRACKER, t, TrkF::Name);
    double r[4] = {0, 0, 0, 0};
    OGLFont::MeasureText(v->font, name.Text(), r);
    Colour(colour);
    OGLFont::BeginText(v->font);
    glMatrixMode(GL_MODELVIEW);
    // Centres the name on the point and puts its top edge 2 pixels below. Measured extents {0,
    // -10, 40, 2} draw at px - 20 and py + 12.
    OGLFont::DrawText(v->font, name.Text(), px - (r[0] + r[2]) / 2, py + 2 - r[1]);
    OGLFont::EndText();
  }
  EndPixels(v);
}

// Turns x, y pairs into vertices for one continuous line strip. At a colour change the same point
// is emitted twice, once in each colour, so the strip switches sharply instead of blending between
// black and white.
std::vector<LassoVertex> LassoDashes(const std::vector<double>& points, double dash) {
  std::vector<LassoVertex> out;
  const size_t n = points.size() / 2;
  // The dash must be positive: with zero the inner loop would never use up a segment.
  if (n < 2 || !(dash > 0)) return out;
  int white = 1;
  out.push_back({points[0], points[1], white});
  // Length still to go in the current dash. It lives outside the loop so that dashes run on around
  // corners.
  double left = dash;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;  // the closing segment back to the first point
    double ax = points[2 * i], ay = points[2 * i + 1];
    const double bx = points[2 * j], by = points[2 * j + 1];
    double len = std::hypot(bx - ax, by - ay);
    // With dash 4 and a segment 10 long, the colour changes at 4 and 8; the last 2 units leave 2
    // for the next segment to finish.
    while (len >= left) {
      ax += (bx - ax) * (left / len), ay += (by - ay) * (left / len);
      len -= left;
      out.push_back({ax, ay, white});
      white = !white;
      out.push_back({ax, ay, white});
      left = dash;
    }
    left -= len;
    out.push_back({bx, by, white});
  }
  return out;
}

std::string PerspInfoText(Perspect* v, int frame) {
  QilI* s = v->scene;
  std::string text = "Perspective\n";
  const bool locked = ValidObject(s, v->lockObject);
  auto name = [s](int o) {
    Str n;
    if (s->GetSafeType(A_OBJ, o, ObjF::Name) == DT_STR) s->GetString(&n, A_OBJ, o, ObjF::Name);
    return std::string(n.Text());
  };
  if (locked) {
    // Here both cameras are named, left before right. StereoType tells which side the locked
    // object is: type 1 gives locked/partner, type 2 partner/locked.
    if (v->stereoEye == 2) {
      const int partner = s->GetStereoPartnerObj(ObjRef{v->lockObject}).row;
      const int type = IntOr(s, A_SHOT, IntOr(s, A_OBJ, v->lockObject, ObjF::Shot, -1), ShotF::StereoType, 0);
      const int leftCam = type == 1 ? v->lockObject : partner, rightCam = type == 2 ? v->lockObject : partner;
      text += (ValidObject(s, leftCam) ? name(leftCam) : "") + "/" + (ValidObject(s, rightCam) ? name(rightCam) : "");
    } else {
      text += name(v->lockObject);
    }
    text += "\n";
  }
  if (v->freezeFrame >= 0) {
    const int object = locked ? v->lockObject : s->activeObject.row;
    const int shot = IntOr(s, A_OBJ, object, ObjF::Shot, -1);
    // Shown in the numbering of the shot: a frozen frame of 99 with an offset of 1 reads "Frozen
    // at 100f".
    const int offset = s->GetShotFrameUIOffset(shot);
    text += "Frozen at " + std::to_string(v->freezeFrame + offset) + "f\n";
  }
  (void)frame;
  if (v->activeMode) text += std::string(v->activeMode->GetName()) + "\n";
  std::string nav;
  v->NavigationText(&nav);
  text += nav + "\n";
  if (s->ui.editPivots) text += "*** EDIT PIVOTS ***\n";
  return text;
}

void DrawFlashRings(Perspect* v, int frame) {
  QilI* s = v->scene;
  if (s->flashState < 0 || s->flashTrackers.Count() <= 0) return;
  BeginPixels(v);
  Colour(PrefColor(kColourFlash));
  for (int i = 0; i < s->flashTrackers.Count(); ++i) {
    const int t = s->flashTrackers[i];
    Vector p;
    double px, py;
    // The order matters: the row is checked against the table before it is used, and p is filled
    // before it is projected. A tracker that fails any step is skipped without ending the loop.
    if (t < 0 || t >= s->GetSafeCount(A_TRACKER) || !s->GetWorldPos3D(t, frame, &p) || !WorldToPixel(v, p, &px, &py))
      continue;
    glBegin(GL_TRIANGLE_STRIP);
    // Steps of 12 degrees reach 360 exactly, so the last pair of vertices meets the first and
    // closes the ring, 5 pixels thick around a radius of 20.
    for (int a = 0; a <= 360; a += 12) {
      const double c = std::cos(a * kPi / 180), sn = std::sin(a * kPi / 180);
      glVertex2d(px + 17.5 * c, py + 17.5 * sn);
      glVertex2d(px + 22.5 * c, py + 22.5 * sn);
    }
    glEnd();
  }
  EndPixels(v);
}

void DrawNotes(Perspect* v, int frame) {
  QilI* s = v->scene;
  if (!(s->viewFlags & kShowNotesFlag)) return;
  BeginPixels(v);
  glLineWidth(v->pixelScaleF);
  for (int note = 0, n = s->GetSafeCount(A_NOTE); note < n; ++note) {
    PerspNoteBox b;
    if (!PerspNotePlace(v, note, frame, &b)) continue;
    const int colour = IntOr(s, A_NOTE, note, NoteF::Color, kNoColour);
    Colour(colour == kNoColour ? PrefColor(kColourNoteBack) : colour);
    glBegin(GL_QUADS);
    glVertex2i(b.x0, b.y0), glVertex2i(b.x1, b.y0), glVertex2i(b.x1, b.y1), glVertex2i(b.x0, b.y1);
    glEnd();
    // The corner mark on the anchor's side, its legs running into the box.
    const bool right = b.ax >= b.x1, bottom = b.ay >= b.y1;
    // PerspNotePlace sets the anchor equal to one edge on each axis, so the comparisons with x1
    // and y1 recover its corner. With x0 = 600, x1 = 700 and the anchor at 700, the corner is at
    // 698 and its leg runs back to 688.
    const int cx = right ? b.x1 - 2 : b.x0 + 2, cy = bottom ? b.y1 - 1 : b.y0 + 2;
    const int dx = right ? -10 : 10, dy = bottom ? -10 : 10;
    Colour(PrefColor(kColourNoteText));
    glBegin(GL_LINE_STRIP);
    glVertex2i(cx + dx, cy), glVertex2i(cx, cy), glVertex2i(cx, cy + dy);
    glEnd();
    if (v->font && !b.text.empty()) {
      OGLFont::BeginText(v->font);
      glMatrixMode(GL_MODELVIEW);
      // Subtracting the extents cancels the font's own offset: the text starts 6 pixels inside the
      // box and is centred vertically.
      OGLFont::DrawText(v->font, b.text.c_str(), b.x0 + 6 - b.extent[0],
                        (b.y0 + b.y1) / 2.0 - (b.extent[1] + b.extent[3]) / 2);
      OGLFont::EndText();
    }
  }
  EndPixels(v);
}

namespace {

// A closed outline on the lasso plane, dashed black and white just in
// front of the near plane, so nothing in the scene hides it.
void DrawDashedOutline(Perspect* v, const std::vector<double>& points) {
  // Four numbers are two points, the least LassoDashes can draw; an empty outline ends here before
  // any GL state changes.
  if (points.size() < 4) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LINE_SMOOTH);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Only the modelview is replaced, so the points are in camera space and still go through the
  // projection the scene pass has set.
  glLoadIdentity();
  const double n = 1.5 * v->nearClip;
  // Eight pixels long: at unit depth the view is 2 tan(fov / 2) wide. At 90 degrees and 800
  // pixels, one pixel is 0.0025 and a dash 0.02.
  const double dash = 16 * std::tan(v->fov / 2) / (v->clientWidth > 0 ? v->clientWidth : 1);
  glBegin(GL_LINE_STRIP);
  for (const LassoVertex& p : LassoDashes(points, dash)) {
    const float c = p.white ? 1.0f : 0.0f;
    glColor3f(c, c, c);
    // Points are stored for a plane at depth 1; scaling x, y and depth alike by n keeps them on
    // the same lines of sight.
    glVertex3d(n * p.x, n * p.y, -n);
  }
  glEnd();
  glPopMatrix();
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_BLEND);
}

}  // namespace

void DrawLassoOutline(Perspect* v) {
  DrawDashedOutline(v, v->lassoPoints);
  DrawDashedOutline(v, v->cardOutline);
}

void DrawZoomFrame(Perspect* v) {
  // At zoom 1 with no pan the whole view is showing, and no frame is drawn.
  if (v->zoom2D == 1 && v->offset2D[0] == 0 && v->offset2D[1] == 0) return;
  glDisable(GL_DEPTH_TEST);
  glLineWidth(8 * v->pixelScaleF);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // A box from -1 to 1 puts the frame on the view's edges whatever its pixel size.
  glOrtho(-1, 1, -1, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Blending is turned on only outside stereo; for the other eye values this function leaves it
  // alone, so the alpha below counts only if blending is already on.
  if (v->stereoEye == 0) glEnable(GL_BLEND), glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 0.5f, 0.5f, 0.6f);
  glBegin(GL_LINE_STRIP);
  glVertex2d(-1, -1), glVertex2d(1, -1), glVertex2d(1, 1), glVertex2d(-1, 1), glVertex2d(-1, -1);
  glEnd();
  if (v->stereoEye == 0) glDisable(GL_BLEND);
  EndPixels(v);
}

void DrawInfoText(Perspect* v, int frame) {
  QilI* s = v->scene;
  const bool locked = ValidObject(s, v->lockObject);
  // For a locked view the text is left out when stereoEye is 1; with stereoEye 2, PerspInfoText
  // names both cameras.
  if (v->stereoEye == 1 && locked) return;
  if (!v->font) return;
  const std::string text = PerspInfoText(v, frame);
  BeginPixels(v);
  double r[4] = {1e30, 1e30, -1e30, -1e30};
  OGLFont::MeasureText(v->font, text.c_str(), r);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.1f, 0.1f, 0.1f, 0.4f);
  glBegin(GL_QUADS);
  // Drawn before the text so that it lies behind it. The text goes to (4, 12), so the panel
  // reaches 2 pixels further left and ends level with it on the other sides.
  glVertex2d(r[0] + 2, r[1] + 12), glVertex2d(r[2] + 4, r[1] + 12), glVertex2d(r[2] + 4, r[3] + 12),
      glVertex2d(r[0] + 2, r[3] + 12);
  glEnd();
  glDisable(GL_BLEND);
  // The warning colour tells the user that the locked object belongs to a shot other than the
  // active one.
  const bool otherShot = locked && IntOr(s, A_OBJ, v->lockObject, ObjF::Shot, -1) != s->activeShot;
  Colour(PrefColor(otherShot ? kColourLabelWarn : kColourLabels));
  OGLFont::BeginText(v->font);
  glMatrixMode(GL_MODELVIEW);
  OGLFont::DrawText(v->font, text.c_str(), 4, 12);
  OGLFont::EndText();
  EndPixels(v);
}

// The order is the stacking order where overlays cross: those drawn with the depth test off cover
// what came before, so the info text ends on top. The lasso needs the scene's projection, which
// the earlier steps have restored through EndPixels.
void DrawSceneOverlays(Perspect* v, int frame) {
  DrawFlashRings(v, frame);
  DrawTrackerNames(v, frame);
  DrawNotes(v, frame);
  DrawLassoOutline(v);
  DrawZoomFrame(v);
  DrawInfoText(v, frame);
}
