// The extraction against Blender Cycles: tests/texorbit.py renders a
// UV-mapped plane or cube with a smooth emitted texture from 13 cameras on
// an arc; the texture extracted from those frames through the cameras
// Blender reports must match the emitted texture at the texel positions.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "mesh/texgen.h"
#include "prefs/json.h"
#include "testing/testutil.h"

namespace {

double Source(double u, double v, int k) {
  return 0.5 + 0.3 * std::sin(2 * M_PI * u + k) * std::cos(1.5 * M_PI * v) + 0.1 * u;
}

ParallelPool* Pool() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 4);
    return p;
  }();
  return pool;
}

std::vector<double> Numbers(const WFJson* array) {
  std::vector<double> out;
  for (int i = 0; array && i < array->Count(); i++) {
    const WFJson* n = array->At(i);
    if (n->ty == WFJ_dbl) {
      out.push_back(n->dval);
    } else {
      std::vector<double> inner = Numbers(n);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

// Each variant's frames, rendered once per run of this program into the
// scratch folder, which goes when the run ends; a failed render reports
// blender's log.
class Renders {
public:
  static std::string Folder(const std::string& variant) {
    auto at = folders.find(variant);
    if (at != folders.end()) return at->second;
    const std::string folder = MakeScratchDir("qm_texorbit");
    folders[variant] = folder;
    // Rendering takes a second or two; `timeout` bounds it.
    const std::string cmd = "timeout 120 blender -b --factory-startup -noaudio --python " QM_TEXORBIT_SCRIPT " -- " +
                            folder + " " + variant + " > " + folder + "/blender.log 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str())) << "blender's log:\n" << ReadTextFile(folder + "/blender.log");
    return folder;
  }

private:
  static std::map<std::string, std::string> folders;
};
std::map<std::string, std::string> Renders::folders;

// A variant's scene as texorbit.py writes it: the frame size, the mesh (a
// vertex per face corner), each face's texture island and outward normal,
// the card's corners, the dots and a camera per frame.
struct Orbit {
  std::string folder;
  int W = 0, H = 0;
  std::vector<double> verts, card, islands, normals, dots;
  std::vector<int> faces;
  std::vector<float> st;
  std::vector<MTGCamera> cameras;

  // False (with a failure) when the scene cannot be read.
  bool Load(const char* variant) {
    folder = Renders::Folder(variant);
    std::ifstream in(folder + "/scene.json");
    std::stringstream text;
    text << in.rdbuf();
    Str error;
    WFJson* scene = WFJSONread(text.str().c_str(), &error);
    EXPECT_NE(nullptr, scene) << error.Text();
    if (!scene) return false;
    W = int(scene->Find("width")->dval);
    H = int(scene->Find("height")->dval);
    const WFJson* mesh = scene->Find("mesh");
    verts = Numbers(mesh->Find("vertices"));
    islands = Numbers(mesh->Find("islands"));
    normals = Numbers(mesh->Find("normals"));
    std::vector<double> uvs = Numbers(mesh->Find("uvs")), faceNumbers = Numbers(mesh->Find("faces"));
    faces.assign(faceNumbers.begin(), faceNumbers.end());
    st.assign(uvs.begin(), uvs.end());
    card = Numbers(scene->Find("card"));
    dots = Numbers(scene->Find("dots"));
    const WFJson* cams = scene->Find("cameras");
    for (int f = 0; cams && f < cams->Count(); f++) {
      MTGCamera cam;
      std::vector<double> pose = Numbers(cams->At(f)->Find("pose"));
      EXPECT_EQ(12u, pose.size());
      std::copy(pose.begin(), pose.begin() + std::min<size_t>(12, pose.size()), cam.camToWorld);
      cam.fovRad = cams->At(f)->Find("fov")->dval;
      cam.aspect = double(W) / H;
      cameras.push_back(cam);
    }
    delete scene;
    EXPECT_EQ(13u, cameras.size());
    return cameras.size() == 13;
  }
  // Frame f's R, G, B, top row first; false (with a failure) when unread.
  bool Frame(int f, std::vector<float>* rgb) const {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%02d.exr", f);
    auto image = OIIO::ImageInput::open(folder + name);
    EXPECT_TRUE(image) << name;
    if (!image) return false;
    rgb->resize(size_t(W) * H * 3);
    const bool read = image->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, rgb->data());
    EXPECT_TRUE(read) << name;
    image->close();
    return read;
  }
  MTGMeshInput Mesh() const {
    MTGMeshInput m;
    m.verts = verts.data();
    m.nverts = int(verts.size() / 3);
    m.faces = faces.data();
    m.nfaces = int(faces.size() / 3);
    m.texCoords = st.data();
    return m;
  }
};

// Extracts a 64 x 64 texture in `mode` from a variant's frames (as
// texorbit.py takes it); with `blocking` the card, if any, and with
// `selfBlocking` the mesh itself are blocking meshes. The texels, 4 floats
// each.
class TexOrbitOracle : public ::testing::Test {
protected:
  static constexpr int TW = 64, TH = 64;
  std::vector<float> Extract(const char* variant, int mode, bool blocking, bool selfBlocking = false,
                             Orbit* scene = nullptr) {
    Orbit local;
    Orbit& o = scene ? *scene : local;
    if (!o.Load(variant)) return {};
    const int cardFaces[6] = {0, 1, 3, 0, 3, 2};  // Blender's plane: corners 0, 1, 3, 2 around
    const int jobs = blocking && !o.card.empty() ? 2 : 1;
    MulTexGen run;
    run.jobs.resize(jobs);
    run.jobs[0].texWidth = TW;
    run.jobs[0].texHeight = TH;
    run.jobs[0].filter = kMTGBilinear;
    run.jobs[0].falloff = 5;
    const int participate[2] = {1, 0};
    std::string why;
    EXPECT_TRUE(run.Begin(jobs, participate, mode, 0, int64_t(1) << 30, &why)) << why;
    MTGJobSpec specs[2];
    specs[0].mesh = o.Mesh();
    specs[0].participate = 1;
    specs[0].blocking = selfBlocking;
    if (jobs == 2) {
      specs[1].mesh.verts = o.card.data();
      specs[1].mesh.nverts = int(o.card.size() / 3);
      specs[1].mesh.faces = cardFaces;
      specs[1].mesh.nfaces = 2;
      specs[1].blocking = 1;
    }
    std::vector<float> rgb;
    for (size_t f = 0; f < o.cameras.size(); f++) {
      if (!o.Frame(int(f), &rgb)) return {};
      run.Frame(specs, o.cameras[f], MTGFrameImage{o.W, o.H, rgb.data(), nullptr}, Pool());
    }
    std::vector<float> out(size_t(TW) * TH * 4);
    run.Finish(0, out.data());
    return out;
  }
  // The squared differences against Source x gain over texels x0 .. x1 - 1,
  // y0 .. y1 - 1, added to *sum and *n.
  static void SquaredError(const std::vector<float>& t, double gain, int x0, int y0, int x1, int y1, double* sum,
                           int* n) {
    for (int ty = y0; ty < y1; ty++)
      for (int tx = x0; tx < x1; tx++)
        for (int k = 0; k < 3; k++) {
          const double d = t[(size_t(ty) * TW + tx) * 4 + k] - gain * Source(double(tx) / TW, double(ty) / TH, k);
          *sum += d * d;
          ++*n;
        }
  }
  static double Psnr(double sum, int n) { return 10 * std::log10(1 / (sum / n)); }
  // Over the interior texels (the edge texels are partly off the plane).
  static double Psnr(const std::vector<float>& t, double gain) {
    double sum = 0;
    int n = 0;
    SquaredError(t, gain, 2, 2, TW - 2, TH - 2, &sum, &n);
    return Psnr(sum, n);
  }
};

// Gaussian spots on the plane around known points: in every frame each
// spot's centre (the intensity-weighted mean over a window eight pixels
// about it) lies within 0.05 px of where the extraction projects its point
// through the camera Blender reports.
TEST_F(TexOrbitOracle, KnownDotsProjectWhereBlenderDrawsThem) {
  Orbit o;
  ASSERT_TRUE(o.Load("dots"));
  ASSERT_EQ(5 * 3u, o.dots.size());
  MTGMeshInput points;
  points.verts = o.dots.data();
  points.nverts = 5;
  std::vector<float> rgb;
  double worst = 0;
  for (size_t f = 0; f < o.cameras.size(); f++) {
    ASSERT_TRUE(o.Frame(int(f), &rgb));
    const MTGFrameImage frame{o.W, o.H, rgb.data(), nullptr};
    MTGMesh mesh;
    ASSERT_EQ(1, mesh.Build(points, o.cameras[f], frame));
    for (int d = 0; d < points.nverts; d++) {
      const MTGVertex& v = mesh.verts[d];
      ASSERT_TRUE(v.visible);
      const int cx = int(std::lround(v.imageX)), cy = int(std::lround(v.imageY));
      ASSERT_TRUE(cx >= 8 && cy >= 8 && cx + 8 < o.W && cy + 8 < o.H) << "frame " << f << " dot " << d;
      double sum = 0, sx = 0, sy = 0;
      for (int y = cy - 8; y <= cy + 8; y++)
        for (int x = cx - 8; x <= cx + 8; x++) {
          const double w = rgb[(size_t(y) * o.W + x) * 3];
          sum += w;
          sx += w * x;
          sy += w * y;
        }
      ASSERT_GT(sum, 5.0) << "no spot near frame " << f << " dot " << d;
      const double off = std::hypot(sx / sum - v.imageX, sy / sum - v.imageY);
      EXPECT_LE(off, 0.05) << "frame " << f << " dot " << d;
      worst = std::max(worst, off);
    }
  }
  std::printf("worst dot %.4f px\n", worst);
}

TEST_F(TexOrbitOracle, ExtractedTextureMatchesTheEmittedOne) {
  std::vector<float> t = Extract("", 0, false);
  ASSERT_EQ(size_t(TW) * TH * 4, t.size());
  const double psnr = Psnr(t, 1);
  EXPECT_GE(psnr, 55.0);
  std::printf("PSNR %.2f dB\n", psnr);
}

TEST_F(TexOrbitOracle, BestPixelTakesTheHeadOnFrame) {
  // Frames beyond the three nearest head-on emit more. Each of the plane's
  // two facets is seen most head-on from frame 6 or a neighbour (its
  // centroid lies off the arc's axis), so only those frames' samples, at
  // gain 1, may be kept.
  std::vector<float> best = Extract("strength", 2, false);
  ASSERT_EQ(size_t(TW) * TH * 4, best.size());
  EXPECT_GE(Psnr(best, 1), 55.0);
  std::vector<float> mean = Extract("strength", 0, false);
  EXPECT_LT(Psnr(mean, 1), 40.0) << "the average mixes in the brighter frames";
}

// The cube, blocking itself: every face some camera sees from its front
// gives back its island of the texture over the island's interior texels
// (two in from the edges, whose filter reads the neighbouring faces), and
// the faces turned away from every camera, hidden behind the others, get
// nothing.
TEST_F(TexOrbitOracle, CubeFacesGiveBackTheirIslands) {
  Orbit cube;
  std::vector<float> t = Extract("cube", 0, false, true, &cube);
  ASSERT_EQ(size_t(TW) * TH * 4, t.size());
  const std::vector<double>& islands = cube.islands;
  const std::vector<double>& normals = cube.normals;
  ASSERT_EQ(6 * 4u, islands.size());
  ASSERT_EQ(6 * 3u, normals.size());
  int seenFaces = 0;
  double sum = 0;
  int n = 0;
  for (int face = 0; face < 6; face++) {
    const double* is = &islands[4 * face];
    const double* nrm = &normals[3 * face];
    // The cube is centred on the origin with unit sides: the face's centre
    // is half its normal.
    bool seen = false;
    for (const MTGCamera& cam : cube.cameras) {
      double toward = 0;
      for (int k = 0; k < 3; k++) toward += nrm[k] * (cam.camToWorld[4 * k + 3] - 0.5 * nrm[k]);
      seen = seen || toward > 0;
    }
    seenFaces += seen;
    const int x0 = int(std::ceil(is[0] * TW)) + 2, y0 = int(std::ceil(is[1] * TH)) + 2;
    const int x1 = int(std::floor(is[2] * TW)) - 1, y1 = int(std::floor(is[3] * TH)) - 1;
    int covered = 0;
    for (int ty = y0; ty < y1; ty++)
      for (int tx = x0; tx < x1; tx++) covered += t[(size_t(ty) * TW + tx) * 4 + 3] != 0;
    EXPECT_EQ(seen ? (x1 - x0) * (y1 - y0) : 0, covered) << "face " << face;
    if (!seen) continue;
    double faceSum = 0;
    int faceN = 0;
    SquaredError(t, 1, x0, y0, x1, y1, &faceSum, &faceN);
    EXPECT_GE(Psnr(faceSum, faceN), 55.0) << "face " << face;
    std::printf("face %d: PSNR %.2f dB\n", face, Psnr(faceSum, faceN));
    sum += faceSum;
    n += faceN;
  }
  EXPECT_EQ(4, seenFaces) << "the front, the top and the two sides";
  std::printf("PSNR %.2f dB\n", Psnr(sum, n));
}

// A red card between the arc and the plane hides the middle band of the
// plane from the frames near head-on; as a blocking mesh it keeps its red
// out of the texture, which the frames that see past it fill.
TEST_F(TexOrbitOracle, BlockingCardHidesOnlyWhatItCovers) {
  std::vector<float> free = Extract("", 0, false), blocked = Extract("card", 0, true),
                     ignored = Extract("card", 0, false);
  ASSERT_EQ(size_t(TW) * TH * 4, blocked.size());
  ASSERT_EQ(free.size(), ignored.size());
  double worst = 0, worstIgnored = 0;
  for (int ty = 2; ty < TH - 2; ty++)
    for (int tx = 2; tx < TW - 2; tx++)
      for (int k = 0; k < 3; k++) {
        const size_t i = (size_t(ty) * TW + tx) * 4 + k;
        worst = std::max(worst, double(std::fabs(blocked[i] - free[i])));
        worstIgnored = std::max(worstIgnored, double(std::fabs(ignored[i] - free[i])));
      }
  // Texels whose filter would read a pixel the card's outline touches
  // take nothing from that frame; the frames that see them clear agree
  // with the card-free run.
  EXPECT_LE(worst, 1.0 / 255);
  std::printf("largest difference %.2g\n", worst);
  EXPECT_GT(worstIgnored, 0.05) << "without blocking the card shows in the texture";
}

}  // namespace
