// The viewport's OpenGL frame, back to front: background, grid, meshes
// (the edited mesh with its selected vertices) and their pivot markers,
// lights, helper points, trackers, flash rings, cameras and objects with
// their paths, the lasso, the labels, the axis triad and the frame.
#include "ui/panels/vptgl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camview/camlayers.h"
#include "camview/lightgl.h"
#include "mesh/data/meshrow.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/glview.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/panels/map3dvpt.h"
#include "ui/oglerrlog.h"
#include "ui/oglfont.h"
#include "ui/panels/viewport.h"
#include "ui/panels/vpt_pvt.h"
#include "ui/panels/vptgl_pvt.h"
#include "ui/panels/vpticons.h"
#include "ui/panels/vptmesh.h"
#include "ui/panels/vptscenemeshes.h"

// Null unless someone sets it. Present calls it for normal and suspended frames alike.
void (*TheViewportGLFrameHook)(Viewport* view) = nullptr;

namespace {

Thing* Selection(QilI* s) { return GetSelectionThing(s); }

// Blending and line smoothing at the anti-alias width, when it is on.
void AAStyle(const Viewport* v, bool on, float width) {
  // An aaFactor of 0 makes both the on and the off call do nothing, so the plain line width set in
  // DrawViewportGL stays in force.
  if (v->aaFactor == 0) return;
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    // OpenGL line widths count backing pixels, not client ones: width 1.5 at scale 2 becomes 3.
    glLineWidth(width * v->backingScaleF);
  } else {
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(v->backingScaleF);
  }
}

// The pixel of view coordinate h (vertical lines) or v (horizontal ones).
double GridX(const Viewport* v, double w) { return (v->clientWidth >> 1) + std::nearbyint((w - v->centre[0]) * v->zoom); }
// The zoom is negated because client y grows downward. With centre 3, zoom 10 and height 200,
// coordinate 5 lands at 100 - 20 = 80.
double GridY(const Viewport* v, double w) {
  return (v->clientHeight >> 1) + std::nearbyint((w - v->centre[1]) * -v->zoom);
}

// Lines at the multiples of s from the one nearest the centre outwards
// while they stay on the client. Lines are at least 10 pixels apart, so a
// side never holds more than its width of them; the count bound also ends
// the walk where w + s rounds back to w.
void GridLines(const Viewport* v, double s, std::vector<POINT>* out) {
  const int W = v->clientWidth, H = v->clientHeight;
  const int bound = std::max(W, H) + 2;
  for (int axis = 0; axis < 2; ++axis) {
    const double start = s * std::nearbyint(v->centre[axis] / s);
    const int limit = axis == 0 ? W : H;
    for (int dir : {1, -1}) {
      // The downward walk starts one step below the upward one, so the line nearest the centre is
      // added once.
      double w = dir > 0 ? start : start - s;
      for (int n = 0; n < bound; ++n, w += dir * s) {
        const double at = axis == 0 ? GridX(v, w) : GridY(v, w);
        // The negated test also stops on NaN, and it comes before the cast so that the value is
        // known to fit an int.
        if (!(at >= 0 && at <= limit)) break;
        const int p = static_cast<int>(at);
        if (axis == 0) {
          // Points go in as pairs, one line each, which is the layout GL_LINES expects when Grid
          // sends them.
          out->push_back(POINT{p, 0});
          out->push_back(POINT{p, H});
        } else {
          out->push_back(POINT{0, p});
          out->push_back(POINT{W, p});
        }
      }
    }
  }
}

// Draws one frame and is then thrown away. DrawViewportGL must first make the context current, set
// the projection and size, and call SetupOrientation, since the drawing helpers read all of these
// from the viewport or the OpenGL state.
class FrameGL {
public:
  explicit FrameGL(Viewport* view) : v_(view), s_(view->qi), frame_(view->qi->currentFrame), map_(view) {
    map_.Setup(nullptr, frame_, nullptr);
    selection_ = Selection(s_);
  }
  ~FrameGL() { delete selection_; }
  // The destructor deletes the selection item, so a copy would delete it a second time.
  FrameGL(const FrameGL&) = delete;
  FrameGL& operator=(const FrameGL&) = delete;

  // The caller turns depth testing off, so the call order decides what covers what. Smoothing is
  // switched on around lights and again around objects and the lasso, and is off for the helpers,
  // trackers, labels, triad and border. Grid precedes Labels, which needs its step.
  void Paint() {
    Grid();
    Meshes();
    AAStyle(v_, true, v_->aaFactor);
    for (int l = 0, n = s_->GetSafeCount(A_LIGHT); l < n; ++l)
      DrawLightInViewGL(s_, l, frame_, &map_, v_->backingScaleF, v_->aaFactor);
    AAStyle(v_, false, 0);
    Helpers();
    Trackers();
    FlashRings();
    AAStyle(v_, true, v_->aaFactor);
    for (int k = 0, n = s_->GetCount(A_OBJ); k < n; ++k)
      if (s_->GetInt(A_OBJ, k, ObjF::Show)) {
        Path(k);
        Icon(k);
      }
    Lasso();
    AAStyle(v_, false, 0);
    Labels();
    Triad();
    Border();
  }

private:
  void Grid() {
    step_ = VptGridStep(v_->zoom);
    std::vector<POINT> fine, major;
    GridLines(v_, step_, &fine);
    GridLines(v_, step_ * 10, &major);
    const int W = v_->clientWidth, H = v_->clientHeight;
    // World zero can lie far off the client at a high zoom, and casting a double beyond the int
    // range is undefined, so it is clamped first. The axis lines then simply fall outside the
    // view.
    const int x = static_cast<int>(std::clamp(GridX(v_, 0), -1e9, 1e9));
    const int y = static_cast<int>(std::clamp(GridY(v_, 0), -1e9, 1e9));
    const POINT axes[4] = {{x, 0}, {x, H}, {0, y}, {W, y}};
    // One batch holds all three sets: OpenGL allows a colour change between vertices, and the
    // later lines cover the earlier ones.
    glBegin(GL_LINES);
    VglColour(kVptGrid);
    for (const POINT& p : fine) glVertex2i(p.x, p.y);
    VglColour(kVptMajorGrid);
    for (const POINT& p : major) glVertex2i(p.x, p.y);
    VglColour(kVptAxes);
    for (const POINT& p : axes) glVertex2i(p.x, p.y);
    glEnd();
  }

  void Meshes() {
    for (int m : VptMeshDrawOrder(s_)) {
      AAStyle(v_, true, static_cast<float>(PrefDouble(kPrefAAWireWidth)));
      DrawViewportMeshGL(v_, m, frame_, v_->backingScaleF);
      // Smoothing ends before the pivot marker, so that is drawn with plain lines. Each mesh
      // switches it on again for its own wires.
      AAStyle(v_, false, 0);
      Transform world;
      GetMeshWorldTransform(s_, m, frame_, &world);
      Thing* item = MakeCheckedThing(s_, KIND_MESH, m);
      // Skips only the marker; the mesh itself is already drawn.
      if (!item) continue;
      DrawPivotMarkerGL(v_, item, &world.m[9]);
      delete item;
    }
  }

  void Helpers() {
    const int sel = selection_ && selection_->GetKind() == KIND_EXTRA ? selection_->GetCode() : -1;
    for (int i = 0, n = s_->GetCount(A_HELPER); i < n; ++i) {
      if (!s_->GetInt(A_HELPER, i, HelpF::Show)) continue;
      Vector p{};
      s_->Get(DT_VECTOR, &p, sizeof p, A_HELPER, i, HelpF::Pos);
      const double w[3] = {p.x, p.y, p.z};
      // sel is -1 when no helper is selected, which equals no row.
      if (i == sel) VglColour(kVptSelectedMesh);
      else VglWord(static_cast<COLORREF>(s_->GetInt(A_HELPER, i, HelpF::Color)));
      VglCross(VglProject(v_, w));
    }
  }

  // Other objects' trackers, then the active object's unselected ones,
  // then its selected ones on top.
  void Trackers() {
    const int active = s_->activeObject.row;
    const int n = s_->GetCount(A_TRACKER);
    if (s_->GetCount(A_OBJ) > 1)
      for (int t = 0; t < n; ++t)
        if (s_->GetInt(A_TRACKER, t, TrkF::Owner) != active) DrawTrackerInViewGL(v_, t, frame_);
    // Pass 0 takes the unselected trackers and pass 1 the selected ones, both by the Selected
    // flag.
    for (int pass = 0; pass < 2; ++pass)
      for (int t = 0; t < n; ++t)
        if (s_->GetInt(A_TRACKER, t, TrkF::Owner) == active &&
            (s_->GetInt(A_TRACKER, t, TrkF::Selected) != 0) == (pass == 1))
          DrawTrackerInViewGL(v_, t, frame_);
  }

  void FlashRings() {
    if (s_->flashState < 0) return;
    VglColour(kVptFlashOutline);
    for (int k = 0; k < s_->flashTrackers.Count(); ++k) {
      const int t = s_->flashTrackers[k];
      Vector pos{};
      if (t < 0 || t >= s_->GetCount(A_TRACKER) || !s_->GetWorldPos3D(t, frame_, &pos)) continue;
      const double w[3] = {pos.x, pos.y, pos.z};
      const POINT c = VglProject(v_, w);
      glBegin(GL_TRIANGLE_STRIP);
      // 31 steps of 12 degrees run from 0 to 360, so the last pair of points meets the first and
      // closes the ring. Radii 17.5 and 22.5 make a band 5 wide around radius 20, matching the GDI
      // ring.
      for (int step = 0; step <= 30; ++step) {
        const double a = step * 12 * M_PI / 180;
        glVertex2d(c.x + 17.5 * std::cos(a), c.y + 17.5 * std::sin(a));
        glVertex2d(c.x + 22.5 * std::cos(a), c.y + 22.5 * std::sin(a));
      }
      glEnd();
    }
  }

  void Path(int k) {
    if (!VptPathShown(s_, selection_, k)) return;
    const int shot = s_->GetInt(A_OBJ, k, ObjF::Shot);
    // An object without a valid shot has no frame range, so it gets no path.
    if (shot < 0 || shot >= s_->GetCount(A_SHOT)) return;
    const int start = s_->GetInt(A_SHOT, shot, ShotF::Start), stop = s_->GetInt(A_SHOT, shot, ShotF::Stop);
    if (stop < start) return;
    if (s_->objectColorPath) VglWord(static_cast<COLORREF>(s_->GetInt(A_OBJ, k, ObjF::Color)));
    else VglColour(kVptPaths);
    std::vector<POINT> keys;
    glBegin(GL_LINE_STRIP);
    for (int f = start; f <= stop; ++f) {
      OldTransformKey pose{};
      // Asks for the pose of every frame in the shot, with the solved path preferred and the seed
      // as fallback, and adds each one to the strip.
      s_->GetObjPose(ObjRef{k}, f, &pose, kPathSolvedElseSeed);
      const POINT p = VglProject(v_, &pose.xform.m[9]);
      glVertex2i(p.x, p.y);
      if (pose.state == 2) keys.push_back(p);
    }
    glEnd();
    const bool unsolved = s_->GetSafeCount(A_OBJ, k, ObjF::SolvedPath) <= 0;
    // Key marks need their option on and either no solved path or bit 17 of viewFlags set, so they
    // do not appear on a solved path in normal view.
    if (!s_->showSeedKeys || !(unsolved || (s_->viewFlags & 0x20000u))) return;
    VglColour(kVptPathKeys);
    std::vector<POINT> marks;
    for (const POINT& c : keys) {
      // Collected and sent after the strip has ended, since a second glBegin may not be opened
      // inside it. Each key adds four points, that is, two crossing lines.
      marks.insert(marks.end(), {POINT{c.x - 1, c.y - 1}, POINT{c.x + 1, c.y + 1}});
      marks.insert(marks.end(), {POINT{c.x + 1, c.y - 1}, POINT{c.x - 1, c.y + 1}});
    }
    VglLines(marks.data(), static_cast<int>(marks.size()));
  }

  void Icon(int k) {
    const int kind = selection_ ? selection_->GetKind() : -1;
    const bool selected = (kind == KIND_CAMERA || kind == KIND_OBJECT) && selection_->GetObject().row == k;
    if (selected) VglColour(kVptSelectedObject);
    else VglWord(static_cast<COLORREF>(s_->GetInt(A_OBJ, k, ObjF::Color)));
    std::vector<VptSegment> edges;
    // The icon arrives as client pixel segments, so they go out as vertices with no further
    // projection.
    ObjectSegments(v_, k, frame_, &edges);
    glBegin(GL_LINES);
    for (const VptSegment& e : edges) {
      glVertex2i(e.a.x, e.a.y);
      glVertex2i(e.b.x, e.b.y);
    }
    glEnd();
    if (s_->GetInt(A_OBJ, k, ObjF::Host) != k) return;  // moving objects get no pivot marker
    Thing* item = MakeCheckedThing(s_, KIND_CAMERA, k);
    if (!item) return;
    OldTransformKey pose{};
    s_->GetObjPose(ObjRef{k}, frame_, &pose, kPathSolvedElseSeed);
    DrawPivotMarkerGL(v_, item, &pose.xform.m[9]);
    delete item;
  }

  // Dashes alternating white and black every 8 pixels along the closed
  // outline, the phase carried from edge to edge.
  void Lasso() {
    // A reference to the viewport's own lasso, not a copy. The closing point added here must be
    // removed by the pop_back at the end, so no return may be placed between them.
    std::vector<POINT>& ring = v_->lasso;
    if (ring.size() < 2) return;
    ring.push_back(ring.front());
    glBegin(GL_LINES);
    // Parity 0 draws white and 1 black. The callback runs inside the open glBegin, so it may only
    // issue colours and vertices.
    DashPolyline(ring.data(), static_cast<int>(ring.size()), 8,
                 [](void*, double x0, double y0, double x1, double y1, int parity) {
                   const GLubyte c = parity == 0 ? 255 : 0;
                   glColor3ub(c, c, c);
                   glVertex2d(std::nearbyint(x0), std::nearbyint(y0));
                   glVertex2d(std::nearbyint(x1), std::nearbyint(y1));
                 },
                 nullptr);
    glEnd();
    ring.pop_back();
  }

  void Labels() {
    VglColour(kVptLabels);
    Str text(v_->name);
    if (s_->ui.editPivots) text.Append(" *** EDIT PIVOTS ***");
    VglText(v_, text.Text(), 4, 12);
    if (!s_->showViewportSpacing) return;
    Str spacing;
    VptSpacingLabel(step_, &spacing);
    double e[4];
    // The measured box gives the text's right edge in e[2] and its bottom in e[3], relative to the
    // drawing position. With width 300 and e[2] = 40 the text starts at 256 and ends at 296, 4
    // pixels from the side.
    VglMeasure(v_, spacing.Text(), e);
    VglColour(kVptLabels);
    VglText(v_, spacing.Text(), v_->clientWidth - 4 - e[2], v_->clientHeight - 4 - e[3]);
  }

  void Triad() {
    double axes[3][3];
    VptTriadAxes(s_->GetInt(A_SCENE, ScnF::AxisMode), axes);
    int off[3][2];
    double depth[3];
    bool left = false, down = false;
    for (int i = 0; i < 3; ++i) {
      double d[3];
      VptApply(v_->base, axes[i], d);
      // Offsets are rounded to whole pixels before their signs are tested, so an axis tilted by
      // less than half a pixel does not shift the triad.
      off[i][0] = static_cast<int>(std::nearbyint(28 * d[0]));
      off[i][1] = static_cast<int>(std::nearbyint(28 * d[1]));
      depth[i] = 28 * d[2];
      left |= off[i][0] < 0;
      down |= off[i][1] < 0;
    }
    const POINT origin{left ? 42 : 14, v_->clientHeight - (down ? 42 : 14)};
    static const char* const kLetters[3] = {"X", "Y", "Z"};
    static const COLORREF kColours[3] = {0x0000ff, 0x00ff00, 0xff0000};
    // Needs all three offsets, as the origin depends on each of them. y is subtracted because the
    // client's y axis points down.
    for (int i = 0; i < 3; ++i)
      DrawAxisArrowGL(v_, origin, POINT{origin.x + off[i][0], origin.y - off[i][1]}, depth[i] >= 0, kColours[i],
                      kLetters[i]);
  }

  void Border() {
    const int W = v_->clientWidth, H = v_->clientHeight;
    glColor3ub(0, 0, 0);
    glBegin(GL_LINE_LOOP);
    glVertex2i(0, 0);
    glVertex2i(W - 1, 0);
    glVertex2i(W - 1, H - 1);
    glVertex2i(0, H - 1);
    glEnd();
  }

  Viewport* v_;
  QilI* s_;
  int frame_;
  Map3DVpt map_;
  Thing* selection_ = nullptr;
  double step_ = 1;
};

void ClearToBackground() {
  // Loads the colour table when it is still too short for this index. If it stays too short, the
  // background falls back to black.
  if (GLPrefColorCount() <= kVptBackground) UpdateGLColorTable();
  const GLPrefColor c = GLPrefColorCount() > kVptBackground ? GLPrefColors()[kVptBackground] : GLPrefColor{0, 0, 0};
  glClearColor(c.red, c.green, c.blue, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Present(Viewport* v) {
  // Runs before the swap, while the finished frame is still in the back buffer.
  if (TheViewportGLFrameHook) TheViewportGLFrameHook(v);
  GLViewSwapBuffers(v->glView);
}

}  // namespace

// --- shared drawing helpers ----------------------------------------------------

void VglColour(int n) {
  if (GLPrefColorCount() <= n) UpdateGLColorTable();
  // A number outside the table, even after the refresh above, draws in black rather than reading
  // past its end.
  if (n < 0 || n >= GLPrefColorCount()) return glColor3f(0, 0, 0);
  const GLPrefColor& c = GLPrefColors()[n];
  glColor3f(c.red, c.green, c.blue);
}

void VglWord(COLORREF c) { glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Turns a world point into a client pixel with the current orientation, centre and zoom. With
// width 200, zoom 10 and centre 3, a view x of 5 gives 100 + 20 = 120.
POINT VglProject(const Viewport* v, const double p[3]) {
  double view[3];
  VptApply(v->orient, p, view);
  const auto pixel = [](int half, double d) {
    const double r = half + std::nearbyint(d);
    if (!(r > -1e9)) return -1000000000;  // NaN lands off screen too
    // Limits far-off points to plus or minus 1e9, which keeps the cast defined and leaves room for
    // callers to add a few pixels without overflow.
    return r > 1e9 ? 1000000000 : static_cast<int>(r);
  };
  return POINT{pixel(v->clientWidth >> 1, v->zoom * (view[0] - v->centre[0])),
               pixel(v->clientHeight >> 1, v->zoom * (v->centre[1] - view[1]))};
}

void VglLines(const POINT* pairs, int count) {
  glBegin(GL_LINES);
  // Needs a full pair for each line, so an odd last point is dropped and a count of 0 draws
  // nothing.
  for (int i = 0; i + 1 < count; i += 2) {
    glVertex2i(pairs[i].x, pairs[i].y);
    glVertex2i(pairs[i + 1].x, pairs[i + 1].y);
  }
  glEnd();
}

void VglCross(POINT c) {
  const POINT x[4] = {{c.x + 4, c.y + 4}, {c.x - 4, c.y - 4}, {c.x - 4, c.y + 4}, {c.x + 4, c.y - 4}};
  VglLines(x, 4);
}

void VglMeasure(Viewport* v, const char* text, double e[4]) {
  if (!v->glFont) {
    // With no font the box is all zeros, so callers can still do their placing sums; VglText then
    // draws nothing.
    e[0] = e[1] = e[2] = e[3] = 0;
    return;
  }
  OGLFont::MeasureText(v->glFont, text, e);
}

void VglText(Viewport* v, const char* text, double x, double baseline) {
  if (!v->glFont || !v->glFont->texture) return;
  GLfloat colour[4];
  // Read before BeginText and set again after it, so the text takes the caller's colour whatever
  // state BeginText sets up.
  glGetFloatv(GL_CURRENT_COLOR, colour);
  OGLFont::BeginText(v->glFont);
  glColor4fv(colour);
  OGLFont::DrawText(v->glFont, text, x, baseline);
  OGLFont::EndText();
}

int VglTrackerLineWidth(const Viewport* v) {
  // The viewport uses the shared tracker width unless it asks for the alternate one, whose
  // preference is read only when it has the expected type.
  if (!v->altTrackerWidth) return PrefInt(kPrefTrackerLineWidth);
  if (TheWFPrefs && TheWFPrefs->GetType(kPrefAltLineWidth) == 4) return PrefInt(kPrefAltLineWidth);
  // Unset: thin lines on ordinary screens, double ones on large screens.
  return GetSystemMetrics(SM_CXSCREEN) <= 1300 ? 1 : 2;
}

// --- the frame ------------------------------------------------------------------

void DrawViewportGL(Viewport* v, HWND wnd) {
  // Returns before BeginPaint, so the window's update region stays as it was.
  if (!v->glView) return;
  PAINTSTRUCT ps;
  // While the view is suspended only the background is shown and no scene data is drawn.
  // BeginPaint and EndPaint still run, or the window would keep asking to be painted.
  if (v->qi->viewSuspended.load() != 0) {
    BeginPaint(wnd, &ps);
    GLViewMakeCurrent(v->glView);
    ClearToBackground();
    Present(v);
    EndPaint(wnd, &ps);
    return;
  }
  // Read anew for each frame, so a changed preference shows at the next paint. Zero turns AAStyle
  // off altogether.
  v->aaFactor = PrefInt(kPrefAntiAlias3d) ? static_cast<float>(PrefDouble(kPrefAALineWidth)) : 0.0f;
  BeginPaint(wnd, &ps);
  v->ReadClientSize();
  const int W = v->clientWidth, H = v->clientHeight;
  int bw = 0, bh = 0;
  GetGLViewBackingSize(wnd, &bw, &bh);
  const int client = std::max(W, H);
  // Backing pixels per client pixel, taken from the longer sides: a 400 by 300 client with an 800
  // by 600 backing gives 2. An empty client or unknown backing gives 1, which avoids a division by
  // zero.
  v->backingScale = client > 0 && std::max(bw, bh) > 0 ? static_cast<double>(std::max(bw, bh)) / client : 1.0;
  v->backingScaleF = static_cast<float>(v->backingScale);
  // A zoom from a damaged file or script would stall the grid walk and
  // collapse every point onto the centre.
  v->zoom = VptClampZoom(v->zoom);
  GLViewMakeCurrent(v->glView);
  glViewport(0, 0, bw, bh);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The viewport covers backing pixels but the projection counts client pixels, so the drawing
  // code needs scale only for line and point sizes. The half pixel offset puts whole coordinates
  // on pixel centres, and bottom before top makes y grow downward.
  glOrtho(-0.5, W - 0.5, H - 0.5, -0.5, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Has to run before painting: VglProject reads orient and the triad reads base.
  v->SetupOrientation();
  ClearToBackground();
  glDisable(GL_DEPTH_TEST);
  glLineWidth(v->backingScaleF);
  glPointSize(v->backingScaleF);
  // The temporary frees its selection item here, before the frame is presented.
  FrameGL(v).Paint();
  Present(v);
  EndPaint(wnd, &ps);
  CheckOpenGLError("at Main/glvpt line 382");
}

void DrawPivotMarkerGL(Viewport* v, Thing* item, const double pos[3]) {
  QilI* s = v->qi;
  const auto& u = s->ui;
  // The marker shows only with the lock on and tool type 1 or 2, and not while a mesh creation
  // type is active.
  if (!u.shouldLock || (u.toolType != 1 && u.toolType != 2)) return;
  if (u.createMshMode != 0 && u.createType >= 0) return;
  Thing* sel = GetSelectionThing(s);
  const bool same = sel && item && item->IsSame(sel);
  // The selection item is a fresh one owned here, so it is deleted before either way out. The item
  // passed in stays with the caller.
  delete sel;
  if (!same) return;
  const POINT c = VglProject(v, pos);
  VglColour(kVptPivot);
  glBegin(GL_LINE_LOOP);
  glVertex2i(c.x - 4, c.y - 4);
  glVertex2i(c.x + 4, c.y - 4);
  glVertex2i(c.x + 4, c.y + 4);
  glVertex2i(c.x - 4, c.y + 4);
  glEnd();
}

void DrawAxisArrowGL(Viewport* v, POINT origin, POINT tip, bool toward, COLORREF colour, const char* letter) {
  const double dx = tip.x - origin.x, dy = tip.y - origin.y;
  const double d = std::hypot(dx, dy);
  double e[4];
  // The tip is on the origin when the axis points along the line of sight. The letter with its
  // toward or away suffix replaces the arrow, and the early return avoids dividing by zero.
  if (d == 0) {
    Str text(letter);
    text.Append(toward ? "t" : "a");
    VglMeasure(v, text.Text(), e);
    VglWord(colour);
    VglText(v, text.Text(), origin.x + 4 - e[0], origin.y - e[3]);
    return;
  }
  // The back vector, 5 pixels long and cut to whole pixels. For an arrow pointing right l = -5 and
  // m = 0, so the head ends lie at (-5, -5) and (-5, 5) from the tip.
  const int l = static_cast<int>(5 * (origin.x - tip.x) / d), m = static_cast<int>(5 * (origin.y - tip.y) / d);
  const POINT lines[6] = {origin, tip, tip, {tip.x + l - m, tip.y + l + m}, tip, {tip.x + l + m, tip.y + m - l}};
  VglWord(colour);
  VglLines(lines, 6);
  VglMeasure(v, letter, e);
  // Uses the measured box to put the letter beyond the tip: its left edge there for a rightward
  // arrow, its right edge for a leftward one.
  double x = tip.x - (e[0] + e[2]) / 2;  // vertical: centred
  if (tip.x > origin.x) x = tip.x - e[0];
  else if (tip.x < origin.x) x = tip.x - e[2];
  const double baseline = tip.y > origin.y ? tip.y - e[1] : tip.y - e[3];
  VglWord(colour);
  VglText(v, letter, x, baseline);
}

// --- the OpenGL view's life ---------------------------------------------------------

char* VGLttipHolder::GetTipText(HWND wnd, POINT pt) {
  Str text;
  if (!owner->GetTipText(wnd, pt, &text)) return nullptr;
  colourIndex = owner->GetTipColor();
  // The copy outlives the local Str and comes from malloc, so it must be released with free. Null
  // means there is no tip, and the colour index is then left unchanged.
  return strdup(text.Text());
}

void VGLttipHolder::RedrawOwner() {
  if (owner->window) RedrawWindow(owner->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Viewport::CreateGL(HWND wnd) {
  static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer, 0};
  // Clears any earlier view, font and tip first, so a repeated call does not leak them.
  DestroyGL();
  MyGLView* view = GLViewCreate(kFormat, wnd);
  if (!view) return;  // no OpenGL here: the GDI painter goes on
  glView = view;
  GLViewMakeCurrent(view);
  UpdateGLColorTable();
  // Zeroed memory matters: a texture of 0 means no font is loaded, which VglText and DestroyGL
  // both test. DestroyGL releases it with the matching free.
  glFont = static_cast<OGLFont*>(std::calloc(1, sizeof(OGLFont)));
  if (glFont) OGLFont::LoadCurrent(glFont);
  glTip = new VGLttipHolder(this);
  glTip->HandleMessage(wnd, WM_CREATE, 0, 0);
}

// Can be called again or before CreateGL, since each pointer is tested and then nulled. The font
// goes while its context is current, because its texture belongs to that context.
void Viewport::DestroyGL() {
  if (glTip) {
    glTip->HandleMessage(window, WM_DESTROY, 0, 0);
    delete glTip;  // frees its text before the OpenGL view goes
    glTip = nullptr;
  }
  if (!glView) return;
  GLViewMakeCurrent(glView);
  if (glFont) {
    if (glFont->texture) OGLFont::Release(glFont);
    std::free(glFont);
    glFont = nullptr;
  }
  // Detaches the context before the view that owns it is destroyed.
  GLViewMakeCurrent(nullptr);
  GLViewDestroy(glView);
  glView = nullptr;
}
