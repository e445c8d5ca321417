// The image view's painting: the frame as the window's settings turn it
// out, then the other plane's outline (or the 360 VR grid), the ROI, the
// trackers, the check lines, the POI, the lasso and the centre mark.
#include "prep/window/prepui.h"

#include <cmath>
#include <vector>

#include "image/imgbuffer.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/drawdib.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prep/window/checklines.h"
#include "prep/frameprep.h"
#include "prep/prepshot.h"
#include "prep/window/prepuiview_pvt.h"
#include "prep/warpmap.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/panels/butt.h"

namespace {

constexpr int kNoImageColour = 81, kSurroundColour = 41, kRoiColour = 85, kTrackerColour = 10, kSelectedColour = 9;
constexpr int kCheckColour = 42, kCheckBoxColour = 43, kPoiColour = 109, kGridMainColour = 330, kGridColour = 331;
constexpr int kEnableToggle = 1425;
constexpr int kLassoDash = 8;  // pixels of each colour along the lasso
// These dash styles follow the Win32 numbering.
constexpr int kPenDash = 1, kPenDot = 2;

// A shot index outside the scene's A_SHOT rows, including a negative one for no shot, counts as
// invalid.
bool ValidShot(PrepUI* ui) { return ui->shot >= 0 && ui->shot < ui->scene->GetCount(A_SHOT); }
// Answers 0 without a valid shot, so PaintPrepView can read VrMode before it has checked the shot.
int ShotInt(PrepUI* ui, int field) { return ValidShot(ui) ? ui->scene->GetInt(A_SHOT, ui->shot, field) : 0; }

// LineTo leaves out the end pixel, so a line from x 10 to x 14 colours 10 to 13.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// FillRect leaves out the right and bottom edges. Empty or reversed rectangles return early, which
// lets PaintImage pass margins that vanish when the picture reaches past the client area.
void Fill(HDC dc, int l, int t, int r, int b, HBRUSH brush) {
  if (r <= l || b <= t) return;
  const RECT rc{l, t, r, b};
  FillRect(dc, &rc, brush);
}

}  // namespace

// PaintPrepView hands one result to both RebuildWarpMap and PaintImage, so that the map and the
// picture are made with the same settings. With no controls window or no such button, the bypass
// flag stays clear.
int PrepViewFlags(PrepUI* ui) {
  int flags = 0;
  Butt* enable = ui->controls ? ButtOf(GetDlgItem(ui->controls, kEnableToggle)) : nullptr;
  if (enable && enable->choice == 1) flags |= PREP_BYPASS;
  if (ui->displayType == 0) flags |= PREP_PADDED;
  return flags;
}

namespace {

// The image to show, with a reference for the caller; null when none.
ImgBuffer* ViewFrameImage(PrepUI* ui, int wholeFrame, int flags) {
  // During a live edit the picture already held is shown again. The extra reference is needed
  // because PaintImage releases viewImage and then stores what it got here, which may be the same
  // object.
  if (ui->liveEdit && ui->updateMode == 0 && ui->viewImage) {
    ui->viewImage->AddRef();
    return ui->viewImage;
  }
  ShotImages* images = ValidShot(ui) ? ui->scene->GetShotImages(ui->shot) : nullptr;
  if (!images) return nullptr;
  // Without flags the frame needs no preparation and comes straight from GetFrame; otherwise the
  // raw frame is read and put through the stages below.
  if (!flags) return images->GetFrame(wholeFrame, 0);
  ImgBuffer* raw = images->ReadFrame(wholeFrame);
  if (!raw) return nullptr;
  // Borrowed, so that a stage making a new image leaves ours to release.
  int borrowed = 1;
  ImgBuffer* out = PrepareShotFrame(ui->scene, 1, ui->shot, wholeFrame, raw, &borrowed, flags);
  // If the stages hand back raw itself, the reference from ReadFrame passes to the caller. If they
  // give another image, raw is released and the new one gets a reference for the caller; a null
  // result still releases raw.
  if (out != raw) {
    raw->Release();
    if (out) out->AddRef();
  }
  return out;
}

// A bottom-up 24-bit DIB of the image's 8-bit rows into the rectangle.
void DrawImage(HDC dc, ImgBuffer* img, POINT c0, POINT c1) {
  const int w = img->Wid(), h = img->Hei();
  if (w <= 0 || h <= 0) return;
  // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> dib(stride * h, 0);
  // Row 0 of the image goes into the last row of the buffer, since a bottom-up DIB begins with the
  // lowest line.
  for (int y = 0; y < h; ++y) img->GetRow8(0, y, w, dib.data() + static_cast<size_t>(h - 1 - y) * stride);
  // Both corner pixels belong to the picture, hence the + 1: corners at 100 and 739 give a width
  // of 640.
  DrawDib24(dc, c0.x, c0.y, c1.x - c0.x + 1, c1.y - c0.y + 1, dib.data(), w, h);
}

void PaintImage(PrepUI* ui, HDC dc, const RECT& client, int wholeFrame, int flags) {
  ImgBuffer* img = ViewFrameImage(ui, wholeFrame, flags);
  // The early return leaves viewImage as it was, so the last good picture stays held.
  if (!img) {
    FillRect(dc, &client, GetPrefBrush(kNoImageColour));
    return;
  }
  const int shown = ui->displayType == 1 ? kPlaneFinal : kPlanePadded;
  const POINT c0 = ui->ToView(shown, -1, -1), c1 = ui->ToView(shown, 1, 1);
  HBRUSH around = GetPrefBrush(kSurroundColour);
  // Four bars surround the picture without touching it: full-width ones above and below, and left
  // and right ones between them. They start at c1 + 1 because c1 is itself a picture pixel.
  Fill(dc, client.left, client.top, client.right, c0.y, around);
  Fill(dc, client.left, c0.y, c0.x, c1.y + 1, around);
  Fill(dc, c1.x + 1, c0.y, client.right, c1.y + 1, around);
  Fill(dc, client.left, c1.y + 1, client.right, client.bottom, around);
  DrawImage(dc, img, c0, c1);
  // The old picture is released after the new one has been fetched and drawn, so it survives when
  // both are the same object.
  if (ui->viewImage) ui->viewImage->Release();
  ui->viewImage = img;
}

// Longitude and latitude (degrees) of the other plane into view pixels.
bool GridPoint(PrepUI* ui, double lonDeg, double latDeg, POINT* out) {
  // Scales degrees to the -1 to 1 range of a plane: longitude 90 and latitude 45 become 0.5 and
  // 0.5.
  const double in[2] = {lonDeg / 180, latDeg / 90};
  double p[2];
  const int flags = ui->displayType == 1 ? MAP_PROJECTIVE : MAP_PROJECTIVE | MAP_TO_SOURCE;
  if (!ui->warp || !ui->warp->MapPoint(flags, in, p)) return false;
  // Already in the shown plane: ToView of that plane adds margin and pixels.
  *out = ui->ToView(ui->displayType == 1 ? kPlaneFinal : kPlanePadded, p[0], p[1]);
  return true;
}

void GridDash(PrepUI* ui, HDC dc, double lon0, double lat0, double lon1, double lat1, int clientWidth) {
  POINT a, b;
  if (!GridPoint(ui, lon0, lat0, &a) || !GridPoint(ui, lon1, lat1, &b)) return;
  // A dash whose ends land on opposite sides of the picture would draw a streak right across it.
  // In a client 1280 wide, ends more than 40 pixels apart horizontally are dropped.
  if (std::abs(a.x - b.x) > clientWidth / 32.0) return;  // it would cross the seam
  Line(dc, a.x, a.y, b.x, b.y);
}

void PaintVRGrid(PrepUI* ui, HDC dc, int clientWidth) {
  // Parallels are made of dashes starting every 6 degrees from -178 to 176. They are 1 degree
  // long, or 3 on the equator, so the last ends at 179 at most and none runs past 180.
  for (int lat : {60, 30, 0, -30, -60}) {
    SelectObject(dc, GetPrefPen(lat == 0 ? kGridMainColour : kGridColour, 1));
    const double d = lat == 0 ? 3 : 1;
    for (int k = 0; k < 60; ++k) GridDash(ui, dc, -178 + 6 * k, lat, -178 + 6 * k + d, lat, clientWidth);
  }
  // Meridians work the same way from -88 to 86, so even the 3 degree dashes of longitude 0 end at
  // 89, short of the pole.
  for (int lon : {-180, -120, -60, 0, 60, 120}) {
    SelectObject(dc, GetPrefPen(lon == 0 ? kGridMainColour : kGridColour, 1));
    const double d = lon == 0 ? 3 : 1;
    for (int k = 0; k < 30; ++k) GridDash(ui, dc, lon, -88 + 6 * k, lon, -88 + 6 * k + d, clientWidth);
  }
}

void PaintOutline(PrepUI* ui, HDC dc, bool vr, int clientWidth) {
  // In VR mode the grid takes the place of the outline, and it follows the tracker switch.
  if (vr) {
    if (ui->showTrackers) PaintVRGrid(ui, dc, clientWidth);
    return;
  }
  HPEN pen = CreatePen(kPenDot, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  const double c0[2] = {-1, -1}, c1[2] = {1, 1};
  // Outlines the plane that is not on show: the padded one over the final picture, otherwise the
  // final one.
  ui->DrawWarpedRect(dc, c0, c1, ui->displayType == 1 ? kPlanePadded : kPlaneFinal);
  // GDI cannot delete a pen that is still selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void PaintRoi(PrepUI* ui, HDC dc, int channelFrame) {
  double roi[4];
  // While the ROI is being moved or sized, the rectangle follows the drag's own values instead of
  // those in the scene.
  if (ui->mouseMode == kPrepMouseMoveRoi || ui->mouseMode == kPrepMouseSizeRoi) {
    for (int i = 0; i < 4; ++i) roi[i] = ui->dragRoi[i];
  } else {
    ui->scene->GetShotROI(ui->shot, channelFrame, roi);
  }
  // The ROI is a centre and half sizes: {0.1, 0, 0.5, 0.4} spans -0.4 to 0.6 across and -0.4 to
  // 0.4 down. The filled handle sits at the corner with the larger values.
  const double c0[2] = {roi[0] - roi[2], roi[1] - roi[3]}, c1[2] = {roi[0] + roi[2], roi[1] + roi[3]};
  ui->DrawWarpedRect(dc, c0, c1, kPlaneFinal);
  const POINT h = ui->ToView(kPlaneFinal, c1[0], c1[1]);
  Fill(dc, h.x - 3, h.y - 3, h.x + 3, h.y + 3, GetPrefBrush(kRoiColour));
}

void Plus(HDC dc, POINT p, int r) {
  Line(dc, p.x - r, p.y, p.x + r, p.y);
  Line(dc, p.x, p.y - r, p.x, p.y + r);
}

void PaintTrackers(PrepUI* ui, HDC dc, int wholeFrame) {
  Tab<PrepViewTracker> sel, unsel;
  CollectViewTrackers(ui, wholeFrame, &sel, &unsel);
  // Unselected trackers are drawn first, so that selected ones lie on top where they overlap. The
  // last pen stays selected, and PaintPrepView picks its own again afterwards.
  const std::pair<const Tab<PrepViewTracker>*, int> lists[] = {{&unsel, kTrackerColour}, {&sel, kSelectedColour}};
  for (const auto& [list, colour] : lists) {
    SelectObject(dc, GetPrefPen(colour, 1));
    for (int i = 0; i < list->Count(); ++i) Plus(dc, ui->ToView(kPlanePadded, (*list)[i].pos[0], (*list)[i].pos[1]), 4);
  }
}

void PaintCheckLines(PrepUI* ui, HDC dc) {
  const Tab<CheckLine>& lines = TheCheckLines.lines;
  const int code = TheCheckLines.selection;
  HPEN normal = CreatePen(kPenDash, 1, static_cast<COLORREF>(PrefColor(kCheckColour)));
  HPEN selected = CreatePen(kPenDash, 1, static_cast<COLORREF>(PrefColor(kSelectedColour)));
  // With a transparent background the picture shows through the gaps of the dashed pens.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldPen = SelectObject(dc, normal);
  for (int i = 0; i < lines.Count(); ++i) {
    const bool mine = code >= 0 && code / 4 == i;
    const int part = code % 4;
    const POINT a = ui->ToView(kPlaneSource, lines[i].a[0], lines[i].a[1]);
    const POINT b = ui->ToView(kPlaneSource, lines[i].b[0], lines[i].b[1]);
    SelectObject(dc, mine && part == 0 ? selected : normal);
    Line(dc, a.x, a.y, b.x, b.y);
    const bool aSel = mine && (part == 0 || part == 1), bSel = mine && (part == 0 || part == 2);
    Fill(dc, a.x - 4, a.y - 4, a.x + 4, a.y + 4, GetPrefBrush(aSel ? kSelectedColour : kCheckBoxColour));
    Fill(dc, b.x - 4, b.y - 4, b.x + 4, b.y + 4, GetPrefBrush(bSel ? kSelectedColour : kCheckBoxColour));
  }
  SelectObject(dc, oldPen);
  DeleteObject(normal);
  DeleteObject(selected);
  SetBkMode(dc, oldMode);
}

void PaintPoi(PrepUI* ui, HDC dc, int wholeFrame) {
  if (ui->scene->GetSafeCount(A_SHOT, ui->shot, ShotF::StabilizeReference) <= 0) return;
  double poi[2];
  GetPrepReferencePoint(ui->scene, ui->shot, wholeFrame, poi, nullptr, nullptr);
  const POINT p = ui->ToView(kPlaneFinal, poi[0], poi[1]);
  SelectObject(dc, GetPrefPen(kPoiColour, 1));
  // Ellipse fills its inside with the current brush; the hollow one keeps the picture visible
  // within the ring.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  Line(dc, p.x, p.y + 8, p.x, p.y - 8);
  Line(dc, p.x - 8, p.y, p.x + 8, p.y);
  // Ellipse leaves out its right and bottom edges, so + 6 against - 5 centres the 11 pixel ring on
  // p.
  Ellipse(dc, p.x - 5, p.y - 5, p.x + 6, p.y + 6);
  SelectObject(dc, oldBrush);
}

// White and black pieces of kLassoDash pixels along the closed path; the
// alternation carries on across corners.
void PaintLasso(PrepUI* ui, HDC dc) {
  Tab<Point>& pts = ui->lassoPoints;
  if (pts.Count() <= 1) return;
  // The first point is added again to close the path and taken off at the end. The view's own list
  // is changed meanwhile, so a return in between would leave the extra point in it.
  pts.Add(pts[0]);
  HPEN pens[2] = {CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), CreatePen(PS_SOLID, 1, RGB(0, 0, 0))};
  HGDIOBJ old = SelectObject(dc, pens[0]);
  int colour = 0;
  // What is left of a piece carries over to the next segment: after a 5 pixel side, a 10 pixel
  // side begins with 3 more white pixels and then 7 black ones.
  double left = kLassoDash;  // of the current piece
  for (int i = 0; i + 1 < pts.Count(); ++i) {
    double x = pts[i].x, y = pts[i].y;
    const double dx = pts[i + 1].x - x, dy = pts[i + 1].y - y;
    double rest = std::hypot(dx, dy);
    // Repeated points give a segment of no length, which would divide by zero below.
    if (rest <= 0) continue;
    const double ux = dx / rest, uy = dy / rest;
    while (rest > 0) {
      const double step = std::min(rest, left);
      SelectObject(dc, pens[colour]);
      Line(dc, static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y)),
           static_cast<int>(std::nearbyint(x + ux * step)), static_cast<int>(std::nearbyint(y + uy * step)));
      x += ux * step, y += uy * step;
      rest -= step;
      left -= step;
      if (left <= 0) left = kLassoDash, colour ^= 1;
    }
  }
  SelectObject(dc, old);
  DeleteObject(pens[0]);
  DeleteObject(pens[1]);
  pts.SetCount(pts.Count() - 1);
}

}  // namespace

void PaintPrepView(PrepUI* ui, HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  const int wholeFrame = ui->ViewFrame(0), channelFrame = ui->ViewFrame(1);
  const bool vr = (ShotInt(ui, ShotF::VrMode) & 1) != 0;
  const int flags = PrepViewFlags(ui);
  // The map has to be rebuilt before painting, because the VR grid places its dashes through it.
  ui->RebuildWarpMap(window, flags);
  PaintImage(ui, dc, client, wholeFrame, flags);
  PaintOutline(ui, dc, vr, client.right - client.left);
  HGDIOBJ oldPen = SelectObject(dc, GetPrefPen(kRoiColour, 1));
  // ROI, trackers, check lines and POI belong to a shot row, so they need a valid one. The lasso
  // and the centre mark are drawn regardless.
  if (ValidShot(ui)) {
    if (!vr && !ui->applyDistortion) PaintRoi(ui, dc, channelFrame);
    if (ui->showTrackers) PaintTrackers(ui, dc, wholeFrame);
    SelectObject(dc, GetPrefPen(kRoiColour, 1));
    if (!vr && TheCheckLines.lines.Count() > 0) PaintCheckLines(ui, dc);
    if (!vr) PaintPoi(ui, dc, wholeFrame);
  }
  PaintLasso(ui, dc);
  SelectObject(dc, GetPrefPen(kRoiColour, 1));
  Plus(dc, ui->ToView(ui->displayType == 1 ? kPlaneFinal : kPlanePadded, 0, 0), 8);
  // The device context gets its first pen back before EndPaint hands it back.
  SelectObject(dc, oldPen);
  EndPaint(window, &ps);
}
