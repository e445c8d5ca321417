// One frame of a perspective view: the mono rendering, or the two eyes read
// back and combined by the stereo display mode (row interlace, over/under,
// grey or colour anaglyph) and drawn as one picture; and the eye's pass, the
// full scene or a preview movie's reduced one.
#include <GL/gl.h>

#include <cstring>
#include <new>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "persp/perdraw.h"
#include "persp/perspect.h"
#include "persp/perspscreen.h"
#include "persp/perspprvu.h"
#include "persp/perspshadow.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Draws one frame either directly or as a stereo pair. GrittyDraw asks StereoApplies and then
// tries RenderStereo; a false return sends it on to the mono path. RenderStereo runs SetupView and
// RenderEye once per eye, reads both results back and lets PerspCombineStereo merge the left
// pixels into the right ones, which are then drawn. The eyes are told apart through the view's own
// lockObject, stereoEye and viewLocation, so these must be put back before RenderStereo returns.
constexpr int kColourBackground = 325, kColourAnaglyphBackground = 211;

// The word holds red in its low byte: 0xFF8040 clears to red 64, green 128 and blue 255. Alpha is
// cleared to 0.
void ClearTo(int rgb) {
  glClearColor((rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void PixelWidths(const Perspect* view) {
  glLineWidth(view->pixelScaleF);
  glPointSize(view->pixelScaleF);
}

}  // namespace

// Shifting the sum by two keeps the grey within a byte without a division: white gives 765 >> 2 =
// 191. The result overwrites r, whose alpha byte stays as it was.
void LumaCombinePlain(const uint8_t* l, uint8_t* r, size_t n, int channels) {
  // Branch-free per channel, so that the loop vectorises.
  const uint8_t m0 = channels & 0x08 ? 0xFF : 0, m1 = channels & 0x10 ? 0xFF : 0, m2 = channels & 0x20 ? 0xFF : 0;
  for (size_t i = 0; i < n; i++, l += 4, r += 4) {
    const uint8_t greyL = uint8_t((unsigned(l[0]) + l[1] + l[2]) >> 2);
    const uint8_t greyR = uint8_t((unsigned(r[0]) + r[1] + r[2]) >> 2);
    // Each mask is all ones or zero, so one grey is taken whole: with channels 0x08 red gets the
    // left grey while green and blue get the right.
    r[0] = uint8_t((greyL & m0) | (greyR & ~m0));
    r[1] = uint8_t((greyL & m1) | (greyR & ~m1));
    r[2] = uint8_t((greyL & m2) | (greyR & ~m2));
  }
}

// Touches only rows first to first + count - 1, so ranges that do not overlap can run at the same
// time. The processor is asked at run time because the AVX2 kernel cannot execute on one without
// those instructions.
void LumaCombineTask::Run(int first, int count, int) {
  const uint8_t* l = left + 4 * size_t(first) * width;
  uint8_t* r = right + 4 * size_t(first) * width;
  const size_t n = size_t(count) * width;
  if (ProcessorFeatures() & PF_AVX2)
    LumaCombineAVX2(l, r, n, channels);
  else
    LumaCombinePlain(l, r, n, channels);
}

void PerspCombineStereo(int mode, const uint8_t* left, uint8_t* right, int w, int h, ParallelPool* pool) {
  if (w <= 0 || h <= 0) return;
  const size_t row = size_t(w) * 4;
  if (mode & 0x300) {
    // The right buffer already holds its own rows, so only the left eye's are copied in: the even
    // ones, or the odd ones with 0x200.
    for (int y = mode & 0x200 ? 1 : 0; y < h; y += 2) std::memcpy(right + y * row, left + y * row, row);
  } else if (mode & 0x400) {
    // Each eye shows its middle half: the right eye above, the left below.
    // A single row is already the right eye's middle.
    const int upper = h > 1 ? (h + 1) / 2 : 0, lower = h / 2;
    // Works from the last row down because source and target overlap in one buffer. With h = 8,
    // rows 5, 4, 3, 2 move to 7, 6, 5, 4; in the other direction row 4 would be overwritten before
    // it was read.
    for (int i = 0; i < upper; i++) std::memmove(right + (h - 1 - i) * row, right + (3 * h / 4 - 1 - i) * row, row);
    // Must follow the move above, as it overwrites rows that move reads: with h = 8, left rows 2
    // to 5 land on rows 0 to 3.
    for (int i = 0; i < lower; i++) std::memcpy(right + i * row, left + (h / 4 + i) * row, row);
  } else if (mode & 0x40) {
    LumaCombineTask task;
    task.left = left, task.right = right, task.width = w, task.channels = mode & 0x3F;
    const int workers = pool ? pool->threads - 1 : 0;
    // Without a spare thread the whole height runs right here. The last argument is h / (4 *
    // workers) rounded up, so it cannot reach 0: 1080 rows and 7 workers give 39.
    if (workers > 0)
      ParallelPool::Run(pool, &task, 0, h, (h + 4 * workers - 1) / (4 * workers));
    else
      task.Run(0, h, 0);
  } else {
    uint32_t maskR = 0xFF000000u, maskL = 0xFF000000u;  // alpha from both
    for (int c = 0; c < 3; c++) {
      // Mode 0x0E takes red from the left and green and blue from the right: maskR becomes
      // 0xFFFFFF00 and maskL 0xFF0000FF. A channel asked of neither eye turns black; one asked of
      // both is the OR of the two.
      if (mode & (1 << c)) maskR |= 0xFFu << (8 * c);
      if (mode & (8 << c)) maskL |= 0xFFu << (8 * c);
    }
    const uint64_t wideR = uint64_t(maskR) << 32 | maskR, wideL = uint64_t(maskL) << 32 | maskL;
    const size_t pixels = size_t(w) * h;
    size_t i = 0;
    for (; i + 2 <= pixels; i += 2) {
      uint64_t r, l;
      std::memcpy(&r, right + 4 * i, 8);
      std::memcpy(&l, left + 4 * i, 8);
      r = (r & wideR) | (l & wideL);
      std::memcpy(right + 4 * i, &r, 8);
    }
    // An odd pixel count leaves one pixel for the narrow masks.
    if (i < pixels) {
      uint32_t r, l;
      std::memcpy(&r, right + 4 * i, 4);
      std::memcpy(&l, left + 4 * i, 4);
      r = (r & maskR) | (l & maskL);
      std::memcpy(right + 4 * i, &r, 4);
    }
  }
}

void Perspect::RenderEye(int offscreen, int frame) {
  if (!offscreen || !previewOptions || previewOptions->allItems) {
    DrawScene(frame, offscreen);
    return;
  }
  // A preview movie frame without the viewport items: images, grid,
  // meshes, shadows, projection screens and the burn-in.
  if (lockObject >= scene->GetSafeCount(A_OBJ)) lockObject = -1;
  // Set for the length of this pass and put back to -1 at its end, so an early return added in
  // between must reset it too.
  drawFrame = frame;
  if (DrawProjectionScreens(this, frame, 0) == 0) DrawBackgroundImage(frame);
  if (previewOptions->showGrid) DrawGrid();
  DrawSceneMeshes(this, frame);
  if (PerspShadowsEnabled()) DrawShadows(this, frame);
  DrawProjectionScreens(this, frame, 1);
  DrawBurnIn(frame, 1);
  drawFrame = -1;
}

bool Perspect::StereoApplies() {
  if (!showStereo) return false;
  // An unlocked view qualifies, but a lock beyond the object table does not.
  if (lockObject < 0 || lockObject >= scene->GetSafeCount(A_OBJ)) return lockObject < 0;
  return scene->GetStereoPartnerObj(ObjRef{lockObject}).row >= 0;
}

void Perspect::GrittyDraw(int offscreen, int frame) {
  if (StereoApplies() && RenderStereo(offscreen, frame)) return;
  SetupView(frame, window, nullptr);
  // A window-less preview copy is its own target and starts from the background.
  if (!offscreen || !window) ClearTo(PrefColor(kColourBackground));
  PixelWidths(this);
  RenderEye(offscreen, frame);
}

bool Perspect::RenderStereo(int offscreen, int frame) {
  const int mode = PrefInt(kPrefStereoMode);
  double saved[12];
  // Both eyes, and the mono path after a failure, must start from the same view, whatever
  // SetupView writes into it.
  std::copy(viewLocation, viewLocation + 12, saved);
  const int lock = lockObject;
  int leftCamera = -1, rightCamera = -1;
  if (lock >= 0) {
    const int partner = scene->GetStereoPartnerObj(ObjRef{lock}).row;
    const int shot = scene->GetInt(A_OBJ, lock, ObjF::Shot);
    const int type = shot >= 0 && shot < scene->GetSafeCount(A_SHOT) && scene->GetSafeType(A_SHOT, shot, ShotF::StereoType) == DT_INT
                         ? scene->GetInt(A_SHOT, shot, ShotF::StereoType)
                         : 0;
    leftCamera = type == 1 ? lock : partner;
    rightCamera = type == 2 ? lock : partner;
  }
  lockObject = leftCamera, stereoEye = 1;
  SetupView(frame, window, nullptr);
  const int w = offscreen || !window ? clientWidth : backingWidth;
  const int h = offscreen || !window ? clientHeight : backingHeight;
  const size_t count = size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0);
  // The arrays are kept while the pixel count stays the same, even if the shape changes: 800 x 600
  // and 600 x 800 both need 480000. After a failed allocation the count is 0, so the next paint
  // tries again.
  if (count != eyePixelCount) {
    // Arrays that cannot be had leave a mono rendering for this frame.
    try {
      leftEyePixels.assign(count * 4, 0);
      rightEyePixels.assign(count * 4, 0);
      eyePixelCount = count;
    } catch (const std::bad_alloc&) {
      leftEyePixels.clear(), rightEyePixels.clear(), eyePixelCount = 0;
    }
  }
  if (count == 0 || eyePixelCount != count) {
    lockObject = lock, stereoEye = 0;
    std::copy(saved, saved + 12, viewLocation);
    return false;
  }
  ClearTo(PrefColor(kColourAnaglyphBackground));
  PixelWidths(this);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  RenderEye(offscreen, frame);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, leftEyePixels.data());
  lockObject = rightCamera, stereoEye = 2;
  std::copy(saved, saved + 12, viewLocation);
  SetupView(frame, window, nullptr);
  // The left picture is already read back; its depth values would hide parts of the right eye if
  // they stayed.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  PixelWidths(this);
  RenderEye(offscreen, frame);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rightEyePixels.data());
  stereoEye = 0, lockObject = lock;
  std::copy(saved, saved + 12, viewLocation);
  PerspCombineStereo(mode, leftEyePixels.data(), rightEyePixels.data(), w, h, ThePool);
  // The combined picture must not be tested against the right eye's depth.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit per pixel puts raster position (0, 0) on the lower left corner, where glReadPixels
  // also starts, so the picture is not flipped.
  glOrtho(0, w, 0, h, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelZoom(1, 1);
  glRasterPos2i(0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, rightEyePixels.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  return true;
}
