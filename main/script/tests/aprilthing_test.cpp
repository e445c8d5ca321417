// The AprilTag script objects: detector settings by family, detection on
// tags drawn from a family's own codes (code, centre, corners, homography,
// pose), the grey conversion, the missing-image error, calls and attributes
// the objects do not answer, and the sharing of records between copies.
#include "script/aprilthing.h"

#include <apriltag/apriltag.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/geomthings.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "script/values.h"

namespace {

// The image is a bare pointer: whoever draws a tag must wrap it in an image object or otherwise
// see to its release.
struct Drawn {
  ImgBuffer* image;
  double left, top, side;  // the black square's outer edge in pixels
};

// A tag of the family (normal border) with `code`, `cell` pixels a bit,
// placed `margin` cells from the top left of a white image, as B, G, R.
Drawn DrawTag(const apriltag_family_t* fam, int code, int cell, int margin, int imageCells) {
  const int n = imageCells * cell;
  ImgBuffer* image = NewGeneric24(n, n, nullptr, 0);
  // Width in cells of the ring outside the black square: tag36h11 is 10 cells wide with a square
  // of 8, so b is 1.
  const int b = (fam->total_width - fam->width_at_border) / 2;
  std::vector<uint8_t> bits(static_cast<size_t>(fam->total_width * fam->total_width), 1);
  for (int y = b; y < b + fam->width_at_border; ++y)
    for (int x = b; x < b + fam->width_at_border; ++x) bits[static_cast<size_t>(y * fam->total_width + x)] = 0;
  const uint64_t word = fam->codes[code];
  for (uint32_t i = 0; i < fam->nbits; ++i) {
    // The family's bit positions count from the corner of the black square, so b shifts them into
    // the full grid. This runs after the black fill, which would otherwise wipe out the bits
    // inside the square.
    int x = static_cast<int>(fam->bit_x[i]) + b, y = static_cast<int>(fam->bit_y[i]) + b;
    // The code's highest bit comes first: with 36 bits, bit 0 is read by a shift of 35 and bit 35
    // by a shift of 0.
    bits[static_cast<size_t>(y * fam->total_width + x)] = (word >> (fam->nbits - 1 - i)) & 1;
  }
  std::vector<uint8_t> row(static_cast<size_t>(3 * n));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Dividing before subtracting keeps the rounding downwards: with cell 12 and margin 3, pixel
      // 35 gives cell -1, which is outside and white, and pixel 36 gives cell 0.
      int cx = x / cell - margin, cy = y / cell - margin;
      bool inside = cx >= 0 && cy >= 0 && cx < fam->total_width && cy < fam->total_width;
      uint8_t v = !inside || bits[static_cast<size_t>(cy * fam->total_width + cx)] ? 255 : 0;
      row[static_cast<size_t>(3 * x)] = row[static_cast<size_t>(3 * x + 1)] = row[static_cast<size_t>(3 * x + 2)] = v;
    }
    image->PutRow8(0, y, n, row.data());
  }
  // For tag36h11 with margin 3 and cell 12 the edge is at (3 + 1) * 12 = 48 and the side is 8 * 12
  // = 96.
  const double edge = (margin + b) * cell;
  return Drawn{image, edge, edge, static_cast<double>(fam->width_at_border * cell)};
}

// Script calls and attributes on the objects, as a script makes them.
class AprilTest : public ::testing::Test {
protected:
  AprilTest() : interp(nullptr, 1) {}
  TmsRef* Get(TmsRef* obj, const char* name) { return Keep(obj->GetAttr(name, 1)); }
  double Num(TmsRef* obj, const char* name) {
    TmsRef* v = Get(obj, name);
    EXPECT_NE(v, nullptr) << name;
    return v ? v->ToDouble() : NAN;
  }
  std::string Text(TmsRef* obj, const char* name) {
    Str text;
    if (TmsRef* v = Get(obj, name)) v->ToStr(text);
    return text.Text();
  }
  int Set(TmsRef* obj, const char* name, TmsRef* value) {
    // The hold frees the value when the call returns, also when the attribute is refused, so
    // callers can pass a newly made object.
    TmsHold v(value);
    return obj->SetAttr(name, value, nullptr);
  }
  TmsRef* Call(TmsRef* obj, const char* name, std::initializer_list<TmsRef*> args) {
    Tab<TmsRef*> list;
    // Each argument has a reference of its own for the length of the call. The result is kept
    // before these are released, so it stays valid even if it is one of the arguments.
    for (TmsRef* a : args) list.Add(a->AddRef());
    TmsRef* r = obj->Call(name, list, 1);
    Keep(r);
    for (int i = 0; i < list.Count(); ++i) list[i]->Release();
    return r;
  }
  // The components of a point or transform.
  std::vector<double> Parts(TmsRef* v) {
    // Twelve is the most a value here has: a transform gives nine rotation numbers and then the
    // translation at 9 to 11, a point gives two. A null value gives an empty vector, which is why
    // callers check the size first.
    double c[12] = {};
    int n = v ? v->GetComponents(c) : 0;
    return std::vector<double>(c, c + n);
  }
  TmsRef* N(double v) { return Keep(NewDoubleThing(&interp, 1, v)); }
  TmsRef* P(double x, double y) {
    const double uv[2] = {x, y};
    return Keep(NewPointThing(&interp, uv, 1));
  }
  TmsRef* S(const char* t) { return Keep(NewStringThing(&interp, t, 1)); }
  TmsRef* Detector(double n) { return Keep(AprilTagDetector(&interp, n, 1)); }
  TmsRef* Image(ImgBuffer* image) { return Keep(new QilImageThing(&interp, 1, image)); }
  // Held until the test ends.
  TmsRef* Keep(TmsRef* v) {
    if (v) held.emplace_back(std::make_unique<TmsHold>(v));
    return v;
  }
  ScriptReports reports;
  Tamsel interp;
  // Declared after the interpreter and so destroyed before it: the objects are released while the
  // interpreter they were made with still exists.
  std::vector<std::unique_ptr<TmsHold>> held;
};

TEST_F(AprilTest, FamiliesNumbersAndCorrectableBits) {
  struct Case {
    double n;
    int family;
    const char* name;
    int bits;
  };
  // Numbers are rounded to the nearest family, so 2.6 is family 3. Those outside the list, 0 and
  // 9, take the Standard41h12 name and bits.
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
    TmsRef* det = Detector(c.n);
    // The number asked for is read back even where it has no family of its own: 9 stays 9 while
    // the name is that of the fallback.
    EXPECT_EQ(Num(det, "family"), c.family);
    EXPECT_EQ(Text(det, "familyName"), c.name);
    EXPECT_EQ(Num(det, "threads"), 1);
    EXPECT_FLOAT_EQ(Num(det, "decimate"), 2.0);
    EXPECT_EQ(Num(det, "blur"), 0.0);
    EXPECT_DOUBLE_EQ(Num(det, "sharpen"), 0.25);
  }
  TmsRef* det = Detector(3);
  EXPECT_EQ(Num(det, "totalWidth"), 10);
  EXPECT_EQ(Num(det, "widthAtBorder"), 8);
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(AprilTest, SettingsAreRoundedClampedAndShared) {
  const int saved = NumProcessors;
  // The upper limit for threads is the processor count, so it is fixed at 8 to make the clamping
  // below independent of the machine.
  NumProcessors = 8;
  TmsRef* det = Detector(1);
  TmsRef* copy = Keep(det->Clone());
  // 2.6 rounds to 3, while 0 and -4 rise to 1. 1e300 does not fit an int, so it must be limited
  // before any conversion, and NaN, which fails every ordered comparison, must still end as 1.
  const std::pair<double, int> threads[] = {{2.6, 3}, {0, 1}, {-4, 1}, {1000, 8}, {1e300, 8}, {NAN, 1}};
  for (auto [asked, stored] : threads) {
    ASSERT_EQ(Set(det, "threads", NewDoubleThing(&interp, 1, asked)), 1);
    // Set on one object and read through its clone, which shows that both use the same settings.
    EXPECT_EQ(Num(copy, "threads"), stored) << asked;
  }
  EXPECT_EQ(Set(copy, "decimate", NewDoubleThing(&interp, 1, 1.5)), 1);
  EXPECT_FLOAT_EQ(Num(det, "decimate"), 1.5);
  EXPECT_TRUE(reports.boxes.empty());
  EXPECT_EQ(Set(det, "decimate", NewStringThing(&interp, "1", 1)), 0) << "numbers only";
  EXPECT_EQ(Set(det, "family", NewDoubleThing(&interp, 1, 2)), 0) << "read only";
  EXPECT_EQ(reports.boxes.size(), 2u) << "the interpreter's own report for each";
  EXPECT_EQ(det->Compare(copy), 0);
  char a[256], b[256];
  det->Describe(a);
  copy->Describe(b);
  EXPECT_STREQ(a, b);
  NumProcessors = saved;
}

TEST_F(AprilTest, WhatTheObjectsDoNotAnswerTheInterpreterReports) {
  TmsRef* det = Detector(3);
  TmsRef* empty = Image(nullptr);
  // One image argument is the accepted form, so the detector itself answers and complains about
  // the missing buffer. The cases below differ in argument count, type or method name and get the
  // interpreter's general message instead.
  EXPECT_EQ(Call(det, "Analyze", {empty}), nullptr);
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_NE(reports.boxes[0].find(", No image to process with AprilTags"), std::string::npos) << reports.boxes[0];
  struct Case {
    const char* name;
    std::vector<TmsRef*> args;
    const char* message;
  };
  const Case cases[] = {
      {"Analyze", {}, "Call, but not a function, or no member functions"},
      {"Analyze", {det}, "Call, but not a function, or no member functions"},
      {"Analyze", {empty, empty}, "Call, but not a function, or no member functions"},
      {"Detect", {empty}, "Call, but not a function, or no member functions"},
  };
  for (const Case& c : cases) {
    reports.boxes.clear();
    Tab<TmsRef*> args;
    // No references are added here, since the fixture already holds both objects until the test
    // ends.
    for (TmsRef* a : c.args) args.Add(a);
    EXPECT_EQ(det->Call(c.name, args, 1), nullptr);
    ASSERT_EQ(reports.boxes.size(), 1u) << c.name;
    EXPECT_NE(reports.boxes[0].find(c.message), std::string::npos) << reports.boxes[0];
  }
  reports.boxes.clear();
  EXPECT_EQ(det->GetAttr("nothing", 1), nullptr);
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_NE(reports.boxes[0].find("Not an object with attributes, or unknown attribute"), std::string::npos);
}

TEST(AprilDetector, GreyIsRPlusTwoGPlusBOverFour) {
  ImgBuffer* image = NewGeneric24(3, 2, nullptr, 0);
  // The third pixel has B 10, G 20 and R 31, giving 81 / 4 = 20. In the second row a lone 3 in
  // blue or in red gives 3 / 4 = 0, so the division must cut off, not round.
  const uint8_t rows[2][9] = {{0, 0, 0, 255, 255, 255, 10, 20, 31}, {1, 1, 1, 3, 0, 0, 0, 0, 3}};
  for (int y = 0; y < 2; ++y) image->PutRow8(0, y, 3, rows[y]);
  // Rows are 4 bytes apart for 3 pixels, so a conversion that took the width for the stride would
  // put the second row in the wrong place.
  uint8_t grey[2 * 4] = {};
  AprilGreyRows(image, grey, 4);
  const uint8_t want[2][3] = {{0, 255, (10 + 40 + 31) / 4}, {1, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(grey[y * 4 + x], want[y][x]) << x << "," << y;
  delete image;
}

TEST_F(AprilTest, FindsDrawnTagsWithCodeCentreCornersAndPose) {
  struct Case {
    double family;
    int code;
  };
  const Case cases[] = {{3, 0}, {3, 17}, {1, 5}, {2, 30}};
  for (const Case& c : cases) {
    TmsRef* det = Detector(c.family);
    auto* fam = static_cast<QilAprilDetThing*>(det)->core->family;
    // Six extra cells with a margin of 3 leave the same white space on all sides, which puts the
    // tag at the image centre; the pose checks below depend on that.
    Drawn tag = DrawTag(fam, c.code, 12, 3, fam->total_width + 6);
    TmsRef* image = Image(tag.image);  // the image object holds the only reference
    TmsRef* list = Call(det, "Analyze", {image});
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->TypeName(), "List");
    ASSERT_EQ(list->ObjectCount(), 1) << fam->name << " " << c.code;
    TmsRef* res = list->ObjectAt(1, 1);
    EXPECT_STREQ(res->TypeName(), "QilAprilTagResults");
    EXPECT_EQ(Num(res, "which"), c.code);
    EXPECT_EQ(Num(res, "errbits"), 0);
    EXPECT_GT(Num(res, "quality"), 0);
    std::vector<double> centre = Parts(Get(res, "center"));
    ASSERT_EQ(centre.size(), 2u);
    // Index 0 stands for the centre; the corners proper are 1 to 4.
    EXPECT_EQ(Parts(Call(res, "Corner", {N(0)})), centre);
    EXPECT_NEAR(centre[0], tag.left + tag.side / 2, 1.0);
    EXPECT_NEAR(centre[1], tag.top + tag.side / 2, 1.0);
    const double expected[4][2] = {{tag.left, tag.top},
                                   {tag.left + tag.side, tag.top},
                                   {tag.left + tag.side, tag.top + tag.side},
                                   {tag.left, tag.top + tag.side}};
    const double square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 1; i <= 4; ++i) {
      std::vector<double> p = Parts(Call(res, "Corner", {N(i)}));
      ASSERT_EQ(p.size(), 2u);
      double best = 1e9;
      // The nearest drawn corner is taken, so the test does not depend on which corner the
      // detector numbers first. The match of square corners below works the same way.
      for (auto& e : expected) best = std::min(best, std::hypot(p[0] - e[0], p[1] - e[1]));
      EXPECT_LT(best, 1.0) << "corner " << i;
      double mapped = 1e9;
      for (auto& s : square) {
        std::vector<double> m = Parts(Call(res, "Map", {P(s[0], s[1])}));
        ASSERT_EQ(m.size(), 2u);
        mapped = std::min(mapped, std::hypot(m[0] - p[0], m[1] - p[1]));
      }
      EXPECT_LT(mapped, 0.01) << "the homography maps a square corner onto corner " << i;
    }
    EXPECT_TRUE(reports.boxes.empty());
    for (TmsRef* bad : {N(5), N(-1), S("1")}) EXPECT_EQ(Call(res, "Corner", {bad}), nullptr);
    EXPECT_EQ(Call(res, "Map", {N(1)}), nullptr) << "a point only";
    // Three refused Corner calls and one refused Map call, with one report each.
    EXPECT_EQ(reports.boxes.size(), 4u);
    reports.boxes.clear();

    TmsRef* pose = Get(res, "pose");
    ASSERT_NE(pose, nullptr);
    EXPECT_STREQ(pose->TypeName(), "Transform");
    std::vector<double> e = Parts(pose);
    ASSERT_EQ(e.size(), 12u);
    EXPECT_EQ(std::hypot(e[9], e[10], e[11]), 0) << "tag size 0: at the origin";
    // The settings go in through a clone and the pose is then read from the first object, so it
    // must be worked out from the shared values at the time it is asked for.
    TmsRef* copy = Keep(res->Clone());
    ASSERT_EQ(Set(copy, "fov", NewDoubleThing(&interp, 1, 60)), 1);
    ASSERT_EQ(Set(copy, "tagsize", NewDoubleThing(&interp, 1, 2.5)), 1);
    EXPECT_NEAR(Num(res, "fov"), 60, 1e-12) << "shared by copies, read in degrees";
    e = Parts(Get(res, "pose"));
    const double w = Num(res, "imgwid");
    // Focal length in pixels: half the image width over the tangent of half the 60 degree view. A
    // width of 192 gives 96 / 0.577, about 166.
    const double f = (w / 2) / std::tan(M_PI / 6);
    // By similar triangles the distance is focal length times tag size over side in pixels: 166 *
    // 2.5 / 96 is about 4.33, allowed to be 3% off. The absolute value leaves the direction of the
    // axis open.
    EXPECT_NEAR(std::abs(e[11]), f * 2.5 / tag.side, 0.03 * f * 2.5 / tag.side);
    EXPECT_NEAR(e[9], 0, 0.02 * std::abs(e[11])) << "the tag is at the image centre";
    EXPECT_NEAR(e[10], 0, 0.02 * std::abs(e[11]));
    // The rotation rows are orthonormal.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double dot = 0;
        for (int k = 0; k < 3; ++k) dot += e[3 * i + k] * e[3 * j + k];
        // The comparison i == j serves as the expected number: 1 for a row with itself, 0 for two
        // different rows.
        EXPECT_NEAR(dot, i == j, 1e-9) << i << "," << j;
      }
    EXPECT_EQ(res->Compare(copy), 0);
  }
  // Releases every object now, so that a report made while freeing them would still be caught by
  // the check that follows.
  held.clear();
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(AprilTest, ResultsOutliveTheirListDetectorAndImage) {
  // References are taken by hand instead of through Keep, because the test has to choose the order
  // in which the objects go.
  TmsRef* det = AprilTagDetector(&interp, 3, 1)->AddRef();
  auto* fam = static_cast<QilAprilDetThing*>(det)->core->family;
  Drawn tag = DrawTag(fam, 3, 12, 3, fam->total_width + 6);
  // The extra reference keeps the buffer alive after the image object is gone, so that its count
  // can still be read.
  tag.image->AddRef();
  TmsRef* image = (new QilImageThing(&interp, 1, tag.image))->AddRef();
  EXPECT_EQ(tag.image->RefCount(), 2);
  Tab<TmsRef*> args;
  args.Add(image);
  TmsRef* list = det->Call("Analyze", args, 1)->AddRef();
  // The result needs its own reference before the list that holds it is released.
  TmsRef* res = list->ObjectAt(1, 1)->AddRef();
  list->Release();
  det->Release();
  image->Release();
  EXPECT_EQ(tag.image->RefCount(), 1) << "the image object let its buffer go";
  tag.image->Release();
  // With the list gone this object is the record's only holder, and the record must still answer
  // without its detector.
  EXPECT_EQ(static_cast<QilAprilResThing*>(res)->record->references, 1);
  EXPECT_EQ(Num(res, "which"), 3);
  res->Release();
}

TEST_F(AprilTest, AFrameWithoutTagsGivesAnEmptyList) {
  ImgBuffer* blank = NewGeneric24(64, 48, nullptr, 0);
  // One even grey has no edges, so there is no square for the detector to find; the outcome must
  // be an empty list, not null.
  std::vector<uint8_t> row(3 * 64, 200);
  for (int y = 0; y < 48; ++y) blank->PutRow8(0, y, 64, row.data());
  TmsRef* image = Image(blank);
  TmsRef* list = Call(Detector(3), "Analyze", {image});
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->TypeName(), "List");
  EXPECT_EQ(list->ObjectCount(), 0);
}

}  // namespace
