// The rendered arm: a two-box GeoH rig (the upper arm is the root, the
// forearm hinged at (4, 0, 0) of it) with grey noise textures, rendered
// once by an outside renderer into 40 small PNG frames (tests/data/rig,
// made by render_rig.py there) with its truth in rig.json: channel values,
// the renderer's world matrices, box corners in the world and their
// projections. Shared by the tracking tests and the benchmark: the truth
// reader, a frame reader over the PNGs and the scene set-up.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "image/alphaseq.h"
#include "image/fetcher.h"
#include "image/reader.h"
#include "image/readimage.h"
#include "image/tests/sizedreader.h"
#include "mesh/data/meshrow.h"
#include "prefs/json.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace arm {

using Channels = std::array<double, 6>;  // tx ty tz rx ry rz

struct Truth {
  int width = 0, height = 0, frames = 0;
  double fov = 0;  // horizontal, radians
  Vector elbow{};
  // Box vertices in their own object's coordinates; triangles outward,
  // counter-clockwise seen from outside.
  std::vector<Vector> upper, fore;
  std::vector<std::array<int, 3>> upperFaces, foreFaces;
  std::vector<Channels> root, forearm;
  std::vector<std::array<double, 16>> upperWorld, foreWorld;  // row-major, column vectors
  std::vector<std::vector<Vector>> upperPoints, forePoints;   // world corners
  std::vector<std::vector<Point>> upperProj, foreProj;        // normalised, v down
};

inline std::string DataDir() { return QM_GEOH_RIG_DIR; }

inline std::string FramePath(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/arm%04d.png", frame);
  return DataDir() + name;
}

namespace detail {

inline bool Numbers(const WFJson* a, double* out, int n) {
  if (!a || a->ty != WFJ_array || a->Count() != n) return false;
  for (int i = 0; i < n; ++i) {
    if (a->At(i)->ty != WFJ_dbl) return false;
    out[i] = a->At(i)->dval;
  }
  return true;
}

inline bool Vectors(const WFJson* a, std::vector<Vector>* out) {
  if (!a || a->ty != WFJ_array) return false;
  for (int i = 0; i < a->Count(); ++i) {
    double v[3];
    if (!Numbers(a->At(i), v, 3)) return false;
    out->push_back({v[0], v[1], v[2]});
  }
  return true;
}

inline bool Points(const WFJson* a, std::vector<Point>* out) {
  if (!a || a->ty != WFJ_array) return false;
  for (int i = 0; i < a->Count(); ++i) {
    double v[2];
    if (!Numbers(a->At(i), v, 2)) return false;
    out->push_back({v[0], v[1]});
  }
  return true;
}

inline bool Box(const WFJson* b, std::vector<Vector>* v, std::vector<std::array<int, 3>>* f) {
  if (!b || !Vectors(b->Find("vertices"), v)) return false;
  const WFJson* faces = b->Find("faces");
  if (!faces || faces->ty != WFJ_array) return false;
  for (int i = 0; i < faces->Count(); ++i) {
    double t[3];
    if (!Numbers(faces->At(i), t, 3)) return false;
    f->push_back({int(t[0]), int(t[1]), int(t[2])});
  }
  return true;
}

}  // namespace detail

// Reads rig.json; false with a message when it is missing or malformed.
inline bool LoadTruth(Truth* t, std::string* error) {
  std::ifstream in(DataDir() + "/rig.json");
  std::stringstream text;
  text << in.rdbuf();
  Str message;
  std::unique_ptr<WFJson> root(WFJSONread(text.str().c_str(), &message));
  *error = "rig.json: malformed";
  if (!root) {
    *error = std::string("rig.json: ") + message.Text();
    return false;
  }
  double v[4];
  const auto one = [&](const char* key, double* out) {
    const WFJson* n = root->Find(key);
    return n && n->ty == WFJ_dbl && ((*out = n->dval), true);
  };
  if (!one("width", &v[0]) || !one("height", &v[1]) || !one("frames", &v[2]) || !one("fov", &t->fov)) return false;
  t->width = int(v[0]), t->height = int(v[1]), t->frames = int(v[2]);
  if (!detail::Numbers(root->Find("elbow"), v, 3)) return false;
  t->elbow = {v[0], v[1], v[2]};
  if (!detail::Box(root->Find("upper"), &t->upper, &t->upperFaces) ||
      !detail::Box(root->Find("forearm"), &t->fore, &t->foreFaces))
    return false;
  const WFJson* frames = root->Find("frame");
  if (!frames || frames->ty != WFJ_array || frames->Count() != t->frames) return false;
  for (int f = 0; f < t->frames; ++f) {
    const WFJson* r = frames->At(f);
    Channels a, b;
    std::array<double, 16> mu, mf;
    t->upperPoints.emplace_back();
    t->forePoints.emplace_back();
    t->upperProj.emplace_back();
    t->foreProj.emplace_back();
    if (!detail::Numbers(r->Find("root"), a.data(), 6) || !detail::Numbers(r->Find("forearm"), b.data(), 6) ||
        !detail::Numbers(r->Find("upperWorld"), mu.data(), 16) ||
        !detail::Numbers(r->Find("foreWorld"), mf.data(), 16) ||
        !detail::Vectors(r->Find("upperPoints"), &t->upperPoints.back()) ||
        !detail::Vectors(r->Find("forePoints"), &t->forePoints.back()) ||
        !detail::Points(r->Find("upperProjections"), &t->upperProj.back()) ||
        !detail::Points(r->Find("foreProjections"), &t->foreProj.back()))
      return false;
    t->root.push_back(a);
    t->forearm.push_back(b);
    t->upperWorld.push_back(mu);
    t->foreWorld.push_back(mf);
  }
  error->clear();
  return true;
}

inline Transform FromChannels(const Channels& c) {
  Transform t;
  XformFromGeoHChannels(c.data(), &t);
  return t;
}

inline Transform Translation(const Vector& v) { return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, v.x, v.y, v.z}}; }

// World poses of the truth at a frame: the root's from its channels, the
// forearm's as joint, then elbow pivot, then the root.
inline Transform RootPose(const Truth& t, int f) { return FromChannels(t.root[f]); }
inline Transform ForePose(const Truth& t, int f) {
  Transform a, b;
  const Transform joint = FromChannels(t.forearm[f]), pivot = Translation(t.elbow), root = RootPose(t, f);
  XformMul(&a, &joint, &pivot);
  XformMul(&b, &a, &root);
  return b;
}

// The angle (radians) of the rotation between two poses.
inline double AngleBetween(const Transform& a, const Transform& b) {
  double trace = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += a.m[3 * i + k] * b.m[3 * i + k];
  return std::acos(std::max(-1.0, std::min(1.0, (trace - 1) / 2)));
}

inline double Distance(const Transform& a, const Transform& b) {
  return std::hypot(a.m[9] - b.m[9], a.m[10] - b.m[10], a.m[11] - b.m[11]);
}

// The PNG frames, read from disk on every request.
class FrameReader : public SizedReader {
 public:
  using SizedReader::SizedReader;
  ImgBuffer* ReadFrame(int frame, const ReadOptions*) override {
    if (frame < 0 || frame >= frames) return nullptr;
    return ReadImageFile(FramePath(frame).c_str(), nullptr, nullptr);
  }
};

// The rig in a scene whose shot 0 belongs to camera `cam`: shot size and
// length from the truth, the camera at the origin looking down -z at every
// frame, the frame reader behind the shot's images, the root and the
// forearm (translations locked at 0: a hinge; weighting mode 2) with one
// mesh of both boxes hosted by the root, the forearm's vertices fully its
// own. Frame 0 is the only GeoH key frame and holds the true poses.
struct Scene {
  void Build(QilI* s, ObjRef cam, const Truth& t) {
    BuildShot(s, cam, t);
    BuildRig(t);
  }
  void BuildShot(QilI* s, ObjRef cam, const Truth& t) {
    scene = s;
    s->SetInt(t.frames, A_SHOT, 0, ShotF::FrameCount);
    s->SetInt(0, A_SHOT, 0, ShotF::Start);
    s->SetInt(t.frames - 1, A_SHOT, 0, ShotF::Stop);
    s->ResyncShots();
    s->SetDouble(double(t.width) / t.height, A_SHOT, 0, ShotF::ImageAspect);
    s->SetDouble(1.0, A_OBJ, cam.row, ObjF::WorldSize);
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    for (int f = 0; f < t.frames; ++f) {
      s->SetObjFOV(cam, f, 1, t.fov);
      SetPose(cam, f, identity);
    }
    reader = std::make_unique<FrameReader>(t.width, t.height, t.frames);
    fetcher = std::make_unique<Fetcher>(reader.get(), t.frames, Str(""), AlphaSequenceLoader());
    images = s->GetShotImages(0);
    images->fetcher = fetcher.get();
  }
  // A new rig (the previous one stays in the scene, untouched).
  void BuildRig(const Truth& t) {
    QilI* s = scene;
    root = CreateGeoHObject(s, 0, 0, ObjRef{-1}, -1, 0);
    fore = CreateGeoHObject(s, 0, 0, root, -1, 0);
    s->SetGeoHPivot(fore, Translation(t.elbow));
    for (int c = 0; c < 6; ++c) s->SetGeoHLocked(root, c, 0, 0);
    for (int c = 3; c < 6; ++c) s->SetGeoHLocked(fore, c, 0, 0);
    s->SetGeoHKeyEvery(root, 0, 1);
    s->SetGeoHFancyBones(root, 2);
    SetPose(root, 0, RootPose(t, 0));
    SetPose(fore, 0, ForePose(t, 0));

    std::vector<Vector> v = t.upper;
    for (const Vector& p : t.fore) v.push_back({p.x + t.elbow.x, p.y + t.elbow.y, p.z + t.elbow.z});
    mesh = CreateMesh(s);
    for (size_t i = 0; i < v.size(); ++i)
      s->Set(DT_VECTOR, &v[i], sizeof(Vector), A_MESH, mesh, MeshF::Vertices, int(i));
    const int nu = int(t.upper.size());
    int face = 0;
    for (const auto& f : t.upperFaces) AddFace(Face{7, {f[0], f[1], f[2]}}, face++);
    for (const auto& f : t.foreFaces) AddFace(Face{7, {f[0] + nu, f[1] + nu, f[2] + nu}}, face++);
    s->SetInt(1, A_MESH, mesh, MeshF::Show);
    SetMeshParent(s, mesh, root.row);
    std::vector<uint8_t> upperMask(v.size(), 0), foreMask(v.size(), 0);
    for (size_t i = 0; i < v.size(); ++i) (int(i) < nu ? upperMask : foreMask)[i] = 1;
    SetGeoHVertexWeights(s, root, mesh, upperMask.data(), nullptr);
    SetGeoHVertexWeights(s, fore, mesh, foreMask.data(), nullptr);
  }
  // Hands the shot its own images back.
  void Close() {
    if (images) images->fetcher = nullptr;
    if (fetcher) fetcher->Shutdown();
    fetcher.reset();
    images = nullptr;
  }
  ~Scene() { Close(); }

  void SetPose(ObjRef o, int frame, const Transform& t) {
    OldTransformKey key{};
    key.xform = t;
    key.state = 2;
    scene->SetObjPose(o, frame, &key, kPathSolved);
  }
  Transform Pose(ObjRef o, int frame) {
    OldTransformKey key{};
    scene->GetObjPose(o, frame, &key, kPathSolvedElseSeed);
    return key.xform;
  }
  void AddFace(const Face& f, int i) { scene->Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i); }

  QilI* scene = nullptr;
  ObjRef root{-1}, fore{-1};
  int mesh = -1;
  std::unique_ptr<FrameReader> reader;
  std::unique_ptr<Fetcher> fetcher;
  ShotImages* images = nullptr;
};

}  // namespace arm
