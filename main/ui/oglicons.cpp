/*
 * Turns a 32-bit BMP strip into one OpenGL texture plus a table of icon records, and draws icons
 * from them as quads. Load fills both, so it comes before drawing, and Free gives both back. Draw
 * reads only the records and relies on the texture and state that BeginBatch sets, so many icons
 * of one strip can share a single set-up; DrawSingle wraps the three steps for one icon.
 */
#include "ui/oglicons.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/base/assert.h"

namespace {

// A BMP's 14-byte file header and 40-byte info header come before the pixels.
constexpr size_t kPixelStart = 54;

// Little-endian whatever the host's order; the top byte is widened to unsigned so that shifting it
// into the sign bit is well defined.
int32_t Read32(const unsigned char* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Top-down RGBA rows from a bottom-up BGRA picture.
std::vector<unsigned char> RgbaRows(const unsigned char* image, size_t size, int w, int h) {
  const size_t row = static_cast<size_t>(w) * 4;
  // Dividing the size by the row length avoids a product that could overflow. Rows of 4-byte
  // pixels need no BMP padding.
  QM_ASSERT(size >= kPixelStart && (size - kPixelStart) / row >= static_cast<size_t>(h));
  std::vector<unsigned char> out(row * h);
  for (int r = 0; r < h; ++r) {
    // With h = 3, output row 0 comes from file row 2, the last one stored.
    const unsigned char* src = image + kPixelStart + row * (h - 1 - r);
    unsigned char* dst = &out[row * r];
    for (int x = 0; x < w; ++x) {
      dst[4 * x] = src[4 * x + 2];
      dst[4 * x + 1] = src[4 * x + 1];
      dst[4 * x + 2] = src[4 * x];
      dst[4 * x + 3] = src[4 * x + 3];
    }
  }
  return out;
}

}  // namespace

void OGLIcons::Load(OGLIcons* ic, const unsigned char* strip, size_t stripSize, int cellWidth, int cellHeight,
                    const unsigned char* halfStrip, size_t halfStripSize, int linear) {
  QM_ASSERT(stripSize >= kPixelStart);
  const int bicnt = strip[28] | (strip[29] << 8);
  QM_ASSERT(bicnt == 32);
  const int32_t w = Read32(strip + 18), h = Read32(strip + 22);
  QM_ASSERT(w > 0 && h > 0 && cellWidth > 0 && cellHeight > 0);
  ic->width = w;
  ic->height = h;
  std::vector<unsigned char> level0 = RgbaRows(strip, stripSize, w, h), level1;
  // The half strip's size is taken from the full strip's header, so its picture must be exactly w
  // >> 1 by h >> 1.
  if (halfStrip) level1 = RgbaRows(halfStrip, halfStripSize, w >> 1, h >> 1);

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
  if (halfStrip) {
    glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, w >> 1, h >> 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    // Only levels 0 and 1 exist; without this limit the texture would be incomplete, as the mipmap
    // filter expects a chain down to 1 x 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glBindTexture(GL_TEXTURE_2D, 0);
  ic->texture = name;

  // Whole cells only: a strip 100 wide with cells of 32 has 3 per row, and the last 4 columns
  // belong to no icon.
  const int perRow = w / cellWidth, rows = h / cellHeight;
  ic->count = perRow * rows;
  // A large enough record array from an earlier Load is reused, so the struct must start out
  // zero-filled.
  if (ic->capacity < ic->count) {
    std::free(ic->icons);
    ic->icons = static_cast<IconRecord*>(std::malloc(sizeof(IconRecord) * ic->count));
    QM_ASSERT(ic->icons != nullptr);
    ic->capacity = ic->count;
  }
  const float fw = static_cast<float>(cellWidth), fh = static_cast<float>(cellHeight);
  for (int n = 0; n < ic->count; ++n) {
    IconRecord& r = ic->icons[n];
    r.cellX = fw * (n % perRow);
    r.cellY = fh * (n / perRow);
    r.drawWidth = fw;
    r.drawHeight = fh;
    r.texLeft = r.cellX * (1.0f / w);
    r.texTop = r.cellY * (1.0f / h);
    r.texWidth = (1.0f / w) * fw;
    r.texHeight = (1.0f / h) * fh;
    r.hotX = fw * 0.5f;
    r.hotY = fh * 0.5f;
    // Halved only now, because the texture coordinates above need the full-size origin. A cell of
    // 32 is then drawn 16 wide with its hot spot at 8; rounding keeps the hot spot whole, 7.5
    // becoming 8 for a cell of 30.
    if (halfStrip) {
      r.cellX *= 0.5f;
      r.cellY *= 0.5f;
      r.drawWidth = fw * 0.5f;
      r.drawHeight = fh * 0.5f;
      r.hotX = std::round(fw * 0.25f);
      r.hotY = std::round(fh * 0.25f);
    }
  }
}

void OGLIcons::Draw(const OGLIcons* ic, int index, double x, double y, double sx, double sy) {
  // The unsigned comparison also catches a negative index, which becomes a huge number.
  QM_ASSERT(static_cast<unsigned>(index) < static_cast<unsigned>(ic->count));
  const IconRecord& r = ic->icons[index];
  // A negative sy turns the quad over for views with y growing upwards: hotY 16, height 32, y =
  // 100 and sy = -1 give y0 = 116 and y1 = 84.
  const double x0 = x - r.hotX * sx, y0 = y - r.hotY * sy;
  const double x1 = x0 + r.drawWidth * sx, y1 = y0 + r.drawHeight * sy;
  const float l = r.texLeft, t = r.texTop, rr = r.texLeft + r.texWidth, b = r.texTop + r.texHeight;
  glBegin(GL_QUADS);
  glTexCoord2f(l, t);
  glVertex2f(static_cast<float>(x0), static_cast<float>(y0));
  glTexCoord2f(rr, t);
  glVertex2f(static_cast<float>(x1), static_cast<float>(y0));
  glTexCoord2f(rr, b);
  glVertex2f(static_cast<float>(x1), static_cast<float>(y1));
  glTexCoord2f(l, b);
  glVertex2f(static_cast<float>(x0), static_cast<float>(y1));
  glEnd();
}

void OGLIcons::BeginBatch(uint32_t texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void OGLIcons::EndBatch() {
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  // Pops the texture matrix only while the matrix mode is still the one BeginBatch chose, so code
  // between the two must not leave another mode set.
  glPopMatrix();
  glBindTexture(GL_TEXTURE_2D, 0);
}

void OGLIcons::DrawSingle(const OGLIcons* ic, int index, double x, double y, double sx, double sy) {
  BeginBatch(ic->texture);
  Draw(ic, index, x, y, sx, sy);
  EndBatch();
}

void OGLIcons::Free(OGLIcons* ic) {
  if (ic->texture) glDeleteTextures(1, &ic->texture);
  // Zeroed fields make a second Free harmless and let Load start afresh.
  ic->texture = 0;
  std::free(ic->icons);
  ic->icons = nullptr;
  ic->count = ic->capacity = 0;
}
