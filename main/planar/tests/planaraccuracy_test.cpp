// Accuracy of 3-D planar tracking on frames rendered at test time: a
// textured plane turning in front of the camera (with and without a
// brightness drift), and a real pair of views of a wall related by a known
// homography.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "planar/planartrack.h"
#include "planar/tests/planartrackscene.h"
#include "tracker/tracktrackers.h"
#include "testing/scratch.h"

namespace {

// The frames and their truth, made once for the whole binary in its scratch
// folder (gone when the run ends: some 18 MB).
class Rendered {
 public:
  static const Rendered& Get() {
    static Rendered r;
    return r;
  }
  std::string dir;
  bool ok = false;

 private:
  Rendered() {
    dir = MakeScratchDir("planarseq");
    const std::string cmd = "timeout 120 /usr/bin/python3 " QM_PLANAR_TESTS_DIR "/planarseq.py " + dir +
                            " /usr/share/doc/opencv-doc/examples/data";
    ok = std::system(cmd.c_str()) == 0;
  }
};

// Lines of numbers from a truth file.
std::vector<std::vector<double>> ReadRows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<double> row;
    char* p = line.data();
    for (char* end;; p = end) {
      const double v = std::strtod(p, &end);
      if (end == p) break;
      row.push_back(v);
    }
    rows.push_back(row);
  }
  return rows;
}

class PlanarAccuracy : public PlanarTrackScene {
 protected:
  void SetUp() override {
    PlanarTrackScene::SetUp();
    ASSERT_TRUE(Rendered::Get().ok) << "the frames could not be rendered (python3-opencv, opencv-doc)";
  }
  // Serves the frames `name`_NN.png (or _N for the graf shot).
  void Load(const std::string& name, int count, const char* format) {
    frames.clear();
    for (int f = 0; f < count; ++f) {
      char file[64];
      std::snprintf(file, sizeof file, format, name.c_str(), f);
      frames.push_back(cv::imread(Rendered::Get().dir + "/" + file, cv::IMREAD_GRAYSCALE));
      ASSERT_FALSE(frames.back().empty()) << file;
    }
    shot.width = frames[0].cols, shot.height = frames[0].rows;
    scene.SetDouble((double)shot.width / shot.height, A_SHOT, 0, ShotF::ImageAspect);
    shot.grey = [this](int f, double x, double y) {
      return f < (int)frames.size() ? (double)frames[f].at<uint8_t>((int)y, (int)x) : 0.0;
    };
  }
  // A tracker keyed at frame 0 on the pixel corners (TL, TR, BL, BR).
  int Keyed(int motion, const std::vector<double>& px, double searchPx) {
    const int t = Planar(motion);
    scene.SetInt(2, A_TRACKER, t, TrkF::Channel);
    for (int c = 0; c < 4; ++c) scene.SetPlanarCornerKey(c, t, 0, Point{U(px[2 * c]), V(px[2 * c + 1])});
    scene.SetSearchSize(t, 0, 2 * searchPx * 2.0 / shot.width, 2 * searchPx * 2.0 / shot.height);
    EXPECT_EQ(TrackPlanarFrame(&scene, t, 0, nullptr), 15);
    return t;
  }
  // The largest distance in pixels of the tracked corners at f from px.
  double Error(int t, int f, const std::vector<double>& px) {
    double uv[8];
    scene.GetPlanarCorners(t, f, nullptr, nullptr, uv);
    double worst = 0;
    for (int c = 0; c < 4; ++c) {
      const double x = (uv[2 * c] + 1) * shot.width / 2 - 0.5, y = (uv[2 * c + 1] + 1) * shot.height / 2 - 0.5;
      worst = std::max(worst, std::hypot(x - px[2 * c], y - px[2 * c + 1]));
    }
    return worst;
  }
  // Tracks frames 1.. of a sequence; the per-frame errors.
  std::vector<double> TrackSequence(const std::string& name, int lighting) {
    Load(name, 30, "%s_%02d.png");
    const auto truth = ReadRows(Rendered::Get().dir + "/" + name + ".txt");
    const int t = Keyed(1, truth[0], 8);
    // The plane does not roll and hardly changes size between frames: the
    // grid searches position only, the fits do the rest.
    scene.SetDouble(0.01, A_TRACKER, t, TrkF::PlanarRotTolerance);
    scene.SetDouble(0.005, A_TRACKER, t, TrkF::PlanarScaleTolerance);
    scene.SetInt(1, A_TRACKER, t, TrkF::PlanarDetail);
    scene.SetInt(lighting, A_TRACKER, t, TrkF::PlanarLighting);
    std::vector<double> errors;
    for (int f = 1; f < 30; ++f) {
      EXPECT_EQ(TrackPlanarFrame(&scene, t, f, nullptr), 7) << name << " " << f;
      errors.push_back(Error(t, f, truth[f]));
    }
    return errors;
  }
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::vector<cv::Mat> frames;
};

TEST_F(PlanarAccuracy, TurningPlane) {
  const std::vector<double> e = TrackSequence("seqA", 0);
  const double worst = *std::max_element(e.begin(), e.end());
  RecordProperty("median_px", std::to_string(Median(e)));
  RecordProperty("max_px", std::to_string(worst));
  std::printf("seqA: median %.4f px, max %.4f px\n", Median(e), worst);
  EXPECT_LE(Median(e), 0.02);
  EXPECT_LE(worst, 0.1);
}

TEST_F(PlanarAccuracy, BrightnessDriftNeedsUniformLighting) {
  const std::vector<double> uniform = TrackSequence("seqB", 1);
  const std::vector<double> none = TrackSequence("seqB", 0);
  const double u = *std::max_element(uniform.begin(), uniform.end());
  const double n = *std::max_element(none.begin(), none.end());
  std::printf("seqB: uniform max %.4f px, none max %.4f px\n", u, n);
  EXPECT_LE(u, 0.2);
  EXPECT_GT(n, 0.5);
}

TEST_F(PlanarAccuracy, ZoomOnARealWall) {
  Load("graf", 3, "%s_%d.png");
  const auto rows = ReadRows(Rendered::Get().dir + "/graf.txt");
  const std::vector<double>& inset = rows[0];
  const std::vector<double>& transfer = rows[1];
  const int t = Keyed(17, inset, 12);
  scene.SetInt(1, A_TRACKER, t, TrkF::PlanarLighting);
  scene.SetInt(1, A_TRACKER, t, TrkF::PlanarDetail);
  // Frame 1 shows the same view as frame 2; its corners are written as the
  // truth moved 3 px, the start of frame 2.
  Vector rec[4];
  const double off[8] = {3, -3, 3, -3, 3, -3, 3, -3};
  for (int c = 0; c < 4; ++c) rec[c] = Vector{U(transfer[2 * c] + off[2 * c]), V(transfer[2 * c + 1] + off[2 * c + 1]), 1};
  scene.PutPlanarCorners(t, 1, rec);
  double centre[2] = {0, 0};
  for (int c = 0; c < 4; ++c) centre[0] += rec[c].x / 4, centre[1] += rec[c].y / 4;
  scene.SetPos2D(t, 1, 7, centre[0], centre[1], true, 0);
  ASSERT_EQ(TrackPlanarFrame(&scene, t, 2, nullptr), 7);
  const double e = Error(t, 2, transfer);
  std::printf("graf: frame 2 within %.4f px\n", e);
  EXPECT_LE(e, 1.5);
}

}  // namespace
