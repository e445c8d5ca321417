// The mesh's file, texture and illumination members. Readers read into this
// mesh; a read that fails leaves its geometry as it was. Results are the
// operations' own numbers.
#include <cstring>

#include "mesh/meshrow.h"
#include "mesh/texstore.h"
#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/meshimport.h"
#include "scene/qbmfile.h"
#include "scene/qili.h"
#include "script/meshcalls_pvt.h"
#include "script/tmsref.h"
#include "script/tamsel.h"

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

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

bool Textures(MeshCall& m, TmsRef** out) {
  QilI* s = m.s;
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
  else return false;
  *out = m.Num(r);
  return true;
}

}  // namespace

bool MeshFileCalls(MeshCall& m, TmsRef** out) { return Files(m, out) || Textures(m, out); }
