// The extraction against Blender Cycles: tests/texorbit.py renders a
// UV-mapped plane with a smooth emitted texture from 13 cameras on an arc;
// the texture extracted from those frames through the cameras Blender
// reports must match the emitted texture at the texel positions.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "mesh/texgen.h"
#include "prefs/json.h"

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

// Renders the frames into a private folder (variant as texorbit.py takes
// it) and extracts a 64 x 64 texture in `mode` from them; with a card the
// card is a blocking mesh. The texels, 4 floats each.
class TexOrbitOracle : public ::testing::Test {
protected:
  static constexpr int TW = 64, TH = 64;
  void TearDown() override {
    if (!HasFailure())
      for (const std::string& f : folders) std::system(("rm -rf " + f).c_str());
  }
  std::vector<float> Extract(const char* variant, int mode, bool blocking) {
    char pattern[] = "/tmp/qm_texorbit_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    folders.push_back(folder);
    // Rendering takes a few seconds; `timeout` bounds it.
    const std::string cmd = "timeout 240 blender -b --factory-startup -noaudio --python " QM_TEXORBIT_SCRIPT " -- " +
                            folder + " " + variant + " > " + folder + "/blender.log 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str())) << "see " << folder << "/blender.log";
    std::ifstream in(folder + "/scene.json");
    std::stringstream text;
    text << in.rdbuf();
    Str error;
    WFJson* scene = WFJSONread(text.str().c_str(), &error);
    EXPECT_NE(nullptr, scene) << error.Text();
    if (!scene) return {};
    const int W = int(scene->Find("width")->dval), H = int(scene->Find("height")->dval);
    const WFJson* mesh = scene->Find("mesh");
    std::vector<double> verts = Numbers(mesh->Find("vertices")), uvs = Numbers(mesh->Find("uvs"));
    std::vector<double> faceNumbers = Numbers(mesh->Find("faces"));
    std::vector<int> faces(faceNumbers.begin(), faceNumbers.end());
    std::vector<float> st(uvs.begin(), uvs.end());
    std::vector<double> card = Numbers(scene->Find("card"));
    const int cardFaces[6] = {0, 1, 3, 0, 3, 2};  // Blender's plane: corners 0, 1, 3, 2 around
    const int jobs = blocking && !card.empty() ? 2 : 1;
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
    specs[0].mesh.verts = verts.data();
    specs[0].mesh.nverts = int(verts.size() / 3);
    specs[0].mesh.faces = faces.data();
    specs[0].mesh.nfaces = int(faces.size() / 3);
    specs[0].mesh.texCoords = st.data();
    specs[0].participate = 1;
    if (jobs == 2) {
      specs[1].mesh.verts = card.data();
      specs[1].mesh.nverts = int(card.size() / 3);
      specs[1].mesh.faces = cardFaces;
      specs[1].mesh.nfaces = 2;
      specs[1].blocking = 1;
    }
    const WFJson* cameras = scene->Find("cameras");
    EXPECT_EQ(13, cameras->Count());
    std::vector<float> rgb(size_t(W) * H * 3);
    for (int f = 0; f < cameras->Count(); f++) {
      MTGCamera cam;
      std::vector<double> pose = Numbers(cameras->At(f)->Find("pose"));
      EXPECT_EQ(12u, pose.size());
      std::copy(pose.begin(), pose.begin() + 12, cam.camToWorld);
      cam.fovRad = cameras->At(f)->Find("fov")->dval;
      cam.aspect = double(W) / H;
      char name[32];
      std::snprintf(name, sizeof name, "/frame%02d.exr", f);
      auto image = OIIO::ImageInput::open(folder + name);
      EXPECT_TRUE(image) << name;
      if (!image) break;
      EXPECT_TRUE(image->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, rgb.data()));
      image->close();
      run.Frame(specs, cam, MTGFrameImage{W, H, rgb.data(), nullptr}, Pool());
    }
    delete scene;
    std::vector<float> out(size_t(TW) * TH * 4);
    run.Finish(0, out.data());
    return out;
  }
  // PSNR against Source x gain over the interior texels (the edge texels
  // are partly off the plane).
  static double Psnr(const std::vector<float>& t, double gain) {
    double sum = 0;
    int n = 0;
    for (int ty = 2; ty < TH - 2; ty++)
      for (int tx = 2; tx < TW - 2; tx++)
        for (int k = 0; k < 3; k++) {
          const double d = t[(size_t(ty) * TW + tx) * 4 + k] - gain * Source(double(tx) / TW, double(ty) / TH, k);
          sum += d * d;
          n++;
        }
    return 10 * std::log10(1 / (sum / n));
  }
  std::vector<std::string> folders;
};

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
  // Texels whose bilinear footprint straddles the card's outline in some
  // frame take a little of the card there: they are counted as visible
  // when their own point lies outside it. Those few, along the card's
  // shadow edges, may differ by up to 0.02; every other texel within 1/255.
  int over = 0;
  for (int ty = 2; ty < TH - 2; ty++)
    for (int tx = 2; tx < TW - 2; tx++)
      for (int k = 0; k < 3; k++) {
        const size_t i = (size_t(ty) * TW + tx) * 4 + k;
        over += std::fabs(blocked[i] - free[i]) > 1.0 / 255;
      }
  EXPECT_LE(over, (TW - 4) * (TH - 4) / 100);
  EXPECT_LE(worst, 0.02);
  EXPECT_GT(worstIgnored, 0.05) << "without blocking the card shows in the texture";
}

}  // namespace
