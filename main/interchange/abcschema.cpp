// The transform, camera and polygon-mesh schemas over the archive layer.
#include <algorithm>
#include <cstring>
#include <limits>

#include "interchange/abckit.h"

const char* const kAbcXformSchema = "AbcGeom_Xform_v3";
const char* const kAbcCameraSchema = "AbcGeom_Camera_v1";
const char* const kAbcPolyMeshSchema = "AbcGeom_PolyMesh_v1";

namespace {

// The metadata names the schema twice, the second time joined to the compound that holds the data:
// a transform gets "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform". A null base
// leaves the schemaBaseType entry out.
std::string ObjectMeta(const char* schema, const char* base, const char* title) {
  std::string m = std::string("schema=") + schema;
  if (base) m += std::string(";schemaBaseType=") + base;
  return m + ";schemaObjTitle=" + schema + ":" + title;
}
std::string CompoundMeta(const char* schema, const char* base) {
  std::string m = std::string("schema=") + schema;
  if (base) m += std::string(";schemaBaseType=") + base;
  return m;
}
const char* const kGeomBase = "AbcGeom_GeomBase_v1";
// Type 3, matrix, in the high four bits; it goes with sixteen values, the two codes below with
// three.
constexpr uint8_t kMatrixOp = 0x30;
constexpr uint8_t kTranslateOp = 0x10;  // type 1, translate, no hint
constexpr uint8_t kScaleOp = 0x00;      // type 0, scale, no hint

}  // namespace

AbcOXform::AbcOXform(AbcOObject* parent, const std::string& name, uint32_t ts)
    : AbcOXform(parent, name, ts, 16, kMatrixOp) {}

AbcOXform AbcOXform::Translation(AbcOObject* parent, const std::string& name, uint32_t ts) {
  return AbcOXform(parent, name, ts, 3, kTranslateOp);
}
AbcOXform AbcOXform::Scaling(AbcOObject* parent, const std::string& name, uint32_t ts) {
  return AbcOXform(parent, name, ts, 3, kScaleOp);
}

// The width of .vals is fixed here, so a transform made with sixteen values must be sampled
// through Set and one made with three through Set3.
AbcOXform::AbcOXform(AbcOObject* parent, const std::string& name, uint32_t ts, int values, uint8_t op)
    : object(parent->AddChild(name, ObjectMeta(kAbcXformSchema, nullptr, ".xform"))), op(op) {
  AbcOProperty* compound = object->Properties()->AddCompound(".xform", CompoundMeta(kAbcXformSchema, nullptr));
  inherits = compound->AddScalar(".inherits", kAbcBool, 1, ts);
  // On sampling 0 even when the values are animated, because the kind of operation stays the same
  // from sample to sample.
  ops = compound->AddScalar(".ops", kAbcUint8, 1, 0);
  vals = compound->AddScalar(".vals", kAbcFloat64, values, ts);
  AbcOProperty* notIdentity = compound->AddScalar("isNotConstantIdentity", kAbcBool, 1, 0);
  // Written once as true whatever the samples will hold, so a transform that is identity
  // throughout carries it too.
  const uint8_t yes = 1;
  notIdentity->Set(&yes, 1);
}

void AbcOXform::Set3(const double v[3]) {
  const uint8_t yes = 1;
  inherits->Set(&yes, 1);
  ops->Set(&op, 1);
  vals->Set(v, 3 * sizeof(double));
}

// Writes the matrix code itself, not the stored op, and reads sixteen doubles, row by row with the
// translation in the last row.
void AbcOXform::Set(const double m[16]) {
  const uint8_t yes = 1;
  inherits->Set(&yes, 1);
  ops->Set(&kMatrixOp, 1);
  vals->Set(m, 16 * sizeof(double));
}

AbcOCamera::AbcOCamera(AbcOObject* parent, const std::string& name, uint32_t ts)
    : object(parent->AddChild(name, ObjectMeta(kAbcCameraSchema, nullptr, ".geom"))) {
  AbcOProperty* geom = object->Properties()->AddCompound(".geom", CompoundMeta(kAbcCameraSchema, nullptr));
  core = geom->AddScalar(".core", kAbcFloat64, 16, ts);
}

// The struct goes over as raw bytes, so it must stay sixteen doubles in the order .core expects,
// 128 bytes without padding.
void AbcOCamera::Set(const AbcCameraSample& s) { core->Set(&s, sizeof s); }

AbcOPolyMesh::AbcOPolyMesh(AbcOObject* parent, const std::string& name, uint32_t ts, bool withUvs, bool withNormals)
    : object(parent->AddChild(name, ObjectMeta(kAbcPolyMeshSchema, kGeomBase, ".geom"))) {
  AbcOProperty* geom = object->Properties()->AddCompound(".geom", CompoundMeta(kAbcPolyMeshSchema, kGeomBase));
  bounds = geom->AddScalar(".selfBnds", kAbcFloat64, 6, ts, "interpretation=box");
  positions = geom->AddArray("P", kAbcFloat32, 3, ts, "geoScope=vtx;interpretation=point");
  faceIndices = geom->AddArray(".faceIndices", kAbcInt32, 1, ts);
  faceCounts = geom->AddArray(".faceCounts", kAbcInt32, 1, ts);
  // The two flags decide for the mesh's whole life whether Set reads its uv and normal arguments.
  if (withUvs)
    uvs = geom->AddArray("uv", kAbcFloat32, 2, ts,
                         "arrayExtent=1;geoScope=vtx;interpretation=vector;isGeomParam=true;podExtent=2;"
                         "podName=float32_t");
  if (withNormals)
    normals = geom->AddArray("N", kAbcFloat32, 3, ts,
                             "arrayExtent=1;geoScope=vtx;interpretation=normal;isGeomParam=true;podExtent=3;"
                             "podName=float32_t");
}

void AbcOPolyMesh::Set(const float* p, size_t n, const int32_t* indices, size_t indexCount, const int32_t* counts,
                       size_t faces, const float* uv, const float* normal) {
  double box[6] = {0, 0, 0, 0, 0, 0};
  if (n) {
    // The box starts inside out so that the first point replaces both ends: (1, 2, 3) and (4, 0,
    // 3) give 1, 0, 3, 4, 2, 3. Without points it stays all zero.
    for (int k = 0; k < 3; ++k) box[k] = std::numeric_limits<double>::max(), box[3 + k] = -box[k];
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        // The old bound stands first, so a NaN coordinate compares false and leaves it unchanged.
        box[k] = std::min<double>(box[k], p[3 * i + k]);
        box[3 + k] = std::max<double>(box[3 + k], p[3 * i + k]);
      }
  }
  // Checked before the first property is written, so a bad index leaves no half-written sample.
  // With no points, one index is enough to throw.
  for (size_t i = 0; i < indexCount; ++i)
    if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= n) throw AbcError("face index past the points");
  bounds->Set(box, sizeof box);
  // Sizes are in bytes: three floats for a point or normal, two for a texture coordinate, four
  // bytes for an index or count.
  positions->Set(p, 12 * n);
  faceIndices->Set(indices, 4 * indexCount);
  faceCounts->Set(counts, 4 * faces);
  if (uvs) uvs->Set(uv, 8 * n);
  if (normals) normals->Set(normal, 12 * n);
}
