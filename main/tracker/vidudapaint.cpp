// The tile view's paint: tile images, marks, labels and the scroll bar over
// the rims and curves of vidudadraw.
#include <GL/gl.h>

#include <algorithm>

#include "tracker/vidudawnd.h"

namespace {

// A power of two from 64 to 2^23 that holds n.
int TextureSide(int n) {
  int side = 64;
  while (side < n && side < (1 << 23)) side *= 2;
  return side;
}

}  // namespace

void VidudA::EnsureTexture(int w, int h) {
  if (texture && textureW >= w && textureH >= h) return;
  const int tw = TextureSide(std::max(w, textureW)), th = TextureSide(std::max(h, textureH));
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  textureW = tw;
  textureH = th;
}

void VidudA::ReleaseTileTexture() {
  if (texture) glDeleteTextures(1, &texture);
  texture = 0;
  textureW = textureH = 0;
}
