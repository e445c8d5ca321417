// Face alignment against skimage's least-squares fit, its refusals, and the
// appearance step in the tracking mode: sizes refused, a frame without
// faces, and two faces that swap places keeping their ids.
#include "ml/nerova/models/YOLO7/reid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "ml/nerova/models/YOLO7/tests/yolo7fixture.h"
#include "ml/nerova/models/YOLO7/trackerjson.h"
#include "ml/nerova/pluginlogger.h"
#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

using ML::Ptr;
using ML::Testing::TestImage;
using YOLO7::Detection;
using YOLO7::RenderState;
namespace ReID = YOLO7::ReID;

Detection faceAt(const ReID::Points& keypoints) {
  Detection d;
  for (int i = 0; i < keypoints.rows(); ++i)
    d.keypoints.push_back({keypoints(i, 0), keypoints(i, 1), 0.9f});
  return d;
}

TEST(ReIdAlignmentTest, ATemplateScaledAndShiftedIsMappedBack) {
  ReID::Points kp = ReID::getAlignment(112) * 2.0f;
  kp.col(0).array() += 10;
  kp.col(1).array() += 20;
  const ReID::Affine m = ReID::estimateNorm(faceAt(kp), 112);
  ReID::Affine want;
  want << 0.5f, 0, -5, 0, 0.5f, -10;
  EXPECT_TRUE(m.isApprox(want, 1e-5f)) << m;
  const ReID::Affine inv = ReID::invertAffineTransform(m);
  for (int i = 0; i < 5; ++i) {
    const Eigen::Vector2f crop = m.leftCols<2>() * kp.row(i).transpose() + m.col(2);
    const Eigen::Vector2f back = inv.leftCols<2>() * crop + inv.col(2);
    EXPECT_NEAR(back.x(), kp(i, 0), 1e-3);
    EXPECT_NEAR(back.y(), kp(i, 1), 1e-3);
  }
  EXPECT_TRUE(ReID::getAlignment(224).isApprox(ReID::getAlignment(112) * 2.0f));
}

TEST(ReIdAlignmentTest, FitsAgreeWithSkimage) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> u(-50, 150);
  std::vector<std::pair<ReID::Points, ReID::Points>> sets;
  for (int n : {5, 5, 3, 8, 5}) {
    ReID::Points src(n, 2), dst(n, 2);
    for (int i = 0; i < n; ++i) src.row(i) << u(random), u(random);
    for (int i = 0; i < n; ++i) dst.row(i) << u(random), u(random);
    sets.emplace_back(src, dst);
  }
  sets[0].second = sets[0].first.rowwise().reverse();  // a reflection: fitted without one
  const std::string dir = MakeTempDir("umeyama");
  {
    std::ofstream f(dir + "/points.f32", std::ios::binary);
    for (const auto& [src, dst] : sets) {
      const float n = static_cast<float>(src.rows());
      f.write(reinterpret_cast<const char*>(&n), 4);
      for (const ReID::Points* p : {&src, &dst})
        for (int i = 0; i < p->rows(); ++i)
          for (int c = 0; c < 2; ++c) f.write(reinterpret_cast<const char*>(&(*p)(i, c)), 4);
    }
  }
  const std::string command = "/usr/bin/python3 '" YOLO7_TESTS "/umeyama_oracle.py' '" + dir +
                              "/points.f32' '" + dir + "/out.f32'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<float> want(6 * sets.size());
  std::ifstream(dir + "/out.f32", std::ios::binary)
      .read(reinterpret_cast<char*>(want.data()), want.size() * 4);
  for (size_t s = 0; s < sets.size(); ++s) {
    const ReID::Affine m = ReID::_umeyama(sets[s].first, sets[s].second, true);
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(m(k / 3, k % 3), want[6 * s + k],
                  1e-3 * std::max(1.0f, std::fabs(want[6 * s + k])))
          << s << " " << k;
  }
}

TEST(ReIdAlignmentTest, DegenerateKeypointsFallBackToTheIdentityAndSayWhy) {
  static PluginLogger plugin(ML::Logger::Verbose);
  ML::Testing::TestLogger logger;
  g_pluginLogger = &plugin;
  g_hostLogger = &logger;
  ReID::Points line(5, 2);
  for (int i = 0; i < 5; ++i) line.row(i) << 10.0f * i, 5.0f * i;
  const ReID::Affine m = ReID::estimateNorm(faceAt(line), 112);
  g_hostLogger = nullptr;
  EXPECT_TRUE(m.isApprox(ReID::Affine::Identity()));
  int said = 0;
  for (const std::string& l : logger.lines())
    said += l.find(
                "least squares failed! using default transform but this is probably not a "
                "good solution!") != std::string::npos;
  EXPECT_EQ(said, 1);

  EXPECT_NE(
      errorOf([&] { ReID::_umeyama(line, ReID::getAlignment(112), true); }).find("rank == dim-1"),
      std::string::npos);
  ReID::Points spot = ReID::Points::Constant(5, 2, 7.0f);
  EXPECT_NE(errorOf([&] { ReID::_umeyama(spot, ReID::getAlignment(112), true); }).find("rank 0!"),
            std::string::npos);
  EXPECT_NE(errorOf([&] {
              ReID::_umeyama(line.topRows(4), ReID::getAlignment(112), true);
            }).find("src & dst shapes must match!"),
            std::string::npos);
  EXPECT_NE(errorOf([&] {
              ReID::estimateNorm(faceAt(line.topRows(4)), 112);
            }).find("expected 5 keypoints for ReId embedding generation!"),
            std::string::npos);
}

// Two square faces the test detector finds, told apart by their texture:
// green in the top half or in the left half.
struct Face {
  int x0, y0;
  bool topTextured;
};
Ptr<TestImage> facesFrame(const std::vector<Face>& faces) {
  return TestImage::make(256, 256, ML::DataType::F32, ML::Image::RGB, [&](int x, int y, int c) {
    for (const Face& f : faces) {
      if (x < f.x0 || x >= f.x0 + 80 || y < f.y0 || y >= f.y0 + 80) continue;
      if (c == 0) return 1.0f;
      if (c == 2) return 0.9f;
      const bool textured = f.topTextured ? y < f.y0 + 40 : x < f.x0 + 40;
      return textured ? 0.4f : 0.0f;
    }
    return 0.1f;
  });
}

class ReIdTrackingTest : public testing::Test {
 protected:
  void render(const ML::ModelInfo& i, int mode, int frame, int start) {
    host.intParams[RenderState::kTrackingMode] = mode;
    host.intParams[RenderState::kTrackingStartFrame] = start;
    host.frame = frame;
    host.mode = 4;
    model->render(host, nullptr, false, i, 6);
  }
  std::shared_ptr<YOLO7::TrackerState> stored(const ML::ModelInfo& i, int frame) {
    host.frame = frame;
    host.mode = 3;
    RenderState rs(host, nullptr, i, 6, model->getObjectTypes(), true);
    const auto b = host.findCachedBuffer(nullptr, rs.getObjStateCacheKey(frame)).value;
    return b ? YOLO7::decodeTrackerState(static_cast<const uint8_t*>(b->get()), b->size())
             : nullptr;
  }

  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<YOLO7::Context> model =
      std::make_shared<YOLO7::Context>(context, std::make_shared<ML::ModelCommon>(context));
  YOLO7::Testing::Y7Host host{ML::Image::Rect{0, 0, 256, 256}};
  const ML::ModelInfo info = YOLO7::Testing::modelInfo("markers", "face", 256, 256);
};

TEST_F(ReIdTrackingTest, FacesThatSwapPlacesKeepTheirIdsByAppearance) {
  // The textured-on-top face is left in even frames and right in odd ones.
  for (int f = 0; f <= 3; ++f) {
    const bool even = f % 2 == 0;
    host.setInputFrame(f, facesFrame({{20, 40, even}, {150, 40, !even}}));
  }
  render(info, 3, 3, 0);
  const auto byLook = stored(info, 3);
  ASSERT_TRUE(byLook);
  const auto active = byLook->get_active_objects({});
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(byLook->next_id, 3);  // no face lost or found anew
  EXPECT_EQ(active[0]->id, 1);
  EXPECT_GT(active[0]->last_detection.pos[0], 128);  // face 1 is on the right in frame 3
  EXPECT_TRUE(active[0]->last_detection.reIdEnabled);
  EXPECT_EQ(active[0]->last_detection.reIdEmbedding.size(), YOLO7::kEmbeddingSize);

  render(info, 2, 3, 0);  // by position the ids stay with the places
  const auto byPlace = stored(info, 3);
  ASSERT_TRUE(byPlace);
  EXPECT_LT(byPlace->get_active_objects({})[0]->last_detection.pos[0], 128);
}

TEST_F(ReIdTrackingTest, AFrameWithoutFacesIsConvertedAndRunsNoNetwork) {
  // "emptycheck_nms" fails whenever it runs: as the appearance network it
  // shows that none ran.
  ML::ModelInfo never = info;
  never.params["tracking_config"]["reid_name"] = "emptycheck_nms";
  host.setInputFrame(0, facesFrame({}));
  render(never, 3, 0, 0);
  host.mode = 4;
  RenderState rs(host, nullptr, never, 6, model->getObjectTypes(), true);
  EXPECT_EQ(model->getReIdBackend(rs)->full_height, 256);
  host.setInputFrame(1, facesFrame({{20, 40, true}}));
  EXPECT_NE(errorOf([&] { render(never, 3, 1, 1); }).find("Error running model"),
            std::string::npos);
}

TEST_F(ReIdTrackingTest, CropSizesOtherThanASquareOf112AreRefused) {
  host.setInputFrame(0, facesFrame({{20, 40, true}}));
  const struct {
    int h, w;
    const char* message;
  } cases[] = {{112, 128, "reid exec size must be square!"},
               {128, 128, "reid exec size must be 112"}};
  for (const auto& c : cases) {
    ML::ModelInfo i = info;
    i.params["tracking_config"]["reid_execH"] = c.h;
    i.params["tracking_config"]["reid_execW"] = c.w;
    EXPECT_NE(errorOf([&] { render(i, 3, 0, 0); }).find(c.message), std::string::npos) << c.message;
  }
}

}  // namespace
