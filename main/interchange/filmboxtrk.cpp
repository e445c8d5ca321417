// Trackers as FBX nodes: one node per exported, solved tracker under a
// group node of its object, shaped as the shared chisel mesh, a null or a
// marker, and keyed where its position changes over the shot.
#include <cmath>
#include <cstring>

#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

const int kRotationOrderValue[4] = {4, 0, 5, 3};

// The chisel: an upside-down pyramid on its tip at the tracker, its square
// base 3s up the scene's Z axis; every corner of every face is its own
// control point.
const int kChiselQuad[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 4, 3, 2, 1};
// The first twelve entries equal those of the quad table; only the base differs, split along its
// 1-3 diagonal with the winding kept. MakeChisel relies on the base starting at entry 12 in both.
const int kChiselTriangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 2, 1, 3, 4, 3, 1};
// Indexed by corner number: the tip takes the middle of the texture and the base corners take its
// four corners.
const double kChiselUv[5][2] = {{0.5, 0.5}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Builds the mesh from the corner tables, one control point per table entry, so that neighbouring
// faces share no point and each can have its own flat normal.
FbxMesh* MakeChisel(FbxExportContext* ctx) {
  // Half the width of the base. A world size of 100 and a trksiz of 0.02 give 2: a base 4 by 4, 6
  // above the tip.
  const double s = ctx->worldSize * ctx->options.trksiz;
  const double base[5][3] = {{0, 0, 0}, {-s, -s, 3 * s}, {-s, s, 3 * s}, {s, s, 3 * s}, {s, -s, 3 * s}};
  double file[5][3];
  // Corners are converted before the normals are worked out, so the normals come out in the file's
  // axes as well.
  for (int k = 0; k < 5; ++k) FbxPointToFile(ctx, base[k], file[k]);
  const bool quad = ctx->options.doQuad != 0;
  const int* corners = quad ? kChiselQuad : kChiselTriangles;
  const int count = quad ? 16 : 18;

  FbxMesh* m = FbxMesh::Create(ctx->manager(), "Chisel");
  FbxLayer* layer = m->GetLayer(0) ? m->GetLayer(0) : m->GetLayer(m->CreateLayer());
  FbxLayerElementUV* diff = FbxLayerElementUV::Create(m, "Chisel_UVDiff");
  FbxLayerElementUV* emit = FbxLayerElementUV::Create(m, "Chisel_UVEmit");
  FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(m, "");
  for (FbxLayerElement* e : {static_cast<FbxLayerElement*>(diff), static_cast<FbxLayerElement*>(emit),
                             static_cast<FbxLayerElement*>(normals)}) {
    e->SetMappingMode(FbxLayerElement::eByControlPoint);
    e->SetReferenceMode(FbxLayerElement::eDirect);
  }
  m->InitControlPoints(count);
  for (int k = 0; k < count; ++k) {
    const double* p = file[corners[k]];
    m->SetControlPointAt(FbxVector4(p[0], p[1], p[2], 1), k);
    const double* uv = kChiselUv[corners[k]];
    diff->GetDirectArray().Add(FbxVector2(uv[0], uv[1]));
    emit->GetDirectArray().Add(FbxVector2(uv[0], uv[1]));
  }
  // Four triangles, then the base: one quad, or two triangles.
  for (int start = 0; start < count;) {
    // With quads the faces start at 0, 3, 6, 9 and 12, the last taking four corners to reach 16.
    // With triangles n stays 3 and six faces reach 18.
    const int n = quad && start == 12 ? 4 : 3;
    m->BeginPolygon();
    for (int k = 0; k < n; ++k) m->AddPolygon(start + k);
    m->EndPolygon();
    const double* a = file[corners[start]];
    const double* b = file[corners[start + 1]];
    const double* c = file[corners[start + 2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two edges from the face's first corner; the corner order in the tables
    // therefore decides which way the face points.
    double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // A chisel of size zero has no face direction; it gets a zero normal instead of a division by
    // zero.
    for (double& x : w) x = len > 0 ? x / len : 0;
    // One copy for each corner of the face. Faces use up the control points in order, so the
    // normals line up with them by index.
    for (int k = 0; k < n; ++k) normals->GetDirectArray().Add(FbxVector4(w[0], w[1], w[2], 1));
    start += n;
  }
  m->BuildMeshEdgeArray();
  layer->SetUVs(diff, FbxLayer::eTextureDiffuse);
  layer->SetUVs(emit, FbxLayer::eTextureEmissive);
  layer->SetNormals(normals);
  return m;
}

// One channel with at least one value is enough; a channel that is not a list counts as having
// none.
bool HasIllumination(QilI* s, int t) {
  for (int f : {TrkF::IllumR, TrkF::IllumG, TrkF::IllumB})
    if (s->GetSafeType(A_TRACKER, t, f) == DT_LIS && s->GetSafeCount(A_TRACKER, t, f) > 0) return true;
  return false;
}

FbxDouble3 TrackerColor(QilI* s, int t) {
  const int c = s->GetNetColor(t);
  return FbxColorOf(static_cast<uint32_t>(c));
}

// Gives the node its shape by the marker option: "Chisel" and "Null" have branches of their own,
// and other names become an FBX marker.
void Shape(FbxExportContext* ctx, int t, FbxNode* node) {
  QilI* s = ctx->scene;
  const std::string& marker = ctx->options.marker;
  if (marker == "Chisel") {
    // The size depends only on the export's settings, so the mesh is made for the first tracker
    // and shared by the rest. Colour goes in a material made for each node.
    if (!ctx->chisel) ctx->chisel = MakeChisel(ctx);
    node->SetNodeAttribute(ctx->chisel);
    FbxSurfacePhong* material = MakeFbxMaterial(ctx, node, static_cast<uint32_t>(s->GetNetColor(t)), 1.0);
    if (HasIllumination(s, t))
      AnimateColorFromChannels(ctx, material->FindProperty("DiffuseColor"), A_TRACKER, t, TrkF::IllumR);
    return;
  }
  if (marker == "Null") {
    node->SetNodeAttribute(FbxNull::Create(ctx->manager(), ""));
    return;
  }
  static const char* kLooks[] = {"Cube", "Hard Cross", "Light Cross", "Sphere", "Capsule", "Box",
                                 "Bone", "Circle", "Square", "Stick", "None"};
  FbxMarker* m = FbxMarker::Create(ctx->manager(), "");
  m->SetType(0);
  // The index in the table is the value stored as the look, so the order of the names matters. A
  // name not in the table leaves the marker's look as created.
  for (int k = 0; k < 11; ++k)
    if (marker == kLooks[k]) m->FindProperty("Look").Set(k);
  m->FindProperty("Color").Set(TrackerColor(s, t));
  m->FindProperty("Size").Set(ctx->worldSize * ctx->options.trksiz * ctx->options.scaling);
  m->FindProperty("ShowLabel").Set(true);
  node->SetNodeAttribute(m);
  if (HasIllumination(s, t)) AnimateColorFromChannels(ctx, m->FindProperty("Color"), A_TRACKER, t, TrkF::IllumR);
}

// One key a frame of the tracker's position: its world position for a
// camera's tracker (no key where it is unsolved), its solved position for
// an object's; anamorphically adjusted when `adjust`.
void AnimateTracker(FbxExportContext* ctx, int t, int object, bool isCamera, bool adjust, int camera,
                    FbxNode* node) {
  QilI* s = ctx->scene;
  node->LclTranslation.GetCurveNode(ctx->layer, true);
  FbxAnimCurve* curves[3] = {node->LclTranslation.GetCurve(ctx->layer, "X", true),
                             node->LclTranslation.GetCurve(ctx->layer, "Y", true),
                             node->LclTranslation.GetCurve(ctx->layer, "Z", true)};
  // The FBX SDK wants key changes bracketed by KeyModifyBegin and KeyModifyEnd, so each curve
  // opened here must be closed after the loop.
  for (FbxAnimCurve* c : curves) c->KeyModifyBegin();
  Vector solved{0, 0, 0};
  FbxRowVector(s, A_TRACKER, t, TrkF::SolvedPos, &solved);
  for (int f = ctx->firstFrame; f <= ctx->lastFrame; ++f) {
    Vector p = solved;
    if (isCamera) {
      // Skipping the frame leaves it out of all three curves together, so their keys stay on the
      // same frames.
      if (!s->GetWorldPos3D(t, f, &p)) continue;
      if (adjust) {
        Vector q;
        s->AnamorphicAdjustPoint(&q, ObjRef{camera}, f, p);
        p = q;
      }
    } else if (adjust) {
      // The adjustment works on world positions, but an object's tracker is stored relative to the
      // object. The point is carried into the world by this frame's pose, adjusted, and carried
      // back.
      OldTransformKey key{};
      s->GetObjPose(ObjRef{object}, f, &key, kPathSolvedElseSeed);
      double w[3];
      XformApplyRot(w, &solved.x, &key.xform);
      // XformApplyRot applies only the rotation; the translation sits in elements 9 to 11 and is
      // added by hand, here and again with the inverse below.
      for (int k = 0; k < 3; ++k) w[k] += key.xform.m[9 + k];
      Vector wv{w[0], w[1], w[2]}, adjusted;
      s->AnamorphicAdjustPoint(&adjusted, ObjRef{camera}, f, wv);
      Transform inverse;
      XformInvert(&inverse, &key.xform);
      double back[3];
      XformApplyRot(back, &adjusted.x, &inverse);
      // Undoes the same frame's pose. If the adjustment moved nothing this would give back the
      // solved position, up to rounding.
      p = Vector{back[0] + inverse.m[9], back[1] + inverse.m[10], back[2] + inverse.m[11]};
    }
    double q[3];
    FbxPointToFile(ctx, &p.x, q);
    for (int k = 0; k < 3; ++k) AddFbxKey(curves[k], ctx->TimeOf(f), q[k]);
  }
  for (FbxAnimCurve* c : curves) c->KeyModifyEnd();
}

// The index is checked first, so a stale list entry never reaches the row reads. A tracker without
// an export flag counts as exported, one without a solve state as unsolved.
bool Qualifies(QilI* s, int t) {
  return t >= 0 && t < s->GetCount(A_TRACKER) && FbxRowInt(s, A_TRACKER, t, TrkF::IsExported, 1) &&
         FbxRowInt(s, A_TRACKER, t, TrkF::SolveState, 0);
}

}  // namespace

// Compares each later frame of the shot with its first and stops at the first difference. The test
// is exact, without tolerance, and covers the shot's own range, not the export's. A tracker whose
// object has no shot counts as still.
int IsTrackerPositionAnimated(QilI* s, int t) {
  const int object = FbxRowInt(s, A_TRACKER, t, TrkF::Owner, -1);
  const int shot = FbxRowInt(s, A_OBJ, object, ObjF::Shot, -1);
  if (shot < 0) return 0;
  const int start = FbxRowInt(s, A_SHOT, shot, ShotF::Start, 0);
  const int stop = FbxRowInt(s, A_SHOT, shot, ShotF::Stop, start);
  Vector first{0, 0, 0};
  s->GetWorldPos3D(t, start, &first);
  for (int f = start + 1; f <= stop; ++f) {
    Vector p{0, 0, 0};
    s->GetWorldPos3D(t, f, &p);
    // Written so that a NaN on either side counts as a change.
    if (!(p.x == first.x && p.y == first.y && p.z == first.z)) return 1;
  }
  return 0;
}

void ExportFbxTrackers(FbxExportContext* ctx, int object, FbxNode* parent, int camera) {
  QilI* s = ctx->scene;
  const FbxExportOptions& o = ctx->options;
  if (!o.exportTrackers || object < 0) return;
  const int listed = s->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS ? s->GetSafeCount(A_OBJ, object, ObjF::Trackers) : 0;
  bool any = false;
  // A first pass looks for one tracker worth writing, so that an object without any does not leave
  // an empty group in the file.
  for (int k = 0; k < listed && !any; ++k) any = Qualifies(s, s->GetInt(A_OBJ, object, ObjF::Trackers, k));
  if (!any) return;

  Str objectName;
  s->GetString(&objectName, A_OBJ, object, ObjF::Name);
  FbxNode* group = FbxNode::Create(ctx->manager(), (std::string(objectName.Text()) + "Trackers").c_str());
  group->SetNodeAttribute(FbxNull::Create(ctx->manager(), ""));
  const bool anamorphic = o.fixAD && camera >= 0 && s->HasObjAnamorphicDistance(ObjRef{camera}) != 0;
  // An object that is its own host is a camera, and a missing host is read that way too.
  const bool isCamera = FbxRowInt(s, A_OBJ, object, ObjF::Host, object) == object;
  for (int k = 0; k < listed; ++k) {
    const int t = s->GetInt(A_OBJ, object, ObjF::Trackers, k);
    if (!Qualifies(s, t)) continue;
    Str name;
    s->GetString(&name, A_TRACKER, t, TrkF::Name);
    FbxNode* node = FbxNode::Create(ctx->manager(), name.Text());
    const bool far = FbxRowInt(s, A_TRACKER, t, TrkF::IsFar, 0) != 0;
    Shape(ctx, t, node);
    Vector solved{0, 0, 0};
    FbxRowVector(s, A_TRACKER, t, TrkF::SolvedPos, &solved);
    double q[3];
    FbxPointToFile(ctx, &solved.x, q);
    // The solved position is set even when keys follow, so the node has a sensible place without
    // its animation.
    node->LclTranslation.Set(FbxDouble3(q[0], q[1], q[2]));
    node->RotationOrder.Set(kRotationOrderValue[ctx->RotOrder()]);
    // Far trackers are left out of the anamorphic adjustment.
    const bool adjust = anamorphic && !far;
    // A camera's tracker is keyed when its world position changes or needs adjusting. An object's
    // tracker is fixed relative to its object, so only the adjustment can make it move.
    const bool animated = isCamera ? (IsTrackerPositionAnimated(s, t) || adjust) : adjust;
    if (animated) AnimateTracker(ctx, t, object, isCamera, adjust, camera, node);
    group->AddChild(node);
    // A hidden tracker is still written, with its node switched invisible.
    node->SetVisibility(FbxRowInt(s, A_TRACKER, t, TrkF::Show, 1) != 0);
  }
  parent->AddChild(group);
}
