// The extraction against Blender Cycles: tests/texorbit.py renders a
// UV-mapped plane with a smooth emitted texture from 13 cameras on an arc;
// the texture extracted from those frames through the cameras Blender
// reports must match the emitted texture at the texel positions.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

class TexOrbitOracle : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/qm_texorbit_XXXXXX";
    folder = mkdtemp(pattern);
    // Rendering takes a few seconds; `timeout` bounds it.
    const std::string cmd = "timeout 240 blender -b --factory-startup -noaudio --python " QM_TEXORBIT_SCRIPT " -- " +
                            folder + " > " + folder + "/blender.log 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str())) << "see " << folder << "/blender.log";
  }
  void TearDown() override {
    if (!HasFailure()) std::system(("rm -rf " + folder).c_str());
  }
  std::string folder;
};

TEST_F(TexOrbitOracle, ExtractedTextureMatchesTheEmittedOne) {
  std::ifstream in(folder + "/scene.json");
  std::stringstream text;
  text << in.rdbuf();
  Str error;
  WFJson* scene = WFJSONread(text.str().c_str(), &error);
  ASSERT_NE(nullptr, scene) << error.Text();
  const int W = int(scene->Find("width")->dval), H = int(scene->Find("height")->dval);
  const WFJson* mesh = scene->Find("mesh");
  std::vector<double> verts = Numbers(mesh->Find("vertices")), uvs = Numbers(mesh->Find("uvs"));
  std::vector<double> faceNumbers = Numbers(mesh->Find("faces"));
  std::vector<int> faces(faceNumbers.begin(), faceNumbers.end());
  std::vector<float> st(uvs.begin(), uvs.end());
  const int TW = 64, TH = 64;
  MulTexGen run;
  run.jobs.resize(1);
  run.jobs[0].texWidth = TW;
  run.jobs[0].texHeight = TH;
  run.jobs[0].filter = kMTGBilinear;
  run.jobs[0].falloff = 5;
  const int participate = 1;
  std::string why;
  ASSERT_TRUE(run.Begin(1, &participate, 0, 0, int64_t(1) << 30, &why)) << why;
  MTGJobSpec spec;
  spec.mesh.verts = verts.data();
  spec.mesh.nverts = int(verts.size() / 3);
  spec.mesh.faces = faces.data();
  spec.mesh.nfaces = int(faces.size() / 3);
  spec.mesh.texCoords = st.data();
  spec.participate = 1;
  const WFJson* cameras = scene->Find("cameras");
  ASSERT_EQ(13, cameras->Count());
  std::vector<float> rgb(size_t(W) * H * 3);
  for (int f = 0; f < cameras->Count(); f++) {
    MTGCamera cam;
    std::vector<double> pose = Numbers(cameras->At(f)->Find("pose"));
    ASSERT_EQ(12u, pose.size());
    std::copy(pose.begin(), pose.end(), cam.camToWorld);
    cam.fovRad = cameras->At(f)->Find("fov")->dval;
    cam.aspect = double(W) / H;
    char name[32];
    std::snprintf(name, sizeof name, "/frame%02d.exr", f);
    auto image = OIIO::ImageInput::open(folder + name);
    ASSERT_TRUE(image) << name;
    ASSERT_EQ(W, image->spec().width);
    ASSERT_EQ(H, image->spec().height);
    ASSERT_TRUE(image->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, rgb.data()));
    image->close();
    run.Frame(&spec, cam, MTGFrameImage{W, H, rgb.data(), nullptr}, Pool());
  }
  delete scene;
  std::vector<float> out(size_t(TW) * TH * 4);
  run.Finish(0, out.data());
  // Interior texels: the plane's edge texels are partly outside it.
  double sum = 0;
  int n = 0;
  for (int ty = 2; ty < TH - 2; ty++)
    for (int tx = 2; tx < TW - 2; tx++)
      for (int k = 0; k < 3; k++) {
        const double d = out[(size_t(ty) * TW + tx) * 4 + k] - Source(double(tx) / TW, double(ty) / TH, k);
        sum += d * d;
        n++;
      }
  const double psnr = 10 * std::log10(1 / (sum / n));
  EXPECT_GE(psnr, 55.0);
  RecordProperty("psnr", std::to_string(psnr));
  std::printf("PSNR %.2f dB\n", psnr);
}

}  // namespace
