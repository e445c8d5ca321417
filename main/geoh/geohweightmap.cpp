/*
 * Moves rig weights between meshes, pictures and the drawing cache. For the cache, a node tree is
 * built from the mesh's parent object and posed at the frame, and the root's mode picks the
 * deformer. Reading samples one picture channel at each vertex's texture coordinate and stores the
 * result through SetGeoHVertexWeights. Writing goes the other way: weight colours are summed per
 * vertex, face edges are clipped to the picture and drawn in blended colours, and the pixels are
 * saved behind a BMP header put together by hand.
 */
#include "geoh/geohweightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/base/replacing.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohweightlists.h"
#include "geoh/geohweights.h"
#include "geoh/jeonode.h"
#include "geoh/jeotrack.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshfalloff.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

// Looks at the node and its direct children; an inheriting node further down does not count.
bool Deformed(const JeoNode* n) {
  if (n->inheritsMesh) return true;
  for (int i = 0; i < n->children.Count(); ++i)
    if (n->children[i]->inheritsMesh) return true;
  return false;
}

// One body for the double and the float entry point. When the built node is attached to another
// mesh the coordinates stay as they came, and the result is still 1.
template <typename T>
int Deform(QilI* s, int flags, int mesh, int frame, T* xyz, int count) {
  const int parent = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  if (parent < 0) return 0;
  JeoNode* root = nullptr;
  JeoNode* node = BuildGeoHTrack(s, parent, &root);
  if (node && node->meshRow == mesh && Deformed(node)) {
    // The deformers get the node but no frame, so the pose has to be in the tree before one of
    // them runs.
    root->LoadCamera(frame, 1);
    root->LoadPathPose(frame, 1);
    if (root->deformMode == 1)
      DeformBlendNormalized(node, xyz, count);
    else if (root->deformMode == 2)
      DeformAdditive(node, xyz, count);
    else
      DeformNested(node, flags | kDeformSkipSelf, xyz, count);
  }
  // The tree is freed through its root, as node points into it. After a failed build root may
  // still be null, which delete accepts.
  delete root;
  return 1;
}

// Clamping comes before scaling, so summed colours above 1 saturate instead of wrapping: 1.4 gives
// 255, and 0.5 gives 127.5, rounded to 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(255 * std::clamp(v, 0.0f, 1.0f))); }

// Low byte first, as BMP requires, whatever the machine's own order: 0x0A0B is stored as 0B 0A.
void Put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

// Adds colour times weight, so joints sharing a vertex mix: pure red and pure blue at 0.5 each
// give (0.5, 0, 0.5). An object bound to another mesh adds nothing, but its children are still
// visited.
void AccumulateWeightColors(QilI* s, int o, int mesh, std::vector<float>* rgb, int depth) {
  if (s->GeoHMeshMatches(ObjRef{o}, mesh)) {
    uint8_t color[4] = {};
    // An object without an integer colour stays black and so leaves the sums unchanged.
    if (s->GetSafeType(A_OBJ, o, ObjF::Color) == DT_INT) {
      const int c = s->GetInt(A_OBJ, o, ObjF::Color);
      color[0] = c & 0xFF, color[1] = (c >> 8) & 0xFF, color[2] = (c >> 16) & 0xFF;
    }
    const bool weighted = ListCount(s, A_OBJ, o, ObjF::GeoHWeights) > 0;
    const int n = static_cast<int>(rgb->size() / 3);
    for (int i = 0, k = ListCount(s, A_OBJ, o, ObjF::GeoHVertices); i < k; ++i) {
      const int v = IntAt(s, A_OBJ, o, ObjF::GeoHVertices, i);
      if (v < 0 || v >= n) continue;
      float w = 1;
      if (weighted) s->Get(DT_FLOAT, &w, 4, A_OBJ, o, ObjF::GeoHWeights, i);
      for (int c = 0; c < 3; ++c) (*rgb)[3 * v + c] += color[c] / 255.0f * w;
    }
  }
  // The depth limit ends the recursion even if the hierarchy loops back on itself.
  if (depth < kGeoHMaxDepth)
    ForEachGeoHChild(s, o, [&](int c) { AccumulateWeightColors(s, c, mesh, rgb, depth + 1); });
}

}  // namespace

int DeformGeoHVertices(QilI* s, int flags, int mesh, int frame, double* xyz, int count) {
  return Deform(s, flags, mesh, frame, xyz, count);
}

int DeformGeoHVerticesF(QilI* s, int flags, int mesh, int frame, float* xyz, int count) {
  return Deform(s, flags, mesh, frame, xyz, count);
}

void InstallGeoHMeshDeformation() {
  MeshDeformHook hook;
  hook.deform = DeformGeoHVertices;
  hook.deformF = DeformGeoHVerticesF;
  InstallMeshDeformHook(hook);
}

int ExpandGeoHWeights(QilI* s, int object, double radius) {
  // The negated comparison refuses NaN along with zero and negative radii; isfinite then refuses
  // infinity.
  if (!(radius > 0) || !std::isfinite(radius)) return 0;
  if (object < 0 || object >= s->GetSafeCount(A_OBJ)) return 0;
  if (IntOr(s, 0, A_OBJ, object, ObjF::SolverMode) != kGeoHSolverMode) return 0;
  const ObjRef o{object};
  int holder = -1;
  const int mesh = s->FindGeoHMesh(o, &holder);
  if (mesh < 0 || !s->GeoHMeshMatches(o, mesh)) return 0;
  const int nv = ListCount(s, A_MESH, mesh, MeshF::Vertices);
  const int listed = ListCount(s, A_OBJ, object, ObjF::GeoHVertices);
  const bool weighted = listed > 0 && ListCount(s, A_OBJ, object, ObjF::GeoHWeights) == listed;
  std::vector<uint8_t> seeds(std::max(nv, 0), 0);
  for (int i = 0; i < listed; ++i) {
    const int v = IntAt(s, A_OBJ, object, ObjF::GeoHVertices, i);
    if (v < 0 || v >= nv) continue;
    float w = 1;
    if (weighted) s->Get(DT_FLOAT, &w, sizeof w, A_OBJ, object, ObjF::GeoHWeights, i);
    // A partly weighted vertex is no seed, and its old weight does not enter the growth.
    if (w >= 1) seeds[v] = 1;
  }
  std::vector<float> values;
  SmoothVertexValues(s, mesh, seeds, &values, radius);
  // Ensures one value per vertex, since the loop below indexes values by vertex number.
  values.resize(seeds.size(), 0.0f);
  std::vector<uint8_t> mask(seeds.size());
  for (size_t v = 0; v < seeds.size(); ++v) mask[v] = values[v] != 0;
  PaintGeoHWeights(s, object, mesh, mask.data(), values.data());
  // Cached vertices were deformed with the old weights.
  DiscardMeshCache(s, mesh);
  return 1;
}

const char* ReadGeoHVertexWeights(QilI* s, int object) {
  if (IntOr(s, 0, A_OBJ, object, ObjF::SolverMode) != kGeoHSolverMode) return "not a GeoHTrack object";
  JeoNode* root = nullptr;
  JeoNode* node = BuildGeoHTrack(s, object, &root);
  const char* error = nullptr;
  ImgBuffer* image = nullptr;
  const int channel = IntOr(s, kGeoHDefaultWeightChannel, A_OBJ, object, ObjF::GeoVertexWeightChannel);
  Str path;
  if (s->GetSafeType(A_OBJ, object, ObjF::GeoVertexWeightFile) == DT_STR)
    s->GetString(&path, A_OBJ, object, ObjF::GeoVertexWeightFile);
  // The order matters: node is tested before meshRow is read, and the image is loaded after the
  // cheaper tests have passed. AddRef runs as soon as an image was read, so the Release below is
  // balanced on the missing-alpha path too.
  if (!node)
    error = "couldn't build GeoHTrack structure";
  else if (node->meshRow < 0)
    error = "no attached mesh";
  else if (path.Len() == 0)
    error = "no file name";
  else if (channel < 0 || channel > 3)
    error = "no such channel";
  else if (!(image = ReadImageFile(path.Text(), nullptr, nullptr)))
    error = "couldn't read image";
  else if (image->AddRef(), channel == 3 && image->GetAlphaFormat() != 1)
    error = "no alpha data";
  if (!error) {
    const int mesh = node->meshRow;
    const int n = ListCount(s, A_MESH, mesh, MeshF::Vertices);
    const int uvs = ListCount(s, A_MESH, mesh, MeshF::TexCoords);
    const int w = image->Wid(), h = image->Hei();
    std::vector<uint8_t> mask(n, 0);
    std::vector<float> weights(n, 0.0f);
    // Vertices beyond the last texture coordinate keep mask 0 and so drop out of the object's
    // list.
    for (int i = 0; i < n && i < uvs; ++i) {
      Point uv{0, 0};
      s->Get(DT_POINT, &uv, sizeof uv, A_MESH, mesh, MeshF::TexCoords, i);
      const int x = std::clamp(static_cast<int>(std::floor(uv.x * w)), 0, w - 1);
      // Texture v grows upward but picture rows grow downward. With h = 100, v = 1 gives row 0,
      // and v = 0 gives 100, clamped to 99.
      const int y = std::clamp(static_cast<int>(std::floor((1 - uv.y) * h)), 0, h - 1);
      uint8_t b = 0;
      if (channel == 3) {
        image->GetAlphaRow(x, y, 1, &b);
      } else {
        uint8_t px[3] = {};
        image->GetRow8(x, y, 1, px);
        // Pixels are read as B G R, so channel 0 is px[2].
        b = px[2 - channel];
      }
      mask[i] = b != 0;
      weights[i] = b / 255.0f;
    }
    SetGeoHVertexWeights(s, ObjRef{object}, mesh, mask.data(), weights.data());
  }
  if (image) image->Release();
  delete root;
  return error;
}

void DrawWeightMapLine(uint8_t* pixels, int width, int height, int64_t rowBytes, const double p0[2],
                       const float c0[3], const double p1[2], const float c1[3]) {
  // Stepping along the longer axis leaves no gaps. From (2, 5) to (6, 3) that is x; at x = 4, t is
  // 0.5 and y is 4.
  const int axis = std::fabs(p1[0] - p0[0]) >= std::fabs(p1[1] - p0[1]) ? 0 : 1;
  const bool swap = std::lround(p1[axis]) < std::lround(p0[axis]);
  const double* a = swap ? p1 : p0;
  const double* b = swap ? p0 : p1;
  const float* ca = swap ? c1 : c0;
  const float* cb = swap ? c0 : c1;
  const long from = std::lround(a[axis]), to = std::lround(b[axis]);
  const long span = to - from;
  for (long i = from; i <= to; ++i) {
    // When both ends round to the same pixel, span is 0; t stays 0 to avoid the division.
    const double t = span ? double(i - from) / span : 0;
    const long other = std::lround(a[1 - axis] + t * (b[1 - axis] - a[1 - axis]));
    const long x = axis == 0 ? i : other, y = axis == 0 ? other : i;
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    // y counts from the top while rows are stored bottom first, so y = 0 lands in the last row.
    uint8_t* p = pixels + (height - 1 - y) * rowBytes + 3 * x;
    for (int c = 0; c < 3; ++c) p[2 - c] = Byte(static_cast<float>(ca[c] + t * (cb[c] - ca[c])));
  }
}

namespace {

// The part of the segment p0-p1 (colours c0, c1) within a pixel of the
// picture, with the colours at its new ends; false when none is. A
// script's texture coordinates may lie anywhere: a line is never walked
// far outside the picture.
bool ClipToPicture(double p0[2], const float c0[3], double p1[2], const float c1[3], int width, int height,
                   float out0[3], float out1[3]) {
  if (!std::isfinite(p0[0]) || !std::isfinite(p0[1]) || !std::isfinite(p1[0]) || !std::isfinite(p1[1])) return false;
  const double lo[2] = {-1, -1}, hi[2] = {double(width), double(height)};
  double t0 = 0, t1 = 1;
  for (int a = 0; a < 2; ++a) {
    const double d = p1[a] - p0[a];
    // Each bound as t·pk <= qk (Liang and Barsky).
    const double pk[2] = {-d, d}, qk[2] = {p0[a] - lo[a], hi[a] - p0[a]};
    // With width 100 and x from -51 to 149, d is 200: the left bound gives t0 = -50 / -200 = 0.25,
    // the right one t1 = 151 / 200 = 0.755, and the ends become -1 and 100.
    for (int k = 0; k < 2; ++k) {
      // The segment runs parallel to this bound, so it lies wholly inside or wholly outside it.
      if (pk[k] == 0) {
        if (qk[k] < 0) return false;
      } else if (pk[k] < 0) {
        t0 = std::max(t0, qk[k] / pk[k]);
      } else {
        t1 = std::min(t1, qk[k] / pk[k]);
      }
    }
  }
  if (t0 > t1) return false;
  double a[2], b[2];
  // Both new points are worked out from the old ends before either is overwritten.
  for (int k = 0; k < 2; ++k) a[k] = p0[k] + t0 * (p1[k] - p0[k]), b[k] = p0[k] + t1 * (p1[k] - p0[k]);
  for (int c = 0; c < 3; ++c) out0[c] = c0[c] + float(t0) * (c1[c] - c0[c]), out1[c] = c0[c] + float(t1) * (c1[c] - c0[c]);
  for (int k = 0; k < 2; ++k) p0[k] = a[k], p1[k] = b[k];
  return true;
}

}  // namespace

int WriteWeightMap(QilI* s, int mesh, const char* path, int width, int height) {
  if (mesh < 0 || width < 1 || height < 1 || width > kWeightMapMaxSide || height > kWeightMapMaxSide) return 0;
  const int n = ListCount(s, A_MESH, mesh, MeshF::Vertices);
  if (ListCount(s, A_MESH, mesh, MeshF::TexCoords) < n || n == 0) return 0;
  std::vector<float> rgb(3 * static_cast<size_t>(n), 0.0f);
  const int g = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  if (g >= 0) {
    AccumulateWeightColors(s, g, mesh, &rgb, 0);
    // Darkening the root's own vertices follows the whole summation, so colours the descendants
    // added there fade as well.
    for (int i = 0, k = ListCount(s, A_OBJ, g, ObjF::GeoHVertices); i < k; ++i) {
      const int v = IntAt(s, A_OBJ, g, ObjF::GeoHVertices, i);
      if (v >= 0 && v < n)
        for (int c = 0; c < 3; ++c) rgb[3 * v + c] *= 0.35f;
    }
  }
  // BMP rows are padded to four bytes: width 5 needs 15 and takes 16. The 64-bit type keeps the
  // size products from overflowing.
  const int64_t rowBytes = (3 * int64_t(width) + 3) / 4 * 4;
  const int64_t fileSize = 54 + rowBytes * height;
  std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes * height), 0);
  std::vector<Point> uv(n);
  for (int i = 0; i < n; ++i) s->Get(DT_POINT, &uv[i], sizeof uv[i], A_MESH, mesh, MeshF::TexCoords, i);
  for (int f = 0, k = ListCount(s, A_MESH, mesh, MeshF::Faces); f < k; ++f) {
    Face face{};
    s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
    // A face naming a vertex the mesh lacks (a script may store one) is skipped.
    if (std::any_of(face.v, face.v + 3, [n](int v) { return v < 0 || v >= n; })) continue;
    for (int e = 0; e < 3; ++e) {
      // Bit e marks the edge from corner e to the next one; unmarked edges are not drawn.
      if (!(face.flags & (1 << e))) continue;
      const int va = face.v[e], vb = face.v[(e + 1) % 3];
      double pa[2] = {std::floor(uv[va].x * width), std::floor((1 - uv[va].y) * height)};
      double pb[2] = {std::floor(uv[vb].x * width), std::floor((1 - uv[vb].y) * height)};
      float ca[3], cb[3];
      if (ClipToPicture(pa, &rgb[3 * va], pb, &rgb[3 * vb], width, height, ca, cb))
        DrawWeightMapLine(pixels.data(), width, height, rowBytes, pa, ca, pb, cb);
    }
  }
  uint8_t header[54] = {'B', 'M'};
  Put32(header + 2, static_cast<uint32_t>(fileSize));
  // Pixels start after the 14-byte file header and the 40-byte info header.
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, width);
  Put32(header + 22, height);
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  // Opened once the picture is complete, so the refusals above never touch the path.
  FILE* file = path ? OpenReplacing(path) : nullptr;
  if (!file) return 0;
  const bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                  std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
  return CloseReplacing(file, ok) ? 1 : 0;
}
