/*
 * Moves mesh textures between scene fields, images and files, and keeps their alpha in step with
 * the painted strokes. A texture is held as floats (TexImage, 16 bytes a texel) or as 8-bit rows
 * (TexCompact), and loading one form from an image empties the other. The alpha from extraction is
 * kept unpainted in TexAlpha, so UpdateMeshAlpha can rebuild the visible alpha from it and replay
 * all strokes, while PartialMeshAlpha adds just the last. Saving builds an image through
 * TexelToPixel and hands it to a writer chosen by extension; reading uses the same mapping to fill
 * texels and picks the form by source depth.
 */
#include "mesh/texstore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/analyticsfields.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "image/writerchoice.h"
#include "mesh/texflip.h"
#include "mesh/texpaint.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/analytics.h"

namespace {

int MeshInt(QilI* s, int mesh, int field, int fallback) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_INT ? s->GetInt(A_MESH, mesh, field) : fallback;
}

int FieldBytes(QilI* s, int mesh, int field) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_NUL ? 0 : s->GetLen(A_MESH, mesh, field);
}

// Copies the field out as whole elements; bytes left over after the last full T are dropped, and
// an empty field is not read at all.
template <class T>
std::vector<T> FieldData(QilI* s, int mesh, int field, int type) {
  int n = FieldBytes(s, mesh, field);
  std::vector<T> out(size_t(n) / sizeof(T));
  if (!out.empty()) s->Get(type, out.data(), int(out.size() * sizeof(T)), A_MESH, mesh, field);
  return out;
}

void AlphaAdjust(QilI* s, int mesh, double out[3]) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(A_MESH, mesh, MeshF::TexAlphaAdjust) == DT_VECTOR)
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::TexAlphaAdjust);
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

void StoreFloatTexture(QilI* s, int mesh, const std::vector<float>& tex) {
  s->Set(DT_TEXTURE, tex.data(), int(tex.size() * sizeof(float)), A_MESH, mesh, MeshF::TexImage);
}

// The float texture of a mesh whose raw alpha matches it texel for texel
// and holds txXRes x txYRes texels; false otherwise.
bool AlphaTexture(QilI* s, int mesh, std::vector<float>* tex, int* W, int* H) {
  int n = FieldBytes(s, mesh, MeshF::TexImage), m = FieldBytes(s, mesh, MeshF::TexAlpha);
  // A texel takes 16 bytes as four floats and 4 bytes as its one raw alpha, so equal quotients
  // mean equal texel counts. UpdateMeshAlpha relies on this to index both arrays with one counter.
  if (n < 16 || n / 16 != m / 4) return false;
  *W = MeshInt(s, mesh, MeshF::TexXRes, 0);
  *H = MeshInt(s, mesh, MeshF::TexYRes, 0);
  if (*W < 1 || *H < 1 || int64_t(*W) * *H > n / 16) return false;
  *tex = FieldData<float>(s, mesh, MeshF::TexImage, DT_TEXTURE);
  return true;
}

int Flip(QilI* s, int mesh) { return MeshInt(s, mesh, MeshF::TexFlip, 0) & 7; }

// Clamps before converting, because a float far outside 0 .. 255 has no defined uint8_t value;
// 0.25 gives 63.75 and so 64.
uint8_t Byte(float v) { return uint8_t(std::rint(std::min(std::max(255.0f * v, 0.0f), 255.0f))); }

bool FileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The path with its extension (after the last dot of the last name)
// replaced by `ext`.
void WithExtension(const char* path, const char* ext, Str* out) {
  // Looking for the dot only after the last slash keeps dotted folders whole: with png, "a.b/wood"
  // becomes "a.b/wood.png" and not "a.png".
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(slash ? slash : path, '.');
  Str base;
  base.SetMid(Str(path), 0, dot ? int(dot - path) : int(std::strlen(path)));
  out->Set(base.Text());
  out->Append(".");
  out->Append(ext);
}

}  // namespace

// Reads the headers and points into flat arrays and lets PaintStrokes change the alpha of
// `texture` in place. Nothing is written to the scene, so the caller must store the result.
void PaintMeshStrokes(QilI* s, int mesh, float* texture, int W, int H, int onlyLast) {
  if (s->GetSafeType(A_MESH, mesh, MeshF::StrokeHeaders) == DT_NUL &&
      s->GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders) == 0)
    return;
  int ns = s->GetSafeCount(A_MESH, mesh, MeshF::StrokeHeaders);
  if (ns <= 0) return;
  std::vector<StrokeHeader> strokes(ns);
  for (int i = 0; i < ns; i++)
    s->Get(DT_STROKEHDR, &strokes[i], sizeof(StrokeHeader), A_MESH, mesh, MeshF::StrokeHeaders, i);
  int np = s->GetSafeCount(A_MESH, mesh, MeshF::StrokePoints);
  std::vector<double> points(size_t(std::max(np, 0)) * 2);
  // Each Point lands in two consecutive doubles, so its size must not exceed theirs.
  for (int i = 0; i < np; i++) s->Get(DT_POINT, &points[2 * i], sizeof(Point), A_MESH, mesh, MeshF::StrokePoints, i);
  PaintStrokes(strokes.data(), ns, points.data(), np, texture, W, H, onlyLast, ThePool);
}

// Stores the extraction twice: its untouched alpha as TexAlpha, and the texture with the alpha
// converted and painted. TexXRes and TexYRes are not set here, yet AlphaTexture later needs them
// to fit this texture.
void StoreExtractedTexture(QilI* s, int mesh, const float* rgba, int W, int H) {
  double adj[3];
  AlphaAdjust(s, mesh, adj);
  const int mode = MeshInt(s, mesh, MeshF::TexWantAlpha, 0);
  const size_t n = size_t(W) * H;
  std::vector<float> tex(rgba, rgba + 4 * n), raw(n);
  for (size_t i = 0; i < n; i++) {
    raw[i] = tex[4 * i + 3];
    if (mode == 1) tex[4 * i + 3] = TexAlphaFromSpread(raw[i], adj[0], adj[1], adj[2]);
  }
  PaintMeshStrokes(s, mesh, tex.data(), W, H, 0);
  StoreFloatTexture(s, mesh, tex);
  s->Set(DT_TEXALPHA, raw.data(), int(n * sizeof(float)), A_MESH, mesh, MeshF::TexAlpha);
}

// Starts again from the raw alpha, so repeated calls on unchanged fields give the same result and
// strokes do not build up. Returns 0 and stores nothing when AlphaTexture refuses the fields.
int UpdateMeshAlpha(QilI* s, int mesh) {
  std::vector<float> tex;
  int W, H;
  if (!AlphaTexture(s, mesh, &tex, &W, &H)) return 0;
  std::vector<float> raw = FieldData<float>(s, mesh, MeshF::TexAlpha, DT_TEXALPHA);
  double adj[3];
  AlphaAdjust(s, mesh, adj);
  const bool spread = MeshInt(s, mesh, MeshF::TexWantAlpha, 0) == 1;
  for (size_t i = 0; i < tex.size() / 4; i++)
    tex[4 * i + 3] = spread ? TexAlphaFromSpread(raw[i], adj[0], adj[1], adj[2]) : raw[i];
  PaintMeshStrokes(s, mesh, tex.data(), W, H, 0);
  StoreFloatTexture(s, mesh, tex);
  return 1;
}

// Paints onto the stored alpha, which must already hold the earlier strokes. Calling it twice for
// one stroke applies it twice: at full coverage with density 0.5, alpha 0 becomes 0.5 and then
// 0.75.
int PartialMeshAlpha(QilI* s, int mesh) {
  std::vector<float> tex;
  int W, H;
  if (!AlphaTexture(s, mesh, &tex, &W, &H)) return 0;
  PaintMeshStrokes(s, mesh, tex.data(), W, H, 1);
  StoreFloatTexture(s, mesh, tex);
  return 1;
}

int MeshTextureHasAlpha(QilI* s, int mesh) {
  if (FieldBytes(s, mesh, MeshF::TexImage) >= 16) {
    std::vector<float> tex = FieldData<float>(s, mesh, MeshF::TexImage, DT_TEXTURE);
    // Alpha within about 0.002 of 1 counts as opaque, so tiny rounding differences do not create
    // an alpha plane.
    for (size_t i = 3; i < tex.size(); i += 4)
      if (std::fabs(tex[i] - 1.0f) > 0.0019607844f) return 1;
    return 0;
  }
  int64_t W = MeshInt(s, mesh, MeshF::TexXRes, 0), H = MeshInt(s, mesh, MeshF::TexYRes, 0);
  int n = FieldBytes(s, mesh, MeshF::TexCompact);
  if (n > 0 && W > 0 && H > 0 && n == W * H * 4) {
    std::vector<uint8_t> tex = FieldData<uint8_t>(s, mesh, MeshF::TexCompact, DT_TEXTURE);
    for (size_t i = 3; i < tex.size(); i += 4)
      if (tex[i] != 255) return 1;
  }
  return 0;
}

// Returns a new image that the caller must delete, or null unless the field holds exactly W x H
// texels of 16 bytes. Colour is passed on as floats, while alpha is reduced to 8 bits and gets a
// plane only if some texel is not opaque.
ImgBuffer* GetMeshTextureImage(QilI* s, int mesh) {
  const int W = MeshInt(s, mesh, MeshF::TexXRes, 0), H = MeshInt(s, mesh, MeshF::TexYRes, 0);
  const int n = FieldBytes(s, mesh, MeshF::TexImage);
  if (n == 0 || W < 1 || H < 1 || int64_t(W) * H * 16 != n) return nullptr;
  std::vector<float> tex = FieldData<float>(s, mesh, MeshF::TexImage, DT_TEXTURE);
  const int flip = Flip(s, mesh);
  int iw, ih;
  TexFlipImageSize(flip, W, H, &iw, &ih);
  const int format = MeshInt(s, mesh, MeshF::TexFormat, 0);
  ImgBuffer* img = NewImgBuffer(iw, ih, format < 0 ? kDepthFloat : format, format < 0 ? kDepthFloat : format);
  const bool alpha = MeshTextureHasAlpha(s, mesh) != 0;
  std::vector<float> rgb(size_t(iw) * ih * 3);
  std::vector<uint8_t> a(alpha ? size_t(iw) * ih : 0);
  for (int ty = 0; ty < H; ty++)
    for (int tx = 0; tx < W; tx++) {
      int x, y;
      TexelToPixel(flip, W, H, tx, ty, &x, &y);
      const float* t = &tex[(size_t(ty) * W + tx) * 4];
      std::copy(t, t + 3, &rgb[(size_t(y) * iw + x) * 3]);
      if (alpha) a[size_t(y) * iw + x] = Byte(t[3]);
    }
  for (int y = 0; y < ih; y++) img->PutRowFloat(0, y, iw, &rgb[size_t(y) * iw * 3]);
  if (alpha) {
    img->AllocAlpha(kAlphaPlane);
    for (int y = 0; y < ih; y++) img->PutAlphaRow(0, y, iw, &a[size_t(y) * iw]);
  }
  return img;
}

// The caller owns the returned image. The byte count alone tells the layout: four bytes a texel is
// tried first, then three with padded rows, and anything else gives null.
ImgBuffer* GetMeshCompactTextureImage(QilI* s, int mesh) {
  const int64_t W = MeshInt(s, mesh, MeshF::TexXRes, 0), H = MeshInt(s, mesh, MeshF::TexYRes, 0);
  const int n = FieldBytes(s, mesh, MeshF::TexCompact);
  if (n == 0 || W < 1 || H < 1) return nullptr;
  const bool four = n == W * H * 4;
  // Three-byte rows are padded to a multiple of 4: W = 5 needs 15 bytes and is stored as 16.
  const int64_t rowBytes = four ? W * 4 : (3 * W + 3) & ~int64_t(3);
  if (!four && n != H * rowBytes) return nullptr;
  std::vector<uint8_t> tex = FieldData<uint8_t>(s, mesh, MeshF::TexCompact, DT_TEXTURE);
  const int flip = Flip(s, mesh);
  int iw, ih;
  TexFlipImageSize(flip, int(W), int(H), &iw, &ih);
  ImgBuffer* img = NewImgBuffer(iw, ih, kDepth8, kDepth8);
  std::vector<uint8_t> bgr(size_t(iw) * ih * 3), a(four ? size_t(iw) * ih : 0);
  for (int ty = 0; ty < H; ty++)
    for (int tx = 0; tx < W; tx++) {
      int x, y;
      TexelToPixel(flip, int(W), int(H), tx, ty, &x, &y);
      const uint8_t* t = &tex[size_t(ty * rowBytes) + size_t(tx) * (four ? 4 : 3)];
      uint8_t* p = &bgr[(size_t(y) * iw + x) * 3];
      // Texels are stored R, G, B, while the rows given to PutRow8 run B, G, R.
      p[0] = t[2], p[1] = t[1], p[2] = t[0];
      if (four) a[size_t(y) * iw + x] = t[3];
    }
  for (int y = 0; y < ih; y++) img->PutRow8(0, y, iw, &bgr[size_t(y) * iw * 3]);
  if (four) {
    img->AllocAlpha(kAlphaPlane);
    for (int y = 0; y < ih; y++) img->PutAlphaRow(0, y, iw, &a[size_t(y) * iw]);
  }
  return img;
}

bool SaveTextureToFile(QilI* s, int mesh) {
  Str path;
  if (s->GetSafeType(A_MESH, mesh, MeshF::TextureFile) == DT_STR) s->GetString(&path, A_MESH, mesh, MeshF::TextureFile);
  if (path.Len() == 0) return false;
  ImgBuffer* img = nullptr;
  if (FieldBytes(s, mesh, MeshF::TexImage) > 0)
    img = GetMeshTextureImage(s, mesh);
  else if (FieldBytes(s, mesh, MeshF::TexCompact) > 0)
    img = GetMeshCompactTextureImage(s, mesh);
  if (!img) return false;
  Str ext, settings;
  ext.ExtensionOf(path.Text(), 0);
  if (s->GetSafeType(A_MESH, mesh, MeshF::TexCompression) == DT_STR)
    s->GetString(&settings, A_MESH, mesh, MeshF::TexCompression);
  BaseMovieOutput* out = CreateMovieOutput(ext.Text());
  bool ok = false;
  if (out) {
    Str target;
    // The file may get another name than TextureFile says, because the writer's default extension
    // replaces the one in the path; ReadTextureFromFile tries that name too.
    WithExtension(path.Text(), out->DefaultExtension(), &target);
    SaveSeqJob job;
    job.outputPath = target.Text();
    job.rgb = 1;
    job.alpha = img->GetAlphaFormat() == kAlphaPlane ? 1 : 0;
    job.width = img->Wid();
    job.height = img->Hei();
    job.pixelAspect = 1;
    job.compression = settings.Text();
    job.shot = -1;
    // Stops at the first failure, so Finish runs only after the still was written; writer and
    // image are deleted either way.
    ok = out->Configure(&job) && out->WriteStill(target.Text(), img) && out->Finish();
    delete out;
  }
  delete img;
  return ok;
}

// A false result leaves the stored texture as it was, because the fields are set only after the
// image has been read and checked.
bool ReadTextureFromFile(QilI* s, int mesh, int writeRecord) {
  Str path;
  if (s->GetSafeType(A_MESH, mesh, MeshF::TextureFile) == DT_STR) s->GetString(&path, A_MESH, mesh, MeshF::TextureFile);
  if (path.Len() == 0) return false;
  if (!FileExists(path.Text())) {
    // The writer may have written the name under its own extension.
    Str ext;
    ext.ExtensionOf(path.Text(), 0);
    if (BaseMovieOutput* out = CreateMovieOutput(ext.Text())) {
      Str other;
      WithExtension(path.Text(), out->DefaultExtension(), &other);
      delete out;
      if (!FileExists(other.Text())) return false;
      path.Set(other.Text());
    } else {
      return false;
    }
  }
  ReadOptions options;
  options.alphaRequest = 1;
  ImgBuffer* img = ReadImageFile(path.Text(), &options, nullptr);
  if (!img) return false;
  if (img->Wid() < 1 || img->Hei() < 1 || !img->IsValid()) {
    delete img;
    return false;
  }
  if (writeRecord) {
    AnalyticsFields f;
    f.AddInt("TxWidth", img->Wid());
    f.AddInt("TxHeight", img->Hei());
    f.Add("HasAlpha", img->GetAlphaFormat() == kAlphaPlane ? "yes" : "no");
    f.Add("Format", DepthCodeName(img->GetSourceDepth()));
    Analytics::Write(&TheAnalytics, "ReadTexture", f, nullptr);
  }
  // 8-bit sources take the compact form at 3 or 4 bytes a texel; other depths go to the float
  // form, since bytes could not hold their precision.
  if (img->GetSourceDepth() != kDepth8)
    SetTextureFromImage(s, mesh, img);
  else
    SetCompactTextureFromImage(s, mesh, img);
  delete img;
  return true;
}

namespace {

// The image's float colour and 0 .. 1 alpha (1 without a plane), row by row.
void ReadPixels(ImgBuffer* img, std::vector<float>* rgb, std::vector<float>* alpha) {
  const int iw = img->Wid(), ih = img->Hei();
  rgb->resize(size_t(iw) * ih * 3);
  alpha->assign(size_t(iw) * ih, 1.0f);
  std::vector<uint8_t> row(iw);
  const bool plane = img->GetAlphaFormat() == kAlphaPlane;
  for (int y = 0; y < ih; y++) {
    img->GetRowFloat(0, y, iw, &(*rgb)[size_t(y) * iw * 3]);
    if (!plane) continue;
    img->GetAlphaRow(0, y, iw, row.data());
    for (int x = 0; x < iw; x++) (*alpha)[size_t(y) * iw + x] = row[x] / 255.0f;
  }
}

// Stores the size of the texture, not of the image: flip bit 0 swaps the sides, so a 1920 x 1080
// image then gives W = 1080 and H = 1920.
void StoreSize(QilI* s, int mesh, ImgBuffer* img, int* W, int* H) {
  const int flip = Flip(s, mesh);
  *W = (flip & 1) ? img->Hei() : img->Wid();
  *H = (flip & 1) ? img->Wid() : img->Hei();
  s->SetInt(*W, A_MESH, mesh, MeshF::TexXRes);
  s->SetInt(*H, A_MESH, mesh, MeshF::TexYRes);
}

}  // namespace

void SetTextureFromImage(QilI* s, int mesh, ImgBuffer* img) {
  std::vector<float> rgb, alpha;
  ReadPixels(img, &rgb, &alpha);
  int W, H;
  StoreSize(s, mesh, img, &W, &H);
  const int flip = Flip(s, mesh), iw = img->Wid();
  std::vector<float> tex(size_t(W) * H * 4);
  for (int ty = 0; ty < H; ty++)
    for (int tx = 0; tx < W; tx++) {
      int x, y;
      TexelToPixel(flip, W, H, tx, ty, &x, &y);
      float* t = &tex[(size_t(ty) * W + tx) * 4];
      std::copy_n(&rgb[(size_t(y) * iw + x) * 3], 3, t);
      t[3] = alpha[size_t(y) * iw + x];
    }
  StoreFloatTexture(s, mesh, tex);
  s->Set(DT_TEXTURE, nullptr, 0, A_MESH, mesh, MeshF::TexCompact);
}

void SetCompactTextureFromImage(QilI* s, int mesh, ImgBuffer* img) {
  std::vector<float> rgb, alpha;
  ReadPixels(img, &rgb, &alpha);
  int W, H;
  StoreSize(s, mesh, img, &W, &H);
  const bool four = img->GetAlphaFormat() == kAlphaPlane;
  // The same padding that GetMeshCompactTextureImage expects; the two must change together, since
  // it returns null for a byte count it does not recognise.
  const size_t rowBytes = four ? size_t(W) * 4 : (size_t(3) * W + 3) & ~size_t(3);
  const int flip = Flip(s, mesh), iw = img->Wid();
  std::vector<uint8_t> tex(rowBytes * H, 0);
  for (int ty = 0; ty < H; ty++)
    for (int tx = 0; tx < W; tx++) {
      int x, y;
      TexelToPixel(flip, W, H, tx, ty, &x, &y);
      uint8_t* t = &tex[ty * rowBytes + size_t(tx) * (four ? 4 : 3)];
      const float* p = &rgb[(size_t(y) * iw + x) * 3];
      t[0] = Byte(p[0]), t[1] = Byte(p[1]), t[2] = Byte(p[2]);
      // Alpha bytes come back unchanged from ReadPixels' floats: 128 / 255 is about 0.50196, and
      // Byte rounds 255 times that to 128.
      if (four) t[3] = Byte(alpha[size_t(y) * iw + x]);
    }
  s->Set(DT_TEXTURE, tex.data(), int(tex.size()), A_MESH, mesh, MeshF::TexCompact);
  // SaveTextureToFile and MeshTextureHasAlpha look at TexImage first, so a float texture left here
  // would hide the new compact one.
  s->Set(DT_TEXTURE, nullptr, 0, A_MESH, mesh, MeshF::TexImage);
}
