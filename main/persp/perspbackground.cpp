// The locked camera's shot image behind the scene: flat, at depth 0.999,
// filling the view's width at zoom 1 and centred vertically; only the part
// inside the 2-D zoom and pan window is handed to GL.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "image/imgbuffer.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

// Finds which image pixels are visible and where the first one lands. Positions run from -1 to 1
// across the unzoomed view; the visible window is the pan offset plus or minus 1 / zoom. False
// means there is nothing to draw, and then out isn't written.
bool PerspBackgroundWindow(const Perspect* view, int W, int H, double aspect, PerspBackgroundRect* out) {
  if (W <= 0 || H <= 0 || !(aspect > 0) || view->clientWidth <= 0 || view->clientHeight <= 0) return false;
  const double w = view->clientWidth, h = view->clientHeight, z = view->zoom2D;
  const double ox = view->offset2D[0], oy = view->offset2D[1];
  const double t = w * view->aspectScale / aspect;  // the image's height in view points
  // The view's height spans 2 units, so half the image is t / h: 800 by 600 points at aspect 1.6
  // and scale 1 give t = 500 and y from -0.833 to 0.833.
  const double y0 = -t / h, y1 = t / h;
  const double xL = std::max(-1.0, ox - 1 / z), xR = std::min(1.0, ox + 1 / z);
  const double yB = std::max(y0, oy - 1 / z), yT = std::min(y1, oy + 1 / z);
  if (!(xL < xR) || !(yB < yT)) return false;
  // The start rounds up so the first pixel isn't left of or below the window: GL drops the whole
  // image when its raster position is clipped. With W = 1920, zoom 2 and no pan, xL is -0.5, so c0
  // = 480 and nc = 960.
  int c0 = int(std::ceil((xL + 1) / 2 * W)), r0 = int(std::ceil((yB - y0) / (y1 - y0) * H));
  int nc = int(std::floor((xR - xL) / 2 * W)), nr = int(std::floor((yT - yB) / (y1 - y0) * H));
  c0 = std::clamp(c0, 0, W), r0 = std::clamp(r0, 0, H);
  // Keeps the read inside the image after the rounding.
  nc = std::min(nc, W - c0), nr = std::min(nr, H - r0);
  if (nc <= 0 || nr <= 0) return false;
  const double xS = 2.0 * c0 / W - 1, yS = y0 + double(r0) / H * (y1 - y0);
  out->c0 = c0, out->r0 = r0, out->nc = nc, out->nr = nr;
  // Back to window coordinates from the rounded start; in that example xS = -0.5 gives rx = -1,
  // the left edge.
  out->rx = (xS - (ox - 1 / z)) * z - 1;
  out->ry = (yS - (oy - 1 / z)) * z - 1;
  // Screen pixels per image pixel: 2 * 800 / 1920 = 0.833 at pixel scale 1, so 960 columns fill
  // 800 pixels.
  out->zoomX = view->pixelScale * z * w / W;
  out->zoomY = view->pixelScale * z * t / H;
  return true;
}

void PerspDrawBackgroundPixels(Perspect* view, const uint8_t* bgr, int W, int H, double aspect) {
  PerspBackgroundRect r;
  if (!bgr || !PerspBackgroundWindow(view, W, H, aspect, &r)) return;
  // Rows are padded to 4 bytes, matching the unpack alignment set below: W = 5 needs 15 bytes and
  // takes 16.
  const size_t rowBytes = (size_t(W) * 3 + 3) & ~size_t(3);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelZoom(float(r.zoomX), float(r.zoomY));
  // Without this the image would write its depth and could hide geometry drawn later.
  glDepthMask(GL_FALSE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // GL transforms the raster position at this call, so the projection can be restored before the
  // pixels are drawn.
  glRasterPos4d(r.rx, r.ry, 0.999, 1);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // Makes GL step by full image rows although only nc columns are drawn; it is reset afterwards,
  // or later uploads would read wrong rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, W);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(r.nc, r.nr, GL_BGR, GL_UNSIGNED_BYTE, bgr + r.r0 * rowBytes + 3 * size_t(r.c0));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelZoom(1, 1);
  glDepthMask(GL_TRUE);
  glPopMatrix();
}

void Perspect::DrawBackgroundImage(int frame) {
  if (!showImage || picking || lockObject < 0 || lockObject >= scene->GetSafeCount(A_OBJ)) return;
  const int shot = scene->GetInt(A_OBJ, LockedCamera(), ObjF::Shot);
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return;
  ShotImages* images = scene->GetShotImages(shot);
  ImgBuffer* image = images ? images->GetFrame(frame, 0) : nullptr;
  if (!image) return;
  const int W = image->Wid(), H = image->Hei();
  const double aspect = scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                            ? scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                            : 1;
  // A bottom-up 24-bit picture is drawn in place; any other is converted
  // into the view's own buffer, kept for the next frame.
  const uint8_t* pixels = image->GetPixels();
  if (!pixels && W > 0 && H > 0) {
    const size_t rowBytes = (size_t(W) * 3 + 3) & ~size_t(3);
    if (imagePixels.size() < rowBytes * H) imagePixels.resize(rowBytes * H);
    // GL takes the bottom row first, so row 0 goes to the end of the buffer.
    for (int y = 0; y < H; y++) image->GetRow8(0, y, W, imagePixels.data() + size_t(H - 1 - y) * rowBytes);
    pixels = imagePixels.data();
  }
  PerspDrawBackgroundPixels(this, pixels, W, H, aspect);
  // Released only after drawing, because pixels may point into the image.
  image->Release();
}
