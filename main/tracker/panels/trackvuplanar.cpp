// The tracker view of a planar tracker (trackvu.h): the rectified plane,
// and the drags of the whole tracker, one corner and the nominal centre.
// Drags of the tracker and a corner revert the hold to its sub-start on
// every move; the centre drag cancels and reopens it.
#include "tracker/panels/trackvuplanar.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "ui/prefcolors.h"
#include "planar/pose/planarfit.h"
#include "planar/planarmasks.h"
#include "planar/pose/planarpose.h"
#include "planar/zimage.h"
#include "planar/zmask.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/drawdib.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "tracker/access/linepick.h"
#include "tracker/panels/trackvu.h"
#include "tracker/panels/trackvuplanar_pvt.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kColourChecker1 = 292, kColourChecker2 = 293, kColourOverlay = 68;
constexpr int kDeleteAllButMain = 8, kMainFrameChanged = 2;
// The slow drag's factor: the single-precision 0.05 widened.
constexpr double kSlow = static_cast<double>(0.05f);
constexpr const char* kCaption = "Quillmere Planar Perspective Tracker";

int OnlySelected(QilI* s) { return s && s->SelectedCount() == 1 ? s->GetSelected(0) : -1; }

// The size is read afresh on each call; a view without a window uses the size stored in it.
void ClientSize(TrkrVuStuff* view, HWND window, int* w, int* h) {
  if (window) {
    RECT r{};
    GetClientRect(window, &r);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
  } else {
    *w = view->clientW;
    *h = view->clientH;
  }
}

POINT CentrePixel(QilI* s, int t, int w, int h) {
  const Point c = s->GetPlanarCenter(t);
  return POINT{static_cast<int>(std::lround((w - 1) * c.x)), static_cast<int>(std::lround((h - 1) * c.y))};
}

// The four arms of the centre cross, 4 to 8 pixels out.
void CrossArms(POINT c, POINT arms[4][2]) {
  const POINT a[4][2] = {{{c.x + 4, c.y}, {c.x + 8, c.y}}, {{c.x - 4, c.y}, {c.x - 8, c.y}},
                         {{c.x, c.y + 4}, {c.x, c.y + 8}}, {{c.x, c.y - 4}, {c.x, c.y - 8}}};
  // The four pairs are copied as one run of eight points.
  std::copy(&a[0][0], &a[0][0] + 8, &arms[0][0]);
}

// The corner records at f: twelve doubles (u, v, w), and the image
// corners (eight doubles).
struct Corners {
  double records[12] = {};
  double image[8] = {};
  bool is3D = false;
};
// Corners come in the order top left, top right, bottom left, bottom right, which Bilinear and the
// corner index of MoveCorner both rely on.
Corners ReadCorners(QilI* s, int t, int f) {
  Corners c;
  Vector rec[4];
  int flag = 0;
  s->GetPlanarCorners(t, f, rec, &flag, c.image);
  c.is3D = flag != 0;
  for (int k = 0; k < 4; ++k) {
    c.records[3 * k] = rec[k].x;
    c.records[3 * k + 1] = rec[k].y;
    c.records[3 * k + 2] = rec[k].z;
  }
  return c;
}

// Plane (u, v) to the image by bilinear interpolation of the records,
// divided by the interpolated w for a 3-D tracker (w 0 gives (0, 0)).
void Bilinear(const Corners& c, double u, double v, double out[2]) {
  // u and v are not clamped, so a drag past the edge extrapolates. Dividing after the
  // interpolation keeps the perspective: between records with x 0, w 1 and x 4, w 2 the middle is
  // 2 / 1.5 = 1.33, not the 1 that averaging the divided points would give.
  double r[3];
  for (int k = 0; k < 3; ++k) {
    const double tl = c.records[k], tr = c.records[3 + k], bl = c.records[6 + k], br = c.records[9 + k];
    const double p = tl + u * (tr - tl), q = bl + u * (br - bl);
    r[k] = p + v * (q - p);
  }
  if (!c.is3D) {
    out[0] = r[0];
    out[1] = r[1];
  } else if (r[2] == 0) {
    out[0] = out[1] = 0;
  } else {
    out[0] = r[0] / r[2];
    out[1] = r[1] / r[2];
  }
}

// The pointer in client pixels: re-read from the screen, since the cursor
// may have been wrapped since the message was made; a windowless view (the
// tests') takes the message's point.
POINT Pointer(HWND window, LPARAM lParam) {
  if (!window) return POINT{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  return p;
}

void Capture(HWND window) {
  if (window) SetCapture(window);
  // Pairs with the ShowCursor(TRUE) that ends the drag, since the system counts these calls.
  ShowCursor(FALSE);
}
void CentreAndShowCursor(HWND window) {
  if (window) {
    RECT r{};
    GetWindowRect(window, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  ShowCursor(TRUE);
}
void Release(HWND window) {
  // ReleaseCapture would also take the capture from another window of this thread, so ownership is
  // checked first.
  if (window && GetCapture() == window) ReleaseCapture();
}

void BeginPlanarDrag(TrkrVuStuff* view, HWND window, int t, POINT p) {
  QilI* s = view->scene;
  int w, h;
  ClientSize(view, window, &w, &h);
  double u = 0, v = 0;
  s->GetPos2D(t, s->currentFrame, &u, &v);
  view->down = p;
  view->start[0] = u;
  view->start[1] = v;
  // The plane fills the whole client area, so a pixel is 1 / w of it, unlike the pattern view,
  // where the scale depends on the search size.
  view->scale[0] = w > 0 ? 1.0 / w : 0;
  view->scale[1] = h > 0 ? 1.0 / h : 0;
  view->slow = SlowDrag{};
}

// The drag's offset in plane units since the press; Control slows it
// twentyfold from the moment it is pressed, without a jump.
void DragOffset(TrkrVuStuff* view, HWND window, WPARAM keys, POINT p, LPARAM point, double off[2]) {
  const double d[2] = {(p.x - view->down.x) * view->scale[0], (p.y - view->down.y) * view->scale[1]};
  const double f = (keys & MK_CONTROL) ? kSlow : 1.0;
  // At a speed change the correction takes up the difference. With d 0.1 and a speed going from 1
  // to 0.05 it grows by 0.1 - 0.005 = 0.095, so the offset is still 0.1; at d 0.2 it is 0.01 +
  // 0.095 = 0.105.
  if (f != view->slow.speed) {
    for (int k = 0; k < 2; ++k) view->slow.correction[k] += d[k] * view->slow.speed - d[k] * f;
    view->slow.speed = f;
  }
  for (int k = 0; k < 2; ++k) off[k] = d[k] * f + view->slow.correction[k];
  // The wrap may shift the press point for later messages, so it follows the use of the old one
  // above.
  if (window) {
    int x = view->down.x, y = view->down.y;
    WrapCursorAtScreenEdge(window, static_cast<int>(keys), point, &x, &y);
    view->down = POINT{x, y};
  }
}

void LeftDown(TrkrVuStuff* view, HWND window, POINT p) {
  QilI* s = view->scene;
  const int t = OnlySelected(s);
  if (view->state != kTrkVuIdle || t < 0) return;
  view->down = p;
  const int f = s->currentFrame;
  // The centre cross is tested first, so it wins over the move drag around it. It sets no
  // sub-start, because MoveCentre reopens the whole hold.
  if (TrkrVuStuff::HitPlanarCenter(view, t, p.x, p.y)) {
    view->state = kTrkVuPlanarCentre;
    s->Begin(QM_BEGIN_TAG);
    Capture(window);
    return;
  }
  int w, h;
  ClientSize(view, window, &w, &h);
  // Nothing has been opened yet, so an empty window leaves the view idle.
  if (w <= 0 || h <= 0) return;
  // Both values are distances from the middle as a part of the half size; a sum above 1 lies
  // outside the diamond through the edge midpoints. In a 200 by 200 window (180, 170) gives 0.8 +
  // 0.7, a corner, while (120, 130) gives 0.2 + 0.3, a move.
  const double dx = std::fabs(2.0 * p.x - w) / w, dy = std::fabs(2.0 * p.y - h) / h;
  if (dx + dy > 1) {
    // The index is built from two bits, 1 for the right half and 2 for the lower half, so (180,
    // 170) picks corner 3.
    view->corner = (2 * p.x > w ? 1 : 0) + (2 * p.y > h ? 2 : 0);
    view->state = kTrkVuPlanarCorner;
    s->Begin(QM_BEGIN_TAG);
    s->SetSubStart();
    BeginPlanarDrag(view, window, t, p);
    Capture(window);
    return;
  }
  view->state = kTrkVuPlanarMove;
  s->Begin(QM_BEGIN_TAG);
  // Enabling comes before the sub-start, so the reverts of MoveTracker keep it; the move to the
  // start position comes after and is redone on each message.
  s->SetEnable(t, f, true);
  s->SetSubStart();
  BeginPlanarDrag(view, window, t, p);
  s->MovePlanarTo(t, f, view->start[0], view->start[1], true);
  s->TrackFrame(t, f);
  s->UpdateMixing(t, f);
  UpdateAllViews(s, 0);
  Capture(window);
}

void MoveTracker(TrkrVuStuff* view, HWND window, WPARAM keys, POINT p, LPARAM point) {
  QilI* s = view->scene;
  const int t = OnlySelected(s);
  if (t < 0) return;
  const int f = s->currentFrame;
  // The corners read below must be those of the press, because the offset is the whole distance
  // since then.
  s->RevertToSubStart();
  double off[2];
  DragOffset(view, window, keys, p, point, off);
  const Corners c = ReadCorners(s, t, f);
  const Point centre = s->GetPlanarCenter(t);
  double at[2];
  // The plane point that the drag brought under the centre becomes the tracker's new position. A
  // drag of 40 pixels right in a width of 200 is 0.2, so with the centre at 0.5 the point at 0.3
  // is looked up in the image.
  Bilinear(c, centre.x - off[0], centre.y - off[1], at);
  s->MovePlanarTo(t, f, at[0], at[1], false);
  s->TrackFrame(t, f);
  s->UpdateMixing(t, f);
  UpdateAllViews(s, 0);
}

void MoveCorner(TrkrVuStuff* view, HWND window, WPARAM keys, POINT p, LPARAM point) {
  QilI* s = view->scene;
  const int t = OnlySelected(s);
  if (t < 0) return;
  // The mask keeps the index within the four corners.
  const int f = s->currentFrame, k = view->corner & 3;
  s->RevertToSubStart();
  Corners c = ReadCorners(s, t, f);
  const int shot = s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  double a = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  // Written this way the test also catches a NaN aspect, not just zero and negative ones.
  if (!(a > 0)) a = 1;
  const double old[2] = {c.image[2 * k], c.image[2 * k + 1]};
  double off[2];
  DragOffset(view, window, keys, p, point, off);
  // Bit 0 of k is the corner's u and bit 1 its v, so corner 2 starts from (0, 1). Reading goes
  // through the records and writing into image, so the result does not disturb its own input.
  Bilinear(c, ((k & 1) ? 1 : 0) - off[0], ((k & 2) ? 1 : 0) - off[1], &c.image[2 * k]);
  // A 3-D tracker's corners must come from a possible pose. If any solving step fails, the
  // function returns before a key is written, and the frame keeps the corners of the press.
  if (c.is3D) {
    double fov = 0, aspect = 0;
    PlanarPose pose;
    // With Alt the pose is solved from the corners as they were at the press, then refitted to the
    // dragged ones. The image array already holds the new corner, so the old one is put back in
    // the copy.
    if (GetAsyncKeyState(VK_MENU) & 0x8000) {
      double before[8];
      std::copy(c.image, c.image + 8, before);
      before[2 * k] = old[0];
      before[2 * k + 1] = old[1];
      if (!PlanarPoseFromCorners(before, a, &pose)) return;
      s->GetPlanarFOVAspect(t, f, &fov, &aspect, a);
      if (!PlanarRefitPose(c.image, &pose, fov, aspect, a)) return;
    } else {
      if (!ZCleanup3DPose(c.image, k, a)) return;
      // Without a field of view and aspect to work from, the corners are keyed as the cleanup left
      // them.
      if (s->GetPlanarFOVAspect(t, f, &fov, &aspect, a)) {
        PlanarAdjustFOVByCorner(k, c.image, fov, aspect, a);
        if (!PlanarPoseFromCorners(c.image, a, &pose)) return;
        if (!PlanarRefitPose(c.image, &pose, fov, aspect, a)) return;
      }
    }
  }
  // All four corners are keyed together, since the steps above receive the whole array and
  // RightClick takes corner 0's key as the sign of a keyed frame.
  for (int j = 0; j < 4; ++j) s->SetPlanarCornerKey(j, t, f, Point{c.image[2 * j], c.image[2 * j + 1]});
  s->TrackFrame(t, f);
  s->UpdatePlanarGrid(t, f);
  UpdateAllViews(s, 0);
}

void MoveCentre(TrkrVuStuff* view, HWND window, WPARAM keys, POINT p, LPARAM point) {
  QilI* s = view->scene;
  // This undoes the last move's change, so the centre read below is again the one from the press.
  // The hold is reopened even without a selected tracker, which leaves LeftUp one to accept.
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  const int t = OnlySelected(s);
  if (t >= 0) {
    int w, h;
    ClientSize(view, window, &w, &h);
    const Point c = s->GetPlanarCenter(t);
    // A third of the mouse's movement is applied for finer control: 30 pixels in a width of 200
    // shift the centre by 30 / 200 / 3 = 0.05. The floor of 1 guards the division in an empty
    // window.
    s->SetPlanarCenter(t, Point{c.x + (p.x - view->down.x) / std::max(1.0, 1.0 * w) / 3,
                                c.y + (p.y - view->down.y) / std::max(1.0, 1.0 * h) / 3});
    if (window) {
      int x = view->down.x, y = view->down.y;
      WrapCursorAtScreenEdge(window, static_cast<int>(keys), point, &x, &y);
      view->down = POINT{x, y};
    }
  }
  UpdateAllViews(s, 0);
}

void LeftUp(TrkrVuStuff* view, HWND window) {
  QilI* s = view->scene;
  const int mode = view->state;
  if (mode != kTrkVuPlanarMove && mode != kTrkVuPlanarCorner && mode != kTrkVuPlanarCentre) return;
  // Set before Release, whose WM_CAPTURECHANGED would otherwise find a planar state and cancel.
  view->state = kTrkVuIdle;
  if (mode == kTrkVuPlanarCentre) {
    const int t = OnlySelected(s);
    // The track is rebuilt once at the release rather than on each move, and before Accept, so one
    // undo takes back both the centre and the rebuilt track.
    if (t >= 0) s->RebuildPlanarTrack(t);
    s->Accept("Change nominal center");
    Release(window);
    CentreAndShowCursor(window);
    UpdateAllViews(s, 0);
    return;
  }
  s->Accept(mode == kTrkVuPlanarCorner ? "Move planar corner" : "Move planar tracker");
  ShowCursor(TRUE);
  Release(window);
}

// A right click while idle: the frame's corner keys go, or the tracker is
// keyed where it is.
void RightClick(TrkrVuStuff* view) {
  QilI* s = view->scene;
  const int t = OnlySelected(s);
  if (t < 0) return;
  const int f = s->currentFrame;
  if (s->IsPlanarCornerKeyed(0, t, f)) {
    s->Begin(QM_BEGIN_TAG);
    const int result = s->DeletePlanarKeys(t, f, (GetKeyState(VK_CONTROL) & 0x8000) ? kDeleteAllButMain : 0);
    s->TrackFrame(t, f);
    s->Accept("Delete planar tracker key");
    UpdateAllViews(s, 0);
    // The box is shown after Accept, because it runs its own message loop and must not do so with
    // a hold open.
    if (result == kMainFrameChanged)
      MessageBox(s->mainWindow,
                 "Warning: Main frame changed. You may need to rerun the tracker on already-tracked frames.", kCaption,
                 0x30);
    return;
  }
  s->Begin(QM_BEGIN_TAG);
  // The corners are all read before the first key is written, so no key can influence the corners
  // that follow it.
  const Corners c = ReadCorners(s, t, f);
  for (int k = 0; k < 4; ++k) s->SetPlanarCornerKey(k, t, f, Point{c.image[2 * k], c.image[2 * k + 1]});
  s->TrackFrame(t, f);
  s->UpdateMixing(t, f);
  s->Accept("Add keys @ tracker location");
  UpdateAllViews(s, 0);
}

}  // namespace

namespace trackvuplanar_pvt {

void DibRowPlain(const DibTone& tone, const float* weight, const float* const bgr[3], int x0, int x1, int y,
                 uint8_t* out) {
  for (int x = x0; x < x1; ++x) {
    const float a = 255.0f * weight[x];
    // The squares are 8 pixels wide. Pixel (3, 3) has equal bits and takes colour 1, (8, 3)
    // differs and takes colour 0; y counts from the top of the picture.
    const float* c = tone.checker[((y >> 3) & 1) == ((x >> 3) & 1) ? 1 : 0];
    for (int k = 0; k < 3; ++k) {
      const float p = bgr[k][x] * tone.scale + tone.bias;
      const float picture = std::min(std::max(std::nearbyint(a * p), 0.0f), 255.0f);
      const float v = picture + (255.0f - a) * c[k];
      out[3 * x + k] = static_cast<uint8_t>(std::min(std::max(std::trunc(v), 0.0f), 255.0f));
    }
  }
}

}  // namespace trackvuplanar_pvt

namespace {

using trackvuplanar_pvt::DibTone;

// Rows of the picture on the pool, in strips of at most 64 columns.
class PlanarDibTask : public ParallelTask {
 public:
  // The image, tone and mask are held by reference or pointer, so they must outlive the run. The
  // stride is rounded up to four bytes as a DIB requires.
  PlanarDibTask(const ZImage& z, const DibTone& tone, uint8_t* dib, bool vector, const ZImage* mask)
      : z(z), tone(tone), dib(dib), stride((3 * z.wid + 3) & ~3), vector(vector), mask(mask) {}
  void Run(int first, int count, int) override {
    // Channel 0 is the weight, so the picture channels are one fewer than the total.
    const int pictures = z.nchan - 1;
    // Each call has its own buffer, since several may run at the same time on different rows.
    std::vector<float> masked(mask ? z.cstride : 0);
    for (int y = first; y < first + count; ++y) {
      uint8_t* row = dib + static_cast<size_t>(z.hei - 1 - y) * stride;
      const float* bgr[3];
      // A single picture channel is used for all three colours and gives grey; with three, 3 - k
      // reads channels 3, 2, 1 to match the DIB's blue, green, red.
      for (int k = 0; k < 3; ++k) bgr[k] = z.Row(y, pictures == 1 ? 1 : 3 - k);
      const float* weight = z.Row(y, 0);
      if (mask) {
        // Multiplying the mask into the weight lets the checkerboard show through the masked
        // parts.
        const float* m = mask->Row(y, 0);
        // Four at a time over the whole run (the stride is a multiple of 16).
        for (int x = 0; x < z.cstride; x += 4)
          _mm_storeu_ps(&masked[x], _mm_mul_ps(_mm_loadu_ps(weight + x), _mm_loadu_ps(m + x)));
        weight = masked.data();
      }
      for (int x0 = 0; x0 < z.wid; x0 += 64) {
        const int x1 = std::min(x0 + 64, z.wid);
        if (vector) trackvuplanar_pvt::DibRowAvx(tone, weight, bgr, x0, x1, y, row);
        else trackvuplanar_pvt::DibRowPlain(tone, weight, bgr, x0, x1, y, row);
      }
    }
  }

 private:
  const ZImage& z;
  const DibTone& tone;
  uint8_t* dib;
  int stride;
  bool vector;
  const ZImage* mask;
};

bool HaveAvx() {
  // The processor is asked once and the answer is kept.
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}

}  // namespace

void PlanarPatternToDib(const ZImage& z, double gain, double brightness, uint32_t first, uint32_t second,
                        std::vector<uint8_t>* dib, bool vector, const ZImage* mask) {
  QM_ASSERT(z.nchan == 2 || z.nchan == 4);
  QM_ASSERT(!mask || (mask->wid == z.wid && mask->hei == z.hei && mask->cstride == z.cstride));
  const int w = z.wid, h = z.hei, stride = (3 * w + 3) & ~3;
  // The buffer is sized and cleared before the early return, so an empty picture leaves no old
  // pixels behind.
  dib->assign(static_cast<size_t>(stride) * std::max(h, 0), 0);
  if (w <= 0 || h <= 0) return;
  // The negated test also rejects a NaN gain; zero, negative and infinite ones become 1 as well.
  if (!(gain > 0) || !std::isfinite(gain)) gain = 1;  // a script may write any gain
  const float g = static_cast<float>(gain), b = static_cast<float>(brightness);
  DibTone tone;
  // The result is (sample / white - brightness) / gain. With white 1023, gain 2 and brightness
  // 0.1, a sample of 1023 gives 0.5 - 0.05 = 0.45.
  tone.scale = (1.0f / (z.white > 0 ? z.white : 1.0f)) * (1.0f / g);
  tone.bias = -b / g;
  for (int k = 0; k < 3; ++k) {
    // The colours carry red in the low byte while the DIB wants blue first, so byte k goes to
    // place 2 - k.
    tone.checker[0][2 - k] = static_cast<float>((first >> (8 * k)) & 0xFF) / 255.0f;
    tone.checker[1][2 - k] = static_cast<float>((second >> (8 * k)) & 0xFF) / 255.0f;
  }
  PlanarDibTask task(z, tone, dib->data(), vector && HaveAvx(), mask);
  // The task is a local that writes into the caller's buffer, so this relies on all rows being
  // done when Run returns.
  ParallelPool::Run(ThePool, &task, 0, h, 8);
}

bool PlanarViewPicture(QilI* s, int t, int f, int w, int h, int rgb, uint32_t first, uint32_t second,
                       std::vector<uint8_t>* dib, int* wid, int* hei) {
  ZImage* pattern = w > 0 && h > 0 ? BuildPlanarPattern(s, t, f, w, h, rgb) : nullptr;
  // On failure the outputs are left untouched; DrawPlanar then fills with white.
  if (!pattern) return false;
  QM_ASSERT(pattern->nchan == 2 || pattern->nchan == 4);
  ZRect touched{};
  // Built at the pattern's size, not the window's, because the conversion asserts that both images
  // have the same layout.
  ZImage* mask = BuildInPlaneMask(s, t, pattern->wid, pattern->hei, &touched);
  const double gain = s->GetSafeType(A_TRACKER, t, TrkF::Gain) == DT_DBL ? s->GetDouble(A_TRACKER, t, TrkF::Gain) : 1;
  const double brightness =
      s->GetSafeType(A_TRACKER, t, TrkF::Brightness) == DT_DBL ? s->GetDouble(A_TRACKER, t, TrkF::Brightness) : 0;
  // The mask weighs each row as it is painted: no pass of its own.
  PlanarPatternToDib(*pattern, gain, brightness, first, second, dib, true, mask);
  *wid = pattern->wid, *hei = pattern->hei;
  // Both images belong to this function and are freed only after the conversion has read them.
  ZImageFree(mask);
  ZImageFree(pattern);
  return true;
}

void TrkrVuStuff::DrawPlanar(TrkrVuStuff* view, int t, int f, HDC dc, const RECT& client) {
  QilI* s = view->scene;
  const int w = client.right - client.left, h = client.bottom - client.top;
  std::vector<uint8_t> dib;
  int pw = 0, ph = 0;
  if (!PlanarViewPicture(s, t, f, w, h, TheToolSettings.showPlanarRgb, static_cast<uint32_t>(PrefColor(kColourChecker1)),
                         static_cast<uint32_t>(PrefColor(kColourChecker2)), &dib, &pw, &ph)) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return;
  }
  // The pattern may have a size other than the window's, so it is stretched from pw by ph to w by
  // h.
  DrawDib24(dc, client.left, client.top, w, h, dib.data(), pw, ph);

  POINT arms[4][2];
  CrossArms(CentrePixel(s, t, w, h), arms);
  HGDIOBJ old = SelectObject(dc, GetPrefPen(kColourOverlay, 0));
  for (const auto& arm : arms) {
    MoveToEx(dc, arm[0].x, arm[0].y, nullptr);
    LineTo(dc, arm[1].x, arm[1].y);
  }
  // The pen is deselected but not deleted, since it was not created here.
  SelectObject(dc, old);
}

int TrkrVuStuff::HitPlanarCenter(TrkrVuStuff* view, int t, int x, int y) {
  int w, h;
  ClientSize(view, view->window, &w, &h);
  POINT arms[4][2];
  // Uses the same arms as DrawPlanar, so the hit area follows the painted cross.
  CrossArms(CentrePixel(view->scene, t, w, h), arms);
  for (const auto& arm : arms)
    if (PointNearSegment(arm[0], arm[1], POINT{x, y})) return 1;
  return 0;
}

int TrkrVuStuff::PlanarMouse(TrkrVuStuff* view, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  QilI* s = view->scene;
  if (!s) return 0;
  const POINT p = Pointer(window, lParam);
  const int mode = view->state;
  const bool dragging = mode == kTrkVuPlanarMove || mode == kTrkVuPlanarCorner || mode == kTrkVuPlanarCentre;
  switch (msg) {
    case WM_LBUTTONDOWN: LeftDown(view, window, p); return 0;
    case WM_MOUSEMOVE:
      if (mode == kTrkVuPlanarMove) MoveTracker(view, window, wParam, p, lParam);
      else if (mode == kTrkVuPlanarCorner) MoveCorner(view, window, wParam, p, lParam);
      else if (mode == kTrkVuPlanarCentre) MoveCentre(view, window, wParam, p, lParam);
      return 0;
    case WM_LBUTTONUP: LeftUp(view, window); return 0;
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      if (dragging) {
        // Idle comes first, so the capture change that Release causes further down does not start
        // a second cancel.
        view->state = kTrkVuIdle;
        s->Cancel();
        UpdateAllViews(s, 0);
        CentreAndShowCursor(window);
      } else if (msg == WM_RBUTTONDOWN && mode == kTrkVuIdle) {
        RightClick(view);
      }
      // When the capture is already lost there is nothing to release.
      if (msg != WM_CAPTURECHANGED) Release(window);
      return 0;
    default:
      if (msg != WM_CAPTURECHANGED) Release(window);
      return 0;
  }
}
