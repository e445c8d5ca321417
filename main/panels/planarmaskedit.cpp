// In-plane mask editing (planarmaskedit.h). Drags revert the hold to its
// sub-start on every move, so each move recomputes the change from the
// state at the press; drawing keeps the vertex under the pointer as the
// last one until a click commits it.
#include "panels/planarmaskedit.h"

#include <cmath>

#include "camview/camplanar.h"
#include "camview/camview.h"
#include "panels/planaroptions.h"
#include "panels/planaroverlay.h"
#include "planar/pose/cornermap.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/viewrefresh.h"

namespace {

// Turns mouse messages and panel buttons into edits of a planar tracker's masks, which all lie end
// to end in one vertex array with a parallel array of flags. A mask is named by the index of its
// first vertex. PlanarMaskMouse starts an edit: it opens a hold with Begin, marks a sub-start and
// records mode, tracker and handle in the shared planar drag state. While that mode is set,
// PlanarMaskDrag takes the messages, until Accept keeps the hold or Cancel drops it.
// PlanarMaskCommand makes its change in one go, without a drag.
constexpr int kSharp = 1, kFirst = 2, kMinus = 4;
constexpr double kPi = 3.14159265358979323846;

int OneSelected(QilI* s) { return s->SelectedCount() == 1 ? s->GetSelected(0) : -1; }
// Takes the -1 of OneSelected as well and answers false, so callers need no check of their own.
bool IsPlanar(QilI* s, int t) {
  return t >= 0 && t < s->GetCount(A_TRACKER) && s->GetInt(A_TRACKER, t, TrkF::Kind) == 4;
}

// Null while the Options panel is closed. Create then counts as not pressed, so no new mask can be
// started without the panel.
Butt* OptionsButton(QilI* s, int id) {
  HWND panel = s->panelWindows[kPlanarOptionsIndex];
  return panel ? ButtOf(GetDlgItem(panel, id)) : nullptr;
}
bool CreatePressed(QilI* s) {
  Butt* b = OptionsButton(s, kPlanarMaskCreate);
  return b && b->checked > 0;
}
void ReleaseCreate(QilI* s) {
  Butt* b = OptionsButton(s, kPlanarMaskCreate);
  if (!b) return;
  b->checked = 0;
  InvalidateRect(b->window, nullptr, FALSE);
}
// The +/- button in its second state: new masks are minus masks.
bool MinusPressed(QilI* s) {
  Butt* b = OptionsButton(s, kPlanarMaskPolarity);
  return b && b->choice == 1;
}

int VertexCount(QilI* s, int t) { return s->GetCount(A_TRACKER, t, TrkF::PlanarMaskVerts); }
// An index out of range gives 0. The cast keeps a flag byte with its top bit set from turning into
// a negative int.
int Flags(QilI* s, int t, int i) {
  char f = 0;
  if (i >= 0 && i < s->GetCount(A_TRACKER, t, TrkF::PlanarMaskFlags))
    s->Get(DT_CHAR, &f, 1, A_TRACKER, t, TrkF::PlanarMaskFlags, i);
  return static_cast<unsigned char>(f);
}
Point Vertex(QilI* s, int t, int i) {
  Point p{0, 0};
  if (i >= 0 && i < VertexCount(s, t)) s->Get(DT_POINT, &p, sizeof p, A_TRACKER, t, TrkF::PlanarMaskVerts, i);
  return p;
}

// The client point in the tracker's plane at the current frame; not
// finite where the corners make no plane (a tracker without corners).
Point PlaneAt(QilI* s, CamView* v, int t, POINT pt) {
  Vector rec[4];
  int is3D = 0;
  s->GetPlanarCorners(t, s->currentFrame, rec, &is3D, nullptr);
  double records[12];
  for (int c = 0; c < 4; ++c) {
    // Packs the corners as x, y, z triples, so corner 2 fills records 6 to 8.
    records[3 * c] = rec[c].x;
    records[3 * c + 1] = rec[c].y;
    records[3 * c + 2] = rec[c].z;
  }
  double uv[2], st[2] = {0, 0};
  v->ClientToNDC(pt.x, pt.y, uv);
  ZImageToPlane(uv, records, is3D != 0, st);
  return Point{st[0], st[1]};
}
bool Finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void EndMaskDrag() {
  PlanarDragState& d = ThePlanarDrag();
  d.mode = 0;
  d.clicks = 0;
  d.handle = -1;
  d.tracker = -1;
}

// Once the mode is set, PlanarMaskMouse refuses further messages and PlanarMaskDrag handles them,
// so the caller must have filled in tracker and handle first.
void StartDrag(QilI* s, CamView* v, int mode) {
  ThePlanarDrag().mode = mode;
  UpdateAllViews(s, 0);
  PlanarCaptureMouse(v, true);
}

// A left press on nothing of the selected tracker: the first vertex of a
// new mask, when the Options panel asks for one.
int StartNewMask(QilI* s, CamView* v, WPARAM wp, POINT pt) {
  const int t = OneSelected(s);
  if (t < 0 || s->IsDone(t) || !CreatePressed(s)) return 0;
  PlanarDragState& d = ThePlanarDrag();
  const Point p = PlaneAt(s, v, t, pt);
  // Tested before Begin, so a refused press leaves no hold open.
  if (!Finite(p)) return 0;
  s->Begin(QM_BEGIN_TAG);
  v->MakeShotActive();
  // The new mask goes behind the existing ones: with 8 vertices present it starts at index 8,
  // which stays in d.handle for the whole drawing.
  const int first = VertexCount(s, t);
  s->SelectMask(t, first);
  d.clicks = 0;
  d.tracker = t;
  d.handle = first;
  // The sub-start comes before the first vertex, so the first move replaces that vertex instead of
  // adding a second one.
  s->SetSubStart();
  s->SetMaskVertex(t, first, p);
  // A plain press with the polarity button on minus gives 2 + 1 + 4 = 7; with Control held and the
  // button on plus it gives 2.
  s->SetMaskVertexFlags(t, first, kFirst | ((wp & MK_CONTROL) ? 0 : kSharp) | (MinusPressed(s) ? kMinus : 0));
  StartDrag(s, v, kPlanarMaskDraw);
  return 1;
}

int PressOnMask(QilI* s, CamView* v, WPARAM wp, POINT pt, int code, int element, int first) {
  const int t = OneSelected(s);
  if (!IsPlanar(s, t)) return 0;
  PlanarDragState& d = ThePlanarDrag();
  d.tracker = t;
  if (code == kPlanarHitMaskVertex) {
    s->Begin(QM_BEGIN_TAG);
    v->MakeShotActive();
    s->SetSubStart();
    d.handle = first + element;
    StartDrag(s, v, kPlanarMaskVertex);
    return 1;
  }
  s->Begin(QM_BEGIN_TAG);
  v->MakeShotActive();
  const Point p = PlaneAt(s, v, t, pt);
  // Kept for a whole-mask drag, which shifts by the distance from this point.
  d.pressPlane[0] = p.x;
  d.pressPlane[1] = p.y;
  s->SelectMask(t, first);
  if (wp & MK_SHIFT) {
    // The new vertex follows the one that begins the pressed piece: piece 2 of a mask starting at
    // 10 gives index 13. The mask's first vertex, and the flag it carries, stay in place.
    const int e = first + element + 1;
    s->InsertMaskVertex(t, e);
    s->SetMaskVertexFlags(t, e, (wp & MK_CONTROL) ? 0 : kSharp);
    // Set after the insertion, so a move reverts only the position and the new vertex survives
    // each revert.
    s->SetSubStart();
    s->SetMaskVertex(t, e, p);
    d.handle = e;
    StartDrag(s, v, kPlanarMaskInserted);
  } else {
    s->SetSubStart();
    d.handle = first;
    StartDrag(s, v, kPlanarMaskWhole);
  }
  return 1;
}

int ToggleSharp(QilI* s, int element, int first) {
  const int t = OneSelected(s);
  if (!IsPlanar(s, t)) return 0;
  const int i = first + element;
  s->Begin(QM_BEGIN_TAG);
  s->SetMaskVertexFlags(t, i, Flags(s, t, i) ^ kSharp);
  s->Accept("Change in-plane mask handle type");
  UpdateAllViews(s, 0);
  return 1;
}

int ShiftRightClick(QilI* s, int code, int element, int first) {
  const int t = OneSelected(s);
  if (!IsPlanar(s, t)) return 0;
  if (!(GetAsyncKeyState(VK_SHIFT) & 0x8000)) return 1;  // consumed
  s->Begin(QM_BEGIN_TAG);
  // Taking a vertex from a mask of three would leave two, fewer than EndDrawing accepts for a new
  // mask, so the whole mask goes.
  const bool wholeMask = code == kPlanarHitMaskCurve || s->MaskVertexCount(t, first) < 4;
  if (wholeMask) {
    s->DeleteMask(t, first);
    s->SelectMask(-1, -1);
  } else {
    s->DeleteMaskVertex(t, first + element);
  }
  s->TrackFrame(t, s->currentFrame);
  s->Accept(code == kPlanarHitMaskCurve ? "Delete planar in-plane mask" : "Delete planar in-plane mask point");
  UpdateAllViews(s, 0);
  return 1;
}

// The end of drawing: three committed vertices or more make the mask.
int EndDrawing(QilI* s, CamView* v, bool captureLost) {
  PlanarDragState& d = ThePlanarDrag();
  // Read before EndMaskDrag, which zeroes the count.
  const int committed = d.clicks;
  EndMaskDrag();
  if (committed < 3) {
    // Create stays pressed on this path, so the next press on nothing can begin another mask.
    if (s->holding == 1) s->Cancel();
  } else {
    // Drops the vertex still following the pointer; the last release put the sub-start behind the
    // committed ones.
    s->RevertToSubStart();
    s->Accept("Create in-plane mask");
    ReleaseCreate(s);
  }
  // The drag state is already cleared here, so a capture message sent while the mouse is let go
  // finds mode 0 and does not end the drawing twice.
  PlanarReleaseMouse(v, !captureLost);
  UpdateAllViews(s, 0);
  return 1;
}

void DrawMove(QilI* s, CamView* v, WPARAM wp, POINT pt) {
  const PlanarDragState& d = ThePlanarDrag();
  const int t = d.tracker;
  // Read before the revert, which may remove this vertex. Until the first click it is the mask's
  // first vertex and must keep kFirst; later vertices inherit only kMinus, as another kFirst would
  // begin a new mask. After a first vertex with flags 7, the next gets 4, plus 1 unless Control is
  // held.
  const int last = Flags(s, t, VertexCount(s, t) - 1);
  const int kept = d.clicks == 0 ? last : (last & kMinus);
  const Point p = PlaneAt(s, v, t, pt);
  if (!Finite(p)) return;
  s->RevertToSubStart();
  const int n = VertexCount(s, t);
  s->SetMaskVertex(t, n, p);
  s->SetMaskVertexFlags(t, n, (kept & ~kSharp) | ((wp & MK_CONTROL) ? 0 : kSharp));
}

void DragMove(QilI* s, CamView* v, POINT pt) {
  const PlanarDragState& d = ThePlanarDrag();
  const int t = d.tracker;
  const Point p = PlaneAt(s, v, t, pt);
  // Returning before the revert leaves the last valid position on screen.
  if (!Finite(p)) return;
  s->RevertToSubStart();
  if (d.mode != kPlanarMaskWhole) {
    s->SetMaskVertex(t, d.handle, p);
    return;
  }
  const double dx = p.x - d.pressPlane[0], dy = p.y - d.pressPlane[1];
  for (int i = d.handle, end = d.handle + s->MaskVertexCount(t, d.handle); i < end; ++i) {
    // Read after the revert, so q is the position at the press and shifts do not add up. A press
    // at (0.40, 0.50) now at (0.45, 0.48) takes a vertex from (0.20, 0.30) to (0.25, 0.28).
    const Point q = Vertex(s, t, i);
    s->SetMaskVertex(t, i, Point{q.x + dx, q.y + dy});
  }
}

const char* DragLabel(int mode) {
  switch (mode) {
    case kPlanarMaskVertex: return "Move in-plane mask point";
    case kPlanarMaskWhole: return "Move entire in-plane mask";
    default: return "Add in-plane mask point";
  }
}

}  // namespace

int PlanarMaskMouse(QilI* s, CamView* v, UINT msg, WPARAM wp, POINT pt, int code, int element, int mask) {
  if (!v || ThePlanarDrag().mode) return 0;
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (code == 0) return StartNewMask(s, v, wp, pt);
      if (code == kPlanarHitMaskVertex || code == kPlanarHitMaskCurve)
        return PressOnMask(s, v, wp, pt, code, element, mask);
      return 0;
    case WM_LBUTTONDBLCLK: return code == kPlanarHitMaskVertex ? ToggleSharp(s, element, mask) : 0;
    case WM_RBUTTONDOWN:
      return code == kPlanarHitMaskVertex || code == kPlanarHitMaskCurve ? ShiftRightClick(s, code, element, mask)
                                                                          : 0;
    default: return 0;
  }
}

int PlanarMaskDrag(QilI* s, CamView* v, UINT msg, WPARAM wp, POINT pt) {
  PlanarDragState& d = ThePlanarDrag();
  const int mode = d.mode;
  if (!IsPlanarMaskMode(mode)) return 0;
  if (mode == kPlanarMaskDraw) {
    switch (msg) {
      case WM_MOUSEMOVE: DrawMove(s, v, wp, pt); return 1;
      case WM_LBUTTONUP:
        // The vertex under the pointer stays. A release without a move
        // since the last one (the second click of a double click) adds
        // none, so the count is of the mask's vertices, not of releases.
        s->SetSubStart();
        // With the handle at 8 and 11 vertices this is 3, the least EndDrawing keeps.
        d.clicks = VertexCount(s, d.tracker) - d.handle;
        return 1;
      case WM_RBUTTONDOWN: return EndDrawing(s, v, false);
      case WM_CAPTURECHANGED: return EndDrawing(s, v, true);
      // Presses are consumed without effect, since the release is what commits a vertex.
      default: return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK ? 1 : 0;
    }
  }
  switch (msg) {
    case WM_MOUSEMOVE: DragMove(s, v, pt); return 1;
    case WM_LBUTTONUP:
      s->Accept(DragLabel(mode));
      EndMaskDrag();
      UpdateAllViews(s, 0);
      PlanarReleaseMouse(v, true);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      if (s->holding == 1) s->Cancel();
      EndMaskDrag();
      PlanarReleaseMouse(v, msg != WM_CAPTURECHANGED);
      UpdateAllViews(s, 0);
      return 1;
    default: return msg == WM_LBUTTONDOWN ? 1 : 0;
  }
}

// True means the id is a mask button, even when nothing suitable is selected and nothing changes.
bool PlanarMaskCommand(QilI* s, int id) {
  const char* label = nullptr;
  switch (id) {
    case kPlanarMaskDelete: label = "Delete in-plane mask"; break;
    case kPlanarMaskUp: label = "Move in-plane mask up"; break;
    case kPlanarMaskDown: label = "Move in-plane mask down"; break;
    case kPlanarMaskPolarity: label = "Toggle in-plane mask polarity"; break;
    case kPlanarMaskCircle: label = "Create circular in-plane mask"; break;
    case kPlanarMaskCreate: return true;  // a toggle the overlay reads
    default: return false;
  }
  int t = -1;
  if (id == kPlanarMaskCircle) {
    t = OneSelected(s);
    if (!IsPlanar(s, t)) return true;
  }
  // The selected mask brings its own tracker through t; the circle needs no mask and uses the
  // selected tracker.
  const int m = id == kPlanarMaskCircle ? -1 : s->GetSelectedMask(&t);
  if (id != kPlanarMaskCircle && (m < 0 || t < 0)) return true;
  s->Begin(QM_BEGIN_TAG);
  switch (id) {
    case kPlanarMaskDelete:
      s->DeleteMask(t, m);
      s->SelectMask(-1, -1);
      break;
    // Moving changes the index of the mask's first vertex, so the returned index is selected
    // again. Up means later in the array.
    case kPlanarMaskUp: s->SelectMask(t, s->MoveMaskLater(t, m)); break;
    case kPlanarMaskDown: s->SelectMask(t, s->MoveMaskEarlier(t, m)); break;
    // Flips the bit on the first vertex only, which is also where the Options panel reads the
    // polarity.
    case kPlanarMaskPolarity: s->SetMaskVertexFlags(t, m, Flags(s, t, m) ^ kMinus); break;
    case kPlanarMaskCircle: {
      const int first = VertexCount(s, t);
      for (int k = 0; k < 12; ++k) {
        // Twelve steps of 30 degrees around (0.5, 0.5): k = 0 gives (0.975, 0.5) and k = 3 gives
        // (0.5, 0.975). The vertices are smooth and the mask is plus, whatever the polarity button
        // shows.
        const double a = k * 30 * kPi / 180;
        s->SetMaskVertex(t, first + k, Point{0.5 + 0.475 * std::cos(a), 0.5 + 0.475 * std::sin(a)});
        s->SetMaskVertexFlags(t, first + k, k == 0 ? kFirst : 0);
      }
      break;
    }
    default: break;
  }
  s->TrackFrame(t, s->currentFrame);
  s->Accept(label);
  UpdateAllViews(s, 0);
  return true;
}
