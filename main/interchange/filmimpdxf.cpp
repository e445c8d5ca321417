// DXF files through the FBX import: their meshes are read by the program's
// DXF reader, in the file's own axes and units times option "s".
#include <cstdio>
#include <string>

#include "interchange/fbxtree.h"
#include "interchange/filmimp_pvt.h"
#include "mesh/data/meshgeom.h"
#include "mesh/dxfread.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/qili.h"

namespace {

// What the file begins with: enough for the DXF signatures.
std::string FileHead(const char* path) {
  std::string head;
  if (FILE* f = std::fopen(path, "rbe")) {
    char buffer[256];
    head.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
    std::fclose(f);
  }
  return head;
}

void ScaleVertices(QilI* s, int row, double k) {
  const int n = s->GetSafeCount(A_MESH, row, MeshF::Vertices);
  for (int i = 0; i < n; ++i) {
    Vector p;
    s->Get(DT_VECTOR, &p, sizeof p, A_MESH, row, MeshF::Vertices, i);
    p = Vector{p.x * k, p.y * k, p.z * k};
    s->Set(DT_VECTOR, &p, sizeof p, A_MESH, row, MeshF::Vertices, i);
  }
  UpdateMeshBoundingBox(s, row);
}

}  // namespace

bool IsFbxImportDxf(const char* path) {
  Str ext;
  PathExtension(path, &ext);
  return ext.CompareNoCase(".dxf") == 0 || LooksLikeDxf(FileHead(path));
}

int ReadFbxDxf(FbxImportContext* ctx) {
  // A DXF file holds meshes only.
  if (!(ctx->options.what & 4)) return 1;
  const char* path = ctx->path.Text();
  if (FileHead(path).compare(0, 18, "AutoCAD Binary DXF") == 0) {
    ctx->failure = "binary DXF files cannot be read, only text ones";
    ctx->Log("*** '%s' cannot be read: %s\n", path, ctx->failure.Text());
    return 0;
  }
  int row = ctx->options.singleMesh ? ctx->options.targetMesh : -1;
  if (!ReadDXF(ctx->scene, path, &row)) {
    ctx->failure = "the file cannot be opened";
    ctx->Log("*** '%s' cannot be read: %s\n", path, ctx->failure.Text());
    return 0;
  }
  ++ctx->meshesRead;
  if (ctx->options.singleMesh) ctx->options.targetMesh = row;
  if (ctx->options.scale != 1) ScaleVertices(ctx->scene, row, ctx->options.scale);
  Str name;
  ctx->scene->GetString(&name, A_MESH, row, MeshF::Name);
  ctx->Log("Reading mesh %s\n", name.Text());
  return 1;
}
