// Lights, helpers and flexes, and the colour keys from a row's channels.
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {

// The animated illumination channels of a light.
constexpr int kLightIllumR = 12;
constexpr int kFlexExport = 18;
// A flex with no colour, or with exactly this one, is drawn in the preference colour instead.
constexpr uint32_t kFlexDefaultColor = 0x818283;
constexpr int kFlexColour3d = 107;

// Gives a · b · c. The order matters: the lights pass fromFile, the pose and toFile, the same
// chain ExportFbxMesh builds for a mesh's placement.
Transform Mul3(const Transform& a, const Transform& b, const Transform& c) {
  Transform ab, out;
  XformMul(&ab, &a, &b);
  XformMul(&out, &ab, &c);
  return out;
}

bool HasKeyList(QilI* s, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_LIS;
}

// The type is tested first, so GetCount is reached only for a field that holds a list; anything
// else counts as no keys.
int KeyCount(QilI* s, int table, int row, int field) {
  return HasKeyList(s, table, row, field) ? s->GetCount(table, row, field) : 0;
}

// A field that is no list gives an empty vector, the same as an empty list, and ExportFbxFlex
// takes either as the sign to try the seed points.
std::vector<Vector> Points(QilI* s, int row, int field) {
  std::vector<Vector> out;
  if (!HasKeyList(s, A_FLEX, row, field)) return out;
  const int n = s->GetCount(A_FLEX, row, field);
  for (int k = 0; k < n; ++k) {
    Vector v;
    s->Get(DT_VECTOR, &v, sizeof v, A_FLEX, row, field, k);
    out.push_back(v);
  }
  return out;
}

uint32_t PrefColor(int id, uint32_t fallback) {
  return TheWFPrefs ? static_cast<uint32_t>(TheWFPrefs->GetColor(PREF_COLOR, id)) : fallback;
}

}  // namespace

// Reads three neighbouring fields, `first` to `first + 2`, as the colour's components in that
// order, and keys all three curves on every exported frame. A component whose field is no list is
// keyed as a constant 1.0.
void AnimateColorFromChannels(FbxExportContext* ctx, FbxProperty property, int table, int row,
                              int first) {
  QilI* s = ctx->scene;
  GenKeyChan channels[3];
  bool present[3];
  for (int k = 0; k < 3; ++k) {
    present[k] = HasKeyList(s, table, row, first + k);
    if (present[k]) channels[k].Attach(s, 1, table, row, first + k);
  }
  // The curve node is created on the layer before the three curves are asked for by component
  // name.
  property.GetCurveNode(ctx->layer, true);
  static const char* kChannels[3] = {"X", "Y", "Z"};
  FbxAnimCurve* curves[3];
  for (int k = 0; k < 3; ++k) {
    curves[k] = property.GetCurve(ctx->layer, kChannels[k], true);
    // Keys are added between KeyModifyBegin and KeyModifyEnd, so each curve opened here needs its
    // closing call after the frame loop.
    curves[k]->KeyModifyBegin();
  }
  for (int f = ctx->firstFrame; f <= ctx->lastFrame; ++f) {
    for (int k = 0; k < 3; ++k)
      AddFbxKey(curves[k], ctx->TimeOf(f), present[k] ? channels[k].Eval1(f) : 1.0);
  }
  for (FbxAnimCurve* c : curves) c->KeyModifyEnd();
}

void ExportFbxLights(FbxExportContext* ctx) {
  QilI* s = ctx->scene;
  for (int row = 0, n = s->GetCount(A_LIGHT); row < n; ++row) {
    if (!FbxRowInt(s, A_LIGHT, row, LightF::IsExported, 1)) continue;
    Str name;
    s->GetString(&name, A_LIGHT, row, LightF::Name);
    FbxNode* node = FbxNode::Create(ctx->manager(), name.Text());
    FbxLight* light = FbxLight::Create(ctx->manager(), "");
    // Only points and directional lights exist; any other type is a point.
    const int type = FbxRowInt(s, A_LIGHT, row, LightF::Kind, 0);
    light->FindProperty("LightType").Set(type == 1 ? FbxLight::eDirectional : FbxLight::ePoint);
    light->FindProperty("CastLightOnObject").Set(FbxRowInt(s, A_LIGHT, row, LightF::Show, 1) != 0);
    light->FindProperty("CastShadows").Set(true);
    light->FindProperty("Color").Set(
        FbxColorOf(FbxRowInt(s, A_LIGHT, row, LightF::Color, 0xffffff)));
    node->SetNodeAttribute(light);
    Transform pose;
    // The light gets one fixed pose, taken at the first exported frame; only its colour can be
    // animated here.
    GetLightXform(s, row, ctx->firstFrame, &pose);
    const Transform t = Mul3(ctx->fromFile, pose, ctx->toFile);
    SetNodeTransform(ctx, &t, node);
    ctx->root->AddChild(node);
    // One channel with keys is enough to animate the colour. With no keys in any of them, the
    // fixed colour set above stands alone.
    if (KeyCount(s, A_LIGHT, row, kLightIllumR) || KeyCount(s, A_LIGHT, row, kLightIllumR + 1) ||
        KeyCount(s, A_LIGHT, row, kLightIllumR + 2)) {
      AnimateColorFromChannels(ctx, light->FindProperty("Color"), A_LIGHT, row, kLightIllumR);
    }
  }
}

void ExportFbxHelpers(FbxExportContext* ctx) {
  QilI* s = ctx->scene;
  const FbxExportOptions& o = ctx->options;
  for (int row = 0, n = s->GetCount(A_HELPER); row < n; ++row) {
    if (!FbxRowInt(s, A_HELPER, row, HelpF::IsExported, 1)) continue;
    Str name;
    s->GetString(&name, A_HELPER, row, HelpF::Name);
    FbxMarker* marker = FbxMarker::Create(ctx->manager(), "");
    FbxNode* node = FbxNode::Create(ctx->manager(), name.Text());
    node->SetNodeAttribute(marker);
    marker->SetType(FbxMarker::eStandard);
    marker->FindProperty("Look").Set(1);  // hard cross
    marker->FindProperty("Color").Set(FbxColorOf(FbxRowInt(s, A_HELPER, row, HelpF::Color, 0)));
    // A world size of 100, a trksiz of 0.02 and a scaling of 10 give a marker of size 20, so
    // markers grow with the exported scene.
    marker->FindProperty("Size").Set(ctx->worldSize * o.trksiz * o.scaling);
    marker->FindProperty("ShowLabel").Set(true);
    Vector p{0, 0, 0};
    // A helper without a position keeps the zero vector set above.
    FbxRowVector(s, A_HELPER, row, HelpF::Pos, &p);
    double q[3];
    FbxPointToFile(ctx, &p.x, q);
    node->LclTranslation.Set(FbxDouble3(q[0], q[1], q[2]));
    // Maps the order from RotOrder(), which must be 0 to 3, to FBX's own numbering. AnimateFarMesh
    // holds the same table, and the two must agree.
    static const int kRotationOrderValue[4] = {4, 0, 5, 3};
    node->RotationOrder.Set(kRotationOrderValue[ctx->RotOrder()]);
    ctx->root->AddChild(node);
  }
}

void ExportFbxFlex(FbxExportContext* ctx, int row, FbxNode* parent) {
  QilI* s = ctx->scene;
  if (!FbxRowInt(s, A_FLEX, row, kFlexExport, 1)) return;
  Str name;
  s->GetString(&name, A_FLEX, row, FlexF::Name);
  FbxNode* node = FbxNode::Create(ctx->manager(), name.Text());
  FbxLine* line = FbxLine::Create(ctx->manager(), "");
  node->SetNodeAttribute(line);
  std::vector<Vector> points = Points(s, row, FlexF::SolvedPoints);
  // The solved path wins; the seed points are used only when it is missing or empty. With neither,
  // the node still gets a line of no points.
  if (points.empty()) points = Points(s, row, FlexF::SeedPoints);
  const int n = static_cast<int>(points.size());
  line->InitControlPoints(n);
  for (int k = 0; k < n; ++k) {
    double q[3];
    FbxPointToFile(ctx, &points[k].x, q);
    line->SetControlPointAt(FbxVector4(q[0], q[1], q[2], 1), k);
  }
  line->SetIndexArraySize(n);
  // The last argument marks the end of a line, so four points give indices 0 to 3 with only index
  // 3 as an end, which makes one unbroken curve.
  for (int k = 0; k < n; ++k) line->SetPointIndexAt(k, k, k == n - 1);
  line->ComputeBBox();
  uint32_t color =
      static_cast<uint32_t>(FbxRowInt(s, A_FLEX, row, FlexF::Color, kFlexDefaultColor));
  // Without loaded preferences PrefColor hands the default colour back.
  if (color == kFlexDefaultColor) color = PrefColor(kFlexColour3d, color);
  line->FindProperty("Color").Set(FbxColorOf(color));
  line->FindProperty("Renderable").Set(true);
  // A hidden flex is still exported, as an invisible node; only the export field above leaves it
  // out.
  node->SetVisibility(FbxRowInt(s, A_FLEX, row, FlexF::Shown, 1) != 0);
  parent->AddChild(node);
}
