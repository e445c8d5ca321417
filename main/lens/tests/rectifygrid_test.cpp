// Grid rectification: the option string, gathering grid trackers from a
// scene, the grid mesh, output planning, RectiFit and tilt correction.
#include "lens/rectifygrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "lens/pointbelongs.h"
#include "lens/tests/rectifysynth.h"
#include "panels/rotomember.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "roto/access/rotoaccess.h"
#include "testing/testutil.h"

namespace {

// ---- option string ----

struct ParseCase {
  // The command letter follows its argument: everything between "$" and ";" is held for the next
  // letter, so "$5;p" sets the padding to 5. An argument with no letter after it changes nothing,
  // as "$7" leaves the padding at 4.
  const char* text;
  int ok;
  // Null in the rows that must fail; those compare just the return value and the message.
  std::function<bool(const RectifyOptions&)> check;
  const char* error;
};

TEST(RectifyArgs, OptionStringsSetTheirFields) {
  // A letter without an argument may still act: a bare "b" takes the border from its default 0.1
  // to 0, while a bare "r" is an error. Repeating a letter counts up, so "ss" gives sharpness 2.
  const ParseCase cases[] = {
      {"", 1, [](const RectifyOptions& o) { return !o.onePass && o.border == 0.1 && o.padding == 4; }, ""},
      {"$5;p$5;p", 1, [](const RectifyOptions& o) { return o.padding == 5; }, ""},
      {"ss", 1, [](const RectifyOptions& o) { return o.sharpness == 2; }, ""},
      {"$7", 1, [](const RectifyOptions& o) { return o.padding == 4; }, ""},
      {"$3;p$7", 1, [](const RectifyOptions& o) { return o.padding == 3; }, ""},
      {"b", 1, [](const RectifyOptions& o) { return o.border == 0; }, ""},
      {"$15;b$1920 1080;xo$2;p", 1,
       [](const RectifyOptions& o) {
         // The border is given in percent, so 15 becomes 0.15; the tolerance allows for rounding
         // in that conversion.
         return std::fabs(o.border - 0.15) < 1e-12 && o.fixedW == 1920 && o.fixedH == 1080 && o.onePass == 1 &&
                o.padding == 2;
       },
       ""},
      {"$-5 10;x", 1, [](const RectifyOptions& o) { return o.fixedW == 0 && o.fixedH == 0; }, ""},
      {"$5;r", 1, [](const RectifyOptions& o) { return o.firstFrame == 5 && o.lastFrame == 5; }, ""},
      {"$2 9;r", 1, [](const RectifyOptions& o) { return o.firstFrame == 2 && o.lastFrame == 9; }, ""},
      {"$1 2 3;G", 1, [](const RectifyOptions& o) { return o.window[0] == -1000 && o.window[3] == 1000; }, ""},
      // Cells pack into 16 bits per axis.
      {"$-99999 0 99999 5;G", 1,
       [](const RectifyOptions& o) { return o.window[0] == -32768 && o.window[2] == 32767 && o.window[3] == 5; },
       ""},
      {"$70000;g", 1, [](const RectifyOptions& o) { return o.synthRows == 32767; }, ""},
      {"$1;pAAc$a b;C", 1,
       [](const RectifyOptions& o) { return o.alpha == 2 && o.clamp == 1 && o.compression == "a b"; }, ""},
      {"o s", 0, nullptr, "Bad character in argument string"},
      {"z", 0, nullptr, "Bad character in argument string"},
      {"$x;r", 0, nullptr, "Bad RectiFit frame range"},
      {"r", 0, nullptr, "Bad RectiFit frame range"},
  };
  for (const ParseCase& c : cases) {
    // A fresh grid for each string, so fields set by one case cannot stand in for the defaults of
    // the next.
    RectifyGrid g(nullptr, 0, nullptr);
    std::string message;
    EXPECT_EQ(g.ParseArgs(c.text, &message), c.ok) << c.text;
    // Success must leave the message empty, which is why the passing rows carry "" as their error.
    EXPECT_EQ(message, c.error) << c.text;
    // Calling an empty std::function throws, so the rows without a check are skipped here.
    if (c.check) {
      EXPECT_TRUE(c.check(g.opt)) << c.text;
    }
  }
}

// ---- the run over a scene ----

class RectifyScene : public ::testing::Test {
 public:
  RectifyScene() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    // Gathering multiplies a tracker's u by this aspect: u = 0.1 becomes 0.1778 in the grid's
    // image coordinates, while v stays as it is.
    scene.SetDouble(16.0 / 9.0, A_SHOT, 0, ShotF::ImageAspect);
    // The old plate width that the run's report quotes as "36.000 mm".
    scene.SetDouble(36.0, A_SHOT, 0, ShotF::RawBackPlateWidth);
    SetPointBelongsHook(PointInObjectRoto);  // the roto region, as start-up wires it
  }
  // The hook is set outside the fixture's own members, so it is taken out again before tests that
  // use no scene run.
  void TearDown() override {
    SetPointBelongsHook(nullptr);
    scene.mondoDepth = 0;
  }
  // Adds one tracker to the camera, enabled and placed at frame 0, the frame that Grid() and Run()
  // work on. The name carries the grid cell, so the position may be anything the test wants to
  // claim for that cell.
  int Tracker(const char* name, double u, double v, int shown = 1) {
    const int t = scene.CreateTracker(cam);
    scene.SetString(name, A_TRACKER, t, TrkF::Name);
    scene.SetInt(shown, A_TRACKER, t, TrkF::Show);
    scene.SetEnable(t, 0, true);
    scene.SetPos2D(t, 0, 7, u, v, true, 1);
    // Kept in order of creation: a test can later move the trackers of a chart by walking the same
    // rows and columns again.
    trackerRows.push_back(t);
    return t;
  }
  // A chart's trackers, columns x0..x1 and rows y0..y1, undistorted.
  void Chart(int x0, int x1, int y0, int y1) {
    char name[64];
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        std::snprintf(name, sizeof name, "Grid%dx%d", x, y);
        // The pitch is 0.1 in u and 0.15 in v. With u scaled by 16/9 a cell measures 0.178 by
        // 0.15, so these charts have cells that are not square.
        Tracker(name, x * 0.1, y * 0.15);
      }
  }
  // Call this after the last tracker is created, since the lists are rebuilt here. Each call gives
  // a new grid with nothing gathered yet, so a test that adds trackers asks for another one.
  std::unique_ptr<RectifyGrid> Grid() {
    scene.RebuildObjectTrackerLists();
    auto g = std::make_unique<RectifyGrid>(&scene, 0, nullptr);
    g->SetSource(320, 180, 16.0 / 9.0);
    return g;
  }
  // Runs the whole rectification on frame 0 with writable temporary paths and hands back its
  // result and message. The output size and plate width are dropped; tests that need the width
  // read newPlateWidth from the grid.
  int Run(RectifyGrid* g, const char* options, Str* message) {
    const std::string dir = testing::TempDir();
    int size[2];
    double plate;
    const std::string un = dir + "/rg_un.exr", re = dir + "/rg_re.exr";
    const int ok = g->Run(0, un.c_str(), re.c_str(), options, size, &plate, message);
    // Done whether or not the run succeeded; removing a file that was never written just fails
    // without harm.
    std::remove(un.c_str());
    std::remove(re.c_str());
    return ok;
  }
  // Public, as is the rest of the fixture, because the free function SquareOnChart adds its
  // trackers and spline from outside the class.
  QilI scene;
  int cam = 0;
  std::vector<int> trackerRows;
};

TEST_F(RectifyScene, GathersOnlyShownTrackersNamedForACell) {
  Tracker("Grid0x0", 0, 0);
  Tracker("Grid1x0", 0.1, 0);
  Tracker("Grid-1x2", -0.1, 0.3);
  // This and the next three must be left out: no row number, a lower-case "grid", a hidden
  // tracker, and a name of another kind.
  Tracker("Grid3x", 0.3, 0);
  Tracker("grid3x4", 0.3, 0.6);
  Tracker("Grid2x2", 0.2, 0.3, 0);
  Tracker("Tracker7", 0.5, 0.5);
  auto g = Grid();
  ASSERT_EQ(g->GatherGridTrackers(), 3);
  const std::vector<float> grid(g->gridPoints.begin(), g->gridPoints.end());
  // Points are stored flat as column, row pairs in the order of the trackers, so entries 4 and 5
  // belong to Grid-1x2.
  EXPECT_EQ(grid, (std::vector<float>{0, 0, 1, 0, -1, 2}));
  EXPECT_NEAR(g->imagePoints[2], 0.1 * 16.0 / 9.0, 1e-6);
  EXPECT_NEAR(g->imagePoints[5], 0.3, 1e-6);
}

TEST_F(RectifyScene, ThreeTrackersAreTooFewAndFourGoOn) {
  Tracker("Grid0x0", 0, 0);
  Tracker("Grid1x0", 0.1, 0);
  Tracker("Grid0x1", 0, 0.1);
  Str message;
  EXPECT_EQ(Run(Grid().get(), "", &message), 0);
  EXPECT_STREQ(message.Text(), "Too few trackers to calibrate.");
  // The fourth tracker closes the square of columns 0 to 1 and rows 0 to 1, the smallest grid that
  // has a full cell.
  Tracker("Grid1x1", 0.1, 0.1);
  EXPECT_EQ(Run(Grid().get(), "", &message), 1) << message.Text();
}

// A tracker named for a far-off cell must not size the cell tables.
TEST_F(RectifyScene, AHugeGridNameFailsWithAMessage) {
  Chart(0, 2, 0, 2);
  Tracker("Grid1000000x0", 0.5, 0);
  auto g = Grid();
  Str message;
  EXPECT_EQ(Run(g.get(), "", &message), 0);
  EXPECT_NE(std::string(message.Text()).find("4096"), std::string::npos) << message.Text();
  // An empty bitmap shows that the refusal comes before the tables are sized; checking afterwards
  // would already have asked for a million columns.
  EXPECT_TRUE(g->bitmap.empty());
}

// The cell tables take a grid spanning up to 4095 cells on an axis; one more
// is refused by name.
TEST_F(RectifyScene, GridSpansStopAt4096CellsOnEachAxis) {
  struct Case {
    const char* far;
    bool refused;
  } const cases[] = {
      {"Grid4095x0", false}, {"Grid4096x0", true}, {"Grid0x4095", false}, {"Grid0x4096", true},
  };
  Chart(0, 2, 0, 2);
  // Begins as a harmless neighbour of the chart and is renamed in each case. As the chart starts
  // at column 0 and row 0, the number in the name is also the span: 4095 passes and 4096 does not.
  const int far = Tracker("Grid3x3", 0.5, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.far);
    scene.SetString(c.far, A_TRACKER, far, TrkF::Name);
    Str message;
    // The result is ignored on purpose: an accepted span may still fail for another reason, and
    // the test asks just whether the cell limit was the one named.
    Run(Grid().get(), "", &message);
    EXPECT_EQ(std::string(message.Text()).find("4096 cells") != std::string::npos, c.refused) << message.Text();
  }
}

// Options and names that parse but would overflow the sizes fail cleanly.
TEST_F(RectifyScene, HostileOptionsAndNamesFailWithAMessage) {
  Chart(-2, 2, -2, 2);
  // 3000000000 and its negative do not fit a 32-bit int and 1e300 is far beyond one, so converting
  // them unchecked would be undefined. 40000 does fit, but passes the limit of 32768 pixels a
  // side.
  for (const char* options : {"$3000000000;p", "$-3000000000;p", "$1e300;b", "$1e300;bs", "$40000 20000;x"}) {
    Str message;
    EXPECT_EQ(Run(Grid().get(), options, &message), 0) << options;
    EXPECT_NE(std::string(message.Text()).find("32768"), std::string::npos) << options << ": " << message.Text();
  }
  // Measured from the chart's column -2, the span to column 2147483647 no longer fits a 32-bit
  // int. A wrapped result would be negative and slip under the limit.
  Tracker("Grid2147483647x-2147483647", 0.5, 0.5);
  Str message;
  EXPECT_EQ(Run(Grid().get(), "", &message), 0);
  EXPECT_NE(std::string(message.Text()).find("4096"), std::string::npos) << message.Text();
}

TEST_F(RectifyScene, PlateWidthIs999WithoutAUsableRowZero) {
  // Rows 1 to 3 make a good mesh, so the run succeeds, but without row 0 the new plate width falls
  // back to 999.
  Chart(-2, 2, 1, 3);
  auto g = Grid();
  Str message;
  ASSERT_EQ(Run(g.get(), "", &message), 1) << message.Text();
  EXPECT_EQ(g->newPlateWidth, 999);
  // The fallback is no measurement, so the report must not announce it as a change of plate width.
  EXPECT_EQ(std::string(message.Text()).find("Plate width changes"), std::string::npos);
  // A row 0 of one sample spans no width either.
  Tracker("Grid0x0", 0, 0);
  auto h = Grid();
  ASSERT_EQ(Run(h.get(), "", &message), 1) << message.Text();
  EXPECT_EQ(h->newPlateWidth, 999);
}

TEST_F(RectifyScene, ReportsThePlateWidthAndTheWrittenMaps) {
  Chart(-3, 3, -2, 2);
  auto g = Grid();
  Str message;
  ASSERT_EQ(Run(g.get(), "", &message), 1) << message.Text();
  const std::string text = message.Text();
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix.
  EXPECT_EQ(text.rfind("Rectify Grid (", 0), 0u) << text;
  EXPECT_NE(text.find("Two-Pass"), std::string::npos);
  EXPECT_NE(text.find("Plate width changes from 36.000 mm"), std::string::npos) << text;
  EXPECT_NE(text.find("Wrote undistort map to "), std::string::npos);
  EXPECT_NE(text.find("Wrote redistort map to "), std::string::npos);
  // Strictly between 0 and 999, so the width was really measured and is not the fallback.
  EXPECT_GT(g->newPlateWidth, 0);
  EXPECT_LT(g->newPlateWidth, 999);
}

TEST_F(RectifyScene, RectiFitReplacesTheTrackersByASyntheticGrid) {
  Chart(-4, 4, -3, 3);
  auto g = Grid();
  Str message;
  // The fit flags 7 are 1 + 2 + 4, which the report prints as "23". The chart is undistorted, so
  // the linear terms already fit it and the RMS error rounds to 0.000.
  ASSERT_EQ(Run(g.get(), "$7;f", &message), 1) << message.Text();
  const std::string text = message.Text();
  EXPECT_NE(text.find("RectiFit final errors: RMS: 0.000"), std::string::npos) << text;
  EXPECT_NE(text.find("Rectifit enables: 23  grid"), std::string::npos) << text;
  // The synthetic grid reaches past the tracked cells to the image's edges.
  EXPECT_GT(g->gridPoints.size() / 2, 63u);
}

TEST_F(RectifyScene, AnUnwritableMapFailsTheRun) {
  Chart(-3, 3, -2, 2);
  auto g = Grid();
  int size[2];
  double plate;
  Str message;
  const std::string bad = testing::TempDir() + "/no/such/folder/un.exr";
  // Calls the grid directly because the fixture's Run supplies writable paths. The exact message
  // also shows that nothing about the second map is added after the first one fails.
  EXPECT_EQ(g->Run(0, bad.c_str(), (testing::TempDir() + "/rg_re2.exr").c_str(), "", size, &plate, &message), 0);
  EXPECT_STREQ(message.Text(), ("Could not write " + bad).c_str());
}

TEST_F(RectifyScene, ReadsAPointFileWithinTheFrameRange) {
  const std::string path = testing::TempDir() + "/rg_points.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  // A line is a frame, a grid position and an image position. With frames 0 to 1 just the first
  // and third lines count: the others are text, frame 5, a nan and an inf.
  std::fprintf(f, "0 0.1 0.2 0.11 0.21\nnot a line\n1 0.3 0.4 0.31 0.41\n5 0 0 0 0\n1 nan 0 0 0\n0 0 0 inf 0\n");
  // A line of 400 digits, longer than any sensible record; neither it nor pieces of it may be read
  // as a point.
  std::fprintf(f, "%s\n", std::string(400, '7').c_str());
  std::fclose(f);
  auto g = Grid();
  std::string m;
  ASSERT_TRUE(g->ParseArgs(("$" + path + ";F$0 1;r").c_str(), &m));
  EXPECT_EQ(g->ReadPointFile(), 2);
  // Grid x is scaled by the aspect like image x: 0.1 * 16 / 9 = 0.1778. The second point starts at
  // index 2, so index 3 is its y, 0.41.
  EXPECT_NEAR(g->gridPoints[0], 0.1 * 16.0 / 9.0, 1e-6);
  EXPECT_NEAR(g->imagePoints[3], 0.41, 1e-6);
  Str message;
  // Even with no frame range the file has at most three usable lines, those of frames 0, 1 and 5,
  // fewer than the four points that a run over trackers needs.
  EXPECT_EQ(Run(Grid().get(), ("$" + path + ";F").c_str(), &message), 0);
}

// Square on, through a barrel lens; the camera's roto region covers it.
void SquareOnChart(RectifyScene* t) {
  char name[64];
  for (int y = -4; y <= 4; ++y)
    for (int x = -7; x <= 7; ++x) {
      // The radius is taken with u scaled by the aspect, so the distortion is round in the image.
      // At column 7, row 4, u = 0.84 and v = 0.8 give r2 = 2.87 and a factor of 0.857.
      const double u = x * 0.12, v = y * 0.2, r2 = u * u * (16.0 / 9.0) * (16.0 / 9.0) + v * v;
      std::snprintf(name, sizeof name, "Grid%dx%d", x, y);
      t->Tracker(name, u * (1 - 0.05 * r2), v * (1 - 0.05 * r2));
    }
  const int sp = t->scene.CreateSpline(0, SplineShape::Box(-3, -3, 3, 3));
  // The region must belong to the camera the trackers hang on, because the tilt correction looks
  // for the region of that object.
  t->scene.SetSplineObject(sp, ObjRef{t->cam});
  t->scene.SetSplineEnabled(sp, 0, true);
}

TEST_F(RectifyScene, ASquareOnChartHasNoTilt) {
  SquareOnChart(this);
  auto g = Grid();
  ASSERT_GT(g->GatherGridTrackers(), 100);
  // CorrectTilt rewrites imagePoints in place, so the comparison needs a copy made after gathering
  // and before the call.
  const std::vector<float> before = g->imagePoints;
  g->opt.spacing = 1, g->opt.distance = 20;
  EXPECT_EQ(g->CorrectTilt(), 1) << g->report;
  // Starts at 9 so that an angle that was never read cannot pass for the expected 0.
  double t = 9, p = 9, r = 9;
  const size_t at = g->report.find("Grid T/P/R angles: ");
  ASSERT_NE(at, std::string::npos) << g->report;
  ASSERT_EQ(std::sscanf(g->report.c_str() + at, "Grid T/P/R angles: %lf, %lf, %lf", &t, &p, &r), 3);
  EXPECT_NEAR(t, 0, 0.01);
  EXPECT_NEAR(p, 0, 0.01);
  EXPECT_NEAR(r, 0, 0.01);
  ASSERT_EQ(g->imagePoints.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(g->imagePoints[i], before[i], 1e-4) << i;
}

// A chart leaning back about its horizontal axis, seen through a pinhole,
// larger than the image; the camera's roto region is the image. The
// keystone shows as one angle of about the lean, confined to 20 degrees.
TEST_F(RectifyScene, ALeaningChartShowsItsTilt) {
  const double a = 16.0 / 9.0;
  // The image in scaled coordinates: x from -16/9 to 16/9 and y from -1 to 1.
  const int sp = scene.CreateSpline(0, SplineShape::Box(-a, -1, a, 1));
  scene.SetSplineObject(sp, ObjRef{cam});
  scene.SetSplineEnabled(sp, 0, true);
  // S is the chart's pitch, D its distance and f the focal length in half image heights. Column 16
  // lands at 2.5 * 16 / 20 = 2, past 1.78, and row 9 at 1.125, past 1, so the chart overfills the
  // image.
  const double S = 1, D = 20, f = 2.5;
  char name[64];
  for (int y = -9; y <= 9; ++y)
    for (int x = -16; x <= 16; ++x) {
      std::snprintf(name, sizeof name, "Grid%dx%d", x, y);
      // The positions are placeholders; each case below moves the same trackers.
      Tracker(name, 0, 0);
    }
  struct Case {
    double leanDeg, wantDeg, tolDeg;
  };
  for (const Case& c : {Case{8, 8, 0.5}, Case{35, 20, 1e-9}}) {
    const double lean = c.leanDeg * M_PI / 180;
    // t must run through rows and columns exactly as the creating loop did, or the trackers would
    // get the positions of other cells.
    for (int y = -9, t = 0; y <= 9; ++y)
      for (int x = -16; x <= 16; ++x, ++t) {
        // The lean shortens Y and changes the depth. At 8 degrees row 9 has Y = 8.91 and Z = 21.25
        // and lands at v = 1.048, while row -9 has Z = 18.75 and lands at -1.188: that difference
        // is the keystone.
        const double X = x * S, Y = y * S * std::cos(lean), Z = D + y * S * std::sin(lean);
        // Divided by the aspect because gathering multiplies u by it again.
        scene.SetPos2D(trackerRows[t], 0, 7, f * X / Z / a, f * Y / Z, true, 1);
      }
    auto g = Grid();
    ASSERT_GT(g->GatherGridTrackers(), 500);
    g->opt.spacing = S, g->opt.distance = D;
    ASSERT_EQ(g->CorrectTilt(), 1) << g->report;
    double ang[3];
    const size_t at = g->report.find("Grid T/P/R angles: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(g->report.c_str() + at, "Grid T/P/R angles: %lf, %lf, %lf", &ang[0], &ang[1], &ang[2]), 3);
    // Ordered by size, so the test does not depend on which of the three angles takes up the lean,
    // nor on its sign.
    std::sort(ang, ang + 3, [](double p, double q) { return std::fabs(p) > std::fabs(q); });
    // The extra 0.001 leaves room for the rounding of an angle read back from printed text; the
    // confined case has no other slack.
    EXPECT_NEAR(std::fabs(ang[0]), c.wantDeg, c.tolDeg + 0.001) << g->report;
    EXPECT_LT(std::fabs(ang[1]), 1) << g->report;
  }
}

TEST_F(RectifyScene, TiltWithBadSpacingOrDistanceKeepsThePoints) {
  SquareOnChart(this);
  // Pairs of spacing and distance: each is tried at zero and below zero while the other is good.
  const double bad[][2] = {{0, 100}, {-1, 100}, {1, 0}, {1, -20}};
  for (const auto& sd : bad) {
    auto g = Grid();
    ASSERT_GT(g->GatherGridTrackers(), 100);
    g->opt.spacing = sd[0], g->opt.distance = sd[1];
    const std::vector<float> before = g->imagePoints;
    EXPECT_EQ(g->CorrectTilt(), 0) << sd[0] << " " << sd[1];
    EXPECT_NE(g->report.find("Couldn't correct tilt."), std::string::npos) << g->report;
    // Compared exactly: a refused correction must not touch a single value, not even by rounding.
    EXPECT_EQ(g->imagePoints, before) << sd[0] << " " << sd[1];
  }
}

// ---- mesh ----

TEST(RectifyMesh, ReproducesTrackedIntersectionsAndExtrapolatesUnderACell) {
  SynthChart chart;
  chart.x0 = chart.y0 = -1, chart.x1 = chart.y1 = 1;
  chart.k1 = 0.1;
  auto g = chart.Make();
  CrossCurves cc;
  double d[6];
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      ASSERT_TRUE(g->GridToImage(&cc, nullptr, d, nullptr, x, y));
      double u, v;
      chart.Image(x, y, &u, &v);
      // the points are stored as floats
      EXPECT_NEAR(d[0], u, 1e-7) << x << "," << y;
      EXPECT_NEAR(d[1], v, 1e-7) << x << "," << y;
    }
  int inside = 0;
  // 1.6 lies 0.6 of a cell past the last column, which still maps and counts as inside. One whole
  // cell past it, at 2.0, the mapping must fail.
  EXPECT_TRUE(g->GridToImage(&cc, nullptr, d, &inside, 1.6, 0));
  EXPECT_EQ(inside, 1);
  EXPECT_FALSE(g->GridToImage(&cc, nullptr, d, nullptr, 2.0, 0));
  EXPECT_FALSE(g->GridToImage(&cc, nullptr, d, nullptr, 0, -2.5));
}

TEST(RectifyMesh, FlagsPositionsFarBeyondTheCrossingCurves) {
  // Rows 0 and 1 are tracked in columns 0 and 1 only, rows 2 and 3 in
  // columns 0 to 4: near the missing corner the crossing curves must be
  // extrapolated by more than 1.25 cells.
  SynthChart chart;
  chart.x0 = chart.y0 = 0, chart.x1 = 4, chart.y1 = 3;
  // Takes away columns 2 to 4 of rows 0 and 1, so the curves of those columns begin at row 2.
  chart.skip = [](int x, int y) { return x >= 2 && y <= 1; };
  auto g = chart.Make();
  CrossCurves cc;
  double d[6];
  int inside = 0;
  ASSERT_TRUE(g->GridToImage(&cc, nullptr, d, &inside, 1, 1));
  EXPECT_EQ(inside, 1);
  // Half a row below the start of the column curves at row 2, within the 1.25 cells allowed.
  ASSERT_TRUE(g->GridToImage(&cc, nullptr, d, &inside, 3.1, 1.5));
  EXPECT_EQ(inside, 1);
  ASSERT_TRUE(g->GridToImage(&cc, nullptr, d, &inside, 3.9, 0.5));
  // At row 0.5 the column curves are extended by 1.5 cells, past 1.25. The position is still
  // computed, so a caller that cares must look at the flag and not just at the return value.
  EXPECT_EQ(inside, 0);
}

TEST(RectifyMesh, OneRowMapsNothingAndTheInverseFindsTheGrid) {
  SynthChart one;
  one.y0 = one.y1 = 0;
  auto g = one.Make();
  CrossCurves cc;
  double d[6];
  EXPECT_FALSE(g->GridToImage(&cc, nullptr, d, nullptr, 0, 0));
  SynthChart chart;
  chart.k1 = -0.08;
  auto h = chart.Make();
  double u, v;
  // A position between intersections, so the inverse has to interpolate and cannot succeed by
  // finding a tracked point.
  chart.Image(2.3, -1.7, &u, &v);
  double gp[2] = {0, 0};
  ASSERT_TRUE(h->InvertMesh(&cc, u, v, gp, nullptr));
  EXPECT_NEAR(gp[0], 2.3, 1e-3);
  EXPECT_NEAR(gp[1], -1.7, 1e-3);
}

TEST(RectifyMesh, ALaterPointOnTheSameCellReplacesTheEarlier) {
  SynthChart chart;
  chart.x0 = chart.y0 = -1, chart.x1 = chart.y1 = 1;
  auto g = chart.Make();
  g->AddPoint(0, 0, 0.01, -0.02);
  // Make has already built the mesh once; a point added later counts from the next BuildMesh on.
  ASSERT_TRUE(g->BuildMesh());
  // The chart's 3 x 3 points have indices 0 to 8, so 9 is the added one.
  EXPECT_EQ(g->CellIndex(0, 0), 9);
  CrossCurves cc;
  double d[6];
  ASSERT_TRUE(g->GridToImage(&cc, nullptr, d, nullptr, 0, 0));
  EXPECT_NEAR(d[0], 0.01, 1e-7);
  EXPECT_NEAR(d[1], -0.02, 1e-7);
}

// ---- planning ----

TEST(RectifyPlan, DefaultsOnAWideGridAndMultipleOf16) {
  SynthChart chart;  // 18 x 10 cells with the frame of one cell: wider than 16:9
  auto g = chart.Make();
  std::string m;
  ASSERT_TRUE(g->PlanOutput(&m)) << m;
  // The source width 1920 with the border of 0.1 gives 2112, and the padding of 4 on both sides
  // makes 2120. The height follows from the grid: 2112 / 1.8 rounds to 1173, plus 8 is 1181.
  EXPECT_EQ(g->outWidth, 2120);
  const int h = g->outHeight;
  EXPECT_EQ(h, static_cast<int>(std::rint(2112 / (18.0 / 10.0))) + 8);
  auto g16 = chart.Make();
  g16->opt.multiple16 = 1;
  ASSERT_TRUE(g16->PlanOutput(&m));
  // 2120 is 132.5 times 16, so the width goes up to 133 * 16 = 2128. The height grows by the same
  // proportion: 8 / (2120 / 1181) = 4.46, rounded to 4.
  EXPECT_EQ(g16->outWidth, 2128);
  EXPECT_EQ(g16->outHeight, h + static_cast<int>(std::rint(8 / (2120.0 / h))));
  // A narrow grid keeps the height.
  SynthChart narrow;
  // With its frame this grid is 8 x 10 cells, narrower than 16:9, so the height leads: 1080 * 1.1
  // = 1188.
  narrow.x0 = -3, narrow.x1 = 3;
  auto n = narrow.Make();
  ASSERT_TRUE(n->PlanOutput(&m));
  EXPECT_EQ(n->outHeight, 1188 + 8);
  EXPECT_LT(n->outWidth, 2120);
}

// A fixed size is taken up to 32768 pixels a side and refused one past it.
TEST(RectifyPlan, FixedSizesStopAt32768PixelsASide) {
  struct Case {
    int w, h;
    bool planned;
  } const cases[] = {
      {32768, 100, true}, {32769, 100, false}, {100, 32768, true}, {100, 32769, false},
  };
  SynthChart chart;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto g = chart.Make();
    g->opt.fixedW = c.w, g->opt.fixedH = c.h;
    std::string m;
    EXPECT_EQ(g->PlanOutput(&m), c.planned) << m;
    EXPECT_EQ(m.find("32768") != std::string::npos, !c.planned) << m;
  }
}

TEST(RectifyPlan, FailuresGiveTheirMessages) {
  SynthChart chart;
  std::string m;
  auto onePass = chart.Make();
  onePass->opt.onePass = 1;
  EXPECT_FALSE(onePass->PlanOutput(&m));
  EXPECT_EQ(m, "You must set a Fixed Size Override for this option.");
  // Sharpness without a tracked pair near grid (0, 0) leaves no live area.
  SynthChart far = chart;
  far.x0 = 10, far.x1 = 16;
  auto sharp = far.Make();
  sharp->opt.sharpness = 1;
  // m still holds the message of the case before, which would satisfy the check for a non-empty
  // one.
  m.clear();
  EXPECT_FALSE(sharp->PlanOutput(&m));
  EXPECT_FALSE(m.empty());
  auto huge = chart.Make();
  huge->opt.fixedW = 100000, huge->opt.fixedH = 50000;
  EXPECT_FALSE(huge->PlanOutput(&m));
  EXPECT_NE(m.find("32768"), std::string::npos);
  SynthChart line = chart;
  line.y0 = line.y1 = 0;
  auto flat = line.Make();
  EXPECT_FALSE(flat->PlanOutput(&m));
  EXPECT_EQ(m, "No grid of trackers?");
}

TEST(RectifyPlan, OnePassFillsTheOutputWithTheFixedAspect) {
  SynthChart chart;
  chart.k1 = 0.05;
  auto g = chart.Make();
  g->opt.onePass = 1, g->opt.fixedW = 1920, g->opt.fixedH = 1080, g->opt.squarePixels = 1;
  std::string m;
  ASSERT_TRUE(g->PlanOutput(&m)) << m;
  // One pass leaves no padding: the live area takes the full fixed size.
  EXPECT_EQ(g->livePx0, 0);
  EXPECT_EQ(g->livePx1, 1920);
  EXPECT_EQ(g->livePy1, 1080);
  // The live area is measured in grid cells here. With square pixels and square cells its shape
  // must equal that of the output, 16:9.
  EXPECT_NEAR((g->liveX1 - g->liveX0) / (g->liveY1 - g->liveY0), 1920.0 / 1080.0, 1e-9);
  // The fixed aspect has to be met by cropping, as there are no tracked columns beyond these
  // limits to widen into.
  EXPECT_GE(g->liveX0, g->gridMinX);
  EXPECT_LE(g->liveX1, g->gridMaxX);
}

// ---- RectiFit ----

TEST(RectiFit, PassCountsFollowTheDenominatorFlags) {
  struct Case {
    int flags, minPasses, maxPasses, maxNonZero;
  };
  // Without a degree 1 or 2 denominator one solve is the answer.
  for (const Case& c : {Case{1, 1, 1, 6}, Case{1 + 1024, 1, 1, 65}, Case{1 + 2 + 4 + 256, 2, 50, 65}}) {
    // Flag 1 alone allows the terms of degree 0 and 1, three for X and three for Y, hence at most
    // 6 coefficients that are not zero out of 65.
    SynthChart chart;
    chart.k1 = 0.05;
    auto g = chart.Make();
    g->opt.fitFlags = c.flags;
    ASSERT_TRUE(g->RectiFit());
    EXPECT_GE(g->fitPasses, c.minPasses) << c.flags;
    EXPECT_LE(g->fitPasses, c.maxPasses) << c.flags;
    int nonzero = 0;
    for (double x : g->fitX) nonzero += std::fabs(x) > 1e-12;
    EXPECT_LE(nonzero, c.maxNonZero) << c.flags;
    EXPECT_GT(g->gridPoints.size() / 2, 100u) << c.flags;
  }
}

TEST(RectiFit, RationalFitMatchesADistortedGridAndConverges) {
  SynthChart chart;
  chart.k1 = 0.05;
  auto g = chart.Make();
  g->opt.fitFlags = 1 + 2 + 4 + 256;
  ASSERT_TRUE(g->RectiFit());
  // Adding 256 to the flags 7 turns the "23" of the report into "23D1", the denominator of degree
  // 1 that makes the fit iterate.
  EXPECT_LE(g->fitPasses, 50);
  EXPECT_LT(g->fitRms, 1.0);
  EXPECT_NE(g->report.find("Rectifit enables: 23D1"), std::string::npos) << g->report;
  for (double c : g->fitX) EXPECT_TRUE(std::isfinite(c));
}

TEST(RectiFit, PointFileGridSpansTheImageAtItsSpacing) {
  auto g = std::make_unique<RectifyGrid>(nullptr, 0, nullptr);
  g->SetSource(1920, 1080, 1.7778);
  g->fromFile = true;
  g->fitCx = g->fitCy = 0, g->fitSx = g->fitSy = 1;
  for (int i = 0; i < 25; ++i) {
    // 25 points at a pitch of 0.3 from -0.6 to 0.6, with the image equal to the grid, so the
    // linear fit is the identity.
    const double a = (i % 5 - 2) * 0.3, b = (i / 5 - 2) * 0.3;
    g->AddPoint(a, b, a, b);
  }
  g->opt.fitFlags = 1;
  ASSERT_TRUE(g->RectiFit());
  // At a spacing of 2/19, row 9 lies at 0.947 inside the image and row 10 at 1.053 outside. Column
  // 16 lies at 1.684, within the aspect of 1.7778, and column 17 at 1.789 beyond it.
  EXPECT_EQ(g->gridMinY, -9);
  EXPECT_EQ(g->gridMaxY, 9);
  EXPECT_EQ(g->gridMinX, -16);
  EXPECT_EQ(g->gridMaxX, 16);
  EXPECT_NEAR(g->fitSx, 2.0 / 19, 1e-15);
}

TEST(RectiFit, AFoldStopsTheFloodFill) {
  // X = h - 2 h^3 + 1.5 h^5 turns back between h = 0.49 and 0.75 and rises
  // again beyond: the cells past the fold would pass the test on their own.
  RectifyGrid g(nullptr, 0, nullptr);
  g.SetSource(1920, 1080, 16.0 / 9.0);
  g.fitX.assign(65, 0.0);
  // The terms of degree n start at index n(n + 1) / 2, so h, h^3 and h^5 are at 1, 6 and 15. Y's
  // coefficients start at 28, and 28 + 2 is its linear term in the vertical direction.
  g.fitX[1] = 1, g.fitX[6] = -2, g.fitX[15] = 1.5, g.fitX[28 + 2] = 1;
  g.opt.fitFlags = 1 | 4 | 16;
  // One cell is 0.1, so column 4 is h = 0.4, where the slope is 0.232, and column 5 is h = 0.5,
  // where it is -0.031.
  g.fitCx = g.fitCy = 0, g.fitSx = g.fitSy = 0.1;
  double X, Y, dX, dY;
  // Makes sure that column 9 is acceptable by itself: slope 1.06 and X = 0.33, inside the image.
  // Its absence below then comes from the fill not crossing the fold.
  EvalRectiFitModel(g.fitX.data(), g.opt.fitFlags, 0.9, 0, &X, &Y, &dX, &dY);
  ASSERT_GT(dX, 0);
  ASSERT_LE(std::fabs(X * g.inverseAspect), 1);
  g.FillSyntheticGrid();
  // Occupied and the grid limits come from the mesh, so it is built again after each fill.
  ASSERT_TRUE(g.BuildMesh());
  EXPECT_TRUE(g.Occupied(4, 0));
  EXPECT_FALSE(g.Occupied(5, 0));
  EXPECT_FALSE(g.Occupied(9, 0));
  EXPECT_EQ(g.gridMaxX, 4);
  EXPECT_EQ(g.gridMinX, -4);
  // Row 10 lies at exactly 1, the image's edge, which still counts as inside.
  EXPECT_EQ(g.gridMaxY, 10);
  // The window bounds the fill.
  g.opt.window[3] = 2;
  g.FillSyntheticGrid();
  ASSERT_TRUE(g.BuildMesh());
  EXPECT_EQ(g.gridMaxY, 2);
}

TEST(RectiFit, ADenseFitStopsAtTheCellLimitInsteadOfFillingTheWindow) {
  // An identity fit at a tiny column spacing inside the widest window the
  // options allow: 65535 columns by 41 rows pass the model's test, millions
  // of cells the mesh refuses anyway (a dense fit on both axes would be
  // billions).
  RectifyGrid g(nullptr, 0, nullptr);
  g.SetSource(1920, 1080, 16.0 / 9.0);
  g.fitX.assign(65, 0.0);
  g.fitX[1] = 1, g.fitX[28 + 2] = 1;
  g.opt.fitFlags = 1;
  g.fitCx = g.fitCy = 0, g.fitSx = 1e-5, g.fitSy = 0.05;
  std::string m;
  ASSERT_TRUE(g.ParseArgs("$-32768 -32768 32767 32767;G", &m)) << m;
  g.FillSyntheticGrid();
  EXPECT_NE(g.meshError.find("4096 cells"), std::string::npos) << g.meshError;
  // Both lists are emptied together, so no partly filled grid is left for a later BuildMesh.
  EXPECT_TRUE(g.gridPoints.empty());
  EXPECT_TRUE(g.imagePoints.empty());
}

// A row whose weight and denominator term reach 0 must not poison the
// solve: the fit stays that of weights a hair above 0.
TEST(RectiFit, AVanishingDenominatorKeepsTheRowWeight) {
  SynthChart chart;
  chart.k1 = 0.05;
  auto fit = [&](double offset) {
    auto g = chart.Make();
    g->opt.fitFlags = 1 + 2 + 4 + 256;
    g->opt.weightMode = 1, g->opt.weightOffset = offset;  // offset 0: the centre point weighs 0
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_TRUE(g->RectiFit());
    return g;
  };
  auto zero = fit(0), tiny = fit(1e-9);
  for (double c : zero->fitX) ASSERT_TRUE(std::isfinite(c));
  // The reference has to be a good fit itself, or agreeing with it would prove nothing.
  EXPECT_LT(tiny->fitRms, 1.0);
  EXPECT_NEAR(zero->fitRms, tiny->fitRms, 1e-3);
  EXPECT_NEAR(zero->fitX[1], tiny->fitX[1], 1e-6);
}

// ---- tilt ----

TEST(RectifyTilt, ASingleRowCannotBeInverted) {
  SynthChart chart;
  chart.y0 = chart.y1 = 0;
  auto g = chart.Make();
  const std::vector<float> before = g->imagePoints;
  // One row has no height to interpolate over, so the image centre cannot be turned into grid
  // coordinates and the correction stops before it moves a point.
  EXPECT_EQ(g->CorrectTilt(), 0);
  EXPECT_NE(g->report.find("Couldn't convert distorted image center to grid coords?\nCouldn't correct tilt."),
            std::string::npos)
      << g->report;
  EXPECT_EQ(g->imagePoints, before);
}

TEST(RectifyTilt, WithoutARotoRegionThereIsNoReachAndNoChange) {
  SynthChart chart;
  auto g = chart.Make();
  const std::vector<float> before = g->imagePoints;
  EXPECT_EQ(g->CorrectTilt(), 0);
  EXPECT_NE(g->report.find("Couldn't correct tilt."), std::string::npos);
  EXPECT_EQ(g->imagePoints, before);
}

}  // namespace
