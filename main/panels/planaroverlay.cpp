// The planar overlay's mouse handling (planaroverlay.h).
#include "panels/planaroverlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camview/camplanar.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/planarmaskedit.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "planar/pose/cornermap.h"
#include "planar/pose/planarfit.h"
#include "planar/pose/planarpose.h"
#include "planar/planartrack.h"
#include "planar/zmask.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kThreshold = 5;       // pixels before a drag counts as moved
constexpr int kVkC = 67;
constexpr int kModeDeleteAll = 8;
constexpr int kNoOwnColour = 0x818283;
constexpr int kMotion3D = 1, kMotionKnown = 0x60;
constexpr const char* kCaption = "Quillmere Planar Perspective Tracker";

// Shared by the overlay and, through ThePlanarDrag, by code outside this unit. A mode of 0 means
// no drag is running, and the message handlers below branch on that alone.
PlanarDragState gDrag;
// Pose at the press of an apex drag, filled in by StartDrag. Each move step works on a copy, so
// steps do not build on one another.
PlanarPose gStartPose;

// Reads the key as it is now: the high bit means down. Mouse messages carry Shift and Control in
// wParam but not Alt or C, so those two have to be asked for here.
bool Live(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
// The casts to short keep the sign. While the view holds the capture, the pointer can be left of
// or above it, and 0xFFFF must then read as -1, not 65535.
POINT At(LPARAM lp) { return POINT{static_cast<short>(lp & 0xFFFF), static_cast<short>((lp >> 16) & 0xFFFF)}; }
// The inverse of At. Masking x keeps a negative value out of the upper half: (-1, 2) packs to
// 0x0002FFFF.
LPARAM Pack(POINT p) { return static_cast<LPARAM>((p.y & 0xFFFF) << 16 | (p.x & 0xFFFF)); }

bool Finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Everything a step needs of the one selected planar tracker.
class PlanarEdit {
 public:
  // Takes a snapshot: the corners are read once, here, and do not follow later changes to the
  // scene. A move step must therefore call RevertToSubStart before it builds one, or it would
  // start from the previous step's result.
  PlanarEdit(QilI* scene, CamView* view, int t) : s(scene), v(view), t(t), f(scene->currentFrame) {
    const int shot = v->shotRow;
    a = shot >= 0 ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 1;
    // Written as a negated test so that NaN falls back to 1 as well as zero and negative values.
    // The aspect is used as a divisor further down.
    if (!(a > 0)) a = 1;
    Vector rec[4];
    int flag = 0;
    s->GetPlanarCorners(t, f, rec, &flag, image);
    is3D = flag != 0;
    for (int c = 0; c < 4; ++c) {
      records[3 * c] = rec[c].x;
      records[3 * c + 1] = rec[c].y;
      records[3 * c + 2] = rec[c].z;
    }
  }

  void Image(POINT p, double out[2]) const { v->ClientToNDC(p.x, p.y, out); }
  // Plane coordinates run from 0 to 1 over the rectangle, with its middle at (0.5, 0.5). Corner 0
  // is (0, 0), corner 1 is (1, 0), corner 2 is (0, 1) and corner 3 is (1, 1): row by row, not
  // around the outline.
  void PlaneToImage(double st0, double st1, double uv[2]) const {
    const double st[2] = {st0, st1};
    ZPlaneToImage(st, records, is3D, uv);
  }
  void ImageToPlane(const double uv[2], double st[2]) const { ZImageToPlane(uv, records, is3D, st); }
  // Keys the four corners at the frame; corners that are not all finite
  // are never keyed.
  bool KeyCorners(const double* uv) {
    if (!Finite(uv, 8)) return false;
    for (int c = 0; c < 4; ++c) s->SetPlanarCornerKey(c, t, f, Point{uv[2 * c], uv[2 * c + 1]});
    return true;
  }
  bool KeySearch(const double* uv) {
    if (!Finite(uv, 8)) return false;
    for (int c = 0; c < 4; ++c) s->SetPlanarSearchKey(c, t, f, Point{uv[2 * c], uv[2 * c + 1]});
    return true;
  }
  void Retrack() { s->TrackFrame(t, f); }
  // The size of one pixel in plane units along s and t (at least 1e-9).
  void PixelInPlane(double* ds, double* dt) const {
    // Half the displayed size turns a difference in image coordinates into pixels. An edge 200
    // pixels long gives a step of 1/200 = 0.005; an edge of one pixel or less gives 1, which also
    // avoids dividing by zero.
    const double w = v->imgW * v->scaleX / 2, h = v->imgH * v->scaleY / 2;
    const double across = std::hypot((image[2] - image[0]) * w, (image[3] - image[1]) * h);
    const double down = std::hypot((image[4] - image[0]) * w, (image[5] - image[1]) * h);
    *ds = across > 1 ? 1 / across : 1;
    *dt = down > 1 ? 1 / down : 1;
  }

  QilI* s;
  CamView* v;
  int t, f;
  double a = 1;
  bool is3D = false;
  double records[12] = {};
  double image[8] = {};
};

// Gives -1 for an empty selection and for several trackers alike. IsPlanar rejects -1, so callers
// can pass the result straight on.
int OneSelected(QilI* s) { return s->SelectedCount() == 1 ? s->GetSelected(0) : -1; }
bool IsPlanar(QilI* s, int t) { return t >= 0 && t < s->GetCount(A_TRACKER) && s->GetInt(A_TRACKER, t, TrkF::Kind) == 4; }

bool CreatePressed(HWND panel) {
  Butt* b = panel ? ButtOf(GetDlgItem(panel, kPlanarCreateButton)) : nullptr;
  return b && b->checked > 0;
}
void ReleaseCreate(HWND panel) {
  Butt* b = panel ? ButtOf(GetDlgItem(panel, kPlanarCreateButton)) : nullptr;
  if (!b) return;
  b->checked = 0;
  InvalidateRect(b->window, nullptr, FALSE);
}

void HidePointer() { PlanarHidePointer(); }
void Capture(CamView* v) { PlanarCaptureMouse(v, false); }
void Release(CamView* v, bool releaseCapture) { PlanarReleaseMouse(v, releaseCapture); }
// Cancels only while holding is 1, so the callers need not know whether an undo step is still
// open.
void CancelHold(QilI* s) {
  if (s->holding == 1) s->Cancel();
}
// Must run before Release. ReleaseCapture sends WM_CAPTURECHANGED to the view at once, and
// PlanarOverlayMouse would treat it as a lost capture and cancel if the mode were still set. It
// also clears the tracker, so callers that still need it copy it first.
void EndDrag() {
  gDrag.mode = 0;
  gDrag.moved = 0;
  gDrag.clicks = 0;
  gDrag.tracker = -1;
}

double Spin(HWND panel, int id, double fallback) {
  Spinner* sp = SpinnerOf(GetDlgItem(panel, id));
  return sp ? sp->value : fallback;
}
// A missing box and a box with no row chosen both give -1, since CB_ERR is -1. Callers need just
// one test for "leave the setting alone".
int Selection(HWND panel, int id) {
  HWND box = GetDlgItem(panel, id);
  return box ? static_cast<int>(SendMessage(box, CB_GETCURSEL, 0, 0)) : -1;
}
bool Enabled(HWND panel, int id) {
  HWND box = GetDlgItem(panel, id);
  return box && IsWindowEnabled(box);
}

}  // namespace

PlanarDragState& ThePlanarDrag() { return gDrag; }

void PlanarHidePointer() {
  // ShowCursor counts its calls, so hiding twice would need two shows to undo. The flag keeps it
  // to one hide for each show.
  if (gDrag.cursorHidden) return;
  ShowCursor(FALSE);
  gDrag.cursorHidden = 1;
}

void PlanarCaptureMouse(CamView* v, bool hide) {
  gDrag.view = v;
  if (v->hwnd) SetCapture(v->hwnd);
  if (hide) PlanarHidePointer();
}

void PlanarReleaseMouse(CamView* v, bool releaseCapture) {
  if (gDrag.cursorHidden) {
    ShowCursor(TRUE);
    gDrag.cursorHidden = 0;
  }
  // Releases only a capture that this view still holds, so another window's capture is left alone.
  // After WM_CAPTURECHANGED callers pass false, because the capture has already gone.
  if (releaseCapture && v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  gDrag.view = nullptr;
}

// The motion-type rows of the panel's drop-down, by row.
static const int kMotionValues[11] = {0, 2, 4, 6, 14, 1, 33, 17, 65, 97, 81};

static void SettingsFromPanel(QilI* s, HWND panel, int t, int f) {
  const int row = Selection(panel, kPlanarMotionBox);
  // The row is an index into the table, not the stored value: row 4 stores 14. With no row chosen,
  // the tracker keeps the motion type it was created with.
  if (row >= 0 && row <= 10) s->SetPlanarMotionType(t, kMotionValues[row]);
  const int detail = Selection(panel, kPlanarDetailBox), lighting = Selection(panel, kPlanarLightingBox);
  if (detail >= 0) s->SetPlanarDetail(t, detail);
  if (lighting >= 0) s->SetPlanarLighting(t, lighting);
  s->SetSearchSize(t, f, Spin(panel, kPlanarSearchU, 0.015), Spin(panel, kPlanarSearchV, 0.015));
  s->SetPlanarRotationTolerance(t, Spin(panel, kPlanarRotationSpin, 0.0174533));
  s->SetPlanarScaleTolerance(t, Spin(panel, kPlanarScaleSpin, 0.005));
  // The spinner works in powers of two with the sign turned round: 0 stores a gain of 1, 1 stores
  // 0.5 and -1 stores 2.
  s->SetDouble(std::exp2(-Spin(panel, kPlanarGainSpin, 0)), A_TRACKER, t, TrkF::Gain);
  s->SetDouble(Spin(panel, kPlanarBrightnessSpin, 0), A_TRACKER, t, TrkF::Brightness);
  if (HWND sw = GetDlgItem(panel, kPlanarSwatch)) {
    const int colour = static_cast<int>(GetSwatchColor(sw));
    // A swatch showing one of these preference colours, or the marker value, is not a colour of
    // the tracker's own, so nothing is stored. Otherwise bit 8 of the view flags picks which of
    // the two colour fields receives it.
    if (colour != PrefColor(10) && colour != PrefColor(114) && colour != PrefColor(115) && colour != kNoOwnColour)
      s->SetInt(colour, A_TRACKER, t, (s->trackerViewFlags & (1u << 8)) ? TrkF::AltColor : TrkF::Color);
  }
}

static void SettingsFromPreferences(QilI* s, HWND panel, CamView* v, int t, int f) {
  // The drop-downs count only with nothing selected and only while enabled. With another kind of
  // tracker or several selected, what they show is not taken as a choice for the new one.
  if (panel && s->SelectedCount() == 0) {
    const int row = Enabled(panel, kPlanarMotionBox) ? Selection(panel, kPlanarMotionBox) : -1;
    if (row >= 0 && row <= 10) s->SetPlanarMotionType(t, kMotionValues[row]);
    const int detail = Enabled(panel, kPlanarDetailBox) ? Selection(panel, kPlanarDetailBox) : -1;
    const int lighting = Enabled(panel, kPlanarLightingBox) ? Selection(panel, kPlanarLightingBox) : -1;
    if (detail >= 0) s->SetPlanarDetail(t, detail);
    if (lighting >= 0) s->SetPlanarLighting(t, lighting);
  }
  const int shot = v->shotRow;
  const bool handHeld = shot >= 0 && s->GetInt(A_SHOT, shot, ShotF::HandHeld) == 1;
  double aspect = shot >= 0 ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 1;
  if (!(aspect > 0)) aspect = 1;
  const double p = PrefDouble(handHeld ? 221 : 219);
  // The v size is multiplied by the aspect so that the margin looks equally wide both ways: with p
  // = 0.02 and an aspect of 1.5 it is 0.02 by 0.03. AspectDistance divides v by the aspect for the
  // same reason.
  s->SetSearchSize(t, f, p, p * aspect);
  s->SetPlanarRotationTolerance(t, PrefDouble(handHeld ? 222 : 220));
  s->SetPlanarScaleTolerance(t, PrefDouble(s->GetInt(A_OBJ, v->objRow, ObjF::LensMode) == 2 ? 224 : 223));
  s->SetPlanarAspectTolerance(t, PrefDouble(225));
}

void CreatePlanarTrackerAt(QilI* s, CamView* v, HWND panel, POINT pt) {
  // The selection has to be read before DeselectAll below. It decides whether the panel is showing
  // a planar tracker whose settings the new one should copy.
  const int one = OneSelected(s);
  const bool fromPanel = panel && one >= 0 && IsPlanar(s, one) && GetDlgItem(panel, kPlanarMotionBox);
  // This undo step stays open over all four clicks. CreateUp accepts or cancels it at the fourth
  // release, and Cancel drops it if the creation is broken off.
  s->Begin(QM_BEGIN_TAG);
  v->MakeShotActive();
  const int f = s->currentFrame;
  const int t = s->CreateTracker(v->objRow);
  s->SetDirection(t, s->ui.pbRate < 0 ? 1 : 0);
  if (v->shotRow >= 0 && s->GetInt(A_SHOT, v->shotRow, ShotF::IsSurvey) != 0)
    s->SetEnableTracked(t, f, true);
  else
    s->SetEnable(t, f, true);
  s->SetType(t, 4);
  s->SetTrackChannel(t, 4);
  s->SetPlanarMainFrame(t, f);
  if (fromPanel)
    SettingsFromPanel(s, panel, t, f);
  else
    SettingsFromPreferences(s, panel, v, t, f);
  const int mode = s->GetInt(A_OBJ, v->objRow, ObjF::SolverMode);
  if (mode == 2 || mode == 3) s->SetInt(1, A_TRACKER, t, TrkF::FarRequest);
  s->DeselectAll();
  s->SetSelected(t, 1);
  double uv[2];
  v->ClientToNDC(pt.x, pt.y, uv);
  // All four corners start on the click point, so the tracker has no area yet. CreateMove spreads
  // them out as the clicks go on.
  for (int c = 0; c < 4; ++c) s->SetPlanarCornerKey(c, t, f, Point{uv[0], uv[1]});
  s->TrackFrame(t, f);
  // Resets the click count to 0 and clears the tracker, so it has to come before the new drag's
  // values are stored.
  EndDrag();
  gDrag.tracker = t;
  gDrag.down = pt;
  double x, y;
  // Gives the view the press point from which DragToNDC works during moves with the button down.
  // Later presses during the creation do the same in PlanarOverlayMouse.
  v->SetMouseNDC(Pack(pt), &x, &y);
  s->camDrag.lastMouse = pt;
  gDrag.mode = kPlanarCreate;
  // Marks the state to which each CreateMove returns. It must follow the keying and tracking
  // above, or the first move would undo them.
  s->SetSubStart();
  UpdateAllViews(s, 0);
  Capture(v);
  HidePointer();
}

namespace {

// --- creation: placing the corners ----------------------------------------

// The bottom-left corner of a 3-D tracker made consistent with a pose and
// the known field of view or aspect; false leaves the move out.
bool PlaceLastCorner(PlanarEdit& e, double* uv, const double pointer[2]) {
  // The cleanup runs first in every case; if it refuses the corner, the move is dropped. Index 2
  // is the corner that the fourth click places.
  if (!ZCleanup3DPose(uv, 2, e.a)) return false;
  double fov = 0, aspect = 0;
  const int known = e.s->GetPlanarFOVAspect(e.t, e.f, &fov, &aspect, e.a);
  PlanarPose pose;
  // With Alt held, the whole pose is refitted to the pointer, so other corners may change too. If
  // the refit fails, the cleaned-up corners are kept and the move still counts.
  if (Live(VK_MENU) && PlanarPoseFromCorners(uv, e.a, &pose)) {
    double moved[8];
    std::copy(uv, uv + 8, moved);
    moved[4] = pointer[0];
    moved[5] = pointer[1];
    if (PlanarRefitPose(moved, &pose, fov, aspect, e.a)) std::copy(moved, moved + 8, uv);
    return true;
  }
  // With neither field of view nor aspect known there is nothing more to satisfy, and the
  // cleaned-up corners stand.
  if (!known) return true;
  if (!PlanarAdjustFOVByCorner(2, uv, fov, aspect, e.a)) return false;
  if (!PlanarPoseFromCorners(uv, e.a, &pose)) return false;
  return PlanarRefitPose(uv, &pose, fov, aspect, e.a) != 0;
}

int CreateMove(QilI* s, CamView* v, WPARAM wp, LPARAM lp) {
  if (!IsPlanar(s, gDrag.tracker)) return 1;
  // Goes back to the last placed corner before applying the pointer, so that moves replace one
  // another instead of adding up.
  s->RevertToSubStart();
  double p[2];
  // With the button down the position comes through DragToNDC, which relies on the point stored at
  // the press. Between clicks the pointer position is taken directly.
  if (wp & MK_LBUTTON)
    v->DragToNDC(wp, lp, false, &p[0], &p[1]);
  else
    v->ClientToNDC(At(lp).x, At(lp).y, p);
  PlanarEdit e(s, v, gDrag.tracker);
  double uv[8];
  std::copy(e.image, e.image + 8, uv);
  // The count rises on release, so it is 0 while the first click is held and the whole tracker
  // follows the pointer. Then come corners 1, 3 and 2: the user walks round the outline although
  // the corners are stored row by row.
  switch (gDrag.clicks) {
    case 0:
      for (int c = 0; c < 4; ++c) std::copy(p, p + 2, uv + 2 * c);
      break;
    case 1: std::copy(p, p + 2, uv + 2); break;
    case 2: std::copy(p, p + 2, uv + 6); break;
    default:
      std::copy(p, p + 2, uv + 4);
      // A refused position returns after the revert and before any keying, so the corners stay as
      // the last placed click left them.
      if (e.is3D && !PlaceLastCorner(e, uv, p)) return 1;
  }
  e.KeyCorners(uv);
  e.Retrack();
  s->UpdatePlanarGrid(e.t, e.f);
  UpdateAllViews(s, 0);
  return 1;
}

int CreateUp(QilI* s, HWND panel, CamView* v) {
  // Releases one to three fix the corner just placed by moving the revert mark forward. The fourth
  // completes the tracker.
  if (++gDrag.clicks < 4) {
    s->SetSubStart();
    return 1;
  }
  // The tracker made by the first click, whatever the selection is now.
  const int t = gDrag.tracker;
  // A tracker that has gone, or whose corners 0 and 2 coincide exactly, is not worth keeping. Four
  // clicks on one spot end this way: the step is cancelled and the Create button stays pressed for
  // another try.
  bool same = !IsPlanar(s, t);
  if (!same) {
    Vector rec[4];
    s->GetPlanarCorners(t, s->currentFrame, rec, nullptr, nullptr);
    same = rec[0].x == rec[2].x && rec[0].y == rec[2].y && rec[0].z == rec[2].z;
  }
  EndDrag();
  if (same) {
    CancelHold(s);
  } else {
    s->Accept("Create planar tracker");
    ReleaseCreate(panel);
  }
  Release(v, true);
  UpdateAllViews(s, 0);
  return 1;
}

// --- reshaping -------------------------------------------------------------

void CornersFromPose(const PlanarPose& pose, double* uv, double a) {
  double records[12];
  PlanarCornersFromPose(pose, records, uv, a);
}

// Distance of p from the anchor with v over the image aspect.
double AspectDistance(const double* p, const double* anchor, double a) {
  return std::hypot(p[0] - anchor[0], (p[1] - anchor[1]) / a);
}

// Turns in a space where v is divided by the aspect and then scales back, so that shapes do not
// shear. With an aspect of 2, a quarter turn takes the offset (1, 0) to (0, 2), which
// AspectDistance still measures as 1.
void Rotate2D(double* uv, int n, const double* anchor, double d, double a) {
  const double c = std::cos(d), sn = std::sin(d);
  for (int k = 0; k < n; ++k) {
    const double du = uv[2 * k] - anchor[0], dv = uv[2 * k + 1] - anchor[1];
    uv[2 * k] = anchor[0] + c * du - (sn / a) * dv;
    uv[2 * k + 1] = anchor[1] + c * dv + a * sn * du;
  }
}

// The difference can jump by a full turn where atan2 wraps. Rotate2D uses only its sine and
// cosine, so the jump does not show.
double TurnAngle(const double* p, const double* p0, const double* anchor, double a) {
  return std::atan2((p[1] - anchor[1]) / a, p[0] - anchor[0]) - std::atan2((p0[1] - anchor[1]) / a, p0[0] - anchor[0]);
}

// Rescaling by a corner. A pointer on the plane's mid-line would collapse
// the rectangle to nothing: each half-size, height and aspect keeps at
// least a pixel's worth.
bool Rescale(PlanarEdit& e, const double* p, bool shift, double* uv) {
  std::copy(e.image, e.image + 8, uv);
  double f = AspectDistance(p, gDrag.anchor, e.a);
  const double f0 = AspectDistance(gDrag.press, gDrag.anchor, e.a);
  // A factor against the distance at the press: twice as far from the centre gives 2. A press
  // right on the anchor divides by 1 instead of 0.
  f /= f0 > 0 ? f0 : 1;
  double fov = 0, aspect = 0;
  e.s->GetPlanarFOVAspect(e.t, e.f, &fov, &aspect, e.a);
  double ps, pt;
  e.PixelInPlane(&ps, &pt);
  PlanarPose pose;
  // Scales evenly when Shift is down at this moment, or when a 3-D tracker has a known aspect that
  // must not change. Letting go of Shift during the drag switches the other trackers to free width
  // and height.
  if (shift || (e.is3D && aspect != 0)) {
    if (!e.is3D) {
      double c[2];
      e.PlaneToImage(0.5, 0.5, c);
      for (int k = 0; k < 4; ++k) {
        uv[2 * k] = c[0] + f * (uv[2 * k] - c[0]);
        uv[2 * k + 1] = c[1] + f * (uv[2 * k + 1] - c[1]);
      }
      return true;
    }
    // Without a pose the corners go back unchanged, and the caller keys them as they are.
    if (!PlanarPoseFromCorners(uv, e.a, &pose)) return true;
    // Only the height is scaled; the width follows because recaspect is left alone. The floor
    // keeps the height above zero when the pointer reaches the centre.
    pose.height *= std::max(f, pt);
    CornersFromPose(pose, uv, e.a);
    return true;
  }
  double st[2];
  e.ImageToPlane(p, st);
  // Half-sizes measured from the plane's centre, so the opposite side mirrors the pointer. A
  // pointer at (1.1, 0.8) gives 0.6 and 0.3: the rectangle becomes 1.2 times as wide and 0.6 times
  // as high.
  const double ds = std::max(std::fabs(st[0] - 0.5), ps / 2), dt = std::max(std::fabs(st[1] - 0.5), pt / 2);
  if (!e.is3D) {
    const double plane[8] = {0.5 - ds, 0.5 - dt, 0.5 + ds, 0.5 - dt, 0.5 - ds, 0.5 + dt, 0.5 + ds, 0.5 + dt};
    for (int k = 0; k < 4; ++k) e.PlaneToImage(plane[2 * k], plane[2 * k + 1], uv + 2 * k);
    return true;
  }
  if (!PlanarPoseFromCorners(uv, e.a, &pose)) return true;
  const double height = 2 * dt * pose.height;
  // recaspect is width over height, so 1.2 times the width at 0.6 times the height doubles it.
  // This line needs the old pose.height, which is why the height is replaced only afterwards.
  pose.recaspect = 2 * ds * pose.height * pose.recaspect / height;
  pose.height = height;
  CornersFromPose(pose, uv, e.a);
  return true;
}

bool Rotate(PlanarEdit& e, const double* p, double* uv) {
  std::copy(e.image, e.image + 8, uv);
  // The angle runs from the press to the pointer, not from the previous move, since the corners
  // were reverted to their state at the start.
  const double d = TurnAngle(p, gDrag.press, gDrag.anchor, e.a);
  if (!e.is3D) {
    Rotate2D(uv, 4, gDrag.anchor, d, e.a);
    return true;
  }
  PlanarPose pose;
  if (!PlanarPoseFromCorners(uv, e.a, &pose)) return true;
  // The orientation is Rz(roll) Ry(yaw) Rx(pitch): a turn about the view
  // axis in front of it adds to the roll.
  pose.roll += d;
  CornersFromPose(pose, uv, e.a);
  return true;
}

bool MoveCorner(PlanarEdit& e, const double* p, double* uv) {
  std::copy(e.image, e.image + 8, uv);
  const int k = gDrag.handle;
  // False tells TrackerMove to leave this step out. The corners then stay as the revert left them.
  if (k < 0 || k > 3) return false;
  if (!e.is3D) {
    uv[2 * k] = p[0];
    uv[2 * k + 1] = p[1];
    return true;
  }
  double fov = 0, aspect = 0;
  const int known = e.s->GetPlanarFOVAspect(e.t, e.f, &fov, &aspect, e.a);
  PlanarPose pose;
  if (Live(VK_MENU)) {
    // The pose must come from the corners before the dragged one is overwritten; it is the
    // starting point for the refit.
    if (!PlanarPoseFromCorners(uv, e.a, &pose)) return false;
    uv[2 * k] = p[0];
    uv[2 * k + 1] = p[1];
    return PlanarRefitPose(uv, &pose, fov, aspect, e.a) != 0;
  }
  uv[2 * k] = p[0];
  uv[2 * k + 1] = p[1];
  // Without Alt, the dragged corner is first made to fit a valid 3-D pose. A known field of view
  // or aspect is then imposed on top, and any stage that fails drops the step.
  if (!ZCleanup3DPose(uv, k, e.a)) return false;
  if (!known) return true;
  if (!PlanarAdjustFOVByCorner(k, uv, fov, aspect, e.a)) return false;
  if (!PlanarPoseFromCorners(uv, e.a, &pose)) return false;
  return PlanarRefitPose(uv, &pose, fov, aspect, e.a) != 0;
}

bool SearchKeys(PlanarEdit& e, double* q) {
  for (int c = 0; c < 4; ++c) {
    const Point k = e.s->GetPlanarSearchKey(c, e.t, e.f);
    q[2 * c] = k.x;
    q[2 * c + 1] = k.y;
  }
  return true;
}

int TrackerMove(QilI* s, CamView* v, WPARAM wp, LPARAM lp) {
  const POINT pt = At(lp);
  const int mode = gDrag.mode;
  // The reference point follows the pointer from the first pixel. For the other modes, moved stays
  // set once the threshold is passed, so coming back near the press still updates the tracker.
  if (mode != kPlanarReference && !gDrag.moved) {
    // Either axis is enough: 5 pixels across and none down starts the drag, while 4 and 4 does
    // not.
    if (std::abs(pt.x - gDrag.down.x) < kThreshold && std::abs(pt.y - gDrag.down.y) < kThreshold) return 0;
    gDrag.moved = 1;
  }
  const int t = gDrag.tracker;
  if (!IsPlanar(s, t)) return 1;
  s->RevertToSubStart();
  PlanarEdit e(s, v, t);
  double p[2], uv[8];
  e.Image(pt, p);
  bool keyed = false, retrack = true;
  switch (mode) {
    case kPlanarMove: {
      const Point c = s->GetPlanarCenter(t);
      double ci[2];
      e.PlaneToImage(c.x, c.y, ci);
      // The centre moves by the pointer's whole travel since the press, so the tracker does not
      // jump to the pointer. With the centre at 0.10, the press at 0.12 and the pointer at 0.20,
      // it goes to 0.18.
      s->MovePlanarTo(t, e.f, ci[0] - gDrag.press[0] + p[0], ci[1] - gDrag.press[1] + p[1], (wp & MK_SHIFT) != 0);
      ErrorLog::ShowStatus(TheErrorLog,
                           "Hold down SHIFT to reposition the *search* window of the planar tracker, "
                           "to avoid changing the keyed position.");
      e.Retrack();
      UpdateAllViews(s, 0);
      return 2;
    }
    case kPlanarCorner: {
      double dp[2];
      // Only the corner drag reads the position this way, and StartDrag stores the starting point
      // for that mode alone.
      v->DragToNDC(wp, lp, false, &dp[0], &dp[1]);
      if (!MoveCorner(e, dp, uv)) return 1;
      keyed = e.KeyCorners(uv);
      break;
    }
    case kPlanarRescale:
      if (!Rescale(e, p, (wp & MK_SHIFT) != 0, uv)) return 1;
      keyed = e.KeyCorners(uv);
      break;
    case kPlanarRotate:
      if (!Rotate(e, p, uv)) return 1;
      keyed = e.KeyCorners(uv);
      break;
    case kPlanarReference: {
      double st[2];
      e.ImageToPlane(p, st);
      // The mapping to the plane can fail to give finite numbers; such a position is passed over
      // and the last centre stands. The track itself is rebuilt once, at the release.
      if (std::isfinite(st[0]) && std::isfinite(st[1])) s->SetPlanarCenter(t, Point{st[0], st[1]});
      retrack = false;
      break;
    }
    case kPlanarApex: {
      double fov = 0, aspect = 0;
      s->GetPlanarFOVAspect(t, e.f, &fov, &aspect, e.a);
      // The three cases reach PlanarMoveApex as different values: a known field of view as itself,
      // an unknown one as -1, and an unknown one with Alt held as 0.
      if (fov == 0 && !Live(VK_MENU)) fov = -1;
      PlanarPose pose = gStartPose;
      std::copy(e.image, e.image + 8, uv);
      if (!PlanarMoveApex(p, uv, &pose, fov, aspect, e.a)) return 1;
      keyed = e.KeyCorners(uv);
      break;
    }
    default: {  // the search region
      double q[8];
      SearchKeys(e, q);
      if (mode == kPlanarMoveSearch) {
        for (int c = 0; c < 4; ++c) {
          q[2 * c] += p[0] - gDrag.press[0];
          q[2 * c + 1] += p[1] - gDrag.press[1];
        }
      } else if (mode == kPlanarSearchCorner && gDrag.handle >= 0 && gDrag.handle < 4) {
        // The handle is checked above because it indexes the eight values directly: corner 3
        // writes entries 6 and 7.
        q[2 * gDrag.handle] = p[0];
        q[2 * gDrag.handle + 1] = p[1];
      } else if (mode == kPlanarRescaleSearch) {
        const double d0 = std::hypot(gDrag.press[0] - gDrag.anchor[0], gDrag.press[1] - gDrag.anchor[1]);
        const double f = std::hypot(p[0] - gDrag.anchor[0], p[1] - gDrag.anchor[1]) / (d0 > 0 ? d0 : 1);
        for (int c = 0; c < 4; ++c) {
          q[2 * c] = gDrag.anchor[0] + f * (q[2 * c] - gDrag.anchor[0]);
          q[2 * c + 1] = gDrag.anchor[1] + f * (q[2 * c + 1] - gDrag.anchor[1]);
        }
      } else if (mode == kPlanarRotateSearch) {
        Rotate2D(q, 4, gDrag.anchor, TurnAngle(p, gDrag.press, gDrag.anchor, e.a), e.a);
      }
      e.KeySearch(q);
      // Search changes are keyed and drawn during the drag but not tracked; TrackerUp runs the
      // tracking once at the end.
      retrack = false;
      break;
    }
  }
  if (keyed) {
    e.Retrack();
    if (mode == kPlanarRescale || mode == kPlanarCorner) s->UpdatePlanarGrid(t, e.f);
  } else if (retrack && mode != kPlanarReference) {
    return 1;
  }
  UpdateAllViews(s, 0);
  return 1;
}

const char* ModeLabel(int mode) {
  switch (mode) {
    case kPlanarMove: return "Move planar tracker";
    case kPlanarCorner: return "Move planar tracker corner";
    case kPlanarRescale: return "Rescale planar tracker";
    case kPlanarRotate: return "Rotate planar tracker";
    case kPlanarApex: return "Move planar apex";
    case kPlanarMoveSearch: return "Move planar search";
    case kPlanarSearchCorner: return "Move planar search corner";
    case kPlanarRescaleSearch: return "Rescale planar search region";
    case kPlanarRotateSearch: return "Rotate planar search region";
    default: return "Move planar reference point";
  }
}

int TrackerUp(QilI* s, CamView* v) {
  const int mode = gDrag.mode, t = gDrag.tracker;
  // TrackerMove does not set moved for this mode, so the reference point is accepted without
  // looking at it.
  if (mode == kPlanarReference) {
    if (IsPlanar(s, t)) s->RebuildPlanarTrack(t);
    s->Accept(ModeLabel(mode));
  } else if (gDrag.moved) {
    // The search modes have the highest numbers, from 501 up, so this one comparison covers them
    // all.
    if (mode >= kPlanarMoveSearch && IsPlanar(s, t)) s->TrackFrame(t, s->currentFrame);
    s->Accept(ModeLabel(mode));
  } else {
    // A press without a real drag leaves no undo step, which also clears up after the first click
    // of a double click.
    CancelHold(s);
  }
  EndDrag();
  UpdateAllViews(s, 0);
  Release(v, true);
  return 0;
}

// The start of the drag of the part hit; false when the part starts none.
bool StartDrag(QilI* s, CamView* v, int t, int code, int element, WPARAM wp, POINT pt) {
  PlanarEdit e(s, v, t);
  double p[2];
  e.Image(pt, p);
  double q[8];
  const bool search = code == kPlanarHitSearchEdge || code == kPlanarHitSearchCorner || code == kPlanarHitBeyondSearch;
  // Without a search region there is nothing to drag, and the press is left for LeftDown to use
  // otherwise.
  if (search && !GetPlanarSearchCorners(s, t, e.f, q)) return false;
  int mode = 0;
  switch (code) {
    case kPlanarHitLine: mode = kPlanarMove; break;
    case kPlanarHitCorner:
      if (wp & MK_SHIFT) {
        mode = kPlanarRescale;
        // The image of the plane's centre, not the average of the corners: under perspective the
        // two differ.
        e.PlaneToImage(0.5, 0.5, gDrag.anchor);
      } else {
        mode = kPlanarCorner;
        double x, y;
        v->SetMouseNDC(Pack(pt), &x, &y);
        s->camDrag.lastMouse = pt;
      }
      break;
    case kPlanarHitBeyondCorner:
      mode = kPlanarRotate;
      e.PlaneToImage(0.5, 0.5, gDrag.anchor);
      break;
    case kPlanarHitCentre: mode = kPlanarReference; break;
    case kPlanarHitApex:
      // Returns before Begin, so no undo step is left open and the mode stays 0.
      if (!PlanarPoseFromCorners(e.image, e.a, &gStartPose)) return true;  // consumed, no drag
      mode = kPlanarApex;
      break;
    case kPlanarHitSearchEdge: mode = kPlanarMoveSearch; break;
    case kPlanarHitSearchCorner: mode = (wp & MK_SHIFT) ? kPlanarRescaleSearch : kPlanarSearchCorner; break;
    case kPlanarHitBeyondSearch: mode = kPlanarRotateSearch; break;
    default: return false;
  }
  if (mode == kPlanarRescaleSearch || mode == kPlanarRotateSearch) {
    gDrag.anchor[0] = (q[0] + q[2] + q[4] + q[6]) / 4;
    gDrag.anchor[1] = (q[1] + q[3] + q[5] + q[7]) / 4;
  }
  // Comes after all the refusals above, so a press that starts no drag opens no undo step.
  s->Begin(QM_BEGIN_TAG);
  v->MakeShotActive();
  // Writes the region as shown into keys at this frame, because SearchKeys reads keys in each
  // step. It must come before SetSubStart, or the first revert would remove them.
  if (search) e.KeySearch(q);
  s->SetSubStart();
  gDrag.mode = mode;
  gDrag.tracker = t;
  gDrag.handle = element;
  gDrag.press[0] = p[0];
  gDrag.press[1] = p[1];
  UpdateAllViews(s, 0);
  Capture(v);
  // The pointer stays in view where the dragged part need not lie under it; the other modes hide
  // it.
  const bool visible = mode == kPlanarRescale || (e.is3D && (mode == kPlanarRotate || mode == kPlanarApex));
  if (!visible) HidePointer();
  return true;
}

int Hit(QilI* s, CamView* v, int t, POINT pt, int* element, int* mask) {
  Map3DCamView map(v);
  ObjRef camera{v->objRow};
  map.Setup(nullptr, s->currentFrame, &camera);
  return v->HitPlanarTracker(t, pt, s->currentFrame, &map, element, mask);
}

int LeftDown(QilI* s, HWND panel, CamView* v, WPARAM wp, LPARAM lp) {
  const POINT pt = At(lp);
  gDrag.moved = 0;
  gDrag.down = pt;
  // C comes before the hit test, so a new tracker can be started on top of the selected one.
  if (Live(kVkC)) {
    CreatePlanarTrackerAt(s, v, panel, pt);
    return 1;
  }
  const int t = OneSelected(s);
  if (IsPlanar(s, t)) {
    int element = -1, mask = -1;
    const int code = Hit(s, v, t, pt, &element, &mask);
    if (code == kPlanarHitMaskCurve || code == kPlanarHitMaskVertex)
      return PlanarMaskMouse(s, v, WM_LBUTTONDOWN, wp, pt, code, element, mask);
    if (code && StartDrag(s, v, t, code, element, wp, pt)) return 1;
  }
  // Nothing of the selected tracker hit: a new in-plane mask when the
  // Options panel asks for one.
  if (PlanarMaskMouse(s, v, WM_LBUTTONDOWN, wp, pt, 0, -1, -1)) return 1;
  // Reached only when no part of the selected tracker took the press, so with Create pressed that
  // tracker can still be reshaped.
  if (CreatePressed(panel)) {
    CreatePlanarTrackerAt(s, v, panel, pt);
    return 1;
  }
  return 0;
}

// The part of the one selected planar tracker under the point.
struct SelectedHit {
  int tracker = -1, code = 0, element = -1, mask = -1;
};
// False means that no single planar tracker is selected. True with a code of 0 means that one is,
// but the point lies on none of its parts.
bool HitSelected(QilI* s, CamView* v, LPARAM lp, SelectedHit* out) {
  out->tracker = OneSelected(s);
  if (!IsPlanar(s, out->tracker)) return false;
  out->code = Hit(s, v, out->tracker, At(lp), &out->element, &out->mask);
  return true;
}

int DoubleClick(QilI* s, HWND panel, CamView* v, WPARAM wp, LPARAM lp) {
  SelectedHit h;
  if (!HitSelected(s, v, lp, &h)) return 0;
  const int t = h.tracker, code = h.code, element = h.element, mask = h.mask;
  if (code == kPlanarHitMaskVertex) return PlanarMaskMouse(s, v, WM_LBUTTONDBLCLK, wp, At(lp), code, element, mask);
  if (code != kPlanarHitLine) return 0;
  s->Begin(QM_BEGIN_TAG);
  PlanarEdit e(s, v, t);
  // Writes back the corners just read, so nothing moves; positions that came from tracking or from
  // other frames become keys here.
  e.KeyCorners(e.image);
  e.Retrack();
  s->Accept("Add keys @ tracker location");
  UpdateAllViews(s, 0);
  return 1;
}

int RightDown(QilI* s, HWND panel, CamView* v, WPARAM wp, LPARAM lp) {
  SelectedHit h;
  if (!HitSelected(s, v, lp, &h)) return 0;
  const int t = h.tracker, code = h.code, element = h.element, mask = h.mask;
  const bool consumed = code == kPlanarHitSearchEdge || code == kPlanarHitSearchCorner || code == kPlanarHitLine ||
                        code == kPlanarHitCorner || code == kPlanarHitCentre || code == kPlanarHitMaskCurve ||
                        code == kPlanarHitMaskVertex;
  // Without Shift nothing is deleted, but a click on one of these parts is still swallowed.
  if (!Live(VK_SHIFT)) return consumed ? 1 : 0;
  if (code == kPlanarHitMaskCurve || code == kPlanarHitMaskVertex)
    return PlanarMaskMouse(s, v, WM_RBUTTONDOWN, wp, At(lp), code, element, mask);
  // Control widens the deletion through the mode handed to the delete calls. It has no effect on
  // the centre, which is simply put back to the middle.
  const int f = s->currentFrame, mode = (wp & MK_CONTROL) ? kModeDeleteAll : 0;
  const char* label = nullptr;
  int deleted = 0;
  s->Begin(QM_BEGIN_TAG);
  if (code == kPlanarHitSearchEdge || code == kPlanarHitSearchCorner) {
    s->DeletePlanarSearchKeys(t, f, mode);
    label = "Delete planar search keys";
  } else if (code == kPlanarHitLine || code == kPlanarHitCorner) {
    deleted = s->DeletePlanarKeys(t, f, mode);
    label = "Delete planar tracker key";
  } else if (code == kPlanarHitCentre) {
    s->SetPlanarCenter(t, Point{0.5, 0.5});
    label = "Reset planar center point";
  }
  // Parts with nothing to delete, such as the apex, end here, and the step opened above is
  // dropped.
  if (!label) {
    s->Cancel();
    return consumed ? 1 : 0;
  }
  s->TrackFrame(t, f);
  s->Accept(label);
  UpdateAllViews(s, 0);
  // The warning comes after Accept, so the undo step is already closed while the message box
  // waits.
  if (deleted == 2)
    MessageBox(s->mainWindow,
               "Warning: Main frame changed. You may need to rerun the tracker on already-tracked frames.", kCaption,
               0x30);
  return 1;
}

int Cancel(QilI* s, CamView* v, bool captureLost) {
  CancelHold(s);
  EndDrag();
  Release(v, !captureLost);
  UpdateAllViews(s, 0);
  return 1;
}

}  // namespace

int PlanarOverlayMouse(QilI* s, HWND panel, CamView* v, UINT msg, WPARAM wp, LPARAM lp) {
  if (!v) return 0;
  const int mode = gDrag.mode;
  // A mask drag shares gDrag but has its own handler, so it takes all messages, the release and
  // lost capture included, before the switch can misread its mode.
  if (IsPlanarMaskMode(mode)) return PlanarMaskDrag(s, v, msg, wp, At(lp));
  switch (msg) {
    case WM_MOUSEMOVE:
      if (mode == kPlanarCreate) return CreateMove(s, v, wp, lp);
      return mode ? TrackerMove(s, v, wp, lp) : 0;
    case WM_LBUTTONDOWN:
      // A further press while creating only renews the drag's starting point. The corner itself is
      // fixed at the release.
      if (mode == kPlanarCreate) {
        double x, y;
        v->SetMouseNDC(lp, &x, &y);
        s->camDrag.lastMouse = At(lp);
        return 1;
      }
      return mode ? 1 : LeftDown(s, panel, v, wp, lp);
    case WM_LBUTTONUP:
      if (mode == kPlanarCreate) return CreateUp(s, panel, v);
      return mode ? TrackerUp(s, v) : 0;
    case WM_LBUTTONDBLCLK:
      return mode ? 0 : DoubleClick(s, panel, v, wp, lp);
    case WM_RBUTTONDOWN:
      return mode ? Cancel(s, v, false) : RightDown(s, panel, v, wp, lp);
    // Also arrives for releases made here, but by then EndDrag has set the mode to 0 and it is
    // ignored.
    case WM_CAPTURECHANGED:
      return mode ? Cancel(s, v, true) : 0;
    default:
      return 0;
  }
}

int PlanarOverlay::OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CamView* view = nullptr;
  if (!IsCamViewWindow(wnd, &view)) return 0;
  // Another panel took over (or none installed it): the overlay answers
  // nothing but the rest of a drag of its own.
  const bool ours = panel && (scene->currentPanel == 12 || scene->currentPanel == 13);
  // A drag already under way is followed to its end even if the panel changes, so its undo step
  // and capture get closed. This also serves an overlay without a panel, which answers only after
  // a C-key creation has begun.
  if (!ours && !ThePlanarDrag().mode) return 0;
  return PlanarOverlayMouse(scene, panel, view, msg, wParam, lParam);
}

void InstallPlanarOverlay(QilI* scene, HWND panel) { SetToolCamOverlay(scene, new PlanarOverlay(scene, panel)); }

void InstallPlanarViewHooks() {
  CamPlanarHooks hooks;
  hooks.searchCorners = GetPlanarSearchCorners;
  hooks.maskOutline = [](int n, const double* xy, const unsigned char* sharp, double tolerance,
                         std::vector<double>* out) {
    // Clears first, so a vector used again holds only this outline, as x and y in turn: three
    // points give six values.
    out->clear();
    for (const ZPoint& p : ZMakeOutline(n, xy, sharp, tolerance)) {
      out->push_back(p.x);
      out->push_back(p.y);
    }
  };
  hooks.createAt = [](QilI* scene, CamView* view, POINT pt) {
    // The clicks after the first go to the overlay: without the panel's
    // one in place, one without a panel takes them.
    if (!scene->toolOverlay || std::string(scene->toolOverlay->Name()) != "PlanarOverlay")
      InstallPlanarOverlay(scene, nullptr);
    // The cast holds because the slot was just checked by name or filled with a new overlay. The
    // panel may be null; the tracker then gets its settings from the preferences.
    CreatePlanarTrackerAt(scene, view, static_cast<PlanarOverlay*>(scene->toolOverlay)->panel, pt);
  };
  InstallCamPlanarHooks(hooks);
}
