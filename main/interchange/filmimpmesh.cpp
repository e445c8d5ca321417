// The FBX import's meshes: control points, normals and texture coordinates
// by their layer modes, polygons cut into triangles with their edge flags,
// split vertices where a control point carries more than one normal or
// texture coordinate, materials and textures. Every index from the file is
// checked before it is used.
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "interchange/filmimp_pvt.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshimportrow.h"
#include "mesh/data/meshrow.h"
#include "mesh/meshnormals.h"
#include "mesh/texstore.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

// Vertex codes above this are taken for "unresolved", so no mesh may have
// as many control points.
constexpr int kMaxControlPoints = kFbxUnresolved;

// The layer mode (1 to 6, 0 unsupported) of a layer element.
int LayerMode(const FbxLayerElement* e, int valueCount) {
  // A layer with no direct values counts as unsupported, so ChooseLayer goes on to the next one.
  if (!e || valueCount <= 0) return 0;
  int base;
  switch (e->GetMappingMode()) {
    case FbxLayerElement::eByControlPoint: base = 1; break;
    case FbxLayerElement::eByPolygon: base = 2; break;
    case FbxLayerElement::eByPolygonVertex: base = 3; break;
    default: return 0;
  }
  // Indexed modes are the direct ones plus 3. By polygon vertex gives 3 when direct and 3 + 3 = 6
  // when the values go through an index array.
  switch (e->GetReferenceMode()) {
    case FbxLayerElement::eDirect: return base;
    case FbxLayerElement::eIndex:
    case FbxLayerElement::eIndexToDirect: return base + 3;
    default: return 0;
  }
}

// The value index of a corner by the mode; -1 for none, -2 when the file's
// index is out of range.
int LayerIndex(int mode, const std::vector<int>& index, int count, int c, int p, int v) {
  // The answer -1 is legal and matches a fresh base vertex. Only -2 makes ResolveFbxVertex reject
  // the corner, so the two must stay distinct.
  if (mode == 0) return -1;
  int n;
  if (mode <= 3) {
    n = mode == 1 ? c : mode == 2 ? p : v;
  } else {
    const int at = mode == 4 ? c : mode == 5 ? p : v;
    if (at < 0 || at >= static_cast<int>(index.size())) return -2;
    // This number comes from the file and may be negative or too large; the range test below
    // covers it as well as the direct modes.
    n = index[at];
  }
  return n >= 0 && n < count ? n : -2;
}

template <class T>
T* At(ListHdr* list, int i) {
  return ListElemAt<T>(list, i);
}

// Multiplies the row vector by the 3x3 part only, so the input (0, 1, 0) gives m[3], m[4], m[5].
// The translation in m[9] to m[11] is left out, which lets points and normals share this function.
void RotateFromFbx(const Transform& t, const double in[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = in[0] * t.m[k] + in[1] * t.m[3 + k] + in[2] * t.m[6 + k];
}

bool IsReadableFile(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The texture file's load: regular files only, so a name from the file
// cannot make the reader open a device or a pipe.
bool LoadTexture(QilI* s, int row, const char* file) {
  // The name is stored first because the reader is given only the row, not the path. A failed load
  // therefore leaves the tried name in the field.
  s->SetString(file, A_MESH, row, MeshF::TextureFile);
  return IsReadableFile(file) && ReadTextureFromFile(s, row, 0);
}

// When several file textures are connected to the property, the last one in its source list wins.
// Null means that the property is absent or has no file texture.
FbxFileTexture* LastFileTexture(FbxSurfaceMaterial* m, const char* property) {
  FbxProperty p = m->FindProperty(property);
  if (!p.IsValid()) return nullptr;
  FbxFileTexture* found = nullptr;
  for (FbxObject* o : m->props[p.index].sources)
    if (FbxFileTexture* t = dynamic_cast<FbxFileTexture*>(o)) found = t;
  return found;
}

// Only material 0 is used. A texture takes precedence over the flat colour: the colour is written
// only when neither DiffuseColor nor EmissiveColor has a file texture. A texture is tried first
// under its full name, then relative to the folder of the FBX file.
void ReadMaterial(FbxImportContext* ctx, FbxNode* node, int row) {
  QilI* s = ctx->scene;
  const int count = node->GetMaterialCount();
  if (count > 1) ctx->Log("%s: %d additional materials ignored\n", node->GetName(), count - 1);
  FbxSurfaceMaterial* m = node->GetMaterial(0);
  if (!m) return;
  const bool surface = dynamic_cast<FbxSurfacePhong*>(m) || dynamic_cast<FbxSurfaceLambert*>(m);
  int color = 0;
  if (surface) {
    FbxProperty d = m->FindProperty("Diffuse");
    if (!d.IsValid()) d = m->FindProperty("DiffuseColor");
    const FbxDouble3 c = d.GetDouble3();
    // Packs red into the lowest byte, then green, then blue. The colour (1, 0.5, 0) becomes 255,
    // 128 and 0, which is 255 + 128 * 256 = 33023. Values outside 0 to 1 are clamped first, so no
    // channel spills into its neighbour.
    for (int k = 0; k < 3; ++k) {
      const double v = std::rint(std::min(255.0, std::max(0.0, c[k] * 255)));
      color |= (std::isfinite(v) ? static_cast<int>(v) : 0) << (8 * k);
    }
  }
  bool lit = true;
  FbxFileTexture* tex = LastFileTexture(m, "DiffuseColor");
  // A texture found only on the emissive channel is shown unlit; one on the diffuse channel is
  // lit.
  if (!tex) {
    tex = LastFileTexture(m, "EmissiveColor");
    lit = false;
  }
  if (!tex) {
    if (surface) s->SetInt(color, A_MESH, row, MeshF::Color);
    return;
  }
  s->SetInt(lit ? 1 : 0, A_MESH, row, MeshF::TexIsLit);
  const std::string file = tex->GetFileName();
  if (LoadTexture(s, row, file.c_str())) {
    if (ctx->Detail()) ctx->Log("%s: Read texture file %s successfully\n", node->GetName(), file.c_str());
    return;
  }
  Str drive, folder, name, ext, beside;
  ctx->path.SplitPath(&drive, &folder, &name, &ext);
  const Str relative(tex->GetRelativeFileName());
  beside.MakePathStrs(&drive, &folder, &relative, nullptr);
  if (LoadTexture(s, row, beside.Text())) {
    if (ctx->Detail()) ctx->Log("%s: Read texture file %s successfully\n", node->GetName(), beside.Text());
    return;
  }
  // The second attempt has overwritten the field with its own path, so the name given by the file
  // is put back.
  s->SetString(file.c_str(), A_MESH, row, MeshF::TextureFile);
  ctx->Log("%s: Could not read texture from file %s or %s\n", node->GetName(), file.c_str(),
           beside.Text());
}

// The first usable layer of normals or texture coordinates; its mode (0
// none) and values' count; the index array is copied for modes 4 to 6.
template <class Element>
int ChooseLayer(FbxImportContext* ctx, FbxNode* node, int layers, Element* (FbxMesh::*get)(int) const,
                bool normals, Element** chosen) {
  FbxMesh* mesh = node->GetMesh();
  *chosen = nullptr;
  for (int l = 0; l < layers; ++l) {
    Element* e = (mesh->*get)(l);
    // The mode is taken from the number of direct values, so an empty layer is passed over like
    // one with an unknown mapping.
    const int mode = LayerMode(e, e ? e->direct.GetCount() : 0);
    if (mode == 0) {
      if (ctx->Detail())
        ctx->Log(normals ? "\t%s Layer %d: Unknown normal mapping mode, unsupported.\n"
                         : "\t%s Layer %d: Unknown UV mapping mode, unsupported.\n",
                 node->GetName(), l + 1);
      continue;
    }
    // Dropping ends the search: later layers are not tried and *chosen stays null. ReadFbxMesh
    // then stores no normals and may compute smooth ones instead, if the preference asks for it.
    if (normals && (mode == 2 || mode == 3) && !ctx->options.keepFaceNormals) {
      if (ctx->Detail()) ctx->Log("%s: Dropping face normals\n", node->GetName());
      return 0;
    }
    if (ctx->Detail())
      ctx->Log(normals ? "%s: Reading normals from layer %d of %d\n" : "%s: Reading UVs from layer %d of %d\n",
               node->GetName(), l + 1, layers);
    *chosen = e;
    return mode;
  }
  if (ctx->Detail()) ctx->Log(normals ? "%s: No usable normal layer\n" : "%s: No usable UV layer\n", node->GetName());
  return 0;
}

}  // namespace

// Gives equal (control point, normal, texture coordinate) triples the same code. The first triple
// seen for a control point claims its base record, and further ones get split records. If control
// point 5 is met with (0, 0), then (0, 1), then (0, 1) again, and no split exists yet, the answers
// are 5, ~0 = -1 and -1.
int32_t ResolveFbxVertex(FbxImportContext* ctx, int c, int p, int v) {
  if (c < 0 || c >= ctx->controlPointCount) return kFbxUnresolved;
  const int n = LayerIndex(ctx->normalMode, ctx->normalIndex, ctx->normalCount, c, p, v);
  const int t = LayerIndex(ctx->texMode, ctx->texIndex, ctx->texCount, c, p, v);
  if (n == -2 || t == -2) return kFbxUnresolved;
  FbxVertexRec& b = ctx->bases[c];
  if (b.normal == n && b.texCoord == t) return c;
  // Both fields at -1 mean that no corner has claimed this base yet. Without normals and texture
  // coordinates the test above already matches, so such a mesh never splits.
  if (b.normal == -1 && b.texCoord == -1) {
    b.normal = n;
    b.texCoord = t;
    return c;
  }
  // Only the splits of this one control point are searched, so the cost grows with its own
  // variants and not with the mesh.
  for (int e = b.next; e >= 0; e = ctx->splits.At(e).next)
    if (ctx->splits.At(e).normal == n && ctx->splits.At(e).texCoord == t) return ~e;
  // The new record takes over the old chain head before the base is pointed at it. The reference b
  // stays valid, since appending touches splits and not bases.
  const int e = ctx->splits.Append(FbxVertexRec{c, n, t, b.next});
  b.next = e;
  return ~e;
}

// Works in two passes. The first resolves every polygon corner, which creates the split records
// and collects the triangles; only then is the final vertex count known. The second builds lists
// of that size and puts them into the row. On an early return *result stays -1 and no row has been
// made or changed by this call.
void ReadFbxMesh(int* result, FbxImportContext* ctx, FbxNode* node) {
  QilI* s = ctx->scene;
  FbxMesh* mesh = node->GetMesh();
  *result = -1;
  if (ctx->Detail()) ctx->Log("Reading mesh %s\n", node->GetName());
  const int P = mesh->GetControlPointsCount();
  if (P >= kMaxControlPoints) {
    ctx->Log("*** %s has %d control points, too many to read\n", node->GetName(), P);
    ++ctx->errorCount;
    return;
  }
  int row;
  if (!ctx->options.singleMesh) {
    row = CreateMesh(s);
  } else {
    // The single-mesh import accepts one mesh only. A second one is counted as an error before the
    // target row is touched, so the first mesh stays as read.
    if (ctx->meshesRead > 0) {
      ctx->Log("*** More than one mesh in file\n");
      ++ctx->errorCount;
      return;
    }
    const int target = ctx->options.targetMesh;
    row = PrepareImportRow(s, ctx->path.Text(), target >= 0 ? &target : nullptr, ImportRowKind{});
    // Kept in the options so that the row is still known after the walk, also when it was newly
    // made.
    ctx->options.targetMesh = row;
  }
  ++ctx->meshesRead;
  s->SetString(node->GetName(), A_MESH, row, MeshF::Name);
  // The table is indexed by mesh row; rows that this import did not fill hold null.
  if (static_cast<int>(ctx->meshNodes.size()) <= row) ctx->meshNodes.resize(row + 1, nullptr);
  ctx->meshNodes[row] = node;

  Transform place;
  double fbxScale[3];
  // The mesh is placed by its pose at the first frame alone. Passing fbxScale also keeps the scale
  // from being logged and counted as ignored, because it is used below.
  ConvertFbxTransform(ctx, node->EvaluateGlobalTransform(FbxImportTime(ctx, ctx->first)), false,
                      &place, fbxScale);
  if (!ctx->options.singleMesh) SetMeshLocalTransform(s, row, place);
  const double k = ctx->options.scale;
  double vertexScale[3] = {k, k, k};
  // The node's scale goes either into the points or into the mesh's scale field, never both, while
  // option "s" always goes into the points. With "s" at 2 and a node scale of (1, 2, 3), baking
  // multiplies the points by (2, 4, 6). Otherwise they are multiplied by 2 and the field gets (1,
  // 3, 2), with Y and Z exchanged for the scene's axes.
  if (ctx->options.bakeScale) {
    for (int a = 0; a < 3; ++a) vertexScale[a] = fbxScale[a] * k;
  } else {
    const double sceneOrder[3] = {fbxScale[0], fbxScale[2], fbxScale[1]};
    SetMeshScale(s, row, sceneOrder);
  }

  if (ctx->Detail()) ctx->Log("Has %d control points\n", P);
  if (P == 0) ctx->Log("*** No control point array\n");
  ctx->controlPointCount = P;
  // The -1 values mark each base as unclaimed and its split chain as empty, which ResolveFbxVertex
  // relies on.
  ctx->bases.assign(P, FbxVertexRec{0, -1, -1, -1});
  for (int c = 0; c < P; ++c) ctx->bases[c].controlPoint = c;
  ctx->splits.Clear();

  if (ctx->Detail()) ctx->Log("%s: Number of normal layers %d\n", node->GetName(), mesh->GetElementNormalCount());
  FbxLayerElementNormal* normals = nullptr;
  ctx->normalMode = ChooseLayer(ctx, node, mesh->GetElementNormalCount(), &FbxMesh::GetElementNormal, true, &normals);
  ctx->normalCount = normals ? normals->direct.GetCount() : 0;
  // Modes 1 to 3 need no index array, and the empty vector also removes the one left by the
  // previous mesh.
  ctx->normalIndex = normals && ctx->normalMode >= 4 ? normals->index.items : std::vector<int>();
  if (ctx->Detail()) ctx->Log("Number of UV layers %d\n", mesh->GetElementUVCount());
  FbxLayerElementUV* uvs = nullptr;
  ctx->texMode = ChooseLayer(ctx, node, mesh->GetElementUVCount(), &FbxMesh::GetElementUV, false, &uvs);
  ctx->texCount = uvs ? uvs->direct.GetCount() : 0;
  ctx->texIndex = uvs && ctx->texMode >= 4 ? uvs->index.items : std::vector<int>();

  ChunkTab<FbxFaceRec> faces;
  // pv is the running number of the polygon's first corner over the whole mesh, as the
  // by-polygon-vertex modes count them.
  int quads = 0, triangles = 0, complex = 0, pv = 0;
  std::vector<int32_t> codes;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    const int n = mesh->GetPolygonSize(p);
    codes.resize(n > 0 ? n : 0);
    for (int c = 0; c < n; ++c) codes[c] = ResolveFbxVertex(ctx, mesh->GetPolygonVertex(p, c), p, pv + c);
    // Advanced before the size test: polygons with fewer than three corners make no face but still
    // use up corner numbers, and skipping them would shift the values of all later corners.
    pv += n;
    if (n < 3) continue;
    // Drops only the triangle with an unresolved corner; the polygon's other triangles are kept.
    auto Triangle = [&](int a, int b, int c, int flags) {
      if (codes[a] == kFbxUnresolved || codes[b] == kFbxUnresolved || codes[c] == kFbxUnresolved) {
        ctx->Log("Bad face[%d] vertex %d %d %d\n", p, codes[a], codes[b], codes[c]);
        return;
      }
      faces.Append(FbxFaceRec{flags, {codes[a], codes[b], codes[c]}});
    };
    // The flag bits mark which triangle sides are real polygon edges: 1 for a-b, 2 for b-c, 4 for
    // c-a. A quad's two halves get 3 and 6, leaving the shared diagonal 0-2 unmarked.
    if (n == 3) {
      Triangle(0, 1, 2, 7);
      ++triangles;
    } else if (n == 4) {
      Triangle(0, 1, 2, 3);
      Triangle(0, 2, 3, 6);
      ++quads;
    } else {
      Triangle(0, 1, 2, 3);
      // A fan around corner 0, where inner triangles own just their outer side. A pentagon gives
      // (0, 1, 2) with 3, (0, 2, 3) with 2 and (0, 3, 4) with 6.
      for (int c = 2; c <= n - 3; ++c) Triangle(0, c, c + 1, 2);
      Triangle(0, n - 2, n - 1, 6);
      ++complex;
    }
  }
  ctx->Log("%s: %d vertices, %d quads, %d triangles, %d complex : %d faces\n", node->GetName(), P,
           quads, triangles, complex, faces.Count());

  // The lists, each built whole and put once.
  const int V = P + ctx->splits.Count();
  const Vector zero{0, 0, 0};
  const Point origin{0, 0};
  const int32_t none = -1;
  const bool hasNormals = normals != nullptr, hasTex = uvs != nullptr;
  ListHdr* vertices = FilledList(DT_VECTOR, zero, V);
  ListHdr* sourceVertices = FilledList(DT_INT, none, V);
  ListHdr* normalList = hasNormals ? FilledList(DT_VECTOR, zero, V) : nullptr;
  ListHdr* sourceNormals = hasNormals ? FilledList(DT_INT, none, V) : nullptr;
  ListHdr* texList = hasTex ? FilledList(DT_POINT, origin, V) : nullptr;
  ListHdr* sourceTex = hasTex ? FilledList(DT_INT, none, V) : nullptr;
  const FbxVector4* points = mesh->GetControlPoints();
  for (int i = 0; i < V; ++i) {
    // Base vertices come first under their control point numbers, and the splits follow from P on.
    // The face conversion below depends on this layout.
    const FbxVertexRec& r = i < P ? ctx->bases[i] : ctx->splits.At(i - P);
    // The scale is applied in the file's axes, before the rotation into the scene's, because
    // vertexScale is in the file's axis order.
    const FbxVector4& q = points[r.controlPoint];
    const double scaled[3] = {q[0] * vertexScale[0], q[1] * vertexScale[1], q[2] * vertexScale[2]};
    double out[3];
    RotateFromFbx(ctx->fromFbx, scaled, out);
    *At<Vector>(vertices, i) = Vector{out[0], out[1], out[2]};
    *At<int32_t>(sourceVertices, i) = r.controlPoint;
    if (hasNormals) {
      // A base that no corner claimed keeps the filler values: a zero normal and the source number
      // -1.
      if (r.normal >= 0) {
        const FbxVector4& nv = normals->direct.GetAt(r.normal);
        const double in[3] = {nv[0], nv[1], nv[2]};
        RotateFromFbx(ctx->fromFbx, in, out);
        *At<Vector>(normalList, i) = Vector{out[0], out[1], out[2]};
      }
      *At<int32_t>(sourceNormals, i) = r.normal;
    }
    if (hasTex) {
      if (r.texCoord >= 0) {
        const FbxVector2& t = uvs->direct.GetAt(r.texCoord);
        *At<Point>(texList, i) = Point{t[0], t[1]};
      }
      *At<int32_t>(sourceTex, i) = r.texCoord;
    }
  }
  const Face noFace{0, {-1, -1, -1}};
  ListHdr* faceList = FilledList(DT_FACE, noFace, faces.Count());
  for (int i = 0; i < faces.Count(); ++i) {
    const FbxFaceRec& f = faces.At(i);
    Face out{f.flags, {}};
    // Turns split codes into list positions. With P = 8, code -1 is split 0 and becomes vertex 8,
    // and code -3 becomes vertex 10.
    for (int c = 0; c < 3; ++c) out.v[c] = f.v[c] >= 0 ? f.v[c] : P + ~f.v[c];
    *At<Face>(faceList, i) = out;
  }
  s->PutNode(vertices, A_MESH, row, MeshF::Vertices);
  if (hasNormals) s->PutNode(normalList, A_MESH, row, MeshF::Normals);
  if (hasTex) s->PutNode(texList, A_MESH, row, MeshF::TexCoords);
  s->PutNode(sourceVertices, A_MESH, row, MeshF::SourceVertices);
  if (hasNormals) s->PutNode(sourceNormals, A_MESH, row, MeshF::SourceNormals);
  if (hasTex) s->PutNode(sourceTex, A_MESH, row, MeshF::SourceTexCoords);
  s->PutNode(faceList, A_MESH, row, MeshF::Faces);
  // These calls get only the row, so they come after the lists have been put.
  UpdateMeshBoundingBox(s, row);
  UpdateMeshTexCoordBounds(s, row);
  if (!hasNormals && PrefInt(kPrefEnsureNormals)) CreateSmoothNormals(s, row);

  // Bit 2 is casting and bit 1 is receiving, so a mesh that does both gets 3. Without the option
  // the field is 0 whatever the file says.
  const int shadow = ctx->options.shadows ? 2 * (mesh->FindProperty("Casts Shadows").GetBool() ? 1 : 0) +
                                                (mesh->FindProperty("Receive Shadows").GetBool() ? 1 : 0)
                                          : 0;
  s->SetInt(shadow, A_MESH, row, MeshF::Shadow);
  s->SetInt(node->GetVisibility() ? 1 : 0, A_MESH, row, MeshF::Show);
  s->SetInt(ctx->options.backFace, A_MESH, row, MeshF::BackFace);
  SetMeshImportFile(s, row, ctx->path.Text(), nullptr);
  ReadMaterial(ctx, node, row);
  // From here on ResolveFbxVertex has no records to work with until the next mesh fills them.
  ctx->bases.clear();
  ctx->splits.Clear();
  *result = row;
}
