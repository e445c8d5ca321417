// Meshes of the scene as FBX nodes: control points, polygons, normals, the
// UV sets of the diffuse, emissive and transparency textures, the material
// with its textures, the translation of far meshes, and a vertex cache
// when the mesh changes shape over the shot.
#include <cmath>
#include <vector>

#include "core/base/assert.h"
#include "geoh/meshmaps.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "mesh/meshedges.h"
#include "mesh/data/gmcache.h"
#include "mesh/texstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// A missing field, or one of another type, counts as an empty list, so callers can test the count
// alone.
int ListCount(QilI* s, int mesh, int field) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_LIS ? s->GetSafeCount(A_MESH, mesh, field) : 0;
}

// The mesh's faces: as stored, or with triangles paired into quads.
std::vector<Face> MeshFaces(QilI* s, int mesh, bool quads) {
  std::vector<Face> faces;
  if (quads) {
    GetMeshFacesWithQuads(s, mesh, &faces);
    return faces;
  }
  const int n = ListCount(s, mesh, MeshF::Faces);
  const Face* f =
      n > 0 ? static_cast<const Face*>(s->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0))
            : nullptr;
  // The records are copied with their flags, so a stored face whose flags are negative is still
  // read as a quad by Corners.
  if (f) faces.assign(f, f + n);
  return faces;
}

// The polygon's corners: words 1 to 3, then the quad's fourth vertex.
int Corners(const Face& f, int out[4]) {
  out[0] = f.v[0];
  out[1] = f.v[1];
  out[2] = f.v[2];
  // Negative flags hold the complement of the fourth vertex: -8 is ~7, so the corner is 7, and
  // vertex 0 is stored as -1. Otherwise the face is a triangle and out[3] is left unset.
  if (f.flags >= 0) return 3;
  out[3] = ~f.flags;
  return 4;
}

// A vector of length zero is left as it is, which keeps a division by zero out of the normals of
// degenerate faces.
void Normalize(double v[3]) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0)
    for (int k = 0; k < 3; ++k) v[k] /= n;
}

// `uvSet` must be the exact name of a UV element on the mesh, since the texture finds its
// coordinates by that name.
void SetUpMeshTexture(FbxFileTexture* t, const Str& file, const std::string& uvSet) {
  SetUpFbxFileTexture(t);
  t->SetFileName(file.Text());
  t->UVSet.Set(uvSet.c_str());
}

// Keys "Lcl Translation" of a far mesh with its host's position at each
// frame the host has a pose.
void AnimateFarMesh(FbxExportContext* ctx, int mesh, FbxNode* node, const double* base) {
  QilI* s = ctx->scene;
  const int host = FbxRowInt(s, A_MESH, mesh, MeshF::Parent, -1);
  // The curve node has to exist before the three component curves are requested.
  node->LclTranslation.GetCurveNode(ctx->layer, true);
  static const int kRotationOrderValue[4] = {4, 0, 5, 3};
  node->RotationOrder.Set(kRotationOrderValue[ctx->RotOrder()]);
  FbxAnimCurve* curves[3] = {node->LclTranslation.GetCurve(ctx->layer, "X", true),
                             node->LclTranslation.GetCurve(ctx->layer, "Y", true),
                             node->LclTranslation.GetCurve(ctx->layer, "Z", true)};
  for (FbxAnimCurve* c : curves) c->KeyModifyBegin();
  for (int f = ctx->firstFrame; f <= ctx->lastFrame; ++f) {
    OldTransformKey key{};
    // A frame without a pose gets no key, so the curve interpolates across it. A mesh without a
    // host gets no keys at all.
    if (host < 0 || !s->GetObjPose(ObjRef{host}, f, &key, kPathSolvedElseSeed)) continue;
    double p[3];
    XformApplyRot(p, &key.xform.m[9], &ctx->toFile);
    // `base` is the mesh's own placement before scaling, so the sum is scaled once: a host at 5, a
    // base of 2 and a scaling of 10 give a key of 70, if toFile does not turn the axis.
    for (int k = 0; k < 3; ++k) AddFbxKey(curves[k], ctx->TimeOf(f), (p[k] + base[k]) * ctx->options.scaling);
  }
  for (FbxAnimCurve* c : curves) c->KeyModifyEnd();
}

// The exported numbering of control points, normals and texture
// coordinates: per kind the mesh element each exported index comes from
// and back; no correspondence of a kind numbers it as the vertices.
struct Numbering {
  // `to` is indexed by mesh element and gives the exported index; `from` is indexed by exported
  // index and gives the mesh element, or -1. `count` is the length of `from`. Only pointers are
  // kept, so the arrays must outlive this struct.
  const int32_t* to[kMapKinds] = {};
  const int32_t* from[kMapKinds] = {};
  int count[kMapKinds] = {};
  bool Has(int kind) const { return to[kind] != nullptr; }
  // The two kinds differ when normals or texture coordinates borrow the vertices' numbering.
  void Take(int kind, const MeshNumberMaps& maps, int fromKind) {
    to[kind] = maps.to[fromKind];
    from[kind] = maps.from[fromKind];
    count[kind] = maps.fromCount[fromKind];
  }
};

// The imported file's numbering when asked for and known (a missing normal
// or texture numbering taken from the vertices' when they number alike,
// else from the unique one); else the unique numbering when asked for and
// it merges anything; else none.
Numbering ChooseNumbering(QilI* s, int mesh, const FbxExportOptions& o, int vertexCount, bool normals,
                          bool texCoords) {
  Numbering out;
  MeshNumberMaps original, unique;
  // The imported numbering wins over the unique one, but only if it covers the vertices; without
  // that the code falls through to the unique numbering.
  if (o.useOriginals && GetMeshOriginalMaps(s, mesh, &original, 0) > 0 && original.to[kMapVertex]) {
    out.Take(kMapVertex, original, kMapVertex);
    const bool alike = original.fromCount[kMapVertex] == vertexCount;
    bool haveUnique = false;
    for (int kind : {kMapNormal, kMapTexture}) {
      // A kind the mesh has no data for stays without a numbering.
      if (!(kind == kMapNormal ? normals : texCoords)) continue;
      if (original.to[kind]) {
        out.Take(kind, original, kind);
      } else if (alike) {
        out.Take(kind, original, kMapVertex);
      } else {
        // The unique maps are fetched only when a kind needs them. If they lack it too, the kind
        // stays unnumbered and is written by control point.
        if (!haveUnique) haveUnique = GetMeshUniqueMaps(s, mesh, &unique, 0) > 0;
        if (haveUnique && unique.to[kind]) out.Take(kind, unique, kind);
      }
    }
    return out;
  }
  // Equal counts mean nothing was merged, and the mesh then keeps its own order. A box of 24
  // vertices at 8 places has a unique count of 8, so the numbering is used.
  if (o.makeVertUniq && GetMeshUniqueMaps(s, mesh, &unique, 0) > 0 && unique.to[kMapVertex] &&
      unique.fromCount[kMapVertex] != vertexCount) {
    out.Take(kMapVertex, unique, kMapVertex);
    if (normals && unique.to[kMapNormal]) out.Take(kMapNormal, unique, kMapNormal);
    if (texCoords && unique.to[kMapTexture]) out.Take(kMapTexture, unique, kMapTexture);
  }
  return out;
}

}  // namespace

FbxControlPoints ExportedControlPoints(FbxExportContext* ctx, int mesh, int vertexCount) {
  // Normals and texture coordinates are passed as absent because they do not affect the vertex
  // numbering. The result therefore matches the control points ExportFbxMesh writes for the same
  // mesh and options.
  const Numbering n = ChooseNumbering(ctx->scene, mesh, ctx->options, vertexCount, false, false);
  if (!n.Has(kMapVertex)) return FbxControlPoints{vertexCount, nullptr};
  return FbxControlPoints{n.count[kMapVertex], n.from[kMapVertex]};
}

void FbxFlipTexCoord(int txFlip, double a, double b, double* u, double* v) {
  static const int kBits[8] = {0, 6, 3, 5, 1, 4, 2, 7};
  // A setting of 1 picks bits 6, a swap and a turned V: (0.2, 0.7) becomes (0.7, 0.8).
  const int bits = txFlip >= 0 && txFlip <= 7 ? kBits[txFlip] : txFlip;
  *u = bits & 4 ? b : a;
  *v = bits & 4 ? a : b;
  // The turns act on the output after the swap, so bit 1 affects whatever ended up in U, not the
  // original `a`.
  if (bits & 1) *u = 1 - *u;
  if (bits & 2) *v = 1 - *v;
}

// Builds the geometry first, then the material and its textures, then the cache, because each
// stage reads what the one before left on the node. A negative `camera` means no anamorphic
// adjustment.
void ExportFbxMesh(FbxExportContext* ctx, int mesh, FbxNode* parent, int camera) {
  QilI* s = ctx->scene;
  const FbxExportOptions& o = ctx->options;
  if (!FbxRowInt(s, A_MESH, mesh, MeshF::IsExported, 1)) return;
  const int normalCount = ListCount(s, mesh, MeshF::Normals);
  const int texCount = ListCount(s, mesh, MeshF::TexCoords);
  const int vertexCount = ListCount(s, mesh, MeshF::Vertices);

  Str name;
  s->GetString(&name, A_MESH, mesh, MeshF::Name);
  FbxNode* node = FbxNode::Create(ctx->manager(), name.Text());
  FbxMesh* m = FbxMesh::Create(ctx->manager(), "");
  node->SetNodeAttribute(m);
  // meshNodes has to be sized for the scene's meshes before this call; the node is then stored
  // under the mesh's own index.
  if (mesh < 0 || mesh >= static_cast<int>(ctx->meshNodes.size()))
    AssertFail("(unsigned int)mesh < (unsigned int)meshNodes.size()");
  else
    ctx->meshNodes[mesh] = node;
  // Normals and UV sets go on layer 0, the same layer MakeFbxMaterial looks up for its material
  // element.
  FbxLayer* layer = m->GetLayer(0) ? m->GetLayer(0) : m->GetLayer(m->CreateLayer());

  // Starts as the identity, which stands when the mesh has no stored transform.
  Transform placement{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Xform) == DT_TRANSFORM)
    s->Get(DT_TRANSFORM, &placement, sizeof placement, A_MESH, mesh, MeshF::Xform);
  Transform x;
  XformMul(&x, &ctx->fromFile, &placement);
  XformMul(&x, &x, &ctx->toFile);
  SetNodeTransform(ctx, &x, node);

  const bool far = FbxRowInt(s, A_MESH, mesh, MeshF::IsFar, 0) != 0;
  // Passes the translation of the placement just computed, still without the export scaling, which
  // AnimateFarMesh applies itself.
  if (far) AnimateFarMesh(ctx, mesh, node, &x.m[9]);
  // A far mesh is never adjusted, whatever the options say.
  const bool anamorphic = o.fixAD && camera >= 0 && !far && s->HasObjAnamorphicDistance(ObjRef{camera}) != 0;

  // Control points: the mesh's vertices, or the numbering's.
  const Numbering num = ChooseNumbering(s, mesh, o, vertexCount, normalCount > 0, texCount > 0);
  const int points = num.Has(kMapVertex) ? num.count[kMapVertex] : vertexCount;
  // The mesh element behind exported index j of a kind (-1 none).
  const auto source = [&](int kind, int j) {
    // Without a numbering an exported index is the vertex index itself, and one past the vertices
    // has no source.
    return num.Has(kind) ? num.from[kind][j] : (j < vertexCount ? j : -1);
  };
  // The reverse of `source`: from a mesh element to the index written in the file.
  const auto exported = [&](int kind, int v) { return num.Has(kind) ? num.to[kind][v] : v; };
  Vector scale{1, 1, 1};
  FbxRowVector(s, A_MESH, mesh, MeshF::Scale, &scale);
  const Vector* verts =
      vertexCount > 0
          ? static_cast<const Vector*>(s->GetElemPtr(DT_VECTOR, sizeof(Vector), A_MESH, mesh, MeshF::Vertices, 0))
          : nullptr;
  m->InitControlPoints(points);
  // Keeps the points before the export scaling, in control-point order, for the face normals
  // further down. It stays empty when the mesh has stored normals, since nothing reads it then.
  std::vector<double> kept(normalCount > 0 ? 0 : 3 * static_cast<size_t>(points));
  for (int k = 0; k < points; ++k) {
    const int v = source(kMapVertex, k);
    // The mesh's own scale is baked into the points here. A control point without a vertex goes to
    // the origin, so the indices after it do not shift.
    const double p[3] = {v >= 0 ? verts[v].x * scale.x : 0, v >= 0 ? verts[v].y * scale.y : 0,
                         v >= 0 ? verts[v].z * scale.z : 0};
    double q[3];
    XformApplyRot(q, p, &ctx->toFile);
    if (!kept.empty())
      for (int j = 0; j < 3; ++j) kept[3 * k + j] = q[j];
    m->SetControlPointAt(FbxVector4(q[0] * o.scaling, q[1] * o.scaling, q[2] * o.scaling, 1), k);
  }

  // Stored normals, one per vertex, through the cofactor of the scale: by
  // control point, or by corner through the normals' numbering.
  FbxLayerElementNormal* normals = nullptr;
  if (normalCount > 0) {
    normals = FbxLayerElementNormal::Create(m, "");
    // By corner, the direct array holds one entry for each distinct normal, and the polygon loop
    // adds the index of each corner. By control point, the entries follow the control points and
    // need no indices.
    const bool byCorner = num.Has(kMapNormal);
    normals->SetMappingMode(byCorner ? FbxLayerElement::eByPolygonVertex : FbxLayerElement::eByControlPoint);
    normals->SetReferenceMode(byCorner ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect);
    // Normals need the products of the other two scales, not the scale itself: with a scale of (2,
    // 1, 1) the factors are (1, 2, 2), and (1, 1, 0) turns to (1, 2, 0) before normalizing.
    // Nothing is divided, so a zero scale is no special case.
    const double c[3] = {scale.y * scale.z, scale.x * scale.z, scale.x * scale.y};
    const int entries = byCorner ? num.count[kMapNormal] : points;
    for (int j = 0; j < entries; ++j) {
      const int v = source(byCorner ? kMapNormal : kMapVertex, j);
      Vector n{0, 0, 1};
      if (v >= 0) s->Get(DT_VECTOR, &n, sizeof n, A_MESH, mesh, MeshF::Normals, v);  // past the end: the default
      double d[3] = {n.x * c[0], n.y * c[1], n.z * c[2]}, w[3];
      Normalize(d);
      XformApplyRot(w, d, &ctx->toFile);
      normals->GetDirectArray().Add(FbxVector4(w[0], w[1], w[2], 1));
    }
  }

  // UV sets: the diffuse one always, the emissive one for self-lit meshes,
  // the transparency one for textures with alpha when asked.
  // `flat` 4: every mesh self-lit; 1: those whose texture is not lit.
  const bool selfLit = (o.flat & 4) || ((o.flat & 1) && !FbxRowInt(s, A_MESH, mesh, MeshF::TexIsLit, 0));
  // One entry for each UV set: its name suffix, the texture channel it serves, and the element,
  // which is null until the loop below creates it.
  struct UvSet {
    const char* suffix;
    int channel;
    FbxLayerElementUV* element;
  };
  std::vector<UvSet> uvSets;
  const bool uvByCorner = num.Has(kMapTexture);
  if (texCount > 0) {
    uvSets.push_back({"_UVDiff", FbxLayer::eTextureDiffuse, nullptr});
    if (selfLit) uvSets.push_back({"_UVEmit", FbxLayer::eTextureEmissive, nullptr});
    if (o.doAlphaTrans && MeshTextureHasAlpha(s, mesh))
      uvSets.push_back({"_UVTrans", FbxLayer::eTextureTransparency, nullptr});
    const int flip = FbxRowInt(s, A_MESH, mesh, MeshF::TexFlip, 0);
    // Taken by reference, so the new element is stored in the list, where the polygon loop and
    // SetUVs look for it.
    for (UvSet& set : uvSets) {
      // The texture code rebuilds this name from the same suffix, so the two must stay alike.
      set.element = FbxLayerElementUV::Create(m, (std::string(name.Text()) + set.suffix).c_str());
      set.element->SetMappingMode(uvByCorner ? FbxLayerElement::eByPolygonVertex : FbxLayerElement::eByControlPoint);
      set.element->SetReferenceMode(uvByCorner ? FbxLayerElement::eIndexToDirect : FbxLayerElement::eDirect);
    }
    const int entries = uvByCorner ? num.count[kMapTexture] : points;
    for (int j = 0; j < entries; ++j) {
      const int v = source(uvByCorner ? kMapTexture : kMapVertex, j);
      Point t{};
      if (v >= 0) s->Get(DT_POINT, &t, sizeof t, A_MESH, mesh, MeshF::TexCoords, v);  // past the end: the default
      double u, w;
      FbxFlipTexCoord(flip, t.x, t.y, &u, &w);
      // Every set gets the same coordinates; the sets differ only in name and in the texture
      // channel they serve.
      for (UvSet& set : uvSets) set.element->GetDirectArray().Add(FbxVector2(u, w));
    }
  }

  // Polygons; a corner outside the vertices is left out. The corner
  // indices of numbered normals and texture coordinates follow them.
  const std::vector<Face> faces = MeshFaces(s, mesh, o.doQuad != 0);
  FbxLayerElementNormal* faceNormals = nullptr;
  // Without stored normals each polygon gets one flat normal, worked out from its corners.
  if (normalCount == 0) {
    faceNormals = FbxLayerElementNormal::Create(m, "");
    faceNormals->SetMappingMode(FbxLayerElement::eByPolygon);
    faceNormals->SetReferenceMode(FbxLayerElement::eDirect);
  }
  const auto inside = [&](int v) { return v >= 0 && v < vertexCount; };
  for (const Face& f : faces) {
    int c[4];
    const int n = Corners(f, c);
    m->BeginPolygon();
    for (int k = 0; k < n; ++k) {
      // The corner is skipped before any of the index arrays grow, which keeps the normal and UV
      // indices in step with the polygon's corners.
      if (!inside(c[k])) continue;
      m->AddPolygon(exported(kMapVertex, c[k]));
      if (normals && num.Has(kMapNormal)) normals->GetIndexArray().Add(exported(kMapNormal, c[k]));
      if (uvByCorner)
        for (UvSet& set : uvSets) set.element->GetIndexArray().Add(exported(kMapTexture, c[k]));
    }
    m->EndPolygon();
    if (!faceNormals) continue;
    // A polygon with one of its first three corners missing gets a zero normal. It must still get
    // an entry, or the normals of all later polygons would move up by one.
    double w[3] = {0, 0, 0};
    if (inside(c[0]) && inside(c[1]) && inside(c[2])) {
      // `kept` is ordered by control point, so a mesh vertex has to go through the exported
      // numbering first.
      const double* p1 = &kept[3 * exported(kMapVertex, c[0])];
      const double* p2 = &kept[3 * exported(kMapVertex, c[1])];
      const double* p3 = &kept[3 * exported(kMapVertex, c[2])];
      // The cross product of the edges from the first corner: (0, 0, 0), (1, 0, 0), (0, 1, 0) give
      // (0, 0, 1). A quad uses its first three corners. The mesh's scale is already in these
      // points, so no cofactor is needed.
      const double a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
      const double b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
      w[0] = a[1] * b[2] - a[2] * b[1];
      w[1] = a[2] * b[0] - a[0] * b[2];
      w[2] = a[0] * b[1] - a[1] * b[0];
      Normalize(w);
    }
    faceNormals->GetDirectArray().Add(FbxVector4(w[0], w[1], w[2], 1));
  }
  // The edges are derived from the polygons, so this comes after the last one is closed.
  m->BuildMeshEdgeArray();
  layer->SetNormals(normals ? normals : faceNormals);
  for (UvSet& set : uvSets) layer->SetUVs(set.element, set.channel);

  parent->AddChild(node);
  node->SetVisibility(FbxRowInt(s, A_MESH, mesh, MeshF::Show, 1) != 0);
  // Bit 2 casts and bit 1 receives: 3, the default, does both, and 2 only casts.
  const int shadow = FbxRowInt(s, A_MESH, mesh, MeshF::Shadow, 3);
  m->FindProperty("Casts Shadows").Set((shadow & 2) != 0);
  m->FindProperty("Receive Shadows").Set((shadow & 1) != 0);

  // The node must already carry the mesh, because the material element is added to it in this
  // call.
  FbxSurfacePhong* material = MakeFbxMaterial(ctx, node, static_cast<uint32_t>(FbxRowInt(s, A_MESH, mesh, MeshF::Color, 0xFFFFFF)),
                                              FbxRowDouble(s, A_MESH, mesh, MeshF::Opacity, 1.0));
  Str texFile;
  if (s->GetSafeType(A_MESH, mesh, MeshF::TextureFile) == DT_STR) s->GetString(&texFile, A_MESH, mesh, MeshF::TextureFile);
  // With no texture file the UV sets are still exported, but the material keeps its plain colour.
  if (texFile.Len() > 0) {
    for (const UvSet& set : uvSets) {
      const std::string layerName = std::string(name.Text()) + set.suffix;
      if (set.channel == FbxLayer::eTextureDiffuse) {
        FbxFileTexture* t = FbxFileTexture::Create(ctx->fbxScene, (std::string(name.Text()) + "DiffTexture").c_str());
        SetUpMeshTexture(t, texFile, layerName);
        material->FindProperty("DiffuseColor").ConnectSrcObject(t);
        // On a self-lit mesh the diffuse texture stays connected but is given a factor of 0, and
        // the emissive texture shows the image instead.
        if (selfLit) {
          material->FindProperty("DiffuseColor").Set(FbxDouble3(0, 0, 0));
          material->FindProperty("DiffuseFactor").Set(0.0);
        } else {
          material->FindProperty("DiffuseColor").Set(FbxDouble3(1, 1, 1));
          material->FindProperty("DiffuseFactor").Set(1.0);
          material->FindProperty("AmbientColor").Set(FbxDouble3(1, 1, 1));
          material->FindProperty("AmbientFactor").Set(0.3);
          material->FindProperty("EmissiveFactor").Set(0.0);
        }
      } else if (set.channel == FbxLayer::eTextureEmissive) {
        FbxFileTexture* t = FbxFileTexture::Create(ctx->fbxScene, (std::string(name.Text()) + "EmissTexture").c_str());
        SetUpMeshTexture(t, texFile, layerName);
        material->FindProperty("EmissiveColor").ConnectSrcObject(t);
        material->FindProperty("EmissiveColor").Set(FbxDouble3(1, 1, 1));
        material->FindProperty("EmissiveFactor").Set(1.0);
      } else {
        FbxFileTexture* t = FbxFileTexture::Create(ctx->fbxScene, (std::string(name.Text()) + "TransTexture").c_str());
        SetUpMeshTexture(t, texFile, layerName);
        t->SetBlendMode(FbxFileTexture::eTranslucent);
        t->SetAlphaSource(FbxFileTexture::eBlack);
        material->FindProperty("TransparencyFactor").ConnectSrcObject(t);
      }
    }
    // A textured mesh loses its highlights; one without texture coordinates keeps the material's
    // own.
    if (!uvSets.empty()) {
      material->FindProperty("ShininessExponent").Set(0.0);
      material->FindProperty("SpecularColor").Set(FbxDouble3(0, 0, 0));
      material->FindProperty("SpecularFactor").Set(0.0);
    }
  }
  // One non-empty list is enough. AnimateColorFromChannels reads three fields in a row from
  // IllumRed, so the green and blue fields have to follow it directly.
  if (ListCount(s, mesh, MeshF::IllumRed) > 0 || ListCount(s, mesh, MeshF::IllumGreen) > 0 ||
      ListCount(s, mesh, MeshF::IllumBlue) > 0)
    AnimateColorFromChannels(ctx, material->FindProperty("DiffuseColor"), A_MESH, mesh, MeshF::IllumRed);

  Str cacheFile;
  if (s->GetSafeType(A_MESH, mesh, MeshF::VertexCache) == DT_STR) s->GetString(&cacheFile, A_MESH, mesh, MeshF::VertexCache);
  const bool deforms = cacheFile.Len() > 0 || MeshAccess::IsDeformed(s, mesh) || anamorphic;
  // With pcmode 1 or 2 any change of shape asks for a cache; in any other mode only the anamorphic
  // adjustment does.
  const bool wanted = o.pcmode == 1 || o.pcmode == 2 ? deforms : anamorphic;
  if (!wanted || points == 0) return;
  // `o` refers to these same options, so it sees the changed mode as well. Both cache calls take
  // the format from ctx->options, so the saved copy goes back only after the write, and a return
  // added in between would leave the mode changed for later meshes.
  FbxExportOptions saved = ctx->options;
  if (o.pcmode != 1 && o.pcmode != 2) ctx->options.pcmode = 1;  // the anamorphic cache is a PC2 one
  AttachFbxVertexCache(ctx, node);
  WriteFbxVertexCache(
      ctx, node, points,
      [&](int f, double* xyz) {
        // The vertices are evaluated anew for each frame, which brings in the deformation at that
        // frame.
        GMCache cache(s, mesh, f);
        cache.UpdateVertices(0);
        AnamorphicAdjustRec adjust;
        // Worked out for each frame from the given camera, and skipped when the mesh needs no
        // adjustment.
        if (anamorphic) s->AnamorphicAdjustMesh(&adjust, ObjRef{camera}, mesh, nullptr, f, 0);
        for (int i = 0; i < points; ++i) {
          // Points in control-point order; none behind an index: zero.
          const int source = num.Has(kMapVertex) ? num.from[kMapVertex][i] : i;
          double v[3] = {0, 0, 0};
          if (source < 0) {
            // A point without a vertex skips the adjustment and is written as the converted zero
            // point.
            FbxPointToFile(ctx, v, xyz + 3 * i);
            continue;
          }
          // A vertex index past the cache's own count leaves `v` at zero, but unlike the case
          // above it still goes through the adjustment.
          if (source < cache.vertexCount) cache.GetVertex(source, v);
          AnamorphicAdjustVertex(adjust, v);
          FbxPointToFile(ctx, v, xyz + 3 * i);
        }
      },
      "File open error: %s\n");
  ctx->options = saved;
}
