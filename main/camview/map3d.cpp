// Camera mappings: see the header.
#include "camview/map3d.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "camview/camview.h"
#include "core/base/assert.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/lens/lenseng.h"
#include "scene/shots/shotimages.h"

namespace {

// The camera's lens through the lens engine.
class EngineLens : public Map3DLensEngine {
 public:
  EngineLens(const LensParams& lens, double aspect) { SolverLensEng::Init(&eng, lens, aspect); }
  bool Distorts() const override { return !eng.identity; }
  bool Distort(double* x, double* y, double f) const override {
    int valid = 1;
    double out[2];
    eng.Distort(&valid, *x, *y, f, out);
    *x = out[0], *y = out[1];
    return valid != 0;
  }
  bool Undistort(double* x, double* y, double f) const override {
    int valid = 1;
    double out[2];
    eng.Undistort(&valid, *x, *y, f, out);
    *x = out[0], *y = out[1];
    return valid != 0;
  }

 private:
  SolverLensEng eng;
};

constexpr double kPi = 3.141592653589793;
constexpr double kInv2Pi = 0.15915494309189535;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kInvPi = 0.3183098861837907;

// p·M + t, or p·M alone.
void Apply(const Transform& m, const double p[3], bool translate, double out[3]) {
  // Points are row vectors: the 3x3 part has its rows at m[0], m[3] and m[6], and the translation
  // starts at m[9].
  for (int i = 0; i < 3; ++i) {
    out[i] = p[0] * m.m[i] + p[1] * m.m[3 + i] + p[2] * m.m[6 + i] + (translate ? m.m[9 + i] : 0.0);
  }
}

// The camera's own row: follow the host links until a row hosts itself.
ObjRef RootCamera(QilI* scene, ObjRef o) {
  int count = scene->GetCount(A_OBJ);
  int r = o.row;
  // The guard bounds the walk by the object count, so host links that form a loop still end.
  for (int guard = count; guard >= 0 && r >= 0 && r < count; --guard) {
    int h = scene->GetInt(A_OBJ, r, ObjF::Host);
    if (h == r || h < 0 || h >= count) break;
    r = h;
  }
  return ObjRef{r};
}

void ShotImageSize(QilI* scene, int shot, int32_t* w, int32_t* h) {
  *w = *h = 0;
  ShotImages* images = scene->GetShotImages(shot);
  if (images) {
    int iw = 0, ih = 0;
    images->GetSize(&iw, &ih);
    *w = iw;
    *h = ih;
  }
}

}  // namespace

int32_t Map3DNearest(double t) {
  // Written as a negated range test so that NaN fails it too; NaN and out-of-range values both
  // yield the smallest int32, where a direct cast would be undefined.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  // nearbyint rounds in the current mode, which the process keeps at
  // round-to-nearest-even.
  return static_cast<int32_t>(std::nearbyint(t));
}

Map3D::~Map3D() = default;

Map3DCameraBase::~Map3DCameraBase() { delete engine; }

void Map3DCameraBase::Setup(const Transform* objectXform, int frame, ObjRef* camera) {
  QilI* s = Scene();
  if (frame == kMap3DCurrentFrame) frame = s->currentFrame;
  ObjRef cam = camera ? *camera : ObjRef{-1};
  // A null camera pointer or a negative row selects the mapping's default. The root row found next
  // is written back, so the caller learns which camera is in use.
  if (cam.row < 0) cam = DefaultCamera();
  cam = RootCamera(s, cam);
  if (camera) *camera = cam;

  OldTransformKey pose{};
  s->GetObjPose(cam, frame, &pose, kPathSolvedElseSeed);
  Transform inverse;
  XformInvert(&inverse, &pose.xform);
  Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  // With row vectors the left factor acts first: object to world, then world to camera. V
  // therefore takes object coordinates straight to camera coordinates.
  XformMul(&V, objectXform ? objectXform : &identity, &inverse);

  int shot = s->GetInt(A_OBJ, cam.row, ObjF::Shot);
  vr = s->GetInt(A_SHOT, shot, ShotF::VrMode) & 1;
  aspect = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  anamorphic = s->GetObjAnamorphicDistance(cam, frame);
  // The 360-degree path returns before f, K and P are set, so the projecting methods must test vr
  // before touching them.
  if (vr) {
    ShotImageSize(s, shot, &vrWidth, &vrHeight);
    // A mapping set up again for a 360-degree camera drops the lens of the
    // one before.
    delete engine;
    engine = nullptr;
    return;
  }
  LensParams lens;
  s->GetObjLens(cam, frame, &lens);
  double fov = 0;
  s->GetObjFOV(cam, frame, &fov);
  // The cotangent of half the field of view, which is in radians: 90 degrees gives f = 1.
  f = 1.0 / std::tan(fov * 0.5);
  delete engine;
  // The mapping owns the engine, and the destructor frees it. Null stands for a lens without
  // distortion, which Divide then skips.
  engine = IsDistorting(lens) ? new EngineLens(lens, aspect) : nullptr;
  // The camera looks along -z, so the third output, -z, is the positive divisor for points in
  // front. Y is negated because pixel rows grow downwards. With f = 1 and aspect 1.5, point (1, 1,
  // -2) becomes (1, -1.5, 2), and Divide makes that (0.5, -0.75).
  K = Transform{{f, 0, 0, 0, -aspect * f, 0, 0, 0, -1, 0, 0, 0}};
  XformMul(&P, &V, &K);
}

int Map3DCameraBase::Divide(double x, double y, double w, bool anamorphicBranch, double* ox,
                            double* oy, int* front) {
  int valid = 1;
  // An anamorphic lens has separate divisors for the two axes: with w = 4 and a distance of 1, x
  // is divided by 4 and y by 5. The point is in front only if both are positive; if either is zero
  // the result is the picture centre, marked invalid.
  if (anamorphicBranch && anamorphic != 0) {
    double w2 = w + anamorphic;
    if (w != 0 && w2 != 0) {
      x /= w;
      y /= w2;
    } else {
      x = y = 0;
      valid = 0;
    }
    *front = (w > 0 && w2 > 0);
  } else {
    // A zero w leaves valid at 1 but front at 0, so callers must check both.
    double inv = w != 0 ? 1.0 / w : 0.0;
    x *= inv;
    y *= inv;
    *front = inv > 0;
  }
  // The lens works on the divided coordinates, so this has to follow the division. A failure only
  // clears valid; the outputs are written regardless.
  if (engine && engine->Distorts()) {
    if (!engine->Distort(&x, &y, f)) valid = 0;
  }
  *ox = x;
  *oy = y;
  return valid;
}

void Map3DCameraBase::VrAngles(const double c[3], double* u01, double* v01) {
  // Longitude is measured from -z towards +x. Straight ahead gives (0.5, 0.5), +x gives u = 0.75,
  // and straight up gives v = 0, the top row.
  double lon = std::atan2(c[0], -c[2]);
  double lat = std::atan2(c[1], std::sqrt(c[0] * c[0] + c[2] * c[2]));
  *u01 = (lon + kPi) * kInv2Pi;
  *v01 = (kHalfPi - lat) * kInvPi;
}

int Map3DCameraBase::ProjectPoint(const double p[3], Map3DPixel* out, int* inFront) {
  if (vr) {
    double c[3], u, v;
    Apply(V, p, true, c);
    VrAngles(c, &u, &v);
    VrToPixel(u * vrWidth, v * vrHeight, out);
    // A panorama covers every direction, so no point is rejected for lying behind the camera.
    return 1;
  }
  double h[3], x, y;
  int front = 0;
  Apply(P, p, true, h);
  int valid = Divide(h[0], h[1], h[2], true, &x, &y, &front);
  if (inFront) *inFront = front;
  ToPixel(x, y, out);
  return front && valid;
}

int Map3DCameraBase::ProjectDirection(const double d[3], Map3DPixel* out) {
  if (vr) {
    double c[3], u, v;
    Apply(V, d, false, c);
    VrAngles(c, &u, &v);
    VrToPixel(u * vrWidth, v * vrHeight, out);
    return 1;
  }
  double h[3], x, y;
  int front = 0;
  // Without translation this gives the vanishing point of the direction. The anamorphic offset is
  // left out because a fixed distance means nothing for a point at infinity.
  Apply(P, d, false, h);
  int valid = Divide(h[0], h[1], h[2], false, &x, &y, &front);
  ToPixel(x, y, out);
  return front && valid;
}

int Map3DCameraBase::ProjectCameraPoint(const double c[3], Map3DPixel* out) {
  if (vr) {
    double u, v;
    VrAngles(c, &u, &v);
    VrToPixel(u * vrWidth, v * vrHeight, out);
    return 1;
  }
  double h[3], x, y;
  int front = 0;
  // The input is already in camera coordinates, so K is applied alone; P would apply V a second
  // time.
  Apply(K, c, true, h);
  int valid = Divide(h[0], h[1], h[2], true, &x, &y, &front);
  ToPixel(x, y, out);
  return front && valid;
}

void Map3DCameraBase::ToCamera(const double p[3], double out[3]) { Apply(V, p, true, out); }
void Map3DCameraBase::ToCameraDirection(const double d[3], double out[3]) {
  Apply(V, d, false, out);
}

int Map3DCameraBase::WorldToNormalized(const double p[3], double out[2]) {
  if (vr) {
    double c[3], u, v;
    Apply(V, p, true, c);
    VrAngles(c, &u, &v);
    // Brings 0..1 to the -1..1 range that the flat branch uses: u = 0.75 becomes 0.5.
    out[0] = 2 * u - 1;
    out[1] = 2 * v - 1;
    return 1;
  }
  double h[3];
  int front = 0;
  Apply(P, p, true, h);
  int valid = Divide(h[0], h[1], h[2], true, &out[0], &out[1], &front);
  return front && valid;
}

double Map3DCameraBase::NearClipOf(ObjRef camera) {
  QilI* s = Scene();
  // A non-zero scene value wins; zero means a preference factor times the camera's world size.
  double near = s->GetDouble(A_SCENE, ScnF::PerspNear);
  if (near != 0) return near;
  return PrefDouble(PrefId::RelNearClip) * s->GetDouble(A_OBJ, camera.row, ObjF::WorldSize);
}

// ---- Map3DCamView ----

QilI* Map3DCamView::Scene() { return view->scene; }
ObjRef Map3DCamView::DefaultCamera() { return ObjRef{view->objRow}; }
int Map3DCamView::GetImageWidth() { return view->imgW; }
int Map3DCamView::GetImageHeight() { return view->imgH; }
double Map3DCamView::GetScaleX() { return view->scaleX; }
double Map3DCamView::GetScaleY() { return view->scaleY; }
double Map3DCamView::GetOffsetX() { return view->panX; }
double Map3DCamView::GetOffsetY() { return view->panY; }
int Map3DCamView::GetCamera() { return view->objRow; }
double Map3DCamView::GetNearClip() {
  return NearClipOf(RootCamera(view->scene, ObjRef{view->objRow}));
}

void Map3DCamView::ToPixel(double x, double y, Map3DPixel* out) {
  // Maps -1..1 to image coordinates with whole-number pixel centres, then adds the half pixel back
  // so zoom and pan act from the image edge. With width 1920, scale 0.5 and pan 10, x = 0 gives u
  // = 959.5 and pixel 490.
  double u = (x + 1) * 0.5 * view->imgW + (-0.5);
  double v = (y + 1) * 0.5 * view->imgH + (-0.5);
  out->x = Map3DNearest((u + 0.5) * view->scaleX + view->panX);
  out->y = Map3DNearest((v + 0.5) * view->scaleY + view->panY);
}

void Map3DCamView::VrToPixel(double u, double v, Map3DPixel* out) {
  // Here u is already in image pixels, not -1..1, so only zoom and pan change it.
  out->x = Map3DNearest((u + (-0.5) + 0.5) * view->scaleX + view->panX);
  out->y = Map3DNearest((v + (-0.5) + 0.5) * view->scaleY + view->panY);
}

// ---- Map3DShotView ----

Map3DShotView::Map3DShotView(QilI* scene, int camera, double scale)
    : Map3DCamView(nullptr), scene(scene), camera(camera), scale(scale) {
  shot = scene->GetInt(A_OBJ, camera, ObjF::Shot);
  QM_ASSERT(shot >= 0 && shot < scene->shotImages.Count());
  vr = scene->GetInt(A_SHOT, shot, ShotF::VrMode) & 1;
  // Loaded for flat cameras as well, since ToPixel scales by this size. The base was given a null
  // view, so the pixel methods here must not use it.
  ShotImageSize(scene, shot, &vrWidth, &vrHeight);
}

double Map3DShotView::GetNearClip() { return NearClipOf(ObjRef{camera}); }

void Map3DShotView::ToPixel(double x, double y, Map3DPixel* out) {
  // Plain image pixels without zoom or pan: at width 1920, x = 0 gives 959.5, which rounds to the
  // even 960.
  out->x = Map3DNearest((x + 1) * 0.5 * vrWidth - 0.5);
  out->y = Map3DNearest((y + 1) * 0.5 * vrHeight - 0.5);
}

void Map3DShotView::VrToPixel(double u, double v, Map3DPixel* out) {
  out->x = Map3DNearest(u - 0.5);
  out->y = Map3DNearest(v - 0.5);
}

// ---- Map3DUV ----

ObjRef Map3DUV::DefaultCamera() { return scene->activeObject; }

int Map3DUV::ProjectPoint(const double*, Map3DPixel*, int*) {
  // Camera projection is not supported by this mapping: a call raises an assertion failure, and
  // the 0 reports that no pixel was written.
  AssertFailAt("0", __FILE__, __LINE__);
  return 0;
}
int Map3DUV::ProjectDirection(const double*, Map3DPixel*) {
  AssertFailAt("0", __FILE__, __LINE__);
  return 0;
}
int Map3DUV::ProjectCameraPoint(const double*, Map3DPixel*) {
  AssertFailAt("0", __FILE__, __LINE__);
  return 0;
}
