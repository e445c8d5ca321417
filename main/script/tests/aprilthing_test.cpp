// The AprilTag script objects: detector settings by family, detection on
// tags drawn from a family's own codes (code, centre, corners, homography,
// pose), the grey conversion, the missing-image error and the sharing of
// records between copies.
#include "script/aprilthing.h"

#include <apriltag/apriltag.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

struct Drawn {
  ImgBuffer* image;
  double left, top, side;  // the black square's outer edge in pixels
};

// A tag of the family (normal border) with `code`, `cell` pixels a bit,
// placed `margin` cells from the top left of a white image, as B, G, R.
Drawn DrawTag(const apriltag_family_t* fam, int code, int cell, int margin, int imageCells) {
  const int n = imageCells * cell;
  ImgBuffer* image = NewGeneric24(n, n, nullptr, 0);
  const int b = (fam->total_width - fam->width_at_border) / 2;
  std::vector<uint8_t> bits(static_cast<size_t>(fam->total_width * fam->total_width), 1);
  for (int y = b; y < b + fam->width_at_border; ++y)
    for (int x = b; x < b + fam->width_at_border; ++x) bits[static_cast<size_t>(y * fam->total_width + x)] = 0;
  const uint64_t word = fam->codes[code];
  for (uint32_t i = 0; i < fam->nbits; ++i) {
    int x = static_cast<int>(fam->bit_x[i]) + b, y = static_cast<int>(fam->bit_y[i]) + b;
    bits[static_cast<size_t>(y * fam->total_width + x)] = (word >> (fam->nbits - 1 - i)) & 1;
  }
  std::vector<uint8_t> row(static_cast<size_t>(3 * n));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      int cx = x / cell - margin, cy = y / cell - margin;
      bool inside = cx >= 0 && cy >= 0 && cx < fam->total_width && cy < fam->total_width;
      uint8_t v = !inside || bits[static_cast<size_t>(cy * fam->total_width + cx)] ? 255 : 0;
      row[static_cast<size_t>(3 * x)] = row[static_cast<size_t>(3 * x + 1)] = row[static_cast<size_t>(3 * x + 2)] = v;
    }
    image->PutRow8(0, y, n, row.data());
  }
  const double edge = (margin + b) * cell;
  return Drawn{image, edge, edge, static_cast<double>(fam->width_at_border * cell)};
}

struct Ref {
  explicit Ref(TmsRef* r) : r(r) { r->AddRef(); }
  ~Ref() { r->Release(); }
  TmsRef* r;
};

double Num(TmsRef* obj, const char* name) {
  TmsValue v;
  EXPECT_TRUE(obj->GetAttribute(name, &v)) << name;
  return v.number;
}

TEST(AprilDetector, FamiliesNumbersAndCorrectableBits) {
  struct Case {
    double n;
    int family;
    const char* name;
    int bits;
  };
  const Case cases[] = {{1, 1, "tag16h5", 2},          {3, 3, "tag36h11", 2},
                        {2.6, 3, "tag36h11", 2},       {5, 5, "tagCircle49h12", 1},
                        {8, 8, "tagStandard52h13", 1}, {9, 9, "tagStandard41h12", 2},
                        {0, 0, "tagStandard41h12", 2}};
  for (const Case& c : cases) {
    EXPECT_STREQ(AprilFamilyName(static_cast<int>(std::lround(c.n)) - 1), c.name);
    EXPECT_EQ(AprilCorrectableBits(static_cast<int>(std::lround(c.n)) - 1), c.bits) << c.name;
  }
  // Detectors only for the small families: the big tables take seconds.
  for (const Case& c : {cases[0], cases[1], cases[5]}) {
    Ref det(AprilTagDetector(c.n));
    EXPECT_EQ(Num(det.r, "family"), c.family);
    TmsValue name;
    ASSERT_TRUE(det.r->GetAttribute("familyName", &name));
    EXPECT_EQ(name.text, c.name);
    EXPECT_EQ(Num(det.r, "threads"), 1);
    EXPECT_FLOAT_EQ(Num(det.r, "decimate"), 2.0);
    EXPECT_EQ(Num(det.r, "blur"), 0.0);
    EXPECT_DOUBLE_EQ(Num(det.r, "sharpen"), 0.25);
  }
  Ref det(AprilTagDetector(3));
  EXPECT_EQ(Num(det.r, "totalWidth"), 10);
  EXPECT_EQ(Num(det.r, "widthAtBorder"), 8);
}

TEST(AprilDetector, SettingsAreRoundedClampedAndShared) {
  const int saved = NumProcessors;
  NumProcessors = 8;
  Ref det(AprilTagDetector(1));
  Ref copy(det.r->Clone());
  const std::pair<double, int> threads[] = {{2.6, 3}, {0, 1}, {-4, 1}, {1000, 8}};
  for (auto [asked, stored] : threads) {
    ASSERT_TRUE(det.r->SetAttribute("threads", TmsValue::Number(asked)));
    EXPECT_EQ(Num(copy.r, "threads"), stored) << asked;
  }
  EXPECT_TRUE(copy.r->SetAttribute("decimate", TmsValue::Number(1.5)));
  EXPECT_FLOAT_EQ(Num(det.r, "decimate"), 1.5);
  EXPECT_FALSE(det.r->SetAttribute("decimate", TmsValue::Text("1"))) << "numbers only";
  EXPECT_FALSE(det.r->SetAttribute("family", TmsValue::Number(2))) << "read only";
  EXPECT_EQ(det.r->Compare(copy.r), 0);
  EXPECT_EQ(det.r->Describe(), copy.r->Describe());
  NumProcessors = saved;
}

TEST(AprilDetector, AnalyzeWithoutAnImageReportsAndReturnsNothing) {
  Tamsel interp;
  Ref det(AprilTagDetector(3));
  det.r->interpreter = &interp;
  Ref empty(new QilImageThing(nullptr));
  TmsValue out;
  EXPECT_TRUE(det.r->Eval("Analyze", {TmsValue::Object(empty.r)}, &out));
  EXPECT_EQ(out.type, TmsValue::kNone);
  ASSERT_EQ(interp.errors.size(), 1u);
  EXPECT_EQ(interp.errors[0], "No image to process with AprilTags");
  EXPECT_FALSE(det.r->Eval("Analyze", {}, &out)) << "wrong count";
  EXPECT_FALSE(det.r->Eval("Analyze", {TmsValue::Object(det.r)}, &out)) << "not an image";
}

TEST(AprilDetector, GreyIsRPlusTwoGPlusBOverFour) {
  ImgBuffer* image = NewGeneric24(3, 2, nullptr, 0);
  const uint8_t rows[2][9] = {{0, 0, 0, 255, 255, 255, 10, 20, 31}, {1, 1, 1, 3, 0, 0, 0, 0, 3}};
  for (int y = 0; y < 2; ++y) image->PutRow8(0, y, 3, rows[y]);
  uint8_t grey[2 * 4] = {};
  AprilGreyRows(image, grey, 4);
  const uint8_t want[2][3] = {{0, 255, (10 + 40 + 31) / 4}, {1, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(grey[y * 4 + x], want[y][x]) << x << "," << y;
  delete image;
}

TEST(AprilDetector, FindsDrawnTagsWithCodeCentreCornersAndPose) {
  struct Case {
    double family;
    int code;
  };
  const Case cases[] = {{3, 0}, {3, 17}, {1, 5}, {2, 30}};
  const int live = TmsRef::liveCount;
  for (const Case& c : cases) {
    Ref det(AprilTagDetector(c.family));
    auto* fam = static_cast<QilAprilDetThing*>(det.r)->core->family;
    Drawn tag = DrawTag(fam, c.code, 12, 3, fam->total_width + 6);
    Ref image(new QilImageThing(tag.image));
    TmsValue list;
    ASSERT_TRUE(det.r->Eval("Analyze", {TmsValue::Object(image.r)}, &list));
    ASSERT_EQ(list.type, TmsValue::kObject);
    ASSERT_EQ(list.object->ElementCount(), 1) << fam->name << " " << c.code;
    TmsRef* res = list.object->ElementAt(0);
    EXPECT_STREQ(res->TypeName(), "QilAprilTagResults");
    EXPECT_EQ(Num(res, "which"), c.code);
    EXPECT_EQ(Num(res, "errbits"), 0);
    EXPECT_GT(Num(res, "quality"), 0);
    TmsValue centre, corner0;
    ASSERT_TRUE(res->GetAttribute("center", &centre));
    ASSERT_TRUE(res->Eval("Corner", {TmsValue::Number(0)}, &corner0));
    EXPECT_EQ(centre.point[0], corner0.point[0]);
    EXPECT_EQ(centre.point[1], corner0.point[1]);
    EXPECT_NEAR(centre.point[0], tag.left + tag.side / 2, 1.0);
    EXPECT_NEAR(centre.point[1], tag.top + tag.side / 2, 1.0);
    const double expected[4][2] = {{tag.left, tag.top},
                                   {tag.left + tag.side, tag.top},
                                   {tag.left + tag.side, tag.top + tag.side},
                                   {tag.left, tag.top + tag.side}};
    const double square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 1; i <= 4; ++i) {
      TmsValue p;
      ASSERT_TRUE(res->Eval("Corner", {TmsValue::Number(i)}, &p));
      double best = 1e9;
      for (auto& e : expected) best = std::min(best, std::hypot(p.point[0] - e[0], p.point[1] - e[1]));
      EXPECT_LT(best, 1.0) << "corner " << i;
      double mapped = 1e9;
      for (auto& s : square) {
        TmsValue m;
        ASSERT_TRUE(res->Eval("Map", {TmsValue::Point(s[0], s[1])}, &m));
        mapped = std::min(mapped, std::hypot(m.point[0] - p.point[0], m.point[1] - p.point[1]));
      }
      EXPECT_LT(mapped, 0.01) << "the homography maps a square corner onto corner " << i;
    }
    TmsValue none;
    EXPECT_FALSE(res->Eval("Corner", {TmsValue::Number(5)}, &none)) << "past the corners";
    EXPECT_FALSE(res->Eval("Corner", {TmsValue::Number(-1)}, &none));
    EXPECT_FALSE(res->Eval("Corner", {TmsValue::Text("1")}, &none));

    TmsValue pose;
    ASSERT_TRUE(res->GetAttribute("pose", &pose));
    EXPECT_EQ(std::hypot(pose.point[0], pose.point[1], pose.point[2]), 0) << "tag size 0: at the origin";
    Ref copy(res->Clone());
    ASSERT_TRUE(copy.r->SetAttribute("fov", TmsValue::Number(60)));
    ASSERT_TRUE(copy.r->SetAttribute("tagsize", TmsValue::Number(2.5)));
    EXPECT_NEAR(Num(res, "fov"), 60, 1e-12) << "shared by copies, read in degrees";
    ASSERT_TRUE(res->GetAttribute("pose", &pose));
    const double w = Num(res, "imgwid");
    const double f = (w / 2) / std::tan(M_PI / 6);
    EXPECT_NEAR(std::abs(pose.point[2]), f * 2.5 / tag.side, 0.03 * f * 2.5 / tag.side);
    EXPECT_NEAR(pose.point[0], 0, 0.02 * std::abs(pose.point[2])) << "the tag is at the image centre";
    EXPECT_NEAR(pose.point[1], 0, 0.02 * std::abs(pose.point[2]));
    EXPECT_EQ(res->Compare(copy.r), 0);
  }
  EXPECT_EQ(TmsRef::liveCount, live) << "every object and record freed";
}

TEST(AprilDetector, AFrameWithoutTagsGivesAnEmptyList) {
  ImgBuffer* blank = NewGeneric24(64, 48, nullptr, 0);
  std::vector<uint8_t> row(3 * 64, 200);
  for (int y = 0; y < 48; ++y) blank->PutRow8(0, y, 64, row.data());
  Ref det(AprilTagDetector(3));
  Ref image(new QilImageThing(blank));
  TmsValue list;
  ASSERT_TRUE(det.r->Eval("Analyze", {TmsValue::Object(image.r)}, &list));
  ASSERT_EQ(list.type, TmsValue::kObject);
  EXPECT_EQ(list.object->ElementCount(), 0);
}

TEST(ScriptElements, InsertGrowsByTheRuleAndReferencesItsValues) {
  ListThing list;
  list.refs = 1;  // held by the test
  Ref item(new QilImageThing(nullptr));
  for (int i = 0; i < 5; ++i) list.InsertElement(list.ElementCount(), item.r);
  EXPECT_EQ(list.ElementCapacity(), 4 + (3 * 4 + 32) / 8) << "0 -> 4 -> 9";
  EXPECT_EQ(item.r->refs, 6);
  list.SetElement(2, nullptr);
  EXPECT_EQ(item.r->refs, 5);
  list.RemoveElement(0);
  EXPECT_EQ(list.ElementCount(), 4);
  EXPECT_EQ(list.ElementAt(1), nullptr);
  list.InsertElement(0, nullptr);
  EXPECT_EQ(list.ElementAt(0), nullptr);
  EXPECT_EQ(list.ElementAt(1), item.r);
}

}  // namespace
