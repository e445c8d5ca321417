// The mesh's file, texture, camera-map and illumination members. Readers read into this
// mesh; a read that fails leaves its geometry as it was. Results are the
// operations' own numbers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "camview/map3d.h"
#include "geoh/geohweightmap.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "mesh/shadowtex.h"
#include "mesh/texextract.h"
#include "mesh/texstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/qbmfile.h"
#include "scene/qili.h"
#include "script/meshcalls_pvt.h"
#include "script/tmsref.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Unwrap(path, width, height): the texture-coordinate layout as an image.
bool Unwrap(MeshCall& m, TmsRef** out) {
  TmsRef* p = m.c.At(0);
  if (!m.c.Is("Unwrap", 3) || !p || p->Kind() != kTmsString || !m.c.Number(1) || !m.c.Number(2)) return false;
  const int w = m.c.Int(1), h = m.c.Int(2);
  if (w < 1 || h < 1 || w > 32768 || h > 32768) {
    // As an object's Unwrap: refused before any memory is taken; the
    // picture itself stops at kWeightMapMaxSide.
    m.Error("Unwrap sizes must be 1 to 32768");
    *out = m.Num(0);
    return true;
  }
  Str path;
  p->ToStr(path);
  *out = m.Num(WriteWeightMap(m.s, m.mesh, path.Text(), w, h));
  return true;
}

bool Files(MeshCall& m, TmsRef** out) {
  const char* n = m.c.name;
  TmsRef* p = m.c.n == 1 ? m.c.At(0) : nullptr;
  if (!p || p->Kind() != kTmsString) return false;
  Str path;
  p->ToStr(path);
  int row = m.mesh;
  int r = 0;
  if (Is(n, "ReadMesh")) r = ImportMeshFile(m.s, path.Text(), &row, 0);
  else if (Is(n, "ReadOBJ")) r = ImportMeshFileOfKind(m.s, path.Text(), ".obj", &row, 0);
  else if (Is(n, "ReadQBM")) r = ImportMeshFileOfKind(m.s, path.Text(), ".qbm", &row, 0);
  else if (Is(n, "ReadLidar")) r = ImportMeshFileOfKind(m.s, path.Text(), ".xyz", &row, 0);
  else if (Is(n, "WriteQBM")) r = WriteQbmFile(m.s, &row, path.Text());
  else if (Is(n, "VerifyQBM")) r = VerifyQbmFile(m.s, &row, path.Text());
  else return false;
  *out = m.Num(r);
  return true;
}

// Every vertex's texture coordinate from its projection through the
// object's camera at the frame; 360-degree shots by azimuth and elevation.
void ApplyCameraMap(QilI* s, int mesh, int object, int frame) {
  auto map = std::make_unique<Map3DUV>(s);
  ObjRef c{object};
  map->Setup(nullptr, frame, &c);
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  for (int i = 0; i < n; ++i) {
    const Vector p = GetMeshVertexWorldPos(s, mesh, i, frame);
    const double w[3] = {p.x, p.y, p.z};
    Point uv{0, 0};
    if (map->Is360VR()) {
      double d[3];
      map->ToCamera(w, d);
      const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double e = len > 0 ? std::asin(std::clamp(-d[0] / len, -1.0, 1.0)) : 0, a = std::atan2(d[1], -d[2]);
      uv = {(a + M_PI) / (2 * M_PI), 0.5 + e / M_PI};
    } else {
      double xy[2] = {0, 0};
      map->WorldToNormalized(w, xy);
      uv = {xy[0] * 0.5 + 0.5, xy[1] * -0.5 + 0.5};
    }
    s->Set(DT_POINT, &uv, sizeof uv, A_MESH, mesh, MeshF::TexCoords, i);
  }
  UpdateMeshTexCoordBounds(s, mesh);
}

bool Textures(MeshCall& m, TmsRef** out) {
  QilI* s = m.s;
  if (m.c.Is("ApplyCameraMap", 1)) {
    TmsRef* o = m.c.At(0);
    if (!o || o->Kind() != kTmsObject || std::strcmp(o->TypeName(), "QilObj") != 0) return false;
    const int obj = static_cast<QilItemThing*>(o)->row, cam = QilCameraRow(m.interp, obj);
    if (cam >= 0) ApplyCameraMap(s, m.mesh, cam, m.frame < 0 ? 0 : m.frame);
    return true;
  }
  if (Is(m.c.name, "ClearIllumination")) {  // any arguments
    ClearMeshIllumination(s, m.mesh);
    return true;
  }
  if (m.c.n != 0) return false;
  const char* n = m.c.name;
  if (Is(n, "ClearTexture")) {
    s->Set(DT_TEXTURE, nullptr, 0, A_MESH, m.mesh, MeshF::TexImage);
    s->Set(DT_TEXTURE, nullptr, 0, A_MESH, m.mesh, MeshF::TexCompact);
    s->Set(DT_TEXALPHA, nullptr, 0, A_MESH, m.mesh, MeshF::TexAlpha);
    return true;
  }
  int r = 0;
  if (Is(n, "txReadTextureFromFile")) r = ReadTextureFromFile(s, m.mesh, 0);
  else if (Is(n, "txUpdateAlpha")) r = UpdateMeshAlpha(s, m.mesh);
  else if (Is(n, "txSaveTextureToFile")) r = SaveTextureToFile(s, m.mesh);
  else if (Is(n, "txComputeTexture")) {
    int row = m.mesh;
    r = ComputeTextures(s, &row, nullptr, nullptr);  // on this thread, to the end
  }
  else return false;
  *out = m.Num(r);
  return true;
}

// ShadowMapFrom(light, size, colour): the shadows the light casts onto this
// mesh at the script's frame, as its texture.
bool ShadowMap(MeshCall& m) {
  TmsRef* light = m.c.At(0);
  if (!m.c.Is("ShadowMapFrom", 3) || !light || light->Kind() != kTmsObject ||
      std::strcmp(light->TypeName(), "QilLite") != 0 || !m.c.Number(1) || !m.c.Number(2))
    return false;
  const int row = static_cast<QilItemThing*>(light)->row;
  if (!m.interp->CheckRow(A_LIGHT, row, m.at)) return true;
  if (!CreateShadowTexture(m.s, row, m.mesh, m.frame, m.c.Int(1), static_cast<uint32_t>(m.c.Int(2))))
    m.Error("Couldn't create the shadow map");
  return true;
}

}  // namespace

bool MeshFileCalls(MeshCall& m, TmsRef** out) {
  return Files(m, out) || Unwrap(m, out) || Textures(m, out) || ShadowMap(m);
}
