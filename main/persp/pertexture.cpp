// Mesh textures of the perspective view: see the header.
#include "persp/pertexture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "persp/perprojuv.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Builds OpenGL textures from images stored in mesh fields or fetched through a shot-image hook,
// with a matrix that fits 0..1 image coordinates to the part of the texture the pixels fill. Two
// builders fill a mesh's record and a third fills the record of a camera's own shot. Each creates,
// records and binds the GL name before looking for an image, so a record can hold a name with no
// pixels behind it. The builders need a current GL context. Mesh records sit in the view's slot
// vector until they are discarded.
PerspShotImageHook ThePerspShotImage;
// A positive value overrides the driver's size limit; zero or less leaves the choice to GL.
int ThePerspTextureLimit = 0;

namespace {

constexpr unsigned kOnlyTextureAlpha = 0x40000;  // viewFlags bit 18

int TextureLimit() {
  if (ThePerspTextureLimit > 0) return ThePerspTextureLimit;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  return max > 0 ? max : 1024;
}

// A field of another type counts as length 0, so callers need no separate type test.
int64_t FieldBytes(QilI* s, int mesh, int field) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_TEXTURE ? s->GetLen(A_MESH, mesh, field) : 0;
}

const void* FieldData(QilI* s, int mesh, int field) {
  const int64_t n = FieldBytes(s, mesh, field);
  return n > 0 ? s->GetDatumPtr(DT_TEXTURE, int(n), A_MESH, mesh, field) : nullptr;
}

int IntOr(QilI* s, int table, int row, int field, int def) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// The camera whose shot supplies an object's images: the host chain until
// an object hosts itself (a cyclic chain stops after one step per object).
int ImageCamera(QilI* s, int object) {
  // With hosts 0 -> 1 -> 2 -> 2 the answer for 0 is 2. A negative or out-of-range host ends the
  // chain at the object reached so far.
  const int count = s->GetSafeCount(A_OBJ);
  for (int step = 0; step < count; ++step) {
    const int host = IntOr(s, A_OBJ, object, ObjF::Host, object);
    if (host == object || host < 0 || host >= count) break;
    object = host;
  }
  return object;
}

// Camera projection: planes so that S/Q and T/Q are a mesh point's place in
// the shot image (0..1), the camera looking along its -z axis. False
// without a usable field of view or aspect.
bool ProjectionPlanes(Perspect* view, int mesh, int camera, int shot, int frame, double imageAspect,
                      float planes[16], double* focal) {
  QilI* s = view->scene;
  double fov = 0;
  view->GetSubframeFOV(camera, frame, &fov);
  const double t = std::tan(fov / 2);
  const double aspect = s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                            ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                            : imageAspect;
  // Written as negated comparisons so that a NaN fails too, as does a field of view left at 0.
  if (!(t > 0) || !(aspect > 0)) return false;
  *focal = 1 / t;
  Transform meshWorld, cameraPose, worldToCamera, meshToCamera;
  view->GetSubframeMeshTransform(mesh, frame, &meshWorld);
  view->GetSubframePose(camera, frame, &cameraPose);
  XformInvert(&worldToCamera, &cameraPose);
  XformMul(&meshToCamera, &meshWorld, &worldToCamera);
  const double* m = meshToCamera.m;
  // Each array gathers the coefficients of one camera coordinate for a mesh point (x, y, z, 1);
  // elements 9 to 11 of the transform are the translation.
  const double X[4] = {m[0], m[3], m[6], m[9]}, Y[4] = {m[1], m[4], m[7], m[10]}, Z[4] = {m[2], m[5], m[8], m[11]};
  for (int k = 0; k < 4; ++k) {
    // The camera looks along -z, so q is the depth in front of it and is positive for visible
    // points.
    const double q = -Z[k];
    // After division by q this is 0.5 + 0.5 * X / (t * q). With a 90 degree field of view t is 1,
    // so a point at X = 1, q = 1 lands on 1, the right edge, and X = 0 lands on 0.5.
    planes[k] = float(0.5 * X[k] / t + 0.5 * q);
    planes[4 + k] = float(0.5 * aspect * Y[k] / t + 0.5 * q);
    planes[8 + k] = float(q);
    planes[12 + k] = 0;
  }
  return true;
}

}  // namespace

// Takes ownership: the record must come from new. Names 0 and 0xFFFFFFFF stand for no GL texture
// and are not passed on for deletion.
void FreeMeshTexture(MeshTexture* record) {
  if (!record) return;
  if (record->name != 0 && record->name != 0xFFFFFFFFu) DeleteGLTexture(record->name);
  delete record;
}

// Grows the vector on demand with null slots, even for a mesh past the scene's count; mesh must
// not be negative. The returned reference dangles once a later call resizes the vector.
MeshTexture*& MeshTextureSlot(Perspect* view, int mesh) {
  const size_t count = static_cast<size_t>(std::max(view->scene->GetSafeCount(A_MESH), mesh + 1));
  if (view->meshTextures.size() < count) view->meshTextures.resize(count, nullptr);
  return view->meshTextures[static_cast<size_t>(mesh)];
}

void DiscardMeshTexture(Perspect* view, int mesh) {
  if (mesh < 0 || static_cast<size_t>(mesh) >= view->meshTextures.size()) return;
  FreeMeshTexture(view->meshTextures[static_cast<size_t>(mesh)]);
  // Cleared so that a second discard, or a reader of the slot, does not meet the freed record.
  view->meshTextures[static_cast<size_t>(mesh)] = nullptr;
}

// Without npot, gives the smallest power of two that holds the used size, at least 16: 100 gives
// 128, 5 gives 16. The 1 << 30 bound keeps the shift from overflowing.
int TextureDimension(int used, int npot) {
  if (npot) return used;
  int d = 16;
  while (d < used && d < (1 << 30)) d <<= 1;
  return d;
}

// Bytes in an RGB row rounded up to a multiple of 4: width 5 needs 15 bytes and takes 16.
int64_t PaddedRGBRow(int64_t w) { return (3 * w + 3) / 4 * 4; }

StoredTextureLayout StoredLayout(int64_t w, int64_t h, int64_t floatBytes, int64_t byteBytes) {
  // Sizes from a scene file: a huge w x h must not wrap round to a small
  // length that matches, and zero sizes make no texture.
  if (w <= 0 || h <= 0 || w > (int64_t{1} << 30) || h > (int64_t{1} << 30)) return kTexNone;
  const int64_t texels = w * h;
  // Keeps the texels * 16 below well inside 64 bits.
  if (texels > (int64_t{1} << 40)) return kTexNone;
  if (floatBytes == texels * 16) return kTexFloatRGBA;
  // For widths 1 to 3 a padded RGB row is as long as an RGBA row (3 texels take 12 bytes either
  // way), so the order of these tests decides: RGBA wins.
  if (byteBytes == texels * 4) return kTexByteRGBA;
  if (byteBytes == PaddedRGBRow(w) * h) return kTexByteRGB;
  return kTexNone;
}

// Picks the pixels that cover a box given in image fractions, and the matrix from image to texture
// coordinates. For W = 101 and u from 0.25 to 0.5, x0 is 25, width is 26 and the padded texture is
// 32 wide; u = 0.5 then maps to (50.5 - 25) / 32, the centre of texel 25, which holds image column
// 50.
ShotTextureLayout LayoutShotTexture(int W, int H, double u0, double v0, double u1, double v1, int npot,
                                    int maxSize) {
  ShotTextureLayout out;
  u0 = std::max(u0, 0.0), v0 = std::max(v0, 0.0), u1 = std::min(u1, 1.0), v1 = std::min(v1, 1.0);
  out.x0 = int(std::floor(u0 * (W - 1)));
  out.y0 = int(std::floor(v0 * (H - 1)));
  // An inverted box can give a width or height of zero or less. The texture size below still uses
  // at least 1, and the caller skips the upload.
  out.width = std::min(int(std::ceil(u1 * (W - 1))) - out.x0 + 1, maxSize);
  out.height = std::min(int(std::ceil(v1 * (H - 1))) - out.y0 + 1, maxSize);
  out.texWidth = npot ? W : TextureDimension(std::max(out.width, 1), 0);
  out.texHeight = npot ? H : TextureDimension(std::max(out.height, 1), 0);
  float* m = out.matrix;
  std::fill(m, m + 16, 0.0f);
  m[0] = float(W) / float(out.texWidth);
  m[5] = float(H) / float(out.texHeight);
  m[10] = m[15] = 1;
  // GL matrices are column-major, so elements 12 and 13 are the translation that moves the box's
  // corner to the texture's origin.
  m[12] = -float(out.x0) / float(out.texWidth);
  m[13] = -float(out.y0) / float(out.texHeight);
  return out;
}

void BuildStoredTexture(Perspect* view, int mesh, MeshTexture* record) {
  QilI* s = view->scene;
  const int64_t w = IntOr(s, A_MESH, mesh, MeshF::TexXRes, 0), h = IntOr(s, A_MESH, mesh, MeshF::TexYRes, 0);
  const int64_t floatBytes = FieldBytes(s, mesh, MeshF::TexImage);
  const StoredTextureLayout layout =
      StoredLayout(w, h, floatBytes, floatBytes == w * h * 16 ? 0 : FieldBytes(s, mesh, MeshF::TexCompact));
  GLuint name = 0;
  glGenTextures(1, &name);
  record->name = name;
  glBindTexture(GL_TEXTURE_2D, name);
  if (layout == kTexNone) return;  // identity matrix: drawn as if untextured
  const void* pixels = FieldData(s, mesh, layout == kTexFloatRGBA ? MeshF::TexImage : MeshF::TexCompact);
  if (!pixels) return;
  const int limit = TextureLimit();
  // An image over the limit is cropped, not scaled: only its first uw columns and uh rows are
  // uploaded.
  const int uw = int(std::min<int64_t>(w, limit)), uh = int(std::min<int64_t>(h, limit));
  const int tw = TextureDimension(uw, view->npotTextures), th = TextureDimension(uh, view->npotTextures);
  const bool onlyAlpha = (s->viewFlags & kOnlyTextureAlpha) != 0;
  const size_t texels = size_t(w) * size_t(h);
  std::vector<uint8_t> alphaBytes;
  std::vector<float> alphaFloats;
  GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
  int align = 4;
  switch (layout) {
    case kTexByteRGBA:
      if (onlyAlpha) {
        alphaBytes.resize(texels);
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        for (size_t i = 0; i < texels; ++i) alphaBytes[i] = p[4 * i + 3];
        pixels = alphaBytes.data(), format = GL_LUMINANCE, align = 1;  // the copy's rows are unpadded
      }
      break;
    case kTexByteRGB:
      format = GL_RGB;  // rows padded to 4 bytes, the unpack alignment
      break;
    case kTexFloatRGBA:
      type = GL_FLOAT;
      if (onlyAlpha) {
        alphaFloats.resize(texels);
        const float* p = static_cast<const float*>(pixels);
        for (size_t i = 0; i < texels; ++i) alphaFloats[i] = p[4 * i + 3];
        pixels = alphaFloats.data(), format = GL_LUMINANCE;
      }
      break;
    default:
      return;
  }
  // Allocated without pixels because the padded texture may be larger than the image; the upload
  // below fills one corner.
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), tw, th, 0, format, type, nullptr);
  glPixelZoom(1, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, align);
  // An image wider than the limit: rows are stepped at the image's width.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, uw < w ? GLint(w) : 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, uw, uh, format, type, pixels);
  // Unpack settings are global GL state, so they go back to their defaults for later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // An image 100 wide in a 128 texture gets 0.78125, so coordinate 1 ends at the last uploaded
  // column. Only the two scales are written; the record must arrive with an identity matrix.
  record->matrix[0] = float(uw) / float(tw);
  record->matrix[5] = float(uh) / float(th);
}

// TexFrame selects the mode: 0 or more is a fixed frame, -1 projects the current frame through the
// camera, -2 shows the current frame unprojected, and -3 to -5 do the same with alpha and
// different fetch flags. Anything lower gets no image.
void BuildShotTexture(Perspect* view, int mesh, int frame, MeshTexture* record) {
  QilI* s = view->scene;
  record->projectionFrame = -1, record->imageFrame = -1, record->alpha = 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  record->name = name;
  glBindTexture(GL_TEXTURE_2D, name);
  const int source = IntOr(s, A_MESH, mesh, MeshF::TexObject, -1);
  if (source < 0 || source >= s->GetSafeCount(A_OBJ)) return;
  const int camera = ImageCamera(s, source);
  const int shot = IntOr(s, A_OBJ, camera, ObjF::Shot, -1);
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return;
  const int texFrame = IntOr(s, A_MESH, mesh, MeshF::TexFrame, -1);
  int flags = 0, imageAt = texFrame;
  if (texFrame < 0) {
    imageAt = frame;
    record->imageFrame = frame;
    if (texFrame == -3) flags = 1;
    if (texFrame == -4) flags = 2;
    if (texFrame == -5) flags = 2 | 4;
    record->alpha = texFrame <= -3 && texFrame >= -5;
    if (texFrame == -1) record->projectionFrame = frame;
  }
  if (texFrame < -5) return;
  std::vector<uint8_t> rgba;
  int W = 0, H = 0;
  // The buffer size is checked against W x H because the row upload indexes straight into it.
  if (!ThePerspShotImage.fetch || !ThePerspShotImage.fetch(s, shot, camera, imageAt, flags, &rgba, &W, &H) ||
      W <= 0 || H <= 0 || rgba.size() < size_t(W) * size_t(H) * 4) {
    record->projectionFrame = -1;
    return;
  }
  double uv[4] = {0, 0, 1, 1};
  if (texFrame == -1) {
    double focal = 1;
    // The planes must be computed first, since the box is found by projecting the mesh through
    // them. It limits the upload to the part of the image the mesh needs.
    const bool bounded =
        ProjectionPlanes(view, mesh, camera, shot, frame, double(W) / double(H), record->planes, &focal) &&
        ProjectedUVBox(s, mesh, camera, frame, record->planes, focal, uv);
    if (!bounded) {
      record->projectionFrame = -1;
      return;
    }
  } else {
    // Missing corner fields leave the whole image selected.
    Point lo{0, 0}, hi{1, 1};
    if (s->GetSafeType(A_MESH, mesh, MeshF::TexLow) == DT_POINT) s->Get(DT_POINT, &lo, sizeof lo, A_MESH, mesh, MeshF::TexLow);
    if (s->GetSafeType(A_MESH, mesh, MeshF::TexHigh) == DT_POINT) s->Get(DT_POINT, &hi, sizeof hi, A_MESH, mesh, MeshF::TexHigh);
    uv[0] = lo.x, uv[1] = lo.y, uv[2] = hi.x, uv[3] = hi.y;
  }
  const ShotTextureLayout L = LayoutShotTexture(W, H, uv[0], uv[1], uv[2], uv[3], view->npotTextures, TextureLimit());
  glTexImage2D(GL_TEXTURE_2D, 0, record->alpha ? GL_RGBA : GL_RGB, L.texWidth, L.texHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glPixelZoom(1, 1);
  if (L.width > 0 && L.height > 0) {
    const int rows = std::min(L.height, H - L.y0), cols = std::min(L.width, W - L.x0);
    // Uploaded row by row, as each row of the box starts W pixels after the last. With W = 101, x0
    // = 25 and y0 = 10 the first starts at byte (10 * 101 + 25) * 4 = 4140.
    for (int row = 0; row < rows; ++row)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, cols, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      &rgba[(size_t(L.y0 + row) * size_t(W) + size_t(L.x0)) * 4]);
  }
  std::copy(L.matrix, L.matrix + 16, record->matrix);
}

void MakeShotTexture(Perspect* view, int object, int frame, CameraShotTexture* record) {
  QilI* s = view->scene;
  GLuint name = 0;
  glGenTextures(1, &name);
  record->name = name;
  glBindTexture(GL_TEXTURE_2D, name);
  // Set before the fetch, so the record carries this frame even when no image arrives.
  record->frame = frame;
  const int shot = IntOr(s, A_OBJ, object, ObjF::Shot, -1);
  int flags = 0;
  record->alpha = 1;
  // The first setting that applies wins: background, then kept alpha, then the view's roto mask.
  // With none of them the texture is stored as plain RGB.
  if (IntOr(s, A_SHOT, shot, ShotF::BgEnable, 0)) flags = 1;
  else if (IntOr(s, A_SHOT, shot, ShotF::KeepAlpha, 0)) flags = 2;
  else if (view->showRotoMask) flags = 2 | 4;
  else record->alpha = 0;
  std::vector<uint8_t> rgba;
  int W = 0, H = 0;
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT) || !ThePerspShotImage.fetch ||
      !ThePerspShotImage.fetch(s, shot, object, frame, flags, &rgba, &W, &H) || W <= 0 || H <= 0 ||
      rgba.size() < size_t(W) * size_t(H) * 4)
    return;
  const int limit = TextureLimit();
  const int w = std::min(W, limit), h = std::min(H, limit);
  const int tw = TextureDimension(w, view->npotTextures), th = TextureDimension(h, view->npotTextures);
  glTexImage2D(GL_TEXTURE_2D, 0, record->alpha ? GL_RGBA : GL_RGB, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glPixelZoom(1, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w < W ? W : 0);  // rows as wide as the whole image
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Here the whole matrix is written, but only after a successful upload; the early return leaves
  // the record's matrix as it was.
  std::fill(record->matrix, record->matrix + 16, 0.0f);
  record->matrix[0] = float(w) / float(tw);
  record->matrix[5] = float(h) / float(th);
  record->matrix[10] = record->matrix[15] = 1;
}
