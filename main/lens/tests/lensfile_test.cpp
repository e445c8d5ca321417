// Lens files: the samples the map reader keeps, the settings the shot gets
// (and the hostile values it refuses), and both writer layouts read back.
#include "lens/lensfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "lens/lensfilewriter.h"
#include "lens/lenspresets.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/tmscatalog.h"
#include "testing/testutil.h"

namespace {

// The tests write small lens files as text into a folder, read them back and compare the result
// with numbers worked out by hand. LensFile and Data build the text, the LensFiles fixture stores
// it, and ReadLensFileMap turns its samples into a table that the test owns and deletes.
// LensSettings adds a scene, so that ApplyLensFileSettings has a shot to change, and the tests
// then read that shot's fields. The last tests go the other way: LensFileWriter produces the text,
// which is compared literally or handed to the same reader.
constexpr double kPi = 3.14159265358979323846;

// The title goes in without escaping, so a title with quotes or ampersands has to arrive already
// escaped. The body must end with its own line break, since the closing tag follows it directly.
std::string LensFile(const std::string& body, const char* title = "Test lens") {
  return std::string("<Lens title=\"") + title + "\">\n" + body + "</Lens>\n";
}

// Samples are given as text, not numbers, so that a test can write "nan" or "1e150" exactly. A
// null pointer leaves that attribute out of the sample, which differs from an empty value.
std::string Data(const std::vector<std::pair<const char*, const char*>>& samples) {
  std::string s = " <DATA>\n";
  for (const auto& [rin, rout] : samples) {
    s += "  <sample";
    if (rin) s += std::string(" rin=\"") + rin + "\"";
    if (rout) s += std::string(" rout=\"") + rout + "\"";
    s += "/>\n";
  }
  return s + " </DATA>\n";
}

class LensFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir = TestFolder(); }
  // Returns the full path, ready for the readers. Loops pass the same name again and again, so
  // they rely on each write replacing the previous text.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    WriteTextFile(path, text);
    return path;
  }
  std::string dir;
};

TEST_F(LensFiles, TheReaderKeepsTheRisingPartOfTheCurve) {
  // Both columns must rise for a sample to be kept. In the missing attribute case the third sample
  // has no rin and so keeps 0.5; that does not rise above the 0.5 before it, and the list ends
  // although rout went up to 0.7.
  struct Case {
    const char* name;
    std::string body;
    std::vector<double> rin, rout;  // empty: no map
  } cases[] = {
      {"a falling rout ends the list",
       Data({{"0", "0"}, {"0.5", "0.48"}, {"1", "0.9"}, {"1.5", "0.85"}}), {0, 0.5, 1}, {0, 0.48, 0.9}},
      {"a rin that does not rise ends the list",
       Data({{"0", "0"}, {"0.5", "0.5"}, {"0.5", "0.6"}, {"1", "1.1"}}), {0, 0.5}, {0, 0.5}},
      {"a first rin above 0 gets the origin in front", Data({{"0.5", "0.49"}, {"1", "0.95"}}),
       {0, 0.5, 1}, {0, 0.49, 0.95}},
      {"a missing attribute keeps the previous value",
       Data({{"0", "0"}, {"0.5", "0.5"}, {nullptr, "0.7"}}), {0, 0.5}, {0, 0.5}},
      {"a value that is not finite ends the list",
       Data({{"0", "0"}, {"0.5", "0.5"}, {"1", "nan"}, {"2", "2"}}), {0, 0.5}, {0, 0.5}},
      {"one sample is no curve", Data({{"0", "0"}}), {}, {}},
      {"a negative first rout gives no samples", Data({{"0", "-0.1"}, {"1", "1"}}), {}, {}},
      {"a negative first rin gives no samples", Data({{"-1", "0"}, {"1", "1"}}), {}, {}},
      {"the last DATA counts", Data({{"0", "0"}, {"1", "1"}}) + Data({{"0", "0"}, {"2", "1.9"}}),
       {0, 2}, {0, 1.9}},
      {"settings but no data", " <SETTINGS>\n  <fov>40</fov>\n </SETTINGS>\n", {}, {}},
  };
  for (const Case& c : cases) {
    TabLensCali* map = ReadLensFileMap(Write("curve.lni", LensFile(c.body)).c_str());
    if (c.rin.empty()) {
      EXPECT_EQ(map, nullptr) << c.name;
      // Does nothing for the expected null, and frees the map if the expectation above failed.
      delete map;
      continue;
    }
    ASSERT_NE(map, nullptr) << c.name;
    // The counts must agree before the loop, which indexes the expected vectors by the map's own
    // count.
    ASSERT_EQ(map->rin.Count(), static_cast<int>(c.rin.size())) << c.name;
    for (int i = 0; i < map->rin.Count(); ++i) {
      EXPECT_EQ(map->rin[i], c.rin[i]) << c.name;
      EXPECT_EQ(map->rout[i], c.rout[i]) << c.name;
    }
    // The largest radius is the last distorted value kept, not the last ideal one: 0.9 in the
    // first case, where rin ends at 1.
    EXPECT_EQ(map->maxRadius, c.rout.back()) << c.name;
    delete map;
  }
}

// A curve stretched over 1e150 half heights rises too slowly for the
// inverse table ever to reach its largest distorted radius; the table's walk
// is bounded, so reading it ends.
TEST_F(LensFiles, AFarStretchedCurveStillReads) {
  TabLensCali* map = ReadLensFileMap(Write("far.lni", LensFile(Data({{"0", "0"}, {"1e150", "1"}}))).c_str());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->maxRadius, 1);
  EXPECT_LE(map->dist.Count(), 2001);
  // Starts at 1 so that the 0 expected below can only come from the call.
  int ok = 1;
  double x, y;
  // With aspect 1 this point has radius 0.707, below maxRadius 1. The failure therefore comes from
  // the table's reach and not from a point outside the curve.
  map->UndistortPoint(&ok, 0.5, 0.5, 1, &x, &y);
  EXPECT_EQ(ok, 0);  // beyond what the bounded table reaches
  delete map;
}

// Samples that each rise but span the whole double range: the curve's
// distorted radius overflows, so the map has no usable inverse and is
// refused rather than handing the warp NaN factors.
TEST_F(LensFiles, AMapWhoseCurveOverflowsIsRefused) {
  // Each number is still a finite double and both columns rise, so the rules that shorten a sample
  // list do not apply here. The refusal has to come from the curve built through the samples.
  const std::string path =
      Write("overflow.lni", LensFile(Data({{"0", "0"}, {"1", "1e300"}, {"1e308", "1.7e308"}})));
  TabLensCali* map = ReadLensFileMap(path.c_str());
  EXPECT_EQ(map, nullptr);
  delete map;
}

TEST_F(LensFiles, TheReaderTakesTitleUnitsAndNominalValues) {
  const std::string path = Write(
      "nominal.lni", "<?xml version=\"1.0\"?>\n<Lens title=\"Zoom &amp; co\" mm=\"1\" maker=\"x\">\n"
                     " <FLEN>42.5</FLEN>\n <BPW>36</BPW>\n" +
                         Data({{"0", "0"}, {"10", "9.8"}, {"20", "19"}}) + "</Lens>\n");
  TabLensCali* map = ReadLensFileMap(path.c_str());
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->name.Text(), "Zoom & co");
  EXPECT_STREQ(map->path.Text(), path.c_str());
  EXPECT_NE(map->stamp, 0u);
  EXPECT_EQ(map->mm, 1);
  // With mm="1" the FLEN number lands in nominalFov as it stands, with no conversion to an angle.
  EXPECT_EQ(map->nominalFov, 42.5);
  EXPECT_EQ(map->nominalBackPlate, 36);
  // The inverse table takes a distorted radius back to the samples' ideal one.
  double f = 0;
  // The factor is ideal over distorted radius: for the sample pair 10 and 9.8 it is about 1.0204,
  // and 9.8 times that gives 10 again.
  ASSERT_TRUE(map->InverseRadialFactor(&f, 9.8));
  EXPECT_NEAR(9.8 * f, 10, 1e-6);
  delete map;
  // A root element of another name, a file that breaks off inside DATA and an empty file must each
  // give no map.
  for (const char* text : {"<Lenses title=\"x\">\n</Lenses>\n", "<Lens title=\"x\">\n <DATA>\n", ""})
    EXPECT_EQ(ReadLensFileMap(Write("bad.lni", text).c_str()), nullptr) << text;
}

// A new scene's shot starting at frame 5, written outside a hold.
class LensSettings : public LensFiles {
 protected:
  LensSettings() : scene(1) {}
  void SetUp() override {
    // This override hides the base version, so it has to call it; otherwise dir stays empty and
    // Write would build paths without the test folder.
    LensFiles::SetUp();
    camera = NewScene(&scene);
    // Raised before the first direct write to the shot and lowered again in TearDown; the two must
    // stay paired.
    scene.mondoDepth++;
    scene.SetInt(kFirst, A_SHOT, 0, ShotF::Start);
  }
  void TearDown() override { scene.mondoDepth--; }
  // Adds a valid two-sample DATA block to the settings, so a refusal cannot be blamed on missing
  // samples. The name can be changed to test the file extension.
  bool Apply(const std::string& settings, const char* name = "settings.lni") {
    const std::string path =
        Write(name, LensFile(" <SETTINGS>\n" + settings + " </SETTINGS>\n" + Data({{"0", "0"}, {"1", "1"}})));
    return ApplyLensFileSettings(&scene, 0, path.c_str());
  }
  // The getter hands out left, top, right, bottom, while the result is ordered left, right, top,
  // bottom to match the order of the pads in the file.
  std::vector<double> Padding() {
    double l, t, r, b;
    scene.GetShotPadding(0, &l, &t, &r, &b);
    return {l, r, t, b};
  }
  // Not 0, so a key set at frame 0 instead of the shot's start would be noticed.
  static constexpr int kFirst = 5;
  QilI scene;
  ObjRef camera;
};

TEST_F(LensSettings, KeysApplyAtTheFirstFrame) {
  // The padding text holds six numbers, of which the second and fifth are a constant 1; the pads
  // are the other four. The unknown lens key must be passed over without stopping the rest.
  ASSERT_TRUE(Apply("  <fov>60</fov>\n  <quadratic>-0.02</quadratic>\n  <cubic>0.01</cubic>\n"
                    "  <quartic>0.001</quartic>\n  <bpw>36</bpw>\n  <scale>1.25</scale>\n"
                    "  <outhres>1920</outhres>\n  <outvres>1080</outvres>\n  <outaspect>1.7778</outaspect>\n"
                    "  <padding>0.1 1 0.2 0.3 1 0.4</padding>\n  <lens>ignored</lens>\n"));
  // Files give angles in degrees and the scene keeps radians, so 60 becomes pi / 3.
  EXPECT_DOUBLE_EQ(scene.GetShotChannel(ShotF::StabFov, 0, kFirst), kPi / 3);
  // Checks that a key really exists on the first frame, which the value alone would not prove.
  EXPECT_GE(scene.FindShotDistortKey(0, kFirst), 0);
  EXPECT_EQ(scene.GetShotDistort(0, kFirst), -0.02);
  EXPECT_EQ(scene.GetShotCubic(0, kFirst), 0.01);
  EXPECT_EQ(scene.GetShotQuartic(0, kFirst), 0.001);
  EXPECT_EQ(scene.GetShotAdjustScale(0, kFirst), 1.25);
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::RawBackPlateWidth), 36);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::OutHRes), 1920);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::OutVRes), 1080);
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::OutAspect), 1.7778);
  EXPECT_EQ(Padding(), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
}

TEST_F(LensSettings, TheCameraFieldOfViewBecomesASeedKey) {
  // Set to 1 first, so that the 0 expected at the end shows the setting changed the mode.
  scene.SetInt(1, A_OBJ, camera.row, ObjF::LensMode);
  ASSERT_TRUE(Apply("  <camfov>45</camfov>\n"));
  double fov = 0;
  EXPECT_EQ(scene.GetObjSeedFOV(camera, kFirst, &fov), 2);
  EXPECT_DOUBLE_EQ(fov, kPi / 4);
  EXPECT_EQ(scene.GetInt(A_OBJ, camera.row, ObjF::LensMode), 0);
}

TEST_F(LensSettings, ResampleChangesOnlyItsBit) {
  // Only bit 0x80 may change: 0x15 with it set is 0x95. The value -1 has every bit set yet adds
  // just this one, and 7 lacks it, so the mode stays 0x15. The cases share one shot, so "0" also
  // proves that the bit left by "128" is cleared.
  scene.SetInt(0x15, A_SHOT, 0, ShotF::StabilizeMode);
  struct Case {
    const char* value;
    int want;
  } cases[] = {{"128", 0x95}, {"0", 0x15}, {"-1", 0x95}, {"7", 0x15}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Apply(std::string("  <resample>") + c.value + "</resample>\n"));
    EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::StabilizeMode), c.want) << c.value;
  }
}

// Values a hostile file may hold are skipped and leave the shot as it was:
// huge pads overflow the warp's pixel arithmetic, sizes and scales outside
// their range break the preprocessor.
TEST_F(LensSettings, ValuesOutOfRangeAreSkipped) {
  // Pads that are not zero, so that a refused value which reset them would show up as well.
  scene.SetShotPadding(0, 0.01, 0.02, 0.03, 0.04);
  const std::vector<double> pads = Padding();
  const char* cases[] = {
      "<padding>0.1 1 0.2 0.3 1</padding>",  "<padding>1e30 1 0 0 1 0</padding>",
      "<padding>0 1 -0.5 0 1 0</padding>",   "<padding>0 1 0 nan 1 0</padding>",
      "<padding>0 1 0 0 1 11</padding>",     "<outhres>0</outhres>",
      "<outhres>70000</outhres>",            "<outvres>1e30</outvres>",
      "<bpw>-36</bpw>",                      "<bpw>inf</bpw>",
      "<scale>0</scale>",                    "<scale>nan</scale>",
      "<fov>180</fov>",                      "<fov>0</fov>",
      "<camfov>-5</camfov>",                 "<quadratic>inf</quadratic>",
      "<outaspect>0</outaspect>",            "<cubic>nan</cubic>",
  };
  // The state before the loop is the reference for every case. The shot is not restored in
  // between, so a value that slips through can make later cases fail too; look at the first
  // failure.
  const int width = scene.GetInt(A_SHOT, 0, ShotF::OutHRes), height = scene.GetInt(A_SHOT, 0, ShotF::OutVRes);
  const double bpw = scene.GetDouble(A_SHOT, 0, ShotF::RawBackPlateWidth);
  const double fov = scene.GetShotChannel(ShotF::StabFov, 0, kFirst);
  const double aspect = scene.GetDouble(A_SHOT, 0, ShotF::OutAspect);
  double seed = 0;
  scene.GetObjSeedFOV(camera, kFirst, &seed);
  for (const char* c : cases) {
    // A refused value does not fail the file: the call still returns true and only that setting is
    // skipped.
    ASSERT_TRUE(Apply(std::string("  ") + c + "\n"));
    EXPECT_EQ(Padding(), pads) << c;
    EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::OutHRes), width) << c;
    EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::OutVRes), height) << c;
    EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::RawBackPlateWidth), bpw) << c;
    EXPECT_EQ(scene.GetShotAdjustScale(0, kFirst), 1) << c;
    EXPECT_EQ(scene.GetShotChannel(ShotF::StabFov, 0, kFirst), fov) << c;
    EXPECT_EQ(scene.GetShotDistort(0, kFirst), 0) << c;
    EXPECT_EQ(scene.GetShotCubic(0, kFirst), 0) << c;
    EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::OutAspect), aspect) << c;
    double now = 0;
    scene.GetObjSeedFOV(camera, kFirst, &now);
    EXPECT_EQ(now, seed) << c;
  }
}

TEST_F(LensSettings, OnlyLensFilesWithSettingsApply) {
  // The content is valid here; only the capital extension causes the refusal.
  EXPECT_FALSE(Apply("  <fov>30</fov>\n", "capitals.LNI"));
  EXPECT_FALSE(ApplyLensFileSettings(&scene, 0, Write("other.lni", "<Lenses>\n</Lenses>\n").c_str()));
  EXPECT_FALSE(ApplyLensFileSettings(&scene, 0, Write("plain.lni", LensFile(Data({{"0", "0"}}))).c_str()));
  EXPECT_FALSE(ApplyLensFileSettings(&scene, 0, (dir + "/missing.lni").c_str()));
  // Only the capitals file asked for 30 degrees, so this shows that its refusal also left the shot
  // alone.
  EXPECT_NE(scene.GetShotChannel(ShotF::StabFov, 0, kFirst), kPi / 6);
  // Settings without samples apply, though they give no map.
  const std::string settingsOnly = Write("nodata.lni", LensFile(" <SETTINGS>\n  <fov>30</fov>\n </SETTINGS>\n"));
  EXPECT_EQ(ReadLensFileMap(settingsOnly.c_str()), nullptr);
  EXPECT_TRUE(ApplyLensFileSettings(&scene, 0, settingsOnly.c_str()));
  EXPECT_DOUBLE_EQ(scene.GetShotChannel(ShotF::StabFov, 0, kFirst), kPi / 6);
}

TEST_F(LensSettings, APresetTitleNamesItsCachedFile) {
  CaliMapCache cache;
  const std::string path = Write("preset.lni", LensFile(" <SETTINGS>\n  <fov>30</fov>\n </SETTINGS>\n" +
                                                            Data({{"0", "0"}, {"1", "1"}}),
                                                        "My preset"));
  ASSERT_GE(cache.Add(path.c_str()), 0);
  ASSERT_EQ(cache.Count(), 1);
  // The title is not enough while the file is cached only by path.
  EXPECT_FALSE(ApplyLensFileSettings(&scene, 0, "My preset"));  // cached under its path
  cache.Refresh();  // no presets: empty again
  SetLensPresets({{"My preset", path.c_str()}});
  cache.Refresh();
  // Clearing the list before the call proves that the title is resolved from the refreshed cache
  // and not from the presets, and leaves no preset behind for other tests.
  SetLensPresets({});
  ASSERT_TRUE(ApplyLensFileSettings(&scene, 0, "My preset"));
  EXPECT_DOUBLE_EQ(scene.GetShotChannel(ShotF::StabFov, 0, kFirst), kPi / 6);
}

// Both layouts, their exact text, and what the readers make of them.
TEST_F(LensFiles, BothLayoutsReadBack) {
  // The second title holds all five characters that XML escapes, so it comes back intact only if
  // writer and readers agree on escaping.
  for (const char* title : {"Prime 35", "Tele \"50\" & <wide> 'x'"}) {
    LensFileWriter grid(LensFileLayout::kGrid, title);
    grid.Info("n2", -0.05);
    grid.SettingTitle();
    grid.Padding(0.1, 0.2, 0.3, 0.4);
    grid.Setting("scale", 1.05);
    LensFileWriter master(LensFileLayout::kMaster, title);
    master.InfoInt("lenstype", 1);
    master.Setting("fov", 50);
    master.SettingInt("resample", 128);
    master.Padding(0.1, 0.2, 0.3, 0.4);
    for (LensFileWriter* w : {&grid, &master}) {
      for (int i = 0; i <= 300; ++i) {
        const double r = i * 0.01, m = 1 - 0.05 * r * r;
        // Sample returns false once the curve stops rising. The break keeps Curve from being
        // called for a refused sample: r = 2.59 gives 1.72130 after 1.72132 at 2.58, so steps 0 to
        // 258 remain.
        if (!w->Sample(r, r * m)) break;
        w->Curve(r, m);
      }
    }
    for (LensFileWriter* w : {&grid, &master}) {
      const std::string path = dir + "/written.lni";
      Str error;
      ASSERT_TRUE(w->Write(path.c_str(), &error)) << error.Text();
      TabLensCali* map = ReadLensFileMap(path.c_str());
      ASSERT_NE(map, nullptr) << title;
      EXPECT_STREQ(map->name.Text(), title);
      // r (1 - 0.05 r^2) peaks at r = sqrt(20 / 3) = 2.58: the list stops there.
      EXPECT_EQ(map->rin.Count(), 259) << title;
      // The grid layout's "%lg" keeps six digits.
      EXPECT_NEAR(map->maxRadius, 2.58 * (1 - 0.05 * 2.58 * 2.58), 5e-6);
      delete map;
      const std::string text = ReadTextFile(path);
      Str scanned;
      // The title scan gets the first line alone, so both layouts must put the whole Lens tag
      // there.
      ASSERT_TRUE(LensFileTitle(text.substr(0, text.find('\n') + 1).c_str(), &scanned));
      EXPECT_STREQ(scanned.Text(), title);
    }
  }
}

TEST(LensFileLayouts, ExactText) {
  LensFileWriter grid(LensFileLayout::kGrid, "A&B");
  grid.Info("rms", 0.25);
  grid.Setting("quadratic", -0.01);
  grid.Padding(0.1, 0, 0.05, 0);
  grid.Sample(0, 0);
  grid.Sample(0.01, 0.0099);
  grid.Sample(0.02, 0.0098);  // falls: ends the list
  grid.Curve(0, 1);
  // Curve takes the radius and its factor and writes four numbers: radius, distorted radius,
  // factor and factor minus 1, here 0.01, 0.0099, 0.99 and -0.01.
  grid.Curve(0.01, 0.99);
  EXPECT_STREQ(grid.Text().Text(),
               "<Lens title=\"A&amp;B\">\n"
               " <Info>\n"
               "  <creator>Quillmere Lens Grid Analysis Tool</creator>\n"
               "  <rms>0.25</rms>\n"
               " </Info>\n"
               " <SETTINGS>\n"
               "  <quadratic>-0.01</quadratic>\n"
               "  <padding>0.1000 1 0.0000 0.0500 1 0.0000</padding>\n"
               " </SETTINGS>\n"
               " <DATA>\n"
               "  <sample rin=\"0\" rout=\"0\"/>\n"
               "  <sample rin=\"0.01\" rout=\"0.0099\"/>\n"
               " </DATA>\n"
               " <PlotData>\n"
               "  <curve> 0 0 1 0 </curve>\n"
               "  <curve> 0.01 0.0099 0.99 -0.01 </curve>\n"
               " </PlotData>\n"
               "</Lens>\n");
  // Control character 1 has no plain form in the file and is written as a numeric reference, both
  // in the tag and in the title element that this layout adds.
  LensFileWriter master(LensFileLayout::kMaster, "T\x01");
  master.Info("rms", 0.5);
  master.SettingInt("outhres", 1920);
  master.Padding(0, 0, 0, 0.125);
  // The writer accepts a first sample above 0 and writes a list of just one, in seven fixed
  // decimals where the grid layout uses the shortest form.
  master.Sample(0.005, 0.00499);
  EXPECT_STREQ(master.Text().Text(),
               "<Lens title=\"T&#1;\">\n"
               " <Info>\n"
               "  <creator>Quillmere Lens Master Calibration Tool</creator>\n"
               "  <title>T&#1;</title>\n"
               "  <rms>0.5</rms>\n"
               " </Info>\n"
               " <SETTINGS>\n"
               "  <outhres>1920</outhres>\n"
               "  <padding>0.000000 1 0.000000 0.000000 1 0.125000</padding>\n"
               " </SETTINGS>\n"
               " <DATA>\n"
               "  <sample rin=\"0.0050000\" rout=\"0.0049900\"/>\n"
               " </DATA>\n"
               "</Lens>\n");
}

}  // namespace
