// The projection screen of an exported camera: a grid in front of the
// camera carrying the shot, bent by the lens distortion (the normal
// screen) or with its texture coordinates bent (the UV screen), keyed for
// zooms and, when the distortion changes over the shot, given a per-frame
// vertex cache. The rules for where the distortion comes from and when the
// screen is a UV one are shared with the Alembic screen.
#include <cmath>
#include <memory>
#include <vector>

#include "image/fetchspec.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "platform/dialog.h"
#include "platform/view.h"
#include "core/base/win32.h"
#include "prefs/wfprefs.h"
#include "prep/warpmap.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Both ends are included, so 9 and 12 count and 8 and 13 do not. A lens of such a type is taken as
// distorted even when the defaults test in the caller finds nothing.
bool AdvancedType(int type) { return type >= 9 && type <= 12; }

std::string Named(QilI* s, int camera) {
  Str name;
  s->GetString(&name, A_OBJ, camera, ObjF::Name);
  return name.Text();
}

// The name is spliced in as plain text in place of the first %s, so a percent sign inside it is
// not read as a format. The return value is the id of the button pressed.
int Ask(const std::string& format, const std::string& name, UINT type) {
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return MessageBox(GetActiveWindow(), text.c_str(), "Quillmere", type);
}

}  // namespace

// Returns 0 for the solver's distortion and nonzero for the preprocessor's. The user is asked only
// when the setting points at the side without distortion while the other side has some. With
// distortion on neither side the setting stands, any nonzero value becoming 1.
int ScreenUsesPreprocessor(QilI* s, int camera, int usePreprocessor) {
  const int shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0);
  const bool solver = AdvancedType(FbxRowInt(s, A_OBJ, camera, ObjF::AdvLensType, 0)) ||
                      !s->IsObjLensAtDefaults(ObjRef{camera});
  const bool prep = AdvancedType(FbxRowInt(s, A_SHOT, shot, ShotF::PreLensType, 0)) ||
                    !s->IsShotPreLensNull(shot);
  const std::string name = Named(s, camera);
  if (solver && prep) {
    // With distortion on both sides no choice gives a correct export, so this only warns and hands
    // the setting back unchanged.
    Ask("%s has distortion in both the solver and image preprocessor. Probably you did a solve without "
        "removing a prior Lens Workflow run. This cannot be exported correctly; do some Undos to fix the scene.",
        name, 0x30);
    return usePreprocessor;
  }
  if (usePreprocessor == 0) {
    if (!prep) return 0;
    return Ask("%s has distortion in the image preprocessor, but 'Based on' is set to solver. Answer YES to "
               "export the image preprocessor distortion. Change the 'Based on' setting to avoid this message.",
               name, 0x24) == IDYES
               ? 1
               : 0;
  }
  if (!solver) return 1;
  // Only an explicit No moves to the solver here, and only an explicit Yes moves to the
  // preprocessor above. A box that fails to open returns 0 and so leaves the setting as it was in
  // both cases.
  return Ask("%s has distortion in the solver, but 'Based on' is set to Image preprocessor. Most likely, you "
             "forgot to run the Lens Workflow script. Answer YES if that is the case, then discard this export, "
             "run the script, and export again. Answer NO to export the solver distortion, if you are using "
             "overscan renders, and change the 'Based on' setting to avoid this message.",
             name, 0x24) == IDNO
             ? 0
             : usePreprocessor;
}

// Mode 2 forces a UV screen. Mode 1 decides by the calibration map of the shot's lens preset, and
// falls back to the normal screen when the preset is empty, the cache does not exist or the map is
// not found.
bool ScreenIsUvScreen(QilI* s, int shot, int uvScreenMode) {
  if (uvScreenMode == 2) return true;
  // 0, -99 and values the exporter scripts do not offer: the normal screen.
  if (uvScreenMode != 1) return false;
  Str preset;
  if (s->GetSafeType(A_SHOT, shot, ShotF::LensPresetName) == DT_STR)
    s->GetString(&preset, A_SHOT, shot, ShotF::LensPresetName);
  if (preset.Len() == 0 || !TheCaliMapCache) return false;
  CaliMap* map = TheCaliMapCache->Get(preset);
  if (!map) return false;
  const bool full = map->NeedsFullMap();
  // The answer is read into a local first, because the map must not be touched once its reference
  // is given back.
  map->Release();
  return full;
}

// Settings 1 and 2 are mirror images by frame parity: frame 7 gives 1 under setting 1 and 0 under
// setting 2, and frame 8 the reverse.
int ScreenFieldFlag(int interlace, int frame) {
  switch (interlace) {
    case 1: return frame & 1;
    case 2: return (frame & 1) == 0;
    case 4: return 1;
    default: return 0;  // 0 and 3 progressive; a setting above 4 counts as 0
  }
}

namespace {

// The lens mapping of normalised points at one frame: through the solver's
// lens engine or the preprocessor's warp.
class ScreenLens {
 public:
  // Only stores the settings. At must run before Map, since it is At that prepares the engine or
  // the warp for a frame.
  ScreenLens(FbxExportContext* ctx, int camera, bool usePrep, int width, int height)
      : ctx(ctx), camera(camera), usePrep(usePrep), width(width), height(height) {}
  // The focal value is the reciprocal of the tangent of half the field of view, in units of half
  // the image width: a 90 degree view gives 1. Only the solver branch of Map uses it.
  void At(int frame, double focal) {
    QilI* s = ctx->scene;
    this->focal = focal;
    if (!usePrep) {
      LensParams lens;
      s->GetObjLens(ObjRef{camera}, frame, &lens);
      SolverLensEng::InitPrezeroed(&engine, lens, ctx->imageAspect);
      return;
    }
    // Without images there is no frame to warp: the grid stays regular.
    if (width <= 0 || height <= 0) return;
    const int shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0);
    FetchSpec spec;
    FetchSpec::Build(&spec, s, shot, frame, 3);
    warp = std::make_unique<WarpMap>();
    warp->Setup(spec, ScreenFieldFlag(FbxRowInt(s, A_SHOT, shot, ShotF::Interlace, 0), frame), width, height, 0);
  }
  // forward: the lens model applied (warp flags 15), else its inverse (14).
  void Map(bool forward, double x, double y, double out[2]) const {
    // The point is copied through first, so each early return below leaves it unmoved.
    out[0] = x;
    out[1] = y;
    if (!usePrep) {
      if (engine.identity) return;
      if (forward)
        engine.Distort(nullptr, x, y, focal, out);
      else
        engine.Undistort(nullptr, x, y, focal, out);
      return;
    }
    // A point the warp cannot map (no usable map) keeps its place rather
    // than folding onto the screen's centre.
    const double in[2] = {x, y};
    if (warp && !warp->MapPoint(forward ? 15 : 14, in, out)) out[0] = x, out[1] = y;
  }

 private:
  FbxExportContext* ctx;
  int camera;
  bool usePrep;
  int width, height;
  double focal = 1;
  SolverLensEng engine;
  std::unique_ptr<WarpMap> warp;
};

// The full horizontal angle in radians: callers halve it and pass it straight to tan, and position
// divides only the height by the image aspect.
double Fov(QilI* s, int camera, int frame) {
  double fov = 0;
  s->GetObjFOV(ObjRef{camera}, frame, &fov);
  return fov;
}

}  // namespace

// A nonzero relfar is a multiple of the world size. Otherwise the scene's far distance is used,
// and if that is 0 too, the preferred multiple of the world size, or 100 without preferences. The
// factor 0.995 keeps the screen just inside that distance: a far value of 1000 puts it at 995.
double ScreenDistance(QilI* s, double relfar, double worldSize) {
  if (relfar != 0) return relfar * worldSize * 0.995;
  double far = 0;
  if (s->GetSafeType(A_SCENE, ScnF::PerspFar) == DT_DBL) far = s->GetDouble(A_SCENE, ScnF::PerspFar);
  if (far == 0) far = (TheWFPrefs ? TheWFPrefs->GetDouble(PrefId::RelFarClip) : 100) * worldSize;
  return 0.995 * far;
}

void ExportFbxScreen(FbxExportContext* ctx, int camera, FbxNode* cameraNode) {
  QilI* s = ctx->scene;
  const FbxExportOptions& o = ctx->options;
  const int shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0);
  const std::string name = Named(s, camera) + "Screen";
  FbxNode* node = FbxNode::Create(ctx->manager(), name.c_str());
  FbxMesh* mesh = FbxMesh::Create(ctx->manager(), "");
  node->SetNodeAttribute(mesh);
  FbxLayer* layer = mesh->GetLayer(0) ? mesh->GetLayer(0) : mesh->GetLayer(mesh->CreateLayer());
  const bool usePrep = ScreenUsesPreprocessor(s, camera, o.usePreprocessor) != 0;
  const bool uvScreen = ScreenIsUvScreen(s, shot, o.uvScreenMode);

  // The node becomes a child of the camera and its points are computed in the camera's own axes,
  // so it needs no offset or turn.
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  SetNodeTransform(ctx, &identity, node);
  const double D = ScreenDistance(s, o.relfar, ctx->worldSize);
  const double T0 = std::tan(Fov(s, camera, ctx->firstFrame) / 2);
  const double A = ctx->imageAspect;
  const bool lensAnimated = usePrep ? s->IsShotPreLensAnimated(shot) : s->IsObjLensAnimated(ObjRef{camera});

  // A zoom is keyed as scale only when the points themselves stay put over the shot. The vertex
  // cache below already uses each frame's own tangent, so both together would apply the zoom
  // twice; testing both lenses here rules that out.
  if (!IsCameraFovConstant(s, camera) && (uvScreen || (!s->IsShotPreLensAnimated(shot) && !s->IsObjLensAnimated(ObjRef{camera})))) {
    node->LclScaling.Set(FbxDouble3(1, 1, 1));
    node->LclScaling.GetCurveNode(ctx->layer, true);
    static const int kRotationOrderValue[4] = {4, 0, 5, 3};
    node->RotationOrder.Set(kRotationOrderValue[ctx->RotOrder()]);
    FbxAnimCurve* y = node->LclScaling.GetCurve(ctx->layer, "Y", true);
    FbxAnimCurve* z = node->LclScaling.GetCurve(ctx->layer, "Z", true);
    y->KeyModifyBegin();
    z->KeyModifyBegin();
    for (int f = ctx->firstFrame; f <= ctx->lastFrame; ++f) {
      // The mesh is built for the first frame's view, so its key is 1. Going from 90 to 60 degrees
      // gives tan 30 / tan 45, about 0.577.
      const double k = std::tan(Fov(s, camera, f) / 2) / T0;
      AddFbxKey(y, ctx->TimeOf(f), k);
      AddFbxKey(z, ctx->TimeOf(f), k);
    }
    y->KeyModifyEnd();
    z->KeyModifyEnd();
  }

  const int M = o.vgrid, N = ctx->screenColumns;
  int width = 0, height = 0;
  if (ShotImages* images = s->GetShotImages(shot)) {
    width = images->reader ? images->GetWidth() : 1920;
    height = images->reader ? images->GetHeight() : 1080;
  }
  ScreenLens lens(ctx, camera, usePrep, width, height);
  lens.At(ctx->firstFrame, 1 / T0);
  // Grid points at a frame: positions, and the texture coordinates.
  const auto position = [&](double x, double y, double t0, double* out) {
    const double S = o.scaling;
    if (o.fixScreen) {
      out[0] = D * x * t0 * S, out[1] = -D * y * t0 / A * S, out[2] = -D * S;
    } else {
      // Here the camera looks along +X with Z to the right; the other branch looks along -Z with X
      // to the right. Y is negated because row 0 is the top of the image. With D 995, t0 0.5, A 2
      // and S 1, the top right corner is (995, 248.75, 497.5).
      out[0] = D * S, out[1] = -D * y * t0 / A * S, out[2] = D * x * t0 * S;
    }
  };
  const auto vertex = [&](const ScreenLens& l, double t0, int r, int c, double* out) {
    // Columns 0 to N and rows 0 to M both run from -1 to 1, edges included.
    const double x = 2.0 * c / N - 1, y = 2.0 * r / M - 1;
    double m[2] = {x, y};
    if (!uvScreen && o.lmode == 1) l.Map(false, x, y, m);
    if (!uvScreen && o.lmode == 2) l.Map(true, x, y, m);
    position(m[0], m[1], t0, out);
  };
  const int points = (N + 1) * (M + 1);
  mesh->InitControlPoints(points);
  FbxLayerElementUV* diff = FbxLayerElementUV::Create(mesh, (name + "_UVDiff").c_str());
  FbxLayerElementUV* emit = FbxLayerElementUV::Create(mesh, (name + "_UVEmit").c_str());
  for (FbxLayerElementUV* e : {diff, emit}) {
    // Coordinates are matched to control points by position in the array, so they must be added in
    // the same row by row order as the index r * (N + 1) + c.
    e->SetMappingMode(FbxLayerElement::eByControlPoint);
    e->SetReferenceMode(FbxLayerElement::eDirect);
  }
  for (int r = 0; r <= M; ++r) {
    for (int c = 0; c <= N; ++c) {
      double p[3];
      vertex(lens, T0, r, c, p);
      mesh->SetControlPointAt(FbxVector4(p[0], p[1], p[2], 1), r * (N + 1) + c);
      const double u = static_cast<double>(c) / N, v = static_cast<double>(r) / M;
      // Texture v runs upward while rows run down the image, hence 1 - v.
      FbxVector2 uv(u, 1 - v);
      if (uvScreen && (o.lmode == 1 || o.lmode == 2)) {
        double m[2];
        // The direction is the opposite of the one vertex uses for the same lmode: moving the
        // texture coordinates one way shifts the picture as moving the points the other way does.
        lens.Map(o.lmode == 1, 2 * u - 1, 2 * v - 1, m);
        uv = FbxVector2((m[0] + 1) / 2, 1 - (m[1] + 1) / 2);
      }
      diff->GetDirectArray().Add(uv);
      emit->GetDirectArray().Add(uv);
    }
  }
  layer->SetUVs(diff, FbxLayer::eTextureDiffuse);
  layer->SetUVs(emit, FbxLayer::eTextureEmissive);
  for (int r = 1; r <= M; ++r) {
    for (int i = 0; i < N; ++i) {
      // g is the cell's lower left point and up the one above it. With N 4, the first cell is 5,
      // 6, 1, 0, counterclockwise as seen from the camera, which agrees with the normals set
      // below.
      const int g = r * (N + 1) + i, up = g - (N + 1);
      const int quad[4] = {g, g + 1, up + 1, up};
      const int tris[2][3] = {{g, g + 1, up + 1}, {g, up + 1, up}};
      if (o.doQuad) {
        mesh->BeginPolygon();
        for (int k : quad) mesh->AddPolygon(k);
        mesh->EndPolygon();
        continue;
      }
      for (const auto& t : tris) {
        mesh->BeginPolygon();
        for (int k : t) mesh->AddPolygon(k);
        mesh->EndPolygon();
      }
    }
  }
  mesh->BuildMeshEdgeArray();
  FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(mesh, "");
  normals->SetMappingMode(FbxLayerElement::eByControlPoint);
  normals->SetReferenceMode(FbxLayerElement::eDirect);
  // The lens moves points only within the screen's plane, so one normal pointing back at the
  // camera holds for every point, bent or not.
  const FbxVector4 facing = o.fixScreen ? FbxVector4(0, 0, 1, 1) : FbxVector4(-1, 0, 0, 1);
  for (int k = 0; k < points; ++k) normals->GetDirectArray().Add(facing);
  layer->SetNormals(normals);

  cameraNode->AddChild(node);
  FbxSurfacePhong* material = MakeFbxMaterial(ctx, node, 0xFFFFFF, 1.0);
  MakeFbxShotTexture(ctx, shot, name.c_str(), material);

  // A UV screen's points do not depend on the lens, so it never needs a cache; neither does a lens
  // that stays the same.
  if (uvScreen || o.pcmode < 1 || !lensAnimated) return;
  AttachFbxVertexCache(ctx, node);
  WriteFbxVertexCache(
      ctx, node, points,
      [&](int f, double* xyz) {
        const double t0 = std::tan(Fov(s, camera, f) / 2);
        // A new lens for each frame leaves the first frame's lens alone. The points are written in
        // control point order, three doubles each.
        ScreenLens at(ctx, camera, usePrep, width, height);
        at.At(f, 1 / t0);
        for (int r = 0; r <= M; ++r)
          for (int c = 0; c <= N; ++c) vertex(at, t0, r, c, xyz + 3 * (r * (N + 1) + c));
      },
      "Vertex cache write open error: %s\n");
}
