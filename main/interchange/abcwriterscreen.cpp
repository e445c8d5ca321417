// The projection screen of an exported camera in the Alembic export: a
// grid on the camera's -Z axis covering its field of view, in the camera's
// own frame, bent by the lens (or with its texture coordinates bent), with
// scale samples for zooms and per-frame samples for an animated lens.
//
// Row 0 of the grid is the top of the image (y = -1) and carries v = 1, the
// top of the texture: it is placed at +Y, where the camera sees the top of
// its image, as the FBX screen does, so the plate stands upright.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "image/fetchspec.h"
#include "interchange/abcwriter.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "prep/warpmap.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

double Fov(QilI* s, int camera, int frame) {
  double fov = 0;
  s->GetObjFOV(ObjRef{camera}, frame, &fov);
  return fov;
}

// The grid of one frame: positions, and on request normals and texture
// coordinates. `map` turns a grid point into the mapped one (forward: the
// lens's distortion) and reports false where it has none.
struct ScreenGrid {
  const AbcExportContext* ctx;
  bool uvScreen;
  int U, V;
  double d;
  template <typename Map>
  void Build(double fov, const Map& map, std::vector<float>* positions, std::vector<float>* normals,
             std::vector<float>* uvs) const {
    const int lmode = ctx->options.lmode;
    const double t = std::tan(fov / 2), a = ctx->aspect, s = ctx->options.scaling;
    for (int r = 0; r <= V; ++r) {
      for (int c = 0; c <= U; ++c) {
        const double x = 2.0 * c / U - 1, y = 2.0 * r / V - 1;
        double m[2] = {x, y};
        double u = static_cast<double>(c) / U, v = 1 - static_cast<double>(r) / V;
        if (!uvScreen && (lmode == 1 || lmode == 2)) {
          map(lmode == 2, x, y, m);
        } else if (uvScreen && (lmode == 1 || lmode == 2)) {
          double q[2] = {x, y};
          map(lmode == 1, x, y, q);
          u = (1 + q[0]) / 2;
          v = (1 - q[1]) / 2;
        }
        positions->insert(positions->end(), {static_cast<float>(m[0] * t * d * s),
                                             static_cast<float>(-m[1] * t / a * d * s), static_cast<float>(-d * s)});
        if (normals) normals->insert(normals->end(), {0.0f, 0.0f, 1.0f});
        if (uvs) uvs->insert(uvs->end(), {static_cast<float>(u), static_cast<float>(v)});
      }
    }
  }
};

void SolverMap(const SolverLensEng& eng, double focal, bool forward, double x, double y, double out[2]) {
  out[0] = x;
  out[1] = y;
  if (eng.identity) return;
  if (forward)
    eng.Distort(nullptr, x, y, focal, out);
  else
    eng.Undistort(nullptr, x, y, focal, out);
}

void SolverGrid(const ScreenGrid& grid, QilI* s, int camera, int frame, std::vector<float>* p,
                std::vector<float>* n, std::vector<float>* uv) {
  LensParams lens;
  s->GetObjLens(ObjRef{camera}, frame, &lens);
  SolverLensEng eng;
  SolverLensEng::InitPrezeroed(&eng, lens, grid.ctx->aspect);
  const double fov = Fov(s, camera, frame), focal = 1 / std::tan(fov / 2);
  grid.Build(fov, [&](bool forward, double x, double y, double* out) { SolverMap(eng, focal, forward, x, y, out); }, p, n,
             uv);
}

// Faces once: quads, or two triangles a cell running against the quad.
void Faces(int U, int V, bool quads, std::vector<int32_t>* indices, std::vector<int32_t>* counts) {
  const auto at = [U](int r, int c) { return r * (U + 1) + c; };
  for (int r = 1; r <= V; ++r) {
    for (int c = 1; c <= U; ++c) {
      // The cells' corners as the program lists them, reversed because row
      // r now lies below row r - 1: the faces keep facing the camera.
      if (quads) {
        indices->insert(indices->end(), {at(r - 1, c - 1), at(r - 1, c), at(r, c), at(r, c - 1)});
        counts->push_back(4);
      } else {
        indices->insert(indices->end(), {at(r, c - 1), at(r, c), at(r - 1, c)});
        indices->insert(indices->end(), {at(r, c - 1), at(r - 1, c), at(r - 1, c - 1)});
        counts->insert(counts->end(), {3, 3});
      }
    }
  }
}

}  // namespace

void BuildScreenGridFromPrep(AbcExportContext* ctx, int camera, int frame, bool uvScreen, int U, int V, double d,
                             std::vector<float>* positions, std::vector<float>* normals, std::vector<float>* uvs) {
  QilI* s = ctx->scene;
  const int shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, -1);
  int width = 0, height = 0;
  if (ShotImages* images = shot >= 0 ? s->GetShotImages(shot) : nullptr) {
    width = images->reader ? images->GetWidth() : 1920;
    height = images->reader ? images->GetHeight() : 1080;
  }
  const ScreenGrid grid{ctx, uvScreen, U, V, d};
  // Without images there is no frame to warp: the grid stays regular.
  if (width <= 0 || height <= 0) {
    grid.Build(Fov(s, camera, frame), [](bool, double, double, double*) {}, positions, normals, uvs);
    return;
  }
  FetchSpec spec;
  FetchSpec::Build(&spec, s, shot < 0 ? 0 : shot, frame, 3);
  auto warp = std::make_unique<WarpMap>();
  // The field follows the parity of the export's first frame.
  warp->Setup(spec, ScreenFieldFlag(FbxRowInt(s, A_SHOT, shot, ShotF::Interlace, 0), ctx->start), width, height, 0);
  grid.Build(Fov(s, camera, frame),
             [&](bool forward, double x, double y, double* out) {
               const double in[2] = {x, y};
               // A point the warp cannot map (no usable map) keeps its place
               // rather than folding onto the screen's centre.
               if (!warp->MapPoint(forward ? 15 : 14, in, out)) out[0] = x, out[1] = y;
             },
             positions, normals, uvs);
}

void WriteAbcCameraScreen(AbcExportContext* ctx, int camera, AbcOObject* cameraXform) {
  QilI* s = ctx->scene;
  const AbcExportOptions& o = ctx->options;
  const int shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0);
  Str cameraName;
  s->GetString(&cameraName, A_OBJ, camera, ObjF::Name);
  std::string name = std::string(cameraName.Text()) + "Screen";
  MakeUniqueAbcName(ctx, &name);
  const double d = o.scnovr != 0 ? o.scnovr : ScreenDistance(s, 0, ctx->worldSize);
  const bool constantFov = IsCameraFovConstant(s, camera) != 0;
  const bool usePrep = ScreenUsesPreprocessor(s, camera, o.usePreprocessor) != 0;
  const bool uvScreen = ScreenIsUvScreen(s, shot, o.uvScreenMode);
  AbcOXform screen = AbcOXform::Scaling(cameraXform, name, constantFov ? 0 : ctx->timeSampling);
  const bool prepAnimated = s->IsShotPreLensAnimated(shot), solverAnimated = s->IsObjLensAnimated(ObjRef{camera});
  if (!constantFov && (uvScreen || (!prepAnimated && !solverAnimated))) {
    const double t0 = std::tan(Fov(s, camera, ctx->start) / 2);
    for (int f = ctx->start; f <= ctx->stop; ++f) {
      const double k = std::tan(Fov(s, camera, f) / 2) / t0;
      const double v[3] = {k, k, 1};
      screen.Set3(v);
    }
  }
  std::string shapeName = name + "Shape";
  MakeUniqueAbcName(ctx, &shapeName);
  AbcOPolyMesh shape(screen.object, shapeName, ctx->timeSampling, true, true);
  const int U = ctx->screenColumns, V = o.vgrid;
  std::vector<int32_t> indices, counts;
  Faces(U, V, o.doQuad != 0, &indices, &counts);
  const ScreenGrid grid{ctx, uvScreen, U, V, d};
  std::vector<float> p, n, uv;
  const auto frameGrid = [&](int f, std::vector<float>* pos, std::vector<float>* nrm, std::vector<float>* tex) {
    if (usePrep)
      BuildScreenGridFromPrep(ctx, camera, f, uvScreen, U, V, d, pos, nrm, tex);
    else
      SolverGrid(grid, s, camera, f, pos, nrm, tex);
  };
  frameGrid(ctx->start, &p, &n, &uv);
  shape.Set(p.data(), p.size() / 3, indices.data(), indices.size(), counts.data(), counts.size(), uv.data(), n.data());
  const bool perFrame = !uvScreen && (usePrep ? prepAnimated : solverAnimated);
  if (!perFrame) return;
  for (int f = ctx->start + 1; f <= ctx->stop; ++f) {
    p.clear();
    frameGrid(f, &p, nullptr, nullptr);
    shape.Set(p.data(), p.size() / 3, indices.data(), indices.size(), counts.data(), counts.size(), uv.data(), n.data());
  }
}
