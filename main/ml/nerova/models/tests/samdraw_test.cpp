// The prompts drawn on the preview: where dots and outlines land, what is
// cut at the preview's edges, and prompts far outside in bounded time.
#include "ml/nerova/models/samdraw.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ML::Image;
namespace Draw = ML::SAM::Util;

// A preview over rect: three planes of T, and the pixels that were painted.
template <class T>
struct Preview {
  explicit Preview(Image::Rect r) : rect(r), w(r.x1 - r.x0), h(r.y1 - r.y0), data(3 * w * h, T(-1.0f)) {}
  char* bytes() { return reinterpret_cast<char*>(data.data()); }
  // Frame coordinates of the pixels whose channels differ from -1.
  std::set<std::pair<int, int>> painted() const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (float(data[y * w + x]) != -1.0f) out.insert({x + rect.x0, y + rect.y0});
    return out;
  }
  float at(int x, int y, int c) const { return float(data[c * h * w + (y - rect.y0) * w + (x - rect.x0)]); }
  Image::Rect rect;
  int w, h;
  std::vector<T> data;
};

std::set<std::pair<int, int>> block(int x0, int x1, int y0, int y1) {
  std::set<std::pair<int, int>> out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
  return out;
}

TEST(SamDrawTest, DotsRoundHalvesAwayFromZeroAndAreCutAtTheEdges) {
  struct Case {
    float x, y;
    std::set<std::pair<int, int>> expected;
  };
  const Image::Rect rect{-10, -10, 20, 20};
  const Case cases[] = {
      {2.5f, 5.0f, block(2, 4, 4, 6)},
      {-2.5f, 5.0f, block(-4, -2, 4, 6)},
      {2.49f, 5.0f, block(1, 3, 4, 6)},
      {-11.0f, 0.0f, block(-10, -10, -1, 1)},  // one left of the preview: its right column
      {20.0f, 19.0f, block(19, 19, 18, 19)},
      {1e9f, 0.0f, {}},
      {-1e9f, -1e9f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    Preview<float> p(rect);
    Draw::drawPoints<float>(p.bytes(), {{c.x, c.y}}, {}, {}, rect);
    EXPECT_EQ(p.painted(), c.expected);
  }
}

TEST(SamDrawTest, ColoursAndOrder) {
  const Image::Rect rect{0, 0, 16, 16};
  Preview<Imath::half> p(rect);
  // The negative dot comes after the positive one and wins where they meet;
  // the box comes last of all.
  Draw::drawPoints<Imath::half>(p.bytes(), {{5, 5}}, {{6, 5}}, {{10, 10, 12, 12}}, rect);
  EXPECT_EQ(p.at(4, 5, 0), 0.0f);
  EXPECT_EQ(p.at(4, 5, 1), 255.0f);
  EXPECT_EQ(p.at(5, 5, 0), 255.0f);
  EXPECT_EQ(p.at(5, 5, 1), 0.0f);
  EXPECT_EQ(p.at(5, 5, 2), 0.0f);
  EXPECT_EQ(p.at(11, 9, 1), 255.0f);
}

TEST(SamDrawTest, BoxOutlinesAreFourPixelsThickWithTheirCornersUntouched) {
  const Image::Rect rect{0, 0, 40, 40};
  Preview<float> p(rect);
  Draw::drawPoints<float>(p.bytes(), {}, {}, {{10, 10, 20, 30}}, rect);
  std::set<std::pair<int, int>> expected;
  for (auto part : {block(10, 20, 9, 12), block(10, 20, 29, 32), block(9, 12, 10, 30), block(19, 22, 10, 30)})
    expected.insert(part.begin(), part.end());
  EXPECT_EQ(p.painted(), expected);
  EXPECT_FALSE(p.painted().count({9, 9}));
  EXPECT_FALSE(p.painted().count({22, 9}));
  EXPECT_FALSE(p.painted().count({22, 32}));

  // x1 < x0: the right edge falls on the left one.
  Preview<float> q(rect);
  Draw::drawPoints<float>(q.bytes(), {}, {}, {{15, 10, 5, 20}}, rect);
  expected = block(14, 17, 10, 20);
  for (int y : {9, 21, 22}) expected.insert({15, y});
  EXPECT_EQ(q.painted(), expected);
}

TEST(SamDrawTest, BoxesFarOutsideDrawOnlyWhatReachesThePreview) {
  const Image::Rect rect{100, 50, 164, 98};
  struct Case {
    Image::RectF box;
    std::set<std::pair<int, int>> expected;
  };
  std::set<std::pair<int, int>> frame;
  for (auto part : {block(101, 163, 50, 52), block(100, 103, 50, 97)}) frame.insert(part.begin(), part.end());
  const Case cases[] = {
      {{1e9f, 1e9f, 2e9f, 2e9f}, {}},
      {{-1e9f, -1e9f, -1e8f, -1e8f}, {}},
      // Its top and left edges run inside; right and bottom are far away.
      {{101, 50, 1e9f, 1e9f}, frame},
      {{-1e30f, 60, 1e30f, 60}, block(100, 163, 59, 62)},
  };
  for (const Case& c : cases) {
    Preview<float> p(rect);
    Draw::drawPoints<float>(p.bytes(), {}, {}, {c.box}, rect);
    EXPECT_EQ(p.painted(), c.expected);
  }
}

}  // namespace
