#include "mesh/lidarread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/tests/filefixture.h"
#include "mesh/tests/meshfixture.h"
#include "scene/nodetab.h"

namespace {

class LidarReadTest : public MeshTest {
protected:
  // Opens the file, estimates it and reads it with every point wanted
  // unless the caller set a budget.
  void Read(LidarReadState* s, const std::string& text, double budget = -1) {
    ASSERT_TRUE(s->Open(files.Write("scan.xyz", text).c_str()));
    s->scene = &scene;
    s->estimatedPoints = EstimateLidarPoints(s);
    s->budget = budget < 0 ? 1e12 : budget;
    if (s->axisMode < 0) s->axisMode = 0;
    LidarReadPoints(s);
  }
  static Vector PointOf(LidarReadState* s, int i) { return *reinterpret_cast<Vector*>(s->points->Elem(i)); }
  static uint32_t ColorOf(LidarReadState* s, int i) { return *reinterpret_cast<uint32_t*>(s->colors->Elem(i)); }
  static std::string Lines(const char* line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
  }
  FileAndBoxes files;
};

TEST_F(LidarReadTest, SamplingDetectsColoursAndTheirRange) {
  struct Case {
    const char* line;
    int hasColor;
    double scale;
    uint32_t color;
  } cases[] = {
      {"1.5 2.5 3.5 0.2 0.4 0.6\n", 1, 255, 0xFF000000u | 153u << 16 | 102u << 8 | 51u},
      {"1 2 3 255 128 0\n", 1, 1, 0xFF000000u | 0u << 16 | 128u << 8 | 255u},
      {"1,2,3,99,10,20,30\n", 1, 1, 0xFF000000u | 30u << 16 | 20u << 8 | 10u},  // intensity, then r g b
      {"1 2 3 1.0 1 1\n", 1, 255, 0xFFFFFFFFu},                                  // "1.0" is a fraction
  };
  for (const Case& c : cases) {
    LidarReadState s;
    Read(&s, Lines(c.line, 200));
    EXPECT_EQ(s.hasColor, c.hasColor) << c.line;
    EXPECT_EQ(s.colorScale, c.scale) << c.line;
    ASSERT_EQ(s.pointCount, 200) << c.line;
    ASSERT_TRUE(s.colors);
    EXPECT_EQ(ColorOf(&s, 199), c.color) << c.line;
    EXPECT_NEAR(s.estimatedPoints, 200, 1) << c.line;
  }
  LidarReadState plain;
  Read(&plain, Lines("1 2 3\n", 50));
  EXPECT_EQ(plain.hasColor, 0);
  EXPECT_EQ(plain.colors, nullptr);
}

TEST_F(LidarReadTest, OneLineWithoutLineEndsIsEstimatedAtZeroAndStillRead) {
  LidarReadState s;
  Read(&s, "4 5 6");
  EXPECT_EQ(s.estimatedPoints, 0);
  EXPECT_EQ(s.keepFraction, 0);
  ASSERT_EQ(s.pointCount, 1);
  EXPECT_EQ(PointOf(&s, 0).z, 6);
  EXPECT_EQ(s.finished, 1);
}

TEST_F(LidarReadTest, ThinningStartsAtThreeQuartersOfTheEstimate) {
  const std::string file = Lines("1 2 3\n", 1000);
  struct Case {
    double budget;
    bool thinned;
  } cases[] = {{750, true}, {760, false}, {0, true}};
  for (const Case& c : cases) {
    LidarReadState s;
    s.pattern = 1;
    Read(&s, file, c.budget);
    EXPECT_EQ(s.keepFraction > 0 || c.budget == 0, c.thinned) << c.budget;
    EXPECT_EQ(s.hasMask, c.thinned) << c.budget;
    if (!c.thinned) {
      EXPECT_EQ(s.pointCount, 1000);
    }
    if (c.budget == 0) {
      EXPECT_EQ(s.pointCount, 0);
    }
  }
}

TEST_F(LidarReadTest, EvenPatternAtOneHalfKeepsEverySecondPoint) {
  uint32_t mask[64];
  BuildLidarKeepMask(0.5, 1, mask);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(mask[i >> 5] >> (i & 31) & 1, i > 0 && i % 2 == 0 ? 1u : 0u) << i;
  std::string file;
  for (int i = 0; i < 100; ++i) file += std::to_string(i) + " 0 0\n";
  LidarReadState s;
  s.pattern = 1;
  Read(&s, file, 50);
  ASSERT_EQ(s.pointCount, 50);
  EXPECT_EQ(PointOf(&s, 0).x, 1);  // the second line, pattern position 2
  EXPECT_EQ(PointOf(&s, 1).x, 3);
  BuildLidarKeepMask(0.5, 0, mask);
  int kept = 0;
  for (int i = 0; i < kLidarPatternBits; ++i) kept += mask[i >> 5] >> (i & 31) & 1;
  EXPECT_NEAR(kept, kLidarPatternBits / 2, 80);
}

TEST_F(LidarReadTest, AxesByMode) {
  struct Case {
    int mode;
    Vector stored;
  } cases[] = {{0, {1, 2, 3}}, {1, {1, -3, 2}}, {2, {1, 3, 2}}};
  for (const Case& c : cases) {
    LidarReadState s;
    s.axisMode = c.mode;
    Read(&s, "1 2 3\n");
    ASSERT_EQ(s.pointCount, 1);
    const Vector p = PointOf(&s, 0);
    EXPECT_EQ(p.x, c.stored.x);
    EXPECT_EQ(p.y, c.stored.y) << c.mode;
    EXPECT_EQ(p.z, c.stored.z) << c.mode;
  }
}

TEST_F(LidarReadTest, LinesThatCannotBePointsAreSkipped) {
  const std::string longLine = std::string(1030, '7') + " 1 1\n";
  LidarReadState s;
  Read(&s, "1 1 1\n\n1 2\nnan 2 3\n1 inf 3\n1e400 0 0\n" + longLine + "2,2,2\n3 3 3\n\xff" "9 9 9\n");
  ASSERT_EQ(s.pointCount, 3);  // the byte 255 ends the file
  EXPECT_EQ(PointOf(&s, 1).y, 2);
  EXPECT_EQ(PointOf(&s, 2).z, 3);
  EXPECT_EQ(s.nonFinite, 3);
  EXPECT_EQ(s.bounds[0], 1);
  EXPECT_EQ(s.bounds[5], 3);
  EXPECT_EQ(s.finished, 1);
}

// Points without colour columns keep the opaque black default, also after
// the last coloured one: the colour list covers every point.
TEST_F(LidarReadTest, ColourListIsPaddedToThePointCount) {
  LidarReadState s;
  Read(&s, Lines("1 2 3 10 20 30\n", 20) + Lines("1 2 3\n", 5));
  ASSERT_EQ(s.pointCount, 25);
  ASSERT_TRUE(s.colors);
  EXPECT_EQ(s.colors->Count(), 25);
  EXPECT_EQ(ColorOf(&s, 24), 0xFF000000u);
  EXPECT_EQ(s.points->Count(), 25);
}

// The estimate from the first lines is far too low: growth must still make
// room (a capacity below 8 has a growth step of 0 by eighths).
TEST_F(LidarReadTest, LowEstimatesGrowAndMemoryBoundsStop) {
  const std::string file = "1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9\n" + Lines("1 1 1\n", 3000);
  LidarReadState s;
  ASSERT_TRUE(s.Open(files.Write("grow.xyz", file).c_str()));
  s.scene = &scene;
  s.estimatedPoints = 3;
  s.budget = 1e9;
  s.axisMode = 0;
  LidarReadPoints(&s);
  EXPECT_EQ(s.pointCount, 3001);
  EXPECT_EQ(s.finished, 1);

  LidarReadState small;
  small.memoryLimit = 2 * 24 * 2000;
  Read(&small, Lines("1 1 1\n", 3000));
  EXPECT_EQ(small.tooMany, 1);
  EXPECT_EQ(small.finished, 0);
  EXPECT_EQ(small.pointCount, 2000);
}

// Line ends alone: one point a byte by the estimate, yet no point at all;
// what is reserved stays within what the file could hold.
TEST_F(LidarReadTest, FileOfLineEndsReservesLittle) {
  LidarReadState s;
  Read(&s, std::string(1 << 16, '\n'));
  EXPECT_NEAR(s.estimatedPoints, 1 << 16, 16);
  EXPECT_LE(s.points->Capacity(), (1 << 16) / 5 * 2);
  EXPECT_EQ(s.pointCount, 0);
  EXPECT_EQ(s.finished, 1);
}

TEST_F(LidarReadTest, FarScansMoveToTheOriginInWholeUnitsOnLongAxes) {
  scene.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
  std::string far = "4950.3 -2050.7 7.7\n5050.3 -1950.7 12.7\n";
  LidarReadState s;
  s.recenter = 1;
  Read(&s, far);
  EXPECT_EQ(s.offset[0], 5000);
  EXPECT_EQ(s.offset[1], -2001);
  EXPECT_DOUBLE_EQ(s.offset[2], 10.2);
  EXPECT_NEAR(PointOf(&s, 0).x, -49.7, 1e-9);

  LidarReadState nearby;
  nearby.recenter = 1;
  Read(&nearby, "1 1 1\n2 2 2\n");
  EXPECT_EQ(nearby.offset[0], 0);
  EXPECT_EQ(PointOf(&nearby, 0).x, 1);
}

// Two objects that host each other: the walk to the camera must end.
TEST_F(LidarReadTest, HostLoopsEndTheWalkToTheCamera) {
  const int other = scene.GetCount(A_OBJ);
  scene.CopyNodes(1, &scene, A_OBJ, other, -1, A_OBJ, cam.row, -1);
  scene.SetInt(other, A_OBJ, cam.row, ObjF::Host);
  scene.SetInt(cam.row, A_OBJ, other, ObjF::Host);
  LidarReadState s;
  s.recenter = 1;
  Read(&s, "9000 9000 9000\n9001 9001 9001\n");
  EXPECT_EQ(s.finished, 1);
  EXPECT_NE(s.offset[0], 0);
}

TEST_F(LidarReadTest, NumbersReadAsScanfReadsThem) {
  const char* texts[] = {"+1.5 2 3",  "1e400 2",   "0x1p3 1",  "nan 1 2", "1.5abc 2", "-.5 .25 -7",
                         "1e-400 1",  "  12  -3 ", "inf -inf", "1e 5",    "--1",      "4.9e-324 0.1",
                         "00012.500", "-0 x",      "1.e3"};
  for (const char* t : texts) {
    double a[9] = {}, b[9] = {};
    const int n = ScanLidarNumbers(t, a, 9);
    const int m = std::sscanf(t, "%lg %lg %lg %lg %lg %lg %lg %lg %lg", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                              &b[7], &b[8]);
    EXPECT_EQ(n, m < 0 ? 0 : m) << t;
    for (int i = 0; i < n; ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof a[i]), 0) << t << " #" << i;
  }
}

TEST_F(LidarReadTest, ColourPackingClampsAndRounds) {
  EXPECT_EQ(PackLidarColor(0.2, 0, 0, 255), 0xFF000033u);
  EXPECT_EQ(PackLidarColor(-5, 300, 127.5, 1), 0xFF000000u | 128u << 16 | 255u << 8);
}

}  // namespace
